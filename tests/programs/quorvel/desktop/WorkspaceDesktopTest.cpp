// The workspace on the test's own desktop folder: item kinds, items that get no icon, dropped
// themes, the grid of a first run and the stack of later starts, the shell's events, another process's new file, the renames, deletions and new files that the watches report, the periodic check of the
// desktop-icon flags and the clipboard, and the registry's one-time move to UTF-16.
#include "workspace/Icon.h"
#include "workspace/TakenInPoint.h"
#include "workspace/Workspace.h"

#include "PhysicsScene.h"
#include "ShellTestFiles.h"
#include "core/ArrayHeap.h"
#include "platform/ContextMenuClipboard.h"
#include "platform/ShellServices.h"
#include "scene/PhysicsKit.h"

#include <gtest/gtest.h>

#include <math.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The workspace's owner, scripted through public fields: a test sets shown and changed to steer
// the next refresh or check, and reads taken and wakes to see what the workspace asked for.
struct FakeHost : Workspace::Host
{
    void systemIcons(int32_t out[8]) override
    {
        for (int i = 0; i < 8; ++i)
            out[i] = shown[i];
    }
    // Reports a change once. Reading clears the flag, so a test that sets changed gets one true
    // answer and then false until it sets the flag again.
    bool rereadSystemIcons() override
    {
        const bool was = changed;
        changed = false;
        return was;
    }
    bool takeTheme(const String& name) override
    {
        taken.push_back(name.getText());
        return true;
    }
    String themesFolder() override { return String(themes.c_str()); }
    bool throwsIntoFolders() override { return true; }
    void setCursor(int) override {}
    void wakeLoop() override { ++wakes; }
    bool loopIsActive() override { return false; }

    // Indexed like the special folders below: 0 is My Computer and 1 the recycle bin. At the start
    // the bin is asked for and My Computer is not.
    int32_t shown[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    bool changed = false;
    std::wstring themes;
    std::vector<std::wstring> taken;
    int wakes = 0;
};

// Each test gets a new workspace on the desktop folder. Other items may already lie there, so
// tests look icons up by path and compare counts with an earlier count or a lower bound, not with
// a fixed total.
class WorkspaceDesktop : public ::testing::Test
{
protected:
    // OLE is set up once for the suite's thread, since the OLE clipboard and the shell's data
    // objects need it, and is closed again after the last test.
    static void SetUpTestSuite() { OleInitialize(nullptr); }
    static void TearDownTestSuite() { OleUninitialize(); }

    void SetUp() override
    {
        desktop = desktopPath();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        host.themes = std::wstring(temp) + L"QuorvelDesktopThemes";
        CreateDirectoryW(host.themes.c_str(), nullptr);
        workspace.reset(new Workspace);
        // The workspace keeps a plain pointer to the fixture's member, so the host must outlive it
        // and be set before the first refresh, which asks it for the flags and the themes folder.
        workspace->host = &host;
    }

