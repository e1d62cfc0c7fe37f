// The shell's side of the host interfaces that the rooms, the decoration functions and the
// dialogs define: each call reaches the window, the window manager or the program. Without a
// window manager they answer as a program without windows.
#include "dialogs/DialogHost.h"
#include "functions/FunctionHost.h"
#include "rooms/RoomHost.h"
#include "shell/Quorvel.h"
#include "shell/Window.h"
#include "shell/WindowManager.h"

#include "platform/Window.h"

namespace {

class ShellRoomHost : public RoomHost
{
public:
    void setRoom(Window* window, Room* room) override { window->setRoom(room); }
    D3D::Device::SwapChain* getView(Window* window) override { return window->getSwapChain(); }
    String getName(Window* window) override { return window->getName(); }
    bool isSwitching(Window* window) override { return window->isSwitching(); }
    bool changeRoom(Window* window, Room* room, bool releaseCurrent, bool deleteCurrent) override
    {
        return window->changeRoom(room, releaseCurrent, deleteCurrent);
    }
    bool changeDesign(Window* window, BasePackage* design) override { return window->changeDesign(design); }
    void applyDesign(Window* window, const Design::Package& design) override { window->applyDesign(design); }
    void deleteLoadingImage(Window* window) override { window->deleteLoadingImage(); }
    void coverWithPopup(Window* window, WinShell::Window& popup) override
    {
        const RECT rect = window->getRect();
        popup.createPopup(rect.left, rect.top, rect.right, rect.bottom, window->getHandle());
    }

    bool createWindowForRoom(Room* room) override { return windowManager && windowManager->createWindowForRoom(room); }
    Window* findWindow(const String& name) override
    {
        return windowManager ? windowManager->findWindowByName(name) : nullptr;
    }
    Window* getPrimaryWindow() override { return windowManager ? windowManager->getPrimaryWindow() : nullptr; }
    int getWindowCount() override { return windowManager ? windowManager->getWindowCount() : 0; }
    bool removeWindow(Window* window) override { return windowManager && windowManager->removeWindow(window); }
    void requestRemoveWindow(Window* window) override
    {
        if (windowManager)
            windowManager->requestRemoveWindow(window);
    }
    Room* getScheduledRoom() override { return windowManager ? windowManager->getScheduledRoom() : nullptr; }
    void scheduleRoomAction(Room* room, int ms) override
    {
        if (windowManager)
            windowManager->scheduleRoomAction(room, ms);
    }

};

class ShellFunctionHost : public FunctionHost
{
public:
    void wake(Window* window) override { window->getStandby().wake(); }
    EntityManager::SubEntity* getMenuMesh(Window* window) override { return window->getMenuContext().mesh; }
    void setMenuMesh(Window* window, EntityManager::SubEntity* mesh) override { window->getMenuContext().mesh = mesh; }
    void clearMenuContext(Window* window) override { window->getMenuContext().clear(); }
    UserInterface::UIFont::Face* getDesignFont(Window* window) override { return window->getDesignFont(); }
    void requestDelEmptyPiles(Window* window) override
    {
        if (windowManager)
            windowManager->requestDelEmptyPiles(window);
    }
};

class ShellDialogHost : public DialogHost
{
public:
    HWND getHandle(Window* window) override { return window->getHandle(); }
    void wake(Window* window) override { window->getStandby().wake(); }
    void requestEnvMapUpdate(Window* window) override { window->requestEnvMapUpdate(); }
    const WinShell::Multimonitor::Monitor& getMonitor(Window* window) override { return window->getMonitor(); }
    Room* getRoom(Window* window) override { return window->getRoom(); }
    D3D::Device::SwapChain* getView(Window* window) override { return window->getSwapChain(); }

    int getWindows(DynArray<Window*>& windows) override
    {
        int count = 0;
        if (!windowManager)
            return 0;
        for (SCList<Window>::Node* node = windowManager->getWindows().getHead(); node; node = node->next) {
            Window** slot = windows.at(count);
            if (!slot)
                break;
            *slot = node->element;
            ++count;
        }
        return count;
    }
    bool isDeviceResetPending() override { return windowManager && windowManager->isDeviceResetPending(); }
    void requestDeviceReset() override
    {
        if (windowManager)
            windowManager->requestDeviceReset();
    }
    void setBloom(bool on) override
    {
        if (windowManager)
            windowManager->setBloom(on);
    }
    WinShell::Multimonitor& refreshMonitors() override { return WindowManager::calls.refreshMonitors(); }

    String webPage(const wchar_t* path) override { return Quorvel::webPage(path); }
    String getProductName() override { return quorvel ? quorvel->getProductName() : String(); }
    String getVersion() override { return quorvel ? quorvel->getVersion() : String(); }
    String getDateText() override { return quorvel ? quorvel->getDateText() : String(); }
};

ShellRoomHost roomHost;
ShellFunctionHost functionHost;
ShellDialogHost dialogHost;

} // namespace

RoomHost* RoomHost::instance = &roomHost;
FunctionHost* FunctionHost::instance = &functionHost;
DialogHost* DialogHost::instance = &dialogHost;
