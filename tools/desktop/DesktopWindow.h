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

private:
    static LRESULT CALLBACK progmanProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK defViewProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static bool registerClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc);

    void coverVirtualScreen();

    HWND hWndProgman = nullptr;
    HWND hWndDefView = nullptr;
    FolderView folderView;
    // Paints other programs' frames for their windows in the tree.
    FrameBridgeHost frameBridge;
};
