// The window's neighbours: the room's view, faces, camera, folder model, icons and moving
// operations, the grab, designs, decoration packages and decorations' commands, quitting, web
// pages, standby and the virtual spaces. Operations of parts not built here (dialogs, games) do
// nothing and answer 0.
#include "shell/WindowParts.h"

#include "shell/Quorvel.h"
#include "shell/Window.h"
#include "shell/WindowCommands.h"
#include "shell/MenuBar.h"
#include "shell/WindowFolder.h"
#include "shell/WindowSelection.h"

#include "decorations/DecoManager.h"
#include "decorations/BaseEntity.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/Design.h"
#include "decorations/FunctionManager.h"
#include "dialogs/Dialog.h"
#include "items/IconManager.h"
#include "items/IconManagerIcon.h"
#include "items/VirtualSpace.h"
#include "dialogs/Performance.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomMesh.h"
#include "rooms/RoomSettings.h"

#include "core/ArrayHeap.h"
#include "platform/Cursor.h"
#include "platform/OSVersion.h"
#include "platform/WebAddress.h"
#include "render/SwapChain.h"
#include "scene/EntityManager.h"
#include "scene/SubEntity.h"

namespace {

// Turns a window's numbered actions and questions into calls on its room, icons, camera, dialogs,
// virtual spaces and the design and decoration registries. act carries out one operation, ask
// answers with an int, and the other methods serve drops, web pages and menu lists. Most cases
// test the objects they need, so a missing room or registry leaves the operation without effect.
// Many take their subject from the window's menu context, which has to be filled before act is
// called. One file-wide point links the roomFace question to a later setViewFaceAtPoint.
WindowParts defaultParts;
// The folder model's paste, as the program's menus send it.
const int pasteCommand = 27;
// The point of the last room-face question, for a view turned towards it.
vec3d facePoint(0.0f, 0.0f, 0.0f);

bool isGameOpen()
{
    // The hook may be unset, which counts as no game being open.
    return Room::Camera::isGameOpen && Room::Camera::isGameOpen();
}

IconManager* iconsOf(Room* room)
{
    // Callers pass the window's room unchecked and test the result, so a window without a room
    // needs no separate case.
    return room ? room->getIconManager() : nullptr;
}

// The ray through the point where the menu was opened, else through the cursor.
bool menuRay(Window& window, vec3d& start, vec3d& direction)
{
    D3D::Device::SwapChain* view = window.getSwapChain();
    // On false neither output is set, so the caller must not use the ray.
    if (!view)
        return false;
    start = view->camera.position;
    const POINT& at = window.getMenuContext().point;
    // A menu point of (0, 0) means no point was stored; (0, 300) still counts, since one non-zero
    // coordinate is enough. When no ray can be made through the point, the cursor's direction
    // below replaces it.
    if ((at.x || at.y) && Cursor::rayAtScreenPoint(direction, at, &view->camera, window.getHandle()))
        return true;
    direction = window.updateCursor().pickDirection;
    return true;
}

// A decoration command of the menu context: for an icon on every selected icon's body, else
// on the decoration alone.
void decorationCommandOnSelection(Window& window, int command)
{
    Decoration* decoration = window.getMenuContext().decoration;
    if (!decoration)
        return;
    IconManager* icons = iconsOf(window.getRoom());
    // A decoration without an item stands alone, so the command goes to it directly. It also goes
    // there when the room has no icon manager, as there is no selection to walk.
    if (!decoration->getItem() || !icons) {
        decoration->runCommand(command, &window);
        return;
    }
    for (int i = 0; i < icons->getItemCount(); ++i) {
        IconManager::Icon* icon = static_cast<IconManager::Icon*>(icons->getItems()[i]);
        // The decoration the menu was opened on gets no special treatment here: it receives the
        // command through its icon being selected. Icons without a decoration are passed over.
        if (icon->isSelected() && icon->getDecoration())
            icon->getDecoration()->runCommand(command, &window);
    }
}

// The folder under the cursor for a drop: the open virtual space there, else the room's folder.
FolderManager* dropTarget(Window& window)
{
    // The target is worked out from the cursor at the time of the call, so two calls during one
    // drop can differ if the cursor moved between them. The space is tested first because it lies
    // over the room's folder. The result is null when there is neither a space nor a room with
    // icons.
    InputContext context = window.makeInputContext();
    if (VirtualSpace* space = window.getVirtualSpaceManager().findSpaceUnderCursor(context))
        return space;
    return iconsOf(window.getRoom());
}

template<class T> T* nthOf(SCList<T>& list, int index)
{
    // Walks from the head, so the cost grows with the index. In a list of three, index 2 gives the
    // last element and index 3 runs off the end and gives null, which callers use as their range
    // check.
    typename SCList<T>::Node* node = list.getHead();
    for (int i = 0; node && i < index; ++i)
        node = node->next;
    return node ? node->element : nullptr;
}

} // namespace

