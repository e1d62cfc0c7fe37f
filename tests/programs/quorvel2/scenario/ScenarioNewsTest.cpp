// The news and the new-version notice in the running program, fed by the suite's own HTTP
// server with the first delays shortened: both popups show, their links reach the browser
// stand-in's file, and with the "News" box off no version check is made.
#include "ScenarioFixture.h"

#include "HttpTestServer.h"

namespace scenario {

namespace {

// Created in SetUpTestSuite and deleted in TearDownTestSuite. hasRequest uses it without a null
// check, so it may be called only between the two.
HttpTestServer* server = nullptr;

const char newsLink[] = "http://127.0.0.1/news-item-1";
const char noticeLink[] = "http://127.0.0.1/menu-free.php";

// A part of a request line is enough for a match, so callers can leave out the tail that varies
// from run to run. The log covers the time since the last clearLog.
bool hasRequest(const std::string& part)
{
    for (const std::string& line : server->requests())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// Unlike hasRequest, this compares the whole address, so a link opened with anything added to it
// does not count.
bool hasAddress(const std::string& address)
{
    for (const std::string& line : Scenario::openedAddresses())
        if (line == address)
            return true;
    return false;
}

// Installed as prepareData, this appends to the Services.txt already in the data folder. The
// version check comes at 2000 and the news at 4000; Step2 relies on that order, because a news
// popup then means that the time for a version check has passed.
void shortenDelays()
{
    std::vector<uint8_t> services = readBytes(dataFolder() + L"Services.txt");
    const std::string more = "NewsFirstDelay = 4000\r\nVersionCheckFirstDelay = 2000\r\n";
    services.insert(services.end(), more.begin(), more.end());
    writeBytes(dataFolder() + L"Services.txt", services);
}

// Handed through LPARAM to both callbacks below: process is the input, window and text are the
// result.
struct PopupText
{
    DWORD process;
    HWND window;
    std::wstring text;
};

// The "|" after each text keeps the end of one control and the start of the next from forming a
// match together. A text longer than 1023 characters is cut, as the buffer also holds the closing
// zero.
BOOL CALLBACK textChild(HWND child, LPARAM data)
{
    wchar_t text[1024] = {};
    GetWindowTextW(child, text, 1024);
    reinterpret_cast<PopupText*>(data)->text += text;
    reinterpret_cast<PopupText*>(data)->text += L"|";
    return TRUE;
}

// TRUE lets the enumeration go on and FALSE ends it, so the first visible window of the right
// process and class is taken, and its children's texts are gathered before returning.
BOOL CALLBACK popupWindow(HWND window, LPARAM data)
{
    PopupText* search = reinterpret_cast<PopupText*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (owner != search->process || wcscmp(className, L"ClassPopup") != 0 || !IsWindowVisible(window))
        return TRUE;
    search->window = window;
    EnumChildWindows(window, textChild, data);
    return FALSE;
}

// The program's visible popup and the texts of its children; a null window when none shows.
PopupText visiblePopup(DWORD process)
{
    PopupText search = {process, nullptr, std::wstring()};
    // The result is not looked at: EnumWindows also returns FALSE when the callback stops it,
    // which here means a popup was found.
    EnumWindows(popupWindow, reinterpret_cast<LPARAM>(&search));
    return search;
}

// For failure messages: a character outside ASCII becomes '?', one for each wchar_t.
std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? char(c) : '?';
    return out;
}

} // namespace

class ScenarioNews : public Scenario
{
protected:
    // The replies, the port and the hook are set before the base set-up, because Step1 expects the
    // program to be running already when it begins.
    static void SetUpTestSuite()
    {
        server = new HttpTestServer();
        server->reply("/ip.php", "127.0.0.1");
        server->reply("/page-getversion_*", "2.09");
        // The underscore keeps this pattern apart from the next one: "getnewsid_" has an "i" where
        // "getnews_" has its underscore.
        server->reply("/index.php?page=getnewsid_*", "n1");
        server->reply("/index.php?page=getnews_*",
                      std::string("TEXT0=Scenario news\nTEXT1=From the test server\nURL=") + newsLink + "\nIMAGE=\n");
        httpPort = server->getPort();
        prepareData = shortenDelays;
        Scenario::SetUpTestSuite();
    }

