// Finding the shell's desktop windows (the desktop stand-in, or window trees the tests lay
// out like the shells the search must cope with), hiding its icons, and the wallpaper,
// tiling, colour and Active Desktop settings that the program changes and gives back.
// Everything that searches windows runs on a desktop of the test program's own.
#include "platform/Desktop.h"

#include "DesktopSearchTools.h"
#include "IsolatedDesktop.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

// Searches on the test's own desktop.
class DesktopSearch : public ::testing::Test
{
protected:
    // Runs attempt on the test's desktop while no shell window is registered, again when
    // another program's desktop got in its way (attempt sets its flag and returns); skips
    // after five disturbed attempts.
    static void onTestDesktop(const std::function<void(bool& disturbed)>& attempt)
    {
        // A shell window registered by another program spoils an attempt without saying anything
        // about the search itself, so a disturbed attempt is repeated instead of failed. After the
        // fifth disturbed one the loop runs out and the test is reported as skipped.
        for (int tries = 0; tries < 5; ++tries) {
            // The wait comes before every try because the shell window is shared by all desktops
            // of the session. When it gives up, the remaining tries are dropped and the skip below
            // is reached.
            if (!IsolatedDesktop::waitUntilNoShellWindow())
                break;
            // The flag starts clear in every try; one carried over from the try before would make
            // a good attempt look disturbed.
            bool disturbed = false;
            // A fatal assertion inside attempt returns from the attempt alone. The flag is still
            // clear then, so the loop ends with the failure recorded and does not try again.
            ASSERT_TRUE(IsolatedDesktop::run([&] { attempt(disturbed); })) << "no desktop of the test's own";
            if (!disturbed)
                return;
        }
        GTEST_SKIP() << "another program keeps registering a shell window";
    }
};

TEST_F(DesktopSearch, FindsDesktopThroughRegisteredShellWindow)
{
    onTestDesktop([](bool& disturbed) {
        StandInProcess standIn;
        ASSERT_TRUE(standIn.start());
        const HWND progman = standIn.waitForProgman();
        ASSERT_NE(progman, nullptr);
        // Another program registered its window first. Nothing has been expected of a Desktop yet,
        // so leaving here records no failure and the attempt can be repeated.
        if (GetShellWindow() != progman) {
            disturbed = true;
            return;
        }

        // The capture has to be open before the Desktop is made, because the constructor already
        // runs a search and its steps would otherwise be missing from the comparison.
        LogCapture log;
        ASSERT_TRUE(log.isOpen());
        Desktop desktop;
        EXPECT_EQ(desktop.hWndDesktop, GetDesktopWindow());
        EXPECT_EQ(desktop.hWndProgman, progman);
        EXPECT_EQ(desktop.hWndShellDLL, shellViewOf(progman));
        // Checked apart from the comparison above, which would also pass if both handles were
        // null.
        EXPECT_NE(desktop.hWndShellDLL, nullptr);
        EXPECT_EQ(desktop.hWndSysListView, folderViewOf(desktop.hWndShellDLL));
        EXPECT_NE(desktop.hWndSysListView, nullptr);
        const std::vector<std::wstring> expected = {L"[hWndDesktop] done", L"[hWndProgman] done",
                                                    L"[hWndShellDLL] done", L"[hWndSysListView] done"};
        EXPECT_EQ(LogCapture::steps(), expected) << describe(LogCapture::steps());
        EXPECT_TRUE(desktop.waitForShell(1));
    });
}

TEST_F(DesktopSearch, FindsUnregisteredDesktopFromItsFolderView)
{
    onTestDesktop([](bool& disturbed) {
        StandInProcess standIn;
        ASSERT_TRUE(standIn.start(L"/noshellwindow"));
        const HWND progman = standIn.waitForProgman();
        ASSERT_NE(progman, nullptr);

        LogCapture log;
        ASSERT_TRUE(log.isOpen());
        Desktop desktop;
        // This must come before the expectations: a handle from another desktop would fail them
        // through no fault of the search. The flag it sets makes onTestDesktop repeat the attempt.
        if (disturbedBy(desktop, disturbed))
            return;
        EXPECT_EQ(desktop.hWndProgman, progman);
        EXPECT_EQ(desktop.hWndShellDLL, shellViewOf(progman));
        EXPECT_EQ(desktop.hWndSysListView, folderViewOf(desktop.hWndShellDLL));
        EXPECT_NE(desktop.hWndSysListView, nullptr);
        const std::vector<std::wstring> expected = {
            L"[hWndDesktop] done", L"Try second method (EnumChildWindows)", L"[hWndProgman] done",
            L"[hWndShellDLL] done", L"[hWndSysListView] done"};
        EXPECT_EQ(LogCapture::steps(), expected) << describe(LogCapture::steps());
    });
}

