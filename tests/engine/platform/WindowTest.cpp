// Windows on the shared window procedure: their messages reach their own objects once
// attached; classes, creation and destruction; the visible-area and maximised-window tests.
#include "platform/ModuleInstance.h"
#include "platform/Window.h"

#include "IsolatedDesktop.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Numbers from WM_APP on are left to applications, so Windows does not send this one by itself,
// and DefWindowProcW answers it with 0.
const UINT testMessage = WM_APP + 7;

// Records what reaches it and answers the test message with its own number.
class RecordingWindow : public WinShell::Window
{
public:
    // An answer other than 0 tells a reply of this object from the default procedure's reply.
    explicit RecordingWindow(LRESULT answer = 0) : answer(answer) {}

    // The message is recorded before it is handled, so even the messages of destruction leave a
    // trace. Everything but the test message goes on to the base class, which keeps the window
    // behaving normally.
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back(message);
        if (message == testMessage) {
            lastWParam = wParam;
            lastLParam = lParam;
            return answer;
        }
        return WinShell::Window::windowProc(window, message, wParam, lParam);
    }

    // Keeps each handle passed in, so a test can count how often the object was told of a window,
    // and then lets the base class do its own work.
    void setHandle(HWND window) override
    {
        handles.push_back(window);
        WinShell::Window::setHandle(window);
    }

    bool received(UINT message) const
    {
        for (UINT m : messages)
            if (m == message)
                return true;
        return false;
    }

    // Fills windowClass as the program fills it and registers it under name.
    ATOM registerTestClass(const wchar_t* name)
    {
        windowClass.style = CS_DBLCLKS;
        // Every test class uses the shared procedure, so it is this procedure that must find the
        // right object for a message.
        windowClass.lpfnWndProc = WinShell::WndProc::windowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        // The result is 0 when registration fails, for instance because the name is already taken.
        return registerClass(name);
    }

    LRESULT answer;
    std::vector<UINT> messages;
    std::vector<HWND> handles;
    WPARAM lastWParam = 0;
    LPARAM lastLParam = 0;
};

bool classRegistered(const wchar_t* name)
{
    // The class is looked up under the same module handle it was registered with; another instance
    // would not find it.
    WNDCLASSW info;
    return GetClassInfoW(GetModuleHandleW(nullptr), name, &info) != FALSE;
}

} // namespace

TEST(Window, AttachedWindowReceivesItsMessages)
{
    RecordingWindow window(42);
    ASSERT_NE(window.registerTestClass(L"QuorvelTestAttach"), 0);
    EXPECT_STREQ(window.windowClass.lpszClassName, L"QuorvelTestAttach");
    // The last argument is the creation parameter: it names the object that is to learn the new
    // handle while the window is being created.
    window.create(L"attach", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, &window);
    ASSERT_TRUE(window.isWindow());

    // Before attach only the creation parameter learns its window, once, on WM_CREATE.
    EXPECT_TRUE(window.messages.empty());
    ASSERT_EQ(window.handles.size(), 1u);
    EXPECT_EQ(window.handles[0], window.getHandle());
    // The answer 0 instead of 42 shows that the object is not yet reached, although it already
    // knows its handle.
    EXPECT_EQ(SendMessageW(window.getHandle(), testMessage, 1, 2), 0);
    EXPECT_TRUE(window.messages.empty());

    window.attach();
    // After attach the same message gets the object's own 42, and both parameters arrive
    // unchanged.
    EXPECT_EQ(SendMessageW(window.getHandle(), testMessage, 7, 9), 42);
    EXPECT_EQ(window.lastWParam, WPARAM(7));
    EXPECT_EQ(window.lastLParam, LPARAM(9));

    // A posted message waits in the thread's queue, so nothing arrives until pumpMessages takes it
    // out; SendMessageW above calls the procedure directly.
    PostMessageW(window.getHandle(), testMessage, 3, 4);
    pumpMessages();
    EXPECT_EQ(window.lastWParam, WPARAM(3));
    EXPECT_EQ(window.lastLParam, LPARAM(4));

    window.show(SW_SHOWNA);
    window.update();
    EXPECT_TRUE(window.received(WM_SHOWWINDOW));

    window.destroyWindow(false);
    // The object is still attached while its window is destroyed, otherwise WM_DESTROY would not
    // be in its list.
    EXPECT_TRUE(window.received(WM_DESTROY));
    EXPECT_FALSE(window.isWindow());
}