    // The base tear-down runs while the server still exists. The port and the hook are then reset
    // so that they do not outlive this suite's server.
    static void TearDownTestSuite()
    {
        Scenario::TearDownTestSuite();
        httpPort = 0;
        prepareData = nullptr;
        delete server;
        server = nullptr;
    }
};

TEST_F(ScenarioNews, Step1_TheNoticeAndANewsItemShowAndTheirLinksOpen)
{
    ASSERT_TRUE(server && server->isRunning()) << "the suite's HTTP server";
    ASSERT_TRUE(program && program->running() && program->window());
    // Each popup as it shows: its texts read, its body clicked (the link opens), then closed;
    // the news item waits while the notice is open, or the other way round.
    bool notice = false, item = false;
    std::string seen, why;
    Frame frame;
    HWND handled = nullptr;
    const DWORD start = GetTickCount();
    while (!(notice && item) && GetTickCount() - start < 120000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        const PopupText popup = visiblePopup(program->id());
        // The close command is posted, so a popup already dealt with can still be visible in the
        // next round; it must not be clicked twice.
        if (!popup.window || popup.window == handled) {
            Sleep(300);
            continue;
        }
        seen += "[" + narrow(popup.text) + "] ";
        const bool isNotice = popup.text.find(L"New version: 2.09") != std::wstring::npos &&
                              popup.text.find(L"Your version: 2.08") != std::wstring::npos &&
                              popup.text.find(L"Dear user,\n\na new update is available for free.") != std::wstring::npos;
        const bool isItem = popup.text.find(L"Scenario news") != std::wstring::npos;
        // A popup with neither text is read again in a later round instead of being clicked.
        if (!isNotice && !isItem) {
            Sleep(300);
            continue;
        }
        notice = notice || isNotice;
        item = item || isItem;
        // The click is posted straight to the popup at client position (60, 60), so the real
        // cursor need not be over it.
        PostMessageW(popup.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 60));
        PostMessageW(popup.window, WM_LBUTTONUP, 0, MAKELPARAM(60, 60));
        const std::string link = isNotice ? noticeLink : newsLink;
        const DWORD clicked = GetTickCount();
        while (!hasAddress(link) && GetTickCount() - clicked < 15000)
            Sleep(200);
        EXPECT_TRUE(hasAddress(link)) << "the popup's link did not open: " << link;
        // The message that a button with identifier 2 sends its parent when clicked; it closes the
        // popup and makes way for the other one.
        PostMessageW(popup.window, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0);
        handled = popup.window;
    }
    if (!(notice && item))
        keep("news1", frame.picture, "frame");
    EXPECT_TRUE(notice) << "no version notice; popups seen: " << seen;
    EXPECT_TRUE(item) << "no news popup; popups seen: " << seen;
    EXPECT_TRUE(hasRequest("GET /ip.php "));
    EXPECT_TRUE(hasRequest("GET http://127.0.0.1/page-getversion_"));
    // The identifier "n1" from the getnewsid reply has to come back in the request for the item
    // itself.
    EXPECT_TRUE(hasRequest("&req=n1&lang="));
}

TEST_F(ScenarioNews, Step2_TheNewsBoxOffStopsTheVersionCheck)
{
    ASSERT_TRUE(program && program->running() && program->window());
    ASSERT_TRUE(program->quit(60000)) << "the program did not end";
    // The settings file with "News" (tag 8) off, the quick guide off (tag 32) and a new
    // news identifier on the server.
    const std::vector<uint8_t> settings = {'v', '1', '.', '0', 8, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,
                                           0,   0,   0,   0,   0, 0, 0, 0};
    ASSERT_TRUE(writeBytes(dataFolder() + settingsFileName, settings));
    // The old replies go first, so that "n1" and the first item can no longer be served.
    server->clearTable();
    server->reply("/ip.php", "127.0.0.1");
    server->reply("/page-getversion_*", "2.09");
    server->reply("/index.php?page=getnewsid_*", "n2");
    server->reply("/index.php?page=getnews_*", "TEXT0=Second news\nTEXT1=Still there\nURL=http://127.0.0.1/n2\nIMAGE=\n");
    // Without this, Step1's version request would still be in the log and the last check of this
    // test would fail.
    server->clearLog();
    program.reset(new ProgramProcess);
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "the program did not come back";

    // The news still come (their first delay is the later one); the version is never asked.
    Frame frame;
    std::string why;
    bool shown = false;
    const DWORD start = GetTickCount();
    while (!shown && GetTickCount() - start < 90000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        shown = visiblePopup(program->id()).text.find(L"Second news") != std::wstring::npos;
        if (!shown)
            Sleep(300);
    }
    EXPECT_TRUE(shown) << "no news popup with the box off";
    // At least another 1.5 seconds of running, so that a late version check would still reach the
    // log.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        Sleep(300);
    }
    // Shows that the restarted program does reach this server, without which the missing version
    // request would prove nothing.
    EXPECT_TRUE(hasRequest("getnewsid_"));
    EXPECT_FALSE(hasRequest("page-getversion_")) << "a version check with the box off";
}

} // namespace scenario
