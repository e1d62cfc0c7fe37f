// The previous desktop's main object: start-up and shut-down, the four-state main loop and the
// frame, the main window's procedure and commands, and the take-over of the shell's desktop.
#pragma once

#include "core/Language.h"
#include "core/String.h"
#include "platform/DialogHyperLink.h"
#include "platform/DialogMenu.h"
#include "platform/Multimonitor.h"
#include "platform/SystemTray.h"
#include "platform/Window.h"
#include "render/FrameCapture.h"
#include "render/StructTexture.h"
#include "render/UserInterface.h"

#include "workspace/Workspace.h"

#include <windows.h>

#include <atomic>
#include <stdint.h>

class Drop;
class Icon;
class QVCamera;
class QVMiniTutorial;
class Settings;
class VersionCheck;
class Wastebasket;
class DeskHost;

class Quorvel
{
public:
    // The main loop's states.
    enum LoopState { loopActive = 0, loopIdle = 1, loopRenderOnce = 2, loopAsleep = 3 };

    // Private messages of the main window.
    static const UINT messageTray = WM_USER + 1;
    static const UINT messageShellChange = WM_USER + 10;
    static const UINT messageRender = WM_USER + 11;
    static const UINT messageAddWallpaper = WM_USER + 13;
    static const UINT messageDeleteNamed = WM_USER + 14;
    static const UINT messageClearSelection = WM_USER + 15;

    // Window timers of the main window.
    enum Timer { timerIdle = 0, timerVisibility = 1, timerTutorial = 3, timerRightHeld = 4, timerHideIcons = 7, timerAdvert = 9 };

    // Menu commands handled here.
    enum Command {
        commandExit = 30000,
        commandKeyboardHelp = 30001,
        commandInfo = 30003,
        commandSettings = 30005,
        commandRename = 30007,
        commandTutorial = 30025,
        // The camera's panel, and its presets 0 to 7 from here on.
        commandCameraPanel = 30026,
        commandCameraPreset = 30027
    };

    static const int languageCount = 31;
    // Name, program pack and common pack of each language, in the order they are registered.
    static const Language::Pack languages[languageCount];

    // The dialogs a quit ends, by their place in modalDialogs.
    enum ModalDialog { dialogInfo = 0, dialogRename = 1, dialogKeyboard = 2, dialogCredits = 3 };

    // The info dialog's credits link: its open shows the credits dialog.
    class CreditsDialog : public DialogTools::HyperLink
    {
    public:
        BOOL openLink() override;
    };

    static const wchar_t windowClassName[];
    static const int iconResource = 184;

    // The defaults; makes the data folder.
    Quorvel();
    ~Quorvel();
    Quorvel(const Quorvel&) = delete;
    Quorvel& operator=(const Quorvel&) = delete;

    // "Quorvel".
    static const wchar_t* getProductName();
    // The maker's web host: the service setting "WebHost".
    static String getWebHost();

    // Start-up, main loop, shut-down: exitCode (0); -1 when another instance runs (nothing
    // initialised) or a start-up step failed (after free).
    int run(HINSTANCE instance, const wchar_t* commandLine, int showCommand);
    // The shut-down; every step tolerates a part that was never made. Runs once per run.
    void free();

    // The 31 languages registered, "MyLanguage" kept of the others, the stored choice made
    // current; on a first run the user's default language and the language dialog.
    void setupLanguages();
    // On a first run (no stored "Language"): the language dialog, whose OK stores the choice.
    void askLanguage();
    // The language's text of key; the missing-text marker when there is none.
    static String getText(const wchar_t* key);
    // A message box with the current language's texts of the two keys, through the modal seam.
    static int messageBoxKeys(HWND owner, const wchar_t* textKey, const wchar_t* captionKey, UINT type);

    // "Version" (REG_BINARY) as the 4-byte float of the version text.
    void writeVersion();
    // The stored "Version"; 0.0 when it is missing or not 4 bytes.
    float readStoredVersion() const;
    // The Run value (quoted path) and the Startup shortcut written (on) or deleted.
    void setAutostart(bool on);
    // Settings, separator, Info, MiniTutorial, Keyboard_Layout, separator, Exit.
    void buildTrayMenu();
    // Re-creates the two interface fonts from the settings' font record: the first without,
    // the second with flag 4.
    void setFonts();
    // The second font for a non-zero argument, else the first; null before setFonts.
    UserInterface::UIFont::Face* getFont(int second) const;

