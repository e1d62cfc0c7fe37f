// The version check against the test's own HTTP server, the update information dialog, the
// clean-up of a leftover updater, the version history over a test pack and the advert.
#include "ShellFixture.h"

#include "FakeHost.h"
#include "HttpTestServer.h"
#include "MessagePump.h"

#include "shell/Advert.h"
#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "shell/Update.h"
#include "shell/UpdateInfo.h"
#include "shell/VersionCheck.h"
#include "shell/VersionHistory.h"

#include "core/Date.h"
#include "core/Language.h"
#include "platform/DialogHyperLink.h"
#include "platform/Registry.h"
#include "platform/WebAddress.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>
#include <ocidl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the update check, the update and history dialogs, the clean-up thread and the advert
// against a local HTTP server, with opened links recorded instead of followed. UpdateTest makes a
// main object without a window and selects English; the other fixtures build on it and add a clock
// moved by hand, a small language pack or a fake browser control. The objects update, updateInfo
// and versionHistory outlive a single test, so TearDown closes both dialogs and drops the language
// list before the next one starts.
const std::string versionTarget = "/Download/Version%20-%20Standard.dat";

// Both recorders append here in the order of the clicks, and SetUp empties it, so an index tells
// which click opened a link.
std::vector<std::wstring> opened;

HINSTANCE WINAPI recordOpen(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    opened.push_back(file ? file : L"");
    // ShellExecuteW reports success with a value above 32, so the caller takes 42 for an opened
    // link.
    return HINSTANCE(INT_PTR(42));
}

BOOL WINAPI recordLink(SHELLEXECUTEINFOW* info)
{
    opened.push_back(info && info->lpFile ? info->lpFile : L"");
    return TRUE;
}

std::wstring itemText(HWND dialog, int id)
{
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

std::wstring windowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

std::vector<std::wstring> listLines(HWND dialog, int id)
{
    std::vector<std::wstring> lines;
    // A missing list box gives 0 and a failed count gives -1. Either way the loop is skipped, so
    // an empty result alone does not prove that the list exists.
    const LRESULT count = SendDlgItemMessageW(dialog, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // LB_GETTEXT is not told the buffer's size, so the lines read here have to stay below 256
        // characters.
        wchar_t text[256] = {};
        SendDlgItemMessageW(dialog, id, LB_GETTEXT, WPARAM(i), LPARAM(text));
        lines.push_back(text);
    }
    return lines;
}

std::wstring dotted(const Date& date)
{
    // Day and month keep their leading zeros: 5 March 2024 gives "05.03.2024", the form that
    // Advert::readEndDate accepts. Ten characters and the final zero fit well into 16.
    wchar_t text[16] = {};
    swprintf(text, 16, L"%02d.%02d.%04d", date.getDay(), date.getMonth(), date.getYear());
    return text;
}

std::string narrow(const std::wstring& text)
{
    // Each wide character is cut down to one byte, so only ASCII text comes through unchanged. The
    // dates and messages passed here are of that kind.
    return std::string(text.begin(), text.end());
}

// The main object with English texts and a program key, no window.
class UpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stored data goes before the object is made, so nothing from the last test can reach its
        // construction.
        resetQuorvelData();
        opened.clear();
        quorvel = new Quorvel;
        quorvel->version = String(L"1.81");
        settings = new Settings;
        quorvel->setupLanguages();
        Language* language = Language::instance();
        ASSERT_TRUE(language);
        // The selection has to follow setupLanguages, which registers the names that findByName
        // looks through. The dialog texts expected below are the English ones.
        language->select(language->findByName(L"English"));
        WinShell::shellExecute = recordOpen;
        DialogTools::HyperLink::shellExecute = recordLink;
    }

    void TearDown() override
    {
        // The dialogs close while the main object, the settings and the languages still exist.
        updateInfo.close(0);
        versionHistory.close();
        WinShell::shellExecute = ShellExecuteW;
        DialogTools::HyperLink::shellExecute = ShellExecuteExW;
        if (quorvel)
            quorvel->free();
        delete settings;
        settings = nullptr;
        delete quorvel;
        quorvel = nullptr;
        // The next test registers its languages anew.
        Language::deleteInstance();
    }

    // The rule is the part after the request target, such as "file version.txt" or "status 404
    // version.txt". Earlier rules are cleared, so one call has one possible answer. The result
    // tells whether a newer version was found; its text stays in update for the test to read.
    static bool checkWith(HttpTestServer& server, const std::string& rule)
    {
        server.clearTable();
        server.addRule(versionTarget + " " + rule);
        return update.check(String(L"Quorvel"), String(L"C:\\quorvel.exe"), String(L"1.81"), Quorvel::getWebHost(),
                            String(Update::versionFilePath));
    }
};

} // namespace

