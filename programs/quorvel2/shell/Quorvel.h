// The main object of quorvel2: start-up and shut-down, the shut-down guard that holds off a
// log-off until the rooms are saved, the program key with the user identifier, the data
// folder, autostart, the desktop take-over, and the maker's pages with the request identity.
#pragma once

#include "base/ProgramHost.h"
#include "core/String.h"
#include "core/Thread.h"
#include "platform/DialogTools.h"

#include <windows.h>

#include <atomic>

class Quorvel : public DialogTools, public Thread::Method, public ProgramHost
{
public:
    // Name of the key under HKEY_CURRENT_USER\Software.
    static const wchar_t registryKeyName[];
    static const wchar_t userIdValue[];
    // Service settings of the request identity, with their built-in values (the maker's web
    // server's are the program host's).
    static const wchar_t clientKeyKey[];
    static const wchar_t defaultClientKey[];

    // Opens (or on a first run creates) the program key, makes the data folder; the object is
    // the program host until it is deleted.
    Quorvel();
    virtual ~Quorvel();

    // Start-up, main loop, shut-down: 0; -1 when another instance runs or the start failed.
    int runProgram(HINSTANCE instance, int showCommand);
    // The shut-down sequence: saves, gives the desktop back, deletes the singletons and
    // releases a waiting log-off.
    void shutDown();
    // Crash callbacks. giveDesktopBack (called first): the shell's icons, background colour
    // and wallpaper come back from the desktop object alone, whatever state the program is
    // in. afterCrash (called last): on the main thread the shut-down; on any other thread
    // only the quit flag, so that the main thread shuts down.
    static void giveDesktopBack();
    static void afterCrash();
    // Asks the main loop to end. On the main thread it also closes the dialogs; the guard
    // thread only sets the flag (the shut-down closes them on the main thread).
    void requestQuit();
    // The guard thread's body: the hidden "ShutdownOverwatch" window and its message loop.
    int run(Thread* thread, int parameter) override;
    static LRESULT CALLBACK guardWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The shell's icon list view with "ShowDesktopBackground" on, else its shell view; true
    // when it is a window.
    bool findShellWindow();
    void hideDesktopIcons();
    void restoreDesktopIcons();
    void takeOverWallpaper();
    void restoreWallpaper();

    // The stored identifier: at most 32 characters.
    String getUserId() const;
    // A new identifier from time, adapter address and processor, stored as "UserID".
    void createUserId();
    // The show-desktop-background setting applied anew: the shell window that hosts the
    // windows is chosen again, the shell's icons, colours and wallpaper come back and, with
    // the setting off, are hidden again; the windows move into the chosen shell window.
    void applyDesktopBackground();
    // Writes or removes the Run value and the Startup shortcut.
    void setAutostart(bool on);

    // Paths and pages carrying the request identity (client key, user identifier, check).
    // Each fetches "/ip.php" on the calling thread (through via when it is not null): never
    // called on the main thread.
    String newsRequestPath(const String& request, int language, Network::HTTPClient* via = nullptr) override;
    String newsIdRequestPath(Network::HTTPClient* via = nullptr) override;
    String versionRequestAddress(Network::HTTPClient* via = nullptr) override;
    String errorReportPage(Network::HTTPClient* via = nullptr);
    String suggestionPage(Network::HTTPClient* via = nullptr);
    // format ("%s%s%s" for key, identifier and check) filled for the client address text.
    String identityPath(const wchar_t* format, const String& address) const;
    // The first three hexadecimal digits of the MD5 of key, identifier and address text.
    static String requestCheck(const String& clientKey, const String& userId, const String& address);

    HKEY getRegistryKey() const override { return registryKey; }
    const String& getProductName() const { return productName; }
    const String& getVersion() const override { return version; }
    const String& getAppDataFolder() const override { return dataFolder; }
    const String& getBuildDate() const { return buildDate; }
    // The date text the information dialog shows: the build date, "dd.mm.yyyy".
    const String& getDateText() const { return buildDate; }
    HWND getShellWindow() const { return shellWindow; }
    int getShowCommand() const { return showCommand; }
    bool isFirstRun() const { return firstRun != 0; }
    void setNoWindow(int flag) { windowFlag = flag; }
    bool isQuitRequested() const { return quit.load() != 0; }
    HWND getGuardWindow() const { return guardWindow; }

    // The window manager's menus take the current language's texts.
    void refreshMenuTexts() override;
    // The window manager's empty icon.
    const StructTexture* getEmptyIconPicture() override;

    // "http://" + the web host + path (which starts with '/').
    static String webPage(const wchar_t* path);
    // The client key (service setting).
    static String clientKey();

private:
    // Fills a "%s%s%s" page text with the request identity, the address from "/ip.php".
    String withIdentity(const wchar_t* format, Network::HTTPClient* via);

    std::atomic<int> quit;
    HKEY registryKey;
    int showCommand;
    Thread guardThread;
    HWND guardWindow;
    String version;
    String productName;
    String dataFolder;
    String buildDate;
    HWND shellWindow;
    int firstRun;
    int wallpaperTaken;
    int windowFlag;
    DWORD mainThreadId;
    int shutDownDone;
};

extern Quorvel* quorvel;
