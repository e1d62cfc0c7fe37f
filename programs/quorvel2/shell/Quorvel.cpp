// The main object: start-up, shut-down, the shut-down guard and the program's identity.
#include "shell/Quorvel.h"

#include "base/Control.h"
#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"
#include "base/Modal.h"
#include "shell/Processing.h"
#include "shell/Singletons.h"
#include "shell/WindowManager.h"

#include "decorations/DecoManager.h"
#include "decorations/Design.h"
#include "dialogs/Dialog.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomManager.h"

#include "core/Date.h"
#include "core/DebugLog.h"
#include "core/MD5.h"
#include "core/StartupSteps.h"
#include "platform/AudioDevice.h"
#include "platform/Desktop.h"
#include "platform/HTTPClient.h"
#include "platform/MachineInfo.h"
#include "platform/ModuleInstance.h"
#include "platform/Multimonitor.h"
#include "platform/OSVersion.h"
#include "platform/Registry.h"
#include "platform/ServiceSettings.h"
#include "platform/ShellServices.h"
#include "platform/SingleInstance.h"
#include "render/DirectGraphics.h"

#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>

// Carries the program from entry to exit on the main thread, while a lowest-priority guard thread
// owns a hidden window that receives the log-off query. runProgram takes the desktop over step by
// step, enters the main loop and ends in shutDown, which the failures after the guard thread's
// start also go through. The two threads meet in the atomic quit flag, which ends the main loop,
// and in the guard thread's stop request, which lets the log-off answer go out. The page requests
// stand apart: each fetches the client address, derives a check from it and fills a path.
Quorvel* quorvel = nullptr;

const wchar_t Quorvel::registryKeyName[] = L"Quorvel 2.0";
const wchar_t Quorvel::userIdValue[] = L"UserID";
const wchar_t Quorvel::clientKeyKey[] = L"ClientKey";
const wchar_t Quorvel::defaultClientKey[] = L"Kq7Xv2Lm9Tz4Rb8Nc3Wp6Hd1Fs5Gy0Ja";

namespace {

const wchar_t guardClassName[] = L"ShutdownOverwatch";
// Start-up waits this long for the shell's desktop windows.
const int shellWaitSeconds = 60;

} // namespace

// The constructing thread's id is kept as the main thread's, and requestQuit and afterCrash
// compare against it, so the object must be made on the thread that will run the main loop.
Quorvel::Quorvel()
    : quit(0), registryKey(WinShell::openProgramKey(registryKeyName, false, HKEY_CURRENT_USER)), showCommand(0),
      guardThread(this, 0), guardWindow(nullptr), version(L"2.08"), productName(L"Quorvel"), shellWindow(nullptr),
      firstRun(0), wallpaperTaken(0), windowFlag(1), mainThreadId(GetCurrentThreadId()), shutDownDone(0)
{
    dataFolder = WinShell::getFolderPath(CSIDL_APPDATA);
    dataFolder.addText(L"\\");
    dataFolder.append(productName);
    dataFolder.addText(L"\\");
    const Date& built = ::getBuildDate();
    buildDate.format(L"%02i.%02i.%04i", built.getDay(), built.getMonth(), built.getYear());
    // A key that does not open without being created marks a first run. The key has to exist
    // before createUserId, which writes into it; runProgram later uses firstRun to turn autostart
    // on.
    if (!registryKey) {
        registryKey = WinShell::openProgramKey(registryKeyName, true, HKEY_CURRENT_USER);
        firstRun = 1;
        createUserId();
    }
    // Creates only the last folder level. When the folder already exists the call fails, and the
    // result is ignored.
    CreateDirectoryW(dataFolder.getText(), nullptr);
    ProgramHost::instance = this;
}

Quorvel::~Quorvel()
{
    if (ProgramHost::instance == this)
        ProgramHost::instance = nullptr;
    WinShell::closeRegistryKey(registryKey);
}

String Quorvel::getUserId() const
{
    // The value is stored as 64 raw bytes, 32 UTF-16 units without a terminator, so the 33rd
    // element is there to end the text.
    wchar_t buffer[33] = {};
    WinShell::queryRegistryValue(registryKey, userIdValue, buffer, 64);
    buffer[32] = 0;
    return String(buffer);
}

