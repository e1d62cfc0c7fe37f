// The hosted media player: the inert object without the ATL host, and its calls against a
// fake player control.
#include "FakeHost.h"

#include "platform/MediaPlayer.h"
#include "platform/WebAddress.h"

#include <gtest/gtest.h>

using WinShell::MediaPlayer;

namespace {

// The .test domain is reserved and belongs to no real host.
const wchar_t streamUrl[] = L"http://radio.test/stream.mp3";

// Runs each test with a fake control on which the test itself holds one reference. A MediaPlayer
// local to a test body is destroyed before TearDown(), so its references must be gone by the time
// the count is checked.
class MediaPlayerHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes first so that counters of an earlier test are not carried over and the
        // values set below stay in place.
        FakeHost::reset();
        FakeHost::hostedControl = fakePlayerControl();
        // Lets the fake control hand out a player; a test that wants a control without one sets
        // this back to 0 before create().
        fakeLog.withPlayer = 1;
    }
    void TearDown() override
    {
        // The test's own reference to the control.
        FakeHost::hostedControl->Release();
        EXPECT_EQ(0, fakeLog.references) << "a fake object was not released";
    }
};

} // namespace

TEST(AtlHostBinding, MissingLibraryLeavesBothFunctionsNull)
{
    // Both pointers start out non-null, so the null results show that bindAtlHost() clears them on
    // failure and does not just leave them alone.
    WinShell::AtlHostInit init = FakeHost::init;
    WinShell::AtlHostGetControl get = FakeHost::getControl;
    WinShell::bindAtlHost(L"NoSuchHostLibrary.dll", init, get);
    EXPECT_EQ(nullptr, init);
    EXPECT_EQ(nullptr, get);
}

TEST(AtlHostBinding, FindsBothFunctionsInTheSystemsAtl)
{
    // Starting from null proves that the binding filled both in. This needs an Atl.dll on the
    // machine that runs the test.
    WinShell::AtlHostInit init = nullptr;
    WinShell::AtlHostGetControl get = nullptr;
    WinShell::bindAtlHost(L"Atl.dll", init, get);
    EXPECT_NE(nullptr, init);
    EXPECT_NE(nullptr, get);
}

TEST(AtlHostBinding, OnlyWebAddressesCount)
{
    struct Case { const wchar_t* url; bool web; };
    const Case cases[] = {
        {L"http://radio.test/a", true},    {L"HTTPS://radio.test/a", true},
        {L"https://", true},               {L"file:///c:/music/a.mp3", false},
        {L"javascript:alert(1)", false},   {L"mms://radio.test/a", false},
        {L"c:\\music\\a.mp3", false},      {L"http:/radio.test", false},
        {L"", false},                      {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.web, WinShell::isWebAddress(c.url)) << (c.url ? c.url : L"(null)");
}

TEST(MediaPlayerWithoutHost, StaysInertAndGivesEmptyResults)
{
    FakeHost::reset();
    // Null functions mean there is no host, so create() makes no window. Every later call then
    // meets null pointers and must do nothing or answer 0 or an empty name.
    MediaPlayer player(nullptr, nullptr);
    player.create(false, nullptr, 0, 0, 100, 100, false, streamUrl);
    EXPECT_EQ(nullptr, player.window);
    EXPECT_EQ(nullptr, player.control);
    EXPECT_EQ(nullptr, player.player);
    player.setURL(streamUrl);
    player.stop();
    player.setVolume(50);
    EXPECT_EQ(0, player.getVolume());
    EXPECT_EQ(0, player.getBitRate());
    EXPECT_EQ(0, player.getPlayState());
    EXPECT_TRUE(player.getMediaName().isEmpty());
    player.release();
}

TEST_F(MediaPlayerHost, ControlWithoutPlayerKeepsOnlyWindowAndControl)
{
    // Set before create(), because that is where the control is asked for its player.
    fakeLog.withPlayer = 0;
    MediaPlayer player(FakeHost::init, FakeHost::getControl);
    // The constructor has already called init once, before any window is made.
    EXPECT_EQ(1, FakeHost::initCalls);
    player.create(false, nullptr, 0, 0, 100, 100, false, streamUrl);
    EXPECT_NE(nullptr, player.window);
    EXPECT_NE(nullptr, player.control);
    EXPECT_EQ(nullptr, player.player);
    EXPECT_EQ(0, player.getVolume());
    // The address is valid, yet without a player there is nothing to give it to.
    EXPECT_EQ(0, fakeLog.putUrlCalls);
    // The handle is copied because release() sets the member to null.
    HWND window = player.window;
    player.release();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, player.control);
}