// On a desktop with no shell, each search has to run out of fallbacks, leave the three shell
// handles null and still set hWndDesktop. The log proves both the order of the fallbacks and the
// number of searches.
TEST_F(DesktopSearch, FindsNothingWithoutShell)
{
    onTestDesktop([](bool& disturbed) {
        LogCapture log;
        ASSERT_TRUE(log.isOpen());
        Desktop desktop;
        // The number of tries follows from the seconds, not from the pause: waitForShell(2) makes
        // eight tries, which take about 40 ms with this pause instead of two seconds.
        desktop.retryPause = 5;
        const bool found = desktop.waitForShell(2);
        if (disturbedBy(desktop, disturbed))
            return;
        EXPECT_FALSE(found);
        EXPECT_EQ(desktop.hWndDesktop, GetDesktopWindow());
        EXPECT_EQ(desktop.hWndProgman, nullptr);
        EXPECT_EQ(desktop.hWndShellDLL, nullptr);
        EXPECT_EQ(desktop.hWndSysListView, nullptr);
        // The constructor's search and eight more, each through every fallback for Progman.
        std::vector<std::wstring> expected;
        // One search writes four lines, so nine give 36. No "Try" line for the shell view or the
        // list view appears, since without Progman the search does not go on to them.
        for (int search = 0; search < 9; ++search)
            expected.insert(expected.end(), {L"[hWndDesktop] done", L"Try second method (EnumChildWindows)",
                                             L"Try third method (FindWindowEx)", L"Try fourth method (FindWindow)"});
        EXPECT_EQ(LogCapture::steps(), expected) << describe(LogCapture::steps());
        // Zero or negative seconds must end the wait with false, not turn into an endless or a
        // huge number of tries.
        EXPECT_FALSE(desktop.waitForShell(0));
        EXPECT_FALSE(desktop.waitForShell(-1));
    });
}

// Keeps the default retryPause, unlike the other tests that wait in vain, because the real length
// of the wait is what is measured here.
TEST_F(DesktopSearch, WaitForShellGivesUpAfterFourTriesASecond)
{
    onTestDesktop([](bool& disturbed) {
        Desktop desktop;
        const DWORD started = GetTickCount();
        const bool found = desktop.waitForShell(1);
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
        // 0x000003D8 gives 0x3E8, which is 1000 ms.
        const DWORD elapsed = GetTickCount() - started;
        if (disturbedBy(desktop, disturbed))
            return;
        EXPECT_FALSE(found);
        // Four pauses of 250 ms.
        EXPECT_GE(elapsed, 950u);
    });
}

TEST_F(DesktopSearch, WaitForShellFindsDesktopThatStartsLater)
{
    onTestDesktop([](bool& disturbed) {
        Desktop desktop;
        if (disturbedBy(desktop, disturbed))
            return;
        ASSERT_EQ(desktop.hWndShellDLL, nullptr);
        StandInProcess standIn;
        ASSERT_TRUE(standIn.start(L"/noshellwindow"));
        const bool found = desktop.waitForShell(30);
        if (disturbedBy(desktop, disturbed))
            return;
        EXPECT_TRUE(found);
        const HWND progman = standIn.waitForProgman();
        ASSERT_NE(progman, nullptr);
        EXPECT_EQ(desktop.hWndProgman, progman);
        EXPECT_EQ(desktop.hWndShellDLL, shellViewOf(progman));
    });
}

// A search that finds no Progman sets hWndProgman to null but leaves the view and list view of the
// search before in place. Whoever uses those two handles must therefore check that they are still
// windows.
TEST_F(DesktopSearch, KeepsLaterHandlesWhenProgmanIsGone)
{
    onTestDesktop([](bool& disturbed) {
        Desktop desktop;
        HWND view = nullptr, listView = nullptr;
        {
            StandInProcess standIn;
            ASSERT_TRUE(standIn.start(L"/noshellwindow"));
            ASSERT_NE(standIn.waitForProgman(), nullptr);
            desktop.findWindows();
            if (disturbedBy(desktop, disturbed))
                return;
            view = desktop.hWndShellDLL;
            listView = desktop.hWndSysListView;
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(standIn.close());
        }
        desktop.findWindows();
        desktop.retryPause = 5;
        // The stale view is no window, so the wait searches on.
        const bool found = desktop.waitForShell(1);
        if (disturbedBy(desktop, disturbed))
            return;
        EXPECT_FALSE(found);
        EXPECT_EQ(desktop.hWndProgman, nullptr);
        EXPECT_EQ(desktop.hWndShellDLL, view);
        EXPECT_EQ(desktop.hWndSysListView, listView);
    });
}

