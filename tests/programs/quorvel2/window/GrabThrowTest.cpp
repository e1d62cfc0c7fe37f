// A decoration in the first window's room grabbed, dragged and thrown, and a folder icon
// double-clicked open as a virtual space, with synthesised mouse input through the window's
// messages and frames.
#include "FrameReadBack.h"
#include "WindowFixture.h"

#include "shell/MenuBar.h"
#include "base/GlobalSettings.h"
#include "shell/Standby.h"
#include "shell/WindowDrop.h"

#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/Grab.h"
#include "items/IconManager.h"
#include "items/IconManagerIcon.h"
#include "items/Raster.h"
#include "items/VirtualSpace.h"
#include "items/VirtualSpaceManager.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "FileTestFolder.h"
#include "SyntheticInput.h"

#include "platform/DialogMenu.h"
#include "platform/OleDragDrop.h"
#include "scene/Physics.h"
#include "scene/PhysicsKit.h"
#include "scene/PhysicsManager.h"

#include "DropTargetProcess.h"
#include "ItemsFixture.h"

#include "decorations/FunctionManager.h"
#include "functions/RecycleBinInstance.h"
#include "items/RoomGrab.h"
#include "platform/RecycleBinQuery.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

namespace {

bool never(Window*)
{
    return false;
}

bool cursorHidden()
{
    return false;
}

float horizontalDistance(const vec3d& a, const vec3d& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

class GrabThrow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedProbes = Standby::probes;
        Standby::probes.isCovered = never;
        Standby::probes.isHidden = never;
        Standby::probes.windowCanIdle = never;
        savedMenuProbes = Window::Menu::probes;
        Window::Menu::probes.cursorShowing = cursorHidden;
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        room = window->getRoom();
        ASSERT_NE(nullptr, room);
        if (!grab)
            grab = ownGrab = new Grab();
        SendMessageW(window->getHandle(), WM_SETFOCUS, 0, 0);
        // As in the program: the window shows and the shell's icon list view over it is hidden.
        wasVisible = IsWindowVisible(window->getHandle()) != 0;
        ShowWindow(window->getHandle(), SW_SHOWNA);
        iconList = FindWindowExW(GetParent(window->getHandle()), nullptr, L"SysListView32", nullptr);
        if (iconList)
            ShowWindow(iconList, SW_HIDE);
        closeMenuBar();
        decoManager = new DecoManager(String((folder.getPath() + L"\\").c_str()));
        decoManager->loadAll();
        node = room->getEntityManager()->addDecoration(
            decoManager->getPackage(String(L"DefFile"), DecoManager::categorySysFile), true, true, nullptr, 5);
        ASSERT_NE(nullptr, node);
        object = node->element;
        ASSERT_TRUE(object->getBody() && object->getBody()->hasBody());
    }

    void TearDown() override
    {
        mouseButton(false);
        frames(2);
        if (node)
            room->getEntityManager()->removeNode(node);
        delete decoManager;
        decoManager = nullptr;
        // The refreshes the object asked for are drawn, so later tests start from a quiet window.
        window->render();
        if (ownGrab) {
            delete ownGrab;
            grab = nullptr;
        }
        if (iconList)
            ShowWindow(iconList, SW_SHOW);
        if (!wasVisible)
            ShowWindow(window->getHandle(), SW_HIDE);
        closeMenuBar();
        Standby::probes = savedProbes;
        Window::Menu::probes = savedMenuProbes;
    }

    // Frames of about 1/35 s: the window's messages, then its update.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            window->update();
            Sleep(28);
        }
    }

    // Frames until the menu bar has closed (an open bar takes every press); opening it without
    // keeping it open ends the first run's open bar.
    void closeMenuBar()
    {
        if (window->getMenu() && !window->getMenu()->isClosed())
            window->getMenu()->open(false);
        for (int i = 0; i < 200 && window->getMenu() && !window->getMenu()->isClosed(); ++i)
            frames(1);
        ASSERT_TRUE(!window->getMenu() || window->getMenu()->isClosed());
    }

    vec3d centre()
    {
        bbox3d box;
        object->getBounds(box);
        return vec3d(0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y), 0.5f * (box.min.z + box.max.z));
    }

    // The screen point where a world point shows in the window.
    POINT screenPoint(const vec3d& world)
    {
        D3D::Device::SwapChain* view = window->getSwapChain();
        matrix3d viewProjection;
        viewProjection.multiply(view->camera.view, view->camera.projection);
        RECT client;
        GetClientRect(window->getHandle(), &client);
        vec3d p = world;
        p.projectToScreen(viewProjection, intvec2d(client.right, client.bottom));
        POINT screen = {LONG(p.x), LONG(p.y)};
        ClientToScreen(window->getHandle(), &screen);
        return screen;
    }

    FileTestFolder folder;
    Window* window = nullptr;
    Room* room = nullptr;
    SCList<BaseEntity>::Node* node = nullptr;
    BaseEntity* object = nullptr;
    Grab* ownGrab = nullptr;
    HWND iconList = nullptr;
    bool wasVisible = false;
    Standby::Probes savedProbes;
    Window::Menu::Probes savedMenuProbes;
};

} // namespace

TEST_F(GrabThrow, APressDragAndReleaseThroughTheWindowGrabsTheObjectAndThrowsIt)
{
    frames(60);
    const vec3d start = centre();
    const vec3d roomCentre = room->getRoomBox().center;
    // Towards the room's middle, or across it when the object already lies there.
    vec3d goal(roomCentre.x, roomCentre.y, start.z);
    if (horizontalDistance(start, goal) < 1.0f)
        goal.x = roomCentre.x + 0.4f * (room->getRoomBox().max.x - roomCentre.x);
    const POINT from = screenPoint(start);
    const POINT to = screenPoint(goal);
    mouseTo(from);
    frames(2);
    mouseButton(true);
    frames(2);
    ASSERT_TRUE(grab->isHoldingIn(room)) << "the press over the object grabs it";
    EXPECT_EQ(object, static_cast<BaseEntity*>(grab->getHeld()));
    EXPECT_TRUE(object->isGrabbed());
    // A quick drag in eight steps, then the release while the object still flies.
    for (int step = 1; step <= 8; ++step) {
        mouseTo(POINT{from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8});
        frames(1);
    }
    const vec3d beforeRelease = centre();
    EXPECT_GT(horizontalDistance(beforeRelease, start), 0.3f * horizontalDistance(goal, start))
        << "the object follows the cursor";
    mouseButton(false);
    frames(1);
    EXPECT_FALSE(grab->isHoldingIn(room));
    EXPECT_FALSE(object->isGrabbed());
    EXPECT_EQ(nullptr, object->getSpring()) << "the release removes the spring";
    const vec3d released = centre();
    frames(3);
    EXPECT_GT(horizontalDistance(centre(), released), 0.02f) << "the object flies on after the release";
}

TEST_F(GrabThrow, APressOnEmptyFloorGrabsNothing)
{
    frames(10);
    const bbox3d& box = room->getRoomBox();
    const vec3d start = centre();
    // The floor point farthest from the object along x.
    const float x = start.x > box.center.x ? box.min.x + 0.1f * (box.max.x - box.min.x)
                                           : box.max.x - 0.1f * (box.max.x - box.min.x);
    mouseTo(screenPoint(vec3d(x, box.center.y, box.max.z)));
    frames(2);
    mouseButton(true);
    frames(2);
    EXPECT_EQ(nullptr, grab->getHeld());
    EXPECT_FALSE(object->isGrabbed());
    mouseButton(false);
    frames(1);
}

