// The shell's side of the desktop items: the program services they ask for, the window that
// shows a room, and the virtual spaces' link to the program windows. Each is in place before
// the program starts.
#include "items/FolderManager.h"
#include "items/IconManager.h"
#include "items/ItemHost.h"
#include "items/VirtualSpaceManager.h"

#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "base/Control.h"
#include "shell/Quorvel.h"
#include "shell/Window.h"
#include "shell/WindowFolder.h"
#include "shell/WindowManager.h"
#include "shell/WindowSelection.h"

#include "core/Camera.h"
#include "platform/DialogMenu.h"
#include "render/SwapChain.h"

namespace {

// Connects the desktop items to the program through two stateless adapters, one for program
// services and one for windows. Item code calls them through the static pointers defined at the
// end, so it needs no knowledge of the shell's classes. The adapters look up the program's global
// objects at each call and test them for null, since those objects come and go during the run
// while the adapters have static lifetime. A request without its target does nothing or returns a
// neutral value.
class ProgramItemHost : public ItemHost
{
public:
    // Main sets quorvel to null after deleting it; a call from then on gets false.
    bool isQuitRequested() override { return quorvel && quorvel->isQuitRequested(); }

    void setCursor(int kind) override
    {
        if (control)
            control->setCursor(kind);
    }

    void deleteRoomOfFolder(FolderRoom* room) override
    {
        if (roomManager && room)
            roomManager->deleteRoom(room->getWindow(), room->asRoom(), true, false);
    }

    StructTexture* getEmptyIconTexture() override
    {
        return windowManager ? &windowManager->getEmptyIconTexture() : nullptr;
    }

    FolderWindow* folderSideOf(Window* window) override { return window ? window->getFolderSide() : nullptr; }
};

// The folder side of the window that shows the room.
FolderWindow* windowShowingRoom(FolderRoom* room)
{
    Window* window = room ? room->getWindow() : nullptr;
    return window ? window->getFolderSide() : nullptr;
}

// Each method accepts a null window. Queries then answer with null, false or a zero size, and
// commands are dropped, so item code can pass on whatever window it has.
class WindowSpaceLink : public VirtualSpaceManager::WindowLink
{
public:
    D3D::Device::SwapChain* getView(Window* window) override { return window ? window->getSwapChain() : nullptr; }

    const Camera* getCamera(Window* window) override
    {
        return window && window->getSwapChain() ? &window->getSwapChain()->camera : nullptr;
    }

    intvec2d getViewSize(Window* window) override
    {
        // The size comes from the back buffer, so without a swap chain there is none to report;
        // callers must expect 0 x 0.
        if (!window || !window->getSwapChain())
            return intvec2d(0, 0);
        const D3DPRESENT_PARAMETERS& parameters = window->getSwapChain()->presentParameters();
        return intvec2d(int(parameters.BackBufferWidth), int(parameters.BackBufferHeight));
    }

    InputContext makeContext(Window* window) override
    {
        // Without a window the base class builds the context, so callers get a context object in
        // both cases.
        return window ? window->makeInputContext() : WindowLink::makeContext(window);
    }

    void showTooltip(Window* window, TooltipInterface* owner) override
    {
        if (window)
            window->showObjectTooltip(owner);
    }

    void hideTooltip(Window* window, TooltipInterface* owner) override
    {
        // A null owner is dropped here, whereas showTooltip passes it on to the window.
        if (window && owner)
            window->hideObjectTooltip(owner);
    }

    void addInputHandler(Window* window, GrabInterface* handler) override
    {
        if (window)
            window->addInputHandler(handler);
    }

    void removeInputHandler(Window* window, GrabInterface* handler) override
    {
        if (window)
            window->removeInputHandler(handler);
    }

    void wake(Window* window) override
    {
        if (window)
            window->getStandby().wake();
    }

    bool isSelecting(Window* window) override
    {
        // Only the banding state counts; a selection object in another state answers false.
        return window && window->getSelection() && window->getSelection()->getState() == Window::Selection::banding;
    }

    void startSelection(Window* window) override
    {
        if (window && window->getSelection())
            window->getSelection()->begin();
    }

    const StructTexture* getGlassTexture(Window* window) override
    {
        return window ? window->getMilkGlass().resultTexture() : nullptr;
    }

    int trackMenu(Window* window, HMENU menu) override
    {
        POINT cursor;
        GetCursorPos(&cursor);
        HWND owner = window ? window->getHandle() : nullptr;
        // TPM_RETURNCMD asks for the chosen command's id as the return value instead of a
        // WM_COMMAND message, so the caller must act on the result itself. The cursor position
        // stays in screen coordinates, which popup menus use.
        return int(DialogMenu::trackPopup(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, owner, nullptr));
    }

    void setMenuTarget(Window* window, FolderManager* folder) override
    {
        if (window)
            window->getMenuContext().folder = folder;
    }

    FolderManager* getRoomFolder(Window* window) override
    {
        return window && window->getRoom() ? window->getRoom()->getIconManager() : nullptr;
    }

    void forgetSelection(Window* window) override
    {
        if (window && window->getSelection())
            window->getSelection()->cancel();
    }

    void deleteEmptyPiles(Window* window) override
    {
        // The work goes to the window manager as a request, so both the window and the manager
        // must exist.
        if (window && windowManager)
            windowManager->requestDelEmptyPiles(window);
    }
};

ProgramItemHost programHost;
WindowSpaceLink windowLink;

} // namespace

// This pointer and the two below refer to objects or functions with static storage duration;
// nobody may delete what they point to.
ItemHost* ItemHost::instance = &programHost;
FolderWindow* (*FolderManager::windowOfRoom)(FolderRoom* room) = windowShowingRoom;
VirtualSpaceManager::WindowLink* VirtualSpaceManager::link = &windowLink;