TEST_F(MediaPlayerHost, FailingGetControlLeavesAWindowWithoutControl)
{
    // Giving up the control made in SetUp() leaves the fake host with nothing to return, so
    // getControl fails while the window is still created.
    FakeHost::hostedControl->Release();
    FakeHost::hostedControl = nullptr;
    MediaPlayer player(FakeHost::init, FakeHost::getControl);
    player.create(false, nullptr, 0, 0, 100, 100, false, streamUrl);
    EXPECT_NE(nullptr, player.window);
    EXPECT_EQ(nullptr, player.control);
    EXPECT_EQ(nullptr, player.player);
    player.release();
    // TearDown() calls Release() on hostedControl without a null check, so a new control has to be
    // put in its place.
    FakeHost::hostedControl = fakePlayerControl();
}

TEST_F(MediaPlayerHost, CreatePlaysOnlyStreamAddresses)
{
    struct Case { const wchar_t* url; bool played; };
    const Case cases[] = {
        {streamUrl, true},
        {L"HTTPS://radio.test/a", true},
        {L"mms://radio.test/live", true},
        {L"RTSP://radio.test:554/live", true},
        {L"file:///c:/windows/win.ini", false},
        {L"\\\\host\\share\\x.exe", false},
        {L"javascript:alert(1)", false},
        {L"c:\\music\\a.mp3", false},
        {L"mms:radio.test", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        // The count is cleared for each case, so the expected value is simply 1 or 0.
        fakeLog.putUrlCalls = 0;
        MediaPlayer player(FakeHost::init, FakeHost::getControl);
        player.create(false, nullptr, 0, 0, 100, 100, false, c.url);
        // A refused address does not stop creation: the player exists in every case and merely
        // gets no URL.
        ASSERT_NE(nullptr, player.player);
        EXPECT_EQ(c.played ? 1 : 0, fakeLog.putUrlCalls) << (c.url ? c.url : L"(null)");
        if (c.played) {
            EXPECT_STREQ(c.url, fakeLog.playerUrl);
        }
    }
}

TEST_F(MediaPlayerHost, CallsReachThePlayerAndReleaseEverySubObject)
{
    MediaPlayer player(FakeHost::init, FakeHost::getControl);
    player.create(false, nullptr, 0, 0, 100, 100, false, streamUrl);
    ASSERT_NE(nullptr, player.player);
    // The count with window, control and player in place. Objects that the calls below fetch from
    // the player must be released again, so the count has to be the same at the end.
    LONG held = fakeLog.references;

    player.setVolume(40);
    EXPECT_EQ(1, fakeLog.putVolumeCalls);
    EXPECT_EQ(40, player.getVolume());
    fakeLog.bitRate = 128000;
    EXPECT_EQ(128000, player.getBitRate());
    fakeLog.playState = 3;
    EXPECT_EQ(3, player.getPlayState());
    // An error of the control's stop is left alone.
    fakeLog.stopResult = E_FAIL;
    player.stop();
    EXPECT_EQ(1, fakeLog.stopCalls);
    EXPECT_EQ(held, fakeLog.references);
}

TEST_F(MediaPlayerHost, MediaNameIsEmptyWithoutMediaOrName)
{
    MediaPlayer player(FakeHost::init, FakeHost::getControl);
    player.create(false, nullptr, 0, 0, 100, 100, false, streamUrl);
    LONG held = fakeLog.references;
    // Three stages follow: no current media, media without a name, and media with one. The first
    // two must look alike to the caller, and none may leave a reference behind.
    EXPECT_TRUE(player.getMediaName().isEmpty());
    fakeLog.withMedia = 1;
    EXPECT_TRUE(player.getMediaName().isEmpty());
    wcscpy(fakeLog.mediaName, L"Night Radio");
    EXPECT_STREQ(L"Night Radio", player.getMediaName().getText());
    EXPECT_EQ(held, fakeLog.references);
}

TEST_F(MediaPlayerHost, ReleaseDropsPlayerAndControlAndDestroysTheWindow)
{
    MediaPlayer player(FakeHost::init, FakeHost::getControl);
    player.create(false, nullptr, 0, 0, 100, 100, false, streamUrl);
    HWND window = player.window;
    ASSERT_TRUE(IsWindow(window));
    player.release();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, player.window);
    EXPECT_EQ(nullptr, player.player);
    // Only the test's own reference is left.
    EXPECT_EQ(1, fakeLog.references);
    // A second release must have no effect. If it dropped another reference, the count checked in
    // TearDown() would no longer come out at zero.
    player.release();
}