TEST_F(UpdateTest, ANewerVersionIsALargerDecimalNumber)
{
    HttpTestServer server;
    ASSERT_TRUE(server.isRunning());
    // The versions compare as decimal numbers and not part by part: 1.9 is above 1.81, while 1.100
    // equals 1.1 and is older. A text that is no number is not newer, yet it is still kept as the
    // available version.
    struct Case
    {
        const char* body;
        bool newer;
    } cases[] = {{"1.82", true}, {"1.9", true}, {"1.81", false}, {"1.100", false}, {"1.80", false},
                 {"no number", false}};
    for (const Case& c : cases) {
        server.writeFile("version.txt", c.body);
        EXPECT_EQ(c.newer, checkWith(server, "file version.txt")) << c.body;
        EXPECT_STREQ(std::wstring(c.body, c.body + strlen(c.body)).c_str(), update.getAvailableVersion().getText());
    }
    EXPECT_STREQ(L"1.81", update.getInstalledVersion().getText());
}

TEST_F(UpdateTest, AnEmptyOrErrorReplyGivesNoNewVersion)
{
    HttpTestServer server;
    ASSERT_TRUE(server.isRunning());
    server.writeFile("version.txt", "1.82");
    server.writeFile("empty.txt", "");
    EXPECT_FALSE(checkWith(server, "file empty.txt")) << "an empty body";
    // The body of this error page is 1.82, which would count as newer, so only the status can turn
    // the result to false.
    EXPECT_FALSE(checkWith(server, "status 404 version.txt")) << "an error page, whatever its body";
    // The object is shared between tests, so this also shows that a failed check leaves no version
    // behind from an earlier one.
    EXPECT_TRUE(update.getAvailableVersion().isEmpty());
    const std::vector<std::string> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // A find() result of 0 means that the recorded line begins with this text; what follows it is
    // left open.
    EXPECT_EQ(0u, requests.back().find("GET " + versionTarget + " 127.0.0.1")) << requests.back();
}

TEST_F(UpdateTest, TheDialogNamesTheNewVersionAndDownloadOpensThePacksLink)
{
    HttpTestServer server;
    ASSERT_TRUE(server.isRunning());
    server.writeFile("version.txt", "1.82");
    // The dialog shows the version found by the last check, so a check has to succeed before
    // show().
    ASSERT_TRUE(checkWith(server, "file version.txt"));
    updateInfo.show(nullptr);
    const HWND dialog = updateInfo.hwnd;
    ASSERT_TRUE(dialog && IsWindow(dialog));
    EXPECT_EQ(L"Update info", windowText(dialog));
    EXPECT_EQ(L"New version 1.82 is available", itemText(dialog, UpdateInfo::controlTitle));
    EXPECT_EQ(L"1.82", itemText(dialog, UpdateInfo::controlGroup));
    EXPECT_EQ(L"Installed Version: 1.81", itemText(dialog, UpdateInfo::controlInstalled));
    EXPECT_EQ(L"Download", itemText(dialog, UpdateInfo::controlDownload));
    EXPECT_TRUE(SendDlgItemMessageW(dialog, UpdateInfo::controlPicture, STM_GETIMAGE, IMAGE_BITMAP, 0))
        << "the release picture is shown";

    // SendMessageW returns only after the dialog has handled the click, so the recorded link can
    // be read at once.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(UpdateInfo::controlDownload, BN_CLICKED), 0);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(L"http://www.quorvel.com/Download", opened[0]);
    EXPECT_TRUE(IsWindow(dialog)) << "the dialog stays";
    // The news link gets the mouse message itself, where the button sent its dialog a command.
    // Whichever recorder the click reaches, the address lands in the same list.
    SendDlgItemMessageW(dialog, UpdateInfo::controlNews, WM_LBUTTONUP, 0, 0);
    ASSERT_EQ(2u, opened.size());
    EXPECT_EQ(L"http://www.quorvel.com/News", opened[1]);

    // A later check that finds 1.83 brings the open dialog to the front with the new text.
    server.writeFile("version.txt", "1.83");
    ASSERT_TRUE(checkWith(server, "file version.txt"));
    updateInfo.show(nullptr);
    EXPECT_EQ(dialog, updateInfo.hwnd) << "no second dialog";
    EXPECT_EQ(dialog, GetForegroundWindow());

    // The close box: the dialog's default handling posts Cancel.
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    // The posted Cancel is handled only when messages are pumped, so the window is still there
    // when SendMessageW returns.
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(dialog); }, 2000));
}

