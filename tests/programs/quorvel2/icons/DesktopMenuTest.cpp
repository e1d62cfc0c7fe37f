// The room's menu of its selection: its entries for clicks on the floor and on a wall.
#include "items/IconManager.h"

#include "base/GlobalSettings.h"

#include "platform/DialogMenu.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The command ids of a menu in order: 0 for a separator, -1 for a sub-menu followed by its ids.
std::vector<int> entries(HMENU menu)
{
    std::vector<int> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // Sub-menus are tested first because GetMenuItemID also gives -1 for them; their ids are
        // then listed flat behind the marker, with nothing to mark their end.
        if (HMENU sub = GetSubMenu(menu, i)) {
            ids.push_back(-1);
            for (int j = 0; j < GetMenuItemCount(sub); ++j)
                ids.push_back(int(GetMenuItemID(sub, j)));
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        // An id of -1 becomes 0 here, so that -1 in the list stands for a sub-menu alone.
        ids.push_back(id == UINT(-1) ? 0 : int(id));
    }
    return ids;
}

} // namespace

TEST(DesktopMenu, EntriesFollowTheSurfaceTheNumberSelectedAndTheWallGrid)
{
    // The case with surface 7 is neither of these and expects the same entries as a wall with the
    // grid on.
    const int floor = 4, wall = 1;
    struct Case
    {
        const char* name;
        int surface, selected, plainIcons, wallGrid;
        std::vector<int> ids;
    } cases[] = {
        {"floor, one", floor, 1, 1, 1, {30727, 30713, 0, 30712}},
        {"floor, one decoration", floor, 1, 0, 1, {30727, 0, 30712}},
        {"floor, several", floor, 3, 2, 1, {-1, 30719, 30720, 30721, 30722, 30713, 0, 30712}},
        {"wall, several, grid", wall, 3, 3, 1, {-1, 30723, 30724, 30725, 30726, 0, 30712}},
        {"wall, several, no grid", wall, 3, 3, 0, {30728, 0, 30712}},
        {"wall, one, grid", wall, 1, 1, 1, {30728, 0, 30712}},
        {"nothing hit, several", 7, 2, 2, 1, {-1, 30723, 30724, 30725, 30726, 0, 30712}},
    };
    GlobalSettings settings;
    GlobalSettings* previous = globalSettings;
    globalSettings = &settings;
    for (const Case& c : cases) {
        // Set before the build, which has only the global settings to learn the grid from.
        settings.wallAlignToGrid = c.wallGrid;
        // Fresh menus for each case, so no entries pile up from the case before.
        DialogMenu menu, tile, pin;
        IconManager::buildDesktopMenu(menu, tile, pin, c.surface, c.selected, c.plainIcons);
        EXPECT_EQ(c.ids, entries(menu.getMenu())) << c.name;
    }
    // The settings are a local of this test, so the global pointer must not outlive them. The loop
    // uses EXPECT, not ASSERT, so a failed case still gets here.
    globalSettings = previous;
}
