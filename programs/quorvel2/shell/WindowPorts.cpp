// The window's own ports: the room's view, faces, camera, entities and rooms; the folder model,
// icons, virtual spaces and drop target; designs, decoration packages and decorations; the menu
// bar and standby; dialogs, web pages and quitting. Operations of parts not built here (dialogs,
// games) do nothing and answer 0.
#include "shell/WindowPorts.h"

#include "shell/MenuBar.h"
#include "shell/Quorvel.h"
#include "shell/SignedPages.h"
#include "shell/Window.h"
#include "shell/WindowCommands.h"
#include "shell/WindowFolder.h"
#include "shell/WindowSelection.h"

#include "decorations/BaseEntity.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "decorations/Design.h"
#include "decorations/FunctionManager.h"
#include "dialogs/Dialog.h"
#include "dialogs/Game.h"
#include "dialogs/Performance.h"
#include "functions/WallpaperInstance.h"
#include "items/IconManager.h"
#include "items/IconManagerIcon.h"
#include "items/VirtualSpace.h"
#include "rooms/Room.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomEntityManager.h"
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

// The folder model's paste, as the program's menus send it.
const int pasteCommand = 27;
// The point of the last room-face question, for a view turned towards it.
vec3d facePoint(0.0f, 0.0f, 0.0f);

// Answers null both for a missing room and for a room without an icon manager, so callers test the
// result once instead of testing the room first.
IconManager* iconsOf(Room* room)
{
    return room ? room->getIconManager() : nullptr;
}

// The ray through the point where the menu was opened, else through the cursor.
bool menuRay(Window& window, vec3d& start, vec3d& direction)
{
    // Without a swap chain there is no camera to cast from: the answer is false, start and
    // direction stay as they were, and the callers drop their command.
    D3D::Device::SwapChain* view = window.getSwapChain();
    if (!view)
        return false;
    start = view->camera.position;
    const POINT& at = window.getMenuContext().point;
    // The point 0,0 stands for "no menu point". The ray then comes from the cursor, as it also
    // does when rayAtScreenPoint cannot make one. A point such as 0,300 still counts, since one
    // non-zero coordinate is enough.
    if ((at.x || at.y) && Cursor::rayAtScreenPoint(direction, at, &view->camera, window.getHandle()))
        return true;
    // The direction is taken from what updateCursor returns at this moment, not from the pick
    // direction stored in the window.
    direction = window.updateCursor().pickDirection;
    return true;
}

// A decoration command: for a decoration of a desktop item on every selected icon's decoration,
// else on the decoration alone.
void commandOnSelection(Window& window, Decoration* decoration, int command)
{
    if (!decoration)
        return;
    IconManager* icons = iconsOf(window.getRoom());
    // Both conditions are needed for the selection path: the decoration belongs to a desktop item,
    // and the shown room has icons to go through. If either fails, the one decoration gets the
    // command.
    if (!decoration->getItem() || !icons) {
        decoration->runCommand(command, &window);
        return;
    }
    // From here the decoration passed in has only chosen the path. It gets the command through its
    // own icon, when that icon is selected, like the others. With three icons selected, one of
    // them without a decoration, the command runs twice.
    for (int i = 0; i < icons->getItemCount(); ++i) {
        // An unchecked downcast: it relies on the icon manager's item list holding its own Icon
        // objects.
        IconManager::Icon* icon = static_cast<IconManager::Icon*>(icons->getItems()[i]);
        if (icon->isSelected() && icon->getDecoration())
            icon->getDecoration()->runCommand(command, &window);
    }
}

// The folder under the cursor for a drop: the open virtual space there, else the room's folder.
FolderManager* dropTarget(Window& window)
{
    // The search runs on an input context made at the time of the call, so the answer follows the
    // cursor and can differ between two calls.
    InputContext context = window.makeInputContext();
    if (VirtualSpace* space = window.getVirtualSpaceManager().findSpaceUnderCursor(context))
        return space;
    // Null when the window has no room or the room has no icon manager. Both drop methods test for
    // it.
    return iconsOf(window.getRoom());
}

