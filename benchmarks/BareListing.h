// The bare listing that the folder benchmarks compare with: each child's display name and
// attributes asked of the shell, as any listing of a folder does.
#pragma once

#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

class BareListing : public ShellFolder::EnumMethod
{
public:
    explicit BareListing(const ShellFolder& folder) : folder(folder) {}
    void onItem(ItemIDList& item, void*) override
    {
        wchar_t name[ItemIDList::nameSize];
        name[0] = 0;
        folder.displayNameOf(item, SHGDN_NORMAL, name);
        attributes ^= folder.getAttributesOf(item, SFGAO_LINK | SFGAO_HIDDEN | SFGAO_FOLDER);
        ++count;
    }
    const ShellFolder& folder;
    ULONG attributes = 0;
    int count = 0;
};
