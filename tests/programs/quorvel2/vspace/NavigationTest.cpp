// Moving around in a space and moving its items: the history through a double-click and the
// backward and forward buttons, the sort menu, drops onto a folder item, onto another space
// and onto the room, and a drag out of the window as a shell drag.
#include "SpaceFixture.h"

#include "core/ArrayHeap.h"
#include "platform/OleDragDrop.h"

#include <shlobj.h>

namespace {

// Drives a virtual space with synthetic mouse input and checks both what it shows and what happens
// on disk. A step aims the link's cursor ray, hands link.context to the button handlers and lets
// updateIfChanged run as one frame, so a handler sees the ray that was set last. Drops inside one
// space need just that space's frames, while for drops on another space or on the room the
// manager's arrange runs before the target is read. The last test swaps the shell's drag call for
// a recorder, so no real drag loop starts.
class Navigation : public SpaceTest
{
protected:
    // A press and release on the item (hovered first), as a click.
    void click(VirtualSpace* space, VirtualSpace::Item* item)
    {
        link.pointAt(item->getBox().center);
        space->onLeftButtonDown(link.context);
        space->onLeftButtonUp(link.context);
    }

    // Unlike click, this also runs a frame after the release, so callers can check the new listing
    // at once. The tests use index 1 for the sort menu, 2 for backward and 3 for forward.
    void clickButton(VirtualSpace* space, int index)
    {
        link.pointAt(space->getButton(index).getBox().center);
        space->onLeftButtonDown(link.context);
        space->onLeftButtonUp(link.context);
        space->updateIfChanged();
    }

    // Presses the item and moves the cursor to the point, one frame.
    void dragTo(VirtualSpace* space, VirtualSpace::Item* item, const vec3d& point)
    {
        // The button stays down on return: the caller moves on with the same press and ends it
        // with onLeftButtonUp.
        link.pointAt(item->getBox().center);
        // A failed ASSERT leaves only this helper, not the calling test, and it compiles only
        // because the helper returns void.
        ASSERT_TRUE(space->onLeftButtonDown(link.context));
        link.pointAt(point);
        space->updateIfChanged();
    }

    bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
};

TEST_F(Navigation, ADoubleClickedFolderOpensInPlaceAndTheButtonsWalkTheHistory)
{
    std::wstring path = makeFolder(L"nav", {L"file.txt"});
    makeFolder(L"nav\\inner", {L"deep.txt"});
    // The anchor's z of 7.5 lies 0.6 above the floor, which the link puts at 8.1.
    VirtualSpace* space = open(path, vec3d(0.0f, 0.0f, 7.5f));
    ASSERT_TRUE(space);
    settle(space);
    EXPECT_TRUE(space->getButton(2).isDisabled());
    EXPECT_TRUE(space->getButton(3).isDisabled());

    VirtualSpace::Item* inner = find(space, L"inner");
    ASSERT_TRUE(inner);
    // Windows delivers a full click before the double-click message, so the same order is replayed
    // here.
    click(space, inner);
    link.pointAt(inner->getBox().center);
    EXPECT_TRUE(space->onDoubleClick(link.context));
    space->updateIfChanged();
    EXPECT_EQ(std::vector<std::wstring>{L"deep.txt"}, names(space));
    // Position 0 is the folder first opened and 1 is inner, the newest entry: there is something
    // to go back to and nothing ahead.
    EXPECT_EQ(1, space->getHistoryPos());
    EXPECT_FALSE(space->getButton(2).isDisabled());
    EXPECT_TRUE(space->getButton(3).isDisabled());

    clickButton(space, 2);
    // The folder comes before the file, although by name alone file.txt would precede inner.
    EXPECT_EQ((std::vector<std::wstring>{L"inner", L"file.txt"}), names(space));
    // Going back selects the folder that was opened.
    EXPECT_EQ(std::vector<std::wstring>{L"inner"}, selected(space));
    EXPECT_TRUE(space->getButton(2).isDisabled());
    EXPECT_FALSE(space->getButton(3).isDisabled());

    clickButton(space, 3);
    EXPECT_EQ(std::vector<std::wstring>{L"deep.txt"}, names(space));
    EXPECT_TRUE(space->getButton(3).isDisabled());
    // A grey button does nothing.
    clickButton(space, 3);
    EXPECT_EQ(std::vector<std::wstring>{L"deep.txt"}, names(space));
}

TEST_F(Navigation, TheSortMenuChecksTheOrderAndChangesIt)
{
    CreateDirectoryW(at(L"sort").c_str(), nullptr);
    // The sizes are chosen so that size order (a 10, c 20, b 30) differs from name order (a, b,
    // c); otherwise the sort could not be seen.
    makeFile(L"sort\\b.txt", 30);
    makeFile(L"sort\\a.txt", 10);
    makeFile(L"sort\\c.txt", 20);
    VirtualSpace* space = open(at(L"sort"), vec3d(0.0f, 0.0f, 7.5f));
    ASSERT_TRUE(space);
    settle(space);
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"b.txt", L"c.txt"}), names(space));

    // The answer must be set before the click, because trackMenu returns it without waiting for
    // anybody.
    link.menuAnswer = 30107;
    clickButton(space, 1);
    EXPECT_EQ(1, link.menus);
    // The checked ids are those of the menu as it was shown, before its answer took effect; the
    // choice of 30107 appears as checked only in the next menu.
    EXPECT_EQ((std::vector<int>{30105, 30109}), link.checkedIds);
    EXPECT_EQ(space, link.menuTarget);
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"c.txt", L"b.txt"}), names(space));

    // This answer turns the direction round and keeps the size key: 10, 20, 30 becomes 30, 20, 10.
    link.menuAnswer = 30110;
    clickButton(space, 1);
    EXPECT_EQ((std::vector<int>{30107, 30109}), link.checkedIds);
    EXPECT_EQ((std::vector<std::wstring>{L"b.txt", L"c.txt", L"a.txt"}), names(space));
}

TEST_F(Navigation, AnEmptySpaceHasNoSortButton)
{
    VirtualSpace* space = open(makeFolder(L"empty", {}), vec3d(0.0f, 0.0f, 7.5f));
    ASSERT_TRUE(space);
    settle(space);
    EXPECT_FALSE(space->getButton(1).isShown());
    // Where it would stand: the panel's -Y edge near its -X end.
    const OrientedBox& panel = space->getPanel();
    // Offsets in the panel's own axes from its centre: 0.98 inside the one end and 0.165 outside
    // the edge. With half1 = 2 and half2 = 1 they are -1.02 and -1.165.
    const float alongX = -(panel.half1 - 0.98f), alongY = -(panel.half2 + 0.165f);
    link.pointAt(vec3d(panel.center.x + panel.axis1.x * alongX + panel.axis2.x * alongY,
                       panel.center.y + panel.axis1.y * alongX + panel.axis2.y * alongY,
                       panel.center.z + panel.axis1.z * alongX + panel.axis2.z * alongY));
    space->onLeftButtonDown(link.context);
    EXPECT_EQ(0, link.menus);
}