    void TearDown() override
    {
        // The workspace goes first, while its host is alive and before the files behind its icons
        // disappear.
        workspace.reset();
        for (const std::wstring& name : made) {
            // DeleteFileW refuses a read-only file, so the attributes are reset first. A name may
            // stand for a file or a folder, so both removals are tried and the one that does not
            // fit simply fails, as both do for a name already gone.
            SetFileAttributesW((desktop + L"\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW((desktop + L"\\" + name).c_str());
            RemoveDirectoryW((desktop + L"\\" + name).c_str());
        }
        removeTree(host.themes);
    }

    std::wstring make(const std::wstring& name, const char* text, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
    {
        // Noted before the file is written, so that TearDown removes it even when the test stops
        // early.
        made.push_back(name);
        writeFile(desktop + L"\\" + name, text, attributes);
        return desktop + L"\\" + name;
    }

    Icon* iconNamed(const std::wstring& name)
    {
        const std::wstring path = desktop + L"\\" + name;
        // The list can hold objects that are not icons, so isIcon has to come before the cast.
        // Paths are compared without regard to case, as Windows does. The first match is returned,
        // so a second icon for the same file goes unnoticed here; WatchedDesktop::iconsNamed
        // exists to count them.
        for (QVEntity* object : workspace->getIcons())
            if (object->isIcon() && _wcsicmp(static_cast<Icon*>(object)->path.getText(), path.c_str()) == 0)
                return static_cast<Icon*>(object);
        return nullptr;
    }

    // System items such as My Computer have no file path to search by, so they are found by kind.
    // Null means that no icon of that kind exists.
    Icon* iconOfKind(int kind)
    {
        for (QVEntity* object : workspace->getIcons())
            if (object->isIcon() && static_cast<Icon*>(object)->kind == kind)
                return static_cast<Icon*>(object);
        return nullptr;
    }

    std::wstring desktop;
    FakeHost host;
    std::unique_ptr<Workspace> workspace;
    std::vector<std::wstring> made;
};

TEST_F(WorkspaceDesktop, ItemKindsComeFromTheParsingNamesAndTheFlagsHideThem)
{
    make(L"kinds file.txt", "text");
    // make only writes files, so the folder is created directly and its name noted by hand for
    // TearDown's RemoveDirectoryW.
    made.push_back(L"kinds folder");
    CreateDirectoryW((desktop + L"\\kinds folder").c_str(), nullptr);

    workspace->refresh(true, 2);
    ASSERT_NE(nullptr, iconNamed(L"kinds file.txt"));
    EXPECT_EQ(Workspace::kindFile, iconNamed(L"kinds file.txt")->kind);
    ASSERT_NE(nullptr, iconNamed(L"kinds folder"));
    EXPECT_EQ(Workspace::kindFolder, iconNamed(L"kinds folder")->kind);
    EXPECT_EQ(nullptr, iconOfKind(Workspace::kindComputer)) << "My Computer is off";
    EXPECT_EQ(nullptr, iconOfKind(Workspace::kindRecycleBin)) << "the wastebasket stands for it";

    // Every flag is switched on, so My Computer must now appear. The bin's flag was on from the
    // start, which shows that its missing icon is not the flag's doing.
    for (int& flag : host.shown)
        flag = 1;
    workspace->refresh(true, 2);
    Icon* computer = iconOfKind(Workspace::kindComputer);
    ASSERT_NE(nullptr, computer) << "Wine's desktop lists My Computer";
    wchar_t name[MAX_PATH] = L"";
    // A virtual folder has no file path. Its parsing name is "::" followed by its class
    // identifier, so this proves that the icon stands for My Computer itself and not just for
    // something given that kind.
    workspace->getDesktopFolder().displayNameOf(computer->relativeList, SHGDN_FORPARSING, name);
    EXPECT_EQ(0, _wcsicmp((L"::" + std::wstring(WinShell::specialFolderClsid(0))).c_str(), name)) << narrow(name);
    EXPECT_EQ(nullptr, iconOfKind(Workspace::kindRecycleBin)) << "never an icon";
    ASSERT_NE(nullptr, iconNamed(L"kinds file.txt")) << "kept through the refresh";

    // The items known to Wine's desktop and their kinds, by parsing name.
    struct Case
    {
        int index;
        int kind;
    };
    // Wine names the documents folder by its path: a folder there.
    const Case cases[] = {{0, Workspace::kindComputer}, {1, Workspace::kindRecycleBin}};
    for (const Case& c : cases) {
        const ItemIDList item = ItemIDList::fromPath(WinShell::specialFolderParsingName(c.index));
        // A name that the shell cannot parse gives an empty list. Such a case is passed over, not
        // failed, because not every shell offers every item.
        if (item.isEmpty())
            continue;
        EXPECT_EQ(c.kind, workspace->itemKind(item)) << c.index;
    }
}

TEST_F(WorkspaceDesktop, AFirstRunLaysTheItemsOnTheGridLaterStartsStackThemAtTheTakenInPoint)
{
    // The scene is local to the test while the workspace belongs to the fixture and lives longer,
    // so the workspace must be detached from the scene before the test returns.
    PhysicsScene physics;
    physics.scene.physics = &physics.manager;
    workspace->setScene(&physics.scene);
    workspace->startPlacement();
    // The point is one instance shared by all tests, so values from an earlier test are still in
    // it. Box, cell size, point and grid position are therefore all set again here.
    TakenInPoint& point = TakenInPoint::instance();
    bbox3d room;
    // Ten units wide and ten deep, centred on the origin. The z axis points down: the floor is
    // max.z = 8.1, where the grid's icons must rest, and a smaller z is higher up.
    room.min = vec3d(-5.0f, -5.0f, -1.9f);
    room.max = vec3d(5.0f, 5.0f, 8.1f);
    point.setRoomBox(room);
    point.setCellSize(1.0f, 1.0f);
    point.setPoint(70, 65);
    point.restartGrid();
    for (const wchar_t* name : {L"grid a.txt", L"grid b.txt", L"grid c.txt", L"grid d.txt"})
        make(name, "x");

    // The first run's mode: cells of 1 x 1 from (-4.5, 4.5) down the first column.
    workspace->refresh(false, 0);
    const std::vector<QVEntity*>& icons = workspace->getIcons();
    ASSERT_GE(icons.size(), 4u);
    std::vector<int> cells;
    for (QVEntity* icon : icons) {
        const matrix3d& m = icon->worldMatrix;
        EXPECT_FLOAT_EQ(m.m43, 8.1f);
        // Turns a position back into its cell. An icon at (-4.5, 3.5) gives column floor(0.5) = 0
        // and row floor(1.5) = 1, so its code is 0 * 10 + 1 = 1. With ten rows to a column the
        // codes run on without a gap: 9 ends the first column and 10 starts the second. The two
        // checks below then demand that the icon sits at the centre of that cell.
        const int column = int(floorf(m.m41 + 5.0f)), row = int(floorf(5.0f - m.m42));
        EXPECT_NEAR(m.m41, float(column) - 4.5f, 1e-4f);
        EXPECT_NEAR(m.m42, 4.5f - float(row), 1e-4f);
        cells.push_back(column * 10 + row);
    }
    // The order of the icons need not be that of the cells. Once sorted, the codes must read 0, 1,
    // 2 and so on: a shared cell would repeat a number and a skipped one would leave a gap.
    std::sort(cells.begin(), cells.end());
    for (size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(cells[i], int(i));

    // A later start: every icon new, stacked above the point, 0.22 higher each.
    workspace->clearIcons();
    // Fixes the C library's random sequence, so that any scatter drawn from it is the same in each
    // run.
    srand(5);
    workspace->refresh(false, 2);
    ASSERT_EQ(workspace->getIcons().size(), icons.size());
    for (size_t i = 0; i < icons.size(); ++i) {
        const matrix3d& m = icons[i]->worldMatrix;
        // The first icon hangs at z = 6.5, which is 1.6 above the floor, the second at 6.28 and
        // the third at 6.06. Subtracting moves up because z grows downwards.
        EXPECT_NEAR(m.m43, 6.5f - 0.22f * float(i), 1e-4f);
        EXPECT_LE(fabsf(m.m41 - point.point.x), 0.5f);
        EXPECT_LE(fabsf(m.m42 - point.point.y), 0.5f);
        // The first icon must lie exactly on the point, hence the comparison without a tolerance.
        // The later ones may lie up to 0.5 to either side on both axes.
        if (i == 0) {
            EXPECT_EQ(m.m41, point.point.x);
            EXPECT_EQ(m.m42, point.point.y);
        }
    }
    // Icons are cleared while the scene and its physics still exist, then placement stops, and
    // only then is the scene taken away. The local physics objects are destroyed right after this.
    workspace->clearIcons();
    workspace->stopPlacement();
    workspace->setScene(nullptr);
}

TEST_F(WorkspaceDesktop, TheRoomFindsSpotsAwayFromTheIconsAndWakesThemWhenItChangesShape)
{
    PhysicsScene physics;
    physics.scene.physics = &physics.manager;
    workspace->setScene(&physics.scene);
    workspace->startPlacement();
    Workspace::Surface& room = workspace->surface;
    room.createFor(&physics.manager, 1920, 1080);
    TakenInPoint& point = TakenInPoint::instance();
    // The grid takes its box from the room itself, so that the cells lie within the walls just
    // created.
    point.setRoomBox(room.getInnerBox());
    point.setCellSize(1.0f, 1.0f);
    point.restartGrid();
    for (const wchar_t* name : {L"room a.txt", L"room b.txt", L"room c.txt"})
        make(name, "x");
    workspace->refresh(false, 0);
    const std::vector<QVEntity*>& icons = workspace->getIcons();
    ASSERT_GE(icons.size(), 3u);

    // A spot near the first icon but clear of every icon: the room sees the workspace's icons
    // (without them the grid's first corner would win).
    const matrix3d& first = icons[0]->worldMatrix;
    const vec3d nearPoint(first.m41, first.m42, first.m43);
    const vec3d spot = room.findFreeSpot(nearPoint, 0, 1.5f, 1.3f, 0.0f);
    for (QVEntity* icon : icons) {
        const matrix3d& m = icon->worldMatrix;
        // Distances are squared here: more than 1.3 means over about 1.14 units from every icon,
        // so a direct neighbour cell at distance 1 does not qualify. The check after the loop asks
        // for less than 4, that is within 2 units of the wanted point.
        EXPECT_GT(vec3d::distanceSquared(spot, vec3d(m.m41, m.m42, m.m43)), 1.3f);
    }
    EXPECT_LT(vec3d::distanceSquared(spot, nearPoint), 4.0f);

    // A narrower target: every sleeping body is woken to settle against the moved walls.
    for (QVEntity* icon : icons)
        if (icon->physics)
            icon->physics->sleep();
    // Makes sure that the bodies really sleep before the walls move. Otherwise the check after the
    // rebuild would also pass for a body that had been awake all along.
    for (QVEntity* icon : icons) {
        if (icon->physics && icon->physics->getKitBody()) {
            ASSERT_TRUE(icon->physics->getKitBody()->isSleeping());
        }
    }
    room.rebuildFor(1024, 768);
    for (QVEntity* icon : icons) {
        ASSERT_NE(nullptr, icon->physics);
        ASSERT_NE(nullptr, icon->physics->getKitBody());
        EXPECT_FALSE(icon->physics->getKitBody()->isSleeping());
    }
    // The expected width is 10 * 1024 / 768 = 13.333, so the room follows the target's aspect
    // ratio. The box is centred on x, which puts its right wall at half of that, about 6.667.
    EXPECT_NEAR(13.333f / 2, QVEntity::roomBox.max.x, 0.01f) << "the objects' room box follows";

    // The icons leave before the room's walls are released, and both are gone before the workspace
    // lets go of the scene and the local physics ends.
    workspace->clearIcons();
    room.release();
    workspace->stopPlacement();
    workspace->setScene(nullptr);
}

TEST_F(WorkspaceDesktop, OwnShortcutAndHiddenItemsGetNoIcon)
{
    // The contents are no valid shortcut, so the file can only be recognised by its name and not
    // by a link target.
    make(L"Quorvel.lnk", "not a real link");
    make(L"hidden one.txt", "h", FILE_ATTRIBUTE_HIDDEN);
    // The counterpart to the two above: its icon shows that the refresh really listed the folder
    // and did not just leave everything out.
    make(L"plain one.txt", "p");
    workspace->refresh(true, 2);
    EXPECT_EQ(nullptr, iconNamed(L"Quorvel.lnk"));
    EXPECT_EQ(nullptr, iconNamed(L"hidden one.txt"));
    EXPECT_NE(nullptr, iconNamed(L"plain one.txt"));
    // Also when the shell reports them one by one.
    workspace->update(ItemIDList::fromPath(String((desktop + L"\\Quorvel.lnk").c_str())), ItemIDList(),
                      SHCNE_CREATE);
    EXPECT_EQ(nullptr, iconNamed(L"Quorvel.lnk"));
}

TEST_F(WorkspaceDesktop, DroppedProgramThemesAreInstalledOtherThemeFilesStayIcons)
{
    // The four files separate the conditions. The first two have the extension, in either case,
    // and contents that begin with "v1.0", so they are taken. Windows.theme has another extension,
    // and Empty.tme has the right one but nothing in it, so both must stay icons.
    make(L"Dropped.tme", "v1.0\x01\x02 theme records");
    make(L"LOUD.TME", "v1.0 more");
    make(L"Windows.theme", "[Theme]\r\nDisplayName=Aero\r\n");
    make(L"Empty.tme", "");
    workspace->refresh(true, 2);
    EXPECT_EQ(nullptr, iconNamed(L"Dropped.tme"));
    EXPECT_EQ(nullptr, iconNamed(L"LOUD.TME"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((desktop + L"\\Dropped.tme").c_str())) << "moved";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((host.themes + L"\\Dropped.tme").c_str()));
    ASSERT_EQ(2u, host.taken.size());
    // The order in which the folder lists its files is not fixed, so either theme may come first.
    // The host receives the bare name, without folder or extension.
    EXPECT_TRUE(host.taken[0] == L"Dropped" || host.taken[1] == L"Dropped");
    EXPECT_TRUE(host.taken[0] == L"LOUD" || host.taken[1] == L"LOUD");
    EXPECT_NE(nullptr, iconNamed(L"Windows.theme")) << "a Windows theme stays on the desktop";
    EXPECT_NE(nullptr, iconNamed(L"Empty.tme"));

    // A theme that arrives later, by the shell's event.
    const std::wstring late = make(L"Late.tme", "v1.0 late");
    workspace->update(ItemIDList::fromPath(String(late.c_str())), ItemIDList(), SHCNE_CREATE);
    EXPECT_EQ(nullptr, iconNamed(L"Late.tme"));
    EXPECT_EQ(L"Late", host.taken.back());
}

// Events are handed to update directly with their item lists, so each step is complete when the
// call returns and needs neither a window nor a wait.
TEST_F(WorkspaceDesktop, ShellEventsCreateRenameDeleteHideAndUpdateTheDirectory)
{
    workspace->refresh(true, 2);
    const std::wstring path = make(L"event one.txt", "one");
    workspace->update(ItemIDList::fromPath(String(path.c_str())), ItemIDList(), SHCNE_CREATE);
    Icon* icon = iconNamed(L"event one.txt");
    ASSERT_NE(nullptr, icon);
    // Later steps compare with this number, which includes whatever else is on the desktop.
    const int count = workspace->iconCount();
    workspace->update(ItemIDList::fromPath(String(path.c_str())), ItemIDList(), SHCNE_CREATE);
    EXPECT_EQ(count, workspace->iconCount()) << "no second icon";

    // Rename: the same object takes the new name.
    const ItemIDList old = icon->absoluteList;
    const std::wstring renamed = desktop + L"\\event two.txt";
    made.push_back(L"event two.txt");
    ASSERT_TRUE(MoveFileW(path.c_str(), renamed.c_str()));
    // A rename carries two lists. The old one was copied from the icon before the file moved,
    // because a path that no longer exists cannot be parsed into a list, and because the icon
    // takes over the new list here.
    workspace->update(old, ItemIDList::fromPath(String(renamed.c_str())), SHCNE_RENAMEITEM);
    EXPECT_EQ(icon, iconNamed(L"event two.txt"));
    EXPECT_STREQ(L"event two.txt", icon->path.getFileName().getText());
    // Only part of the name is looked for, since the shell may show names with or without their
    // extension depending on the user's setting.
    EXPECT_NE(std::wstring::npos, std::wstring(icon->name.getText()).find(L"event two"));
    EXPECT_EQ(nullptr, iconNamed(L"event one.txt"));
    EXPECT_EQ(count, workspace->iconCount());

    // Hidden while hidden files are not shown: the item-updated event takes the icon.
    SetFileAttributesW(renamed.c_str(), FILE_ATTRIBUTE_HIDDEN);
    workspace->update(icon->absoluteList, ItemIDList(), SHCNE_UPDATEITEM);
    EXPECT_EQ(nullptr, iconNamed(L"event two.txt"));
    EXPECT_GE(host.wakes, 1);
    // No event tells of this change. The directory update below has to notice by itself that the
    // file is visible again, besides finding the new file.
    SetFileAttributesW(renamed.c_str(), FILE_ATTRIBUTE_NORMAL);

    // A directory update finds what no event told of.
    make(L"event three.txt", "three");
    workspace->update(workspace->getDesktopList(), ItemIDList(), SHCNE_UPDATEDIR);
    Icon* third = iconNamed(L"event three.txt");
    ASSERT_NE(nullptr, third);
    EXPECT_NE(nullptr, iconNamed(L"event two.txt")) << "visible again";

    // Delete.
    const ItemIDList gone = third->absoluteList;
    DeleteFileW((desktop + L"\\event three.txt").c_str());
    // The list was copied beforehand, because the icon that owned the original goes away with this
    // event. The copy serves again below for an item that has no icon any more.
    workspace->update(gone, ItemIDList(), SHCNE_DELETE);
    EXPECT_EQ(nullptr, iconNamed(L"event three.txt"));
    // An event for an item without an icon changes nothing.
    const int before = workspace->iconCount();
    workspace->update(gone, ItemIDList(), SHCNE_DELETE);
    EXPECT_EQ(before, workspace->iconCount());
}

TEST_F(WorkspaceDesktop, AFileMadeByAnotherProcessAppearsWithinTwoSeconds)
{
    workspace->refresh(true, 2);
    // Without a window there is nowhere to send the shell's notifications, so whatever appears
    // from here on must come from the folder watch that pollFolderWatch reads.
    workspace->watchDesktop(nullptr);
    const std::wstring path = desktop + L"\\from another process.txt";
    made.push_back(L"from another process.txt");
    std::wstring line = L"cmd.exe /c echo made> \"" + path + L"\"";
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line it is given, so it gets the string's own
    // buffer and not a constant.
    ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &start, &process));
    const DWORD started = GetTickCount();
    // The difference of two tick counts is unsigned and stays right when the counter wraps:
    // started at 0xFFFFFFF0 and read at 0x10, it gives 32 ms.
    while (!iconNamed(L"from another process.txt") && GetTickCount() - started < 2000) {
        workspace->pollFolderWatch();
        Sleep(20);
    }
    // Waiting for the process to end makes sure that it no longer holds the file open when the
    // test deletes it below.
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    ASSERT_NE(nullptr, iconNamed(L"from another process.txt")) << "after " << GetTickCount() - started << " ms";

    // Its deletion reaches the watch too.
    DeleteFileW(path.c_str());
    const DWORD deleted = GetTickCount();
    while (iconNamed(L"from another process.txt") && GetTickCount() - deleted < 2000) {
        workspace->pollFolderWatch();
        Sleep(20);
    }
    EXPECT_EQ(nullptr, iconNamed(L"from another process.txt"));
    workspace->stopWatching();
}

TEST_F(WorkspaceDesktop, ThePeriodicCheckAddsMyComputerWithinItsIntervalAndMarksTheClipboard)
{
    workspace->refresh(true, 2);
    // Passing true checks at once and so starts the interval afresh. The calls with false below
    // have to wait it out, which is what makes the measured time meaningful.
    workspace->periodicCheck(true);
    ASSERT_EQ(nullptr, iconOfKind(Workspace::kindComputer));
    host.shown[0] = 1;
    host.changed = true;
    const DWORD start = GetTickCount();
    while (!iconOfKind(Workspace::kindComputer) && GetTickCount() - start < 3000) {
        workspace->periodicCheck(false);
        Sleep(20);
    }
    const DWORD took = GetTickCount() - start;
    ASSERT_NE(nullptr, iconOfKind(Workspace::kindComputer));
    // Together the two limits put the interval between 1300 and 1600 ms. The upper one leaves room
    // for the 20 ms sleeps and for the refresh itself.
    EXPECT_LE(took, 1600u);
    EXPECT_GE(took, 1300u) << "not before the interval";

    // Cut, then copy: the icon on the clipboard is marked, the others are not.
    const std::wstring path = make(L"clip one.txt", "c");
    make(L"clip two.txt", "c");
    workspace->refresh(true, 2);
    Icon* one = iconNamed(L"clip one.txt");
    Icon* two = iconNamed(L"clip two.txt");
    ASSERT_TRUE(one && two);
    struct Case
    {
        DWORD effect;
        int cut, copied;
    };
    // The effect stored with the items tells a cut from a copy: DROPEFFECT_MOVE marks the icon as
    // cut, DROPEFFECT_COPY as copied. In this order the second case also proves that the earlier
    // cut mark is taken off again.
    const Case cases[] = {{DROPEFFECT_MOVE, 1, 0}, {DROPEFFECT_COPY, 0, 1}};
    for (const Case& c : cases) {
        ArrayHeap<ItemIDList> items(1);
        // The item is stored relative to the desktop, so the desktop's own list has to go along as
        // its folder.
        items.at(0)->assign(one->relativeList);
        ASSERT_TRUE(ContextMenuClipboard::instance().putItems(items, workspace->getDesktopList(), c.effect));
        workspace->periodicCheck(true);
        EXPECT_EQ(c.cut, one->cut) << c.effect;
        EXPECT_EQ(c.copied, one->copied) << c.effect;
        EXPECT_EQ(0, two->cut);
        EXPECT_EQ(0, two->copied);
    }
    // Emptying the clipboard must take the mark off the icon, and it leaves none of the test's
    // items behind for other programs.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    workspace->periodicCheck(true);
    EXPECT_EQ(0, one->copied);
}

// ---- The registry's move to UTF-16.

class Migration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removes what an interrupted run may have left, since a leftover "Unicode" value would
        // switch the conversion off.
        RegDeleteTreeW(HKEY_CURRENT_USER, path);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, path, &key));
    }
    void TearDown() override
    {
        // The handle is closed first, because Windows only marks a key for deletion while handles
        // to it are open.
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, path);
    }

    // An ANSI layout record: the name's count and bytes, then 96 state bytes.
    void putAnsiRecord(int number, const std::string& name)
    {
        std::vector<uint8_t> bytes;
        const uint32_t n = uint32_t(name.size());
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(n >> (8 * i)));
        bytes.insert(bytes.end(), name.begin(), name.end());
        // The state bytes differ by position and by record: record 1 begins 1, 4, 7 and record 3
        // begins 3, 6, 9. A conversion that shifted the state or mixed up two records would
        // therefore show.
        for (int i = 0; i < 96; ++i)
            bytes.push_back(uint8_t(i * 3 + number));
        wchar_t value[16];
        wsprintfW(value, L"Icon %03i", number);
        RegSetValueExW(key, value, 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    }

    // An empty result means that the value could not be read, usually because it does not exist; a
    // value of more than 2048 bytes would give the same. The type is filled in only when the
    // caller passes a place for it.
    std::vector<uint8_t> read(const wchar_t* name, DWORD* type = nullptr)
    {
        std::vector<uint8_t> bytes(2048);
        DWORD size = DWORD(bytes.size());
        if (RegQueryValueExW(key, name, nullptr, type, bytes.data(), &size) != ERROR_SUCCESS)
            return {};
        bytes.resize(size);
        return bytes;
    }

    // The UTF-16 form the record must take.
    static std::vector<uint8_t> expected(int number, const std::string& name)
    {
        std::vector<wchar_t> wide(name.size() + 1);
        // Uses the machine's own ANSI code page, so the tests hold on any system. An empty name is
        // handled apart because MultiByteToWideChar fails on a length of zero. On a multi-byte
        // code page there can be fewer units than bytes, hence the separate count.
        const int units = name.empty() ? 0
                                       : MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), wide.data(),
                                                             int(wide.size()));
        std::vector<uint8_t> bytes;
        // The count is in UTF-16 units, not bytes. A name of 13 characters stores 13 and is
        // followed by 26 bytes, so with the state the record grows from 4 + 13 + 96 = 113 to 4 +
        // 26 + 96 = 126 bytes.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(units) >> (8 * i)));
        for (int i = 0; i < units; ++i) {
            bytes.push_back(uint8_t(wide[size_t(i)] & 0xFF));
            bytes.push_back(uint8_t(wide[size_t(i)] >> 8));
        }
        for (int i = 0; i < 96; ++i)
            bytes.push_back(uint8_t(i * 3 + number));
        return bytes;
    }

    const wchar_t* path = L"Software\\QuorvelMigrationTest";
    HKEY key = nullptr;
};

