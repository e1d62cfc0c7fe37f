// Icons dropped onto another icon: a folder takes their files, a program starts with their
// paths as its arguments.
#include "items/IconManager.h"

#include "items/Grab.h"

#include "core/ArrayHeap.h"

#include <shellapi.h>

namespace {

bool shellStart(const String& path, const String& arguments)
{
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.getText(), arguments.getText(), nullptr,
                                                   SW_SHOWNORMAL)) > 32;
}

} // namespace

bool (*IconManager::startProgram)(const String& path, const String& arguments) = shellStart;

String IconManager::selectedPathArguments()
{
    DynArray<Item*> selected;
    int count = getSelectedItems(selected);
    DynArray<String> paths(count > 0 ? count : 1);
    int kept = 0;
    wchar_t buffer[ItemIDList::nameSize];
    for (int i = 0; i < count; ++i) {
        ItemIDList full;
        selected.getData()[i]->getFullId(full);
        // Items without a file-system path (the system items) are left out.
        if (!full.getPath(buffer) || !buffer[0])
            continue;
        *paths.at(kept++) = buffer;
    }
    return Grab::quoteArguments(paths.getData(), kept);
}

int IconManager::dropSelectedOn(Item* target)
{
    String path;
    int kind = target ? target->getNavigationTarget(nullptr, &path) : 0;
    if (path.isEmpty())
        return 0;
    if (kind == 1) {
        ArrayHeap<ItemIDList> ids;
        collectSelectedIds(ids, true);
        if (ids.getCount() == 0)
            return 0;
        return moveItemsTo(ids, path, ItemIDList()) ? 1 : 0;
    }
    if (kind == 2)
        return startProgram(path, selectedPathArguments()) ? 2 : 0;
    return 0;
}