namespace {

DWORD fakeNow = 0;

DWORD WINAPI fakeClock()
{
    return fakeNow;
}

// The periodic check on the program's clock, which the test moves: the main object is made
// with it, so its first check falls where a start would put it.
class VersionCheckTest : public UpdateTest
{
protected:
    // From here 4096 ticks remain until the 32-bit count wraps, so the first check is due at
    // 300000 - 4096 = 295904. A plain comparison of the two times would take it for long past.
    static const DWORD start = 0xFFFFF000u; // wraps around within the first five minutes
    static const DWORD fiveMinutes = 300000;
    static const DWORD fourHours = 14400000;

    void SetUp() override
    {
        fakeNow = start;
        Quorvel::clock = fakeClock;
        UpdateTest::SetUp();
    }

    void TearDown() override
    {
        // The main object goes before the real clock returns, so it does not see the time jump.
        UpdateTest::TearDown();
        Quorvel::clock = timeGetTime;
    }

    bool dialogShown() const { return updateInfo.hwnd && IsWindow(updateInfo.hwnd); }

    // Frames of the loop (the check and the messages) until the condition holds; false after
    // milliseconds.
    bool framesUntil(const std::function<bool()>& condition, DWORD milliseconds)
    {
        // The limit runs on real time because fakeNow stands still during the loop. The unsigned
        // difference stays right when the tick count wraps.
        const DWORD begin = GetTickCount();
        while (GetTickCount() - begin < milliseconds) {
            EXPECT_EQ(1, quorvel->periodicVersionCheck());
            pumpMessages();
            if (condition())
                return true;
            Sleep(10);
        }
        return false;
    }

    // A second of frames: a request that was started would have reached the server.
    size_t requestsAfterASecond(HttpTestServer& server)
    {
        // The condition is false throughout, so the whole second passes. The result is the
        // server's total since it started, not the requests of this second alone.
        framesUntil([] { return false; }, 1000);
        return server.requests().size();
    }
};

} // namespace

TEST_F(VersionCheckTest, TheFirstCheckFallsFiveMinutesAfterStartTheNextFourHoursLater)
{
    HttpTestServer server;
    ASSERT_TRUE(server.isRunning());
    server.reply(versionTarget, "1.80");
    // One tick before the check is due, 299999 after the start, nothing may be asked; at 300000
    // exactly one request has to come.
    fakeNow = start + fiveMinutes - 1;
    EXPECT_EQ(0u, requestsAfterASecond(server));
    fakeNow = start + fiveMinutes;
    ASSERT_TRUE(framesUntil([&] { return server.requests().size() == 1; }, 5000));
    EXPECT_EQ(0u, server.requests()[0].find("GET " + versionTarget + " 127.0.0.1")) << server.requests()[0];
    // The second interval counts from the first check, so 14399999 ticks later the total must
    // still be 1. The single tick added below makes it 2.
    fakeNow += fourHours - 1;
    EXPECT_EQ(1u, requestsAfterASecond(server));
    fakeNow += 1;
    EXPECT_TRUE(framesUntil([&] { return server.requests().size() == 2; }, 5000));
    EXPECT_FALSE(dialogShown()) << "1.80 is no newer version";
}

