// The hosted web browser: the inert object without the ATL host, its calls against a fake
// browser control, and the message loop of waitReady.
#include "FakeHost.h"

#include "core/Timer.h"
#include "platform/WebBrowser.h"

#include <gtest/gtest.h>

#include <exdisp.h>

namespace {

const wchar_t pageUrl[] = L"http://pages.test/index.html";
// Messages from WM_APP up are reserved for applications, so the system's own messages are not
// mistaken for it.
const UINT testMessage = WM_APP + 7;

// Runs each test against a fake browser control and checks afterwards that all references to it
// are gone. Leftover test messages are removed as well, because all tests share one thread queue.
class WebBrowserHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeHost::reset();
        FakeHost::hostedControl = fakeBrowserControl();
        fakeLog.withView = 1;
        browser = new WebBrowser(FakeHost::init, FakeHost::getControl);
    }
    void TearDown() override
    {
        // The browser has to go before the count is read. That is why it is on the heap: a member
        // held by value would live until after TearDown().
        delete browser;
        FakeHost::hostedControl->Release();
        EXPECT_EQ(0, fakeLog.references) << "a fake object was not released";
        // Leave no test message behind for the next test.
        MSG message;
        // Both ends of the filter are testMessage, so other messages stay queued. The null window
        // covers messages to the thread as well as to its windows.
        while (PeekMessageW(&message, nullptr, testMessage, testMessage, PM_REMOVE)) {
        }
    }

    // Number of test messages waiting in this thread's queue, which are taken out.
    static int takeTestMessages()
    {
        // Tests post a known number, run waitReady() and count what is left; the difference is
        // what the wait took.
        int count = 0;
        MSG message;
        while (PeekMessageW(&message, nullptr, testMessage, testMessage, PM_REMOVE))
            ++count;
        return count;
    }

    WebBrowser* browser = nullptr;
};

} // namespace

TEST(WebBrowserWithoutHost, StaysInertAndGivesEmptyResults)
{
    FakeHost::reset();
    WebBrowser browser(nullptr, nullptr);
    // A new browser counts as open and idle even without a host.
    EXPECT_EQ(1, browser.open);
    EXPECT_EQ(1, browser.idle);
    EXPECT_FALSE(browser.create(0, 0, 100, 100, pageUrl, false, false, nullptr));
    EXPECT_EQ(nullptr, browser.window);
    EXPECT_FALSE(browser.navigate(pageUrl));
    browser.setZoom(200);
    EXPECT_TRUE(browser.getTitle().isEmpty());
    EXPECT_EQ(nullptr, browser.capture());
    // The message is bait: without a browser there is no state to wait for, so waitReady() must
    // return without taking it.
    PostThreadMessageW(GetCurrentThreadId(), testMessage, 0, 0);
    browser.waitReady(READYSTATE_COMPLETE, READYSTATE_INTERACTIVE);
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, testMessage, testMessage, PM_REMOVE)) << "no message was taken";
    // release() does nothing while the browser is open, so close() comes first.
    browser.close();
    browser.release();
}

TEST(WebBrowserWithoutHtmlEngine, TheSystemsHostDoesNoHarm)
{
    FakeHost::reset();
    // COM is needed by the system's host. The inner block ends the browser's life before
    // CoUninitialize().
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        WebBrowser browser;
        // The result is ignored, because what the system's host can create differs between
        // machines.
        browser.create(0, 0, 200, 150, L"about:blank", false, false, nullptr);
        browser.navigate(pageUrl);
        browser.getTitle();
        // The bitmap may be null here, and when there is one the caller has to delete it.
        HBITMAP bitmap = browser.capture();
        if (bitmap)
            DeleteObject(bitmap);
        browser.close();
        browser.release();
        EXPECT_EQ(nullptr, browser.window);
        EXPECT_EQ(nullptr, browser.browser);
    }
    CoUninitialize();
}