// The element at a zero-based position of a list, or null when the list is shorter. In a list of
// two, index 1 stops on the second node; index 2 steps past it, the node becomes null and so does
// the answer.
template<class T> T* nthOf(SCList<T>& list, int index)
{
    typename SCList<T>::Node* node = list.getHead();
    for (int i = 0; node && i < index; ++i)
        node = node->next;
    return node ? node->element : nullptr;
}

void shellOpen(const String& address)
{
    WinShell::openWebAddress(address.getText());
}

} // namespace

// ---- The room and its camera.

bool Window::pickObject(int messageCode)
{
    D3D::Device::SwapChain* view = renderView;
    if (!view || !view->entities)
        return false;
    const vec3d& eye = view->camera.position;
    const float reach = view->camera.viewDistance;
    // The pick runs on a segment, so the direction is stretched to the camera's view distance.
    // With the eye at (0, 2, 5), direction (0, 0, 1) and a distance of 100, it ends at (0, 2,
    // 105); objects beyond that are out of reach.
    vec3d end(eye.x + cursor.pickDirection.x * reach, eye.y + cursor.pickDirection.y * reach,
              eye.z + cursor.pickDirection.z * reach);
    const EntityPickResult hit = view->pickRay(0, view->camera.position, end, nullptr, 0, this, messageCode, false);
    // A left press on an object of the room starts its grab at the hit point.
    if (messageCode == 1 && hit.kind == 1 && hit.hit && room && room->getIconManager())
        room->getIconManager()->getGrabScene().press(hit.hit->owner, end);
    // Kind 0 is a miss. Other kinds count as hits, including those that start no grab above.
    return hit.kind != 0;
}

int Window::faceUnderCursor()
{
    if (!room || !room->getMesh() || !renderView)
        return Room::noSurface;
    // The hit goes into a local first, so a miss returns without touching the point kept from an
    // earlier question.
    vec3d point;
    int face = Room::noSurface;
    if (!room->getMesh()->intersectRay(renderView->camera.position, cursor.pickDirection, &point, nullptr, nullptr,
                                       &face, nullptr))
        return Room::noSurface;
    // There is one kept point for all windows of the program. turnViewToFacePoint should therefore
    // follow its own faceUnderCursor question, before another hit replaces the point.
    facePoint = point;
    return face;
}

int Window::viewedFace()
{
    return room ? room->getViewSurface() : Room::noSurface;
}

bool Window::isViewZoomed()
{
    return room && room->isViewZoomed();
}

// Mode 0 is also the answer when there is no room or no camera, so a caller cannot tell those
// cases apart by it.
int Window::cameraMode()
{
    return room && room->getCamera() ? room->getCamera()->getMode() : 0;
}

// The hook is tested before it is called: while none is set, the answer is that no game is open.
bool Window::isGameOpen()
{
    return Room::Camera::isGameOpen && Room::Camera::isGameOpen();
}

// The zero vector is the target point here; turnViewToFacePoint makes the same setView call with
// the kept point instead.
void Window::turnView(int face, bool zoom)
{
    if (room)
        room->setView(face, zoom, vec3d(0.0f, 0.0f, 0.0f));
}

void Window::turnViewToFacePoint(int face, bool zoom)
{
    if (room)
        room->setView(face, zoom, facePoint);
}

void Window::freeCamera()
{
    if (room && room->getCamera())
        room->getCamera()->setMode(1, nullptr);
}

void Window::moveCameraToMenuPosition(int position)
{
    if (room && room->getCamera() && !isGameOpen())
        room->getCamera()->setPreset(position);
}

bool Window::isCameraPositionGreyed(int position)
{
    // The two user positions are tested before the room, so an unstored one is greyed even when no
    // room is shown. Positions 0 to 5 without a room or camera are not greyed.
    if (position == 6 && !Room::Camera::hasUserPosition1())
        return true;
    if (position == 7 && !Room::Camera::hasUserPosition2())
        return true;
    return room && room->getCamera() && room->getCamera()->isPreset(position);
}

