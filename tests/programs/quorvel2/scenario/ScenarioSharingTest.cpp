// The scenario's uploads: a design made with the design editor is shared from the window's
// Design menu (its files arrive in the FTP account, its registration in the HTTP server's
// request log), then a screenshot is sent with a name from the Community menu, then the
// decorations of the data folder are shared, each with a picture of itself.
#include "ScenarioFixture.h"

#include "FunctionPackages.h"
#include "HttpTestServer.h"
#include "NetworkTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace scenario {

namespace {

// Created in SetUpTestSuite before the base fixture's setup and deleted in TearDownTestSuite; null
// outside that span, so requestsStartingWith may only be called from within the steps.
HttpTestServer* server = nullptr;
// Filled by addAccounts. Each step uploads to an account of its own, so the file counts of one
// step cannot be upset by another.
std::string designUser, screenshotUser, decorationUser;

const int createDesignCommand = 30435;
const int shareDesignsCommand = 30436;
const int screenshotCommand = 30443;
const int shareDecorationsCommand = 30707;
// A magenta cube of 0.5 without a function.
const wchar_t* const blockName = FunctionPackages::ballGameNames[4];
// The control ids also tell the dialogs apart: waitForDialogOf finds the editor by this one, the
// share dialogs by sizeValue and the screenshot dialog by nameEdit.
const int titleEdit = 1017;
const int randomButton = 1016;
// Controls of the share and screenshot dialogs.
const int sizeValue = 1186;
const int statusLine = 1174;
const int nameEdit = 1172;
// The title is also the file name of the design: Step1 expects it as "Scenario shared.tme" in the
// Designs folder.
const wchar_t designTitle[] = L"Scenario shared";

// A path for native commands. Code that reads such a file through readBytes puts "Z:" in front, as
// the test itself runs under Wine.
std::string accountFolder(const std::string& user)
{
    return environment("QUORVEL_FTP_ROOT") + "/accounts/" + user;
}

// The account's files: "name kind facts..." as tests/programs/quorvel2/dialogs/upload_check.py
// prints them.
std::vector<std::string> uploads(const std::string& user)
{
    // The script's output goes through a file because runNative hands back only success or
    // failure. The user in the name keeps the listings of the accounts apart; a second call for
    // the same user overwrites the first.
    const std::string out = unixBuildDir() + "/scenario-uploads-" + user + ".txt";
    // substr(2) takes the drive prefix off the source folder, since the native Python needs a path
    // without one.
    const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/../dialogs/upload_check.py";
    std::vector<std::string> lines;
    // A failed script gives the same empty list as an empty account, so callers must check for
    // files they expect.
    if (!runNative("/usr/bin/python3 '" + script + "' '" + accountFolder(user) + "' > '" + out + "'", 60000))
        return lines;
    const std::vector<uint8_t> bytes = readBytes(L"Z:" + std::wstring(out.begin(), out.end()));
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(text, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::vector<uint8_t> uploadedBytes(const std::string& user, const std::string& name)
{
    const std::string path = accountFolder(user) + "/" + name;
    return readBytes(L"Z:" + std::wstring(path.begin(), path.end()));
}

// Counts since the last clearLog. The 4 is the length of "GET ": for "/Share/regdes.dat" the first
// 4 + 17 = 21 characters of a log line are compared, so whatever follows, such as a query's value,
// does not matter, and a shorter line never matches.
int requestsStartingWith(const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : server->requests())
        n += line.compare(0, 4 + prefix.size(), "GET " + prefix) == 0 ? 1 : 0;
    return n;
}

// The buffer starts zeroed, so a missing control reads as empty text; a text longer than 255
// characters is cut.
std::wstring itemText(HWND dialog, int id)
{
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

// The condition is tested before the time is, so it runs at least once even with a limit of 0. The
// unsigned difference of the tick counts stays right when the counter wraps. A slow condition can
// overrun the limit, as the time is only looked at between calls.
bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(100);
    }
    return true;
}

// The accounts of this run, added to the services the fixture wrote.
void addAccounts()
{
    const std::string password = environment("QUORVEL_FTP_PASS");
    // The process id keeps the accounts of runs side by side apart.
    designUser = "ok.scenario-design-" + std::to_string(GetCurrentProcessId());
    screenshotUser = "ok.scenario-shot-" + std::to_string(GetCurrentProcessId());
    decorationUser = "ok.scenario-deco-" + std::to_string(GetCurrentProcessId());
    // Process ids come round again, so files left by an earlier run under the same name are
    // removed first; otherwise they would be counted as uploads of this one.
    for (const std::string& user : {designUser, screenshotUser, decorationUser})
        runNative("rm -rf '" + accountFolder(user) + "' '" + accountFolder(user) + ".stored'", 30000);
    // The file is read, extended and written back whole, which keeps the fixture's entries. The
    // added text starts without a line break, so the existing file has to end with one.
    std::vector<uint8_t> services = readBytes(dataFolder() + L"Services.txt");
    const std::string lines = "ShareDesignUser = " + designUser + "\r\nShareDesignPassword = " + password +
                              "\r\nScreenshotUser = " + screenshotUser + "\r\nScreenshotPassword = " + password +
                              "\r\nShareDecoUser = " + decorationUser + "\r\nShareDecoPassword = " + password +
                              "\r\n";
    services.insert(services.end(), lines.begin(), lines.end());
    writeBytes(dataFolder() + L"Services.txt", services);
    CreateDirectoryW((dataFolder() + L"Decorations").c_str(), nullptr);
    const std::wstring blockFile = dataFolder() + L"Decorations\\" + blockName + L".dec";
    // Gives Step3 a decoration whose look is known, so that its picture can be checked by colour.
    FunctionPackages::writeFile(String(blockName), String(blockFile.c_str()));
}

// The share of magenta pixels (red and blue above green by 60, alike within 60) in the middle
// half of an uploaded picture, as Pillow reads it; -1 when it could not be read.
double centreMagenta(const std::string& user, const std::string& name)
{
    const std::string out = unixBuildDir() + "/scenario-colour-" + user + ".txt";
    const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/../dialogs/picture_colour.py";
    if (!runNative("/usr/bin/python3 '" + script + "' '" + accountFolder(user) + "/" + name + "' rb 60 > '" + out + "'",
                   60000))
        return -1;
    const std::vector<uint8_t> bytes = readBytes(L"Z:" + std::wstring(out.begin(), out.end()));
    std::istringstream words(std::string(bytes.begin(), bytes.end()));
    int width = 0, height = 0;
    // Stays -1 when the output is empty: the stream then fails at the width and the later reads
    // leave their targets alone. The caller's lower bound turns that into a failed check.
    double centre = -1;
    words >> width >> height >> centre;
    return centre;
}

} // namespace

