// The news client against this program's own HTTP test server: signed requests, the
// timers on a test clock, the replies, and hostile replies. What the client shows is
// recorded by a host of the test instead of opening popups and the browser window.
#include "HttpTestServer.h"
#include "NetworkTestSupport.h"

#include "base/GlobalSettings.h"
#include "online/News.h"
#include "online/NewsHost.h"
#include "shell/Quorvel.h"
#include "shell/SignedPages.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/String.h"
#include "platform/Registry.h"
#include "platform/ServiceSettings.h"
#include "platform/WebAddress.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    // Must stay 32 characters long, as later tests copy the range from testKey to testKey + 32.
    // Changing the key or the user id means recomputing both checks below and the literal dd1 in
    // the error report address near the end.
    const char testKey[] = "TestKey0123456789abcdefghijklmno";
    const wchar_t testUserId[] = L"0123456789abcdef0123456789abcdef";
    // The first three hex digits of hashlib.md5(key + user id + address).hexdigest(), by
    // Python: for the address "127.0.0.1", and for an empty one.
    const char checkWithAddress[] = "dd1";
    const char checkWithoutAddress[] = "c7e";

    // The client's clock counts milliseconds, so 60000 is one minute.
    const uint32_t minute = 60000;

    // The time the client sees. It moves when a test assigns it, so an hour passes without any
    // real waiting.
    DWORD fakeNow = 0;
    DWORD WINAPI fakeClock()
    {
        return fakeNow;
    }

    // Casts each wide character to one byte, so comparisons hold for ASCII texts, which is all
    // these tests expect back.
    std::string narrow(const String& text)
    {
        std::string out;
        for (int i = 0; i < text.getLength(); ++i)
            out += char(text.getText()[i]);
        return out;
    }

    // One popup as the client asked for it, in narrow strings so that it compares directly with
    // the literals in the tests.
    struct Shown
    {
        std::string title, text, link, image;
    };

    // Records what the client shows in place of the popup and the browser window.
    class RecordingHost : public NewsHost
    {
    public:
        std::vector<Shown> popups;
        std::vector<std::pair<std::string, int>> browsers;
        // Set by the tests alone. showPopup leaves it unchanged, so a recorded popup does not hold
        // back the next one unless a test says so.
        bool popupOpen = false;

        bool isPopupOpen() override { return popupOpen; }
        void showPopup(const String& title, const String& text, const String& link, const String& image) override
        {
            popups.push_back({narrow(title), narrow(text), narrow(link), narrow(image)});
        }
        void openBrowser(const String& address, int number) override
        {
            browsers.push_back({narrow(address), number});
        }
        String webPage(const wchar_t* path) override { return Quorvel::webPage(path); }
    };

    // Builds the signature expected in an address: 32 characters of key, 32 of user id and the
    // three check digits, 67 in all.
    std::string identity(const char* check)
    {
        std::string id;
        for (const wchar_t* c = testUserId; *c; ++c)
            id += char(*c);
        return std::string(testKey) + id + check;
    }

    // Each test gets its own server, program object, settings and recording host. The clock, the
    // host pointer and shellExecute are static, so TearDown has to put them back for whatever runs
    // next.
    class NewsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Comes first because the lines passed here are the service settings of the test, the
            // signing key among them.
            server.reset(new HttpTestServer(std::string("ClientKey = ") + testKey +
                                            "\r\nSocketExchangeDeadline = 3000\r\n"));
            ASSERT_TRUE(server->isRunning()) << "the test HTTP server did not start";
            quorvel = new Quorvel();
            // The user id is stored as UTF-16 without a terminator: each character goes into an
            // even byte and the odd byte stays zero, so '0' becomes 30 00. That makes 64 bytes for
            // 32 characters.
            uint8_t bytes[64] = {};
            for (int i = 0; i < 32; ++i)
                bytes[2 * i] = uint8_t(testUserId[i]);
            WinShell::setRegistryValue(quorvel->getRegistryKey(), Quorvel::userIdValue, bytes, 64, REG_BINARY);
            globalSettings = new GlobalSettings();
            // An identifier left by an earlier run would count as already seen and its item would
            // not be fetched. It is emptied both in memory and, by save, in the stored settings.
            globalSettings->lastNewsId = String();
            globalSettings->save();
            server->reply("/ip.php", "127.0.0.1");
            fakeNow = 1000;
            News::clock = fakeClock;
            savedHost = NewsHost::instance;
            NewsHost::instance = &host;
        }

        void TearDown() override
        {
            // The client goes first, while the host, the settings and the server it works with
            // still exist.
            client.reset();
            NewsHost::instance = savedHost;
            // Released before the saved shellExecute returns, so a page job still waiting at this
            // point does not open a real browser.
            SignedPages::release();
            WinShell::shellExecute = savedShellExecute;
            News::clock = timeGetTime;
            delete globalSettings;
            globalSettings = nullptr;
            delete quorvel;
            quorvel = nullptr;
            server.reset();
        }

        // A new client whose timers count from 1000, and a new record of what it shows.
        RecordingHost& make()
        {
            // The clock is set back before the client is built and first updated, so its delays
            // count from 1000 whatever time the previous client had reached.
            fakeNow = 1000;
            client.reset(new News());
            // Cleared after the old client is gone. The record is assigned over rather than
            // replaced, so NewsHost::instance and references from earlier calls still point at it.
            host = RecordingHost();
            client->update();
            return host;
        }

        // One step at the time, then steps until the worker is done and its reply handled
        // (a new identifier's item request included).
        void stepAt(uint32_t now)
        {
            fakeNow = now;
            client->update();
            // The first round handles the identifier or version reply, and its update may start
            // the item request; the second round waits for that and shows the item; the third
            // finds nothing left to do. A timeout here ends stepAt but not the test that called
            // it.
            for (int round = 0; round < 3; ++round) {
                ASSERT_TRUE(waitFor([&] { return !client->isRunning(); }, 15000));
                client->update();
            }
        }

        // Finds logged request lines by substring. Callers who want an exact target include the
        // leading "GET " and the space after it. "getnews_" does not match "getnewsid_", so the
        // two requests can be counted apart.
        std::vector<std::string> targetsWith(const std::string& part) const
        {
            std::vector<std::string> found;
            for (const std::string& line : server->requests())
                if (line.find(part) != std::string::npos)
                    found.push_back(line);
            return found;
        }

        std::unique_ptr<HttpTestServer> server;
        std::unique_ptr<News> client;
        RecordingHost host;
        NewsHost* savedHost = nullptr;
        // Saved when the fixture is constructed, before a test can replace it, so TearDown can
        // restore it unconditionally.
        HINSTANCE(WINAPI* savedShellExecute)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = WinShell::shellExecute;
    };

    // The default first delays, counted from the 1000 that make sets: 601000 for the news and
    // 301000 for the version.
    const uint32_t newsStart = 1000 + 10 * minute;
    const uint32_t versionStart = 1000 + 5 * minute;
}

