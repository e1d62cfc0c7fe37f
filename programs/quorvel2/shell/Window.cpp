// The program window: creation over the work area, the scene's start, destruction and the
// window procedure.
#include "shell/Window.h"

#include "base/Control.h"
#include "base/LanguageManager.h"
#include "base/Modal.h"
#include "shell/Quorvel.h"
#include "shell/WindowManager.h"
#include "shell/MenuBar.h"
#include "shell/WindowDrop.h"
#include "shell/WindowNotify.h"
#include "shell/WindowSelection.h"
#include "shell/WindowSwitch.h"

#include "decorations/DecoManager.h"
#include "decorations/Design.h"
#include "dialogs/Dialog.h"
#include "items/IconManager.h"
#include "rooms/Room.h"
#include "rooms/RoomSettings.h"
#include "resources/WindowResources.h"

#include "nature/InsectSystem.h"
#include "platform/ModuleInstance.h"
#include "platform/SystemTray.h"
#include "platform/WndProc.h"
#include "render/DirectGraphics.h"
#include "scene/EntityManager.h"
#include "scene/PhysicsManager.h"
#include "core/StartupSteps.h"

#include <shlobj.h>

#include <limits.h>

namespace {

const int programIcon = 184;
const int environmentMapSize = 64;
const int milkGlassSize = 256;
// The installer's commands, sent as WM_SETTINGCHANGE while its mutex exists.
const WPARAM rescanDesigns = 0xFFFD;
const WPARAM reloadDecorations = 0xFFFE;
const WPARAM quitProgram = 0xFFFF;
const wchar_t installerMutex[] = L"QuorvelSetup";

// The mutex is looked up by name: opening it works only while some process still holds it. The
// handle is closed at once, because a handle kept here would keep the named object alive and this
// would go on answering true after the installer had ended.
bool installerRunning()
{
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, installerMutex);
    if (!mutex)
        return false;
    CloseHandle(mutex);
    return true;
}

// timeGetTime uses the WINAPI calling convention, so a plain function stands between it and the
// plain function pointer Window::clock.
DWORD systemClock()
{
    return timeGetTime();
}

} // namespace

DWORD (*Window::clock)() = systemClock;

namespace {

// The decorations reach the windows through this wherever windows are linked in.
[[maybe_unused]] const bool decorationHookSet =
    (DecorationWindow::of = [](Window* window) -> DecorationWindow* { return window; }, true);

} // namespace

// Each early return leaves a partly built object, so every pointer starts null and the destructor
// tests what it needs. The room passed in only supplies the name; the room field stays null until
// setRoom. INT_MIN in lastCursorPos equals no real cursor position, and -1 in physicsPausedUntil
// means that no pause runs.
Window::Window(Room* shownRoom)
    : standby(this, this), lastCursorPos{INT_MIN, INT_MIN}, lastSnapshot(0), milkGlassActive(0),
      milkGlassRefresh(0), refreshForced(0), physicsPausedUntil(-1), designFont(nullptr), renderView(nullptr),
      loadingScreen(nullptr),
      snapshotView(nullptr), room(nullptr), menu(nullptr), envMap(this, EnvMap::kindDynamic, false), envMapTimer(-1),
      envMapCost(0.0f), sizeChanged(0), firstFramePresented(0), virtualSpaces(this), glow(this),
      changeNotify(new ChangeNotify()), pressPos{0, 0}, dragLatch(0), messagePoint{0, 0}, messagePointSet(0), stillSince(0), wallpaperMode(0),
      heldMenuShown(0), inputHandlerCount(0), objectTooltipOwner(nullptr), cursorTooltipOwner(nullptr),
      cursorTooltipPos{-1, -1}, dropMark(0), dropMarkUsed(0), selection(nullptr), drop(nullptr),
      folderSide(nullptr), windowSwitch(nullptr)
{
    menuContext.clear();
    if (!shownRoom)
        return;
    // One name serves three purposes: detectMonitor looks the monitor up by it, it becomes part of
    // the waiting picture's path, and it makes the window class name distinct per monitor. The
    // path format puts no separator between the folder and the name.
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
    // The screen was added before the window existed, but showing it needs the handle, so this
    // waits until createWindow has succeeded. The same holds for joining the clipboard chain
    // below.
    loadingScreen->show(hWnd, LanguageManager::getText(L"PleaseWait"));
    startViewer(hWnd);
    addInputHandler(this);
}

