// The workspace's input: the mouse handlers and the frame's drag, lift and scaling steps, the
// double click's flight, the two desktop menus, the keys, and the file operations on the
// selection (delete, move, shortcuts of items without a path).
#include "workspace/Workspace.h"
#include "workspace/TutorialHooks.h"

#include "workspace/Icon.h"
#include "workspace/PileLink.h"
#include "workspace/QVCamera.h"

#include "platform/DialogMenu.h"
#include "platform/DropRules.h"
#include "platform/OleDataObject.h"
#include "platform/ShellServices.h"
#include "platform/ShellLink.h"
#include "render/Device.h"

#include <shlobj.h>
#include <string.h>
#include <wctype.h>

#include <algorithm>
#include <float.h>
#include <math.h>
#include <string>

namespace {

// A logical mouse button's physical state: GetAsyncKeyState reads the physical buttons, which
// the user may have swapped.
SHORT WINAPI logicalButtonState(int key)
{
    if (GetSystemMetrics(SM_SWAPBUTTON) && (key == VK_LBUTTON || key == VK_RBUTTON))
        key = key == VK_LBUTTON ? VK_RBUTTON : VK_LBUTTON;
    return GetAsyncKeyState(key);
}

// The desktop-icon flag of a special item's kind (the flags' order); -1 for none.
int flagOfKind(int kind)
{
    // The position is the flag number that moveItemsTo hands to host->showSystemIcon. The order
    // must match flagKinds in WorkspaceDesktop.cpp, except that slot 1 names the Recycle Bin here
    // and is 0 there.
    static const int kinds[8] = {Workspace::kindComputer,  Workspace::kindRecycleBin,    Workspace::kindDocuments,
                                 Workspace::kindNetworkPlaces, Workspace::kindUserFiles, Workspace::kindControlPanel,
                                 Workspace::kindNetwork,   Workspace::kindBrowser};
    for (int i = 0; i < 8; ++i)
        if (kinds[i] == kind)
            return i;
    return -1;
}

// The special item's kind of an absolute list (its class id); 0 for any other item.
int kindOfAbsolute(const ItemIDList& list)
{
    // The same pairs as specialItems in WorkspaceDesktop.cpp, but used here on complete lists,
    // which need no parent folder to be described.
    static const struct
    {
        int index;
        int kind;
    } specials[] = {{0, Workspace::kindComputer},     {1, Workspace::kindRecycleBin},   {3, Workspace::kindBrowser},
                    {4, Workspace::kindNetworkPlaces}, {5, Workspace::kindDocuments},   {6, Workspace::kindNetwork},
                    {7, Workspace::kindControlPanel},  {8, Workspace::kindControlPanel}, {9, Workspace::kindControlPanel},
                    {10, Workspace::kindUserFiles}};
    SHDESCRIPTIONID description;
    memset(&description, 0, sizeof description);
    if (FAILED(list.getDescriptionId(description)))
        return 0;
    const String clsid = WinShell::formatGuid(description.clsid);
    for (const auto& special : specials)
        if (_wcsicmp(clsid.getText(), WinShell::specialFolderClsid(special.index)) == 0)
            return special.kind;
    return 0;
}

bool isFileKind(int kind)
{
    return kind == Workspace::kindFile || kind == Workspace::kindFolder;
}

// The largest z (the floor is at the room's largest z) of an object's bounds.
float boundsBottom(const QVEntity* object)
{
    OrientedBox box;
    object->getBounds(box);
    vec3d corners[8];
    box.getCorners(corners);
    // Starts below every possible corner so that the first one replaces it. All eight are
    // compared, since a turned box may have any of them lowest.
    float bottom = -FLT_MAX;
    for (const vec3d& corner : corners)
        bottom = std::max(bottom, corner.z);
    return bottom;
}

// Appends one path with its terminator, as the shell's file operations expect. The caller adds one
// more zero to end the list: "A" and "B" become A, 0, B, 0, 0.
void appendPath(std::vector<wchar_t>& list, const String& path)
{
    list.insert(list.end(), path.getText(), path.getText() + path.getLength());
    list.push_back(0);
}

} // namespace

// The file operations and button reads go through these pointers, so either can be replaced by a
// function of the same signature without touching the callers.
int(WINAPI* Workspace::fileOperation)(SHFILEOPSTRUCTW* operation) = SHFileOperationW;
SHORT(WINAPI* Workspace::buttonState)(int key) = logicalButtonState;

// ---- Mouse

