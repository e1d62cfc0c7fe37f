// The browser window and the web popup over a fake browser control: the page's title as the
// caption, only web addresses navigated, every mode closed by Escape and deleted at the next
// frame, the tray's exit refused only while a window of another mode than 801 and 802 is
// open, and the window manager's due pages with a test clock.
#include "DialogsFixture.h"
#include "DialogTestTools.h"
#include "FakeHost.h"
#include "RootScreenShot.h"

#include "dialogs/BrowserWindow.h"
#include "dialogs/Dialog.h"
#include "dialogs/PopupAdvert.h"
#include "base/GlobalSettings.h"
#include "shell/Quorvel.h"
#include "shell/Window.h"
#include "shell/WindowCommands.h"
#include "shell/WindowManager.h"

#include "core/Timer.h"
#include "platform/WebBrowser.h"

#include <gtest/gtest.h>

#include <exdisp.h>

#include <string>
#include <vector>

namespace {

const wchar_t pageUrl[] = L"http://pages.test/news.html";

WebBrowser* fakeBrowser()
{
    return new WebBrowser(FakeHost::init, FakeHost::getControl);
}

// The embedded browser's host window inside parent; null when there is none.
HWND hostWindowOf(HWND parent)
{
    return parent ? FindWindowExW(parent, nullptr, L"AtlAxWin", nullptr) : nullptr;
}

class BrowserWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeHost::reset();
        FakeHost::hostedControl = fakeBrowserControl();
        fakeLog.readyState = READYSTATE_COMPLETE;
        fakeLog.withDocument = 1;
        wcscpy(fakeLog.title, L"Front page");
        savedMake = Dialog::BrowserWindow::makeBrowser;
        Dialog::BrowserWindow::makeBrowser = fakeBrowser;
    }
    void TearDown() override
    {
        dialog->closeAll();
        dialog->update();
        Dialog::BrowserWindow::makeBrowser = savedMake;
        FakeHost::hostedControl->Release();
        EXPECT_EQ(0, fakeLog.references) << "a fake object was not released";
        MSG message;
        while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    static Dialog::BrowserWindow* browser()
    {
        return static_cast<Dialog::BrowserWindow*>(dialog->getKind(Dialog::browserWindowKind));
    }
    static HWND window() { return browser() ? browser()->hwnd : nullptr; }
    // Escape as the dialog's message loop hands it on.
    static void pressEscape() { PostMessageW(window(), WM_KEYDOWN, VK_ESCAPE, 0); }
    // The tray's exit command on the first window, without ending the test program: the
    // program object is kept out of it, so a quit shows as the closed dialogs and WM_QUIT.
    static bool exitQuits()
    {
        Quorvel* program = quorvel;
        quorvel = nullptr;
        firstWindow()->onCommand(WindowCommands::exitCommand);
        quorvel = program;
        MSG message;
        return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    }

    WebBrowser* (*savedMake)() = nullptr;
};

} // namespace

TEST_F(BrowserWindowTest, WindowModeShowsThePageWithItsTitleAsCaption)
{
    Dialog::BrowserWindow* opened = dialog->createBrowserWindow();
    ASSERT_NE(nullptr, opened);
    EXPECT_EQ(0, opened->open(firstWindow(), String(pageUrl), Dialog::BrowserWindow::windowMode));
    ASSERT_NE(nullptr, window()) << "mode 802 is modeless";
    EXPECT_TRUE(IsWindowVisible(window()));
    EXPECT_NE(0, GetWindowLongPtrW(window(), GWL_STYLE) & WS_CAPTION);
    EXPECT_EQ(L"Front page", windowText(window()));
    EXPECT_EQ(802, opened->getMode());
    // The browser fills the window and was given the page.
    HWND host = hostWindowOf(window());
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(pageUrl, windowText(host));
    RECT client, hosted;
    GetClientRect(window(), &client);
    GetClientRect(host, &hosted);
    EXPECT_EQ(client.right, hosted.right);
    EXPECT_EQ(client.bottom, hosted.bottom);
    EXPECT_GT(fakeLog.readyStateCalls, 0) << "the window waited for the page";

    // A second open brings the same window forward with its old page.
    fakeLog.navigateCalls = 0;
    EXPECT_EQ(0, opened->open(secondWindow(), String(L"http://pages.test/other.html"), 803));
    EXPECT_EQ(802, opened->getMode());
    EXPECT_EQ(pageUrl, windowText(hostWindowOf(window())));
    EXPECT_EQ(0, fakeLog.navigateCalls);
}

TEST_F(BrowserWindowTest, APageWithoutTitleLeavesTheCaptionEmpty)
{
    fakeLog.withDocument = 0;
    dialog->createBrowserWindow()->open(firstWindow(), String(pageUrl), 802);
    ASSERT_NE(nullptr, window());
    EXPECT_EQ(L"", windowText(window()));
}