TEST_F(WebBrowserHost, CreateGetsBrowserAndViewAndSilencesScripts)
{
    ASSERT_TRUE(browser->create(0, 0, 100, 100, pageUrl, false, false, nullptr));
    EXPECT_NE(nullptr, browser->window);
    EXPECT_NE(nullptr, browser->browser);
    EXPECT_NE(nullptr, browser->view);
    // Silent mode keeps the browser control from opening dialogs, such as those for script errors.
    EXPECT_EQ(1, fakeLog.silentCalls);
    EXPECT_EQ(1, fakeLog.silentValue);
    // The ATL host window takes its text as the content to open, so the window name shows which
    // address create() passed on.
    wchar_t name[128] = {};
    GetWindowTextW(browser->window, name, 128);
    EXPECT_STREQ(pageUrl, name);
}

TEST_F(WebBrowserHost, CreateOpensOnlyWebAddressesOrTheBlankPage)
{
    struct Case { const wchar_t* url; const wchar_t* windowName; };
    // A refused or null address still gives a window, but with an empty name, so nothing is opened
    // in it. about:blank is the one accepted address that is not a web address.
    const Case cases[] = {
        {L"https://pages.test/", L"https://pages.test/"},
        {L"about:blank", L"about:blank"},
        {L"file:///c:/windows/win.ini", L""},
        {L"javascript:alert(1)", L""},
        {nullptr, L""},
    };
    for (const Case& c : cases) {
        WebBrowser other(FakeHost::init, FakeHost::getControl);
        other.create(0, 0, 100, 100, c.url, false, false, nullptr);
        ASSERT_NE(nullptr, other.window);
        wchar_t name[128] = {};
        GetWindowTextW(other.window, name, 128);
        EXPECT_STREQ(c.windowName, name);
    }
}

TEST_F(WebBrowserHost, ControlWithoutViewStillBrowsesButCapturesNothing)
{
    // Navigation needs only the browser interface, while capture() draws through the view and so
    // has to answer null.
    fakeLog.withView = 0;
    ASSERT_TRUE(browser->create(0, 0, 100, 100, pageUrl, false, false, nullptr));
    EXPECT_EQ(nullptr, browser->view);
    EXPECT_TRUE(browser->navigate(pageUrl));
    EXPECT_EQ(nullptr, browser->capture());
}

TEST_F(WebBrowserHost, NavigatePassesTheAddressWithEmptyArguments)
{
    ASSERT_TRUE(browser->create(0, 0, 100, 100, L"about:blank", false, false, nullptr));
    EXPECT_TRUE(browser->navigate(pageUrl));
    EXPECT_STREQ(pageUrl, fakeLog.navigatedUrl);
    // The optional arguments of Navigate (flags, target frame, post data and headers) must arrive
    // as empty variants.
    EXPECT_EQ(1, fakeLog.navigateVariantsEmpty);

    // S_FALSE is a success code to the SUCCEEDED macro, so navigate() has to accept S_OK alone for
    // this to be false.
    fakeLog.navigateResult = S_FALSE;
    EXPECT_FALSE(browser->navigate(pageUrl));

    // With the result back at S_OK, a false answer can come only from the address check. The
    // unchanged call count confirms that the control was never asked.
    fakeLog.navigateResult = S_OK;
    int calls = fakeLog.navigateCalls;
    EXPECT_FALSE(browser->navigate(L"javascript:alert(1)"));
    EXPECT_FALSE(browser->navigate(L"file:///c:/windows/win.ini"));
    EXPECT_EQ(calls, fakeLog.navigateCalls);
}

TEST_F(WebBrowserHost, ZoomIsAnOpticalZoomWithoutPrompt)
{
    ASSERT_TRUE(browser->create(0, 0, 100, 100, pageUrl, false, false, nullptr));
    browser->setZoom(150);
    EXPECT_EQ(1, fakeLog.zoomCalls);
    // 63 is OLECMDID_OPTICAL_ZOOM and 2 is OLECMDEXECOPT_DONTPROMPTUSER. The percentage travels as
    // a 32-bit integer variant.
    EXPECT_EQ(63, fakeLog.zoomCommand);
    EXPECT_EQ(2, fakeLog.zoomOption);
    EXPECT_EQ(VT_I4, fakeLog.zoomType);
    EXPECT_EQ(150, fakeLog.zoomValue);
    EXPECT_EQ(1, fakeLog.zoomOutputNull);
}