void Workspace::updateMouse()
{
    // If the cursor can't be read, the last position and ray stay in force. With a host window the
    // position is in its client coordinates, otherwise in screen coordinates.
    POINT cursor;
    if (!GetCursorPos(&cursor))
        return;
    if (HWND window = host ? host->viewWindow() : nullptr)
        ScreenToClient(window, &cursor);
    setMousePosition(float(cursor.x), float(cursor.y));
}

void Workspace::setMousePosition(float x, float y)
{
    // The position is stored even when there is no device or view yet. The ray then keeps its
    // former value, so position and ray can differ until the next call with a view.
    mouse[0] = x;
    mouse[1] = y;
    D3D::Device* device = D3D::getDevice();
    D3D::Device::SwapChain* view = device && ready ? device->getMainSwapChain() : nullptr;
    if (!view)
        return;
    const D3D::Device::SwapChain::RenderTarget& target = view->currentTarget();
    rayDirection.setPickDirectionFromPixel(int(x), int(y), target.width, target.height, view->camera.projection,
                                           view->camera.view);
    rayOrigin = view->camera.position;
}

bool Workspace::isCursorOverView() const
{
    HWND window = host ? host->viewWindow() : nullptr;
    POINT cursor;
    if (!window || !GetCursorPos(&cursor))
        return false;
    RECT client;
    GetClientRect(window, &client);
    ScreenToClient(window, &cursor);
    return PtInRect(&client, cursor) != 0;
}

// Finds the nearest object under the mouse ray, passes it the event code and returns it, or null
// when nothing is hit. The ray is the one left by setMousePosition, so callers run updateMouse
// first. In this code 1 comes from the context menu and 2 from the double click.
QVEntity* Workspace::pickObjects(int code, int32_t extra)
{
    const float reach = 100.0f;
    QVEntity* nearest = nullptr;
    float nearestDistance = reach;
    std::vector<QVEntity*> candidates(icons.begin(), icons.end());
    if (wastebasket && !wastebasket->hidden)
        candidates.push_back(wastebasket);
    // Marks where the host's objects begin in the list. Entries before it are tested by their
    // bounds, those from it on by the collision box moved into the world.
    const size_t firstDeskObject = candidates.size();
    if (host)
        host->deskObjects(candidates);
    for (size_t i = 0; i < candidates.size(); ++i) {
        QVEntity* object = candidates[i];
        OrientedBox box;
        if (i >= firstDeskObject) {
            // A desk object is picked by its collision box.
            if (object->hidden || !object->mainPiece)
                continue;
            OrientedBox local;
            object->mainPiece->getOrientedBox(local);
            local.transform(box, object->worldMatrix);
        } else {
            object->getBounds(box);
        }
        float t = 0.0f;
        // A result of 7 is treated as no hit, and a distance of zero or less lies behind the
        // viewer. The comparison is strict: of distances 40, 25 and 30 the 25 wins, and of two
        // equal ones the earlier candidate.
        if (OrientedBox::intersectRay(t, box, rayDirection, rayOrigin) == 7 || t <= 0.0f || t >= nearestDistance)
            continue;
        nearest = object;
        nearestDistance = t;
    }
    if (!nearest)
        return nullptr;
    const vec3d end(rayOrigin.x + rayDirection.x * reach, rayOrigin.y + rayDirection.y * reach,
                    rayOrigin.z + rayDirection.z * reach);
    // The event points at local variables, the extra value included, so a handler may read them
    // during onPick but must not keep the pointers.
    EntityManager::PickEvent event = {&rayOrigin, &end, nearestDistance, &extra, code};
    nearest->onPick(nullptr, event);
    return nearest;
}

// Sends the wastebasket a hover event, with code 3 and no extra value, while both buttons are up
// and the pointer is over the view. Unlike pickObjects it doesn't ask whether an icon lies nearer
// on the ray.
void Workspace::hoverWastebasket()
{
    if (!wastebasket || wastebasket->hidden || leftDown || rightDown || !isCursorOverView())
        return;
    OrientedBox box;
    wastebasket->getBounds(box);
    float t = 0.0f;
    if (OrientedBox::intersectRay(t, box, rayDirection, rayOrigin) == 7 || t <= 0.0f || t >= 100.0f)
        return;
    const vec3d end(rayOrigin.x + rayDirection.x * 100.0f, rayOrigin.y + rayDirection.y * 100.0f,
                    rayOrigin.z + rayDirection.z * 100.0f);
    EntityManager::PickEvent event = {&rayOrigin, &end, t, nullptr, 3};
    wastebasket->onPick(nullptr, event);
}