TEST_F(Migration, RecordsPresentAreConvertedOnceAndUnicodeIsSet)
{
    const std::string first = "Caf\xE9 \x80 \xFF\xC4.txt";
    const std::string third = "\xB0\xB1 third";
    // Three are announced but only records 1 and 3 are written, so the conversion has to carry on
    // past the gap.
    const DWORD count = 3;
    RegSetValueExW(key, L"Icon Count", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&count), 4);
    putAnsiRecord(1, first);
    putAnsiRecord(3, third);
    // The literal is split because "b" is a hexadecimal digit: written in one piece, the escape
    // would swallow the letter. The terminating zero is stored with the value, as sizeof counts
    // it.
    const char floor[] = "C:\\Bilder\\Fu\xDF" "boden.bmp";
    RegSetValueExW(key, L"Custom Floor", 0, REG_BINARY, reinterpret_cast<const BYTE*>(floor), sizeof floor);

    Workspace::migrateAnsiValues(key);
    EXPECT_EQ(expected(1, first), read(L"Icon 001"));
    EXPECT_EQ(expected(3, third), read(L"Icon 003"));
    EXPECT_TRUE(read(L"Icon 002").empty()) << "a missing record stays missing";
    if (GetACP() == 1252) {
        const std::vector<uint8_t> record = read(L"Icon 001");
        // The units start after the 4-byte count, low byte first. The fourth character is at
        // offset 4 + 2 * 3 = 10 and reads E9 00. The sixth is at 14 and reads AC 20, that is
        // U+20AC.
        EXPECT_EQ(0xE9, record[4 + 2 * 3]);
        EXPECT_EQ(0x00, record[4 + 2 * 3 + 1]);
        EXPECT_EQ(0xAC, record[4 + 2 * 5]) << "0x80 is the euro sign";
        EXPECT_EQ(0x20, record[4 + 2 * 5 + 1]);
    }
    const std::vector<uint8_t> wide = read(L"Custom Floor");
    // 520 bytes are 260 units, the length of a MAX_PATH buffer, however short the path is. The
    // string below is read up to its first zero.
    ASSERT_EQ(520u, wide.size());
    std::wstring text(reinterpret_cast<const wchar_t*>(wide.data()));
    wchar_t want[64] = {0};
    MultiByteToWideChar(CP_ACP, 0, floor, -1, want, 64);
    EXPECT_EQ(std::wstring(want), text);
    DWORD type = 0;
    const std::vector<uint8_t> flag = read(L"Unicode", &type);
    EXPECT_EQ(REG_BINARY, type);
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}), flag);

    // Nothing twice: the converted records stay as they are.
    Workspace::migrateAnsiValues(key);
    EXPECT_EQ(expected(1, first), read(L"Icon 001"));
}