TEST_F(Navigation, AnItemDroppedOnAFolderItemMovesItsFile)
{
    std::wstring path = makeFolder(L"drop", {L"move.txt"});
    CreateDirectoryW(at(L"drop\\into").c_str(), nullptr);
    VirtualSpace* space = open(path, vec3d(0.0f, 0.0f, 7.5f));
    ASSERT_TRUE(space);
    settle(space);
    VirtualSpace::Item* item = find(space, L"move.txt");
    VirtualSpace::Item* folderItem = find(space, L"into");
    ASSERT_TRUE(item && folderItem);
    // A copy, so the aim stays fixed whatever the item's box does during the drag.
    const vec3d target = folderItem->getBox().center;
    dragTo(space, item, target);
    // Together with the frame in dragTo this makes two frames with the cursor on the folder before
    // the hover is checked.
    space->updateIfChanged();
    EXPECT_TRUE(item->isDragged());
    EXPECT_TRUE(space->dragging);
    EXPECT_TRUE(folderItem->isHovered());
    EXPECT_EQ(folderItem, link.tooltip);

    // The release itself moves the file: no frame runs between it and the checks on disk.
    space->onLeftButtonUp(link.context);
    EXPECT_FALSE(item->isDragged());
    EXPECT_TRUE(exists(at(L"drop\\into\\move.txt")));
    EXPECT_FALSE(exists(at(L"drop\\move.txt")));
}

TEST_F(Navigation, APressThatMovesLittleDragsNothingAndAPlainFileTakesNoDrop)
{
    std::wstring path = makeFolder(L"still", {L"one.txt", L"two.txt"});
    VirtualSpace* space = open(path, vec3d(0.0f, 0.0f, 7.5f));
    ASSERT_TRUE(space);
    settle(space);
    VirtualSpace::Item* one = find(space, L"one.txt");
    VirtualSpace::Item* two = find(space, L"two.txt");
    const vec3d& x = space->getPanel().axis1;
    vec3d nudged = one->getBox().center;
    // 0.08 along the panel's own X axis is still short of what turns a press into a drag.
    nudged = vec3d(nudged.x + x.x * 0.08f, nudged.y + x.y * 0.08f, nudged.z + x.z * 0.08f);
    dragTo(space, one, nudged);
    EXPECT_FALSE(one->isDragged());
    // The button is still down from dragTo, so this longer way continues the same press and now
    // becomes a drag.
    link.pointAt(two->getBox().center);
    space->updateIfChanged();
    space->updateIfChanged();
    EXPECT_TRUE(one->isDragged());
    EXPECT_FALSE(two->isHovered());
    space->onLeftButtonUp(link.context);
    EXPECT_TRUE(exists(at(L"still\\one.txt")));
    EXPECT_TRUE(exists(at(L"still\\two.txt")));
}

TEST_F(Navigation, AnItemDraggedOverAnotherSpaceOrTheRoomMovesThere)
{
    // The two anchors stand 6 apart in x, so that the cursor over the one panel is not over the
    // other.
    VirtualSpace* source = open(makeFolder(L"src", {L"go.txt", L"out.txt"}), vec3d(-3.0f, 0.0f, 7.5f));
    VirtualSpace* target = open(makeFolder(L"dst", {L"here.txt"}), vec3d(3.0f, 0.0f, 7.5f));
    ASSERT_TRUE(source && target);
    TestFolder room;
    room.roomFolder = true;
    room.show(makeFolder(L"room", {}));
    link.roomFolder = &room;
    settle(source);
    settle(target);

    dragTo(source, find(source, L"go.txt"), target->getPanel().center);
    // The target is looked for across all spaces here, so arrange has to run after the source's
    // frame and before getDropTarget is read.
    manager->arrange();
    EXPECT_EQ(target, source->getDropTarget());
    EXPECT_EQ(target, link.tooltip);
    // The source gets the release although the cursor is over the other panel, since the drag
    // belongs to the space where the press began.
    source->onLeftButtonUp(link.context);
    EXPECT_TRUE(exists(at(L"dst\\go.txt")));
    EXPECT_FALSE(exists(at(L"src\\go.txt")));
    source->updateIfChanged();
    manager->arrange();

    // Over no panel the room's folder is the target, and the item lands at the cursor.
    source->reload();
    source->updateIfChanged();
    // The item is looked up afresh after the reload. The point lies at the floor's depth, 8.1, and
    // far in y from both panels.
    dragTo(source, find(source, L"out.txt"), vec3d(0.0f, 9.0f, 8.1f));
    manager->arrange();
    EXPECT_EQ(&room, source->getDropTarget());
    EXPECT_EQ(&room, link.tooltip);
    // Back over its own panel there is no target.
    link.pointAt(source->getPanel().center);
    source->updateIfChanged();
    manager->arrange();
    EXPECT_EQ(nullptr, source->getDropTarget());
    // The cursor leaves the panel again before the release, as over its own panel the drag has no
    // target to drop on.
    link.pointAt(vec3d(0.0f, 9.0f, 8.1f));
    source->updateIfChanged();
    manager->arrange();
    source->onLeftButtonUp(link.context);
    // Two drops were made, but only the one onto the room placed an item.
    EXPECT_EQ(1, window->placings);
    EXPECT_TRUE(exists(at(L"room\\out.txt")));
    // The room is a local, and TearDown still closes the spaces through the link, so the link must
    // let go of it first.
    link.roomFolder = nullptr;
    room.clear();
}

