// The web-link panels: their menu (Open, never Delete), the link opened through the shell's
// seam by Open and by a double click (and by neither on a picture board), the shared tip's
// rest and movement rule, and the variants restored from records.
#include "deskobjects/URL.h"

#include "DeskFixture.h"

#include "platform/WebAddress.h"

#include <string>
#include <vector>

namespace {

// What recordOpen was asked to open, one string a call. It outlives the tests, so SetUp empties
// it.
std::vector<std::wstring> opened;

HINSTANCE WINAPI recordOpen(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT show)
{
    // Null arguments are written as empty text, since a std::wstring must not be built from a null
    // pointer.
    opened.push_back(std::wstring(verb ? verb : L"") + L" " + (file ? file : L"") + L" " + std::to_wstring(show));
    // ShellExecute reports success by a value above 32, so 33 is the smallest one that counts as
    // opened.
    return reinterpret_cast<HINSTANCE>(33);
}

// Links and titles as a language pack gives them.
struct LinkHost : RecordingDeskHost
{
    String text(const wchar_t* key) override
    {
        const std::wstring k(key);
        if (k == L"InternetCt")
            return String(L"http://web.example.test/index.php?lang=English");
        if (k == L"ClipLink")
            return String(L"http://web.example.test/clips.php");
        if (k == L"Clips")
            return String(L"HowTo Clips");
        // Keys without a text of their own come back unchanged, which is why the menu below reads
        // "Open".
        return String(key);
    }
};

// Time moves only when a test sets this, so waits of seconds are tested without waiting.
DWORD clockNow = 100000;
DWORD WINAPI testClock()
{
    return clockNow;
}

class URLTest : public DeskFixture
{
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        // Set after the base SetUp so that this host is the one in place during the test; menus
        // are therefore found in links.menus.
        DeskHost::instance = &links;
        opened.clear();
        saved = WinShell::shellExecute;
        WinShell::shellExecute = recordOpen;
    }
    void TearDown() override
    {
        // The function pointer is static, so the previous one is put back for whatever runs after
        // this test.
        WinShell::shellExecute = saved;
        DeskFixture::TearDown();
    }

    LinkHost links;
    HINSTANCE(WINAPI* saved)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = nullptr;
};

TEST_F(URLTest, OpenAndDoubleClickOpenThePanelsLinkThroughTheShell)
{
    URL* web = new URL(&physics.scene, 1, 0, String());
    URL* clips = new URL(&physics.scene, 1, 1, String());
    EXPECT_STREQ(L"HowTo Clips", clips->getTitle().getText());

    // The menu pick also makes the panel the context object, which openContextObject needs. The
    // double click further down opens its panel directly.
    pick(*web, 1, vec3d(-5, 0, 0), vec3d(0, 0, 0));
    ASSERT_EQ(1u, links.menus.size());
    EXPECT_EQ(std::vector<std::wstring>{L"Open:30060"}, links.menus[0]) << "no Delete on a panel";
    EXPECT_TRUE(URL::openContextObject());
    pick(*clips, 2, vec3d(-5, 0, 0), vec3d(0, 0, 0));
    EXPECT_EQ((std::vector<std::wstring>{L"open http://web.example.test/index.php?lang=English 1",
                                          L"open http://web.example.test/clips.php 1"}),
              opened);
}

TEST_F(URLTest, AnAddressThatIsNoWebAddressIsNeverHandedToTheShell)
{
    struct BadHost : LinkHost
    {
        String text(const wchar_t* key) override
        {
            return std::wstring(key) == L"InternetCt" ? String(L"file:///C:/windows/system32/calc.exe")
                                                      : LinkHost::text(key);
        }
    } bad;
    DeskHost::instance = &bad;
    URL* web = new URL(&physics.scene, 1, 0, String());
    EXPECT_FALSE(web->open());
    EXPECT_TRUE(opened.empty());
    // bad lives on this function's stack, so the static pointer must leave it before the test
    // returns.
    DeskHost::instance = &links;
}

TEST_F(URLTest, OpenActsOnlyOnAPanelAsTheContextObject)
{
    Decoration::contextObject = nullptr;
    EXPECT_FALSE(URL::openContextObject());
    URL* plain = new URL(&physics.scene, 1, 2, String());
    Decoration::contextObject = plain;
    // True says that the context object was a panel, not that a link was opened: the list stays
    // empty.
    EXPECT_TRUE(URL::openContextObject());
    EXPECT_TRUE(opened.empty()) << "a plain panel has no link";
}

TEST_F(URLTest, PanelsAreCountedPerVariant)
{
    // The count is shared by all panels in the program, so this first check also needs the panels
    // of earlier tests to be gone.
    EXPECT_TRUE(URL::noneOfVariant(0));
    URL* web = new URL(&physics.scene, 1, 0, String());
    EXPECT_FALSE(URL::noneOfVariant(0));
    EXPECT_TRUE(URL::noneOfVariant(1));
    delete web;
    EXPECT_TRUE(URL::noneOfVariant(0));
}

TEST(HoverTipTest, ARestingPointerShowsTheTipOnlyLongEnoughAfterTheLastFadeOut)
{
    DWORD(WINAPI * savedClock)() = HoverTip::clock;
    HoverTip::clock = testClock;
    HoverTip tip;
    // shows is what hover returns for this one event, the start of a fade-in; shown is the state
    // after it. They differ at 101600, where the tip is already up.
    struct Step
    {
        DWORD at;
        POINT where;
        bool shows;
        bool shown;
        const char* what;
    };
    const Step steps[] = {
        {100000, {10, 10}, false, false, "the first event stores the position (and hides)"},
        {100800, {10, 10}, false, false, "resting, but only 800 ms after the fade-out began"},
        {101500, {10, 10}, false, false, "exactly 1500 ms is not more"},
        {101501, {10, 10}, true, true, "resting past 1500 ms"},
        {101600, {10, 10}, false, true, "already shown: no second fade-in"},
        {101700, {11, 10}, false, false, "the first movement hides it"},
        {103000, {11, 10}, false, false, "1300 ms after that fade-out"},
        {103300, {11, 10}, true, true, "1600 ms after it"},
    };
    // All steps act on one tip, so their order matters: the movement at 101700 restarts the wait,
    // and 103000 is only 1300 ms later although 3000 ms have passed since the first event.
    for (const Step& step : steps) {
        clockNow = step.at;
        EXPECT_EQ(step.shows, tip.hover(step.where, String(L"Webpage"))) << step.what;
        EXPECT_EQ(step.shown, tip.isShown()) << step.what;
    }
    EXPECT_STREQ(L"Webpage", tip.getText().getText());
    HoverTip::clock = savedClock;
}

TEST_F(URLTest, RecordsRestoreEveryVariantButThree)
{
    storeRecord(1, L"[DECORATION_0001]", Decoration::kindURL, 1, vec3d(0, 0, 0));
    storeRecord(2, L"[DECORATION_0002]", Decoration::kindURL, 3, vec3d(0, 0, 1));
    DecorationRecord::writeCount(key, 2);
    Decoration::makers[Decoration::kindURL] = URL::fromRecord;
    Decoration::loadAll(1.81f, 1.81f);
    // Two records are counted but variant 3 yields no object, so one panel remains, and it must be
    // the one of variant 1.
    ASSERT_EQ(1u, Decoration::list.size());
    EXPECT_EQ(1, Decoration::list[0]->getVariant());
    const DecorationRecord record = Decoration::list[0]->toRecord();
    EXPECT_EQ(Decoration::kindURL, record.kind);
    EXPECT_EQ(1, record.variant);
}

} // namespace