TEST_F(VersionCheckTest, ANewerVersionOpensTheUpdateDialogAtALaterFrame)
{
    HttpTestServer server;
    ASSERT_TRUE(server.isRunning());
    server.reply(versionTarget, "1.82");
    fakeNow = start + fiveMinutes;
    // This frame only starts the request. A later call of the same function finds the answer and
    // opens the dialog, which is why the test goes on running frames.
    EXPECT_EQ(1, quorvel->periodicVersionCheck());
    EXPECT_FALSE(dialogShown()) << "the frame that asks does not wait for the answer";
    ASSERT_TRUE(framesUntil([&] { return dialogShown(); }, 5000));
    EXPECT_EQ(L"New version 1.82 is available", itemText(updateInfo.hwnd, UpdateInfo::controlTitle));
    EXPECT_STREQ(L"1.82", update.getAvailableVersion().getText());
    // The frames that passed while the answer was on its way must not have asked again.
    EXPECT_EQ(1u, server.requests().size());
}

TEST_F(VersionCheckTest, SwitchedOffNothingIsAskedSwitchedOnADueCheckRunsAtOnce)
{
    HttpTestServer server;
    ASSERT_TRUE(server.isRunning());
    server.reply(versionTarget, "1.82");
    settings->setShowNewVersion(0);
    // By this time four checks would have fallen due: one at five minutes and one after each of
    // the three four-hour spans.
    fakeNow = start + fiveMinutes + 3 * fourHours;
    EXPECT_EQ(0u, requestsAfterASecond(server));
    EXPECT_FALSE(dialogShown());
    settings->setShowNewVersion(1);
    EXPECT_TRUE(framesUntil([&] { return dialogShown(); }, 5000));
    // Missed checks are not made up for: the four that fell due while it was switched off lead to
    // one request.
    EXPECT_EQ(1u, server.requests().size());
}

TEST_F(VersionCheckTest, ASilentServerNeitherHoldsTheFramesNorTheShutDown)
{
    // The deadline of 2000 ms is what ends the stalled request. The bounds of 1500 and 7000 ms
    // further down leave room on both sides of it.
    HttpTestServer server("SocketExchangeDeadline = 2000\r\n");
    ASSERT_TRUE(server.isRunning());
    server.writeFile("version.txt", "1.82");
    server.addRule(versionTarget + " stall version.txt");
    fakeNow = start + fiveMinutes;
    // Frames go on at their rate while the server says nothing; the request ends at its
    // deadline as a failed one.
    DWORD slowest = 0;
    int frames = 0;
    const DWORD begin = GetTickCount();
    // The order of the condition matters: versionCheck is looked at only once a first frame has
    // run and could start the request. The 8000 ms keep a request that does not end from holding
    // the test.
    while (GetTickCount() - begin < 8000 && (frames == 0 || quorvel->versionCheck->isRunning())) {
        const DWORD before = GetTickCount();
        EXPECT_EQ(1, quorvel->periodicVersionCheck());
        // Only the check itself is timed; pumping the messages and the pause stay outside the
        // measurement.
        slowest = std::max<DWORD>(slowest, GetTickCount() - before);
        ++frames;
        pumpMessages();
        Sleep(20);
    }
    const DWORD took = GetTickCount() - begin;
    EXPECT_GT(500u, slowest) << "no frame waits for the server";
    EXPECT_LE(1500u, took) << "the request waited for the silent server";
    EXPECT_GT(7000u, took) << "the request ended at its deadline";
    // With a pause of 20 ms, two seconds hold up to about 100 frames, so more than 30 shows that
    // they kept coming while the server was silent.
    EXPECT_LT(30, frames);
    ASSERT_EQ(1u, server.requests().size());
    // One more frame lets the program take in the ended request. Without it a missing dialog would
    // prove little.
    EXPECT_EQ(1, quorvel->periodicVersionCheck());
    EXPECT_FALSE(dialogShown()) << "a cut-short reply is no version";
}

TEST_F(VersionCheckTest, TheShutDownEndsARequestThatWaitsForASilentServer)
{
    // The default deadline of ten minutes: only the shut-down ends the request.
    HttpTestServer server;
    ASSERT_TRUE(server.isRunning());
    server.writeFile("version.txt", "1.82");
    server.addRule(versionTarget + " stall version.txt");
    fakeNow = start + fiveMinutes;
    // Waiting until the server has logged the request makes sure that the stop below meets one
    // that is under way, not one still to be sent.
    ASSERT_TRUE(framesUntil([&] { return server.requests().size() == 1; }, 5000));
    ASSERT_TRUE(quorvel->versionCheck->isRunning());
    const DWORD stopping = GetTickCount();
    quorvel->stopVersionCheck();
    // Three seconds lie far below the ten-minute deadline, so a request that ends in time was
    // ended by the stop and not by the server.
    EXPECT_GT(3000u, GetTickCount() - stopping);
    EXPECT_EQ(nullptr, quorvel->versionCheck);
}