// The only window under the view is a "Static", so no "FolderView" list view leads the second
// method up to Progman. The third method then matches both class and title.
TEST_F(DesktopSearch, FindsProgmanByClassAndTitleWhenNoFolderViewLeadsToIt)
{
    onTestDesktop([](bool& disturbed) {
        FakeShell shell;
        const HWND progman = shell.make(L"Progman", L"Program Manager");
        const HWND view = shell.make(L"SHELLDLL_DefView", L"", progman);
        const HWND icons = shell.make(L"Static", L"icons", view);
        ASSERT_NE(icons, nullptr);

        LogCapture log;
        ASSERT_TRUE(log.isOpen());
        // The watch is made before the Desktop so that it sees the constructor's search. No helper
        // window is expected, because Progman has a shell view of its own.
        HelperWindowWatch helper;
        Desktop desktop;
        if (disturbedBy(desktop, disturbed))
            return;
        EXPECT_EQ(desktop.hWndProgman, progman);
        EXPECT_EQ(desktop.hWndShellDLL, view);
        // Without a "FolderView" list view the view's first child serves, whatever its class.
        EXPECT_EQ(desktop.hWndSysListView, icons);
        EXPECT_EQ(helper.created, 0);
        const std::vector<std::wstring> expected = {
            L"[hWndDesktop] done", L"Try second method (EnumChildWindows)", L"Try third method (FindWindowEx)",
            L"[hWndProgman] done", L"[hWndShellDLL] done", L"[hWndSysListView] done"};
        EXPECT_EQ(LogCapture::steps(), expected) << describe(LogCapture::steps());
    });
}

// The title rules out the third method, which wants class and title, so only the fourth, by class
// alone, finds this Progman. Its log has one more "Try" line than that of a Progman with the usual
// title.
TEST_F(DesktopSearch, FindsProgmanByClassAloneWhenTitleDiffers)
{
    onTestDesktop([](bool& disturbed) {
        FakeShell shell;
        const HWND progman = shell.make(L"Progman", L"Another Title");
        const HWND view = shell.make(L"SHELLDLL_DefView", L"", progman);
        ASSERT_NE(shell.make(L"Static", L"icons", view), nullptr);

        LogCapture log;
        ASSERT_TRUE(log.isOpen());
        Desktop desktop;
        if (disturbedBy(desktop, disturbed))
            return;
        EXPECT_EQ(desktop.hWndProgman, progman);
        EXPECT_EQ(desktop.hWndShellDLL, view);
        const std::vector<std::wstring> expected = {
            L"[hWndDesktop] done", L"Try second method (EnumChildWindows)", L"Try third method (FindWindowEx)",
            L"Try fourth method (FindWindow)", L"[hWndProgman] done", L"[hWndShellDLL] done",
            L"[hWndSysListView] done"};
        EXPECT_EQ(LogCapture::steps(), expected) << describe(LogCapture::steps());
    });
}

// First the view has a list view with another title, and its first child is taken. Then a
// "FolderView" list view is added and must win over the first child.
TEST_F(DesktopSearch, ListViewNeedsFolderViewTitleElseFirstChildIsTaken)
{
    onTestDesktop([](bool& disturbed) {
        FakeShell shell;
        const HWND progman = shell.make(L"Progman", L"Program Manager");
        const HWND view = shell.make(L"SHELLDLL_DefView", L"", progman);
        const HWND untitled = shell.make(WC_LISTVIEWW, L"Other", view);
        const HWND first = shell.make(L"Static", L"first", view);
        ASSERT_NE(untitled, nullptr);
        ASSERT_NE(first, nullptr);
        // GW_CHILD gives the child at the top of the Z order, so the test puts the window there
        // and checks it instead of relying on the order of creation.
        FakeShell::makeFirstChild(first);
        ASSERT_EQ(GetWindow(view, GW_CHILD), first);

        Desktop desktop;
        if (disturbedBy(desktop, disturbed))
            return;
        // The list view's chain still leads to Progman.
        EXPECT_EQ(desktop.hWndProgman, progman);
        EXPECT_EQ(desktop.hWndSysListView, first);

        const HWND folderView = shell.make(WC_LISTVIEWW, L"FolderView", view);
        ASSERT_NE(folderView, nullptr);
        // Puts the plain window first again after the new list view was made, so that only the
        // title, not the position, can explain the result.
        FakeShell::makeFirstChild(first);
        // The same Desktop searches again, which also shows that a new result replaces the handle
        // held before.
        desktop.findWindows();
        if (disturbedBy(desktop, disturbed))
            return;
        EXPECT_EQ(desktop.hWndSysListView, folderView);
    });
}