TEST_F(WebBrowserHost, TitleComesFromTheDocumentAndIsEmptyWithoutOne)
{
    ASSERT_TRUE(browser->create(0, 0, 100, 100, pageUrl, false, false, nullptr));
    // Taken before the title is read, so a document or other object that getTitle() fetches and
    // keeps would show up as a higher count.
    LONG held = fakeLog.references;
    EXPECT_TRUE(browser->getTitle().isEmpty());
    fakeLog.withDocument = 1;
    wcscpy(fakeLog.title, L"Front page");
    EXPECT_STREQ(L"Front page", browser->getTitle().getText());
    EXPECT_EQ(held, fakeLog.references);
}

TEST_F(WebBrowserHost, CaptureDrawsThePageIntoABitmapOfTheWindowsSize)
{
    // The offset of 10, 10 must not reach the drawing: the bounds checked below start at 0 and
    // depend on the size alone.
    ASSERT_TRUE(browser->create(10, 10, 64, 48, pageUrl, false, false, nullptr));
    fakeLog.drawColor = RGB(200, 40, 10);
    HBITMAP bitmap = browser->capture();
    ASSERT_NE(nullptr, bitmap);
    BITMAP info;
    ASSERT_TRUE(GetObjectW(bitmap, sizeof(info), &info));
    EXPECT_EQ(64, info.bmWidth);
    EXPECT_EQ(48, info.bmHeight);
    EXPECT_EQ(static_cast<DWORD>(DVASPECT_CONTENT), fakeLog.drawAspect);
    // In IViewObject::Draw an index of -1 stands for the whole object.
    EXPECT_EQ(-1, fakeLog.drawIndex);
    EXPECT_EQ(1, fakeLog.drawHadBothDCs);
    EXPECT_EQ(0, fakeLog.drawBounds.left);
    EXPECT_EQ(64, fakeLog.drawBounds.right);
    EXPECT_EQ(48, fakeLog.drawBounds.bottom);

    // The bitmap is free to be selected by the caller and holds what was drawn.
    HDC dc = CreateCompatibleDC(nullptr);
    // A bitmap can be selected into only one device context at a time, so this returns null if
    // capture() has left it selected in its own.
    HGDIOBJ old = SelectObject(dc, bitmap);
    ASSERT_NE(nullptr, old);
    // This is the last pixel of the 64 by 48 bitmap, so the drawing must reach the far corner.
    EXPECT_EQ(RGB(200, 40, 10), GetPixel(dc, 63, 47));
    // The bitmap has to be out of the context before DeleteObject() can delete it.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST_F(WebBrowserHost, ReleaseWaitsForClose)
{
    ASSERT_TRUE(browser->create(0, 0, 100, 100, pageUrl, false, false, nullptr));
    HWND window = browser->window;
    // Called while still open, release() must leave everything in place; only after close() does
    // it drop the interfaces and destroy the window.
    browser->release();
    EXPECT_NE(nullptr, browser->browser);
    EXPECT_TRUE(IsWindow(window));
    browser->close();
    browser->release();
    EXPECT_EQ(nullptr, browser->browser);
    EXPECT_EQ(nullptr, browser->view);
    EXPECT_EQ(nullptr, browser->control);
    EXPECT_FALSE(IsWindow(window));
    // The one left is the test's own reference in hostedControl.
    EXPECT_EQ(1, fakeLog.references);
}

// waitReady(done, wanted) against a fixed ready state: how many of two queued messages it takes.
TEST_F(WebBrowserHost, WaitReadyTakesMessagesUntilTheStateFits)
{
    ASSERT_TRUE(browser->create(0, 0, 100, 100, pageUrl, false, false, nullptr));
    struct Case { int state; int done; int wanted; int taken; };
    // The state is compared with done before any message is taken, and with wanted only after one.
    // The match with done is exact: a complete page does not satisfy done = interactive, although
    // it is further along, so the second case costs one message.
    const Case cases[] = {
        // Interactive page, waiting for interactive: at once.
        {READYSTATE_INTERACTIVE, READYSTATE_INTERACTIVE, READYSTATE_COMPLETE, 0},
        // Complete page, waiting for interactive or complete: after the next message.
        {READYSTATE_COMPLETE, READYSTATE_INTERACTIVE, READYSTATE_COMPLETE, 1},
        {READYSTATE_COMPLETE, READYSTATE_COMPLETE, READYSTATE_INTERACTIVE, 0},
    };
    for (const Case& c : cases) {
        fakeLog.readyState = c.state;
        // Two messages are posted though at most one should be taken, so a wait that runs too long
        // is noticed too. For the second case 2 - 1 = 1 must remain.
        PostThreadMessageW(GetCurrentThreadId(), testMessage, 0, 0);
        PostThreadMessageW(GetCurrentThreadId(), testMessage, 0, 0);
        browser->waitReady(c.done, c.wanted);
        EXPECT_EQ(2 - c.taken, takeTestMessages()) << "state " << c.state << " done " << c.done;
        EXPECT_EQ(1, browser->idle);
    }
}

TEST_F(WebBrowserHost, WaitReadyStopsWhenTheStateCannotBeRead)
{
    ASSERT_TRUE(browser->create(0, 0, 100, 100, pageUrl, false, false, nullptr));
    // A state that cannot be read ends the wait before the queue is touched, so the message is
    // still there.
    fakeLog.readyStateResult = E_FAIL;
    PostThreadMessageW(GetCurrentThreadId(), testMessage, 0, 0);
    browser->waitReady(READYSTATE_COMPLETE, READYSTATE_INTERACTIVE);
    EXPECT_EQ(1, takeTestMessages());
}

TEST_F(WebBrowserHost, WaitReadyForAnInteractivePageEndsAfterTwoSeconds)
{
    ASSERT_TRUE(browser->create(0, 0, 100, 100, pageUrl, false, false, nullptr));
    fakeLog.readyState = READYSTATE_INTERACTIVE;
    // A timer without a window posts to the thread's queue every 50 ms, which keeps the message
    // loop turning while the page state stays the same.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, nullptr);
    uint32_t start = timeGetTime();
    // The page already has the wanted state but not the done state. The wait must still give it
    // more than 2000 ms to become complete before settling for interactive.
    browser->waitReady(READYSTATE_COMPLETE, READYSTATE_INTERACTIVE);
    int32_t waited = clockDifference(timeGetTime(), start);
    KillTimer(nullptr, timer);
    EXPECT_GT(waited, 2000);
    EXPECT_LT(waited, 6000);
    // The state has to be read repeatedly during the wait, not just at its start and end.
    EXPECT_GT(fakeLog.readyStateCalls, 2);
}

// A page that never gets ready holds the thread at most the bound, whatever the caller waits
// for and whether messages keep coming or not.
TEST_F(WebBrowserHost, WaitReadyNeverRunsLongerThanItsBound)
{
    ASSERT_TRUE(browser->create(0, 0, 100, 100, pageUrl, false, false, nullptr));
    struct Case { int state; int done; int wanted; bool messages; };
    // Without messages the wait must not block until one arrives, and with one every 10 ms it must
    // not start its time over. The last case is interactive while only complete will do, so the
    // two-second rule does not apply.
    const Case cases[] = {
        {READYSTATE_LOADING, READYSTATE_COMPLETE, READYSTATE_INTERACTIVE, false},
        {READYSTATE_LOADING, READYSTATE_COMPLETE, READYSTATE_INTERACTIVE, true},
        {READYSTATE_LOADING, READYSTATE_COMPLETE, READYSTATE_COMPLETE, false},
        {READYSTATE_INTERACTIVE, READYSTATE_COMPLETE, READYSTATE_COMPLETE, true},
    };
    for (const Case& c : cases) {
        fakeLog.readyState = c.state;
        // 0 means that no timer was set, and KillTimer() is then skipped.
        UINT_PTR timer = c.messages ? SetTimer(nullptr, 0, 10, nullptr) : 0;
        uint32_t start = timeGetTime();
        browser->waitReady(c.done, c.wanted);
        int32_t waited = clockDifference(timeGetTime(), start);
        if (timer)
            KillTimer(nullptr, timer);
        // No state in the table fits its case, so returning before the bound would be wrong as
        // well. The 1500 ms above it leave room for a slow machine.
        EXPECT_GE(waited, WebBrowser::readyBound) << "state " << c.state << " messages " << c.messages;
        EXPECT_LT(waited, WebBrowser::readyBound + 1500) << "state " << c.state << " messages " << c.messages;
        EXPECT_EQ(1, browser->idle);
    }
}

namespace {

// Window procedure that closes and tries to release the browser from inside waitReady.
WebBrowser* closingBrowser = nullptr;
// Stays -1 if the closing message never reached the procedure, which the test then tells apart
// from 0 (waiting) and 1 (idle).
int idleDuringMessage = -1;
int browserKeptByRelease = 0;

LRESULT CALLBACK closingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The null check lets the procedure ignore the message while no test has set a browser.
    if (message == testMessage && closingBrowser) {
        // Read before close(), to show the state that the running wait has set.
        idleDuringMessage = closingBrowser->idle;
        closingBrowser->close();
        closingBrowser->release();
        // waitReady() is still on the stack here and goes on using the browser, so release() must
        // not have dropped it.
        browserKeptByRelease = closingBrowser->browser != nullptr;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

TEST_F(WebBrowserHost, CloseDuringWaitReadyEndsTheWaitAndReleaseWaitsForIt)
{
    ASSERT_TRUE(browser->create(0, 0, 100, 100, pageUrl, false, false, nullptr));
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = closingProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BrowserClosingWindow";
    RegisterClassW(&windowClass);
    // A message-only window is never shown but has a procedure. Thread messages are not dispatched
    // to any window, so closing from inside the wait needs one.
    HWND closer = CreateWindowExW(0, L"BrowserClosingWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, closer);

    closingBrowser = browser;
    fakeLog.readyState = READYSTATE_LOADING;
    // The order matters: the message to the window closes the browser, and the thread message
    // behind it must still be queued afterwards.
    PostMessageW(closer, testMessage, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), testMessage, 0, 0);
    browser->waitReady(READYSTATE_COMPLETE, READYSTATE_INTERACTIVE);
    // Cleared so that the procedure cannot reach the browser once the fixture has deleted it.
    closingBrowser = nullptr;

    // The browser was not idle while the message ran, and that is what made release() hold back.
    EXPECT_EQ(0, idleDuringMessage);
    EXPECT_EQ(1, browserKeptByRelease);
    EXPECT_EQ(0, browser->open);
    EXPECT_EQ(1, browser->idle);
    // The wait ended right after the closing message.
    EXPECT_EQ(1, takeTestMessages());
    // Closed before the wait: it returns at once.
    PostThreadMessageW(GetCurrentThreadId(), testMessage, 0, 0);
    // The page is still loading, so only the closed state can make this return without taking the
    // message.
    browser->waitReady(READYSTATE_COMPLETE, READYSTATE_INTERACTIVE);
    EXPECT_EQ(1, takeTestMessages());

    // Closed and idle again, the browser is now really released.
    browser->release();
    EXPECT_EQ(nullptr, browser->browser);
    DestroyWindow(closer);
}

TEST_F(WebBrowserHost, QuitMessageEndsWaitReadyAndIsPostedAgain)
{
    ASSERT_TRUE(browser->create(0, 0, 100, 100, pageUrl, false, false, nullptr));
    fakeLog.readyState = READYSTATE_LOADING;
    // The 7 is an exit code that must survive: a wait that swallowed WM_QUIT would keep the outer
    // message loop from ending.
    PostQuitMessage(7);
    browser->waitReady(READYSTATE_COMPLETE, READYSTATE_INTERACTIVE);
    EXPECT_EQ(1, browser->idle);
    MSG message;
    // Taking the message out also keeps it from ending a message loop in a later test, since
    // TearDown() removes only test messages.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(7u, message.wParam);
}