namespace {

vec3d bodyPosition(BaseEntity* entity)
{
    matrix3d m;
    entity->getBody()->getTransform(m);
    return m.getRow(4);
}

} // namespace

// While the window places dropped items at the cursor, a new object lands under the cursor
// whatever its placement mode, one placed again too; only a stored place is kept.
TEST_F(GrabThrow, DroppedObjectsLandUnderTheCursorInEveryPlacementMode)
{
    const bbox3d& box = room->getRoomBox();
    const vec3d middle = box.center;
    const vec3d target(middle.x + 0.4f * (box.max.x - middle.x), middle.y - 0.3f * (middle.y - box.min.y), box.max.z);
    mouseTo(screenPoint(target));
    frames(2);
    DecoManager::Package* file = decoManager->getPackage(String(L"DefFile"), DecoManager::categorySysFile);
    ASSERT_NE(nullptr, file);
    BaseEntityData stored;
    stored.matrix.m41 = box.min.x + 0.5f;
    stored.matrix.m42 = box.min.y + 0.5f;
    stored.matrix.m43 = box.max.z - 0.5f;
    const struct
    {
        int mode;
        BaseEntityData* data;
        bool atCursor;
    } cases[] = {{0, nullptr, true}, {1, nullptr, true}, {2, nullptr, true}, {3, nullptr, true}, {4, nullptr, true},
                 {4, &stored, false}, {5, nullptr, true}, {6, nullptr, true}, {7, nullptr, true}};
    window->setDropMark();
    for (const auto& c : cases) {
        Decoration* made = new Decoration(window->getSwapChain(), room, file, nullptr, c.data, c.mode, true, true,
                                          nullptr);
        ASSERT_TRUE(made->getBody() && made->getBody()->hasBody()) << c.mode;
        const vec3d p = bodyPosition(made);
        if (c.atCursor) {
            EXPECT_LT(horizontalDistance(p, target), 0.15f) << "mode " << c.mode;
        } else {
            EXPECT_NEAR(stored.matrix.m41, p.x, 1e-3f);
            EXPECT_NEAR(stored.matrix.m42, p.y, 1e-3f);
        }
        delete made;
    }
    // Placed again (an icon taken out of a pile): under the cursor as well.
    object->place(false);
    EXPECT_LT(horizontalDistance(bodyPosition(object), target), 0.15f) << "placed again";
    window->clearDropMark();
    ASSERT_FALSE(window->hasDropMark());
    // Without the mark a new object of mode 5 goes to a free place of its own.
    Decoration* free = new Decoration(window->getSwapChain(), room, file, nullptr, nullptr, 5, true, true, nullptr);
    EXPECT_GT(horizontalDistance(bodyPosition(free), target), 0.15f);
    delete free;
}

// A press inside a decoration's translate box grabs it without turning (mode 0); a press on
// a decoration without one is the ordinary grab (mode 1). The press picks the card's picture,
// which lies just above the box's face.
TEST_F(GrabThrow, APressInATranslateBoxGrabsWithoutTurning)
{
    // The fixture's object was built before its package had a translate box: it has none.
    DecoManager::Package* file = decoManager->getPackage(String(L"DefFile"), DecoManager::categorySysFile);
    ASSERT_NE(nullptr, file);
    file->getFunctions().setTranslateBox(true);
    SCList<BaseEntity>::Node* boxed = room->getEntityManager()->addDecoration(file, true, true, nullptr, 5);
    ASSERT_NE(nullptr, boxed);
    frames(60);
    const struct
    {
        const char* name;
        BaseEntity* pressed;
        int32_t mode;
    } cases[] = {{"translate box", boxed->element, 0}, {"no translate box", object, 1}};
    for (const auto& c : cases) {
        bbox3d bounds;
        c.pressed->getBounds(bounds);
        const vec3d top(0.5f * (bounds.min.x + bounds.max.x), 0.5f * (bounds.min.y + bounds.max.y), bounds.min.z);
        mouseTo(screenPoint(vec3d(top.x, top.y, 0.5f * (bounds.min.z + bounds.max.z))));
        frames(2);
        mouseButton(true);
        frames(2);
        EXPECT_EQ(static_cast<Grab::Interface*>(c.pressed), grab->getHeld()) << c.name;
        EXPECT_EQ(c.mode, grab->getMode()) << c.name;
        mouseButton(false);
        frames(5);
    }
    room->getEntityManager()->removeNode(boxed);
}

TEST_F(GrabThrow, TheObjectUnderTheRestingCursorIsHoveredUnlessTheButtonIsDownOrTheSettingIsOff)
{
    const int32_t saved = globalSettings->dynMouseCursor;
    globalSettings->dynMouseCursor = 1;
    frames(10);
    const bbox3d& box = room->getRoomBox();
    const vec3d start = centre();
    const float x = start.x > box.center.x ? box.min.x + 0.1f * (box.max.x - box.min.x)
                                           : box.max.x - 0.1f * (box.max.x - box.min.x);
    mouseTo(screenPoint(start));
    frames(2);
    EXPECT_EQ(object, grab->getHovered());
    mouseTo(screenPoint(vec3d(x, box.center.y, box.max.z)));
    frames(2);
    EXPECT_EQ(nullptr, grab->getHovered()) << "empty floor";
    mouseTo(screenPoint(start));
    globalSettings->dynMouseCursor = 0;
    frames(2);
    EXPECT_EQ(nullptr, grab->getHovered()) << "the setting is off";
    globalSettings->dynMouseCursor = 1;
    mouseButton(true);
    frames(2);
    EXPECT_EQ(nullptr, grab->getHovered()) << "the button is down";
    mouseButton(false);
    frames(1);
    globalSettings->dynMouseCursor = saved;
}

namespace {

// The room's folder holds a folder and a file, each an icon in the room.
class WindowFolder : public GrabThrow
{
protected:
    void SetUp() override
    {
        GrabThrow::SetUp();
        if (HasFatalFailure())
            return;
        desk = folder / L"desk";
        CreateDirectoryW(desk.c_str(), nullptr);
        CreateDirectoryW((desk + L"\\box").c_str(), nullptr);
        ASSERT_TRUE(FileTestFolder::writeText(desk + L"\\box\\inside.txt", "x"));
        ASSERT_TRUE(FileTestFolder::writeText(desk + L"\\note.txt", "x"));
        icons = room->getIconManager();
        ASSERT_NE(nullptr, icons);
        savedFolder = room->getSettings()->folder;
        room->getSettings()->folder = String(desk.c_str());
        icons->load(nullptr);
        frames(60);
        ASSERT_NE(nullptr, body(L"box"));
        ASSERT_NE(nullptr, body(L"note.txt"));
    }

    void TearDown() override
    {
        for (Decoration* opened : {body(L"box"), body(L"note.txt")})
            if (opened)
                opened->getVirtualSpace().close();
        // The icons and their bodies go while this test's packages exist; the room's first
        // folder comes back once they are gone, its icons without bodies as the process made
        // them.
        if (icons)
            icons->clear();
        GrabThrow::TearDown();
        if (icons) {
            room->getSettings()->folder = savedFolder;
            icons->load(nullptr);
        }
    }