WindowParts* Window::parts = &defaultParts;

void WindowParts::act(Window& window, Action action, int argument)
{
    Room* room = window.getRoom();
    switch (action) {
    case setViewFace:
        // The argument packs two values: 5 gives 5 / 2 = 2 for the face and 5 % 2 = 1 for the
        // second parameter. A sender has to build it as face * 2 plus 0 or 1.
        if (room)
            room->setView(argument / 2, argument % 2, vec3d(0.0f, 0.0f, 0.0f));
        break;
    case setViewFaceAtPoint:
        // Packed like setViewFace, but turned towards the point of the last roomFace question that
        // hit the room. That question has to be asked first, otherwise the point is still the
        // origin or an older hit.
        if (room)
            room->setView(argument / 2, argument % 2, facePoint);
        break;
    case cameraFreeFloor:
        if (room && room->getCamera())
            room->getCamera()->setMode(1, nullptr);
        break;
    case moveCameraToMenuPosition:
        // An open game keeps the camera from being moved to a preset.
        if (room && room->getCamera() && !isGameOpen())
            room->getCamera()->setPreset(argument);
        break;
    case quit:
        // The two notices are guarded separately and PostQuitMessage follows in either case, so
        // the message loop is told to end even when neither object exists. It posts to the calling
        // thread, so this action must run on the thread that owns the loop.
        if (quorvel)
            quorvel->requestQuit();
        if (dialog)
            dialog->closeAll();
        PostQuitMessage(0);
        break;
    case openSuggestionPage:
    case openErrorReportPage:
        if (quorvel) {
            // Held in a named String so the text passed on stays valid during the call.
            const String page = action == openSuggestionPage ? quorvel->suggestionPage() : quorvel->errorReportPage();
            WinShell::openWebAddress(page.getText());
        }
        break;
    case wake:
        window.getStandby().wake();
        break;
    case requestFrame:
        window.getStandby().requestFrame();
        break;
    case menuBarLeftDown:
        if (window.getMenu())
            window.getMenu()->onLeftButtonDown();
        break;
    case menuBarLeftUp:
        if (window.getMenu())
            window.getMenu()->onLeftButtonUp();
        break;
    case menuBarRightDown:
        if (window.getMenu())
            window.getMenu()->onRightButtonDown();
        break;
    case menuBarRightUp:
        if (window.getMenu())
            window.getMenu()->onRightButtonUp();
        break;
    // The dialogs of the registry.
    case roomSettingsDialog:
        // Opens for the room stored in the menu context, which need not be the room the window
        // shows.
        if (dialog && window.getMenuContext().room)
            dialog->openRoomSettings(&window, window.getMenuContext().room);
        break;
    case renameDesign:
        // The context holds the design under a more general type; the cast picks the openRename
        // overload for design packages, as the one below picks the overload for folder items.
        if (dialog && window.getMenuContext().design)
            dialog->openRename(static_cast<Design::Package*>(window.getMenuContext().design), &window);
        break;
    case renameItem:
        if (dialog && window.getMenuContext().item)
            dialog->openRename(static_cast<FolderManager::Item*>(window.getMenuContext().item), &window);
        break;
    case editDesign:
        // Passes the design's name rather than the package, with 1 where createDesign passes 0.
        if (dialog && window.getMenuContext().design)
            dialog->openCreateDesign(&window, 1, window.getMenuContext().design->getName());
        break;
    case createDesign:
        if (dialog)
            dialog->openCreateDesign(&window, 0, String());
        break;
    case editDecorationPackage:
        if (dialog && window.getMenuContext().decorationPackage)
            dialog->openCreateDecoration(&window, window.getMenuContext().decorationPackage, 1);
        break;
    case createDecoration:
        if (dialog)
            dialog->openCreateDecoration(&window, nullptr, 0);
        break;
    case newRoomDialog:
        if (dialog)
            dialog->openNewRoom(&window);
        break;
    case cameraControlDialog:
        if (dialog)
            dialog->openCameraControl(&window);
        break;
    case globalSettingsDialog:
        if (dialog)
            dialog->openGlobalSettings(&window);
        break;
    case infoDialog:
        if (dialog)
            dialog->openInfo(&window);
        break;
    case shareDialog:
        if (dialog)
            dialog->openShare(&window, argument);
        break;
    case screenshotDialog:
        if (dialog)
            dialog->openSubmitScreenshot(&window);
        break;
    case quickGuidePopup:
        if (dialog)
            dialog->openPopupQuickGuide(Quorvel::webPage(L"/page-miniquickguide_1.php"), &window);
        break;
    // The performance dialog over the window.
    case performanceDialog:
        // One test covers both a missing registry and a dialog that could not be created.
        if (Dialog::Performance* performance = dialog ? dialog->createPerformance() : nullptr)
            performance->open(&window);
        break;
    // Virtual spaces: reloads and the selection of every space.
    case spacesRefresh:
        // Needs no room, unlike the folder actions below, because the spaces belong to the window.
        window.getVirtualSpaceManager().reloadAll();
        break;
    case spacesUnselectAll:
        window.getVirtualSpaceManager().unselectAll();
        break;
    // The room's folder model.
    case folderOpenSelection:
        if (IconManager* icons = iconsOf(room))
            icons->openSelected();
        break;
    case folderArrowKey:
        if (IconManager* icons = iconsOf(room))
            icons->onKey(argument);
        break;
    case folderCopy:
        if (IconManager* icons = iconsOf(room))
            icons->copySelected();
        break;
    case folderCut:
        if (IconManager* icons = iconsOf(room))
            icons->cutSelected();
        break;
    case folderPaste:
        if (IconManager* icons = iconsOf(room))
            icons->runCommand(pasteCommand);
        break;
    case folderRename:
        if (IconManager* icons = iconsOf(room))
            icons->renameSelected(window.getFolderSide());
        break;
    case folderRefresh:
    case folderRefreshAfterDelete:
        // Both refresh actions run the same command; the separate name makes no difference here.
        if (IconManager* icons = iconsOf(room))
            icons->runCommand(FolderManager::commandRefresh);
        break;
    case folderTypeAhead:
        if (IconManager* icons = iconsOf(room))
            icons->selectByCharacter(wchar_t(argument));
        break;
    case folderContextMenu:
    case backgroundOrSelectionMenu:
        // The program's menu of the selection, else the shell's menu of the folder.
        if (IconManager* icons = iconsOf(room))
            if (!icons->showDesktopMenu(window))
                icons->showFolderMenu();
        break;
    case shellFolderMenu:
        if (IconManager* icons = iconsOf(room))
            icons->showFolderMenu();
        break;
    case iconsUpdatePlacement:
        if (IconManager* icons = iconsOf(room))
            icons->updatePlacement();
        break;
    case folderUnselectAll:
        if (IconManager* icons = iconsOf(room))
            icons->unselectAll();
        break;
    case entitiesUnselectAll:
        if (room)
            room->getEntityManager()->unselectAll();
        break;
    case selectInOutline:
        // Needs both the room's icons and a selection band. Without either, the virtual spaces are
        // left alone too.
        if (IconManager* icons = iconsOf(room))
            if (Window::Selection* band = window.getSelection()) {
                // The band's outline is copied point by point into an array sized by its own
                // count, and the same copy then serves the room's icons and the spaces, so both
                // are tested against one shape.
                ArrayHeap<vec2d> outline(band->getOutlineCount());
                for (int i = 0; i < outline.getCount(); ++i)
                    *outline.at(i) = *band->getOutline().at(i);
                icons->selectInOutline(outline, argument != 0);
                // Virtual spaces: their items inside the band too.
                window.getVirtualSpaceManager().selectInOutline(outline, argument != 0);
            }
        break;
    case folderSortKey:
    case folderSortDirection:
        // Works on the folder in the menu context, not on the room's icons. The new key or
        // direction is stored before sortItems runs, so the sort already uses it.
        if (FolderManager* folder = window.getMenuContext().folder) {
            if (action == folderSortKey)
                folder->setSortKey(argument);
            else
                folder->setSortDirection(argument);
            folder->sortItems();
        }
        break;
    // The room's moving operations at the menu point (the cursor for the area selection).
    case selectionArrangeOnFloor:
    case selectionMoveToCursor:
    case arrangeIcons:
    case moveSelectionToCursor:
    case createPileAtMenuPoint: {
        vec3d start, direction;
        // The room is tested first, so no ray is computed without one. The break leaves the
        // switch, which keeps the unset vectors away from the calls below.
        if (!room || !menuRay(window, start, direction))
            break;
        Room::EntityManager* entities = room->getEntityManager();
        IconManager* icons = iconsOf(room);
        // arrangeIcons packs its argument as the view faces do: 3 gives 1 and true. An argument of
        // 1 gives 0 and true, the same call selectionArrangeOnFloor makes. selectionMoveToCursor
        // likewise equals moveSelectionToCursor with 0. The icons may be null in all of these
        // calls, and a pile then gets a null package.
        if (action == selectionArrangeOnFloor)
            entities->tileOnFloor(0, true, start, direction, icons);
        else if (action == arrangeIcons)
            entities->tileOnFloor(argument / 2, argument % 2 != 0, start, direction, icons);
        else if (action == createPileAtMenuPoint)
            entities->createPile(icons ? icons->getPackage(IconManager::PilePackage) : nullptr, start, direction);
        else
            entities->pinToWall(action == selectionMoveToCursor ? 0 : argument, start, direction, icons);
        break;
    }
    // Rooms, designs and decorations.
    case switchRoom:
        if (roomManager) {
            DynArray<Room*> rooms(4);
            // The argument is a position in the list just filled for this window. With three
            // rooms, 0 to 2 switch and 3 does nothing, so an index that has become too large is
            // ignored.
            if (argument < roomManager->getRoomsOfWindow(rooms, &window))
                window.changeRoom(*rooms.at(argument), true, false);
        }
        break;
    case switchDesign:
        // The index counts in the same list order as listDesigns, so a position in its names picks
        // the matching design. It is resolved when the action runs, so a list changed since then
        // shifts the choice.
        if (design)
            if (Design::Package* chosen = nthOf(design->getPackages(), argument))
                window.changeDesign(chosen);
        break;
    case deleteDesign:
        // Deletes the design of the menu context, which contextDesign can set to the one the room
        // shows.
        if (design && window.getMenuContext().design)
            design->deleteDesign(static_cast<Design::Package*>(window.getMenuContext().design));
        break;
    case deleteDecorationPackage:
        if (decoManager && window.getMenuContext().decorationPackage)
            decoManager->deletePackage(static_cast<DecoManager::Package*>(window.getMenuContext().decorationPackage));
        break;
    case addDecoration:
        // The index follows the order of listDecorationPackages. This case does not ask
        // canAddToRoom itself; that answer comes from the packageAddable question.
        if (room && decoManager)
            if (DecoManager::Package* package = nthOf(decoManager->getPackages(), argument))
                room->getEntityManager()->addDecoration(package, true, true, nullptr, 5);
        break;
    case removeDecoration:
        if (Decoration* decoration = window.getMenuContext().decoration)
            decoration->remove();
        break;
    case toggleFixation:
        // This and the next four cases differ in the command number alone; the choice between one
        // decoration and the whole selection is made in the helper.
        decorationCommandOnSelection(window, 30714);
        break;
    case growDecoration:
        decorationCommandOnSelection(window, 30715);
        break;
    case shrinkDecoration:
        decorationCommandOnSelection(window, 30716);
        break;
    case resetDecorationSize:
        decorationCommandOnSelection(window, 30717);
        break;
    case putOnFloor:
        decorationCommandOnSelection(window, 30730);
        break;
    case chooseDecorationPackage:
        if (Decoration* decoration = window.getMenuContext().decoration)
            decoration->selectStyle(argument, &window.getEnvMap());
        break;
    case changeDecorationPackage:
        if (room && window.getMenuContext().decoration)
            room->getEntityManager()->changeDecoPackage(window.getMenuContext().decoration, argument);
        break;
    case openLightSettings:
        if (Decoration* decoration = window.getMenuContext().decoration)
            decoration->openLightDialog(argument, &window);
        break;
    case decorationCommand:
        if (Decoration* decoration = window.getMenuContext().decoration)
            decoration->getFunctions().onCommand(argument, &window);
        break;
    case entitiesEndPress:
        // Clears the drag start on every entity of the room, selected or not, so none is left
        // waiting for a drag after the button is up.
        if (room)
            for (SCList<BaseEntity>::Node* node = room->getEntityManager()->getEntities().getHead(); node;
                 node = node->next)
                node->element->setDragStart(false);
        break;
    case grabRelease:
        // Counterpart of the press that pickObject starts for argument 1.
        if (room && room->getIconManager())
            room->getIconManager()->getGrabScene().release();
        break;
    default:
        break;
    }
}