void Workspace::hoverDeskObjects()
{
    std::vector<QVEntity*> objects;
    if (host)
        host->deskObjects(objects);
    // With a button down or something being dragged, the pointer belongs to that action, and no
    // desk object is told of a hover.
    if (objects.empty() || leftDown || rightDown || GrabEntity::heldIsDragging() || !isCursorOverView())
        return;
    QVEntity* nearest = nullptr;
    float nearestDistance = 100.0f;
    for (QVEntity* object : objects) {
        OrientedBox box;
        object->getBounds(box);
        float t = 0.0f;
        if (OrientedBox::intersectRay(t, box, rayDirection, rayOrigin) == 7 || t <= 0.0f || t >= nearestDistance)
            continue;
        nearest = object;
        nearestDistance = t;
    }
    if (!nearest)
        return;
    const vec3d end(rayOrigin.x + rayDirection.x * 100.0f, rayOrigin.y + rayDirection.y * 100.0f,
                    rayOrigin.z + rayDirection.z * 100.0f);
    EntityManager::PickEvent event = {&rayOrigin, &end, nearestDistance, nullptr, 3};
    nearest->onPick(nullptr, event);
}

// Records the press and then routes it: a running game gets it instead of the selection, and a
// press outside the view reaches neither. leftDown is set in all cases, so the release has to be
// reported too.
void Workspace::onLeftButtonDown()
{
    controlDown = GetKeyState(VK_CONTROL) < 0;
    shiftDown = GetKeyState(VK_SHIFT) < 0;
    leftDown = 1;
    updateMouse();
    // Taken after updateMouse, because inputFrame measures the drag's distance from this point; an
    // older position could start a drag at once.
    pressPoint[0] = mouse[0];
    pressPoint[1] = mouse[1];
    lastMotion = motionClock();
    leftPressedAt = lastMotion;
    if (TutorialHooks::current)
        TutorialHooks::current->onLeftButtonDown();
    if (host && host->gameRunning()) {
        if (isCursorOverView())
            host->gameLeftDown();
        return;
    }
    if (isCursorOverView())
        selection.onPress();
}

void Workspace::onLeftButtonUp()
{
    controlDown = GetKeyState(VK_CONTROL) < 0;
    if (host && host->gameRunning())
        host->gameLeftUp();
    else
        selection.onRelease();
    leftDown = 0;
    if (TutorialHooks::current)
        TutorialHooks::current->onLeftButtonUp();
    // While the right button is still down the drag flag stays, so that onContextMenu can tell
    // that this button took part in a drag and open no menu.
    if (!rightDown)
        dragging = 0;
    lastMotion = motionClock();
}

void Workspace::onRightButtonDown()
{
    controlDown = GetKeyState(VK_CONTROL) < 0;
    shiftDown = GetKeyState(VK_SHIFT) < 0;
    rightDown = 1;
    rightPressedAt = motionClock();
    if (TutorialHooks::current)
        TutorialHooks::current->onRightButtonDown();
}

void Workspace::onRightButtonUp()
{
    rightDown = 0;
    if (TutorialHooks::current)
        TutorialHooks::current->onRightButtonUp();
}

// Decides who answers a right click: a picked object first, then the program's own menu for a hold
// or with Ctrl, and otherwise the shell's desktop menu. The click is counted before the tests, so
// clicks that open nothing count as well.
void Workspace::onContextMenu(int extra)
{
    ++(extra ? heldClicks : menuClicks);
    if (!isCursorOverView())
        return;
    // The right button lifted dragged objects: no menu.
    if (dragging) {
        // The flag is used up here, so the next right click opens a menu again.
        dragging = 0;
        return;
    }
    controlDown = GetKeyState(VK_CONTROL) < 0;
    updateMouse();
    if (!pickObjects(1, extra ? 1 : 0)) {
        if (extra || controlDown)
            showDesktopExtraMenu();
        else
            showShellDesktopMenu();
    }
    // A hold's menu opened while the button was down and took its release: the press is over
    // (the button's state read later can be stale under Wine, which made the next drag a lift).
    if (extra && rightDown)
        onRightButtonUp();
}