// One program run serves all steps, pointed at a local HTTP server and at accounts made for this
// run. Each step clears the request log before its dialog opens, so its counts cover its own
// requests only.
class ScenarioSharing : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        server = new HttpTestServer();
        server->reply("/Share/regdes.dat", "00000000000000000000000000000000\n");
        // The star lets the reply match whatever query follows, such as the "?md5=" of a
        // registration.
        server->reply("/Share/regdes.php*", "done");
        server->reply("/Share/checkscr.php*", "OK");
        server->reply("/Share/regscr.php*", "done");
        server->reply("/Share/regdec.dat", "00000000000000000000000000000000\n");
        server->reply("/Share/regdec.php*", "done");
        // The port and the hook must be set before the base setup below, which uses them while
        // preparing the data and starting the program; set later, they would have no effect on
        // this run.
        httpPort = server->getPort();
        prepareData = addAccounts;
        Scenario::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        // The base teardown runs while the server still exists. The port and the hook are shared
        // with the other suites of the test program, so they are reset afterwards, or the next
        // suite would inherit them.
        Scenario::TearDownTestSuite();
        httpPort = 0;
        prepareData = nullptr;
        delete server;
        server = nullptr;
    }

    // Waits for the window to be destroyed; one that is merely hidden still counts as open.
    static bool closed(HWND window)
    {
        return waitUntil([&] { return !IsWindow(window); }, 20000);
    }
};

