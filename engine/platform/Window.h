// A Win32 window with its window class, whose messages reach the object through the shared
// window procedure; and the tests that tell whether a window is covered by others.
#pragma once

#include "core/String.h"
#include "platform/WndProc.h"

#include <windows.h>

namespace WinShell {

class Window : public WndProc
{
public:
    // No class, no window.
    Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Destroys a window made by createPopup and unregisters its class. Any other window is
    // left to its owner, but stops sending its messages to this object.
    ~Window() override;

    // Wraps an existing window; the wrapper never destroys it.
    static Window fromHandle(HWND window);

    // A borderless "Static" popup over the rectangle, child of parent, made with
    // moduleInstance; the destructor destroys it. hWnd stays null when it fails.
    void createPopup(int left, int top, int right, int bottom, HWND parent);

    // Registers windowClass, which the caller has filled, under name. The atom; 0 on failure.
    ATOM registerClass(const String& name);

    // Destroys a window held before (the class stays), then creates one of the registered
    // class with windowClass's instance. The creation parameter, when given, learns the
    // window on WM_CREATE. hWnd stays null when it fails.
    void create(const String& title, DWORD style, int x, int y, int width, int height, HWND parent,
                HMENU menu, WndProc* creationParameter);

    // From now on the window's messages reach windowProc.
    void attach();

    void show(int showCommand);
    void update();
    bool isWindow() const;
    HWND getHandle() const { return hWnd; }

    // Nothing without a window; else destroys it and, unless keepClass is set, unregisters
    // the class and clears windowClass.
    void destroyWindow(bool keepClass);

    // False when the window's clip box is empty or holds 30 square pixels or fewer.
    bool hasVisibleArea() const;
    // True unless the window lies entirely inside maximizedWindowsRect (as collected by
    // collectMaximizedWindows); true also when that rectangle is empty.
    bool isOutsideMaximizedWindows() const;

    String className;
    // Filled by the owner before registerClass; its name points into className.
    WNDCLASSW windowClass;
    // Set by createPopup: the destructor destroys the window.
    int owned;

private:
    explicit Window(HWND window);
};

// The union of the rectangles of the visible maximised top-level windows found by the last
// collectMaximizedWindows; empty when there were none.
extern RECT maximizedWindowsRect;

// Collects maximizedWindowsRect anew over all top-level windows.
void collectMaximizedWindows();
// EnumWindows callback of collectMaximizedWindows: adds a visible, maximised window whose
// class is not "ApplicationFrameWindow". Always TRUE.
BOOL CALLBACK addMaximizedWindow(HWND window, LPARAM data);

} // namespace WinShell