// Objects get the double click first. If none takes it, one on side 4 of the room switches the
// camera between a focused view and the normal one, while a hit on another side does nothing.
void Workspace::onDoubleClick()
{
    if (!isCursorOverView() || (host && host->gameRunning()))
        return;
    updateMouse();
    if (pickObjects(2))
        return;
    vec3d hit;
    int side = -1;
    if (!surface.hitTest(rayOrigin, rayDirection, &hit, nullptr, nullptr, &side, nullptr) || side != 4)
        return;
    // Without a camera the mode counts as normal, so the first double click can still focus the
    // face.
    const int mode = camera ? camera->getMode() : QVCamera::modeNormal;
    bool focused = false;
    if (surface.getFocusedFace() == 4 && surface.getFocusTowardsPoint()) {
        // The second double click leaves the floor view (the focus is cleared below).
    } else if ((surface.getFocusedFace() == 4 && mode == QVCamera::modeSide) || mode == QVCamera::modeNormal) {
        surface.focusFace(4, 1, hit);
        focused = true;
    }
    // A face number outside 0 to 5 means there is no focus to clear, and the camera's mode is then
    // left alone.
    if (!focused && surface.getFocusedFace() >= 0 && surface.getFocusedFace() <= 5) {
        surface.focusFace(Surface::noSide, 0, vec3d());
        if (camera)
            camera->setMode(QVCamera::modeNormal, 0);
        lastMotion = motionClock();
    }
    if (host)
        host->wakeLoop();
}

bool Workspace::isHeldAndMoved() const
{
    // From the press on: the drag starts only in full frames.
    return (leftDown || dragging) && GrabEntity::heldIsDragging();
}

bool Workspace::isAreaBeingDrawn() const
{
    return selection.pressState == Selection::pressArea;
}

// The frame's input steps: the area, the drag's start, the held selection lifted and followed,
// Shift's scaling, the wastebasket's pending delete.
void Workspace::inputFrame(int full)
{
    selection.frame();
    // Frames that aren't full end here: the selection still advances, but no drag begins, nothing
    // held is moved and no pending delete is carried out.
    if (!full)
        return;
    if (!dragging && leftDown) {
        const float dx = mouse[0] - pressPoint[0], dy = mouse[1] - pressPoint[1];
        // The squared distance is compared, so the pointer must move more than 3 pixels. A move of
        // 2 and 2 gives 8 and is still a click; 3 and 1 gives 10 and starts the drag.
        if (dx * dx + dy * dy > 9.0f) {
            dragging = 1;
            // The layout is saved before saving is suspended, so what is stored has the objects
            // where they stood before the drag.
            saveLayout();
            savingSuspended = 1;
        }
    }
    const std::vector<QVEntity*>& held = selection.getSelected();
    if (GrabEntity::grabbedKind() == 1 && GrabEntity::heldIsDragging()) {
        // The whole selection shares one height and one lowest point. Since z grows towards the
        // floor, the lowest point is the largest z. With body sizes 0.5 and 1.0 and no pile, the
        // height passed on is 0.75 + 1.0 = 1.75.
        float largest = 0.0f, lowest = -FLT_MAX;
        for (QVEntity* object : held) {
            largest = std::max(largest, object->bodySize);
            lowest = std::max(lowest, boundsBottom(object));
            PileLink* link = PileLink::linkOf(object);
            if (link && PileLink::inPile(object)) {
                // A member in a pile stands for what is stacked with it, so the pile's height and
                // bottom count too when they exceed its own.
                largest = std::max(largest, link->height());
                lowest = std::max(lowest, link->lowestBottom());
            }
        }
        GrabEntity::updateHeld(0.75f + largest, lowest);
        if (TutorialHooks::current) {
            QVEntity* heldIcon = static_cast<QVEntity*>(GrabEntity::heldObject());
            if (heldIcon && heldIcon->isIcon() && GrabEntity::state.overWastebasket)
                TutorialHooks::current->onHeldOverWastebasket(heldIcon);
            else
                TutorialHooks::current->onHeldAwayFromWastebasket();
        }
        // A body that fell asleep at rest feels no spring.
        for (QVEntity* object : held) {
            object->followTarget(QVEntity::roomBox);
            if (object->physics && object->isGrabbed())
                object->physics->wake();
        }
    }
    // The wastebasket is held by itself, not through the selection, so it needs its own step; it
    // uses a fixed height where the icons' depends on their size.
    if (wastebasket && GrabEntity::heldObject() == wastebasket && GrabEntity::heldIsDragging()) {
        GrabEntity::updateHeld(1.75f, boundsBottom(wastebasket));
        wastebasket->followTarget(QVEntity::roomBox);
        if (wastebasket->physics)
            wastebasket->physics->wake();
    }
    hoverWastebasket();
    hoverDeskObjects();
    if (GetKeyState(VK_SHIFT) < 0) {
        POINT cursor;
        // These are screen coordinates, not the client coordinates kept in mouse, so the two must
        // not be mixed when working out a scaling distance.
        GetCursorPos(&cursor);
        for (QVEntity* object : held)
            object->scaleByMouse(float(cursor.x), float(cursor.y));
    }
    // Runs the requested delete at the end of the frame, after the held objects have been moved. A
    // result of 2 means that files went to the shell without being cancelled, so the icons and
    // clipboard marks are reread at once.
    if (deletePending) {
        if (deleteSelection(true, true) == 2) {
            refresh(true, 2);
            periodicCheck(true);
        }
        deletePending = 0;
    }
}