// The room's button hooks do nothing: a left press reaches the object under the cursor through
// the pick, its release through the grab's end.
void Window::roomLeftDown() {}
void Window::roomLeftUp() {}
void Window::roomRightDown() {}
void Window::roomRightUp() {}

// ---- The ball games' window.
bool Window::isGameOfWindow()
{
    // The dialog registry may be missing, and it may hold no game. Both cases give null here and
    // in the two button methods below.
    Dialog::Game* game = dialog ? dialog->getGame() : nullptr;
    return game && game->programWindow == this;
}

// Whether the game belongs to this window is not tested here: the registry's game gets the press
// with this window as argument. The owner test is the separate question isGameOfWindow.
void Window::gameLeftDown()
{
    if (Dialog::Game* game = dialog ? dialog->getGame() : nullptr)
        game->onWindowMouseDown(this);
}

void Window::gameLeftUp()
{
    if (Dialog::Game* game = dialog ? dialog->getGame() : nullptr)
        game->onWindowMouseUp(this);
}

int Window::countSelectedEntities()
{
    int count = 0;
    if (room)
        for (SCList<BaseEntity>::Node* node = room->getEntityManager()->getEntities().getHead(); node; node = node->next)
            count += node->element->isSelected() ? 1 : 0;
    return count;
}

void Window::unselectEntities()
{
    if (room)
        room->getEntityManager()->unselectAll();
}

// The flag is cleared on all entities of the room, selected or not, so no entity is left with a
// drag start from an earlier press.
void Window::endEntityPress()
{
    if (room)
        for (SCList<BaseEntity>::Node* node = room->getEntityManager()->getEntities().getHead(); node; node = node->next)
            node->element->setDragStart(false);
}

void Window::releaseGrab()
{
    if (room && room->getIconManager())
        room->getIconManager()->getGrabScene().release();
}

void Window::arrangeIcons(int order, bool selectedOnly)
{
    vec3d start, direction;
    // Nothing happens without a room or a ray. The icon manager goes along as iconsOf gives it, so
    // tileOnFloor can receive null there.
    if (room && menuRay(*this, start, direction))
        room->getEntityManager()->tileOnFloor(order, selectedOnly, start, direction, iconsOf(room));
}

// The target is found with menuRay, so the point where the menu was opened wins over the place the
// cursor has moved to since.
void Window::moveSelectionToCursor(int order)
{
    vec3d start, direction;
    if (room && menuRay(*this, start, direction))
        room->getEntityManager()->pinToWall(order, start, direction, iconsOf(room));
}

void Window::createPileAtMenuPoint()
{
    vec3d start, direction;
    if (!room || !menuRay(*this, start, direction))
        return;
    IconManager* icons = iconsOf(room);
    // The pile is requested even without an icon manager; createPile then gets null as its
    // package.
    room->getEntityManager()->createPile(icons ? icons->getPackage(IconManager::PilePackage) : nullptr, start,
                                         direction);
}

// Counts the rooms of the whole manager, not those of this window, so the number is no bound for
// the index of switchToRoom.
int Window::roomCount()
{
    return roomManager ? roomManager->getRoomCount() : 0;
}

void Window::switchToRoom(int index)
{
    if (!roomManager)
        return;
    DynArray<Room*> rooms(4);
    // The index runs over this window's rooms only. With five rooms in the manager and two of them
    // in this window, index 1 shows the second one and index 2 does nothing.
    if (index < roomManager->getRoomsOfWindow(rooms, this))
        changeRoom(*rooms.at(index), true, false);
}

void Window::deleteRoom(Room* doomed, bool keepFiles)
{
    if (roomManager && doomed)
        roomManager->deleteRoom(this, doomed, false, keepFiles);
}

// ---- The folder model, its icons, the virtual spaces and the drop target.

void Window::openSelection()
{
    if (IconManager* icons = iconsOf(room))
        icons->openSelected();
}

void Window::moveSelectionByKey(int key)
{
    if (IconManager* icons = iconsOf(room))
        icons->onKey(key);
}

void Window::copySelection()
{
    if (IconManager* icons = iconsOf(room))
        icons->copySelected();
}

void Window::cutSelection()
{
    if (IconManager* icons = iconsOf(room))
        icons->cutSelected();
}