    Decoration* body(const std::wstring& name)
    {
        wchar_t buffer[ItemIDList::nameSize];
        for (int i = 0; icons && i < icons->getItemCount(); ++i)
            if (name == icons->getItems()[i]->getDisplayName(buffer))
                return static_cast<IconManager::Icon*>(icons->getItems()[i])->getDecoration();
        return nullptr;
    }

    vec3d centreOf(Decoration* decoration)
    {
        bbox3d box;
        decoration->getBounds(box);
        return vec3d(0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y), 0.5f * (box.min.z + box.max.z));
    }

    // Two quick clicks at the decoration's centre, then frames for the space to open.
    void doubleClick(Decoration* target)
    {
        mouseTo(screenPoint(centreOf(target)));
        frames(2);
        for (int click = 0; click < 2; ++click) {
            mouseButton(true);
            mouseButton(false);
            frames(1);
        }
        frames(20);
    }

    std::wstring desk;
    IconManager* icons = nullptr;
    String savedFolder;
};

} // namespace

TEST_F(WindowFolder, ARealDoubleClickOnAFolderIconOpensItsFolderAsASpace)
{
    VirtualSpaceManager& spaces = window->getVirtualSpaceManager();
    doubleClick(body(L"box"));
    VirtualSpace* space = body(L"box")->getVirtualSpace().getSpace();
    ASSERT_NE(nullptr, space) << "the folder icon opened no space";
    EXPECT_EQ(space, spaces.getSpaces().getHead()->element);
    wchar_t buffer[ItemIDList::nameSize];
    ASSERT_EQ(1, space->getItemCount());
    EXPECT_STREQ(L"inside.txt", space->getItems()[0]->getDisplayName(buffer));
    body(L"box")->getVirtualSpace().close();
    EXPECT_FALSE(spaces.hasSpaces());
}

namespace {

// The clipboard's text: no shell items.
void putText(HWND owner)
{
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 2 * sizeof(wchar_t));
    memcpy(GlobalLock(memory), L"x", 2 * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

int marks(FolderManager& folder, const std::wstring& name)
{
    wchar_t buffer[ItemIDList::nameSize];
    for (int i = 0; i < folder.getItemCount(); ++i)
        if (name == folder.getItems()[i]->getDisplayName(buffer))
            return folder.getItems()[i]->getState() & (FolderManager::Item::StateCut | FolderManager::Item::StateCopied);
    return -1;
}

} // namespace

TEST_F(WindowFolder, AChangedClipboardMarksCutAndCopiedItemsInTheRoomAndItsSpaces)
{
    const vec3d anchor = centreOf(body(L"box"));
    VirtualSpaceManager::Handle handle(&window->getVirtualSpaceManager());
    ASSERT_EQ(1, handle.open(room, &anchor, icons->getFolderId(), nullptr, nullptr));
    FolderManager& space = *handle.getSpace();
    icons->unselectAll();
    FolderManager::Item::of(body(L"note.txt")->getItem())->setSelected(true, false);
    const int cut = FolderManager::Item::StateCut, copied = FolderManager::Item::StateCopied;
    const struct
    {
        const char* change;
        int expected;
    } cases[] = {{"cut", cut}, {"copy", copied}, {"text", 0}};
    for (const auto& c : cases) {
        if (c.change == std::string("cut"))
            icons->cutSelected();
        else if (c.change == std::string("copy"))
            icons->copySelected();
        else
            putText(window->getHandle());
        frames(3);
        EXPECT_EQ(c.expected, marks(*icons, L"note.txt")) << c.change << ": the room";
        EXPECT_EQ(c.expected, marks(space, L"note.txt")) << c.change << ": the space";
        EXPECT_EQ(0, marks(*icons, L"box")) << c.change;
    }
    handle.close();
}

// Icon menus and the drag onto an open space.
namespace {

std::vector<UINT> shownIds;
int dragLoops = 0;

BOOL WINAPI recordMenu(HMENU menu, UINT, int, int, int, HWND, const RECT*)
{
    shownIds.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        shownIds.push_back(GetSubMenu(menu, i) ? UINT(-2) : GetMenuItemID(menu, i));
    return 0;
}

HRESULT WINAPI recordDragLoop(IDataObject*, IDropSource*, DWORD, DWORD* effect)
{
    ++dragLoops;
    *effect = DROPEFFECT_NONE;
    return DRAGDROP_S_CANCEL;
}

// The icon of the room's folder with that name, or null.
IconManager::Icon* iconNamed(IconManager* icons, const std::wstring& name)
{
    wchar_t buffer[ItemIDList::nameSize];
    for (int i = 0; i < icons->getItemCount(); ++i)
        if (name == icons->getItems()[i]->getDisplayName(buffer))
            return static_cast<IconManager::Icon*>(icons->getItems()[i]);
    return nullptr;
}

} // namespace

TEST_F(WindowFolder, AHeldRightClickOnAnIconShowsTheIconsOwnMenu)
{
    auto savedTrack = DialogMenu::trackPopup;
    DialogMenu::trackPopup = recordMenu;
    shownIds.clear();
    icons->unselectAll();
    mouseTo(screenPoint(centreOf(body(L"note.txt"))));
    frames(2);
    rightButton(true);
    // Past the window's hold time.
    frames(int(Window::heldMenuDelay / 28) + 6);
    rightButton(false);
    frames(3);
    DialogMenu::trackPopup = savedTrack;
    ASSERT_FALSE(shownIds.empty()) << "no menu was shown";
    // The style sub-menu first, the item's "Rename" last, "DefOrientation" among them; no
    // entry of the shell's menu.
    EXPECT_EQ(UINT(-2), shownIds.front());
    EXPECT_EQ(UINT(FolderManager::commandRename), shownIds.back());
    EXPECT_NE(shownIds.end(), std::find(shownIds.begin(), shownIds.end(), 30730u));
    for (UINT id : shownIds)
        EXPECT_TRUE(id == UINT(-2) || id == 0 || id > DialogMenu::lastShellCommand) << id;
    EXPECT_TRUE(FolderManager::Item::of(body(L"note.txt")->getItem())->isSelected());
}

// The menu of a right-click's release is that of the icon where the button went up, though the
// loop may handle it after the cursor moved on to another icon; from the keyboard (-1, -1) it
// is that of the icon under the cursor.
TEST_F(WindowFolder, TheReleasesMenuIsThatOfTheIconAtTheMessagesPoint)
{
    const POINT note = screenPoint(centreOf(body(L"note.txt")));
    const struct
    {
        const char* how;
        LPARAM point;
        const wchar_t* chosen;
        const wchar_t* other;
    } cases[] = {{"mouse", MAKELPARAM(note.x, note.y), L"note.txt", L"box"},
                 {"keyboard", MAKELPARAM(-1, -1), L"box", L"note.txt"}};
    auto savedTrack = DialogMenu::trackPopup;
    DialogMenu::trackPopup = recordMenu;
    for (const auto& c : cases) {
        shownIds.clear();
        icons->unselectAll();
        mouseTo(screenPoint(centreOf(body(L"box"))));
        frames(2);
        SendMessageW(window->getHandle(), WM_CONTEXTMENU, WPARAM(window->getHandle()), c.point);
        frames(3);
        EXPECT_FALSE(shownIds.empty()) << c.how << ": no menu was shown";
        EXPECT_TRUE(FolderManager::Item::of(body(c.chosen)->getItem())->isSelected()) << c.how;
        EXPECT_FALSE(FolderManager::Item::of(body(c.other)->getItem())->isSelected()) << c.how;
    }
    DialogMenu::trackPopup = savedTrack;
}

TEST_F(WindowFolder, DraggingAnIconOverAnOpenSpaceBecomesTheShellsDrag)
{
    doubleClick(body(L"box"));
    VirtualSpace* space = body(L"box")->getVirtualSpace().getSpace();
    ASSERT_NE(nullptr, space);
    // The panel grows as it is drawn.
    for (int i = 0; i < 40; ++i) {
        window->render();
        frames(1);
    }
    // The panel follows its folder's icon, which the dragged icon may push: the cursor aims at
    // the panel's centre where it is at each step.
    auto panelPoint = [&]() { return screenPoint(space->getPanel().center); };
    const POINT centre = panelPoint();
    SetCursorPos(centre.x, centre.y);
    ASSERT_EQ(space, window->getVirtualSpaceManager().findSpaceUnderCursor(window->makeInputContext()))
        << "the panel's centre is not over the panel";

    auto savedLoop = WinShell::OleDragDrop::dragDropCall;
    WinShell::OleDragDrop::dragDropCall = recordDragLoop;
    dragLoops = 0;
    const POINT from = screenPoint(centreOf(body(L"note.txt")));
    mouseTo(from);
    frames(2);
    mouseButton(true);
    frames(2);
    ASSERT_TRUE(grab->isHoldingIn(room));
    // Per step: held, over the panel, shell drags so far.
    std::string trace;
    for (int step = 1; step <= 12; ++step) {
        const int k = step < 8 ? step : 8;
        const POINT over = panelPoint();
        mouseTo(POINT{from.x + (over.x - from.x) * k / 8, from.y + (over.y - from.y) * k / 8});
        frames(1);
        trace += " " + std::to_string(int(grab->isHoldingIn(room))) +
                 (window->getVirtualSpaceManager().findSpaceUnderCursor(window->makeInputContext()) ? "P" : "-") +
                 std::to_string(dragLoops);
    }
    const POINT last = panelPoint();
    trace += " (panel from " + std::to_string(centre.x) + "," + std::to_string(centre.y) + " to " +
             std::to_string(last.x) + "," + std::to_string(last.y) + ")";
    mouseButton(false);
    frames(2);
    WinShell::OleDragDrop::dragDropCall = savedLoop;
    EXPECT_EQ(1, dragLoops) << "one shell drag once the icon reached the panel;" << trace;
    EXPECT_FALSE(grab->isHoldingIn(room)) << "the 3D drag ended";
    EXPECT_TRUE(FolderManager::Item::of(body(L"note.txt")->getItem())->isSelected());
}

// A file icon dragged onto a folder icon: the folder glows in the frame while the file is
// near it and stops when the file moves away.
TEST_F(WindowFolder, AFolderGlowsInTheFrameWhileAFileIsDraggedOntoIt)
{
    const int32_t saved = globalSettings->throwIntoFolder;
    globalSettings->throwIntoFolder = 1;
    Decoration* box = body(L"box");
    const bbox3d& roomBox = room->getRoomBox();
    const vec3d boxCentre = centreOf(box);
    const vec3d away(boxCentre.x > roomBox.center.x ? roomBox.min.x + 0.15f * (roomBox.max.x - roomBox.min.x)
                                                   : roomBox.max.x - 0.15f * (roomBox.max.x - roomBox.min.x),
                     roomBox.center.y, roomBox.max.z);
    const POINT from = screenPoint(centreOf(body(L"note.txt")));
    mouseTo(from);
    frames(2);
    mouseButton(true);
    frames(2);
    ASSERT_TRUE(grab->isHoldingIn(room));
    for (int step = 1; step <= 8; ++step) {
        const POINT onto = screenPoint(centreOf(box));
        mouseTo(POINT{from.x + (onto.x - from.x) * step / 8, from.y + (onto.y - from.y) * step / 8});
        frames(1);
    }
    frames(20);
    EXPECT_EQ(static_cast<Grab::Interface*>(box), grab->getDropTarget()) << "the folder takes the drop";
    EXPECT_TRUE(box->getGlow().isActive());
    D3D::Device::SwapChain* view = window->getSwapChain();
    Frame glowing, plain;
    ASSERT_TRUE(drawFrame(view, glowing));
    box->getGlow().stop();
    ASSERT_TRUE(drawFrame(view, plain));
    int bluer = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x)
            bluer += glowing.blue(x, y) > plain.blue(x, y) + 8 ? 1 : 0;
    EXPECT_GT(bluer, 20) << "a blue halo around the folder";
    box->setDropGlow(true);