// Progman has a child but no "SHELLDLL_DefView". The first child is taken as the shell view before
// any fallback is tried, so no helper window is made, and the list view is looked up beneath that
// child.
TEST_F(DesktopSearch, FirstChildOfProgmanServesAsShellView)
{
    onTestDesktop([](bool& disturbed) {
        FakeShell shell;
        const HWND progman = shell.make(L"Progman", L"Program Manager");
        const HWND worker = shell.make(L"WorkerW", L"", progman);
        const HWND listView = shell.make(WC_LISTVIEWW, L"FolderView", worker);
        ASSERT_NE(listView, nullptr);

        HelperWindowWatch helper;
        Desktop desktop;
        if (disturbedBy(desktop, disturbed))
            return;
        EXPECT_EQ(desktop.hWndProgman, progman);
        EXPECT_EQ(desktop.hWndShellDLL, worker);
        EXPECT_EQ(desktop.hWndSysListView, listView);
        EXPECT_EQ(helper.created, 0);
    });
}

// Progman has no child at all, and the view hangs under a separate top-level window. The helper
// window of the second method changes nothing here, so the third method takes the view from the
// enumeration.
TEST_F(DesktopSearch, TakesShellViewOfAnotherTopLevelWindowAfterHelperWindow)
{
    onTestDesktop([](bool& disturbed) {
        FakeShell shell;
        const HWND progman = shell.make(L"Progman", L"Program Manager");
        const HWND worker = shell.make(L"WorkerW", L"");
        const HWND view = shell.make(L"SHELLDLL_DefView", L"", worker);
        const HWND listView = shell.make(WC_LISTVIEWW, L"FolderView", view);
        ASSERT_NE(listView, nullptr);

        LogCapture log;
        ASSERT_TRUE(log.isOpen());
        HelperWindowWatch helper;
        Desktop desktop;
        if (disturbedBy(desktop, disturbed))
            return;
        EXPECT_EQ(desktop.hWndProgman, progman);
        EXPECT_EQ(desktop.hWndShellDLL, view);
        EXPECT_EQ(desktop.hWndSysListView, listView);
        // One search makes one helper window. Together with the next two checks this shows that
        // the search leaves neither the window nor its class behind.
        EXPECT_EQ(helper.created, 1);
        EXPECT_EQ(helper.destroyed, 1);
        EXPECT_FALSE(classRegistered(helperClass));
        const std::vector<std::wstring> expected = {
            L"[hWndDesktop] done", L"Try second method (EnumChildWindows)", L"Try third method (FindWindowEx)",
            L"[hWndProgman] done", L"Try second method (CreateWindow)", L"Try third method (EnumChildWindows)",
            L"[hWndShellDLL] done", L"[hWndSysListView] done"};
        EXPECT_EQ(LogCapture::steps(), expected) << describe(LogCapture::steps());
    });
}

// The view appears under Progman only while the helper window goes away. The search has to look
// under Progman again at that point, before it enumerates other windows; a missed look would
// return the view under the worker window instead.
TEST_F(DesktopSearch, FindsShellViewMadeWhileHelperWindowShows)
{
    onTestDesktop([](bool& disturbed) {
        FakeShell shell;
        const HWND progman = shell.make(L"Progman", L"Program Manager");
        // A shell view elsewhere that the last fallback would take.
        const HWND worker = shell.make(L"WorkerW", L"");
        ASSERT_NE(shell.make(L"SHELLDLL_DefView", L"", worker), nullptr);
        // Declared before the watch, whose action holds a reference to it and to shell; the watch
        // is thus destroyed while both still exist.
        HWND made = nullptr;

        LogCapture log;
        ASSERT_TRUE(log.isOpen());
        // The check of made keeps a second view from being created if another helper window goes
        // away later in the attempt.
        HelperWindowWatch helper([&] {
            if (!made)
                made = shell.make(L"SHELLDLL_DefView", L"", progman);
        });
        Desktop desktop;
        if (disturbedBy(desktop, disturbed))
            return;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(desktop.hWndShellDLL, made);
        // The step "Try third method" must be missing, as the second one succeeded. The new view
        // has no child, so there is no list view step either.
        const std::vector<std::wstring> expected = {
            L"[hWndDesktop] done", L"Try second method (EnumChildWindows)", L"Try third method (FindWindowEx)",
            L"[hWndProgman] done", L"Try second method (CreateWindow)", L"[hWndShellDLL] done"};
        EXPECT_EQ(LogCapture::steps(), expected) << describe(LogCapture::steps());
    });
}