void Window::pasteIntoFolder()
{
    // Paste and refresh go through runCommand, by a command number, while copy, cut and rename
    // call a method of their own.
    if (IconManager* icons = iconsOf(room))
        icons->runCommand(pasteCommand);
}

void Window::renameSelection()
{
    if (IconManager* icons = iconsOf(room))
        icons->renameSelected(folderSide);
}

void Window::refreshFolder()
{
    if (IconManager* icons = iconsOf(room))
        icons->runCommand(FolderManager::commandRefresh);
}

void Window::typeAhead(wchar_t character)
{
    if (IconManager* icons = iconsOf(room))
        icons->selectByCharacter(character);
}

int Window::deleteSelection(bool toBin)
{
    IconManager* icons = iconsOf(room);
    // Without a folder model the answer is 0, which callers read as nothing deleted; otherwise the
    // icon manager's own result is passed on.
    return icons ? icons->deleteSelected(toBin, false) : 0;
}

bool Window::refreshesAfterDelete()
{
    return OSVersion::instance().isWindowsXP();
}

bool Window::systemIconsChanged()
{
    // A missing systemIcons counts as no change. Otherwise the question itself triggers the
    // re-read, so it has a cost and an effect beyond its answer.
    return room && room->getSettings()->systemIcons && room->getSettings()->systemIcons->read();
}

void Window::updateIconPlacement()
{
    if (IconManager* icons = iconsOf(room))
        icons->updatePlacement();
}

void Window::showSelectionMenu()
{
    if (IconManager* icons = iconsOf(room))
        if (!icons->showDesktopMenu(*this))
            icons->showFolderMenu();
}

void Window::showFolderMenu()
{
    if (IconManager* icons = iconsOf(room))
        icons->showFolderMenu();
}

void Window::unselectItems()
{
    if (IconManager* icons = iconsOf(room))
        icons->unselectAll();
}

void Window::selectInOutline(bool add)
{
    IconManager* icons = iconsOf(room);
    // Both are needed even for the virtual spaces: in a window without icons the band selects
    // nothing in the spaces either.
    if (!icons || !selection)
        return;
    // One copy of the outline's points serves the icons and the spaces, so both are tested against
    // the same band.
    ArrayHeap<vec2d> outline(selection->getOutlineCount());
    for (int i = 0; i < outline.getCount(); ++i)
        *outline.at(i) = *selection->getOutline().at(i);
    icons->selectInOutline(outline, add);
    // Virtual spaces: their items inside the band too.
    virtualSpaces.selectInOutline(outline, add);
}

void Window::setSortKey(FolderManager* folder, int key)
{
    if (!folder)
        return;
    // The key has to be set before sortItems, which would otherwise order the items by the old
    // one. The folder is the caller's choice and need not be that of the shown room.
    folder->setSortKey(key);
    folder->sortItems();
}

void Window::setSortDirection(FolderManager* folder, int direction)
{
    if (!folder)
        return;
    // As with the key, the new direction must be in place before the sort.
    folder->setSortDirection(direction);
    folder->sortItems();
}

// The virtual spaces are a part of the window itself, not a pointer, so this method and the others
// that use them need no null test and work without a room.
bool Window::spaceTakesKey(int key)
{
    return virtualSpaces.onWindowKey(key);
}

int Window::deleteInSpace(bool toBin)
{
    return virtualSpaces.deleteInActive(toBin, true);
}

bool Window::pasteIntoSpace()
{
    return virtualSpaces.pasteIntoActive();
}

void Window::refreshSpaces()
{
    virtualSpaces.reloadAll();
}

void Window::unselectSpaces()
{
    virtualSpaces.unselectAll();
}

bool Window::dropFolder(String& path)
{
    FolderManager* folder = dropTarget(*this);
    if (!folder)
        return false;
    wchar_t name[ItemIDList::nameSize];
    // The path is assigned before it is tested: with a folder that has no parsing name, the caller
    // gets false and an empty path, while without any folder its path is left alone.
    path = String(folder->getParsingName(name));
    return !path.isEmpty();
}