TEST(Window, WindowsOfOneClassReachTheirOwnObjects)
{
    RecordingWindow first(1), second(2);
    ASSERT_NE(first.registerTestClass(L"QuorvelTestShared"), 0);
    // The class is registered once, by first. The second object only takes over the name and the
    // class data, because registering the same name again would fail.
    second.className = first.className;
    second.windowClass = first.windowClass;
    // The copied structure is pointed at second's own text, so it does not depend on the text that
    // first holds.
    second.windowClass.lpszClassName = second.className.getText();
    first.create(L"first", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr);
    second.create(L"second", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr);
    ASSERT_TRUE(first.isWindow());
    ASSERT_TRUE(second.isWindow());
    // Without a creation parameter nobody learns the window on WM_CREATE.
    EXPECT_TRUE(first.handles.empty());
    first.attach();
    second.attach();

    EXPECT_EQ(SendMessageW(first.getHandle(), testMessage, 0, 0), 1);
    EXPECT_EQ(SendMessageW(second.getHandle(), testMessage, 0, 0), 2);
    // One message each shows that nothing crossed over to the other object and that attaching
    // recorded no message of its own.
    EXPECT_EQ(first.messages.size(), 1u);
    EXPECT_EQ(second.messages.size(), 1u);

    // The class is kept here because first still has a window of it, and Windows does not
    // unregister a class while one of its windows exists. The last window then takes the class
    // with it.
    second.destroyWindow(true);
    first.destroyWindow(false);
}

TEST(Window, DestroyWindowKeepsOrUnregistersTheClass)
{
    for (bool keepClass : {true, false}) {
        SCOPED_TRACE(keepClass ? "keep class" : "unregister class");
        RecordingWindow window;
        ASSERT_NE(window.registerTestClass(L"QuorvelTestDestroy"), 0);
        window.create(L"destroy", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr);
        // The handle is copied because destroyWindow sets the object's own one to null.
        const HWND handle = window.getHandle();
        ASSERT_TRUE(IsWindow(handle));

        window.destroyWindow(keepClass);
        EXPECT_FALSE(IsWindow(handle));
        EXPECT_EQ(window.getHandle(), nullptr);
        EXPECT_EQ(classRegistered(L"QuorvelTestDestroy"), keepClass);
        // Unregistering also clears the procedure in the class data, while keeping the class
        // leaves the data ready for another create.
        EXPECT_EQ(window.windowClass.lpfnWndProc != nullptr, keepClass);

        // Without a window nothing happens.
        window.destroyWindow(false);
        // In the round that kept the class, a second call that still acted would have unregistered
        // it. The class is still there, so without a window the argument has no effect.
        EXPECT_EQ(classRegistered(L"QuorvelTestDestroy"), keepClass);
        // Removes the class left by the keeping round, so that the next round can register the
        // name again. In the other round the class is already gone and the failed call is ignored.
        UnregisterClassW(L"QuorvelTestDestroy", GetModuleHandleW(nullptr));
    }
}

TEST(Window, CreateReplacesTheWindowItHolds)
{
    RecordingWindow window;
    ASSERT_NE(window.registerTestClass(L"QuorvelTestRecreate"), 0);
    window.create(L"one", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr);
    // Kept because the second create overwrites the handle in the object.
    const HWND first = window.getHandle();
    window.create(L"two", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(window.isWindow());
    EXPECT_NE(window.getHandle(), first);
    // Replacing the window must not unregister the class, since the new window is made from it.
    EXPECT_TRUE(classRegistered(L"QuorvelTestRecreate"));
    window.destroyWindow(false);
}

TEST(Window, FailuresLeaveNoWindow)
{
    RecordingWindow window;
    ASSERT_NE(window.registerTestClass(L"QuorvelTestTwice"), 0);
    RecordingWindow again;
    // The name is already taken within this module, so the second registration gives 0.
    EXPECT_EQ(again.registerTestClass(L"QuorvelTestTwice"), 0);

    RecordingWindow unregistered;
    // The names are filled in by hand because registerTestClass would register the class, and this
    // case needs a name that Windows does not know.
    unregistered.className = L"QuorvelTestNoSuchClass";
    unregistered.windowClass.lpszClassName = unregistered.className.getText();
    unregistered.create(L"none", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr);
    EXPECT_EQ(unregistered.getHandle(), nullptr);
    EXPECT_FALSE(unregistered.isWindow());
    // This object never made a window, so destroyWindow does nothing and the class has to be
    // unregistered directly below.
    window.destroyWindow(false);
    UnregisterClassW(L"QuorvelTestTwice", GetModuleHandleW(nullptr));
}

TEST(Window, PopupIsMadeWithModuleInstanceAndDestroyedWithItsObject)
{
    // The module instance is global and other tests may rely on it, so the earlier value is put
    // back at the end.
    const HINSTANCE earlier = moduleInstance;
    moduleInstance = GetModuleHandleW(nullptr);
    // Declared outside the block so that the window can still be looked up after its object is
    // gone.
    HWND handle = nullptr;
    {
        WinShell::Window popup;
        // The four numbers are edges, not a position and a size: from 10 to 110 is 100 wide and
        // from 20 to 70 is 50 high, as checked below.
        popup.createPopup(10, 20, 110, 70, nullptr);
        handle = popup.getHandle();
        ASSERT_TRUE(popup.isWindow());
        // The mark 1 goes with a window the object made itself, and leaving the block then
        // destroys it. A window wrapped by fromHandle has 0 and stays.
        EXPECT_EQ(popup.owned, 1);

        RECT rect;
        GetWindowRect(handle, &rect);
        EXPECT_EQ(rect.left, 10);
        EXPECT_EQ(rect.top, 20);
        EXPECT_EQ(rect.right - rect.left, 100);
        EXPECT_EQ(rect.bottom - rect.top, 50);
        wchar_t name[32] = {};
        GetClassNameW(handle, name, 32);
        EXPECT_STREQ(name, L"Static");
        EXPECT_TRUE(GetWindowLongPtrW(handle, GWL_STYLE) & WS_POPUP);
        EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(handle, GWLP_HINSTANCE)), moduleInstance);
    }
    EXPECT_FALSE(IsWindow(handle));
    moduleInstance = earlier;
}

