// Icons dropped onto another icon: a folder takes their files, a program starts with their
// paths as its arguments.
#include "items/IconManager.h"

#include "decorations/Grab.h"
#include "items/IconManagerIcon.h"

#include "core/ArrayHeap.h"
#include "decorations/Decoration.h"
#include "items/FolderRoom.h"

#include <shellapi.h>

namespace {

bool shellStart(const String& path, const String& arguments)
{
    // ShellExecuteW reports success as a value above 32; a failure is a small code, such as 2 for
    // a file not found.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.getText(), arguments.getText(), nullptr,
                                                   SW_SHOWNORMAL)) > 32;
}

} // namespace

// dropSelectedOn starts programs through this pointer, so another function can be put in place of
// shellStart.
bool (*IconManager::startProgram)(const String& path, const String& arguments) = shellStart;

String IconManager::selectedPathArguments()
{
    DynArray<Item*> selected;
    int count = getSelectedItems(selected);
    DynArray<String> paths(count > 0 ? count : 1);
    // Counts the stored paths and leaves no gaps: of three selected items whose second has no
    // path, the first and third land at 0 and 1, and two paths are quoted.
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

// Returns 1 for files moved or on their way, 2 for a program started and 0 for nothing done. A
// null target leaves path empty and ends at the first test.
int IconManager::dropSelectedOn(Item* target)
{
    String path;
    int kind = target ? target->getNavigationTarget(nullptr, &path) : 0;
    if (path.isEmpty())
        return 0;
    if (kind == 1) {
        // True here means the move itself is still to come, in moveGroupIntoFolder; when no icon
        // can fly, the items are moved at once below.
        if (flyInto(static_cast<Icon*>(target), path))
            return 1;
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

bool IconManager::flyInto(Icon* target, const String& path)
{
    Decoration* targetBody = target->getDecoration();
    if (!room || !targetBody)
        return false;
    typedef DecoManager::Functions::Task Task;
    Task::Group* group = new (std::nothrow) Task::Group(room->getWindow(), path);
    if (!group)
        return false;
    bbox3d box;
    targetBody->getBounds(box);
    const vec3d centre(0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y), 0.5f * (box.min.z + box.max.z));
    for (int i = 0; i < itemCount; ++i) {
        Icon* icon = static_cast<Icon*>(items.getData()[i]);
        Decoration* body = icon->getDecoration();
        // The target may be selected too and must not fly into itself; icons without a physics
        // body are left out of the flight.
        if (icon != target && icon->isSelected() && body && body->getBody() && body->getBody()->hasBody())
            group->add(body);
    }
    if (group->count == 0) {
        delete group;
        return false;
    }
    // The icons fly to the folder icon and shrink; the last to arrive moves the files.
    const int members = group->count;
    for (int i = 0; i < members; ++i)
        (*group->members.at(i))
            ->getFunctions()
            .startTask(3, centre, vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f), flyInScale, group);
    return true;
}

bool IconManager::moveGroupIntoFolder(DecoManager::Functions::Task::Group& group)
{
    // The members' room (through the icons' own model): the window may show another room by
    // the time they arrive.
    IconManager* icons = nullptr;
    // This function has no manager of its own, so the first member that still is an icon supplies
    // it.
    for (int i = 0; i < group.count && !icons; ++i)
        if (Icon* icon = Icon::of(FolderManager::Item::of((*group.members.at(i))->getItem())))
            icons = icon->getIconManager();
    if (!icons)
        return false;
    // Sized for all members, then cut to those that still have an item: 5 members with 4 items
    // give a list of 4, so moveItemsTo gets no unfilled entry.
    ArrayHeap<ItemIDList> ids(group.count);
    int kept = 0;
    for (int i = 0; i < group.count; ++i)
        if (FolderManager::Item* item = FolderManager::Item::of((*group.members.at(i))->getItem()))
            item->getFullId(*ids.at(kept++));
    if (kept == 0 || !ids.resize(kept))
        return false;
    return icons->moveItemsTo(ids, group.folderPath, ItemIDList());
}