// The order matters: parts that use the view, the handle or the input handlers go first, then the
// view is detached from the device, then the Win32 window is destroyed. Any of these parts may be
// null when the constructor returned early or no view was attached.
Window::~Window()
{
    // No dialog keeps a window that goes.
    if (dialog)
        dialog->forgetWindow(this);
    // Virtual spaces: closed while the input handlers and tooltips still exist.
    virtualSpaces.clear();
    deleteInputParts();
    room = nullptr;
    if (loadingScreen)
        windowManager->getLoadingProgress().removeScreen(loadingScreen);
    loadingScreen = nullptr;
    delete windowSwitch;
    windowSwitch = nullptr;
    if (renderView) {
        // The GDI copy is given back while snapshotTexture still exists; the texture itself is
        // released further down.
        renderView->releaseGdiCopy(snapshotTexture);
        if (renderView->entities && renderView->entities->physics)
            renderView->entities->physics->shutdown();
    }
    delete menu;
    menu = nullptr;
    milkGlass.release();
    envMap.release();
    selectTexture.release();
    snapshotTexture.release();
    if (designFont)
        UserInterface::UIFont::getShared().release(designFont);
    designFont = nullptr;
    // Leaving the clipboard chain needs a living handle, so it comes before destroyWindow.
    if (hWnd)
        stopViewer(hWnd);
    glow.release();
    if (renderView) {
        D3D::Device* device = D3D::getDevice();
        // The main swap chain stays with the device and only loses its callback interface, which
        // would otherwise point at a deleted window. An additional swap chain is removed from the
        // device's list as a whole.
        if (renderView == device->getMainSwapChain())
            renderView->setInterface(nullptr);
        else
            for (D3D::Device::SwapChainNode* node = device->firstSwapChainNode(); node; node = node->next)
                if (node->element == renderView) {
                    // The loop ends right after the removal, so next is not read from a removed
                    // node.
                    device->removeSwapChain(node);
                    break;
                }
    }
    destroyWindow(false);
    renderView = nullptr;
    // Deleted after destroyWindow, because onShellNotification uses it without a null test for as
    // long as the window can receive messages.
    delete changeNotify;
}

String Window::className(const String& deviceName)
{
    return String().format(L"%s - %s", quorvel->getProductName().getText(), deviceName.getText());
}

// The lookup result is stored even when it is empty; an empty record is the sign that no monitor
// bears this name.
bool Window::detectMonitor()
{
    monitor = WinShell::Multimonitor::instance().findByDeviceName(name);
    return !monitor.isEmpty();
}

bool Window::registerWindowClass()
{
    windowClass = WNDCLASSW();
    // Without CS_DBLCLKS Windows sends no double-click messages to the window.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = WinShell::WndProc::windowProcedure;
    windowClass.hInstance = moduleInstance;
    windowClass.hIcon = LoadIconW(moduleInstance, MAKEINTRESOURCEW(programIcon));
    windowClass.hCursor = control ? control->getCursor() : nullptr;
    // The null brush paints nothing. WM_ERASEBKGND goes on to DefWindowProcW after paintFromCopy,
    // and a real brush would wipe out the picture just painted.
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    return registerClass(className(name)) != 0;
}

// A child window is placed in its parent's client coordinates, while workRect is in screen
// coordinates. For example, with the shell window's client origin at (-1920, 0) and a work area
// starting at (0, 0), the corner becomes (1920, 0).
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
    // Qualified on purpose: the plain name would call this class's own update, which is the
    // per-frame step.
    WinShell::Window::update();
    const LONG_PTR extended = GetWindowLongPtrW(hWnd, GWL_EXSTYLE);
    // A child inherits right-to-left layout from its parent, and then its client x coordinates run
    // from the right edge. The bit is removed so that x runs from the left, and the window is
    // repainted because its content was laid out mirrored.
    if (extended & WS_EX_LAYOUTRTL) {
        SetWindowLongPtrW(hWnd, GWL_EXSTYLE, extended & ~LONG_PTR(WS_EX_LAYOUTRTL));
        InvalidateRect(hWnd, nullptr, TRUE);
    }
    return true;
}