TEST_F(UpdateTest, TheCleanUpEndsAtOnceWithoutAFolder)
{
    const std::wstring folder = Update::cleanupFolder().getText();
    ASSERT_FALSE(folder.empty());
    // This removes only an empty folder. If one with files is left over, the assertion below ends
    // the test before the clean-up starts.
    RemoveDirectoryW(folder.c_str());
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.c_str()));
    // An object of the test's own, so the shared update gets no clean-up thread from here.
    Update cleanup;
    cleanup.startCleanup();
    EXPECT_TRUE(pumpUntil([&] { return !cleanup.cleanupThread.hasHandle(); }, 1000)) << "one step of 100 ms";
}

TEST_F(UpdateTest, TheCleanUpDeletesTheUpdaterAndRemovesTheFolderOnceItIsEmpty)
{
    const std::wstring folder = Update::cleanupFolder().getText();
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(writeBytes(folder + L"\\Update.exe", {'M', 'Z'}));
    // The second file keeps the folder from being empty once the updater is gone, so the two steps
    // can be seen apart: first the file goes, then the folder.
    ASSERT_TRUE(writeBytes(folder + L"\\Other.txt", {'x'}));
    Update cleanup;
    cleanup.startCleanup();
    EXPECT_TRUE(pumpUntil(
        [&] { return GetFileAttributesW((folder + L"\\Update.exe").c_str()) == INVALID_FILE_ATTRIBUTES; }, 2000));
    // Half a second covers about five steps of 100 ms, enough for the thread to come back to the
    // folder several times and still find it in use.
    Sleep(500);
    EXPECT_TRUE(cleanup.cleanupThread.hasHandle()) << "the folder still holds a file";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.c_str()));
    ASSERT_TRUE(DeleteFileW((folder + L"\\Other.txt").c_str()));
    EXPECT_TRUE(pumpUntil([&] { return !cleanup.cleanupThread.hasHandle(); }, 2000));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.c_str()));
}

namespace {

// A language of its own holding only the test's pack: 37 releases 1.44 to 1.80; the newest
// has four "S:" notes and a "P:" one, release 1 an "L:" note, release 20 only "P:" notes,
// release 5 a gap after its first note.
class VersionHistoryTest : public UpdateTest
{
protected:
    // The count is a string so that a test can also write one that is no number.
    void useHistory(const std::string& count)
    {
        std::string pack = "\xEF\xBB\xBFVersionHistory = Version history\r\nVersionCount = " + count + "\r\n";
        for (int release = 1; release <= 37; ++release) {
            char line[64];
            // The keys have two digits and the version is the release plus 43: release 1 gives
            // "Version_01 = Version 1.44", release 37 gives "Version_37 = Version 1.80".
            snprintf(line, sizeof line, "Version_%02i = Version 1.%02i\r\n", release, 43 + release);
            pack += line;
        }
        pack += "Version_37_A = S:Some major bugs fixed\r\nVersion_37_B = S:Faster start\r\n"
                "Version_37_C = P:Internal only\r\nVersion_37_D = S:New themes\r\nVersion_37_E = S:Fewer wakes\r\n"
                "Version_01_A = L:First release\r\nVersion_20_A = P:Packaging\r\nVersion_20_B = P:Signing\r\n"
                "Version_05_A = S:Shown\r\nVersion_05_C = S:After a gap\r\n";
        const std::wstring path = folder / L"History.txt";
        ASSERT_TRUE(writeBytes(path, std::vector<uint8_t>(pack.begin(), pack.end())));
        // A language list without English, which would lend its texts to missing keys.
        Language::deleteInstance();
        ASSERT_TRUE(Language::createInstance());
        Language* language = Language::instance();
        Language::Pack own = {0, 0, L"HistoryTest"};
        const int index = language->addPack(own);
        // A negative index would mean that the pack was not added, and it must not reach select()
        // or the loading below.
        ASSERT_LE(0, index);
        language->select(index);
        language->loadPackFromFile(String(path.c_str()), index);
    }

