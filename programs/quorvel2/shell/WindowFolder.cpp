// The window's side of the folder models: notification slots through the window's change
// notifications, the drop handler, the pointer state and the projection of item anchors.
#include "shell/WindowFolder.h"

#include "base/GlobalSettings.h"
#include "shell/WindowDrop.h"
#include "shell/WindowNotify.h"
#include "shell/WindowSelection.h"

#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "dialogs/Dialog.h"
#include "rooms/Room.h"

#include "render/SwapChain.h"
#include "scene/SubEntity.h"

#include <shlobj.h>

#include <string.h>

// Answers the folder models from the window's current state and passes their requests on to the
// window's parts, such as the change notifications, the drop handler, the menu context and the
// view. Nothing is cached here, so each call reads the state anew. A slot from takeNotifySlot goes
// back through freeNotifySlot, and the methods here that use the drop handler or the view first
// check that it exists.
int Window::FolderSide::takeNotifySlot(FolderManager* model)
{
    return window->getChangeNotify().registerFolder(model);
}

void Window::FolderSide::freeNotifySlot(int message)
{
    // Zero stands for no slot, so a model that holds none may still call this.
    if (message)
        window->getChangeNotify().unregisterFolder(message);
}

void Window::FolderSide::forgetDropped()
{
    if (window->getDrop())
        window->getDrop()->clearDroppedItems();
}

bool Window::FolderSide::takeDroppedItem(const ItemIDList& item)
{
    // Without a drop handler no item counts as dropped here.
    return window->getDrop() && window->getDrop()->takeDroppedItem(item);
}

void Window::FolderSide::resetPointerState()
{
    window->resetPointerState();
}

FolderRoom* Window::FolderSide::getRoom()
{
    return window->getRoom();
}

bool Window::FolderSide::offerHover()
{
    InputContext context = window->makeInputContext();
    return window->offer(&GrabInterface::onHover, context);
}

bool Window::FolderSide::pickObject(const vec3d& start, vec3d& end, const void*& owner)
{
    D3D::Device::SwapChain* view = window->getSwapChain();
    if (!view)
        return false;
    // Message code 0: the object met hears the hover; the window goes with the message.
    const EntityPickResult hit = view->pickRay(0, start, end, nullptr, 0, window, 0, false);
    // The owner is written only for a hit of kind 1 that has an object; after false it still holds
    // the caller's old value.
    if (hit.kind != 1 || !hit.hit)
        return false;
    owner = hit.hit->owner;
    return true;
}

void Window::FolderSide::setMenuObject(FolderManager* folder, void* item, Decoration* body)
{
    MenuContext& context = window->getMenuContext();
    context.folder = folder;
    context.item = item;
    // Folder and item are replaced even by null, but a null body leaves the decoration and its
    // package as they were.
    if (body) {
        context.decoration = body;
        context.decorationPackage = body->getDecoPackage();
    }
}

bool Window::FolderSide::isDialogWindow(HWND other)
{
    // The program's dialogs are top-level windows of this process other than the program windows.
    DWORD process = 0;
    // GA_ROOT climbs from a child control to its top-level window, so a button inside a dialog
    // counts as the dialog. A null handle ends in false.
    HWND top = other ? GetAncestor(other, GA_ROOT) : nullptr;
    if (!top || top == GetAncestor(window->getHandle(), GA_ROOT))
        return false;
    // If the window has vanished by now, process keeps its 0, which does not match this process.
    GetWindowThreadProcessId(top, &process);
    return process == GetCurrentProcessId();
}

bool Window::FolderSide::isCoveredBySpace(const vec3d& point)
{
    // Virtual spaces: a panel between the camera and the point covers it.
    return !window->getVirtualSpaceManager().isPointUnobstructed(point);
}

bool Window::FolderSide::projectToBackBuffer(const vec3d& point, vec2d& pixel)
{
    D3D::Device::SwapChain* view = window->getSwapChain();
    RECT client;
    if (!view || !GetClientRect(window->getHandle(), &client))
        return false;
    matrix3d viewProjection;
    viewProjection.multiply(view->camera.view, view->camera.projection);
    // The projection overwrites its vector, so it works on a copy of the caller's point.
    vec3d p = point;
    // The screen size is the client area's, so the resulting pixel is relative to that size.
    p.projectToScreen(viewProjection, intvec2d(client.right - client.left, client.bottom - client.top));
    // A point with no positive depth is refused, and pixel stays unchanged for it.
    if (p.z <= 0.0f)
        return false;
    pixel.set(p.x, p.y);
    return true;
}

bool Window::FolderSide::showsFileExtensions()
{
    SHELLFLAGSTATE settings;
    // SHGetSettings fills just the fields named by the mask; clearing first gives the flag a
    // defined value of 0 if nothing is written.
    memset(&settings, 0, sizeof settings);
    SHGetSettings(&settings, SSF_SHOWEXTENSIONS);
    return settings.fShowExtensions != 0;
}

bool Window::FolderSide::opensFoldersInSpaces()
{
    // Missing settings count as the option being off.
    return globalSettings && globalSettings->subFolderVirtualSpace != 0;
}

void Window::FolderSide::openRenameDialog(RenameInterface* object)
{
    // The request is dropped silently when there is no dialog object.
    if (dialog)
        dialog->openRename(object, window);
}