TEST(Window, WrappedWindowOutlivesItsWrapper)
{
    const HWND handle = CreateWindowExW(0, L"Static", L"wrapped", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(handle, nullptr);
    {
        WinShell::Window wrapper = WinShell::Window::fromHandle(handle);
        EXPECT_EQ(wrapper.getHandle(), handle);
        EXPECT_EQ(wrapper.owned, 0);
        EXPECT_TRUE(wrapper.isWindow());
    }
    // The wrapper did not own the window, so its destructor left it alone and the test has to
    // destroy it.
    EXPECT_TRUE(IsWindow(handle));
    DestroyWindow(handle);
}

TEST(Window, WindowOutlivingItsObjectStopsCallingIt)
{
    HWND handle = nullptr;
    {
        RecordingWindow window;
        ASSERT_NE(window.registerTestClass(L"QuorvelTestOutlive"), 0);
        window.create(L"outlive", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr);
        window.attach();
        handle = window.getHandle();
        // This object answers with the default 0, which is also the default procedure's answer, so
        // only the count on the next line proves that the message reached it.
        ASSERT_EQ(SendMessageW(handle, testMessage, 0, 0), 0);
        ASSERT_EQ(window.messages.size(), 1u);
    }
    ASSERT_TRUE(IsWindow(handle));
    // With the user data back at 0 the window holds no pointer to the dead object, and the message
    // sent next ends in the default answer 0.
    EXPECT_EQ(GetWindowLongPtrW(handle, GWLP_USERDATA), 0);
    EXPECT_EQ(SendMessageW(handle, testMessage, 0, 0), 0);
    // The window goes first, because its class cannot be unregistered while it exists.
    DestroyWindow(handle);
    UnregisterClassW(L"QuorvelTestOutlive", GetModuleHandleW(nullptr));
}

// Window tests that look at other windows run where only the test's windows are.
class WindowCover : public ::testing::Test
{
protected:
    // Runs the body through IsolatedDesktop and fails the test when that reports false, so a body
    // that could not run does not pass unnoticed.
    static void onTestDesktop(const std::function<void()>& body)
    {
        ASSERT_TRUE(IsolatedDesktop::run(body)) << "no desktop of the test's own";
    }

    // A visible popup of the class over the rectangle, wrapped so it is destroyed with it.
    static HWND makePopup(const wchar_t* className, int left, int top, int right, int bottom, DWORD extraStyle = 0)
    {
        // Called for each popup; from the second one on the registration fails because the class
        // exists, and the popup is made from the existing class.
        registerClass(className);
        const HWND window =
            CreateWindowExW(0, className, L"", WS_POPUP | extraStyle, left, top, right - left, bottom - top,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // SW_SHOWNA shows the window without activating it.
        if (window)
            ShowWindow(window, SW_SHOWNA);
        // Callers get a plain handle, or null on failure, and destroy the window themselves.
        return window;
    }

    // The result is not checked, which lets several popups ask for the same class. A class that is
    // really missing shows up as a null handle in makePopup.
    static void registerClass(const wchar_t* className)
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        RegisterClassW(&windowClass);
    }

    // Marks a window maximised, then puts it where the test wants it.
    static HWND makeMaximized(const wchar_t* className, const RECT& rect, bool visible = true)
    {
        const HWND window = makePopup(className, 0, 0, 10, 10);
        if (!window)
            return nullptr;
        // Maximising picks its own size and place, so the wanted rectangle can be set only
        // afterwards.
        ShowWindow(window, SW_SHOWMAXIMIZED);
        SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (!visible)
            ShowWindow(window, SW_HIDE);
        // IsZoomed reads the WS_MAXIMIZE style, so the bit is set once more in case moving or
        // hiding the window has cleared it.
        SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | WS_MAXIMIZE);
        return window;
    }
};

