// The window's neighbours as far as they are built: the room's view, faces and camera, the
// decoration packages, quitting, web pages and standby. Operations of parts not yet built
// (folder and icon operations, virtual spaces, menu-bar buttons, dialogs, decorations'
// functions) do nothing and answer 0 here.
#include "shell/WindowParts.h"

#include "shell/Quorvel.h"
#include "shell/Window.h"
#include "shell/WindowCommands.h"
#include "shell/MenuBar.h"

#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "dialogs/Dialog.h"
#include "rooms/Room.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomMesh.h"

#include "core/ArrayHeap.h"
#include "platform/OSVersion.h"
#include "render/SwapChain.h"
#include "scene/EntityManager.h"

#include <shellapi.h>

namespace {

WindowParts defaultParts;
// The point of the last room-face question, for a view turned towards it.
vec3d facePoint(0.0f, 0.0f, 0.0f);

bool isGameOpen()
{
    return Room::Camera::isGameOpen && Room::Camera::isGameOpen();
}

} // namespace

WindowParts* Window::parts = &defaultParts;

void WindowParts::act(Window& window, Action action, int argument)
{
    Room* room = window.getRoom();
    switch (action) {
    case setViewFace:
        if (room)
            room->setView(argument / 2, argument % 2, vec3d(0.0f, 0.0f, 0.0f));
        break;
    case setViewFaceAtPoint:
        if (room)
            room->setView(argument / 2, argument % 2, facePoint);
        break;
    case cameraFreeFloor:
        if (room && room->getCamera())
            room->getCamera()->setMode(1, nullptr);
        break;
    case moveCameraToMenuPosition:
        if (room && room->getCamera() && !isGameOpen())
            room->getCamera()->setPreset(argument);
        break;
    case quit:
        if (quorvel)
            quorvel->requestQuit();
        if (dialog)
            dialog->closeAll();
        PostQuitMessage(0);
        break;
    case openSuggestionPage:
    case openErrorReportPage:
        if (quorvel) {
            const String page = action == openSuggestionPage ? quorvel->suggestionPage() : quorvel->errorReportPage();
            ShellExecuteW(nullptr, L"open", page.getText(), nullptr, nullptr, SW_SHOWNORMAL);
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
    // Virtual spaces: reloads and the selection of every space.
    case spacesRefresh:
        window.getVirtualSpaceManager().reloadAll();
        break;
    case spacesUnselectAll:
        window.getVirtualSpaceManager().unselectAll();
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
        if (!view || !view->entities)
            return 0;
        const Window::CursorState& cursor = window.getCursorState();
        const vec3d& eye = view->camera.position;
        const float reach = view->camera.viewDistance;
        vec3d end(eye.x + cursor.pickDirection.x * reach, eye.y + cursor.pickDirection.y * reach,
                  eye.z + cursor.pickDirection.z * reach);
        return view->pickRay(0, view->camera.position, end, nullptr, 0, nullptr, argument, false).kind != 0 ? 1 : 0;
    }
    case roomFace: {
        if (!room || !room->getMesh() || !view)
            return Room::noSurface;
        vec3d point;
        int face = Room::noSurface;
        if (!room->getMesh()->intersectRay(view->camera.position, window.getCursorState().pickDirection, &point,
                                           nullptr, nullptr, &face, nullptr))
            return Room::noSurface;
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
    case isWindowsXP:
        return OSVersion::instance().isWindowsXP() ? 1 : 0;
    case roomCount:
        return roomManager ? roomManager->getRoomCount() : 0;
    case cameraGreyed:
        if (argument == 6 && !Room::Camera::hasUserPosition1())
            return 1;
        if (argument == 7 && !Room::Camera::hasUserPosition2())
            return 1;
        return room && room->getCamera() && room->getCamera()->isPreset(argument) ? 1 : 0;
    case packageAddable:
        return 1;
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

bool WindowParts::dropFolder(Window&, String&)
{
    return false;
}

void WindowParts::dropItems(Window&, ArrayHeap<ItemIDList>&, Array<String>&, const ItemIDList&, bool) {}

void WindowParts::openWebPage(const String& page)
{
    const String address = String(L"http://").concatString(Quorvel::webHost()).concatChar(L'/').concatString(page);
    ShellExecuteW(nullptr, L"open", address.getText(), nullptr, nullptr, SW_SHOWNORMAL);
}

void WindowParts::contextDesign(Window&) {}

int WindowParts::listDesigns(Window&, ArrayHeap<String>&)
{
    return -1;
}

void WindowParts::listDecorationPackages(Window& window, ArrayHeap<WindowCommands::MenuPackage>& packages)
{
    if (!decoManager)
        return;
    SCList<DecoManager::Package>& list = decoManager->getPackages();
    if (!packages.resize(*list.getCountRef()))
        return;
    int index = 0;
    for (SCList<DecoManager::Package>::Node* node = list.getHead(); node; node = node->next, ++index) {
        WindowCommands::MenuPackage& entry = *packages.at(index);
        entry.name = node->element->getName();
        entry.category = node->element->getCategory();
        entry.categoryId = node->element->getCategoryId();
        entry.hasMenuName = node->element->hasStyleGroup();
        entry.addable = ask(window, packageAddable, index) != 0;
    }
}