// Progman is there but no view exists anywhere, so every search goes through the helper window.
// The constructor's search and the four tries of waitForShell(1) make five, and each must destroy
// the window it made.
TEST_F(DesktopSearch, StopsWhenNoShellViewAnywhere)
{
    onTestDesktop([](bool& disturbed) {
        FakeShell shell;
        const HWND progman = shell.make(L"Progman", L"Program Manager");
        ASSERT_NE(progman, nullptr);

        HelperWindowWatch helper;
        Desktop desktop;
        desktop.retryPause = 5;
        const bool found = desktop.waitForShell(1);
        if (disturbedBy(desktop, disturbed))
            return;
        EXPECT_FALSE(found);
        EXPECT_EQ(desktop.hWndProgman, progman);
        EXPECT_EQ(desktop.hWndShellDLL, nullptr);
        EXPECT_EQ(desktop.hWndSysListView, nullptr);
        // Once for each of the five searches.
        EXPECT_EQ(helper.created, 5);
        EXPECT_EQ(helper.destroyed, 5);
    });
}

// The stand-in's icons on the test's own desktop, one stand-in for the suite.
class DesktopIcons : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        IsolatedDesktop::run([] {
            standIn = new StandInProcess;
            if (standIn->start(L"/noshellwindow"))
                progman = standIn->waitForProgman();
            listView = progman ? folderViewOf(shellViewOf(progman)) : nullptr;
        });
    }

    static void TearDownTestSuite()
    {
        IsolatedDesktop::run([] {
            delete standIn;
            standIn = nullptr;
        });
        progman = listView = nullptr;
    }

    void SetUp() override { ASSERT_NE(listView, nullptr) << "no stand-in from " << StandInProcess::programPath(); }

    // Runs body with a Desktop that found the suite's stand-in; searches again while another
    // program's desktop is the registered shell window.
    static void withDesktop(const std::function<void(Desktop&)>& body)
    {
        // Tells an attempt that reached the body from one that found another program's Progman;
        // only the second kind is repeated.
        bool ran = false;
        for (int tries = 0; tries < 5 && !ran; ++tries) {
            if (!IsolatedDesktop::waitUntilNoShellWindow())
                break;
            ASSERT_TRUE(IsolatedDesktop::run([&] {
                // The list view is shared by the whole suite and some bodies leave it hidden, so
                // it is shown before the search and again after the body.
                ShowWindow(listView, SW_SHOW);
                Desktop desktop;
                // The search followed a shell window registered by another program. Returning with
                // ran still false leads to the next try.
                if (desktop.hWndProgman != progman)
                    return;
                // Set before the assertion and the body, so that a failure in either is reported
                // once and not covered by another try.
                ran = true;
                ASSERT_EQ(desktop.hWndSysListView, listView);
                body(desktop);
                ShowWindow(listView, SW_SHOW);
            }));
        }
        if (!ran)
            GTEST_SKIP() << "another program keeps registering a shell window";
    }

    // Static because SetUpTestSuite fills them before any test object exists, and because the
    // tests' lambdas use them without a capture.
    static StandInProcess* standIn;
    static HWND progman;
    static HWND listView;
};

StandInProcess* DesktopIcons::standIn = nullptr;
HWND DesktopIcons::progman = nullptr;
HWND DesktopIcons::listView = nullptr;

// Only the list view is hidden. Progman must stay visible, since hiding it would take the whole
// desktop window away and not just the icons.
TEST_F(DesktopIcons, HideAndShowTheShellsIcons)
{
    withDesktop([](Desktop& desktop) {
        desktop.hideIcons();
        EXPECT_FALSE(IsWindowVisible(listView));
        EXPECT_EQ(desktop.iconsHidden, 1);
        EXPECT_TRUE(IsWindowVisible(progman));

        desktop.showIcons();
        EXPECT_TRUE(IsWindowVisible(listView));
        EXPECT_EQ(desktop.iconsHidden, 0);
    });
}

// showIcons may act only on icons that this Desktop hid. Icons hidden by someone else, here by a
// direct ShowWindow, must stay hidden.
TEST_F(DesktopIcons, ShowWithoutHideLeavesIconsAlone)
{
    withDesktop([](Desktop& desktop) {
        desktop.retryPause = 1;
        ShowWindow(listView, SW_HIDE);
        desktop.showIcons();
        EXPECT_FALSE(IsWindowVisible(listView));

        desktop.hideIcons();
        desktop.showIcons();
        desktop.showIcons();
        EXPECT_TRUE(IsWindowVisible(listView));
        // The pair above has cleared the flag, so this hiding is again not the Desktop's own, and
        // the next showIcons must leave it.
        ShowWindow(listView, SW_HIDE);
        desktop.showIcons();
        EXPECT_FALSE(IsWindowVisible(listView));
    });
}