// Joins local time, adapter address and processor name, and stores the MD5 of that text as
// hexadecimal digits, so the parts themselves are not in the registry value.
void Quorvel::createUserId()
{
    BYTE address[6];
    WinShell::getMacAddress(address);
    String text = formatLocalTime();
    text.append(WinShell::formatMacAddress(address));
    wchar_t processor[256] = {};
    // One wide character less than the buffer is offered, which keeps the last element zero
    // whatever the length of the name.
    WinShell::readRegistryValue(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                L"ProcessorNameString", processor, sizeof processor - sizeof(wchar_t));
    text.addText(processor);
    const String identifier = md5Hex(text);
    uint8_t bytes[64] = {};
    // Each digit is split low byte first: 'a' (0x0061) becomes the bytes 61 00. That is the memory
    // layout of wchar_t on Windows, so getUserId can read the bytes straight back as text.
    for (int i = 0; i < 32 && i < identifier.getLength(); ++i) {
        const wchar_t unit = identifier.getText()[i];
        bytes[2 * i] = uint8_t(unit);
        bytes[2 * i + 1] = uint8_t(unit >> 8);
    }
    WinShell::setRegistryValue(registryKey, userIdValue, bytes, 64, REG_BINARY);
}

void Quorvel::setAutostart(bool on)
{
    WinShell::setAutostart(productName.getText(), on, HKEY_CURRENT_USER);
    WinShell::setStartupShortcut(productName.getText(), on);
}

void Quorvel::refreshMenuTexts()
{
    if (windowManager)
        windowManager->refreshMenuTexts();
}

const StructTexture* Quorvel::getEmptyIconPicture()
{
    return windowManager ? &windowManager->getEmptyIconTexture() : nullptr;
}

String Quorvel::webPage(const wchar_t* path)
{
    return String(L"http://").concatString(webHost()).concatText(path);
}

String Quorvel::clientKey()
{
    return ServiceSettings::getText(clientKeyKey, defaultClientKey);
}

// The three parts are joined without separators in a fixed order, and a change of any part or of
// the order gives another digest.
String Quorvel::requestCheck(const String& key, const String& userId, const String& address)
{
    String text = key;
    text.append(userId);
    text.append(address);
    const String digest = md5Hex(text);
    // Only a prefix is sent: a digest starting with 3fa9 gives the check 3fa. The length test
    // keeps a shorter digest from being read past its end.
    return String(digest.getText(), digest.getLength() < 3 ? digest.getLength() : 3, false, false);
}

// The format must take exactly three strings, in the order key, identifier, check. The address
// itself does not appear in the path; it only enters the check.
String Quorvel::identityPath(const wchar_t* format, const String& address) const
{
    const String key = clientKey();
    const String userId = getUserId();
    const String check = requestCheck(key, userId, address);
    return String().format(format, key.getText(), userId.getText(), check.getText());
}

// Passing a client lets its owner end a waiting address fetch by stopping that client. With an
// empty address the check is computed from key and identifier alone.
String Quorvel::withIdentity(const wchar_t* format, Network::HTTPClient* via)
{
    const String ipPath(L"/ip.php");
    // A failed fetch leaves the address empty; the request goes out all the same.
    const String address = via ? via->getText(ipPath) : Network::HTTPClient::requestText(webHost(), ipPath);
    return identityPath(format, address);
}

String Quorvel::newsRequestPath(const String& request, int language, Network::HTTPClient* via)
{
    const String path = withIdentity(L"/index.php?page=getnews_%s%s%s", via);
    // The finished path goes in as an argument, not as the format, so a percent sign inside it is
    // not interpreted again. Request "all" with language 2 ends in "&req=all&lang=2".
    return String().format(L"%s&req=%s&lang=%i", path.getText(), request.getText(), language);
}

String Quorvel::newsIdRequestPath(Network::HTTPClient* via)
{
    return withIdentity(L"/index.php?page=getnewsid_%s%s%s", via);
}

// Returns a complete address with scheme and host, unlike the two news functions, which return
// only the path.
String Quorvel::versionRequestAddress(Network::HTTPClient* via)
{
    return String(L"http://").concatString(webHost()).concatString(withIdentity(L"/page-getversion_%s%s%s.php", via));
}

String Quorvel::errorReportPage(Network::HTTPClient* via)
{
    return String(L"http://")
        .concatString(webHost())
        .concatString(withIdentity(L"/page-submit-bug_%s%s%s.php", via));
}

String Quorvel::suggestionPage(Network::HTTPClient* via)
{
    return String(L"http://")
        .concatString(webHost())
        .concatString(withIdentity(L"/page-submit-suggestion_%s%s%s.php", via));
}

void Quorvel::giveDesktopBack()
{
    Desktop& desktop = Desktop::instance();
    desktop.showIcons();
    desktop.restoreBackgroundColor();
    desktop.restoreWallpaper();
    desktop.writeTileWallpaper();
}