// ---- Menus

void Workspace::showShellDesktopMenu()
{
    selection.clear();
    POINT cursor = {0, 0};
    // Left in screen coordinates, which is what WM_CONTEXTMENU carries.
    GetCursorPos(&cursor);
    ++shellMenus;
    if (TutorialHooks::current)
        TutorialHooks::current->onDesktopMenuOpened();
    HWND view = host ? host->shellViewWindow() : nullptr;
    // Posted, not sent: this call returns before the shell's view handles the message, so the
    // check below can run before the menu has opened.
    if (view)
        PostMessageW(view, WM_CONTEXTMENU, WPARAM(host->viewWindow()), MAKELPARAM(cursor.x, cursor.y));
    periodicCheck(true);
}

void Workspace::showDesktopExtraMenu()
{
    // Without a host the key itself becomes the label, so the menu can still be built.
    auto text = [this](const wchar_t* key) { return host ? host->text(key) : String(key); };
    DialogMenu decorations, newMenu, games, cameraMenu, menu;
    decorations.reset();
    decorations.addItem(text(L"UserBoard"), 30067, host && host->hasUserBoard() ? 1 : 0);
    // The last argument turns to 1 from the eleventh ball on; ten still give 0.
    decorations.addItem(text(L"SoccerBall01"), 30042, host && host->ballCount() > 10 ? 1 : 0);
    decorations.addItem(text(L"Schafflera"), 30080, 0);
    newMenu.reset();
    newMenu.addItem(text(L"StickyNote"), 30043, 0);
    newMenu.addSubMenu(text(L"Decoration"), decorations.getMenu());
    games.reset();
    games.addItem(text(L"XXO"), 30068, 0);
    games.addItem(text(L"DazeZoda"), 30049, 0);
    cameraMenu.reset();
    cameraMenu.addItem(text(L"Settings"), 30026, 0);
    cameraMenu.addSeparator();
    static const wchar_t* const presets[6] = {L"CamDefault",  L"CamAbove",    L"CamDownHalfLeft",
                                              L"CamDownHalfRight", L"CamDownLeft", L"CamDownRight"};
    for (UINT i = 0; i < 6; ++i)
        cameraMenu.addItem(text(presets[i]), 30027 + i, 0);
    if (host && host->hasUserView(0))
        cameraMenu.addItem(text(L"CamUserA"), 30033, 0);
    if (host && host->hasUserView(1))
        cameraMenu.addItem(text(L"CamUserB"), 30034, 0);
    menu.reset();
    menu.addSubMenu(text(L"New"), newMenu.getMenu());
    menu.addSubMenu(text(L"Games"), games.getMenu());
    menu.addSubMenu(text(L"Camera"), cameraMenu.getMenu());
    menu.addItem(text(L"MiniTutorial"), 30025, 0);
    menu.addItem(text(L"Settings"), 30024, 0);
    menu.addSeparator();
    menu.addItem(text(L"Exit"), 30000, 0);
    // Kept before the menu opens, because the pointer moves on while an entry is chosen.
    storeContextPoint(int(mouse[0]), int(mouse[1]));
    ++extraMenus;
    if (TutorialHooks::current)
        TutorialHooks::current->onDesktopExtraMenuOpened();
    menu.track(host ? host->viewWindow() : nullptr, nullptr, nullptr);
    if (TutorialHooks::current)
        TutorialHooks::current->onDesktopExtraMenuClosed();
    // Each holder destroys its own menu: the submenus are taken out of their parents first.
    for (HMENU parent : {menu.getMenu(), newMenu.getMenu()})
        while (GetMenuItemCount(parent) > 0)
            RemoveMenu(parent, 0, MF_BYPOSITION);
}

// ---- Keys