// The flag counts whatever registry type it was stored with. The record is deliberately left in
// its ANSI form, so any conversion would change its bytes.
TEST_F(Migration, UnicodeStoredAsADwordConvertsNothing)
{
    const DWORD one = 1, count = 1;
    RegSetValueExW(key, L"Unicode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegSetValueExW(key, L"Icon Count", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&count), 4);
    putAnsiRecord(1, "ab\xE9");
    const std::vector<uint8_t> before = read(L"Icon 001");
    Workspace::migrateAnsiValues(key);
    EXPECT_EQ(before, read(L"Icon 001"));
}

TEST_F(Migration, LengthsBeyondTheValueAreSkipped)
{
    const DWORD count = 2;
    RegSetValueExW(key, L"Icon Count", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&count), 4);
    // A count larger than the bytes present, and a record shorter than its state.
    std::vector<uint8_t> broken = {200, 0, 0, 0, 'a', 'b'};
    // The count claims 200 bytes of name, which would need 4 + 200 + 96 = 300 bytes, while the
    // value has only 102. The second record has 5 bytes where a name of one byte needs 4 + 1 + 96
    // = 101. Neither may be read past its end, and both must come out byte for byte as they were.
    broken.resize(4 + 2 + 96, 7);
    RegSetValueExW(key, L"Icon 001", 0, REG_BINARY, broken.data(), DWORD(broken.size()));
    const uint8_t tiny[] = {1, 0, 0, 0, 'x'};
    RegSetValueExW(key, L"Icon 002", 0, REG_BINARY, tiny, sizeof tiny);
    Workspace::migrateAnsiValues(key);
    EXPECT_EQ(broken, read(L"Icon 001"));
    EXPECT_EQ(std::vector<uint8_t>(tiny, tiny + sizeof tiny), read(L"Icon 002"));
}

} // namespace