TEST_F(NewsTest, RequestsAreSignedWithTheFirstThreeDigitsOfTheMd5)
{
    server->reply("/index.php?page=getnewsid_*", "n42");
    server->reply("/index.php?page=getnews_*", "TEXT0=a\nTEXT1=b\nURL=http://x/\nIMAGE=i\n");
    server->reply("/page-getversion_*", "2.08");
    make();
    // The version check falls due five minutes before the news, so this order keeps the clock
    // moving forward.
    stepAt(versionStart);
    stepAt(newsStart);
    const std::string signedWith = identity(checkWithAddress);
    EXPECT_EQ(1u, targetsWith("GET /index.php?page=getnewsid_" + signedWith + " ").size());
    // The version request carries the full address in its request line, while the two news
    // requests carry just the path.
    EXPECT_EQ(1u, targetsWith("GET http://127.0.0.1/page-getversion_" + signedWith + ".php ").size());
    // The language is the decimal Windows language number, for example 1033 for US English. It is
    // read from the system so the test passes on any machine.
    const std::string item = "GET /index.php?page=getnews_" + signedWith + "&req=n42&lang=" +
                             std::to_string(GetUserDefaultLangID()) + " ";
    EXPECT_EQ(1u, targetsWith(item).size());
    // Each signed request fetched the address first.
    EXPECT_EQ(3u, targetsWith("GET /ip.php ").size());

}