    const POINT off = screenPoint(away);
    const POINT onto = screenPoint(centreOf(box));
    for (int step = 1; step <= 8; ++step) {
        mouseTo(POINT{onto.x + (off.x - onto.x) * step / 8, onto.y + (off.y - onto.y) * step / 8});
        frames(1);
    }
    frames(20);
    EXPECT_EQ(nullptr, grab->getDropTarget());
    EXPECT_FALSE(box->getGlow().isActive()) << "the glow ends when the file moves away";
    mouseButton(false);
    frames(2);
    globalSettings->throwIntoFolder = saved;
}

// The folder icon nearest a point takes a drop unless it lies in a pile, is open as a space
// or is the dragged icon itself.
TEST_F(WindowFolder, TheNearestFolderSkipsPiledAndOpenFolders)
{
    IconManager::Icon* box = iconNamed(icons, L"box");
    ASSERT_NE(nullptr, box);
    // Any decoration stands for the pile: only whether there is one counts.
    Decoration* pile = body(L"note.txt");
    const vec3d anchor = centreOf(box->getDecoration());
    const vec2d at(anchor.x, anchor.y);
    const struct
    {
        const char* name;
        bool piled, open;
        const IconManager::Icon* except;
        bool found;
    } cases[] = {
        {"lying free", false, false, nullptr, true},
        {"in a pile", true, false, nullptr, false},
        {"open as a space", false, true, nullptr, false},
        {"the dragged icon", false, false, box, false},
    };
    for (const auto& c : cases) {
        box->setPile(c.piled ? pile : nullptr);
        VirtualSpaceManager::Handle& handle = box->getDecoration()->getVirtualSpace();
        if (c.open) {
            box->getDecoration()->openVirtualSpace(icons->getFolderId(), nullptr, nullptr);
            ASSERT_TRUE(handle.isOpen()) << c.name;
        }
        EXPECT_EQ(c.found ? box : nullptr, icons->findNearestIcon(at, c.except, 0.5f)) << c.name;
        handle.close();
        box->setPile(nullptr);
    }
}