    TemporaryFolder folder;
};

} // namespace

TEST_F(VersionHistoryTest, TheNewestReleaseComesFirstWithItsShownNotes)
{
    useHistory("37");
    ASSERT_TRUE(versionHistory.openLink());
    const HWND dialog = versionHistory.hwnd;
    ASSERT_TRUE(dialog && IsWindow(dialog));
    EXPECT_EQ(L"Version history", windowText(dialog));
    const std::vector<std::wstring> releases = listLines(dialog, VersionHistory::releasesList);
    ASSERT_EQ(37u, releases.size());
    EXPECT_EQ(L"Version 1.80", releases.front());
    EXPECT_EQ(L"Version 1.44", releases.back());
    EXPECT_EQ(0, SendDlgItemMessageW(dialog, VersionHistory::releasesList, LB_GETCURSEL, 0, 0));
    // The newest release is selected on opening, so its notes show without a click. The "S:" marks
    // have become dashes, and the "P:" note between the second and third is left out.
    EXPECT_EQ((std::vector<std::wstring>{L"- Some major bugs fixed", L"- Faster start", L"- New themes", L"- Fewer wakes"}),
              listLines(dialog, VersionHistory::notesList));

    // The newest release stands first, so the index is 37 less the release: 36 is release 1, 17 is
    // release 20 and 32 is release 5. Release 1 shows that "L:" notes appear, release 20 that "P:"
    // notes alone give an empty list. Release 5 has notes A and C but no B, and the reading stops
    // at the gap. Index 0 at the end checks that the list is filled again.
    struct Case
    {
        int index;
        std::vector<std::wstring> notes;
    } cases[] = {{36, {L"- First release"}}, {17, {}}, {32, {L"- Shown"}}, {0, {L"- Some major bugs fixed",
                                                                                  L"- Faster start", L"- New themes",
                                                                                  L"- Fewer wakes"}}};
    for (const Case& c : cases) {
        SendDlgItemMessageW(dialog, VersionHistory::releasesList, LB_SETCURSEL, WPARAM(c.index), 0);
        // Setting the selection by message sends no LBN_SELCHANGE, so the notification a click
        // would cause is sent by hand.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(VersionHistory::releasesList, LBN_SELCHANGE),
                     LPARAM(GetDlgItem(dialog, VersionHistory::releasesList)));
        EXPECT_EQ(c.notes, listLines(dialog, VersionHistory::notesList)) << "index " << c.index;
    }

    // The link again: the same dialog, brought to the front.
    EXPECT_TRUE(versionHistory.openLink());
    EXPECT_EQ(dialog, versionHistory.hwnd);
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(nullptr, versionHistory.hwnd);
}

TEST_F(VersionHistoryTest, ACountThatIsNoNumberLeavesBothListsEmpty)
{
    // The case "12x" shows that the whole text has to be a number; its leading 12 must not be
    // taken as the count.
    for (const char* count : {"abc", "", "12x"}) {
        useHistory(count);
        ASSERT_TRUE(versionHistory.openLink());
        EXPECT_TRUE(listLines(versionHistory.hwnd, VersionHistory::releasesList).empty()) << count;
        EXPECT_TRUE(listLines(versionHistory.hwnd, VersionHistory::notesList).empty()) << count;
        // Without closing, the next pass would only bring the open dialog to the front, with the
        // lists of the count before.
        versionHistory.close();
    }
}

TEST_F(UpdateTest, TheProgramsOwnPackHoldsItsReleaseNotes)
{
    ASSERT_TRUE(versionHistory.openLink());
    const std::vector<std::wstring> releases = listLines(versionHistory.hwnd, VersionHistory::releasesList);
    ASSERT_FALSE(releases.empty());
    // This ties the English pack to the release: when the version is raised, the pack needs a new
    // first entry and this text has to follow.
    EXPECT_EQ(L"Version 1.81", releases.front());
    EXPECT_FALSE(listLines(versionHistory.hwnd, VersionHistory::notesList).empty());
}