void Workspace::copySelection(bool cut)
{
    // The shell's own copy or cut command does the clipboard work, given the selected items' lists
    // relative to the desktop folder. An empty selection, or a list that can't be resized, leaves
    // the clipboard alone.
    std::vector<QVEntity*> chosen = selection.selectedIcons();
    ArrayHeap<ItemIDList> items;
    if (chosen.empty() || !items.resize(int(chosen.size())))
        return;
    for (size_t i = 0; i < chosen.size(); ++i)
        *items.at(int(i)) = ItemIDList::duplicate(static_cast<Icon*>(chosen[i])->relativeList);
    openDesktop();
    DialogMenu menu;
    HWND owner = host ? host->viewWindow() : nullptr;
    if (menu.loadShellMenuForItems(owner, desktopFolder, items))
        menu.invokeShellCommand(cut ? DialogMenu::cutKey : DialogMenu::copyKey, owner);
    // A forced check marks the icons as cut or copied at once, without waiting for the interval to
    // pass.
    periodicCheck(true);
}

// ---- The drag out of the window

bool Workspace::isIconCarried() const
{
    GrabEntity* held = GrabEntity::heldObject();
    // The tests depend on their order: the cast to QVEntity is made only after the grabbed kind is
    // 1 and the held pointer isn't null.
    return GrabEntity::grabbedKind() == 1 && held && static_cast<QVEntity*>(held)->isIcon() && held->isGrabbed();
}

// Builds the data object from copies of the selected icons' lists, and returns null when nothing
// is selected or the desktop folder isn't found. dragged is filled in the items' order, and may
// hold icons even when the result is null, so the caller should test the result first.
IDataObject* Workspace::makeDragData(DWORD effect, std::vector<Icon*>& dragged)
{
    dragged.clear();
    for (QVEntity* object : selection.selectedIcons())
        dragged.push_back(static_cast<Icon*>(object));
    ArrayHeap<ItemIDList> items;
    if (dragged.empty() || !items.resize(int(dragged.size())))
        return nullptr;
    for (size_t i = 0; i < dragged.size(); ++i)
        *items.at(int(i)) = ItemIDList::duplicate(dragged[i]->relativeList);
    const ItemIDList folder = ItemIDList::fromSpecialFolder(CSIDL_DESKTOPDIRECTORY);
    if (folder.isEmpty())
        return nullptr;
    return WinShell::OleDragDrop::createDataObject(items, folder, effect);
}

// Ends a drag by returning every grabbed icon to its place, and gives the number returned. The
// stack is restarted once before the loop, so that all of them are put back in one run.
int Workspace::putBackHeld()
{
    TakenInPoint::instance().restartStack();
    int count = 0;
    for (QVEntity* object : icons) {
        if (!object->isIcon() || !object->isGrabbed())
            continue;
        // The grab and the scaling end before putBack, so that the icon isn't placed while it
        // still counts as held.
        object->releaseGrab();
        object->applyHighlightA();
        object->stopScaling();
        putBack(object, true);
        ++count;
    }
    selection.endPress();
    // The press is ended here by hand. If leftDown stayed set, the next full inputFrame would
    // measure from the old press point and could start another drag.
    leftDown = 0;
    dragging = 0;
    // Lifts the suspension that inputFrame set when the drag began, and does so before the save
    // that is to store the restored places.
    resumeSaving();
    saveLayout();
    lastMotion = motionClock();
    return count;
}

// True means that the key was used, even when it changed nothing, such as an arrow without a
// neighbour. False leaves it to the caller.
bool Workspace::onKey(WPARAM key)
{
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // The arrow keys have consecutive codes in the order left, up, right, down, so the key minus
    // VK_LEFT is the index: left gives direction 3, up 2, right 1 and down 0.
    static const int arrowDirections[4] = {3, 2, 1, 0};
    switch (key) {
    case VK_RETURN:
        selection.openItems();
        return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (selection.selectNeighbour(arrowDirections[key - VK_LEFT]) && TutorialHooks::current)
            TutorialHooks::current->onArrowKeySelect();
        return true;
    case VK_DELETE:
        // Shift bypasses the Recycle Bin. The check also follows an empty selection or a cancelled
        // delete, which return 1; it is left out when the result is 0.
        if (deleteSelection(!shift, false))
            periodicCheck(true);
        return true;
    default:
        break;
    }
    if (control && key == 'A') {
        selection.selectAll();
        return true;
    }
    if (control && (key == 'C' || key == 'X')) {
        copySelection(key == 'X');
        return true;
    }
    // Combinations not handled above are passed on, so that shortcuts don't select an icon by
    // letter.
    if (control || shift)
        return false;
    // A letter or digit key: its character.
    const UINT character = MapVirtualKeyW(UINT(key), MAPVK_VK_TO_CHAR) & 0x7FFFFFFF;
    if (!character || iswcntrl(wint_t(character)) || iswspace(wint_t(character)))
        return false;
    if (selection.selectByLetter(wchar_t(character)) && TutorialHooks::current)
        TutorialHooks::current->onLetterTyped(wchar_t(towlower(wint_t(character))));
    return true;
}