// A file dropped from another program with the copy effect is copied: the source stays.
TEST_F(WindowFolder, AFileDroppedWithTheCopyEffectIsCopiedIntoTheRoomsFolder)
{
    const std::wstring source = folder / L"copied from";
    CreateDirectoryW(source.c_str(), nullptr);
    ASSERT_TRUE(FileTestFolder::writeText(source + L"\\copied.txt", "x"));
    mouseTo(screenPoint(room->getRoomBox().center));
    frames(2);
    ArrayHeap<ItemIDList> items(1);
    ItemIDList parent;
    ItemIDList::split(ItemIDList::fromPath(String((source + L"\\copied.txt").c_str())), parent, items.at(0));
    ArrayHeap<FILEDESCRIPTORW> descriptors;
    window->getDrop()->onDrop(parent, items, descriptors, String(), String(), DROPEFFECT_COPY, 0, 0);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((source + L"\\copied.txt").c_str())) << "the source stays";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((desk + L"\\copied.txt").c_str()))
        << "a copy in the room's folder";
    window->getDrop()->clearDroppedItems();
}

// A held right-click on an item of an open folder panel shows that item's menu.
TEST_F(WindowFolder, AHeldRightClickOnAPanelItemShowsItsMenu)
{
    doubleClick(body(L"box"));
    VirtualSpace* space = body(L"box")->getVirtualSpace().getSpace();
    ASSERT_NE(nullptr, space);
    for (int i = 0; i < 40; ++i) {
        window->render();
        frames(1);
    }
    ASSERT_EQ(1, space->getItemCount());
    vec3d itemCentre;
    ASSERT_TRUE(space->getItems()[0]->getTooltipAnchor(itemCentre));
    auto savedTrack = DialogMenu::trackPopup;
    DialogMenu::trackPopup = recordMenu;
    shownIds.clear();
    mouseTo(screenPoint(itemCentre));
    frames(2);
    rightButton(true);
    frames(int(Window::heldMenuDelay / 28) + 6);
    rightButton(false);
    frames(3);
    DialogMenu::trackPopup = savedTrack;
    ASSERT_FALSE(shownIds.empty()) << "no menu was shown";
    EXPECT_EQ(UINT(FolderManager::commandRename), shownIds.back());
    EXPECT_TRUE(space->getItems()[0]->isSelected());
}

TEST_F(WindowFolder, AFileDroppedOnTheRoomMovesIntoItsFolderAndLandsUnderTheCursor)
{
    const std::wstring source = folder / L"elsewhere";
    CreateDirectoryW(source.c_str(), nullptr);
    ASSERT_TRUE(FileTestFolder::writeText(source + L"\\dropped.txt", "x"));
    // A floor point towards a corner, away from the room's first free places.
    const bbox3d& box = room->getRoomBox();
    const vec3d centre = box.center;
    const vec3d target(centre.x + 0.6f * (box.max.x - centre.x), centre.y + 0.6f * (box.max.y - centre.y), box.max.z);
    mouseTo(screenPoint(target));
    frames(2);

    ArrayHeap<ItemIDList> items(1);
    ItemIDList parent;
    ItemIDList::split(ItemIDList::fromPath(String((source + L"\\dropped.txt").c_str())), parent, items.at(0));
    ArrayHeap<FILEDESCRIPTORW> descriptors;
    window->getDrop()->onDrop(parent, items, descriptors, String(), String(), DROPEFFECT_MOVE, 0, 0);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((source + L"\\dropped.txt").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((desk + L"\\dropped.txt").c_str()))
        << "the file moved into the room's folder";

    for (int i = 0; i < 200 && !(iconNamed(icons, L"dropped.txt") && iconNamed(icons, L"dropped.txt")->getDecoration());
         ++i)
        frames(1);
    IconManager::Icon* icon = iconNamed(icons, L"dropped.txt");
    ASSERT_TRUE(icon && icon->getDecoration()) << "the dropped file got no icon";
    frames(40);
    EXPECT_LT(horizontalDistance(centreOf(icon->getDecoration()), target), 1.0f) << "the icon lies under the cursor";
    EXPECT_TRUE(window->hasDropMark()) << "the mark stays until the 16th-frame check";
    window->clearDropMark();
    EXPECT_FALSE(window->hasDropMark()) << "the placement used the mark";
}

namespace {

// The drag's hand after the press: the cursor glides to the point, rests there, and the button
// goes up.
struct GlideAndRelease
{
    POINT from, to;
    static DWORD WINAPI run(void* argument)
    {
        const GlideAndRelease& glide = *static_cast<GlideAndRelease*>(argument);
        for (int step = 1; step <= 20; ++step) {
            mouseTo(POINT{glide.from.x + (glide.to.x - glide.from.x) * step / 20,
                          glide.from.y + (glide.to.y - glide.from.y) * step / 20});
            Sleep(60);
        }
        for (int wiggle = 0; wiggle < 6; ++wiggle) {
            mouseTo(POINT{glide.to.x + wiggle % 2, glide.to.y});
            Sleep(100);
        }
        mouseButton(false);
        return 0;
    }
};

std::string readFile(const std::wstring& path)
{
    std::string text;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    fclose(file);
    return text;
}

} // namespace

// A file icon dragged out of the window onto another program's window: that program's drop
// target receives the file (the program answers copy, so the file stays where it was).
TEST_F(WindowFolder, AnIconDraggedOutOfTheWindowIsDroppedOnAnotherProgram)
{
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Beyond both supplied monitors' windows (800 x 300 at the origin).
    const RECT targetRect = {820, 320, 1020, 520};
    if (screenWidth < targetRect.right || screenHeight < targetRect.bottom)
        GTEST_SKIP() << "the screen has no room beside the program's windows";
    const std::wstring result = folder / L"drop result.txt";
    PROCESS_INFORMATION process;
    ASSERT_TRUE(startDropTargetProcess(result, targetRect, process));
    for (int i = 0; i < 300 && readFile(result).find("ready") != 0; ++i)
        frames(1);
    ASSERT_EQ(0u, readFile(result).find("ready")) << "the drop target process did not start";
    const POINT over = {(targetRect.left + targetRect.right) / 2, (targetRect.top + targetRect.bottom) / 2};
    DWORD owner = 0;
    GetWindowThreadProcessId(WindowFromPoint(over), &owner);
    EXPECT_EQ(process.dwProcessId, owner) << "the target's window is not the one under its centre";

    GlideAndRelease glide;
    glide.from = screenPoint(centreOf(body(L"note.txt")));
    glide.to = over;
    mouseTo(glide.from);
    frames(2);
    mouseButton(true);
    frames(2);
    ASSERT_TRUE(grab->isHoldingIn(room)) << "the press grabs the icon";
    HANDLE hand = CreateThread(nullptr, 0, GlideAndRelease::run, &glide, 0, nullptr);
    ASSERT_NE(nullptr, hand);
    for (int i = 0; i < 600 && (WaitForSingleObject(hand, 0) != WAIT_OBJECT_0 || readFile(result).find("effect") != 0);
         ++i)
        frames(1);
    WaitForSingleObject(hand, 10000);
    CloseHandle(hand);
    frames(2);
    const std::string received = readFile(result);
    if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);

    std::string note;
    for (wchar_t c : desk + L"\\note.txt")
        note += char(c);
    EXPECT_EQ(0u, received.find("effect ")) << "nothing was dropped on the other program: " << received;
    EXPECT_NE(std::string::npos, received.find(note + "\n")) << received;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((desk + L"\\note.txt").c_str())) << "a copy keeps the file";
    EXPECT_FALSE(grab->isHoldingIn(room)) << "the drop ended the grab";
}