    // The desktop's cursor: 1 the arrow, 2 to 6 the program's cursors 215, 212, 213, 214 and
    // 248. Always the arrow while the dynamic mouse pointer is off; the current kind again
    // changes nothing; a kind outside 1 to 6 is kept but sets the cursor it had.
    void setCursor(int kind);
    // Opens the user manual of the current language (German, French, else English) in the
    // program's folder; a message box names the file when it cannot be opened.
    void showManual();
    // The manual's file: the program's folder and "Quorvel - <language>.chm".
    String manualPath() const;
    // The drag of icons out of the window: DRAGDROP_S_CANCEL while the cursor is over the
    // main window (the icons stay held in the room), else S_OK.
    HRESULT queryContinueDrag();
    // The drag-out step of an active frame: while the mouse carries an icon and the cursor is
    // off the main window and outside the settings and upload dialogs, dragOut. True when it
    // ran.
    bool dragOutStep();
    // The selected icons dragged out (preferred effect move, allowed move and copy). A drop
    // answered with copy or none, or a drag cancelled away from the window (Escape), puts the
    // held icons back and saves the layout; a move leaves them to the shell's notifications;
    // a drag cancelled over the window leaves them held. The drag's result; S_FALSE when no
    // drag could start.
    HRESULT dragOut();
    // The modal dialogs over the main window; an open one is brought to the front instead.
    void showInfo();
    void showCredits();
    void showKeyboardHelp();
    // The rename dialog of the icon picked last (nothing for any other object).
    void showRename();
    // The icon the rename dialog acts on; null when the object picked last is no icon.
    Icon* renameTarget() const;
    // The first start's language dialog over no window; its result (1 OK, 0 Cancel).
    int chooseLanguage();

    // Main loop (Part of the frame and the states).
    void mainLoop();
    bool activeFrame();
    bool idleTick();
    bool renderOnce();
    bool asleepStep();
    // 1: the version check with checkInterval (from the active frame, idle tick, asleep step).
    int periodicVersionCheck();
    // 1: a finished request's answer taken (the update dialog shown for a newer version while
    // "ShowNewVersion" is on); then, unless the setting is off, a request runs, or less than
    // interval ms passed since the last check, a new request to the maker's server starts on
    // a worker. The frame never waits for the server.
    int checkForNewVersion(int interval);
    // The version request's worker stopped and joined (shut-down).
    void stopVersionCheck();
    // Sends the render message to the main window (a frame before the sender goes on).
    void redraw();
    // A frame at the next idle tick (the idle ticks come quickly again).
    void requestRedraw();
    // Back to the active state.
    void wake() { loopState = loopActive; }
    void setPaused(int flag) { renderPaused = flag; }
    // 0 when WM_QUIT was met or the main window is gone.
    int pumpMessages();
    // 0 for WM_QUIT.
    int dispatchMessage(MSG& message);
    // One frame, unless nothing can be seen or drawn.
    void renderFrame();
    // fullScreenInFront and desktopVisible anew.
    void checkVisibility();
    // After the shell's desktop window vanished: the desktop given back, the new shell window
    // searched, the window made again under it. False when no shell window came.
    bool recreateWindow();
    void setAntialiasing(bool on);
    void setBloom(bool on);
    // The multisampling the "Antialiasing" switch asks for: two samples, else the fewest the
    // adapter offers, else its non-maskable mode; none without any. quality receives the
    // quality to pass with it.
    static D3DMULTISAMPLE_TYPE multisampling(DWORD& quality);

    // The main window's procedure and its handler.
    static LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The dialogs ended, the main window destroyed (its WM_DESTROY posts WM_QUIT).
    void closeAll();
    void showTrayMenu();

    // Placement and take-over.
    // The monitor list refreshed; multimonitor set for "Multimonitor" with several monitors,
    // else the stored monitor taken, or the primary one, which then becomes the stored one.
    void chooseMonitor();
    bool registerClass();
    bool createMainWindow();
    void fitToMonitor(int force);
    // That monitor (all monitors for null) becomes the one the window covers, then the window
    // is fitted to it again.
    void selectDisplay(const WinShell::Multimonitor::Monitor* record);
    void takeOverDesktop();
    void releaseDesktop();
    void switchWallpaperOff();
    void restoreWallpaper();
    // Looks for the shell's desktop window, shellSearchTries tries shellSearchPause ms apart;
    // true when shellWindow is a window.
    bool findShellWindow();

    // Crash protection's after-crash callback: the shell's icons and wallpaper back; on a
    // worker thread also the quit flag, which ends the main loop.
    static void afterCrash();
    bool isQuitRequested() const { return quit.load() != 0; }