// Stands in for the shell's drag call and records what it was offered. The state is static because
// the seam is a plain function pointer with no object to carry it.
struct DragSeam
{
    static HRESULT WINAPI call(IDataObject* data, IDropSource*, DWORD allowed, DWORD* effect)
    {
        ++calls;
        allowedEffects = allowed;
        files.clear();
        FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium;
        // If the data object offers no file list, files stays empty and the test's comparison
        // fails.
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            HDROP drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
            // The index 0xFFFFFFFF makes DragQueryFileW return the number of files instead of a
            // name.
            UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                wchar_t name[MAX_PATH];
                DragQueryFileW(drop, i, name, MAX_PATH);
                files.push_back(name);
            }
            // Unlocking comes before ReleaseStgMedium, which may free the memory.
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        *effect = DROPEFFECT_NONE;
        // Reported as a cancelled drag without effect, so the caller has no move to complete.
        return DRAGDROP_S_CANCEL;
    }
    static int calls;
    static DWORD allowedEffects;
    static std::vector<std::wstring> files;
};
int DragSeam::calls = 0;
DWORD DragSeam::allowedEffects = 0;
std::vector<std::wstring> DragSeam::files;

TEST_F(Navigation, AnItemDraggedOutOfTheWindowLeavesAsAShellDrag)
{
    VirtualSpace* space = open(makeFolder(L"out", {L"leave.txt"}), vec3d(0.0f, 0.0f, 7.5f));
    ASSERT_TRUE(space);
    settle(space);
    // The checks up to the restore at the end do not leave the test when they fail, so the real
    // call is put back for later tests.
    auto saved = WinShell::OleDragDrop::dragDropCall;
    WinShell::OleDragDrop::dragDropCall = DragSeam::call;
    DragSeam::calls = 0;

    // Nothing is being dragged yet, so there is nothing to take out.
    EXPECT_FALSE(manager->dragOutOfWindow(false, nullptr));
    dragTo(space, find(space, L"leave.txt"), vec3d(0.0f, 9.0f, 8.1f));
    // With true as the first argument the drag stays inside even though an item is now being
    // dragged.
    EXPECT_FALSE(manager->dragOutOfWindow(true, nullptr));
    EXPECT_EQ(0, DragSeam::calls);
    EXPECT_TRUE(manager->dragOutOfWindow(false, nullptr));
    EXPECT_EQ(1, DragSeam::calls);
    EXPECT_EQ(DWORD(DROPEFFECT_COPY | DROPEFFECT_MOVE), DragSeam::allowedEffects);
    EXPECT_EQ(std::vector<std::wstring>{at(L"out\\leave.txt")}, DragSeam::files);
    // No onLeftButtonUp follows a shell drag, so dragOutOfWindow itself must have ended the press
    // and the drag, even a cancelled one.
    EXPECT_FALSE(space->dragging);
    EXPECT_FALSE(find(space, L"leave.txt")->isArmed());
    WinShell::OleDragDrop::dragDropCall = saved;
}

} // namespace