TEST_F(ScenarioSharing, Step1_ADesignMadeInTheEditorIsShared)
{
    if (environment("QUORVEL_FTP_PORT").empty())
        GTEST_SKIP() << "needs the local FTP server (tools/test starts it)";
    ASSERT_TRUE(server && server->isRunning()) << "the suite's HTTP server";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    std::string why;
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;

    // The design editor makes a random scheme under a title.
    ASSERT_TRUE(PostMessageW(program->window(), WM_COMMAND, createDesignCommand, 0));
    HWND editor = waitForDialogOf(program->id(), titleEdit, 20000);
    ASSERT_TRUE(editor) << "no design editor on the Design menu's command";
    ASSERT_TRUE(setControlText(editor, titleEdit, designTitle));
    ASSERT_TRUE(pressDialogButton(editor, IDOK));
    ASSERT_TRUE(closed(editor)) << "the editor stayed open after Create";
    const std::wstring designPath = dataFolder() + L"Designs\\" + designTitle + L".tme";
    // Read once the editor is gone, and kept for the byte comparison with the upload.
    const std::vector<uint8_t> made = readBytes(designPath);
    ASSERT_FALSE(made.empty()) << "no design file";
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;

    // Share: the list is built, Submit sends every ticked design.
    server->clearLog();
    ASSERT_TRUE(PostMessageW(program->window(), WM_COMMAND, shareDesignsCommand, 0));
    HWND share = waitForDialogOf(program->id(), sizeValue, 30000);
    ASSERT_TRUE(share) << "no share dialog on the Design menu's command";
    // The button's enabled state is the sign that the list is complete. The button is looked up
    // anew on each poll.
    ASSERT_TRUE(waitUntil([&] { return IsWindowEnabled(GetDlgItem(share, IDOK)) != FALSE; }, 60000))
        << "Submit never became ready";
    EXPECT_EQ(1, requestsStartingWith("/Share/regdes.dat"));
    ASSERT_TRUE(pressDialogButton(share, IDOK));
    ASSERT_TRUE(waitUntil([&] { return itemText(share, statusLine) == L"Status: Sent successfully"; }, 120000))
        << "status line: " << std::string(itemText(share, statusLine).begin(), itemText(share, statusLine).end());

    const std::vector<std::string> files = uploads(designUser);
    int packages = 0;
    bool ours = false;
    for (const std::string& line : files) {
        std::istringstream words(line);
        std::string name, kind;
        words >> name >> kind;
        // Uploaded names are a stem of 16 characters and an extension of 4, hence the length of 20
        // and the comparison at 16.
        if (name.size() == 20 && name.compare(16, 4, ".tme") == 0) {
            ++packages;
            // The stem does not tell which design it is, so ours is found by content. Once found,
            // the remaining packages are no longer read.
            ours = ours || uploadedBytes(designUser, name) == made;
        } else if (name.compare(16, 4, ".bmp") == 0) {
            int width = 0, height = 0;
            words >> width >> height;
            EXPECT_EQ(783, width);
            EXPECT_EQ(470, height);
        }
    }
    // Two shared designs, for example, make 6 files. With no package at all 0 equals 0 here, and
    // only the next check fails.
    EXPECT_EQ(size_t(packages) * 3, files.size()) << "a package, a picture and an information file each";
    EXPECT_TRUE(ours) << "the editor's design arrived byte for byte";
    EXPECT_EQ(packages, requestsStartingWith("/Share/regdes.php?md5="));
    // The dialog stays open after sending, so it is closed by its cancel command.
    ASSERT_TRUE(PostMessageW(share, WM_COMMAND, IDCANCEL, 0));
    EXPECT_TRUE(closed(share));
}

