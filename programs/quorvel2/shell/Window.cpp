// The program window: creation over the work area, the window procedure's first messages,
// and the frame.
#include "shell/Window.h"

#include "shell/Control.h"
#include "shell/LanguageManager.h"
#include "shell/Modal.h"
#include "shell/Quorvel.h"
#include "shell/WindowManager.h"
#include "shell/MenuBar.h"
#include "shell/WindowSwitch.h"

#include "rooms/Room.h"
#include "rooms/RoomSettings.h"

#include "platform/ModuleInstance.h"
#include "platform/WndProc.h"
#include "render/DirectGraphics.h"
#include "scene/EntityManager.h"
#include "scene/PhysicsManager.h"

namespace {

const int programIcon = 184;

} // namespace

Window::Window(Room* shownRoom)
    : standby(this, this), sizeChanged(0), firstFramePresented(0), renderView(nullptr), loadingScreen(nullptr),
      snapshotView(nullptr), room(nullptr), menu(nullptr), virtualSpaces(this), glow(this),
      windowSwitch(nullptr), milkGlassActive(0)
{
    if (!shownRoom)
        return;
    name = shownRoom->getSettings()->windowName;
    const String picturePath = String().format(L"%s%s.ls", quorvel->getAppDataFolder().getText(), name.getText());
    if (!detectMonitor()) {
        Modal::messageBoxKeys(nullptr, L"ErrorDetectMonitor", L"Error", MB_ICONINFORMATION);
        return;
    }
    loadingScreen = windowManager->getLoadingProgress().addScreen(picturePath);
    if (!loadingScreen) {
        Modal::messageBoxKeys(nullptr, L"ErrorLoadingProcess", L"Error", MB_ICONERROR);
        return;
    }
    if (!registerWindowClass()) {
        Modal::messageBoxKeys(nullptr, L"ErrorWindowClass", L"Error", MB_ICONERROR);
        return;
    }
    if (!createWindow()) {
        Modal::messageBoxKeys(nullptr, L"ErrorWindowCreate", L"Error", MB_ICONERROR);
        return;
    }
    quorvel->setNoWindow(1);
    loadingScreen->show(hWnd, LanguageManager::getText(L"PleaseWait"));
}

Window::~Window()
{
    room = nullptr;
    if (loadingScreen)
        windowManager->getLoadingProgress().removeScreen(loadingScreen);
    loadingScreen = nullptr;
    delete windowSwitch;
    windowSwitch = nullptr;
    delete menu;
    menu = nullptr;
    milkGlass.release();
    if (renderView) {
        renderView->releaseGdiCopy(snapshotTexture);
        if (renderView->entities && renderView->entities->physics)
            renderView->entities->physics->shutdown();
    }
    snapshotTexture.release();
    glow.release();
    if (renderView) {
        D3D::Device* device = D3D::getDevice();
        if (renderView == device->getMainSwapChain())
            renderView->setInterface(nullptr);
        else
            for (D3D::Device::SwapChainNode* node = device->firstSwapChainNode(); node; node = node->next)
                if (node->element == renderView) {
                    device->removeSwapChain(node);
                    break;
                }
    }
    destroyWindow(false);
    renderView = nullptr;
}

String Window::className(const String& deviceName)
{
    return String().format(L"%s - %s", quorvel->getProductName().getText(), deviceName.getText());
}

bool Window::detectMonitor()
{
    monitor = WinShell::Multimonitor::instance().findByDeviceName(name);
    return !monitor.isEmpty();
}

bool Window::registerWindowClass()
{
    windowClass = WNDCLASSW();
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = WinShell::WndProc::windowProcedure;
    windowClass.hInstance = moduleInstance;
    windowClass.hIcon = LoadIconW(moduleInstance, MAKEINTRESOURCEW(programIcon));
    windowClass.hCursor = control ? control->getCursor() : nullptr;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    return registerClass(className(name)) != 0;
}

POINT Window::workAreaOrigin() const
{
    POINT corner = {monitor.workRect.left, monitor.workRect.top};
    ScreenToClient(quorvel->getShellWindow(), &corner);
    return corner;
}

bool Window::createWindow()
{
    const POINT corner = workAreaOrigin();
    create(name, WS_CHILD | WS_VISIBLE, corner.x, corner.y, monitor.workRect.right - monitor.workRect.left,
           monitor.workRect.bottom - monitor.workRect.top, quorvel->getShellWindow(), nullptr, nullptr);
    if (!isWindow())
        return false;
    attach();
    show(quorvel->getShowCommand());
    WinShell::Window::update();
    const LONG_PTR extended = GetWindowLongPtrW(hWnd, GWL_EXSTYLE);
    if (extended & WS_EX_LAYOUTRTL) {
        SetWindowLongPtrW(hWnd, GWL_EXSTYLE, extended & ~LONG_PTR(WS_EX_LAYOUTRTL));
        InvalidateRect(hWnd, nullptr, TRUE);
    }
    return true;
}

