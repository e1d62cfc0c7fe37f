// The receiver of a window's messages, and the one window procedure that every window
// class of the engine names: it forwards each message to the object kept in the window's
// GWLP_USERDATA.
#pragma once

#include <windows.h>

namespace WinShell {

class WndProc
{
public:
    WndProc() : hWnd(nullptr) {}
    virtual ~WndProc() = default;

    // Handles one message of the window; the default is DefWindowProcW.
    virtual LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Learns the window it receives messages of; the default stores it in hWnd.
    virtual void setHandle(HWND window);

    // The window procedure of the engine's classes. With an object in GWLP_USERDATA the
    // object's windowProc answers every message. Before that, WM_CREATE gives the creation
    // parameter (a WndProc, or null) its window through setHandle, and all messages go to
    // DefWindowProcW.
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The object kept in the window's GWLP_USERDATA; null when there is none.
    static WndProc* fromWindow(HWND window);

    HWND hWnd;
};

} // namespace WinShell