void Window::dropItems(ArrayHeap<ItemIDList>& items, Array<String>& targets, const ItemIDList& parent, bool,
                       DWORD effect)
{
    // The folder is looked up again from the cursor instead of being remembered from dropFolder,
    // so both calls should come from the same drop, with the cursor in the same place.
    FolderManager* folder = dropTarget(*this);
    if (!folder)
        return;
    // Move is tested first and wins when both bits are set: an effect of 3 (copy 1 plus move 2)
    // moves the items and does not copy them.
    if (effect & DROPEFFECT_MOVE)
        folder->moveItems(items, targets, parent);
    else if (effect & DROPEFFECT_COPY)
        folder->copyItems(items, targets, parent);
}

// ---- Designs, decoration packages and decorations.

BasePackage* Window::shownDesign()
{
    return room ? room->getDesign() : nullptr;
}

int Window::listDesigns(ArrayHeap<String>& names)
{
    if (!design)
        return -1;
    SCList<Design::Package>& list = design->getPackages();
    // The array gets its full length before the loop, because names are assigned into existing
    // places. If it cannot be resized, the answer is -1, the same as for no shown design.
    if (!names.resize(*list.getCountRef()))
        return -1;
    // Null when there is no room or the room has no design. No list element equals it, so
    // shownIndex keeps its -1.
    const Design::Package* shown = room ? room->getDesign() : nullptr;
    int index = 0, shownIndex = -1;
    // The position in the list is the index that switchDesign takes back. With three designs and
    // the second one shown, the names fill places 0 to 2 and the answer is 1. Any reordering for
    // display must keep these numbers.
    for (SCList<Design::Package>::Node* node = list.getHead(); node; node = node->next, ++index) {
        *names.at(index) = node->element->getName();
        if (node->element == shown)
            shownIndex = index;
    }
    return shownIndex;
}

void Window::listDecorationPackages(ArrayHeap<WindowCommands::MenuPackage>& packages)
{
    if (!decoManager)
        return;
    SCList<DecoManager::Package>& list = decoManager->getPackages();
    if (!packages.resize(*list.getCountRef()))
        return;
    int index = 0;
    // List order matters here as well: addDecoration finds the package by walking the same list to
    // the same index.
    for (SCList<DecoManager::Package>::Node* node = list.getHead(); node; node = node->next, ++index) {
        WindowCommands::MenuPackage& entry = *packages.at(index);
        entry.name = node->element->getName();
        entry.category = node->element->getCategory();
        entry.categoryId = node->element->getCategoryId();
        entry.hasMenuName = node->element->hasStyleGroup();
        // This depends on the room shown now, so the entries have to be listed again after a room
        // change.
        entry.addable = node->element->canAddToRoom(room);
    }
}

void Window::switchDesign(int index)
{
    if (design)
        if (Design::Package* chosen = nthOf(design->getPackages(), index))
            changeDesign(chosen);
}

void Window::deleteDesign(BasePackage* package)
{
    // An unchecked downcast: the caller must pass a design's package, as a decoration's package
    // would be misread here.
    if (design && package)
        design->deleteDesign(static_cast<Design::Package*>(package));
}

void Window::deleteDecorationPackage(BasePackage* package)
{
    // The same holds the other way round: only a decoration's package may be passed.
    if (decoManager && package)
        decoManager->deletePackage(static_cast<DecoManager::Package*>(package));
}

void Window::addDecoration(int index)
{
    if (room && decoManager)
        if (DecoManager::Package* package = nthOf(decoManager->getPackages(), index))
            placeDecoration(room, package);
}

