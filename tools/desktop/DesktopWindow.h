// The desktop stand-in's window tree, laid out as the Windows shell lays out its desktop:
// "Progman" "Program Manager" > "SHELLDLL_DefView" > "SysListView32" "FolderView".
#pragma once

#include "FolderView.h"
#include "FrameBridgeHost.h"

#include <windows.h>

class DesktopWindow
{
public:
    // Window properties of Progman: the number of WM_CONTEXTMENU messages received and the
    // last one's lParam.
    static constexpr const wchar_t* contextMenuCountProperty = L"QuorvelContextMenus";
    static constexpr const wchar_t* contextMenuPointProperty = L"QuorvelContextMenuPoint";
    // Window property of Progman while the desktop's menu is shown: its number of entries.
    static constexpr const wchar_t* menuEntriesProperty = L"QuorvelDesktopMenuEntries";

    DesktopWindow() = default;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;
    ~DesktopWindow();

    // Creates the hidden window tree over the virtual screen and lists the desktop folder;
    // false when a window could not be made.
    bool create(HINSTANCE instance);

    // Registers Progman as the system's shell window; false when the system lacks the call
    // or refuses (another shell window is registered).
    bool registerAsShellWindow();

    // Shows the tree at the bottom of the z-order without taking the activation.
    void show();

    HWND handle() const { return hWndProgman; }

    // Signalled when the desktop folder changes; null when it cannot be watched.
    HANDLE folderChange() const { return folderWatch; }
    // Lists the folder again and waits for its next change.
    void onFolderChanged();

private:
    static LRESULT CALLBACK progmanProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK defViewProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static bool registerClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc);

    void coverVirtualScreen();
    // Watches the desktop folder for new, removed, renamed and hidden entries.
    void watchFolder();
    // The window that gets the keyboard while the desktop is active: the topmost shown child
    // window of another process in the view (a desktop program's window); null when none.
    HWND keyboardTarget() const;
    // Gives the keyboard focus to the keyboard target, as the shell's view hands it to its
    // children; false when there is none or it did not take it.
    bool passFocus();
    // Passes the focus now, or once no mouse button is held; false when there is no target or
    // it did not take the focus.
    bool passFocusSoon();
    // Under Wine, a window of another process that ends while it holds the display's input
    // focus can hand the activation to no window, or to the system's own desktop window, whose
    // keys reach nobody. Once the desktop has lost the activation, it looks where it went for a
    // little while and takes it back when nobody has it.
    void watchActivationLoss();
    void reclaimActivation();
    // The desktop's menu at the screen point: the shell folder's own background menu, else
    // the stand-in's own; the chosen command runs.
    void showMenu(POINT at);

    HWND hWndProgman = nullptr;
    HWND hWndDefView = nullptr;
    FolderView folderView;
    // Paints other programs' frames for their windows in the tree.
    FrameBridgeHost frameBridge;
    HANDLE folderWatch = nullptr;
    bool menuShown = false;
    int reclaimLooksLeft = 0;
    int noForegroundLooks = 0;
};