namespace {

// The desktop as the program watches it: the shell's notifications reach a window of ours and
// the folder watch is polled, as the main loop does.
class WatchedDesktop : public WorkspaceDesktop
{
protected:
    static LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == Workspace::messageShellChange) {
            // A window procedure has no object of its own, so the fixture is found through the
            // window's user data. Until SetUp has stored it there the pointer is null, and a
            // message that early is dropped.
            auto* self = reinterpret_cast<WatchedDesktop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self)
                self->workspace->onShellChange(wParam, lParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void SetUp() override
    {
        WorkspaceDesktop::SetUp();
        WNDCLASSW type = {};
        type.lpfnWndProc = receive;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"QuorvelWatchedDesktopTest";
        RegisterClassW(&type);
        // A message-only window is never shown and receives just what is sent or posted to it,
        // which is enough for the shell's notifications.
        window = CreateWindowW(type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
        ASSERT_NE(nullptr, window);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(this));
        // The icons are read before the watch begins, so that later notices are changes against a
        // known state.
        workspace->refresh(true, 2);
        workspace->watchDesktop(window);
    }

    void TearDown() override
    {
        // The watch ends before its window is destroyed, so no notification is still directed at a
        // window that is gone, and before the base class frees the workspace.
        workspace->stopWatching();
        DestroyWindow(window);
        WorkspaceDesktop::TearDown();
    }

    // Icons whose path names the desktop file name.
    std::vector<Icon*> iconsNamed(const std::wstring& name)
    {
        const std::wstring path = desktop + L"\\" + name;
        // Collects every match instead of stopping at the first, because the fault looked for here
        // is two icons for one file.
        std::vector<Icon*> found;
        for (QVEntity* object : workspace->getIcons())
            if (object->isIcon() && _wcsicmp(static_cast<Icon*>(object)->path.getText(), path.c_str()) == 0)
                found.push_back(static_cast<Icon*>(object));
        return found;
    }

    // Delivers every notice for a while: until done holds and a quiet half second passed.
    template <class Done> void settle(Done done)
    {
        // One change can be reported twice, by the shell and by the folder watch. Returning as
        // soon as done holds would miss a late second notice that adds a duplicate icon, so half a
        // second without any notice is required too. After 4 seconds it gives up without a word,
        // and callers must check the result themselves.
        const DWORD started = GetTickCount();
        DWORD quietSince = started;
        while (GetTickCount() - started < 4000) {
            MSG message;
            bool any = false;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                any = true;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (workspace->pollFolderWatch() > 0)
                any = true;
            if (any)
                quietSince = GetTickCount();
            if (done() && GetTickCount() - quietSince > 500)
                return;
            Sleep(20);
        }
    }

    HWND window = nullptr;
};

}