TEST(AdvertDate, OnlyARealDayInTheDottedFormIsACampaignEnd)
{
    // 29 February exists in 2024 but not in 2023, and 31 February in no year. The others break the
    // form: a single digit, another separator, a trailing space, or more than ten characters.
    struct Case
    {
        const wchar_t* text;
        bool valid;
    } cases[] = {{L"01.01.2024", true},   {L"29.02.2024", true},  {L"31.12.1999", true},  {L"31.02.2024", false},
                 {L"29.02.2023", false},  {L"1.1.2024", false},   {L"00.01.2024", false}, {L"15.13.2024", false},
                 {L"15.00.2024", false},  {L"aa.01.2024", false}, {L"01-01-2024", false}, {L"01.01.2024 ", false},
                 {L"", false},            {L"01.01.20245", false},
                 {L"0123456789012345678901234567890123456789", false}};
    for (const Case& c : cases) {
        // This date is in none of the cases, so a refused text that still changed the date would
        // be noticed.
        Date end(7, 7, 2007);
        EXPECT_EQ(c.valid, Advert::readEndDate(String(c.text), end)) << narrow(c.text);
        if (c.valid)
            EXPECT_EQ(c.text, dotted(end));
        else
            EXPECT_EQ(L"07.07.2007", dotted(end)) << "unchanged";
    }
}

TEST(AdvertDate, EveryMonthCountsAsThirtyOneDays)
{
    // The distance is 372 for each year, 31 for each month and 1 for each day. From 31 January to
    // 1 February that is 31 - 30 = 1, and a full year gives 12 * 31 = 372. A negative result means
    // that the day has passed.
    EXPECT_EQ(1, Advert::daysUntil(Date(1, 2, 2024), Date(31, 1, 2024)));
    EXPECT_EQ(0, Advert::daysUntil(Date(5, 3, 2024), Date(5, 3, 2024)));
    EXPECT_EQ(-1, Advert::daysUntil(Date(4, 3, 2024), Date(5, 3, 2024)));
    EXPECT_EQ(372, Advert::daysUntil(Date(1, 1, 2025), Date(1, 1, 2024)));
}

namespace {

// The advert over the test's server, its browser on the fake host.
class AdvertTest : public UpdateTest
{
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        FakeHost::reset();
        FakeHost::hostedControl = fakeBrowserControl();
        fakeLog.readyState = READYSTATE_COMPLETE;
        fakeLog.withDocument = 1;
        // The page's title ends up in the window's caption, as "Quorvel - Spring sale" in the
        // tests below.
        wcscpy(fakeLog.title, L"Spring sale");
        advert = new Advert;
        advert->browser.hostInit = FakeHost::init;
        advert->browser.getControl = FakeHost::getControl;
        FakeHost::init();
        ASSERT_TRUE(server.isRunning());
    }

    void TearDown() override
    {
        // The advert goes first, so its browser is gone before the control is released.
        delete advert;
        advert = nullptr;
        if (FakeHost::hostedControl)
            FakeHost::hostedControl->Release();
        FakeHost::hostedControl = nullptr;
        // The limit is static, so the 1500 set by one test would otherwise carry over to the next.
        Advert::setupLimit = 30000;
        UpdateTest::TearDown();
    }

    void campaign(const std::wstring& date)
    {
        server.reply("/Advert/Campaign.dat", narrow(date));
    }

    std::vector<uint8_t> storedChoice()
    {
        HKEY key = nullptr;
        std::vector<uint8_t> bytes;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvel", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return bytes;
        DWORD size = 0, type = 0;
        // The first query asks only for type and size, the second fetches the bytes. A missing
        // key, a missing value or one of another type gives an empty vector.
        if (RegQueryValueExW(key, L"ShowAdvert", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY) {
            bytes.resize(size);
            RegQueryValueExW(key, L"ShowAdvert", nullptr, nullptr, bytes.data(), &size);
        }
        RegCloseKey(key);
        return bytes;
    }

    HttpTestServer server;
    Advert* advert = nullptr;
};

Date today()
{
    Date date;
    date.today();
    return date;
}

} // namespace