void Quorvel::afterCrash()
{
    if (!quorvel)
        return;
    // A worker's crash leaves the main thread drawing with the objects a shut-down frees.
    if (GetCurrentThreadId() == quorvel->mainThreadId)
        quorvel->shutDown();
    else
        quorvel->quit.store(1);
}

void Quorvel::requestQuit()
{
    if (GetCurrentThreadId() == mainThreadId && dialog)
        dialog->closeAll();
    // The main loop tests the flag between pumping and drawing, so a quit raised by a dispatched
    // message still skips that turn's frame.
    quit.store(1);
}

bool Quorvel::findShellWindow()
{
    Desktop& desktop = Desktop::instance();
    desktop.findWindows();
    const bool background = globalSettings && globalSettings->showDesktopBackground;
    shellWindow = background ? desktop.hWndSysListView : desktop.hWndShellDLL;
    // Covers both a null handle and one whose window is gone. shellWindow keeps the handle just
    // found even when the answer is false.
    return shellWindow && IsWindow(shellWindow);
}

void Quorvel::hideDesktopIcons()
{
    // Missing settings count as the setting being off, so the take-over goes ahead.
    if (globalSettings && globalSettings->showDesktopBackground)
        return;
    Desktop::instance().disableActiveDesktop();
    StartupSteps::step(L"active desktop off");
    Desktop::instance().hideIcons();
}

void Quorvel::takeOverWallpaper()
{
    if (globalSettings && globalSettings->showDesktopBackground)
        return;
    wallpaperTaken = 1;
    if (windowFlag == 0)
        Desktop::instance().removeWallpaper();
    if (OSVersion::instance().isWindows8())
        Desktop::instance().setBackgroundColor(0xFF800080u);
}

void Quorvel::restoreDesktopIcons()
{
    Desktop::instance().showIcons();
    // Undoes the colour set in takeOverWallpaper, so reversing that method needs this call as well
    // as restoreWallpaper.
    if (OSVersion::instance().isWindows8())
        Desktop::instance().restoreBackgroundColor();
}

void Quorvel::restoreWallpaper()
{
    Desktop::instance().restoreWallpaper();
    Desktop::instance().writeTileWallpaper();
}

// Restoring first and hiding second lets one sequence serve both directions: with the setting on,
// the hide and take-over calls return at once; with it off, they act on a restored desktop. The
// shell window is chosen first because reparentWindows needs it at the end.
void Quorvel::applyDesktopBackground()
{
    findShellWindow();
    restoreDesktopIcons();
    restoreWallpaper();
    hideDesktopIcons();
    takeOverWallpaper();
    if (windowManager)
        windowManager->reparentWindows(shellWindow);
}

int Quorvel::runProgram(HINSTANCE instance, int show)
{
    // Set before the guard thread starts, because that thread registers its class and creates its
    // window with this handle.
    moduleInstance = instance;
    showCommand = show;
    StartupSteps::openLog(L"QUORVEL_DEBUG_LOG");
    StartupSteps::step(L"entry");
    // Leaves before OLE and the guard thread are started, so this exit needs no shutDown, unlike
    // the later ones.
    if (SingleInstance::instance().acquire())
        return -1;
    InitCommonControls();
    OleInitialize(nullptr);
    guardThread.start(THREAD_PRIORITY_LOWEST);
    if (languageManager)
        languageManager->start();
    StartupSteps::step(L"language");
    if (firstRun)
        setAutostart(true);
    // The camera takes its positions and speed from the settings, so they must be loaded first.
    if (globalSettings) {
        globalSettings->load();
        Room::Camera::takeUserPositions(*globalSettings);
        Room::Camera::speed = globalSettings->cameraVelocity;
    }
    if (control)
        control->setCursor(1);
    StartupSteps::step(L"settings");
    Desktop::instance().waitForShell(shellWaitSeconds);
    StartupSteps::step(L"shell found");
    if (!findShellWindow()) {
        Modal::messageBoxKeys(nullptr, L"ShellWndNotFound", L"ShellWndNotFoundHL", MB_ICONINFORMATION);
        shutDown();
        return -1;
    }
    hideDesktopIcons();
    StartupSteps::step(L"desktop icons hidden");
    WinShell::Multimonitor::instance().refresh();
    StartupSteps::step(L"shell windows");
    if (design)
        design->loadDesigns();
    StartupSteps::step(L"designs");
    if (decoManager)
        decoManager->loadDecorations();
    StartupSteps::step(L"decorations");
    if (!roomManager || !roomManager->loadRooms()) {
        shutDown();
        return -1;
    }
    StartupSteps::step(L"rooms");
    // The constructor sets this flag to 1, and takeOverWallpaper removes the wallpaper only at 0,
    // so it has to be cleared before the next call.
    setNoWindow(0);
    takeOverWallpaper();
    if (!windowManager || !windowManager->start()) {
        shutDown();
        return -1;
    }
    WinShell::refreshAutostart(productName.getText(), HKEY_CURRENT_USER);
    if (globalSettings)
        globalSettings->apply();
    StartupSteps::step(L"settings applied");
    // A log-off during start-up has already set the quit flag by now; the loop then pumps once and
    // returns without drawing a frame.
    if (processing)
        processing->mainLoop();
    shutDown();
    return 0;
}