int WindowParts::ask(Window& window, Question question, int argument)
{
    Room* room = window.getRoom();
    D3D::Device::SwapChain* view = window.getSwapChain();
    switch (question) {
    case menuBarExists:
        return window.getMenu() ? 1 : 0;
    case menuBarOpen:
        return window.getMenu() && !window.getMenu()->isClosed() ? 1 : 0;
    case pickObject: {
        // Without a view or its entities there is nothing to pick, and the answer is the same as
        // for a miss.
        if (!view || !view->entities)
            return 0;
        const Window::CursorState& cursor = window.getCursorState();
        const vec3d& eye = view->camera.position;
        const float reach = view->camera.viewDistance;
        // The segment ends at eye + direction * reach. With the eye at x 2, a direction x of 0.5
        // and a view distance of 100, the end has x 52.
        vec3d end(eye.x + cursor.pickDirection.x * reach, eye.y + cursor.pickDirection.y * reach,
                  eye.z + cursor.pickDirection.z * reach);
        // The argument is handed to the pick as well as deciding about the grab, so asking with 1
        // has a side effect: use another value to test for a hit without starting a grab.
        const EntityPickResult hit = view->pickRay(0, view->camera.position, end, nullptr, 0, &window, argument, false);
        // A left press on an object of the room starts its grab at the hit point.
        if (argument == 1 && hit.kind == 1 && hit.hit && room && room->getIconManager())
            room->getIconManager()->getGrabScene().press(hit.hit->owner, end);
        // Reports a hit of whatever kind, including those that start no grab.
        return hit.kind != 0 ? 1 : 0;
    }
    case roomFace: {
        // Misses answer Room::noSurface, not 0, so callers must compare with that constant.
        if (!room || !room->getMesh() || !view)
            return Room::noSurface;
        vec3d point;
        int face = Room::noSurface;
        if (!room->getMesh()->intersectRay(view->camera.position, window.getCursorState().pickDirection, &point,
                                           nullptr, nullptr, &face, nullptr))
            return Room::noSurface;
        // Stored on a hit alone, so a miss keeps the previous point. The variable is shared by all
        // windows, so setViewFaceAtPoint should follow its own window's question directly.
        facePoint = point;
        return face;
    }
    case roomViewFace:
        return room ? room->getViewSurface() : Room::noSurface;
    case roomViewZoom:
        return room ? room->isViewZoomed() : 0;
    case cameraMode:
        return room && room->getCamera() ? room->getCamera()->getMode() : 0;
    case gameOpen:
        return isGameOpen() ? 1 : 0;
    case systemIconsChanged:
        // The settings may carry no system icons object, hence the second test before read; a
        // missing one answers 0, as if nothing had changed.
        return room && room->getSettings()->systemIcons && room->getSettings()->systemIcons->read() ? 1 : 0;
    case isWindowsXP:
        return OSVersion::instance().isWindowsXP() ? 1 : 0;
    case roomCount:
        return roomManager ? roomManager->getRoomCount() : 0;
    case cameraGreyed:
        // Presets 6 and 7 depend on stored user positions and are greyed while these do not exist,
        // even without a room. The others, and these once stored, are greyed while the camera
        // already stands on them.
        if (argument == 6 && !Room::Camera::hasUserPosition1())
            return 1;
        if (argument == 7 && !Room::Camera::hasUserPosition2())
            return 1;
        return room && room->getCamera() && room->getCamera()->isPreset(argument) ? 1 : 0;
    case packageAddable: {
        // An index past the end of the list gives a null package and so the answer 0.
        DecoManager::Package* package = decoManager ? nthOf(decoManager->getPackages(), argument) : nullptr;
        return package && package->canAddToRoom(room) ? 1 : 0;
    }
    case folderDelete: {
        IconManager* icons = iconsOf(room);
        // The result of deleteSelected is passed on unchanged, so it is not limited to 0 and 1
        // here.
        return icons ? icons->deleteSelected(argument != 0, false) : 0;
    }
    case countSelectedEntities: {
        int count = 0;
        // Counts over all entities of the room; without a room the answer is 0.
        if (room)
            for (SCList<BaseEntity>::Node* node = room->getEntityManager()->getEntities().getHead(); node;
                 node = node->next)
                count += node->element->isSelected() ? 1 : 0;
        return count;
    }
    case menuBarContextMenu:
        return window.getMenu() && window.getMenu()->onContextMenu() ? 1 : 0;
    // Virtual spaces: the active space takes keys, deletes and pastes before the room.
    case spaceKey:
        return window.getVirtualSpaceManager().onWindowKey(argument) ? 1 : 0;
    case spaceDelete:
        return window.getVirtualSpaceManager().deleteInActive(argument != 0, true);
    case spacesPaste:
        return window.getVirtualSpaceManager().pasteIntoActive() ? 1 : 0;
    default:
        return 0;
    }
}