TEST_F(NewsTest, AFailedAddressLeavesThatPartEmptyAndTheRequestGoesOut)
{
    // Drops the address reply that SetUp registered, so that the failing rule is the one that
    // answers.
    server->clearTable();
    server->addRule("/ip.php status 500");
    make();
    stepAt(newsStart);
    // With no address the check covers the key and user id alone, which gives c7e instead of dd1.
    EXPECT_EQ(1u, targetsWith("GET /index.php?page=getnewsid_" + identity(checkWithoutAddress) + " ").size());
}

TEST_F(NewsTest, IdentifierAtTenMinutesThenHourlyAndTheVersionOnceAtFive)
{
    server->reply("/index.php?page=getnewsid_*", "n1");
    server->reply("/page-getversion_*", "2.08");
    make();
    // The counts are running totals, because the log is not cleared between steps. Each limit is
    // tested just before and at its time: the version at 300999 and 301000, the first identifier
    // at 600999 and 601000. The last step comes 61 minutes after the second identifier request and
    // adds one more.
    struct Step
    {
        uint32_t at;
        size_t ids, versions;
    } steps[] = {
        {versionStart - 1, 0, 0}, {versionStart, 0, 1},         {newsStart - 1, 0, 1},
        {newsStart, 1, 1},        {newsStart + 59 * minute, 1, 1}, {newsStart + 60 * minute, 2, 1},
        {newsStart + 121 * minute, 3, 1},
    };
    for (const Step& step : steps) {
        stepAt(step.at);
        EXPECT_EQ(step.ids, targetsWith("getnewsid_").size()) << "at " << step.at;
        EXPECT_EQ(step.versions, targetsWith("page-getversion_").size()) << "at " << step.at;
    }
}

TEST_F(NewsTest, WithNewsOffNoVersionCheckButNewsStillCome)
{
    // Set after SetUp and before make, so the client is created with news already off.
    globalSettings->news = 0;
    server->reply("/index.php?page=getnewsid_*", "n7");
    server->reply("/index.php?page=getnews_*", "TEXT0=Hello\nTEXT1=World\nURL=http://news/\nIMAGE=\n");
    server->reply("/page-getversion_*", "2.09");
    RecordingHost& news = make();
    stepAt(versionStart);
    stepAt(newsStart);
    EXPECT_EQ(0u, targetsWith("page-getversion_").size());
    // The table offers version 2.09, which would raise a notice if it were asked for, so a single
    // popup also shows that no check took place.
    ASSERT_EQ(1u, news.popups.size());
    EXPECT_EQ("Hello", news.popups[0].title);
}

TEST_F(NewsTest, TheDelaySettingsMoveTheFirstRequests)
{
    // The old server is destroyed before the new one is built. A single reset with a new object
    // would construct the second while the first was still running.
    server.reset();
    server.reset(new HttpTestServer(std::string("ClientKey = ") + testKey +
                                    "\r\nNewsFirstDelay = 2000\r\nVersionCheckFirstDelay = 4000\r\n"));
    // The new server starts without the replies registered in SetUp, so the address has to be
    // given again.
    server->reply("/ip.php", "127.0.0.1");
    server->reply("/index.php?page=getnewsid_*", "n1");
    server->reply("/page-getversion_*", "2.08");
    make();
    // One millisecond before the configured 2000 is up. The step after it lands exactly on the
    // limit.
    stepAt(1000 + 1999);
    EXPECT_EQ(0u, targetsWith("getnewsid_").size());
    stepAt(1000 + 2000);
    EXPECT_EQ(1u, targetsWith("getnewsid_").size());
    EXPECT_EQ(0u, targetsWith("page-getversion_").size());
    stepAt(1000 + 4000);
    EXPECT_EQ(1u, targetsWith("page-getversion_").size());
}