TEST_F(ScenarioSharing, Step2_AScreenshotIsSentWithAName)
{
    if (environment("QUORVEL_FTP_PORT").empty())
        GTEST_SKIP() << "needs the local FTP server (tools/test starts it)";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    std::string why;
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    server->clearLog();
    ASSERT_TRUE(PostMessageW(program->window(), WM_COMMAND, screenshotCommand, 0));
    HWND shot = waitForDialogOf(program->id(), nameEdit, 30000);
    ASSERT_TRUE(shot) << "no screenshot dialog on the Community menu's command";
    ASSERT_TRUE(setControlText(shot, nameEdit, L"Scenario"));
    ASSERT_TRUE(pressDialogButton(shot, IDOK));
    ASSERT_TRUE(waitUntil([&] { return itemText(shot, statusLine) == L"Status: Sent successfully"; }, 120000));

    const std::vector<std::string> files = uploads(screenshotUser);
    // Must stop the test on a mismatch, since both entries are indexed next. The picture is
    // expected first in the listing, which the extension checks below confirm.
    ASSERT_EQ(2u, files.size());
    std::istringstream picture(files[0]), text(files[1]);
    std::string pictureName, kind, mode, textName;
    int width = 0, height = 0, bits = 0;
    std::string md5;
    // The order of the fields is that of the script's line for a picture; the digest comes last.
    picture >> pictureName >> kind >> width >> height >> mode >> bits >> md5;
    text >> textName;
    EXPECT_EQ(".bmp", pictureName.substr(16));
    EXPECT_EQ(pictureName.substr(0, 16) + ".txt", textName);
    EXPECT_EQ(783, width);
    EXPECT_GT(height, 0);
    EXPECT_EQ(24, bits);
    const std::vector<uint8_t> name = uploadedBytes(screenshotUser, textName);
    // The UTF-8 byte order mark and the 8 letters typed into the dialog, 11 bytes in all, with no
    // line end.
    EXPECT_EQ(std::vector<uint8_t>({0xEF, 0xBB, 0xBF, 'S', 'c', 'e', 'n', 'a', 'r', 'i', 'o'}), name);
    // The digest is taken from the file that arrived, so this ties both requests to that very
    // picture and not just to some upload.
    EXPECT_EQ(1, requestsStartingWith("/Share/checkscr.php?md5=" + md5));
    EXPECT_EQ(1, requestsStartingWith("/Share/regscr.php?md5=" + md5)) << "the registration carries the picture's digest";
    ASSERT_TRUE(PostMessageW(shot, WM_COMMAND, IDCANCEL, 0));
    EXPECT_TRUE(closed(shot));
}

TEST_F(ScenarioSharing, Step3_DecorationsAreSharedWithPicturesOfThemselves)
{
    if (environment("QUORVEL_FTP_PORT").empty())
        GTEST_SKIP() << "needs the local FTP server (tools/test starts it)";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    std::string why;
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    server->clearLog();
    ASSERT_TRUE(PostMessageW(program->window(), WM_COMMAND, shareDecorationsCommand, 0));
    HWND share = waitForDialogOf(program->id(), sizeValue, 30000);
    ASSERT_TRUE(share) << "no share dialog on the Decoration menu's command";
    // Allows twice the time that the design list gets in Step1.
    ASSERT_TRUE(waitUntil([&] { return IsWindowEnabled(GetDlgItem(share, IDOK)) != FALSE; }, 120000))
        << "Submit never became ready";
    EXPECT_EQ(1, requestsStartingWith("/Share/regdec.dat"));
    ASSERT_TRUE(pressDialogButton(share, IDOK));
    ASSERT_TRUE(waitUntil([&] { return itemText(share, statusLine) == L"Status: Sent successfully"; }, 120000))
        << "status line: " << std::string(itemText(share, statusLine).begin(), itemText(share, statusLine).end());

    // Every package arrives with a 783 x 470 picture; the block's shows it in the middle.
    const std::wstring blockFile = dataFolder() + L"Decorations\\" + blockName + L".dec";
    const std::vector<uint8_t> block = readBytes(blockFile);
    ASSERT_FALSE(block.empty());
    const std::vector<std::string> files = uploads(decorationUser);
    int packages = 0;
    std::string blockPicture;
    for (const std::string& line : files) {
        std::istringstream words(line);
        std::string name, kind;
        int width = 0, height = 0;
        words >> name >> kind;
        if (name.size() == 20 && name.compare(16, 4, ".dec") == 0) {
            ++packages;
            // The files of one decoration share their stem, so the package that equals the block's
            // file leads to the picture to examine.
            if (uploadedBytes(decorationUser, name) == block)
                blockPicture = name.substr(0, 16) + ".bmp";
        } else if (name.compare(16, 4, ".bmp") == 0) {
            words >> width >> height;
            EXPECT_EQ(783, width) << name;
            EXPECT_EQ(470, height) << name;
        }
    }
    EXPECT_EQ(size_t(packages) * 3, files.size()) << "a package, a picture and an information file each";
    EXPECT_EQ(packages, requestsStartingWith("/Share/regdec.php?md5="));
    // Without a name there is no picture to measure, so the test ends here rather than running the
    // colour script on the bare folder.
    ASSERT_FALSE(blockPicture.empty()) << "the block arrived byte for byte";
    // More than 30 % of the middle half must be magenta; an unreadable picture gives -1 and fails
    // as well.
    EXPECT_GT(centreMagenta(decorationUser, blockPicture), 0.3) << "the block's picture shows the magenta block";
    ASSERT_TRUE(PostMessageW(share, WM_COMMAND, IDCANCEL, 0));
    EXPECT_TRUE(closed(share));
}

} // namespace scenario