// The icons come back by other means while iconsHidden is still set. A second hideIcons must look
// at the window and not only at the flag, and iconsHidden stays 1 instead of counting up to 2.
TEST_F(DesktopIcons, HidesAgainOnlyWhenIconsCameBack)
{
    withDesktop([](Desktop& desktop) {
        desktop.hideIcons();
        ASSERT_FALSE(IsWindowVisible(listView));
        ShowWindow(listView, SW_SHOW);
        desktop.hideIcons();
        EXPECT_FALSE(IsWindowVisible(listView));
        EXPECT_EQ(desktop.iconsHidden, 1);
    });
}

TEST_F(DesktopIcons, AlreadyHiddenIconsCountAsHiddenAtOnce)
{
    // As a killed run leaves them: hidden, and this process's flag clear. A single retry
    // would wait a minute.
    withDesktop([](Desktop& desktop) {
        ShowWindow(listView, SW_HIDE);
        desktop.retryPause = 60000;
        const DWORD start = GetTickCount();
        desktop.hideIcons();
        // Ten seconds leave room for a slow machine, yet lie far below the 60 seconds that one
        // retry would take.
        EXPECT_GT(DWORD(10000), GetTickCount() - start) << "milliseconds in hideIcons";
        EXPECT_EQ(desktop.iconsHidden, 1);
        desktop.showIcons();
        EXPECT_TRUE(IsWindowVisible(listView));
    });
}

// The user's wallpaper settings of the test's own Wine prefix, put back after each test.
class DesktopWallpaper : public ::testing::Test
{
protected:
    static constexpr const wchar_t* settingsKey = L"Control Panel\\Desktop";

    // The stored value and the wallpaper in effect are saved separately, because a change made
    // without SPIF_UPDATEINIFILE alters the second but not the first. For the registry values it
    // is also noted whether they existed.
    void SetUp() override
    {
        savedTile = readValue(L"TileWallpaper", &hadTile);
        savedWallpaper = readValue(L"Wallpaper", &hadWallpaper);
        wchar_t current[MAX_PATH + 1] = {};
        SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, current, 0);
        savedCurrent = current;

        wchar_t folder[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, folder);
        // Only the path matters: it is compared as text, and no picture is written there.
        picture = std::wstring(folder) + L"quorvel wallpaper test.bmp";
        // The user's choice, as the control panel stores it.
        SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, &picture[0], SPIF_UPDATEINIFILE);
    }

    void TearDown() override
    {
        // The order counts. Setting the wallpaper with SPIF_UPDATEINIFILE writes the "Wallpaper"
        // value, so that value is restored, or deleted if there was none, only afterwards. The
        // last call has no such flag and changes just the wallpaper shown.
        restoreValue(L"TileWallpaper", hadTile, savedTile);
        SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, &savedWallpaper[0], SPIF_UPDATEINIFILE);
        restoreValue(L"Wallpaper", hadWallpaper, savedWallpaper);
        SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, &savedCurrent[0], 0);
    }

    // Returns the text and reports through present whether the value exists, as an absent value
    // and one without text give the same string. The type and the size in bytes are for tests that
    // compare the stored form.
    static std::wstring readValue(const wchar_t* name, bool* present, DWORD* type = nullptr, DWORD* bytes = nullptr)
    {
        wchar_t text[MAX_PATH + 1] = {};
        // Holds back one character: the 261 characters offer 520 bytes, so the last stays zero and
        // ends the text even if the stored value has no terminator. A longer value makes the query
        // fail and counts as absent.
        DWORD size = sizeof(text) - sizeof(wchar_t);
        DWORD valueType = 0;
        HKEY key = 0;
        *present = false;
        if (RegOpenKeyW(HKEY_CURRENT_USER, settingsKey, &key) == ERROR_SUCCESS) {
            *present = RegQueryValueExW(key, name, nullptr, &valueType, reinterpret_cast<BYTE*>(text), &size) ==
                       ERROR_SUCCESS;
            RegCloseKey(key);
        }
        if (type)
            *type = valueType;
        if (bytes)
            *bytes = *present ? size : 0;
        return *present ? std::wstring(text) : std::wstring();
    }

    // Puts back the absence of a value too, by deleting it. The size includes the terminator: the
    // text "1" is stored as (1 + 1) * 2 = 4 bytes.
    static void restoreValue(const wchar_t* name, bool present, const std::wstring& text)
    {
        HKEY key = 0;
        if (RegCreateKeyW(HKEY_CURRENT_USER, settingsKey, &key) != ERROR_SUCCESS)
            return;
        if (present)
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           DWORD(text.size() + 1) * sizeof(wchar_t));
        else
            RegDeleteValueW(key, name);
        RegCloseKey(key);
    }

    static std::wstring currentWallpaper()
    {
        wchar_t current[MAX_PATH + 1] = {};
        SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, current, 0);
        return current;
    }

    std::wstring picture;
    std::wstring savedTile, savedWallpaper, savedCurrent;
    bool hadTile = false, hadWallpaper = false;
};