TEST_F(AdvertTest, TodaysEndDateOpensTheAdvertPage)
{
    // The end date itself still counts as part of the campaign: zero days are left, and the advert
    // is shown.
    campaign(dotted(today()));
    advert->check();
    ASSERT_TRUE(advert->hwnd && IsWindow(advert->hwnd));
    EXPECT_EQ(L"Quorvel - Spring sale", windowText(advert->hwnd));
    const std::wstring page =
        L"http://127.0.0.1:" + std::to_wstring(server.getPort()) + L"/Advert/index.php?lang=English";
    EXPECT_EQ(page, fakeLog.navigatedUrl);
    EXPECT_EQ(100, fakeLog.zoomValue);
    const std::vector<std::string> requests = server.requests();
    // The server sees only the campaign file, since the page goes to the fake control, which
    // records its address.
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(0u, requests[0].find("GET /Advert/Campaign.dat 127.0.0.1"));
}

TEST_F(AdvertTest, APassedOrUnreadableEndDateShowsNothing)
{
    // Yesterday, as the 31-day months count it: the day before the 1st is the 31st.
    Date now = today();
    // On 1 March this gives 31 February, which is refused as no real day, so the advert stays
    // closed in that case too.
    Date yesterday = now.getDay() > 1 ? Date(now.getDay() - 1, now.getMonth(), now.getYear())
                                      : (now.getMonth() > 1 ? Date(31, now.getMonth() - 1, now.getYear())
                                                            : Date(31, 12, now.getYear() - 1));
    for (const std::wstring& reply : {dotted(yesterday), std::wstring(L"31.02.2024"), std::wstring(L"1.1.2024"),
                                      std::wstring(40, L'1')}) {
        campaign(reply);
        advert->check();
        EXPECT_FALSE(advert->hwnd && IsWindow(advert->hwnd)) << narrow(reply);
    }
    server.clearTable();
    // The table was cleared just before, so no date from the loop can still be served in place of
    // the error.
    server.addRule("/Advert/Campaign.dat status 404");
    advert->check();
    EXPECT_FALSE(advert->hwnd && IsWindow(advert->hwnd)) << "no campaign file";
}

TEST_F(AdvertTest, TheCloseBoxStoresTheChoiceToShowItAgain)
{
    campaign(dotted(today()));
    advert->check();
    ASSERT_TRUE(advert->hwnd && IsWindow(advert->hwnd));
    // The handle is copied because advert->hwnd need not hold it any longer once the window has
    // closed.
    const HWND window = advert->hwnd;
    // The close box: the dialog's default handling posts Cancel.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(window); }, 2000));
    // md5("1.81ShowAgain") as UTF-16LE, then zeros to 80 bytes.
    const std::string digest = "4357a21a6c04fd6fd1f3b56c06901466";
    // In UTF-16LE the low byte of a character comes first, so the digest's characters fall on the
    // even bytes: '4' at 0, '3' at 2. The 32 characters fill 64 bytes, and the odd bytes and the
    // last 16 stay zero.
    std::vector<uint8_t> expected(80, 0);
    for (size_t i = 0; i < digest.size(); ++i)
        expected[2 * i] = uint8_t(digest[i]);
    EXPECT_EQ(expected, storedChoice());

    uint8_t never[Advert::storedBytes];
    // With true the call has to give another digest than the one the close box has stored; again
    // only the even bytes are compared.
    Advert::storedChoice(String(L"1.81"), true, never);
    const std::string neverDigest = "839aab811f1aa4252bcc4100638dd5de";
    for (size_t i = 0; i < neverDigest.size(); ++i)
        EXPECT_EQ(uint8_t(neverDigest[i]), never[2 * i]) << i;
}

TEST_F(AdvertTest, APageThatNeverCompletesEndsTheSetUpAtTheLimit)
{
    fakeLog.readyState = READYSTATE_LOADING;
    Advert::setupLimit = 1500;
    campaign(dotted(today()));
    const DWORD start = GetTickCount();
    advert->check();
    const DWORD took = GetTickCount() - start;
    // The lower bound lies a little under the limit of 1500 because GetTickCount moves in steps of
    // several milliseconds.
    EXPECT_LE(1400u, took);
    EXPECT_GT(4000u, took) << "both waits together end at the limit";
    // Reaching the limit is no failure: the window still opens, with the title the page had by
    // then.
    EXPECT_TRUE(advert->hwnd && IsWindow(advert->hwnd));
    EXPECT_EQ(L"Quorvel - Spring sale", windowText(advert->hwnd));
}