TEST_F(NewsTest, TheSameIdentifierTwiceFetchesOnceAndANewOneIsStored)
{
    server->reply("/index.php?page=getnewsid_*", "item-5_a");
    server->reply("/index.php?page=getnews_*", "TEXT0=t\nTEXT1=u\nURL=http://n/\nIMAGE=\n");
    RecordingHost& news = make();
    stepAt(newsStart);
    stepAt(newsStart + 60 * minute);
    EXPECT_EQ(2u, targetsWith("getnewsid_").size());
    // The identifier was requested twice but its item once: the second reply matches the stored
    // identifier and ends there.
    EXPECT_EQ(1u, targetsWith("&req=item-5_a&lang=").size());
    EXPECT_EQ(1u, news.popups.size());
    // The settings file holds the identifier (tag 26).
    GlobalSettings stored;
    // Loaded into a separate object, so this checks what the client saved and not just the value
    // in globalSettings.
    stored.load();
    EXPECT_STREQ(L"item-5_a", stored.lastNewsId.getText());
}

TEST_F(NewsTest, VersionRepliesShowTheNoticeOnlyForAnotherShortVersion)
{
    // The running version is 2.08. "2.0.9a" differs from it too, but is not in the short form and
    // gives no notice. A null body stands for a failed request.
    struct Case
    {
        const char* body;
        bool notice;
    } cases[] = {
        {"2.09", true},
        {"2.08", false},
        {"2.0.9a", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        const std::string shown = c.body ? c.body : "status 500";
        server->clearTable();
        server->reply("/ip.php", "127.0.0.1");
        if (c.body)
            server->reply("/page-getversion_*", c.body);
        else
            server->addRule("/page-getversion_* status 500");
        RecordingHost& news = make();
        stepAt(versionStart);
        // Ninety minutes later there is still one request, so the check is not repeated, even
        // after the reply with status 500.
        stepAt(versionStart + 90 * minute);
        EXPECT_EQ(1u, targetsWith("page-getversion_").size()) << shown;
        ASSERT_EQ(c.notice ? 1u : 0u, news.popups.size()) << shown;
        if (c.notice) {
            const Shown& notice = news.popups[0];
            // The whole notice travels in the title, with text and image empty. The searches below
            // test just the parts around the version numbers, which do not depend on the wording.
            EXPECT_EQ(narrow(News::noticeText(String(L"2.08"), String(L"2.09"))), notice.title);
            EXPECT_NE(std::string::npos, notice.title.find(": 2.08\n"));
            EXPECT_NE(std::string::npos, notice.title.find(": 2.09\n\n\t\t"));
            EXPECT_EQ("", notice.text);
            EXPECT_EQ("", notice.image);
            EXPECT_EQ("http://127.0.0.1/menu-free.php", notice.link);
        }
        // The log would otherwise carry this case's request into the next case's count.
        server->clearLog();
    }
}

TEST_F(NewsTest, ItemRepliesShowAPopupOrTheBrowserWindow)
{
    // Exactly the accepted length. The cases also try one character more and a single character;
    // both lose the image, but the item is still shown.
    const std::string image(News::imageLength, 'Q');
    // An expected browserNumber of -1 means no window is opened. Lines are split at the line feed
    // alone, so the case with "TEXT0=A\r\n" keeps the carriage return in its title.
    struct Case
    {
        std::string reply;
        size_t popups;
        std::string title, text, link, image;
        int browserNumber;
    } cases[] = {
        {"TEXT0=First\nTEXT1=Second\nURL=http://news/item\nIMAGE=x\n", 1, "First", "Second", "http://news/item", "",
         -1},
        {"TEXT0=A\r\nTEXT1=B\nURL=https://n/\nIMAGE=" + image + "\n", 1, "A\r", "B", "https://n/", image, -1},
        {"TEXT0=A\nTEXT1=B\nURL=http://n/\nIMAGE=" + image + "Q\n", 1, "A", "B", "http://n/", "", -1},
        {"TEXT0=_OPEN_WEBPAGE_\nTEXT1=802\nURL=http://page/x\nIMAGE=\n", 0, "", "", "", "", 802},
        // Server texts are shown as they stand, never used as formats.
        {"TEXT0=%s%n%x\nTEXT1=%n\nURL=http://n/\nIMAGE=\n", 1, "%s%n%x", "%n", "http://n/", "", -1},
        // Only web links are kept.
        {"TEXT0=A\nTEXT1=B\nURL=file:///C:/windows/notepad.exe\nIMAGE=\n", 1, "A", "B", "", "", -1},
        {"TEXT0=_OPEN_WEBPAGE_\nTEXT1=802\nURL=javascript:alert(1)\nIMAGE=\n", 0, "", "", "", "", -1},
        // Keyless or line-break-less replies show nothing.
        {"TEXT0=A\nTEXT1=B\nURL=http://n/\n", 0, "", "", "", "", -1},
        {"TEXT0=A\nTEXT1=B\nURL=http://n/\nIMAGE=", 0, "", "", "", "", -1},
        {"<html>error</html>", 0, "", "", "", "", -1},
    };
    int index = 0;
    for (const Case& c : cases) {
        server->clearTable();
        server->reply("/ip.php", "127.0.0.1");
        // The last identifier stays in globalSettings from case to case, so each case needs a new
        // one or its item would not be fetched.
        const std::string id = "id" + std::to_string(index++);
        server->reply("/index.php?page=getnewsid_*", id);
        server->reply("/index.php?page=getnews_*", c.reply);
        RecordingHost& news = make();
        stepAt(newsStart);
        // Checked even where nothing is shown, so an empty record comes from the reply's content
        // and not from a request that was never made.
        EXPECT_EQ(1u, targetsWith("&req=" + id + "&").size()) << c.reply;
        ASSERT_EQ(c.popups, news.popups.size()) << c.reply;
        if (c.popups) {
            EXPECT_EQ(c.title, news.popups[0].title);
            EXPECT_EQ(c.text, news.popups[0].text);
            EXPECT_EQ(c.link, news.popups[0].link);
            EXPECT_EQ(c.image, news.popups[0].image);
        }
        if (c.browserNumber < 0) {
            EXPECT_TRUE(news.browsers.empty()) << c.reply;
        } else {
            ASSERT_EQ(1u, news.browsers.size());
            EXPECT_EQ("http://page/x", news.browsers[0].first);
            EXPECT_EQ(c.browserNumber, news.browsers[0].second);
        }
    }
}

TEST_F(NewsTest, APopupItemWaitsForAnOpenPopupAWebPageDoesNot)
{
    server->reply("/index.php?page=getnewsid_*", "n1");
    server->reply("/index.php?page=getnews_*", "TEXT0=Later\nTEXT1=B\nURL=http://n/\nIMAGE=\n");
    RecordingHost& news = make();
    news.popupOpen = true;
    stepAt(newsStart);
    // Further steps neither show the item nor drop it; the reply stays ready until the popup
    // closes.
    for (int i = 0; i < 5; ++i)
        client->update();
    EXPECT_TRUE(news.popups.empty());
    EXPECT_TRUE(client->isReplyReady());
    news.popupOpen = false;
    client->update();
    ASSERT_EQ(1u, news.popups.size());
    EXPECT_EQ("Later", news.popups[0].title);

    server->clearTable();
    server->reply("/ip.php", "127.0.0.1");
    // Has to differ from n1, since the same client is still running and would skip an identifier
    // it has already seen.
    server->reply("/index.php?page=getnewsid_*", "n2");
    server->reply("/index.php?page=getnews_*", "TEXT0=_OPEN_WEBPAGE_\nTEXT1=5\nURL=http://n/\nIMAGE=\n");
    news.popupOpen = true;
    stepAt(newsStart + 60 * minute);
    // popupOpen is still true here, so the window opened without waiting. TEXT1 supplies its
    // number, 5.
    ASSERT_EQ(1u, news.browsers.size());
    EXPECT_EQ(5, news.browsers[0].second);
}

TEST_F(NewsTest, TheNoticeWaitsForAnOpenPopupToo)
{
    server->reply("/page-getversion_*", "2.10");
    RecordingHost& news = make();
    news.popupOpen = true;
    stepAt(versionStart);
    // stepAt has already handled the reply, so the notice is held back by the open popup. One
    // update after it closes is enough to show it.
    EXPECT_TRUE(news.popups.empty());
    news.popupOpen = false;
    client->update();
    ASSERT_EQ(1u, news.popups.size());
    EXPECT_NE(std::string::npos, news.popups[0].title.find("2.10"));
}

TEST_F(NewsTest, HostileIdentifiersAreNotRequested)
{
    // Line breaks, path and query characters, a space and excessive length. The last one is 2 + 63
    // = 65 characters, one over the limit confirmed after the loop.
    const std::string ids[] = {"abc\r\nHost: evil", "../x", "a&b=c", std::string(10240, 'a'), "a b", "65" + std::string(63, 'x')};
    for (const std::string& id : ids) {
        server->clearTable();
        server->reply("/ip.php", "127.0.0.1");
        server->reply("/index.php?page=getnewsid_*", id);
        server->reply("/index.php?page=getnews_*", "TEXT0=A\nTEXT1=B\nURL=http://n/\nIMAGE=\n");
        RecordingHost& news = make();
        stepAt(newsStart);
        EXPECT_EQ(1u, targetsWith("getnewsid_").size());
        EXPECT_EQ(0u, targetsWith("getnews_").size()) << id.substr(0, 20);
        EXPECT_TRUE(news.popups.empty());
        // A refused identifier is not stored either, so the settings stay as SetUp left them.
        EXPECT_STREQ(L"", globalSettings->lastNewsId.getText());
        server->clearLog();
    }
    // 64 characters are accepted, which together with the 65 refused above fixes the limit from
    // both sides.
    EXPECT_TRUE(News::isNewsId(String(std::wstring(64, L'z').c_str())));
}

TEST_F(NewsTest, CutAndTricklingRepliesShowNothing)
{
    const std::string body = "TEXT0=A\nTEXT1=B\nURL=http://n/\nIMAGE=\n";
    // The cut and trickle rules name a file as their source, so the body is written to one instead
    // of being given in the rule.
    server->writeFile("item", body);
    for (const std::string action : {"cut 20 item", "trickle 400 item"}) {
        server->clearTable();
        server->reply("/ip.php", "127.0.0.1");
        server->writeFile("item", body);
        // The length of the action makes the identifiers differ: x11 for the first case and x16
        // for the second. Another action of equal length would repeat an identifier.
        server->reply("/index.php?page=getnewsid_*", "x" + std::to_string(action.size()));
        server->addRule("/index.php?page=getnews_* " + action);
        RecordingHost& news = make();
        stepAt(newsStart);
        EXPECT_EQ(1u, targetsWith("getnews_").size()) << action;
        EXPECT_TRUE(news.popups.empty()) << action;
        server->clearLog();
    }
}

TEST_F(NewsTest, AStalledAddressFetchBlocksNeitherTheFrameStepNorTheSuggestionPage)
{
    server->clearTable();
    server->addRule("/ip.php stall ip");
    server->writeFile("ip", "127.0.0.1");
    server->reply("/index.php?page=getnewsid_*", "n1");
    make();
    // stepAt is not used here because it waits for the worker to finish, and this test needs the
    // worker held in the address fetch.
    fakeNow = newsStart;
    client->update();
    // Once the address request is in the log, the worker is known to be inside the fetch, so the
    // checks below do not depend on thread timing.
    ASSERT_TRUE(waitFor([&] { return !targetsWith("GET /ip.php").empty(); }, 10000));
    // The step returns while the worker waits for the address.
    for (int i = 0; i < 10; ++i)
        client->update();
    EXPECT_TRUE(client->isRunning());
    EXPECT_EQ(0u, targetsWith("getnewsid_").size());

    // Static because the lambda has to convert to a plain function pointer and so cannot capture a
    // local. It is cleared in case the test runs more than once in a process.
    static std::vector<std::wstring> opened;
    opened.clear();
    // ShellExecute reports success with a value above 32, so 42 tells the caller that the page
    // opened.
    WinShell::shellExecute = [](HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT) CALLBACK -> HINSTANCE {
        opened.push_back(file);
        return reinterpret_cast<HINSTANCE>(42);
    };
    // This job needs the address as well and meets the same stall, yet open returns at once and
    // leaves the job busy.
    SignedPages::open(SignedPages::suggestion);
    EXPECT_TRUE(SignedPages::isBusy());
    EXPECT_TRUE(opened.empty());
    // Deleting the job ends the waiting fetch.
    client.reset();
    SignedPages::release();
    EXPECT_TRUE(opened.empty());

    // Once the address comes, the page opens from the worker.
    server->clearTable();
    server->reply("/ip.php", "127.0.0.1");
    SignedPages::open(SignedPages::errorReport);
    // The list is filled from the worker, so it is read after the job has stopped being busy.
    ASSERT_TRUE(waitFor([&] { return !SignedPages::isBusy(); }, 15000));
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(L"http://127.0.0.1/page-submit-bug_" +
                  std::wstring(testKey, testKey + 32) + testUserId + L"dd1.php",
              opened[0]);
}

TEST_F(NewsTest, NeitherTheDebugLogNorTheTraceHoldTheKey)
{
    // Static for the same reason as the list in the previous test: the log callback is a lambda
    // without captures.
    static std::wstring logged;
    logged.clear();
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring logPath = std::wstring(folder) + L"news-test-log.txt";
    DebugLog::close();
    ASSERT_TRUE(DebugLog::openFile(logPath.c_str()));
    DebugLog::callback = [](const wchar_t* text) { logged += text; };
    server->reply("/index.php?page=getnewsid_*", "n1");
    // The item and version requests are made to fail so that the error path writes to the log.
    server->addRule("/index.php?page=getnews_* status 404");
    server->addRule("/page-getversion_* status 500");
    make();
    stepAt(versionStart);
    // Copied after each step, because the news requests may overwrite the record left by the
    // version check.
    const std::wstring afterVersion = CrashTrace::record.lastString;
    stepAt(newsStart);
    const std::wstring afterNews = CrashTrace::record.lastString;
    // Removed before the test ends, so later log lines do not reach its string.
    DebugLog::callback = nullptr;
    DebugLog::close();
    DeleteFileW(logPath.c_str());
    const std::wstring key(testKey, testKey + 32);
    // Proves that the failed request was logged. Without it, an empty log would pass the searches
    // for the key below.
    EXPECT_NE(std::wstring::npos, logged.find(L"status 500")) << "the log was not written";
    EXPECT_EQ(std::wstring::npos, logged.find(key));
    EXPECT_EQ(std::wstring::npos, afterVersion.find(key)) << afterVersion.c_str();
    EXPECT_EQ(std::wstring::npos, afterNews.find(key));
}