void Quorvel::shutDown()
{
    // Failed starts, the normal end and afterCrash all lead here. The flag is set before any work,
    // so a crash halfway through does not start the sequence again.
    if (shutDownDone)
        return;
    shutDownDone = 1;
    quit.store(1);
    if (dialog)
        dialog->closeAll();
    if (windowManager)
        windowManager->stopWindows();
    if (roomManager)
        roomManager->shutdown();
    if (windowManager)
        windowManager->release();
    // Must come before Singletons::destroy, which deletes the settings object.
    if (globalSettings)
        globalSettings->save();
    restoreDesktopIcons();
    restoreWallpaper();
    Audio::instance.shutdown();
    // The main object is not among those deleted, so the guard members used below stay valid. The
    // graphics device is released afterwards and so still exists while the singletons are
    // destroyed.
    Singletons::destroy();
    D3D::Device* device = D3D::getDevice();
    if (device->isCreated()) {
        device->releaseAll();
        DirectGraphics::instance().shutdown();
    }
    OleUninitialize();
    // Rooms and settings are saved by now, so the log-off query waiting in guardWindowProc may be
    // answered. An idle guard sits in GetMessageW and would not notice the request, hence the
    // posted message that wakes it.
    guardThread.stop(false, 0);
    if (guardWindow)
        PostMessageW(guardWindow, WM_USER, 0, 0);
    guardThread.terminate();
    DebugLog::close();
}

int Quorvel::run(Thread* thread, int)
{
    WNDCLASSW windowClass = {};
    windowClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = guardWindowProc;
    windowClass.hInstance = moduleInstance;
    windowClass.lpszClassName = guardClassName;
    RegisterClassW(&windowClass);
    // A top-level window placed off screen and not shown. A message-only window would not do,
    // since those do not receive broadcast messages such as the log-off query.
    const HWND window = CreateWindowExW(0, guardClassName, L"", WS_OVERLAPPEDWINDOW, -1000, -1000, 50, 50, nullptr,
                                        nullptr, moduleInstance, nullptr);
    if (window) {
        // The window procedure is static and finds the thread, whose stop request it waits for,
        // through this slot.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(thread));
        guardWindow = window;
        MSG message;
        // GetMessageW returns 0 for WM_QUIT and -1 on an error; the comparison ends the loop for
        // both.
        while (!thread->isStopRequested() && GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Windows lets only the creating thread destroy a window, and the class can be
        // unregistered only once its windows are gone.
        DestroyWindow(window);
    }
    UnregisterClassW(guardClassName, moduleInstance);
    return 0;
}

LRESULT CALLBACK Quorvel::guardWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_QUERYENDSESSION: {
        typedef BOOL(WINAPI * CreateReason)(HWND, LPCWSTR);
        typedef BOOL(WINAPI * DestroyReason)(HWND);
        // The block-reason functions exist from Windows Vista on. Looking them up at run time lets
        // the program load on older systems, where both pointers stay null and are skipped.
        const HMODULE user32 = LoadLibraryW(L"user32");
        CreateReason createReason =
            user32 ? reinterpret_cast<CreateReason>(reinterpret_cast<void*>(GetProcAddress(user32, "ShutdownBlockReasonCreate"))) : nullptr;
        DestroyReason destroyReason =
            user32 ? reinterpret_cast<DestroyReason>(reinterpret_cast<void*>(GetProcAddress(user32, "ShutdownBlockReasonDestroy"))) : nullptr;
        if (createReason)
            createReason(window, L"Saving room settings...");
        if (quorvel)
            quorvel->requestQuit();
        const Thread* thread = reinterpret_cast<const Thread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Holds the answer back, polling every 50 ms, while the main thread leaves its loop and
        // saves. This thread handles no messages meanwhile, so the main thread must not use
        // SendMessage on this window before it requests the stop.
        while (thread && !thread->isStopRequested())
            Sleep(50);
        if (destroyReason)
            destroyReason(window);
        if (user32)
            FreeLibrary(user32);
        return TRUE;
    }
    case WM_USER:
        PostQuitMessage(0);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
