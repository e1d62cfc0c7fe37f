// The screen pointer's ring window under Wine: placement, click-through, focus, and the class
// freed by stop.
#include "interface/ScreenPointer.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// The class is registered once and stays for the life of the process, since registering the same
// name again would fail. Every test then gets a new window of that class.
HWND makeOwner()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"PointerOwnerTest";
        RegisterClassW(&windowClass);
        registered = true;
    }
    HWND owner = CreateWindowExW(0, L"PointerOwnerTest", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400,
                                 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return owner;
}

// The test's windows belong to this thread, so messages that the ring's thread sends them are
// handled only while this thread looks at its queue. Waiting loops therefore pump instead of only
// sleeping.
void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Gives the ring's thread about two seconds (400 waits of 5 ms) to make its window. The result is
// null when the time runs out, so callers assert on it.
HWND waitForWindow(ScreenPointer& pointer)
{
    for (int i = 0; i < 400 && !pointer.getWindow(); i++) {
        pump();
        Sleep(5);
    }
    return pointer.getWindow();
}

class Pointer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner = makeOwner();
        ASSERT_NE(owner, nullptr);
        pump();
    }
    void TearDown() override { DestroyWindow(owner); }
    HWND owner = nullptr;
};

} // namespace

TEST_F(Pointer, StopWithoutAStartReturnsAtOnce)
{
    ScreenPointer pointer(owner, intvec2d(10, 10), 64, 3, RGB(255, 0, 0), true, false);
    const DWORD start = GetTickCount();
    pointer.stop();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
    // 32.
    EXPECT_LT(GetTickCount() - start, 100u);
    EXPECT_EQ(pointer.getWindow(), nullptr);
}

TEST_F(Pointer, CentresOnMoveToAndStartsAtTheStoredPoint)
{
    ScreenPointer pointer(owner, intvec2d(0, 0), 64, 3, RGB(255, 0, 0), true, false);
    pointer.moveTo(40, 30);  // no window yet: the start position
    ASSERT_TRUE(pointer.thread.start(0));
    HWND ring = waitForWindow(pointer);
    ASSERT_NE(ring, nullptr);
    wchar_t name[64] = {};
    GetClassNameW(ring, name, 64);
    EXPECT_STREQ(name, L"__ScreenPointerWnd__");
    // The middle of the window in screen coordinates: edges at 8 and 72 give 40. It asks anew at
    // each call, so it follows the moves.
    auto centre = [&]() {
        RECT r;
        GetWindowRect(ring, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    POINT expected = {40, 30};
    // moveTo takes client coordinates of the owner while GetWindowRect answers in screen
    // coordinates, so the expected point has to be converted.
    ClientToScreen(owner, &expected);
    EXPECT_EQ(centre().x, expected.x);
    EXPECT_EQ(centre().y, expected.y);
    // Nothing waits between this call and the check, so the test relies on moveTo having placed
    // the window by the time it returns.
    pointer.moveTo(150, 120);
    expected = {150, 120};
    ClientToScreen(owner, &expected);
    EXPECT_EQ(centre().x, expected.x);
    EXPECT_EQ(centre().y, expected.y);
    // The timer's ticks keep the ring on top of all windows.
    for (int i = 0; i < 200 && !(GetWindowLongW(ring, GWL_EXSTYLE) & WS_EX_TOPMOST); i++) {
        pump();
        Sleep(5);
    }
    EXPECT_TRUE(GetWindowLongW(ring, GWL_EXSTYLE) & WS_EX_TOPMOST);
    pointer.stop();
}

TEST_F(Pointer, ClicksPassThroughAndFocusGoesBackToTheOwner)
{
    // The focus sits on another window of the owner's thread before the ring appears.
    HWND other = CreateWindowExW(0, L"PointerOwnerTest", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 100, 200,
                                 150, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    SetFocus(other);
    pump();
    // Without this starting point, finding the focus on the owner later would prove nothing.
    ASSERT_EQ(GetFocus(), other);

    ScreenPointer pointer(owner, intvec2d(100, 100), 64, 3, RGB(255, 0, 0), true, false);
    ASSERT_TRUE(pointer.thread.start(0));
    HWND ring = waitForWindow(pointer);
    ASSERT_NE(ring, nullptr);
    POINT middle = {100, 100};
    ClientToScreen(owner, &middle);
    EXPECT_NE(WindowFromPoint(middle), ring);
    EXPECT_TRUE(GetWindowLongW(ring, GWL_EXSTYLE) & WS_EX_TRANSPARENT);

    // The ring's thread hands a focus it gets to the owner, not back to where it came from.
    PostMessageW(ring, WM_SETFOCUS, reinterpret_cast<WPARAM>(other), 0);
    // GetFocus sees only the focus of the calling thread's input queue, which works here because
    // the owner was made on this thread.
    for (int i = 0; i < 400 && GetFocus() != owner; i++) {
        pump();
        Sleep(5);
    }
    EXPECT_EQ(GetFocus(), owner);
    EXPECT_NE(GetForegroundWindow(), ring);
    pointer.stop();
    DestroyWindow(other);
}

TEST_F(Pointer, AfterStopTheClassRegistersAgain)
{
    // The second round needs the class name to be free again; a class left over from the first
    // would make registering it fail.
    for (int round = 0; round < 2; round++) {
        ScreenPointer pointer(owner, intvec2d(50, 50), 48, 2, RGB(0, 255, 0), false, false);
        ASSERT_TRUE(pointer.thread.start(0));
        ASSERT_NE(waitForWindow(pointer), nullptr) << round;
        pointer.stop();
        EXPECT_EQ(pointer.getWindow(), nullptr);
        WNDCLASSW info;
        // The lookup has to fail: stop has returned, so the window and its class must both be gone
        // already.
        EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), L"__ScreenPointerWnd__", &info)) << round;
    }
}
