// The message pump and the main loop: exceptions of window procedures, WM_QUIT, the cursor.
#include "base/Control.h"
#include "base/GlobalSettings.h"
#include "shell/Processing.h"

#include "core/Timer.h"

#include <gtest/gtest.h>

namespace {

const UINT faultMessage = WM_APP + 1;
const UINT countMessage = WM_APP + 2;
int counted = 0;

LRESULT CALLBACK faultingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == faultMessage) {
        // volatile keeps the compiler from dropping the write through the null pointer, so the
        // access violation really happens inside the window procedure.
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    if (message == countMessage)
        ++counted;
    return DefWindowProcW(window, message, wParam, lParam);
}

class Pump : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Empties the thread's queue first: a message left by an earlier test, WM_QUIT above all,
        // would change what the pump returns.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = faultingProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"QuorvelPumpTest";
        // The class stays registered between tests, so from the second test on this call fails and
        // the window uses the existing class. That is why the result is not checked.
        RegisterClassW(&windowClass);
        // A message-only window is never shown and gets no broadcasts, which keeps foreign
        // messages out of the count.
        window = CreateWindowExW(0, L"QuorvelPumpTest", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                 windowClass.hInstance, nullptr);
        ASSERT_TRUE(window);
        counted = 0;
    }
    void TearDown() override { DestroyWindow(window); }

    HWND window = nullptr;
    Processing processing;
};

} // namespace

TEST_F(Pump, FaultingWindowProcedureEndsThisPumpingOnly)
{
    // The order matters: the counting message waits behind the faulting one, so the count shows
    // whether the pump stopped at the fault or went on.
    PostMessageW(window, faultMessage, 0, 0);
    PostMessageW(window, countMessage, 0, 0);
    EXPECT_TRUE(processing.pumpMessages());
    EXPECT_EQ(0, counted) << "pumping goes on after the fault";
    EXPECT_TRUE(processing.pumpMessages());
    EXPECT_EQ(1, counted) << "the next pumping takes the waiting message";
}

TEST_F(Pump, QuitEndsTheLoopBeforeTheNextFrame)
{
    PostMessageW(window, countMessage, 0, 0);
    // WM_QUIT is handed out only once the posted messages are gone, so the counting message is
    // still dispatched. The unchanged frame counter shows that no frame followed.
    PostQuitMessage(0);
    const int frames = Timer::frameCounter.load();
    processing.mainLoop();
    EXPECT_EQ(1, counted);
    EXPECT_EQ(frames, Timer::frameCounter.load());
}

TEST_F(Pump, EmptyQueueGivesTrue)
{
    EXPECT_TRUE(processing.pumpMessages());
}

namespace {

std::vector<LPCWSTR> loaded;
int shown = 0;

HCURSOR WINAPI recordLoad(HINSTANCE, LPCWSTR name)
{
    loaded.push_back(name);
    // Hands the resource name back as the handle, so the control gets a non-null value without a
    // real cursor being loaded.
    return reinterpret_cast<HCURSOR>(const_cast<wchar_t*>(name));
}

HCURSOR WINAPI recordShow(HCURSOR)
{
    ++shown;
    return nullptr;
}

class Cursor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loaded.clear();
        shown = 0;
        Control::loadCursor = recordLoad;
        Control::showCursor = recordShow;
        // Points at a member of the fixture, so TearDown must reset it before the fixture is
        // destroyed. The two function pointers are shared as well and go back to the system's
        // functions there.
        globalSettings = &settings;
    }
    void TearDown() override
    {
        Control::loadCursor = LoadCursorW;
        Control::showCursor = SetCursor;
        globalSettings = nullptr;
    }

    GlobalSettings settings;
    Control control;
};

} // namespace

TEST_F(Cursor, KindsLoadTheirCursorsAndRepeatsDoNothing)
{
    // The second 4 equals the current kind and neither loads nor shows anything, so three calls
    // give two loads.
    control.setCursor(4);
    control.setCursor(4);
    control.setCursor(11);
    ASSERT_EQ(2u, loaded.size());
    EXPECT_EQ(MAKEINTRESOURCEW(215), loaded[0]);
    EXPECT_EQ(IDC_HAND, loaded[1]);
    EXPECT_EQ(2, shown);
}

TEST_F(Cursor, WithDynamicCursorsOffEveryKindIsTheArrow)
{
    settings.dynMouseCursor = 0;
    // Kind 3 is replaced by 1, the arrow. Kind 7 becomes 1 too, which is already current, so the
    // second call does nothing.
    control.setCursor(3);
    control.setCursor(7);
    ASSERT_EQ(1u, loaded.size());
    EXPECT_EQ(IDC_ARROW, loaded[0]);
    EXPECT_EQ(1, control.getKind());
    EXPECT_EQ(1, shown);
}
