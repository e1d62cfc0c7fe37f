// Synthesised mouse and keyboard input.
#include "SyntheticInput.h"

namespace {

// Feeds made-up mouse and keyboard events to SendInput, which queues them like device input. The
// button functions carry no position, so they act wherever mouseTo or the user last left the
// cursor. Clicks and key strokes that need no hold go as a press and release pair in one call, so
// no other input can fall between the two.
void sendMouse(DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

} // namespace

void mouseTo(int x, int y)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // Absolute positions are in 0..65535 over the primary screen.
    input.mi.dx = LONG(x * 65535.0 / (GetSystemMetrics(SM_CXSCREEN) - 1) + 0.5);
    // Dividing by the size less one puts the last pixel at the end of the range: on a screen 1080
    // high, y = 1079 gives 65535. Adding 0.5 rounds to the nearest unit.
    input.mi.dy = LONG(y * 65535.0 / (GetSystemMetrics(SM_CYSCREEN) - 1) + 0.5);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

void mouseButton(bool down)
{
    sendMouse(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
}

void rightButton(bool down)
{
    sendMouse(down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
}

void click(int x, int y)
{
    mouseTo(x, y);
    Sleep(50);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof input[0]);
}

void rightClick(DWORD heldMilliseconds)
{
    rightButton(true);
    Sleep(heldMilliseconds);
    rightButton(false);
}

void keyDown(WORD key, bool down)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

void pressKey(WORD key)
{
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof input[0]);
}

void releaseInput()
{
    // The top bit means the button is down now; the other bits are masked off.
    if (GetAsyncKeyState(VK_LBUTTON) & 0x8000)
        mouseButton(false);
    if (GetAsyncKeyState(VK_RBUTTON) & 0x8000)
        rightButton(false);
    for (WORD key : {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU})
        if (GetAsyncKeyState(key) & 0x8000)
            keyDown(key, false);
}

void typeText(const std::wstring& text)
{
    for (wchar_t character : text) {
        // The zeroed wVk is what KEYEVENTF_UNICODE requires. A character beyond 16 bits goes out
        // as its two surrogates, each with its own press and release.
        INPUT input[2] = {};
        input[0].type = input[1].type = INPUT_KEYBOARD;
        input[0].ki.wScan = input[1].ki.wScan = character;
        input[0].ki.dwFlags = KEYEVENTF_UNICODE;
        input[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        SendInput(2, input, sizeof input[0]);
    }
}

CursorFront::CursorFront()
    : window(CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_VISIBLE, -400, -400, 60, 20, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr))
{
    // The pause lets the change of foreground window settle before the caller moves the cursor.
    if (window) {
        SetForegroundWindow(window);
        Sleep(300);
    }
}

CursorFront::~CursorFront()
{
    if (window)
        DestroyWindow(window);
}