TEST_F(WindowCover, VisibleAreaNeedsMoreThanThirtyPixels)
{
    onTestDesktop([] {
        struct Case
        {
            int width, height;
            bool visible;
        };
        // What counts is the product of the sides, not either side alone: 5 x 6 and 30 x 1 both
        // give 30 and are not enough, while 31 x 1 gives 31 and 6 x 6 gives 36.
        const Case cases[] = {{0, 0, false}, {5, 6, false}, {30, 1, false}, {31, 1, true}, {6, 6, true}, {200, 100, true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
            const HWND handle = makePopup(L"QuorvelTestArea", 100, 100, 100 + c.width, 100 + c.height);
            ASSERT_NE(handle, nullptr);
            WinShell::Window window = WinShell::Window::fromHandle(handle);
            EXPECT_EQ(window.hasVisibleArea(), c.visible);
            DestroyWindow(handle);
        }
    });
}

TEST_F(WindowCover, NoMaximisedWindowLeavesEveryWindowOutside)
{
    onTestDesktop([] {
        const HWND handle = makePopup(L"QuorvelTestMax", 10, 10, 60, 60);
        ASSERT_NE(handle, nullptr);
        // A rectangle that is not empty is put in first, so the check below shows that collecting
        // starts afresh and does not add to an older result.
        WinShell::maximizedWindowsRect = {1, 1, 2, 2};
        WinShell::collectMaximizedWindows();
        EXPECT_TRUE(IsRectEmpty(&WinShell::maximizedWindowsRect));
        // With an empty rectangle there is nothing to lie within, so the popup counts as outside.
        EXPECT_TRUE(WinShell::Window::fromHandle(handle).isOutsideMaximizedWindows());
        DestroyWindow(handle);
    });
}

TEST_F(WindowCover, MaximisedWindowsUniteIntoOneRectangle)
{
    onTestDesktop([] {
        const HWND left = makeMaximized(L"QuorvelTestMax", {0, 100, 400, 500});
        const HWND right = makeMaximized(L"QuorvelTestMax", {300, 50, 800, 450});
        // This hidden window and the frame window below reach far beyond the other two. Had either
        // been counted, the union would begin at -500 or -400 instead of 0.
        const HWND hidden = makeMaximized(L"QuorvelTestMax", {-500, -500, 1500, 1500}, false);
        const HWND frame = makeMaximized(L"ApplicationFrameWindow", {-400, -400, 1400, 1400});
        ASSERT_TRUE(left && right && hidden && frame);
        ASSERT_TRUE(IsZoomed(left));
        ASSERT_TRUE(IsZoomed(right));
        RECT check;
        GetWindowRect(right, &check);
        // Should the system refuse to move a maximised window, the union below would be
        // meaningless, so the test stops here.
        ASSERT_EQ(check.left, 300) << "the window was not moved while maximised";

        WinShell::collectMaximizedWindows();
        const RECT& union_ = WinShell::maximizedWindowsRect;
        // Each side is the outermost of the two windows: left min(0, 300) = 0, top min(100, 50) =
        // 50, right max(400, 800) = 800 and bottom max(500, 450) = 500.
        EXPECT_EQ(union_.left, 0);
        EXPECT_EQ(union_.top, 50);
        EXPECT_EQ(union_.right, 800);
        EXPECT_EQ(union_.bottom, 500);

        struct Case
        {
            RECT rect;
            bool outside;
        };
        // Touching the edges still counts as inside. The last four rows each cross one edge by a
        // single pixel: left -1, top 49, right 801 and bottom 501.
        const Case cases[] = {
            {{0, 50, 800, 500}, false},  // exactly the union
            {{100, 100, 200, 200}, false},
            {{-1, 100, 200, 200}, true},
            {{100, 49, 200, 200}, true},
            {{100, 100, 801, 200}, true},
            {{100, 100, 200, 501}, true},
        };
        for (const Case& c : cases) {
            // These popups are not maximised and come after the collecting, so they leave the
            // rectangle as it is.
            const HWND handle = makePopup(L"QuorvelTestInside", c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(WinShell::Window::fromHandle(handle).isOutsideMaximizedWindows(), c.outside)
                << c.rect.left << "," << c.rect.top << " - " << c.rect.right << "," << c.rect.bottom;
            DestroyWindow(handle);
        }
        for (HWND window : {left, right, hidden, frame})
            DestroyWindow(window);
    });
}