// The parameter hides the window's own room member, so the whole method works on the room it is
// given, which need not be the shown one.
void Window::placeDecoration(Room* room, BasePackage* base)
{
    DecoManager::Package* package = static_cast<DecoManager::Package*>(base);
    if (!room || !room->getEntityManager() || !package)
        return;
    // The word class is required: Wallpaper names both a class and a value within Functions, and
    // the plain name would mean the value, as it does in the next line.
    typedef class DecoManager::Functions::Wallpaper Frame;
    const bool frame = package->getFunctions().getDefinition(DecoManager::Functions::Wallpaper) != nullptr;
    String picture;
    // The picture is asked for before anything is added, so cancelling the dialog or choosing a
    // file that is no picture leaves the room unchanged.
    if (frame) {
        DecorationRoom* owner = DecorationRoom::get(room);
        // The file dialog is owned by the window that the room's own data names, not by this one.
        // If none is found it opens without an owner.
        DecorationWindow* window = owner ? DecorationWindow::get(owner->getWindow()) : nullptr;
        if (!DialogTools::askOpenFile(nullptr, picture, window ? window->getOwnerHandle() : nullptr, 0,
                                      Frame::getFileFilter()) ||
            !Frame::isPictureFile(picture.getText()))
            return;
    }
    SCList<BaseEntity>::Node* node = room->getEntityManager()->addDecoration(package, true, true, nullptr, 5);
    // Other packages are finished once added. A null node means there is no decoration to give a
    // picture to, so the choice of file is dropped.
    if (!frame || !node)
        return;
    Decoration* placed = static_cast<Decoration*>(node->element);
    // findInstance takes a bit mask of kinds, so the kind number has to go through kindBit first.
    if (FuncInstInterface* found = placed->getFunctions().findInstance(FunctionManager::kindBit(DecoManager::Functions::Wallpaper))) {
        static_cast<Frame::Instance*>(found)->showPicture(picture);
        // The picture is set after addDecoration has returned, so nothing saved during that call
        // can include it; this save has to stay behind showPicture.
        if (room->getSettings())
            room->getSettings()->save(true);
    }
}

void Window::removeDecoration(Decoration* decoration)
{
    if (decoration)
        decoration->remove();
}

// The numbers in this method and the four after it are command ids that the decoration's
// runCommand must know. They go through commandOnSelection, so one click can change many
// decorations.
void Window::toggleFixation(Decoration* decoration)
{
    commandOnSelection(*this, decoration, 30714);
}

void Window::growDecoration(Decoration* decoration)
{
    commandOnSelection(*this, decoration, 30715);
}

void Window::shrinkDecoration(Decoration* decoration)
{
    commandOnSelection(*this, decoration, 30716);
}

void Window::resetDecorationSize(Decoration* decoration)
{
    commandOnSelection(*this, decoration, 30717);
}

void Window::putDecorationOnFloor(Decoration* decoration)
{
    commandOnSelection(*this, decoration, 30730);
}

void Window::chooseStyle(Decoration* decoration, int index)
{
    if (decoration)
        decoration->selectStyle(index, &envMap);
}

void Window::changeDecorationPackage(Decoration* decoration, int index)
{
    if (room && decoration)
        room->getEntityManager()->changeDecoPackage(decoration, index);
}

void Window::openLightSettings(Decoration* decoration, int light)
{
    if (decoration)
        decoration->openLightDialog(light, this);
}

void Window::passCommand(Decoration* decoration, int command)
{
    // Unlike the size and fixation commands, this one reaches the functions of this decoration
    // alone, whatever else is selected.
    if (decoration)
        decoration->getFunctions().onCommand(command, this);
}

// The picture frames marked to fly to take the camera, or give it back.
void Window::wallpaperCamera(bool take)
{
    DecoManager::Functions::Wallpaper::Instance::takeCamera(room, take);
}

// ---- The menu bar and standby.

bool Window::hasMenuBar()
{
    return menu != nullptr;
}

bool Window::isMenuBarOpen()
{
    // Open means "not closed": any state of the menu bar other than closed counts.
    return menu && !menu->isClosed();
}

void Window::menuBarLeftDown()
{
    if (menu)
        menu->onLeftButtonDown();
}

void Window::menuBarLeftUp()
{
    if (menu)
        menu->onLeftButtonUp();
}

void Window::menuBarRightDown()
{
    if (menu)
        menu->onRightButtonDown();
}

void Window::menuBarRightUp()
{
    if (menu)
        menu->onRightButtonUp();
}

bool Window::menuBarTakesContextMenu()
{
    return menu && menu->onContextMenu();
}