// ---- File operations

int Workspace::deleteSelection(bool toRecycleBin, bool putBackStaying)
{
    // Drawing a frame or showing the shell's dialogs can lead back here before the first call has
    // ended; the flag turns the second call away.
    if (deleting)
        return 0;
    if (selection.isEmpty())
        return 1;
    deleting = 1;
    if (host)
        host->renderNow();
    // A pile member takes the members above it along.
    const std::vector<QVEntity*> chosen(selection.getSelected());
    for (QVEntity* object : chosen) {
        PileLink* link = PileLink::linkOf(object);
        if (!link || !PileLink::inPile(object))
            continue;
        // Follows the links upwards: in a pile of A, B and C from the bottom, choosing B adds C
        // and leaves A.
        for (QVEntity* member = object; member;) {
            selection.add(member);
            PileLink* memberLink = PileLink::linkOf(member);
            member = memberLink ? memberLink->above : nullptr;
        }
    }
    // Copied again to include the added members, and to stay unchanged while the shell's commands
    // run.
    const std::vector<QVEntity*> objects(selection.getSelected());
    std::vector<wchar_t> from;
    std::vector<Icon*> special, files;
    for (QVEntity* object : objects) {
        if (!object->isIcon())
            continue;
        Icon* icon = static_cast<Icon*>(object);
        // Special items have no file to delete, so they are kept apart from the paths; a file icon
        // without a path is left out of both lists.
        if (!isFileKind(icon->kind)) {
            special.push_back(icon);
            continue;
        }
        const String path = icon->getPath();
        if (path.isEmpty())
            continue;
        appendPath(from, path);
        files.push_back(icon);
    }
    // A special item goes by the shell's own "delete" verb for it.
    HWND owner = host ? host->viewWindow() : nullptr;
    for (Icon* icon : special) {
        DialogMenu menu;
        openDesktop();
        if (!menu.loadShellMenuForItem(owner, desktopFolder, icon->relativeList))
            continue;
        // 0 means that the shell's menu offers no such verb for this item, which is then left as
        // it is.
        const UINT command = menu.findCommandByVerb(L"delete");
        if (command)
            menu.invokeShellCommand(int(command), owner);
    }
    if (putBackStaying) {
        periodicCheck(true);
        TakenInPoint::instance().restartStack();
        for (Icon* icon : special)
            putBack(icon, true);
    }
    int result = 0;
    if (!from.empty()) {
        // The second zero ends the list; without it the shell would read on past the last path.
        from.push_back(0);
        SHFILEOPSTRUCTW operation = {};
        operation.hwnd = owner;
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.data();
        // FOF_ALLOWUNDO is what sends the files to the Recycle Bin; without it they are deleted
        // for good.
        operation.fFlags = FOF_SIMPLEPROGRESS | (toRecycleBin ? FOF_ALLOWUNDO : 0);
        fileOperation(&operation);
        // The shell's dialogs can take the real button releases, so both are carried out here;
        // otherwise a button could still count as down after the delete.
        onLeftButtonUp();
        onRightButtonUp();
        const bool aborted = operation.fAnyOperationsAborted != 0;
        if (aborted && putBackStaying) {
            TakenInPoint::instance().restartStack();
            for (Icon* icon : files)
                putBack(icon, true);
        }
        result = aborted ? 1 : 2;
    }
    deleting = 0;
    return result;
}

// Makes a file name from a display name, dropping ampersands and replacing characters that Windows
// forbids. "A&B: C/D." becomes "AB_ C_D", and then "AB_ C_D.lnk" or another name that is free in
// the folder.
String Workspace::shortcutName(const String& displayName, const String& folder)
{
    std::wstring name;
    for (const wchar_t* c = displayName.getText(); c && *c; ++c) {
        if (*c == L'&')
            continue;
        const bool illegal = *c < 32 || wcschr(L"\\/:*?\"<>|", *c) != nullptr;
        name.push_back(illegal ? L'_' : *c);
    }
    // Windows drops dots and spaces at the end of a file name, so they are removed before the name
    // is checked.
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    while (!name.empty() && name.front() == L' ')
        name.erase(name.begin());
    String base;
    // Three attempts: the cleaned name, the same with an underscore in front, and at last
    // "Shortcut". An empty name goes straight to the second, as "_".
    if (name.empty() || !DropRules::fileNameComponent(String(name.c_str()), false, base))
        base = String((L"_" + name).c_str());
    if (!DropRules::fileNameComponent(base, false, base))
        base = String(L"Shortcut");
    return DropRules::freePath(folder, base.concatText(L".lnk")).getFileName();
}