TEST_F(BrowserWindowTest, OnlyWebAddressesAreNavigated)
{
    const wchar_t* const refused[] = {L"file:///c:/windows/win.ini", L"javascript:alert(1)", L"c:\\windows\\win.ini",
                                      L"\\\\server\\share\\page.html", L"about:config"};
    for (const wchar_t* url : refused) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(url)));
        dialog->createBrowserWindow()->open(firstWindow(), String(url), 802);
        ASSERT_NE(nullptr, window());
        HWND host = hostWindowOf(window());
        ASSERT_NE(nullptr, host);
        EXPECT_EQ(L"about:blank", windowText(host));
        EXPECT_EQ(0, fakeLog.navigateCalls);
        dialog->closeAll();
        dialog->update();
    }
}

TEST_F(BrowserWindowTest, AQuietWindowClosesOnEscapeAndGoesAtTheNextFrame)
{
    bool seen = false;
    runWhenReady([] { return window() && IsWindowVisible(window()); },
                 [&] {
                     seen = true;
                     EXPECT_EQ(0, GetWindowLongPtrW(window(), GWL_STYLE) & WS_CAPTION) << "only mode 802 has one";
                     pressEscape();
                 },
                 [] { ADD_FAILURE() << "the window did not show"; });
    const INT_PTR result = dialog->createBrowserWindow()->open(firstWindow(), String(pageUrl), 801);
    EXPECT_TRUE(seen);
    EXPECT_EQ(IDCANCEL, result);
    ASSERT_NE(nullptr, browser()) << "kept until the next frame";
    EXPECT_EQ(nullptr, browser()->hwnd);
    EXPECT_EQ(nullptr, browser()->browser) << "the browser went with the window";
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getKind(Dialog::browserWindowKind));
}

TEST_F(BrowserWindowTest, ExitIsRefusedWhileAWindowOfAnotherModeIsOpen)
{
    bool refused = false;
    runWhenReady([] { return window() && IsWindowVisible(window()); },
                 [&] {
                     EXPECT_TRUE(firstWindow()->getPorts().dialogs->browserBlocksExit());
                     refused = !exitQuits();
                     EXPECT_NE(nullptr, window()) << "the window stays open";
                     pressEscape();
                 },
                 [] { ADD_FAILURE() << "the window did not show"; });
    dialog->createBrowserWindow()->open(firstWindow(), String(pageUrl), 803);
    EXPECT_TRUE(refused);
    // Closed, it no longer holds the exit back, even before the next frame deletes it.
    ASSERT_NE(nullptr, browser());
    EXPECT_FALSE(firstWindow()->getPorts().dialogs->browserBlocksExit());
    EXPECT_TRUE(exitQuits());
}

TEST_F(BrowserWindowTest, WithAWindowOfMode801Or802OpenExitQuits)
{
    // Mode 802: the exit closes the modeless window with the other dialogs.
    dialog->createBrowserWindow()->open(firstWindow(), String(pageUrl), 802);
    ASSERT_NE(nullptr, window());
    EXPECT_FALSE(firstWindow()->getPorts().dialogs->browserBlocksExit());
    EXPECT_TRUE(exitQuits());
    EXPECT_EQ(nullptr, window());
    dialog->update();

    // Mode 801: the exit ends the modal window from inside its loop.
    bool quit = false;
    runWhenReady([] { return window() && IsWindowVisible(window()); },
                 [&] {
                     EXPECT_FALSE(firstWindow()->getPorts().dialogs->browserBlocksExit());
                     Quorvel* program = quorvel;
                     quorvel = nullptr;
                     firstWindow()->onCommand(WindowCommands::exitCommand);
                     quorvel = program;
                     quit = true;
                 },
                 [] { ADD_FAILURE() << "the window did not show"; });
    dialog->createBrowserWindow()->open(firstWindow(), String(pageUrl), 801);
    EXPECT_TRUE(quit);
    EXPECT_EQ(nullptr, window());
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit reached the loop";
}