void Window::clickPopups()
{
    // The popups belong to the dialog registry, not to the menu bar, so they are reached even in a
    // window without one.
    if (dialog)
        dialog->clickPopups(this);
}

void Window::wake()
{
    standby.wake();
}

void Window::requestFrame()
{
    standby.requestFrame();
}

// ---- Dialogs, web pages and quitting.

void Window::openRoomSettings(Room* shown)
{
    if (dialog && shown)
        dialog->openRoomSettings(this, shown);
}

void Window::renameRoom(Room* renamed)
{
    if (dialog && renamed)
        dialog->openRename(renamed, this);
}

void Window::renameDecorationPackage(BasePackage* package)
{
    // The isDecoration test makes the downcast valid: a design's package is ignored here instead
    // of being misread.
    if (dialog && package && package->isDecoration())
        dialog->openRename(static_cast<DecoManager::Package*>(package), this);
}

void Window::renameDesign(BasePackage* package)
{
    if (dialog && package)
        dialog->openRename(static_cast<Design::Package*>(package), this);
}

void Window::editDesign(const String& designName)
{
    if (dialog)
        dialog->openCreateDesign(this, 1, designName);
}

void Window::createDesign()
{
    if (dialog)
        dialog->openCreateDesign(this, 0, String());
}

void Window::editDecorationPackage(BasePackage* package)
{
    if (dialog && package)
        dialog->openCreateDecoration(this, package, 1);
}

void Window::createDecoration()
{
    // A new decoration has no package yet, so null goes with mode 0, while editDecorationPackage
    // refuses null.
    if (dialog)
        dialog->openCreateDecoration(this, nullptr, 0);
}

void Window::renameItem(void* item)
{
    // A cast from void does not adjust the address. The pointer must have been stored as a
    // FolderManager::Item pointer; one stored as a derived type could point to the wrong place.
    if (dialog && item)
        dialog->openRename(static_cast<FolderManager::Item*>(item), this);
}

void Window::openNewRoom()
{
    if (dialog)
        dialog->openNewRoom(this);
}

void Window::openCameraControl()
{
    if (dialog)
        dialog->openCameraControl(this);
}

void Window::openGlobalSettings()
{
    if (dialog)
        dialog->openGlobalSettings(this);
}

void Window::openPerformance()
{
    if (Dialog::Performance* performance = dialog ? dialog->createPerformance() : nullptr)
        performance->open(this);
}

void Window::openShare(int mode)
{
    if (dialog)
        dialog->openShare(this, mode);
}

void Window::openScreenshot()
{
    if (dialog)
        dialog->openSubmitScreenshot(this);
}

void Window::openQuickGuide()
{
    // The guide's page opens in a popup of the dialog registry, while openWebPage hands its
    // address to the shell.
    if (dialog)
        dialog->openPopupQuickGuide(Quorvel::webPage(L"/page-miniquickguide_1.php"), this);
}

void Window::openInfo()
{
    if (dialog)
        dialog->openInfo(this);
}

void Window::openWebPage(const String& page)
{
    // The slash is added here, so pages are named without it: "news.php" becomes "/news.php", and
    // "/news.php" would get two.
    shellOpen(Quorvel::webPage(String(L"/").concatString(page).getText()));
}

void Window::openSuggestionPage()
{
    // The signed pages do not need the dialog registry, so this works in a window that has none.
    SignedPages::open(SignedPages::suggestion);
}

void Window::openErrorReportPage()
{
    SignedPages::open(SignedPages::errorReport);
}

bool Window::browserBlocksExit()
{
    return dialog && dialog->browserBlocksExit();
}

void Window::quit()
{
    // A popup menu tracked further down this thread's stack would keep the main loop from
    // seeing the quit.
    EndMenu();
    // The main object and the dialogs are each optional; the quit message below is posted whether
    // or not they exist.
    if (quorvel)
        quorvel->requestQuit();
    if (dialog)
        dialog->closeAll();
    // This goes to the queue of the calling thread, so quit has to run on the thread of the main
    // loop. It returns at once, and the loop ends later, when it takes the message out.
    PostQuitMessage(0);
}
