// A desktop icon: its style package, its placement and its body.
#include "items/IconManagerIcon.h"

#include "rooms/Room.h"

#include <wchar.h>

IconManager::Icon::Icon(IconManager* owner, const ItemIDList& child) : Item(owner, child)
{
    place(PlaceAnywhere);
}

IconManager::Icon::~Icon() {}

bool IconManager::Icon::getTooltipAnchor(vec3d&)
{
    return false;
}

DecoManager::Package* IconManager::Icon::getStylePackage(int32_t& mode) const
{
    return getIconManager()->getStylePackage(kind, mode);
}

int32_t IconManager::Icon::placementMode(const wchar_t* parsingName, bool hasRecord, bool roomIsNew, int32_t mode)
{
    if (hasRecord)
        return PlaceFromRecord;
    if (mode != PlaceAnywhere || !roomIsNew)
        return mode;
    mode = PlaceFirstFreeCell;
    if (wcsstr(parsingName, L"Facebook.lnk"))
        mode = PlaceFirstWallShortcut;
    if (wcsstr(parsingName, L"Twitter.lnk"))
        mode = PlaceSecondWallShortcut;
    return mode;
}

void IconManager::Icon::place(int32_t mode)
{
    (void)mode;
}