// Sorts the items into three ways: those with a path are moved by the shell in one operation,
// special items have their desktop icon switched on, and the rest get a shortcut on the desktop.
// base is put before each item, so the lists must be relative to it. True also covers the case
// where nothing was left to move.
bool Workspace::moveItemsTo(ArrayHeap<ItemIDList>& items, const std::vector<String>& destinations,
                            const ItemIDList& base)
{
    TakenInPoint::instance().restartStack();
    openDesktop();
    std::vector<String> sources;
    for (int i = 0; i < items.getCount(); ++i) {
        const ItemIDList full = ItemIDList::concat(base, *items.at(i));
        wchar_t buffer[ItemIDList::nameSize] = {0};
        const String path(full.getPath(buffer));
        if (!path.isEmpty()) {
            sources.push_back(path);
            continue;
        }
        const int kind = kindOfAbsolute(full);
        const int flag = flagOfKind(kind);
        // Tested before the flag, because flagOfKind knows the Recycle Bin as well and would give
        // 1 for it.
        if (kind == kindRecycleBin)
            continue;
        if (flag >= 0) {
            if (host)
                host->showSystemIcon(flag);
            continue;
        }
        // An item without a path: a shortcut to it on the desktop.
        String folder = WinShell::getFolderPath(CSIDL_DESKTOPDIRECTORY);
        if (folder.isEmpty())
            folder = desktopPath;
        const String name = shortcutName(String(full.getDisplayName(buffer, SHGDN_NORMAL)), folder);
        // The helpers take the address of this pointer and may leave it null, so the release below
        // tests it first.
        IShellLinkW* link = nullptr;
        WinShell::createShellLink(&link);
        WinShell::setShortcutIdList(&link, full);
        WinShell::saveShortcut(&link, folder.concatText(L"\\").concatString(name));
        if (link)
            link->Release();
    }
    // Special items and shortcuts are finished by now, so a call made up of those alone succeeds
    // without a file operation.
    if (sources.empty() || destinations.empty())
        return true;
    std::vector<wchar_t> from, to;
    for (const String& source : sources)
        appendPath(from, source);
    from.push_back(0);
    // Several items into one folder go each to its own name there: Wine's shell refuses a
    // multiple-file move into one folder.
    const bool named = destinations.size() == 1 && sources.size() > 1;
    // Moving a.txt and b.txt into the folder X lists X\a.txt and X\b.txt as destinations, in the
    // order of the sources.
    if (named)
        for (const String& source : sources)
            appendPath(to, destinations[0].concatText(L"\\").concatString(source.getFileName()));
    else
        for (const String& destination : destinations)
            appendPath(to, destination);
    to.push_back(0);
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = host ? host->viewWindow() : nullptr;
    operation.wFunc = FO_MOVE;
    operation.pFrom = from.data();
    operation.pTo = to.data();
    // With FOF_MULTIDESTFILES the shell pairs sources and destinations by position, so both lists
    // must keep the same order. A single source with a single destination needs no such flag.
    operation.fFlags =
        FOF_ALLOWUNDO | FOF_NORECURSEREPARSE | (destinations.size() > 1 || named ? FOF_MULTIDESTFILES : 0);
    fileOperation(&operation);
    return !operation.fAnyOperationsAborted;
}

// Returns false when no object can be moved or the folder is empty. In a mixed selection the
// special items and objects that aren't icons are left out, and the rest still move.
bool Workspace::moveItemsToFolder(const std::vector<QVEntity*>& objects, const String& folder)
{
    // Only files and folders: a special item's "path" is its name.
    ArrayHeap<ItemIDList> items;
    std::vector<Icon*> movable;
    for (QVEntity* object : objects)
        if (object->isIcon() && isFileKind(static_cast<Icon*>(object)->kind))
            movable.push_back(static_cast<Icon*>(object));
    if (movable.empty() || folder.isEmpty() || !items.resize(int(movable.size())))
        return false;
    for (size_t i = 0; i < movable.size(); ++i)
        *items.at(int(i)) = ItemIDList::duplicate(movable[i]->relativeList);
    // The icons' lists are relative to the desktop, so desktopList has to be filled before it is
    // passed as their base.
    openDesktop();
    return moveItemsTo(items, std::vector<String>(1, folder), desktopList);
}