TEST_F(BrowserWindowTest, APageThatNeverGetsReadyHoldsTheWindowAtMostTheBound)
{
    fakeLog.readyState = READYSTATE_LOADING;
    fakeLog.withDocument = 0;
    const DWORD start = GetTickCount();
    dialog->createBrowserWindow()->open(firstWindow(), String(pageUrl), 802);
    const DWORD waited = GetTickCount() - start;
    ASSERT_NE(nullptr, window());
    EXPECT_GE(waited + 50, DWORD(WebBrowser::readyBound));
    EXPECT_LT(waited, DWORD(WebBrowser::readyBound + 2000));
    EXPECT_EQ(L"", windowText(window()));
    MSG message = {window(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    ASSERT_TRUE(IsDialogMessageW(window(), &message));
    EXPECT_EQ(nullptr, window()) << "it still closes";
}

TEST_F(BrowserWindowTest, DuePagesOpenTheAdvertPopupAndTheAdvertPageOverThePrimaryWindow)
{
    const int savedGuide = globalSettings->quickGuide;
    globalSettings->quickGuide = 0;
    WindowManager::Calls savedCalls = WindowManager::calls;
    WindowManager::calls.clock = TestClock::read;
    const int savedFrame = Timer::frameCounter.load();
    Window* primary = windowManager->getPrimaryWindow();
    ASSERT_NE(nullptr, primary);

    // Not due yet: nothing opens.
    TestClock::now = windowManager->getAdvertPopupDue() - 1;
    Timer::frameCounter.store(255);
    windowManager->periodic();
    EXPECT_EQ(nullptr, dialog->getKind(Dialog::popupAdvertKind));
    EXPECT_EQ(nullptr, dialog->getKind(Dialog::browserWindowKind));

    // Both due: they open on the next pass.
    TestClock::now = windowManager->getAdvertPageDue() + 1;
    Timer::frameCounter.store(255);
    windowManager->periodic();
    Timer::frameCounter.store(savedFrame);
    WindowManager::calls = savedCalls;
    globalSettings->quickGuide = savedGuide;

    // The advert page: the browser window in mode 802 with a client area of 796 x 599.
    ASSERT_NE(nullptr, window());
    EXPECT_EQ(802, browser()->getMode());
    EXPECT_EQ(primary, browser()->owner);
    EXPECT_EQ(std::wstring(quorvel->webPage(L"/ad/AdPage796x599.php").getText()), browser()->url.getText());
    RECT client;
    GetClientRect(window(), &client);
    EXPECT_EQ(796, client.right);
    EXPECT_EQ(599, client.bottom);
    // It lies over the popup's place: it goes before the popup's picture is taken.
    browser()->close(IDCANCEL);

    // The advert popup: the web popup over the primary window with the page in its browser.
    Dialog::PopupAdvert* popup = static_cast<Dialog::PopupAdvert*>(dialog->getKind(Dialog::popupAdvertKind));
    ASSERT_NE(nullptr, popup);
    ASSERT_NE(nullptr, popup->hwnd);
    EXPECT_EQ(primary, popup->owner);
    EXPECT_TRUE(IsWindowVisible(popup->hwnd));
    EXPECT_EQ(std::wstring(quorvel->webPage(L"/Advert/PopupAdvert.php").getText()), popup->url.getText());
    HWND host = hostWindowOf(popup->hwnd);
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(popup->url.getText(), windowText(host));
    EXPECT_NE(nullptr, popup->closeButton);
    // The due times moved on by their repeats.
    EXPECT_EQ(TestClock::now + 15000000u, windowManager->getAdvertPopupDue());
    EXPECT_EQ(TestClock::now + 86400000u, windowManager->getAdvertPageDue());

    // It slides into place over the primary window.
    ASSERT_TRUE(pumpUntil([&] { return popup->progress >= 1.0f; }, 3000));
    RECT owner, shown;
    GetWindowRect(primary->getHandle(), &owner);
    GetWindowRect(popup->hwnd, &shown);
    EXPECT_NEAR((owner.left + owner.right) / 2, (shown.left + shown.right) / 2, 1);
    EXPECT_NEAR((owner.top + owner.bottom) / 2, (shown.top + shown.bottom) / 2, 1);

    // One screenshot: the popup's grey body beside the page. The popup lies at the bottom of
    // the z-order: another program's window on the shared display may cover it.
    struct Cover
    {
        HWND popup;
        RECT area;
        bool covered;
    } cover = {popup->hwnd, shown, false};
    EnumWindows(
        [](HWND other, LPARAM data) CALLBACK -> BOOL {
            Cover& c = *reinterpret_cast<Cover*>(data);
            RECT r, both;
            if (other != c.popup && GetWindow(other, GW_OWNER) != c.popup && IsWindowVisible(other) &&
                GetWindowRect(other, &r) && IntersectRect(&both, &r, &c.area))
                c.covered = true;
            return !c.covered;
        },
        reinterpret_cast<LPARAM>(&cover));
    if (!cover.covered) {
        RootScreenShot shot;
        ASSERT_TRUE(shot.take()) << shot.why();
        const int x = shown.left + popup->body.left + Dialog::PopupAdvert::inset / 2;
        const int y = (shown.top + shown.bottom) / 2;
        const uint32_t pixel = shot.pixel(x, y);
        for (int channel : {int(pixel >> 16) & 255, int(pixel >> 8) & 255, int(pixel) & 255})
            EXPECT_NEAR(110, channel, 30);
    }

    // Its "X" closes it; the popup then asks to be deleted.
    SendMessageW(popup->hwnd, WM_COMMAND, Dialog::Popup::closeButtonId, 0);
    ASSERT_TRUE(pumpUntil([&] { return popup->hwnd == nullptr; }, 3000));
    EXPECT_EQ(Dialog::popupAdvertBit, dialog->getDestroyMask() & Dialog::popupAdvertBit);
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getKind(Dialog::popupAdvertKind));
    if (cover.covered)
        GTEST_SKIP() << "the screenshot: another window lies over the popup's place";
}