// Follows one removal and its undoing. The registry is read in between because restoreWallpaper
// needs the user's path to be still on record somewhere, and a removal that stored its change
// would lose it for the next session too.
TEST_F(DesktopWallpaper, RemovedAndRestoredFromUsersSettings)
{
    ASSERT_EQ(currentWallpaper(), picture);
    Desktop desktop;
    desktop.removeWallpaper();
    EXPECT_EQ(desktop.wallpaperRemoved, 1);
    EXPECT_EQ(currentWallpaper(), L"");
    bool present = false;
    // Only the wallpaper shown is off; the user's choice stays.
    EXPECT_EQ(readValue(L"Wallpaper", &present), picture);

    desktop.restoreWallpaper();
    EXPECT_EQ(desktop.wallpaperRemoved, 0);
    EXPECT_EQ(currentWallpaper(), picture);
}

// Restoring is tied to wallpaperRemoved. Without a removal, and again after the one restore that a
// removal allows, a wallpaper cleared by someone else must stay cleared.
TEST_F(DesktopWallpaper, RestoresOnlyOnceAndOnlyAfterRemoval)
{
    Desktop desktop;
    wchar_t none[1] = {0};
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, none, 0);
    desktop.restoreWallpaper();
    EXPECT_EQ(currentWallpaper(), L"");

    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, &picture[0], 0);
    desktop.removeWallpaper();
    desktop.restoreWallpaper();
    ASSERT_EQ(currentWallpaper(), picture);
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, none, 0);
    desktop.restoreWallpaper();
    EXPECT_EQ(currentWallpaper(), L"");
}

// Whatever the removal found must be there after writeTileWallpaper, in text, type and size. An
// absent value has to stay absent and not come back as a value with some default.
TEST_F(DesktopWallpaper, TileWallpaperKeepsUsersValueThroughRemoveAndRestore)
{
    struct Case
    {
        bool present;
        const wchar_t* text;
    };
    const Case cases[] = {{true, L"1"}, {true, L"0"}, {true, L""}, {false, L""}};
    for (const Case& c : cases) {
        // Names the case in failure messages, such as "value 1"; -1 marks a value whose text has
        // no digit.
        SCOPED_TRACE(c.present ? "value " + std::to_string(c.text[0] ? c.text[0] - L'0' : -1) : "no value");
        restoreValue(L"TileWallpaper", c.present, c.text);
        // A new Desktop for each case, so that no value saved in the case before can be written
        // back.
        Desktop desktop;
        desktop.removeWallpaper();
        desktop.restoreWallpaper();
        desktop.writeTileWallpaper();

        bool present = false;
        DWORD type = 0, bytes = 0;
        const std::wstring text = readValue(L"TileWallpaper", &present, &type, &bytes);
        EXPECT_EQ(present, c.present);
        if (c.present) {
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(type, DWORD(REG_SZ));
            EXPECT_EQ(bytes, DWORD(wcslen(c.text) + 1) * sizeof(wchar_t));
        }
    }
}

// writeTileWallpaper has nothing to write until a removal has saved a value. The change to "0"
// after the first write shows that the saved value is used up: a second write would bring back
// "1".
TEST_F(DesktopWallpaper, TileWallpaperUntouchedWithoutRemoval)
{
    restoreValue(L"TileWallpaper", true, L"1");
    Desktop desktop;
    desktop.writeTileWallpaper();
    bool present = false;
    EXPECT_EQ(readValue(L"TileWallpaper", &present), L"1");

    // Written back once per removal.
    desktop.removeWallpaper();
    desktop.restoreWallpaper();
    desktop.writeTileWallpaper();
    restoreValue(L"TileWallpaper", true, L"0");
    desktop.writeTileWallpaper();
    EXPECT_EQ(readValue(L"TileWallpaper", &present), L"0");
}

// The system desktop colour, put back after each test.
class DesktopColour : public ::testing::Test
{
protected:
    void SetUp() override { original = GetSysColor(COLOR_BACKGROUND); }
    void TearDown() override { setSystemColour(original); }

    // SetSysColors takes parallel arrays of elements and colours; the addresses of single
    // variables serve as arrays of length one.
    static void setSystemColour(COLORREF colour)
    {
        const INT element = COLOR_BACKGROUND;
        SetSysColors(1, &element, &colour);
    }

    COLORREF original = 0;
};