bool WindowParts::dropFolder(Window& window, String& path)
{
    FolderManager* folder = dropTarget(window);
    // The path is left untouched when there is no target, but it is overwritten when the folder
    // gives an empty name, so callers should go by the return value.
    if (!folder)
        return false;
    wchar_t name[ItemIDList::nameSize];
    path = String(folder->getParsingName(name));
    return !path.isEmpty();
}

void WindowParts::dropItems(Window& window, ArrayHeap<ItemIDList>& items, Array<String>& targets,
                            const ItemIDList& parent, bool, DWORD effect)
{
    // Finds the target anew from the cursor instead of reusing what dropFolder answered.
    FolderManager* folder = dropTarget(window);
    if (!folder)
        return;
    // Move is tested first and wins when both bits are set: an effect of 3 (copy 1 plus move 2)
    // moves the items. An effect with neither bit, such as a link, does nothing.
    if (effect & DROPEFFECT_MOVE)
        folder->moveItems(items, targets, parent);
    else if (effect & DROPEFFECT_COPY)
        folder->copyItems(items, targets, parent);
}

void WindowParts::openWebPage(const String& page)
{
    // The leading slash is added here, so pass the page without one: L"help.php" becomes
    // L"/help.php".
    const String address = Quorvel::webPage(String(L"/").concatString(page).getText());
    WinShell::openWebAddress(address.getText());
}

