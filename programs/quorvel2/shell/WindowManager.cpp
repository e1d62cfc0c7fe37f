// The window manager.
#include "shell/WindowManager.h"

#include "shell/GlobalSettings.h"
#include "shell/LanguageManager.h"
#include "shell/Modal.h"
#include "shell/Quorvel.h"
#include "shell/Window.h"

#include "items/FileImageManager.h"
#include "rooms/Room.h"
#include "rooms/RoomSettings.h"

#include "core/Timer.h"
#include "platform/AudioDevice.h"
#include "platform/ModuleInstance.h"
#include "platform/Window.h"
#include "render/DirectGraphics.h"

WindowManager* windowManager = nullptr;

WindowManager::WindowManager()
    : drawingPass(0), deviceResetRequested(0), waitingScreen(256, 247), shellRect{0, 0, 0, 0}
{
}

WindowManager::~WindowManager()
{
    windows.clear(true);
}

Window* WindowManager::findWindowByName(const String& name) const
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        if (node->element->getName().getLength() == name.getLength() &&
            wcscmp(node->element->getName().getText(), name.getText()) == 0)
            return node->element;
    return nullptr;
}

Window* WindowManager::getPrimaryWindow() const
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        if (node->element->isOnPrimaryMonitor())
            return node->element;
    return windows.getHead() ? windows.getHead()->element : nullptr;
}

Window* WindowManager::getWindowUnderCursor() const
{
    POINT cursor;
    if (!GetCursorPos(&cursor))
        return nullptr;
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next) {
        const RECT& rect = node->element->getMonitor().monitorRect;
        if (cursor.x >= rect.left && cursor.x <= rect.right && cursor.y >= rect.top && cursor.y <= rect.bottom)
            return node->element;
    }
    return nullptr;
}

int WindowManager::countActiveWindows() const
{
    int count = 0;
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        if (node->element->getStandby().getState() == Standby::active)
            ++count;
    return count;
}

bool WindowManager::removeWindow(Window* window)
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        if (node->element == window) {
            node->remove(true);
            return true;
        }
    return false;
}

void WindowManager::reparentWindows(HWND shellWindow)
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        SetParent(node->element->getHandle(), shellWindow);
}

void WindowManager::saveAllRooms(bool backup)
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next) {
        Room* room = node->element->getRoom();
        if (!room)
            continue;
        room->getSettings()->save(1);
        if (backup)
            room->getSettings()->backup();
    }
}

bool WindowManager::createWindowForRoom(Room* room)
{
    if (!room || findWindowByName(room->getSettings()->windowName))
        return false;
    Window* window = new Window(room);
    if (!window->isWindow()) {
        delete window;
        return false;
    }
    windows.append(window);
    window->setRoom(room);
    room->setWindow(window);
    D3D::Device* device = D3D::getDevice();
    if (device->isCreated()) {
        D3D::Device::SwapChainNode* node = device->addSwapChain(*window, window, viewFeatures);
        if (node)
            window->attachSwapChain(node->element);
        window->initScene();
        window->enableMenuBar();
        window->hideWaitingScreen();
    }
    return true;
}

void WindowManager::showStartError(Window* primary, const wchar_t* textKey)
{
    const RECT rect = primary->getRect();
    WinShell::Window popup;
    popup.createPopup(rect.left, rect.top, rect.right, rect.bottom, nullptr);
    Modal::messageBoxKeys(popup.getHandle(), textKey, L"Error", MB_OK);
}

bool WindowManager::createDevice(Window* primary)
{
    D3D::Device* device = D3D::getDevice();
    if (!device->create(*primary, primary, viewFeatures, false))
        return false;
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next) {
        Window* window = node->element;
        if (window == primary) {
            window->attachSwapChain(device->getMainSwapChain());
            continue;
        }
        D3D::Device::SwapChainNode* view = device->addSwapChain(*window, window, viewFeatures);
        if (view)
            window->attachSwapChain(view->element);
    }
    return true;
}

void WindowManager::initAudio(Window* primary)
{
    Audio::instance.init(16, primary->getHandle(), 1, DSSCL_PRIORITY, 44100);
    if (!Audio::instance.isInitialised())
        showStartError(primary, L"ErrorAudioDevice");
    Audio::instance.setActive(globalSettings && globalSettings->soundOutput != 0);
}

bool WindowManager::start()
{
    Window* primary = getPrimaryWindow();
    if (!primary || !primary->isWindow()) {
        Modal::messageBoxKeys(nullptr, L"ErrorPrimaryWindow", L"Error", MB_OK);
        return false;
    }
    trayIcon.add(primary->getHandle(), LoadIconW(moduleInstance, MAKEINTRESOURCEW(184)), quorvel->getProductName());
    trayMenu.reset();
    trayMenu.addItem(LanguageManager::getText(L"Settings"), commandSettings, 0);
    trayMenu.addSeparator();
    trayMenu.addItem(LanguageManager::getText(L"Info"), commandInfo, 0);
    trayMenu.addItem(LanguageManager::getText(L"Manual"), commandManual, 0);
    trayMenu.addSeparator();
    trayMenu.addItem(LanguageManager::getText(L"Exit"), commandExit, 0);

    if (!DirectGraphics::instance().init()) {
        showStartError(primary, L"ErrorDirect3D");
        return false;
    }
    if (!createDevice(primary)) {
        DirectGraphics::instance().shutdown();
        showStartError(primary, L"ErrorDirect3DDevice");
        return false;
    }
    initAudio(primary);
    if (FileImageManager* images = FileImageManager::instance())
    {
        images->createShortcutTexture();
        images->start();
    }
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        node->element->initScene();
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        node->element->enableMenuBar();
    waitingScreen.close();
    return true;
}

void WindowManager::processDeferred()
{
    if (deviceResetRequested) {
        D3D::getDevice()->reset(nullptr);
        deviceResetRequested = 0;
    }
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        node->element->periodicTasks();
}

void WindowManager::periodic()
{
    const int frame = Timer::frameCounter.load();
    if ((frame & 3) == 3 && quorvel) {
        RECT rect;
        if (GetWindowRect(quorvel->getShellWindow(), &rect))
            shellRect = rect;
    }
    if ((frame & 511) == 511)
        saveAllRooms(false);
    // Design rotation: the windows that show a room, counted in window order.
    if ((frame & 63) == 63) {
        int32_t shown = 0, index = 0;
        for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
            shown += node->element->getRoom() ? 1 : 0;
        for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
            if (Room* room = node->element->getRoom())
                room->update(index++, shown);
    }
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        node->element->update();
}

void WindowManager::renderAll()
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        node->element->render();
}

void WindowManager::stopWindows()
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        node->element->closeWaitingScreen();
}

void WindowManager::release()
{
    trayMenu.reset();
    trayIcon.remove();
    windows.clear(true);
    if (FileImageManager* images = FileImageManager::instance())
    {
        images->stop();
        images->releaseShortcutTexture();
    }
}