namespace {

// The room shows the desktop, whose system items follow the shell's hidden-icon values; the
// values live under a key of the test's own.
class WindowSystemIcons : public GrabThrow
{
protected:
    void SetUp() override
    {
        GrabThrow::SetUp();
        if (HasFatalFailure())
            return;
        icons = room->getIconManager();
        ASSERT_NE(nullptr, icons);
        settings = room->getSettings();
        savedFolder = settings->folder;
        wchar_t desktop[MAX_PATH];
        settings->setFolder(String(roomManager->getDesktopPath(desktop)));
        ASSERT_NE(nullptr, settings->systemIcons) << "the desktop's room keeps the system-icon record";
        record = settings->systemIcons;
        savedKeys[0] = record->newStartPanelKey;
        savedKeys[1] = record->classicStartMenuKey;
        record->newStartPanelKey = String(testKey);
        record->classicStartMenuKey = String(testKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, testKey);
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, testKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                 &key, nullptr));
        RegCloseKey(key);
        // Every system item shown.
        for (int32_t bit : Room::Settings::SystemIcons::itemBits)
            record->setShown(bit, true);
        record->write();
        record->read();
        icons->load(nullptr);
        frames(10);
    }

    void TearDown() override
    {
        if (icons)
            icons->clear();
        if (record) {
            record->newStartPanelKey = savedKeys[0];
            record->classicStartMenuKey = savedKeys[1];
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, testKey);
        GrabThrow::TearDown();
        if (icons) {
            settings->setFolder(savedFolder);
            icons->load(nullptr);
        }
    }

    // The first system item of the room's folder that is one of the record's items; its bit.
    int32_t firstSystemBit()
    {
        for (int i = 0; i < icons->getItemCount(); ++i)
            for (int32_t itemBit : Room::Settings::SystemIcons::itemBits)
                if (icons->getItems()[i]->getKind() == itemBit)
                    return itemBit;
        return 0;
    }

    // The body of the item of that kind (the folder's refresh makes the items anew).
    Decoration* bodyOfKind(int32_t kind)
    {
        for (int i = 0; i < icons->getItemCount(); ++i)
            if (icons->getItems()[i]->getKind() == kind)
                return static_cast<IconManager::Icon*>(icons->getItems()[i])->getDecoration();
        return nullptr;
    }

    // The shell hides (or shows) the item and tells the windows that a setting changed.
    void setHidden(int32_t bit, bool hidden, WPARAM setting = 0)
    {
        // The shell's values change; the record keeps what it read before.
        const int32_t before = record->shown;
        record->setShown(bit, !hidden);
        record->write();
        record->shown = before;
        SendMessageW(window->getHandle(), WM_SETTINGCHANGE, setting, 0);
    }

    static constexpr const wchar_t* testKey = L"Software\\QuorvelTest\\NewStartPanel";
    IconManager* icons = nullptr;
    Room::Settings* settings = nullptr;
    Room::Settings::SystemIcons* record = nullptr;
    String savedFolder;
    String savedKeys[2];
};

} // namespace

TEST_F(WindowSystemIcons, AnItemTheShellHidesLosesItsBodyAndGetsItBackWhenShownAgain)
{
    const int32_t bit = firstSystemBit();
    ASSERT_NE(0, bit) << "the desktop lists no system item";
    ASSERT_NE(nullptr, bodyOfKind(bit)) << "a shown system item has its body";
    setHidden(bit, true);
    EXPECT_EQ(nullptr, bodyOfKind(bit)) << "hidden by the shell";
    setHidden(bit, false);
    EXPECT_NE(nullptr, bodyOfKind(bit)) << "shown again";
    // A changed wallpaper is no change of the desktop's icons.
    setHidden(bit, true, SPI_SETDESKWALLPAPER);
    EXPECT_NE(nullptr, bodyOfKind(bit));
}

namespace {

// The room's folder holds a dozen files; they fall, settle and are stored, and the room is
// built again from its records as at the next start.
class StartPlaces : public GrabThrow
{
protected:
    void SetUp() override
    {
        GrabThrow::SetUp();
        if (HasFatalFailure())
            return;
        desk = folder / L"start";
        CreateDirectoryW(desk.c_str(), nullptr);
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(FileTestFolder::writeText(desk + L"\\file " + std::to_wstring(i) + L".txt", "x"));
        icons = room->getIconManager();
        ASSERT_NE(nullptr, icons);
        savedFolder = room->getSettings()->folder;
        room->getSettings()->folder = String(desk.c_str());
        // The fixture's object, dropped from above, lands first: the icons' floor cells are
        // laid out around it.
        physicsFrames(35 * 3);
        icons->load(nullptr);
        ASSERT_EQ(12, int(bodies().size()));
    }

    void TearDown() override
    {
        if (icons)
            icons->clear();
        GrabThrow::TearDown();
        if (icons) {
            room->getSettings()->folder = savedFolder;
            icons->load(nullptr);
        }
    }

    std::vector<EntityManager::Physics*> bodies()
    {
        std::vector<EntityManager::Physics*> found;
        for (int i = 0; icons && i < icons->getItemCount(); ++i)
            if (Decoration* d = static_cast<IconManager::Icon*>(icons->getItems()[i])->getDecoration())
                if (d->getBody() && d->getBody()->getKitBody())
                    found.push_back(d->getBody());
        return found;
    }

    // Physics frames of 1/35 s without waiting, as the window's update steps them.
    void physicsFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            window->getSwapChain()->entities->physics->stepBy(1.0f / 35.0f);
            room->getEntityManager()->frameUpdate();
        }
    }

    static std::vector<matrix3d> places(const std::vector<EntityManager::Physics*>& list)
    {
        std::vector<matrix3d> out(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->getTransform(out[i]);
        return out;
    }

    std::wstring desk;
    IconManager* icons = nullptr;
    String savedFolder;
};

bool samePlace(const matrix3d& a, const matrix3d& b, float tolerance)
{
    const float* x = &a.m11;
    const float* y = &b.m11;
    for (int i = 0; i < 16; ++i)
        if (std::fabs(x[i] - y[i]) > tolerance)
            return false;
    return true;
}

} // namespace

// Files added while the program runs lie down on free floor cells, apart, and rest at once
// instead of falling onto each other in the middle of the room.
TEST_F(StartPlaces, FilesAddedWhileRunningLieOnFreeFloorCellsAndRest)
{
    physicsFrames(35 * 3);
    Raster* raster = room->getRaster();
    ASSERT_NE(nullptr, raster);
    raster->update(false, false, 4);
    const int added = std::min(16, raster->freeCellCount(4));
    ASSERT_GE(added, 6) << "the test room's floor has too few free cells";
    const size_t before = bodies().size();
    for (int i = 0; i < added; ++i)
        ASSERT_TRUE(FileTestFolder::writeText(desk + L"\\new " + std::to_wstring(i) + L".txt", "x"));
    // The folder's watch reports them as the window's resting pass reads it.
    for (int i = 0; i < 100 && bodies().size() < before + size_t(added); ++i) {
        Sleep(30);
        icons->onIdle();
    }
    std::vector<Decoration*> arrived;
    for (int i = 0; i < icons->getItemCount(); ++i) {
        wchar_t name[ItemIDList::nameSize];
        IconManager::Icon* icon = static_cast<IconManager::Icon*>(icons->getItems()[i]);
        if (wcsncmp(icon->getDisplayName(name), L"new ", 4) == 0 && icon->getDecoration())
            arrived.push_back(icon->getDecoration());
    }
    ASSERT_EQ(size_t(added), arrived.size());

    physicsFrames(35);
    EXPECT_TRUE(room->getEntityManager()->noneMoving()) << "still moving a second later";
    const float floor = room->getRoomBox().max.z;
    const vec2d cell = raster->getCellSize();
    for (size_t i = 0; i < arrived.size(); ++i) {
        EXPECT_TRUE(arrived[i]->getBody()->getKitBody()->isSleeping()) << i;
        EXPECT_NEAR(floor, arrived[i]->worldBox.max.z, 0.05f) << i << " is not on the floor";
        for (size_t j = 0; j < i; ++j)
            EXPECT_GT(horizontalDistance(arrived[i]->worldOrientedBox.center, arrived[j]->worldOrientedBox.center),
                      0.5f * std::min(cell.x, cell.y))
                << i << " lies on " << j;
    }
}