// The argument is laid out as 0xAARRGGBB, while a COLORREF has red in its lowest byte. 0x12345678
// loses 0x12 and gives red 0x34, green 0x56 and blue 0x78. The first colour has equal red and
// blue, so only this second one would reveal the two being exchanged.
TEST_F(DesktopColour, ReplacedWithoutAlphaAndRestored)
{
    setSystemColour(RGB(10, 20, 30));
    Desktop desktop;
    desktop.setBackgroundColor(0xFF800080);
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), RGB(128, 0, 128));
    EXPECT_EQ(desktop.savedBackgroundColor, RGB(10, 20, 30));
    desktop.setBackgroundColor(0x12345678);
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), RGB(0x34, 0x56, 0x78));

    desktop.restoreBackgroundColor();
    // A second call saved the colour set by the first (the caller's matter).
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), RGB(128, 0, 128));
}

// Covers a restore with nothing saved and a second restore after the saved colour was used. Both
// must leave the colour that is set at that moment.
TEST_F(DesktopColour, RestoresOnlyASavedColour)
{
    setSystemColour(RGB(10, 20, 30));
    Desktop desktop;
    desktop.restoreBackgroundColor();
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), RGB(10, 20, 30));

    desktop.setBackgroundColor(0xFF800080);
    desktop.restoreBackgroundColor();
    ASSERT_EQ(GetSysColor(COLOR_BACKGROUND), RGB(10, 20, 30));
    setSystemColour(RGB(1, 2, 3));
    desktop.restoreBackgroundColor();
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), RGB(1, 2, 3));
}

// The Active Desktop's settings key of the test's own prefix.
class ActiveDesktop : public ::testing::Test
{
protected:
    static constexpr const wchar_t* componentsKey = L"Software\\Microsoft\\Internet Explorer\\Desktop\\Components";

    // The key may exist without the "GeneralFlags" value, so the two facts are kept apart and
    // TearDown can bring back either state.
    void SetUp() override
    {
        HKEY key = 0;
        existed = RegOpenKeyW(HKEY_CURRENT_USER, componentsKey, &key) == ERROR_SUCCESS;
        if (existed) {
            DWORD size = sizeof(savedFlags);
            hadFlags = RegQueryValueExW(key, L"GeneralFlags", nullptr, nullptr,
                                        reinterpret_cast<BYTE*>(&savedFlags), &size) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        com = CoInitialize(nullptr);
    }

    void TearDown() override
    {
        // CoInitialize also succeeds, with S_FALSE, on a thread that is already initialized, and
        // that call needs its own CoUninitialize. A failed call must not be paired with one.
        if (SUCCEEDED(com))
            CoUninitialize();
        // The key was made by a test, so it goes away with everything below it, and the next test
        // again finds none.
        if (!existed) {
            RegDeleteTreeW(HKEY_CURRENT_USER, componentsKey);
            return;
        }
        HKEY key = 0;
        if (RegOpenKeyW(HKEY_CURRENT_USER, componentsKey, &key) != ERROR_SUCCESS)
            return;
        if (hadFlags)
            RegSetValueExW(key, L"GeneralFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&savedFlags),
                           sizeof(savedFlags));
        else
            RegDeleteValueW(key, L"GeneralFlags");
        RegCloseKey(key);
    }

    // Opens the key and does not create it, since RegCreateKeyW would make the very key whose
    // absence is being checked.
    static bool keyExists()
    {
        HKEY key = 0;
        if (RegOpenKeyW(HKEY_CURRENT_USER, componentsKey, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    bool existed = false;
    bool hadFlags = false;
    DWORD savedFlags = 0;
    HRESULT com = E_FAIL;
};

TEST_F(ActiveDesktop, GeneralFlagsOfExistingKeyBecomeZero)
{
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, componentsKey, &key), ERROR_SUCCESS);
    const DWORD flags = 0x25;
    RegSetValueExW(key, L"GeneralFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof(flags));

    Desktop desktop;
    desktop.disableActiveDesktop();

    // Starts at a value other than zero, so that the zero expected below must have come from the
    // registry.
    DWORD value = 0xFFFF, type = 0, size = sizeof(value);
    ASSERT_EQ(RegQueryValueExW(key, L"GeneralFlags", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(size, 4u);
}

// disableActiveDesktop may change the flags of a key that exists, but must not leave a new key in
// a profile that had none. Where the key was there from the start, this cannot be observed and the
// test is skipped.
TEST_F(ActiveDesktop, MissingKeyIsNotCreated)
{
    if (existed)
        GTEST_SKIP() << "the prefix has the Active Desktop key";
    Desktop desktop;
    desktop.disableActiveDesktop();
    EXPECT_FALSE(keyExists());
}
