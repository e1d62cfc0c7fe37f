// Mouse and keyboard input synthesised through SendInput, as a user's devices give it to the
// window under the cursor or with the focus.
#pragma once

#include <windows.h>

#include <string>

// Moves the cursor to the screen position.
void mouseTo(int x, int y);
inline void mouseTo(POINT screen)
{
    mouseTo(screen.x, screen.y);
}
// The left or the right button pressed or released where the cursor is.
void mouseButton(bool down);
void rightButton(bool down);
// Moves to the position, waits 50 ms, then presses and releases the left button.
void click(int x, int y);
// The right button pressed and released after the time.
void rightClick(DWORD heldMilliseconds);
// A virtual key pressed or released.
void keyDown(WORD key, bool down);
// A virtual key pressed and released in one input.
void pressKey(WORD key);
// Every mouse button and modifier key that the system holds down is let up, as a user's devices
// rest between tasks (an earlier test may have ended with one held).
void releaseInput();
// The text typed character by character as Unicode key input to the window with the focus.
void typeText(const std::wstring& text);

// Wine confines the pointer to a full-screen window in front (the stand-in's desktop once a
// click activated it) and then refuses the pointer moves of other processes: the program would
// read the cursor where it last was. While one of these lives, a small window of the test, off
// the screen, takes the front, so the cursor can be moved.
class CursorFront
{
public:
    CursorFront();
    ~CursorFront();
    CursorFront(const CursorFront&) = delete;
    CursorFront& operator=(const CursorFront&) = delete;

private:
    HWND window;
};