void WindowParts::contextDesign(Window& window)
{
    Room* room = window.getRoom();
    // Overwrites whatever design the context held. Without a room it becomes null, which turns
    // renameDesign, editDesign and deleteDesign into no-ops.
    window.getMenuContext().design = room ? room->getDesign() : nullptr;
}

int WindowParts::listDesigns(Window& window, ArrayHeap<String>& names)
{
    // The answer -1 has three causes: no design registry, a failed resize, or no listed design
    // being the one shown. The names are filled in the last case, so -1 alone does not mean an
    // empty list.
    if (!design)
        return -1;
    SCList<Design::Package>& list = design->getPackages();
    // Sized to the list's count before the loop, which writes one name per node and relies on
    // count and nodes agreeing.
    if (!names.resize(*list.getCountRef()))
        return -1;
    // Null without a room; no element then matches and shownIndex keeps its -1.
    const Design::Package* shown = window.getRoom() ? window.getRoom()->getDesign() : nullptr;
    int index = 0, shownIndex = -1;
    for (SCList<Design::Package>::Node* node = list.getHead(); node; node = node->next, ++index) {
        *names.at(index) = node->element->getName();
        if (node->element == shown)
            shownIndex = index;
    }
    return shownIndex;
}

void WindowParts::listDecorationPackages(Window& window, ArrayHeap<WindowCommands::MenuPackage>& packages)
{
    if (!decoManager)
        return;
    SCList<DecoManager::Package>& list = decoManager->getPackages();
    // Returns with no entry written when the array cannot be sized, since the loop below writes
    // without a range check.
    if (!packages.resize(*list.getCountRef()))
        return;
    int index = 0;
    for (SCList<DecoManager::Package>::Node* node = list.getHead(); node; node = node->next, ++index) {
        WindowCommands::MenuPackage& entry = *packages.at(index);
        entry.name = node->element->getName();
        entry.category = node->element->getCategory();
        entry.categoryId = node->element->getCategoryId();
        entry.hasMenuName = node->element->hasStyleGroup();
        // index must be the position in this same list, because ask walks it again from the head.
        // That makes the work quadratic: ten packages take 0 + 1 + ... + 9 = 45 extra steps. Going
        // through ask keeps the menu's answer equal to that of the single question.
        entry.addable = ask(window, packageAddable, index) != 0;
    }
}