void Window::fitToMonitor()
{
    const POINT corner = workAreaOrigin();
    SetWindowPos(hWnd, nullptr, corner.x, corner.y, monitor.workRect.right - monitor.workRect.left,
                 monitor.workRect.bottom - monitor.workRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::attachSwapChain(D3D::Device::SwapChain* view)
{
    renderView = view;
    snapshotView.setSwapChain(view);
    if (loadingScreen)
        loadingScreen->setView(&snapshotView);
    if (view && view->entities && view->entities->physics) {
        view->entities->physics->init(128, 16, 128, false);
        view->entities->physics->setGravity(vec3d(0.0f, 0.0f, 9.81f));
    }
}

void Window::initScene()
{
    if (!renderView)
        return;
    menu = new Window::Menu(renderView, this, 3);
    if (quorvel && quorvel->isFirstRun())
        menu->open(true);
    milkGlass.create(256, 256);
    if (room)
        room->activate(vec3d(0.0f, 0.0f, 3.1f));
}

void Window::enableMenuBar()
{
    if (menu)
        menu->setEnabled(true);
}

void Window::refreshMenuTexts()
{
    if (menu)
        menu->setTexts(true);
}

bool Window::changeRoom(Room* newRoom, bool releaseCurrent, bool deleteCurrent)
{
    if (windowSwitch || !newRoom)
        return false;
    windowSwitch = new Switch(this, newRoom, releaseCurrent, deleteCurrent);
    return true;
}

bool Window::changeDesign(BasePackage* newDesign)
{
    if (windowSwitch || !newDesign)
        return false;
    windowSwitch = new Switch(this, newDesign);
    return true;
}

void Window::renderAfterUi()
{
    if (windowSwitch)
        windowSwitch->draw(monitor.workRect.right - monitor.workRect.left,
                           monitor.workRect.bottom - monitor.workRect.top);
}

void Window::closeWaitingScreen()
{
    if (loadingScreen)
        loadingScreen->saveImage();
}

void Window::hideWaitingScreen()
{
    if (loadingScreen)
        loadingScreen->close();
}

void Window::deleteLoadingImage()
{
    if (loadingScreen)
        loadingScreen->deleteImage();
}

bool Window::isCursorOver() const
{
    POINT position;
    return GetCursorPos(&position) && WindowFromPoint(position) == hWnd;
}

void Window::update()
{
    if (standby.step())
        return;
    if (room)
        room->frameUpdate();
    // Menu bar and room switch: the interface layer steps the bar, the switch advances.
    if (renderView && renderView->userInterface)
        renderView->userInterface->update(0);
    if (windowSwitch && !windowSwitch->step()) {
        delete windowSwitch;
        windowSwitch = nullptr;
    }
    if (renderView)
        renderView->update(true);
}

void Window::render()
{
    if (!renderView || standby.skipFrame())
        return;
    renderView->makeCurrent();
    // Menu bar and room switch: the milk glass behind the bar while it shows.
    if ((menu && !menu->isClosed()) || windowSwitch) {
        milkGlass.update(*renderView, nullptr, milkGlassActive ? 3 : 1);
        milkGlassActive = 1;
    } else {
        milkGlassActive = 0;
    }
    renderView->render(0, true, false, 0, 0, false, false, false, true);
    renderView->present();
    renderView->requestCapture();
    if (!firstFramePresented) {
        firstFramePresented = 1;
        InvalidateRect(hWnd, nullptr, FALSE);
    }
}

void Window::periodicTasks() {}

void Window::renderBegin()
{
    if (D3D::Device::device)
        D3D::Device::device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0);
    if (room)
        room->render(true, false);
}

void Window::onIdle()
{
    // Menu bar: it follows the cursor while the window rests.
    if (menu && menu->isVisible())
        menu->update();
}

void Window::onState2() {}

void Window::onHidden() {}

void Window::onDeviceLost()
{
    if (renderView)
        renderView->releaseGdiCopy(snapshotTexture);
}

void Window::onDeviceRestored()
{
    if (menu)
        menu->relayout();
    sizeChanged = 0;
    standby.requestFrame();
}

LRESULT Window::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(window))
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_SIZE:
        if (D3D::getDevice()->isCreated() && wParam != SIZE_MINIMIZED) {
            windowManager->requestDeviceReset();
            sizeChanged = 1;
        }
        break;
    case WM_PAINT:
    case WM_ERASEBKGND:
        if (D3D::getDevice()->isReady() && renderView && firstFramePresented)
            renderView->paintFromCopy(snapshotTexture);
        break;
    case WM_SETCURSOR:
        SetCursor(control ? control->getCursor() : nullptr);
        return TRUE;
    // Menu bar: presses while it shows.
    case WM_LBUTTONDOWN:
        if (menu)
            menu->onLeftButtonDown();
        break;
    case WM_LBUTTONUP:
        if (menu)
            menu->onLeftButtonUp();
        break;
    case WM_CONTEXTMENU:
        if (menu)
            menu->onContextMenu();
        return -1;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