TEST_F(MediaPlayerHost, HostWindowStyleAndSize)
{
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    // The parent is a popup without a border, so its client area is the full 320 by 240. A client
    // rectangle starts at 0, 0, so right and bottom are its width and height.
    RECT parentClient;
    GetClientRect(parent, &parentClient);

    // All bits in set must be on and all bits in unset off. With a parent the window is a child;
    // without one it is a popup when hidden and neither popup nor child when visible.
    struct Case { bool visible; bool withParent; bool fill; DWORD set; DWORD unset; int width; int height; };
    const Case cases[] = {
        {false, false, false, WS_POPUP, WS_VISIBLE | WS_CHILD, 200, 150},
        {true, false, false, WS_VISIBLE, WS_POPUP | WS_CHILD, 200, 150},
        {false, true, false, WS_CHILD, WS_VISIBLE | WS_POPUP, 200, 150},
        {true, true, true, WS_CHILD | WS_VISIBLE, WS_POPUP, parentClient.right, parentClient.bottom},
    };
    for (const Case& c : cases) {
        MediaPlayer player(FakeHost::init, FakeHost::getControl);
        player.create(c.visible, c.withParent ? parent : nullptr, 5, 5, 200, 150, c.fill, streamUrl);
        ASSERT_NE(nullptr, player.window);
        DWORD style = static_cast<DWORD>(GetWindowLongW(player.window, GWL_STYLE));
        EXPECT_EQ(c.set, style & c.set);
        EXPECT_EQ(0u, style & c.unset);
        // GetAncestor with GA_PARENT gives the real parent and never an owner, so a window that is
        // only owned by parent would not pass as its child.
        EXPECT_EQ(c.withParent, GetAncestor(player.window, GA_PARENT) == parent);
        RECT rect;
        // This is the outer size, frame included. The case with fill asks for 200 by 150 too but
        // must get the parent's client size.
        GetWindowRect(player.window, &rect);
        EXPECT_EQ(c.width, rect.right - rect.left);
        EXPECT_EQ(c.height, rect.bottom - rect.top);
    }
    DestroyWindow(parent);
}

TEST(MediaPlayerWithSystemsHost, PartialControlDoesNoHarm)
{
    FakeHost::reset();
    // COM must be ready on this thread before the system's host can create a control.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        // No functions are passed here, unlike in the tests with the fake host. The inner block
        // destroys the player before CoUninitialize(), since COM objects may not be released after
        // it.
        MediaPlayer player;
        // The loopback address keeps the request on this machine.
        player.create(false, nullptr, 0, 0, 100, 100, false, L"http://127.0.0.1:9/stream.mp3");
        // Whether a working control exists depends on the system, so the results are ignored; the
        // calls must only return, and release() must leave null pointers.
        player.setVolume(30);
        player.getVolume();
        player.getBitRate();
        player.getPlayState();
        player.getMediaName();
        player.stop();
        player.release();
        EXPECT_EQ(nullptr, player.window);
        EXPECT_EQ(nullptr, player.player);
    }
    CoUninitialize();
}
