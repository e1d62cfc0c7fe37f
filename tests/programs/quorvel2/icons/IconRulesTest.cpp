// The icon manager's rules that need no room: the package of each kind, the placement mode of
// a new body, and the arrow keys' choice of the next icon.
#include <gtest/gtest.h>

#include <windows.h>

#include "items/IconManagerIcon.h"

namespace {

TEST(IconRules, EveryKindHasItsStylePackageAndHiddenKindsNone)
{
    struct Case {
        int kind;
        int package;
    } cases[] = {
        {1, IconManager::FolderPackage},
        {2, IconManager::FilePackage},
        {4, IconManager::MyComputerPackage},
        {8, IconManager::RecycleBinPackage},
        {16, IconManager::MyDocumentsPackage},
        {32, IconManager::NetworkNeighborhoodPackage},
        {64, IconManager::UserFilesPackage},
        {256, IconManager::ControlPanelPackage},
        {512, IconManager::NetworkPackage},
        {1024, IconManager::InternetExplorerPackage},
        {0x2000, IconManager::FilePackage}, // a drive
        {0x4000, IconManager::FilePackage},
        {0, -1},
        {128, -1},
        {0x100000, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconManager::packageIndexOfKind(c.kind), c.package) << c.kind;
}

TEST(IconRules, PlacementModeOfANewBody)
{
    struct Case {
        const wchar_t* path;
        bool record;
        bool isNew;
        bool toFloorCell;
        int32_t mode;
        int32_t expected;
    } cases[] = {
        {L"C:\\Desktop\\a.txt", false, false, false, 5, 5},
        {L"C:\\Desktop\\a.txt", false, true, false, 5, 0},
        {L"C:\\Desktop\\a.txt", false, false, true, 5, 0},       // an arrival lies on the floor
        {L"C:\\Desktop\\a.txt", true, false, true, 5, 4},        // unless it has its record
        {L"C:\\Desktop\\Recycle", false, false, true, 1, 1},     // or its own place
        {L"C:\\Desktop\\Facebook.lnk", false, false, true, 5, 0}, // the walls only in a new room
        {L"C:\\Desktop\\Facebook.lnk", false, true, false, 5, 6},
        {L"C:\\Desktop\\Twitter.lnk", false, true, true, 5, 7},
        {L"C:\\Facebook.lnk\\Twitter.lnk", false, true, false, 5, 7}, // the second test wins
        {L"C:\\Desktop\\Facebook.lnk", false, false, false, 5, 5},    // only in a new room
        {L"C:\\Desktop\\Facebook.lnk", true, true, false, 5, 4},      // a record always restores
        {L"C:\\Desktop\\a.txt", true, false, false, 1, 4},
        {L"C:\\Desktop\\Recycle", false, true, false, 1, 1},          // the corner stays the corner
        {L"C:\\Desktop\\a.txt", false, true, false, 3, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconManager::Icon::placementMode(c.path, c.record, c.isNew, c.toFloorCell, c.mode), c.expected)
            << c.path;
}

TEST(IconRules, ArrowKeysPickTheNearestIconInTheirQuarter)
{
    // Floor coordinates; item 0 is the selected one.
    const vec3d positions[] = {
        {0, 0, 8}, {2, 0.5f, 8}, {1, -0.2f, 8}, {-3, 0, 8}, {0.3f, 2, 8}, {0.2f, -1, 8}, {5, 5, 8},
    };
    const bool valid[] = {true, true, true, true, true, true, false};
    const int count = 7;
    struct Case {
        int key;
        int expected;
    } cases[] = {
        {VK_RIGHT, 2}, {VK_LEFT, 3}, {VK_UP, 4}, {VK_DOWN, 5}, {VK_RIGHT | 0x10000, 2}, {'A', -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconManager::findInDirection(positions, valid, count, 0, c.key), c.expected) << c.key;
    // An item without position is never chosen; nothing to the left of the leftmost.
    EXPECT_EQ(IconManager::findInDirection(positions, valid, count, 3, VK_LEFT), -1);
}

TEST(IconRules, ArrowKeyTieGoesToTheFirstItem)
{
    const vec3d positions[] = {{0, 0, 8}, {1, 0.5f, 8}, {1, -0.5f, 8}};
    const bool valid[] = {true, true, true};
    EXPECT_EQ(IconManager::findInDirection(positions, valid, 3, 0, VK_RIGHT), 1);
    const vec3d swapped[] = {{0, 0, 8}, {1, -0.5f, 8}, {1, 0.5f, 8}};
    EXPECT_EQ(IconManager::findInDirection(swapped, valid, 3, 0, VK_RIGHT), 1);
}

} // namespace