// A thousand files added at once to a running room: those past the floor's free cells stack
// above the cells as at start, apart, and every one of them rests at once: nothing keeps the
// physics busy afterwards. The fixture's object lies across two cells: no stack stands on
// its edge (where it would tip over and slide into its neighbours).
TEST_F(StartPlaces, AThousandFilesAddedWhileRunningStackApartAndRest)
{
    physicsFrames(35 * 3);
    Raster* raster = room->getRaster();
    ASSERT_NE(nullptr, raster);
    raster->update(false, false, 4);
    const Raster::Surface& floorCells = raster->getSurface(4);
    const int added = 1000;
    ASSERT_GT(added, raster->freeCellCount(4) + 2 * floorCells.countU * floorCells.countV)
        << "the files should fill the floor and stack at least two layers above it";
    const size_t before = bodies().size();
    for (int i = 0; i < added; ++i)
        ASSERT_TRUE(FileTestFolder::writeText(desk + L"\\new " + std::to_wstring(i) + L".txt", "x"));
    // The folder's watch reports them over several resting passes.
    for (int i = 0; i < 1000 && bodies().size() < before + size_t(added); ++i) {
        Sleep(20);
        icons->onIdle();
    }
    std::vector<Decoration*> arrived;
    for (int i = 0; i < icons->getItemCount(); ++i) {
        wchar_t name[ItemIDList::nameSize];
        IconManager::Icon* icon = static_cast<IconManager::Icon*>(icons->getItems()[i]);
        if (wcsncmp(icon->getDisplayName(name), L"new ", 4) == 0 && icon->getDecoration())
            arrived.push_back(icon->getDecoration());
    }
    ASSERT_EQ(size_t(added), arrived.size());

    physicsFrames(35);
    EXPECT_TRUE(room->getEntityManager()->noneMoving()) << "still moving a second later";
    int awake = 0;
    for (Decoration* body : arrived)
        awake += body->getBody()->getKitBody()->isSleeping() ? 0 : 1;
    EXPECT_EQ(0, awake);
    // Apart: no two bodies share space (shrunk a little, so that touching does not count), and
    // none lies below the floor.
    const float floor = room->getRoomBox().max.z;
    std::vector<bbox3d> boxes;
    for (Decoration* body : arrived) {
        bbox3d box = body->worldBox;
        box.min.addAssign(vec3d(0.01f, 0.01f, 0.01f));
        box.max.subtractAssign(vec3d(0.01f, 0.01f, 0.01f));
        EXPECT_LE(box.max.z, floor) << "below the floor";
        boxes.push_back(box);
    }
    int overlapping = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            overlapping += boxes[i].overlaps(boxes[j]) ? 1 : 0;
    EXPECT_EQ(0, overlapping);
}

TEST_F(StartPlaces, IconsPlacedFromTheirRecordsLieAsleepUntilSomethingWakesThem)
{
    // Laid out on the floor's cells, woken, the icons settle where they lie.
    for (EntityManager::Physics* body : bodies())
        body->wake();
    physicsFrames(35 * 15);
    SCList<BaseEntityData> records;
    room->getEntityManager()->collectEntityRecords(records);
    const size_t stored = bodies().size();

    // The next start: every icon from its record, asleep at once.
    icons->load(&records);
    std::vector<EntityManager::Physics*> restored = bodies();
    ASSERT_EQ(stored, restored.size());
    const std::vector<matrix3d> start = places(restored);
    for (size_t i = 0; i < restored.size(); ++i) {
        EXPECT_TRUE(restored[i]->getKitBody()->isSleeping()) << i;
    }

    // Frames later nothing has moved, not even by rounding, and the room rests.
    physicsFrames(70);
    const std::vector<matrix3d> later = places(restored);
    for (size_t i = 0; i < restored.size(); ++i) {
        EXPECT_TRUE(samePlace(start[i], later[i], 0.0f)) << "icon " << i << " moved";
        EXPECT_TRUE(restored[i]->getKitBody()->isSleeping()) << i;
    }
    EXPECT_TRUE(room->getEntityManager()->noneMoving());

    // One icon dropped onto another wakes it: sleeping icons still take part.
    EntityManager::Physics* falling = restored[0];
    EntityManager::Physics* below = restored[1];
    matrix3d above = later[1];
    above.m43 -= 0.6f;
    falling->setTransform(above);
    falling->wake();
    bool woke = false;
    for (int i = 0; i < 70 && !woke; ++i) {
        physicsFrames(1);
        woke = !below->getKitBody()->isSleeping();
    }
    EXPECT_TRUE(woke);
}

// ---- The recycle bin: an icon dragged over the basket makes it glow; let go there, the
// selected items are deleted, to the test's trash or with Shift for good.

namespace {

SHORT WINAPI shiftUp(int)
{
    return 0;
}

SHORT WINAPI shiftDown(int key)
{
    return key == VK_SHIFT ? SHORT(0x8000) : 0;
}

class WindowRecycleBin : public WindowFolder
{
protected:
    typedef DecoManager::Functions F;