    HWND getWindow() const { return window.getHandle(); }
    HWND getShellWindow() const { return shellWindow; }
    HKEY getRegistryKey() const { return workspace.getKey(); }
    const String& getDataFolder() const { return dataFolder; }
    const String& getVersion() const { return version; }
    const String& getFullVersion() const { return fullVersion; }
    int getLoopState() const { return loopState; }
    // The workspace's view of the program (settings, themes, cursor, loop).
    static Workspace::Host* workspaceHost();
    // The wastebasket: set up after the room, one frame's poll and return, shut down.
    void setUpWastebasket();
    void wastebasketFrame();
    void freeWastebasket();
    // The desk objects: restored after the room, their menu commands, saved and freed at the
    // shut-down. onDeskCommand: false for a command that is not theirs.
    void setUpDeskObjects();
    bool onDeskCommand(UINT id);
    void freeDeskObjects();
    // A shown desk object is busy (a picture board's change, or its next picture due).
    static bool deskObjectsBusy();
    static DeskHost* deskObjectsHost();

    // Test seams: the shell search's tries and pause, the monitor list's refresh, the clock.
    static int shellSearchTries;
    static DWORD shellSearchPause;
    static void (*refreshMonitors)();
    static DWORD(WINAPI* clock)();
    // The manual's open call (ShellExecuteW); tests replace it.
    static HINSTANCE(WINAPI* manualOpen)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                         LPCWSTR folder, INT show);

    HINSTANCE instance;
    int checkInterval;
    int checkFirstDelay;
    const wchar_t* commandLine;
    int showCommand;
    WinShell::Window window;
    HWND shellWindow;
    String version;
    String buildDate;
    String fullVersion;
    String productVersion;
    String dataFolder;
    RECT windowRect;
    RECT shellRect;
    HWND modalDialogs[4];
    // The info dialog's web page and e-mail links.
    DialogTools::HyperLink hyperLinks[2];
    CreditsDialog creditsDialog;
    // The version request running or finished but not yet taken; null before the first.
    VersionCheck* versionCheck;
    int exitCode;
    int loopState;
    Workspace workspace;
    SystemTray trayIcon;
    DialogMenu trayMenu;
    int redrawRequested;
    int ready;
    int wallpaperOffWanted;
    int wallpaperOffSuppressed;
    UserInterface::UIFont::Face* fonts[2];
    QVMiniTutorial* tutorial;
    QVCamera* camera;
    // The room's recycle bin; null before the set-up and after the shut-down.
    Wastebasket* wastebasket;
    int cursorKind;
    HCURSOR cursorHandle;
    DWORD lastVersionCheck;
    POINT lastCursor;
    int fullScreenInFront;
    int desktopVisible;
    int cursorOnWindow;
    int renderPaused;
    WinShell::Multimonitor::Monitor monitor;
    int multimonitor;
    int monitorChanged;
    StructTexture paintCopy;
    Drop* dropTarget;
    // Set by the right button's hold timer, consumed by the next WM_CONTEXTMENU.
    int rightHeld;
    // Idle ticks in a row that found nothing to do, and the idle timer's period: after a
    // second of quiet ticks the period stretches, so the resting program wakes less often.
    int quietTicks;
    UINT idlePeriod;
    static const UINT idlePeriodQuick = 50;
    static const UINT idlePeriodQuiet = 500;
    static const int quietTicksBeforeStretch = 20;
    // The asleep step's wait when nothing covers the whole screen.
    static const DWORD asleepWait = 250;

private:
    // The frame's common steps: focus and cursor noted, cursorOnWindow; the focus taken
    // when the cursor is over the window and the focus is nowhere or on the shell's icons.
    void noteCursorAndFocus(HWND& under);
    // The render view of the main window; null without a device.
    D3D::Device::SwapChain* view() const;
    // Going idle: the state, timer 0, the layout saved, the sounds stopped, the view's
    // new-frame flag.
    void goIdle();
    // Timer 0 at the quick period again (input, a redraw request, going idle).
    void quickenIdleTicks();
    // True when nothing moves, works or waits (the conditions of going idle).
    bool everythingRests();
    bool createDevice();
    void addTrayIcon();
    void onTimer(UINT id);
    void onKeyDown(WPARAM key);
    void onCommand(UINT id);
    // The Direct3D and device parts of the shut-down.
    void releaseDevice();

    std::atomic<int> quit;
    DWORD mainThreadId;
    int freed;
    // Set by closeAll: the main window's end is the program's end. A window destroyed with
    // its parent (the shell going away) is made again instead.
    int closing;
    int wallpaperOff;
    int oleStarted;
    FrameCapture frameCapture;
};

extern Quorvel* quorvel;