TEST_F(WatchedDesktop, RenamesDeletionsAndNewFilesLeaveOneIconPerFile)
{
    enum How { byIcon, outside, deleteOutside, createOutside };
    struct Case
    {
        const char* label;
        How how;
        const wchar_t* before;
        const wchar_t* after;
    } cases[] = {
        {"rename through the icon", byIcon, L"watch one.txt", L"watch renamed.txt"},
        {"rename by another program", outside, L"watch two.txt", L"watch other.txt"},
        {"delete by another program", deleteOutside, L"watch three.txt", nullptr},
        {"create by another program", createOutside, nullptr, L"watch four.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Icon* icon = nullptr;
        if (c.before) {
            make(c.before, "text");
            // Waits until the notices of the file's creation have been used up, so that they are
            // not mistaken for effects of the change under test and the count below is settled.
            settle([&] { return iconsNamed(c.before).size() == 1; });
            ASSERT_EQ(1u, iconsNamed(c.before).size());
            icon = iconsNamed(c.before)[0];
        }
        const int count = workspace->iconCount();
        const std::wstring from = c.before ? desktop + L"\\" + c.before : std::wstring();
        const std::wstring to = c.after ? desktop + L"\\" + c.after : std::wstring();
        if (c.after)
            made.push_back(c.after);
        switch (c.how) {
        case byIcon: {
            std::wstring stem(c.after);
            // The icon's rename takes the name without its extension: "watch renamed.txt" loses
            // its last 4 characters and becomes "watch renamed".
            stem.resize(stem.size() - 4);
            ASSERT_TRUE(icon->rename(String(stem.c_str())));
            break;
        }
        case outside:
            ASSERT_TRUE(MoveFileW(from.c_str(), to.c_str()));
            break;
        case deleteOutside:
            ASSERT_TRUE(DeleteFileW(from.c_str()));
            break;
        case createOutside:
            writeFile(to, "new", FILE_ATTRIBUTE_NORMAL);
            break;
        }
        settle([&] {
            return (!c.before || iconsNamed(c.before).empty()) && (!c.after || iconsNamed(c.after).size() == 1);
        });
        if (c.before) {
            EXPECT_TRUE(iconsNamed(c.before).empty());
        }
        if (c.after) {
            ASSERT_EQ(1u, iconsNamed(c.after).size());
            Icon* now = iconsNamed(c.after)[0];
            // The first 8 characters are enough to tell the names apart ("watch re", "watch ot",
            // "watch fo"), and they hold whether or not the shell shows extensions.
            EXPECT_NE(std::wstring::npos, std::wstring(now->name.getText()).find(std::wstring(c.after).substr(0, 8)));
            if (icon) {
                EXPECT_EQ(icon, now) << "the same icon, so it keeps its place";
            }
        }
        // A rename leaves the number of icons as it was, a deletion takes one away and a creation
        // adds one.
        const int expected = count + (c.how == deleteOutside ? -1 : c.how == createOutside ? 1 : 0);
        EXPECT_EQ(expected, workspace->iconCount());
        // Every icon names a file that exists.
        for (QVEntity* object : workspace->getIcons()) {
            if (!object->isIcon())
                continue;
            Icon* each = static_cast<Icon*>(object);
            // Only plain files are checked, because a system item's path need not name anything on
            // the disk.
            if (each->kind == Workspace::kindFile) {
                EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(each->path.getText())) << each->path.getText();
            }
        }
    }
}