void Window::fitToMonitor()
{
    const POINT corner = workAreaOrigin();
    // SWP_NOZORDER makes the null insert-after handle meaningless, so the stacking order stays. A
    // changed size comes back as WM_SIZE, which requests the device reset.
    SetWindowPos(hWnd, nullptr, corner.x, corner.y, monitor.workRect.right - monitor.workRect.left,
                 monitor.workRect.bottom - monitor.workRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A null view is allowed: it is still passed to the snapshot view and the waiting screen, so
// neither keeps the former one, and the rest is skipped.
void Window::attachSwapChain(D3D::Device::SwapChain* view)
{
    renderView = view;
    snapshotView.setSwapChain(view);
    if (loadingScreen)
        loadingScreen->setView(&snapshotView);
    if (!view)
        return;
    envMap.create(view, EnvMap::modeCopyLevels, environmentMapSize, 1);
    if (view->entities && view->entities->physics) {
        view->entities->physics->init(128, 16, 128, false);
        view->entities->physics->setGravity(vec3d(0.0f, 0.0f, 9.81f));
    }
    if (windowManager)
        windowManager->initMaterials(view);
}

// Has to follow attachSwapChain, as it returns at once without a view, and also setRoom, since
// without a room the activation is left out.
void Window::initScene()
{
    if (!renderView)
        return;
    menu = new Window::Menu(renderView, this, 3);
    if (InsectSystem* insects = renderView->insects) {
        StructTexture& texture = insects->getTexture();
        texture.loadResource(String(L"Butterflies"), String(L"png"), IDR_BUTTERFLIES, -1, -1, nullptr, 2,
                             D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, false);
        texture.bleedIntoTransparent();
        insects->settings.atlasGrid = intvec2d(10, 1);
    }
    createInputParts();
    // On the first run the menu bar opens by itself, after the input parts have been made.
    if (quorvel && quorvel->isFirstRun())
        menu->open(true);
    StartupSteps::step(L"menu, insects, input");
    if (room)
        room->activate(vec3d(0.0f, 0.0f, 3.1f));
    // The first frame that shows the frosted glass refreshes it in full; a refresh here would
    // render the whole scene once more before the first frame.
    milkGlass.create(milkGlassSize, milkGlassSize);
    // Virtual spaces: the captions' font.
    virtualSpaces.createFont();
    StartupSteps::step(L"space font");
}

void Window::enableMenuBar()
{
    if (room)
        room->refreshMesh();
    if (menu)
        menu->setEnabled(true);
}

void Window::refreshMenuTexts()
{
    if (menu)
        menu->setTexts(true);
}

// The windowSwitch pointer doubles as the lock: while it is set, both this and changeDesign
// refuse, so a room change and a design change can't overlap. On false nothing was started and the
// release and delete flags have no effect.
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

// Only stores the picture and leaves the screen open; hideWaitingScreen closes it.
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

void Window::createSelectionTexture(const Color& colour)
{
    selectTexture.create(String(L"SelectTexture"), 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    selectTexture.fill(colour, 0, true);
}

// The first call obtains a face from the shared fonts; later calls set up the same face again, so
// a pointer from getDesignFont stays the same. Both branches use the values in arguments, so a
// change there reaches both. Style bits 7 (binary 111) become 3, and the weight is 400 whatever
// the style.
void Window::setDesignFont(const String& face, int size, uint32_t styleBits)
{
    UserInterface::UIFont::Face::Arguments arguments;
    arguments.name = face;
    arguments.weight = 400;
    arguments.flags = styleBits & ~uint32_t(4);
    arguments.fixedAdvance = -1.0f;
    arguments.haloOffset = vec2d(0.0f, 0.0f);
    arguments.haloExponent = 0.3f;
    arguments.backgroundColour = Color();
    if (designFont)
        designFont->create(size, arguments);
    else
        designFont = UserInterface::UIFont::getShared().create(face, size, arguments.weight, arguments.flags,
                                                               arguments.fixedAdvance, arguments.haloOffset,
                                                               arguments.haloExponent, arguments.backgroundColour);
}

// The result tells whether the command was known, not whether something was rescanned: with design
// or decoManager null it is still true, and the message is answered with 0.
bool Window::onInstallerCommand(WPARAM command)
{
    // Rescans: rooms, icons and decorations keep the packages whose files are still there.
    if (command == rescanDesigns) {
        if (design)
            design->rescan();
    } else if (command == reloadDecorations) {
        if (decoManager)
            decoManager->rescan();
    } else if (command == quitProgram) {
        if (dialog)
            dialog->closeAll();
        // Only posts WM_QUIT to this thread's queue; the program goes on until a message loop
        // fetches it.
        PostQuitMessage(0);
    } else {
        return false;
    }
    return true;
}

// Setting changes are broadcast for many reasons, so nothing is refreshed unless the system icons
// really changed. The placement is updated before the folder and the spaces are read again.
void Window::onSettingChange()
{
    if (!room || !ports.folder->systemIconsChanged())
        return;
    ports.folder->updateIconPlacement();
    ports.folder->refreshFolder();
    ports.folder->refreshSpaces();
}

void Window::onTrayCallback(LPARAM mouseMessage)
{
    if (mouseMessage == WM_CONTEXTMENU || mouseMessage == WM_RBUTTONUP) {
        if (windowManager)
            windowManager->showTrayMenu();
    } else if (mouseMessage == WM_LBUTTONDBLCLK) {
        // Posted rather than sent, so that the tray callback returns before the settings command
        // runs.
        PostMessageW(hWnd, WM_COMMAND, WindowManager::commandSettings, 0);
    }
}

void Window::onShellNotification(UINT message, WPARAM wParam, LPARAM lParam)
{
    LPITEMIDLIST* lists = nullptr;
    LONG event = 0;
    // wParam and lParam are the shared memory handle and process id of the notification, not
    // pointers. The item lists are valid only until the unlock, so post runs before it and must
    // not hold on to these pointers. The second list can be null, as many events concern one item.
    HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(wParam), static_cast<DWORD>(lParam), &lists,
                                            &event);
    if (!lock)
        return;
    changeNotify->post(static_cast<int>(message), lists ? lists[0] : nullptr, lists ? lists[1] : nullptr, event);
    SHChangeNotification_Unlock(lock);
}

// A changed clipboard: the spaces, then the room's icons, refresh their cut and copied marks.
void Window::onClipboardChange(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWCLIPBOARD) {
        virtualSpaces.onClipboardChange();
        if (room && room->getIconManager())
            room->getIconManager()->refreshClipboardState();
    }
    // Both chain messages are handed on, also when the marks were refreshed; otherwise the viewers
    // further down the chain would miss the change.
    passOnChainMessage(message, wParam, lParam);
}

// Input messages are offered first and end here when handled. In the switch, break leads on to
// DefWindowProcW, while return keeps the message from it.
LRESULT Window::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(window))
        return DefWindowProcW(window, message, wParam, lParam);
    LRESULT inputResult = 0;
    if (handleInputMessage(message, wParam, lParam, inputResult))
        return inputResult;
    switch (message) {
    case WM_SIZE:
        // WM_SIZE already arrives while the window is being created, possibly before there is a
        // device. A minimised window has no usable client size. The reset is only requested here,
        // not carried out inside the message.
        if (D3D::getDevice()->isCreated() && wParam != SIZE_MINIMIZED) {
            windowManager->requestDeviceReset();
            sizeChanged = 1;
        }
        break;
    case WM_SETFOCUS:
        // Gaining the focus ends a running physics pause early: mode 2 makes the bodies active and
        // places every entity again. Without a room only the pause mark is cleared.
        if (physicsPausedUntil != -1) {
            if (room)
                roomHooks->setPhysicsMode(room, 2);
            physicsPausedUntil = -1;
        }
        break;
    case WM_PAINT:
    case WM_ERASEBKGND:
        // Before the first presented frame there is no picture to copy. DefWindowProcW still
        // follows and validates the region, so WM_PAINT does not keep coming back.
        if (D3D::getDevice()->isReady() && renderView && firstFramePresented)
            renderView->paintFromCopy(snapshotTexture);
        break;
    case WM_SETTINGCHANGE:
        // While the installer's mutex exists, wParam is read as a command, and a value that is
        // none goes to DefWindowProcW without refreshing icons. Otherwise two cases are left out:
        // a wallpaper change with a null lParam, and wParam 24. A wallpaper change with a non-null
        // lParam does reach onSettingChange.
        if (installerRunning()) {
            if (onInstallerCommand(wParam))
                return 0;
        } else if (!((wParam == SPI_SETDESKWALLPAPER && lParam == 0) || wParam == 24)) {
            onSettingChange();
        }
        break;
    case WM_SETCURSOR:
        SetCursor(control ? control->getCursor() : nullptr);
        // TRUE ends the cursor handling; DefWindowProcW would set the class cursor over the one
        // just chosen.
        return TRUE;
    case WM_DRAWCLIPBOARD:
    case WM_CHANGECBCHAIN:
        onClipboardChange(message, wParam, lParam);
        break;
    case SystemTray::callbackMessage:
        onTrayCallback(lParam);
        break;
    default:
        // Each watch slot has its own message number, from firstMessage up to but not including
        // firstMessage + slotCount. The number is passed on so that post can tell the slots apart.
        if (message >= ChangeNotify::firstMessage && message < ChangeNotify::firstMessage + ChangeNotify::slotCount)
            onShellNotification(message, wParam, lParam);
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