    void SetUp() override
    {
        WindowFolder::SetUp();
        if (HasFatalFailure())
            return;
        DecoManager::Package* package = decoManager->getPackage(String(L"ClassicBasket"), DecoManager::categorySysRecycleBin);
        if (!package)
            package = decoManager->getPackage(String(L"ClassicBasket"), DecoManager::categorySysRecycleBin);
        ASSERT_NE(nullptr, package);
        binNode = room->getEntityManager()->addDecoration(package, true, true, nullptr, 5);
        ASSERT_NE(nullptr, binNode);
        basket = static_cast<Decoration*>(binNode->element);
        bin = basket->getFunctions().findInstance(FunctionManager::kindBit(F::RecycleBin));
        ASSERT_NE(nullptr, bin);
        scene = new RoomGrab(room);
        savedKeys = F::RecycleBin::Instance::keyState;
        savedThrow = globalSettings->throwIntoFolder;
        // No folder icon takes the drop: only the basket acts.
        globalSettings->throwIntoFolder = 0;
        RecycleBinQuery::emptyAll(nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
    }

    void TearDown() override
    {
        if (held) {
            held->releaseGrab();
            grab->forget(held);
        }
        delete scene;
        scene = nullptr;
        F::RecycleBin::Instance::keyState = savedKeys;
        globalSettings->throwIntoFolder = savedThrow;
        if (binNode)
            room->getEntityManager()->removeNode(binNode);
        RecycleBinQuery::emptyAll(nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
        WindowFolder::TearDown();
    }

    // The grab controller holds the icon and carries it, as after a press on it.
    void carry(Decoration* icon)
    {
        held = icon;
        grab->begin(scene, icon, centreOf(icon), 1);
        icon->grab();
        ASSERT_TRUE(grab->isHoldingIn(room));
        ASSERT_TRUE(icon->isGrabbed());
    }
    void letGo()
    {
        held->releaseGrab();
        grab->forget(held);
        held = nullptr;
    }
    // The basket's box moved so that its x-y extent starts dx, dy past the held icon's.
    void placeBasket(float dx, float dy)
    {
        bbox3d icon;
        held->getBounds(icon);
        const float w = 0.5f, d = 0.5f;
        basket->worldBox.min = vec3d(icon.max.x + dx, icon.max.y + dy, icon.min.z);
        basket->worldBox.max = vec3d(icon.max.x + dx + w, icon.max.y + dy + d, icon.max.z);
    }
    bool glowing() { return basket->getGlow().isActive(); }

    RoomGrab* scene = nullptr;
    SCList<BaseEntity>::Node* binNode = nullptr;
    Decoration* basket = nullptr;
    FuncInstInterface* bin = nullptr;
    Decoration* held = nullptr;
    SHORT(WINAPI* savedKeys)(int) = nullptr;
    int32_t savedThrow = 0;
};

} // namespace

TEST_F(WindowRecycleBin, AnIconDraggedOverTheBasketMakesItGlow)
{
    Decoration* note = body(L"note.txt");
    carry(note);
    struct Case
    {
        const char* name;
        float dx, dy;
        bool glows;
    };
    // Offsets of the basket's lower corner from the icon's upper corner.
    const Case cases[] = {
        {"overlapping", -0.1f, -0.1f, true},
        {"touching in x and y", 0.0f, 0.0f, true},
        {"touching in x, overlapping in y", 0.0f, -0.2f, true},
        {"apart in x", 0.01f, -0.2f, false},
        {"apart in y", -0.2f, 0.01f, false},
        {"overlapping again", -0.3f, -0.3f, true},
    };
    for (const Case& c : cases) {
        placeBasket(c.dx, c.dy);
        bin->update();
        EXPECT_EQ(c.glows, glowing()) << c.name;
    }
    placeBasket(-0.1f, -0.1f);
    letGo();
    bin->update();
    EXPECT_FALSE(glowing()) << "nothing held: the glow ends (a drop without a selection deletes nothing)";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((desk + L"\\note.txt").c_str()));
}

// The basket is an obstacle of the carried icon: near it the icon is raised to the basket's top,
// so that a cursor over the basket brings the icon over it (and the basket's glow) instead of
// pressing it against the basket's side.
TEST_F(WindowRecycleBin, ACarriedIconIsLiftedOverTheBasket)
{
    Decoration* note = body(L"note.txt");
    carry(note);
    bbox3d icon;
    note->getBounds(icon);
    vec3d diagonal;
    vec3d::minus(diagonal, icon.max, icon.min);
    const float radius = 0.5f * diagonal.length();
    const bbox3d& basketBox = basket->worldBox;
    // The icon's box with its centre at (x, y).
    auto at = [&](float x, float y) {
        bbox3d moved = icon;
        const float cx = 0.5f * (icon.min.x + icon.max.x), cy = 0.5f * (icon.min.y + icon.max.y);
        moved.min.x += x - cx, moved.max.x += x - cx;
        moved.min.y += y - cy, moved.max.y += y - cy;
        return moved;
    };
    const float bx = 0.5f * (basketBox.min.x + basketBox.max.x), by = 0.5f * (basketBox.min.y + basketBox.max.y);
    EXPECT_NEAR(basketBox.min.z, grab->getObstacleHeight(at(bx, by), radius), 1e-3f) << "over the basket: its top";
    EXPECT_NEAR(basketBox.min.z, grab->getObstacleHeight(at(basketBox.max.x + radius, by), radius), 1e-3f)
        << "beside the basket within the icon's radius: its top";
    EXPECT_FLOAT_EQ(scene->getFloorZ(), grab->getObstacleHeight(at(basketBox.max.x + radius + 1.0f, by), radius))
        << "far from the basket: the floor";
}

TEST_F(WindowRecycleBin, LettingGoOverTheGlowingBasketDeletesTheSelection)
{
    // Other programs share the session's trash: the check looks for this process's own names.
    const std::wstring trash = FileTestFolder::trashFolder();
    if (trash.empty())
        GTEST_SKIP() << "the session does not tell where its trash is";
    const std::wstring unique = std::to_wstring(GetCurrentProcessId());
    const std::wstring toTrash = L"binned-" + unique + L".txt", forGood = L"gone-" + unique + L".txt";
    for (const std::wstring& name : {toTrash, forGood}) {
        DeleteFileW((trash + name).c_str());
        ASSERT_TRUE(FileTestFolder::writeText(desk + L"\\" + name, "x"));
    }
    for (int i = 0; i < 100 && !(body(toTrash.c_str()) && body(forGood.c_str())); ++i)
        frames(1);
    struct Case
    {
        const char* name;
        std::wstring file;
        SHORT(WINAPI* keys)(int);
        bool inTrash;
    };
    const Case cases[] = {
        {"to the trash", toTrash, shiftUp, true},
        {"with Shift for good", forGood, shiftDown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        F::RecycleBin::Instance::keyState = c.keys;
        icons->unselectAll();
        Decoration* icon = body(c.file.c_str());
        ASSERT_NE(nullptr, icon);
        FolderManager::Item::of(icon->getItem())->setSelected(true, false);
        carry(icon);
        placeBasket(-0.1f, -0.1f);
        bin->update();
        ASSERT_TRUE(glowing());
        FileOperationSpy spy;
        letGo();
        bin->update();
        EXPECT_EQ(1, FileOperationSpy::calls);
        EXPECT_EQ(UINT(FO_DELETE), FileOperationSpy::lastFunction);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((desk + L"\\" + c.file).c_str()));
        EXPECT_EQ(c.inTrash, GetFileAttributesW((trash + c.file).c_str()) != INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(glowing());
        bin->update();
        EXPECT_EQ(1, FileOperationSpy::calls) << "one drop, one delete";
        DeleteFileW((trash + c.file).c_str());
    }
}

namespace {

FuncInstInterface* nestedBin = nullptr;
Decoration* nestedBasket = nullptr;

} // namespace

TEST_F(WindowRecycleBin, ADropWhileAnotherDeleteRunsDeletesNothing)
{
    F::RecycleBin::Instance::keyState = shiftUp;
    Decoration* note = body(L"note.txt");
    icons->unselectAll();
    FolderManager::Item::of(note->getItem())->setSelected(true, false);
    carry(note);
    placeBasket(-0.1f, -0.1f);
    bin->update();
    ASSERT_TRUE(glowing());
    letGo();
    // Inside the basket's own delete the basket glows and is let go again: that drop is refused.
    nestedBin = bin;
    nestedBasket = basket;
    FileOperationSpy spy;
    FileOperationSpy::during = [] {
        nestedBasket->getGlow().start(nestedBasket, nullptr, 2);
        nestedBin->update();
    };
    bin->update();
    FileOperationSpy::during = nullptr;
    EXPECT_EQ(1, FileOperationSpy::calls) << "the nested drop asked for no second operation";
}
