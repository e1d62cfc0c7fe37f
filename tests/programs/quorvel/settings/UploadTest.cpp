// The design and screenshot uploads and the current-design dialog against the local FTP
// server (an account per behaviour, tools/servers/ftp_server.py): what arrives, in which order
// and under which number, the bitmaps as Pillow reads them, refused and aborted transfers,
// closing during a stalled connection, and the names the current design may be saved under.
#include "SettingsDialogFixture.h"

#include "NetworkTestSupport.h"
#include "ScenarioSession.h"

#include "shell/CurrentDesign.h"
#include "shell/Design.h"
#include "shell/Screenshot.h"
#include "shell/Theme.h"

#include "core/Date.h"
#include "core/FileArray.h"

#include <commctrl.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

// One file on the server as the checker saw it.
struct Stored
{
    // The kind decides which other fields are filled: "bmp" sets the dimensions, mode, bits and
    // row means, and anything else sets just the size. The rest keep their zeros.
    std::string name, kind, mode;
    int width = 0, height = 0, bits = 0;
    // Mean of red + green + blue over the top and the bottom row as Pillow shows them.
    int top = 0, bottom = 0;
    long size = 0;
};

// A fresh account folder of the FTP server for one test.
class FtpAccount
{
public:
    // The part before the dot selects how the server behaves. Process id and counter make the
    // folder new for each object, as in "ok.q1upload-1234-1", so tests do not see each other's
    // files.
    explicit FtpAccount(const std::string& behaviour)
    {
        static int count = 0;
        user = behaviour + ".q1upload-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
        folder = environment("QUORVEL_FTP_ROOT") + "/accounts/" + user;
        // An earlier process may have had the same id. The ".stored" file next to the folder goes
        // too, because it lists the received names and an old list would spoil the order.
        runNative("rm -rf '" + folder + "' '" + folder + ".stored'", 30000);
    }

    // The files in the order the server received them.
    std::vector<Stored> files() const
    {
        // The script's output goes through a text file that is read back line by line. If the
        // script fails the list is empty, the same result as for an account without files.
        const std::string out = unixBuildDir() + "/q1upload-" + user + ".txt";
        // Cuts off the drive letter and colon, which leaves a path that the native Python
        // understands.
        const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/upload_check.py";
        std::vector<Stored> result;
        if (!runNative("/usr/bin/python3 '" + script + "' '" + folder + "' > '" + out + "'", 60000))
            return result;
        std::ifstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            Stored file;
            // The words must be read in the order the script prints them. Only the name and the
            // kind are common to both sorts of line.
            words >> file.name >> file.kind;
            if (file.kind == "bmp")
                words >> file.width >> file.height >> file.mode >> file.bits >> file.top >> file.bottom;
            else
                words >> file.size;
            result.push_back(file);
        }
        return result;
    }

    // The folder is a native path, and the "Z:" in front makes it one for the Windows file calls.
    // Widening char by char suits plain ASCII paths only.
    std::vector<uint8_t> bytes(const std::string& name) const
    {
        const std::string path = folder + "/" + name;
        return readFileBytes(L"Z:" + std::wstring(path.begin(), path.end()));
    }

    std::string user;
    std::string folder;
};

// Keeps the order of the list, so that one comparison checks the names, their number and the order
// of arrival.
std::vector<std::string> namesOf(const std::vector<Stored>& files)
{
    std::vector<std::string> names;
    for (const Stored& file : files)
        names.push_back(file.name);
    return names;
}

// Mean of red + green + blue over a row of the picture (row 0 is its top row).
int rowMean(const surface2d<Color24>& picture, int y)
{
    int sum = 0;
    for (int x = 0; x < picture.width; ++x) {
        const Color24& c = picture.pixel(x, y);
        sum += c.r + c.g + c.b;
    }
    // Between 0 and 765, rounded down: a row of (200, 220, 240) gives 660. A picture without
    // columns gives 0 instead of dividing by zero.
    return picture.width > 0 ? sum / picture.width : 0;
}

// Replaces the clock-based upload number, so the file names are known in advance: 65 becomes
// "000000000065", padded to twelve digits.
int32_t fixedNumber()
{
    return 65;
}

// Has the signature of MessageBeep, so it can take its place in Design::messageBeep while the
// tests run.
BOOL WINAPI silentBeep(UINT)
{
    return TRUE;
}

// Reads up to 511 characters. The buffer starts as zeros, so a missing control gives an empty
// string.
std::wstring itemText(HWND dialog, int id)
{
    wchar_t buffer[512] = {};
    GetDlgItemTextW(dialog, id, buffer, 512);
    return buffer;
}

// The name files are expected to begin with the UTF-8 byte order mark EF BB BF, so it is put in
// front of the name's bytes here.
std::vector<uint8_t> utf8Name(const std::string& bytes)
{
    const std::string marked = "\xEF\xBB\xBF" + bytes;
    return std::vector<uint8_t>(marked.begin(), marked.end());
}

// The uploads' seams and services, and a theme file in the themes folder.
class UploadTest : public SettingsDeviceTest
{
protected:
    void SetUp() override
    {
        // The base first: its tear-down runs after a skip too.
        SettingsDeviceTest::SetUp();
        if (IsSkipped())
            return;
        // Checked before anything is installed. Google Test calls TearDown after this skip as
        // well, so freeDesignUploads also runs without a matching installDesignUploads.
        if (environment("QUORVEL_FTP_PORT").empty())
            GTEST_SKIP() << "needs the local FTP server (tools/test starts it)";
        installDesignUploads();
        // These two pointers are static and outlive the test. TearDown has to put the real
        // functions back, or later tests in the same process would keep the fixed number and the
        // silent beep.
        Design::uploadNumber = fixedNumber;
        Design::messageBeep = silentBeep;
        CreateDirectoryW(settings->getThemesFolder().getText(), nullptr);
    }

    void TearDown() override
    {
        freeDesignUploads();
        // Back to the normal numbering, the minutes since 2012.
        Design::uploadNumber = [] { return Date::minutesSinceYear(2012); };
        Design::messageBeep = MessageBeep;
        services.reset();
        SettingsDeviceTest::TearDown();
    }

    void useAccount(const std::string& user, const std::string& password, uint16_t port = 0,
                    const std::string& more = std::string())
    {
        // The old settings have to go first. A single reset with the new object would construct it
        // before destroying the old one, and the two would overlap.
        services.reset();
        // Port 0 stands for the shared FTP server. A test with its own server passes that one's
        // port.
        const std::string ftpPort = port ? std::to_string(port) : environment("QUORVEL_FTP_PORT");
        // Design and screenshot get the same account, so one FtpAccount can check either upload.
        services.reset(new ScopedServiceSettings("FtpHost = 127.0.0.1\r\nFtpPort = " + ftpPort + "\r\nQV1DesignUser = " +
                                                 user + "\r\nQV1DesignPassword = " + password + "\r\nQV1ScreenshotUser = " +
                                                 user + "\r\nQV1ScreenshotPassword = " + password + "\r\n" + more));
    }

    // A theme file of the given bytes in the themes folder; its path.
    std::wstring placeTheme(const std::wstring& name, const std::vector<uint8_t>& bytes)
    {
        const std::wstring path = std::wstring(settings->getThemesFolder().getText()) + L"\\" + name + L".tme";
        EXPECT_TRUE(writeFileBytes(path, bytes));
        return path;
    }

    static std::vector<uint8_t> golden()
    {
        return readFileBytes(std::wstring(QUORVEL_TEST_SOURCE_DIR L"\\Golden.tme"));
    }

    // Runs the message loop until the state is exactly the wanted one. An upload that ends in
    // another state makes this wait for the full time and then fail, which is why the callers
    // print the state they found.
    static bool waitState(int (*state)(), int wanted, DWORD ms = 30000)
    {
        return pumpUntil(ms, [&] { return state() == wanted; });
    }
    static int designState() { return design.getState(); }
    static int screenshotState() { return screenshot.getState(); }

    std::unique_ptr<ScopedServiceSettings> services;
};

} // namespace

TEST_F(UploadTest, DesignSendsTheThemeItsNameAndTwoPreviewsUnderOneNumber)
{
    FtpAccount account("ok");
    useAccount(account.user, environment("QUORVEL_FTP_PASS"));
    const std::vector<uint8_t> theme = golden();
    ASSERT_FALSE(theme.empty());
    const std::wstring path = placeTheme(L"Mine", theme);
    design.show(String(path.c_str()));
    HWND dialog = design.getWindow();
    ASSERT_NE(nullptr, dialog);

    EXPECT_EQ(1024, design.getPicture().width);
    EXPECT_EQ(640, design.getPicture().height);
    EXPECT_EQ(152, design.getPreview().info.biWidth);
    // The height of a bitmap header may be negative, meaning that the top row comes first, so only
    // its size is compared. 152 x 95 has the same 16:10 shape as the 1024 x 640 picture.
    EXPECT_EQ(95, abs(design.getPreview().info.biHeight));
    EXPECT_EQ(L"Mine.tme", itemText(dialog, Design::nameText));
    EXPECT_EQ(L"Status: Ready", itemText(dialog, Design::statusLine));

    // The Send button is IDOK. SendMessage returns when the dialog has handled the click, so the
    // second click below meets an upload already started.
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    // A second Send while the first runs starts nothing.
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(waitState(designState, Design::stateSuccessful)) << design.getState();
    EXPECT_EQ(L"Status: Successful!", itemText(dialog, Design::statusLine));
    EXPECT_EQ(L"Close", itemText(dialog, IDCANCEL));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    // Sent designs are looked up by their name without the extension, although the dialog shows
    // "Mine.tme".
    EXPECT_TRUE(design.wasSent(String(L"Mine")));

    const std::vector<Stored> files = account.files();
    // The order is part of the check: the theme, its name, the large preview and the small one,
    // under one number. A second upload would also show here as extra names.
    ASSERT_EQ((std::vector<std::string>{"000000000065.tme", "000000000065.txt", "000000000065.bmp",
                                        "000000000065_s.bmp"}),
              namesOf(files));
    EXPECT_EQ(theme, account.bytes("000000000065.tme"));
    EXPECT_EQ(utf8Name("Mine"), account.bytes("000000000065.txt"));
    // Both previews keep the 16:10 shape with the height rounded down: 783 / 1.6 is 489.4 and 183
    // / 1.6 is 114.4.
    EXPECT_EQ(783, files[2].width);
    EXPECT_EQ(489, files[2].height);
    EXPECT_EQ(183, files[3].width);
    EXPECT_EQ(114, files[3].height);
    // The previews stand upright: their top row is the picture's top row (its first).
    const int pictureTop = rowMean(design.getPicture(), 0);
    const int pictureBottom = rowMean(design.getPicture(), design.getPicture().height - 1);
    // The tolerance of 12 out of 765 is for the scaling: a row of the small preview stands for
    // about 640 / 114 = 5.6 rows of the picture, so it need not equal the outermost one.
    for (int i : {2, 3}) {
        EXPECT_EQ("RGB", files[size_t(i)].mode);
        EXPECT_EQ(24, files[size_t(i)].bits);
        EXPECT_NEAR(pictureTop, files[size_t(i)].top, 12) << i;
        EXPECT_NEAR(pictureBottom, files[size_t(i)].bottom, 12) << i;
    }

    // Send after the finished upload sends nothing more.
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    // The condition is never true, so this just runs the message loop for half a second and gives
    // an unwanted upload time to show itself.
    pumpUntil(500, [] { return false; });
    EXPECT_EQ(4u, account.files().size());
}

TEST_F(UploadTest, DesignSizeLineAddsThePreviewsAllowance)
{
    // An empty theme already shows 1.16 MB, which agrees with two 24-bit previews: 783 * 489 * 3 +
    // 183 * 114 * 3 = 1211247 bytes. Another 1048576 bytes add exactly 1.00, so a megabyte is
    // counted as 1024 * 1024.
    const struct { size_t bytes; const wchar_t* text; } cases[] = {
        {0, L"1.16 MB"},
        {1048576, L"2.16 MB"},
    };
    for (const auto& c : cases) {
        const std::wstring path = placeTheme(L"Sized", std::vector<uint8_t>(c.bytes, 7));
        design.show(String(path.c_str()));
        ASSERT_NE(nullptr, design.getWindow());
        EXPECT_EQ(c.text, itemText(design.getWindow(), Design::sizeText)) << c.bytes;
        design.closeDialog();
    }
}

TEST_F(UploadTest, RefusedTransfersFailAndARefusedLoginStaysReady)
{
    // The first two accounts accept the login and fail the transfer. The third has a wrong
    // password, which is not shown as a failure: the dialog is ready for another try.
    const struct { const char* behaviour; bool goodPassword; int state; const wchar_t* status; } cases[] = {
        {"451", true, Design::stateFailed, L"Status: Could not be sent!"},
        {"refuse", true, Design::stateFailed, L"Status: Could not be sent!"},
        {"ok", false, Design::stateReady, L"Status: Ready"},
    };
    const std::wstring path = placeTheme(L"Refused", golden());
    for (const auto& c : cases) {
        FtpAccount account(c.behaviour);
        useAccount(account.user, c.goodPassword ? environment("QUORVEL_FTP_PASS") : std::string("wrong"));
        design.show(String(path.c_str()));
        HWND dialog = design.getWindow();
        ASSERT_NE(nullptr, dialog);
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        ASSERT_NE(nullptr, design.getUpload());
        // Waits for the upload and not for the state: after a refused login the state is Ready, as
        // it was before the click, so waiting for it would prove nothing.
        ASSERT_TRUE(pumpUntil(30000, [] { return !design.getUpload()->isRunning(); })) << c.behaviour;
        // Lets messages that are still queued when the upload ends reach the dialog before its
        // state is read.
        pumpUntil(300, [] { return false; });
        EXPECT_EQ(c.state, design.getState()) << c.behaviour;
        EXPECT_EQ(c.status, itemText(dialog, Design::statusLine)) << c.behaviour;
        // The later files of the list never go.
        EXPECT_LE(account.files().size(), 1u) << c.behaviour;
        EXPECT_FALSE(design.wasSent(String(L"Refused")));
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(nullptr, design.getWindow());
    }
}

TEST_F(UploadTest, CancelWhileSendingAbortsAndKeepsTheDialog)
{
    FtpAccount account("slow");
    useAccount(account.user, environment("QUORVEL_FTP_PASS"));
    // About four seconds at the slow account's 16 KiB a second.
    const std::wstring path = placeTheme(L"Large", std::vector<uint8_t>(64 * 1024, 0x5A));
    design.show(String(path.c_str()));
    HWND dialog = design.getWindow();
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    // Cancel has to arrive during the transfer, so the test waits for Sending first. Otherwise the
    // click could come too early and test something else.
    ASSERT_TRUE(waitState(designState, Design::stateSending));
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    // The first Cancel only aborts and the dialog stays to show the failure. The one at the end,
    // with nothing running, closes it.
    EXPECT_EQ(dialog, design.getWindow());
    ASSERT_TRUE(waitState(designState, Design::stateFailed));
    EXPECT_EQ(L"Status: Could not be sent!", itemText(dialog, Design::statusLine));
    const std::vector<Stored> files = account.files();
    // The bitmaps are third and fourth in the list, so none may have arrived. Part of the theme
    // file may well be there.
    for (const Stored& file : files)
        EXPECT_EQ(std::string::npos, file.name.find(".bmp")) << file.name;
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(nullptr, design.getWindow());
}

TEST_F(UploadTest, ClosingWhileTheConnectionStallsEndsAtOnce)
{
    // A server that accepts and never greets: only the abort can end the wait in time (the
    // read time-out is a minute).
    TestPeer peer([](uintptr_t connection) { TestPeer::waitForClose(connection); });
    // The password does not matter, as this server sends no greeting and the login is not reached.
    useAccount("ok.stall", "any", peer.getPort());
    const std::wstring path = placeTheme(L"Stalled", golden());
    // The same stall for both dialogs: 0 is the design, 1 the screenshot.
    for (int which = 0; which < 2; ++which) {
        HWND dialog = nullptr;
        if (which == 0) {
            design.show(String(path.c_str()));
            dialog = design.getWindow();
        } else {
            screenshot.show();
            dialog = screenshot.getWindow();
            // Without a name the screenshot asks for one and does not connect at all.
            SetDlgItemTextW(dialog, Screenshot::nameField, L"Somebody");
        }
        ASSERT_NE(nullptr, dialog);
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        // Time for the upload to connect and start waiting for the greeting.
        pumpUntil(300, [] { return false; });
        const DWORD start = GetTickCount();
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        // SendMessage returns after the dialog has handled Cancel, so the difference covers the
        // whole wait for the abort. Unsigned subtraction stays right even when the tick count
        // wraps around.
        EXPECT_LT(GetTickCount() - start, 6000u) << which;
        EXPECT_FALSE(IsWindow(dialog)) << which;
        // Closing the screenshot can open the current-design dialog, which must not stay open
        // behind the test.
        currentDesign.closeDialog();
    }
}

// ---- The screenshot on a 1280 x 800 view

class ScreenshotTest : public UploadTest
{
protected:
    void SetUp() override
    {
        UploadTest::SetUp();
        if (IsSkipped())
            return;
        // The device is built again at the new window size, so its old resources are released
        // first, and the workspace surface is then created for the new swap chain. 1280 x 800
        // scales by 0.8 to the 1024 x 640 picture expected below.
        D3D::getDevice()->releaseAll();
        HWND window = quorvel->window.getHandle();
        SetWindowPos(window, nullptr, 0, 0, 1280, 800, SWP_NOZORDER | SWP_NOACTIVATE);
        if (!D3D::getDevice()->create(quorvel->window, nullptr, 0x4, false))
            GTEST_SKIP() << "no Direct3D device of 1280 x 800";
        quorvel->workspace.surface.create(D3D::getDevice()->getMainSwapChain());
    }
};

TEST_F(ScreenshotTest, SendsTwoPreviewsThenTheNameAndOpensTheCurrentDesignOnClose)
{
    FtpAccount account("ok");
    useAccount(account.user, environment("QUORVEL_FTP_PASS"));
    screenshot.show();
    HWND dialog = screenshot.getWindow();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(1024, screenshot.getPicture().width);
    EXPECT_EQ(640, screenshot.getPicture().height);
    EXPECT_EQ(L"Size: 1.93 MB", itemText(dialog, Design::sizeLabel));

    // U+1F600 (a surrogate pair) and U+00E9.
    SetDlgItemTextW(dialog, Screenshot::nameField, L"Z\xE9 \xD83D\xDE00");
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(waitState(screenshotState, Design::stateSuccessful)) << screenshot.getState();
    const std::vector<Stored> files = account.files();
    // Unlike a design, a screenshot sends the previews first and the name last, and there is no
    // theme file.
    ASSERT_EQ((std::vector<std::string>{"000000000065.bmp", "000000000065_s.bmp", "000000000065.txt"}), namesOf(files));
    EXPECT_EQ(783, files[0].width);
    EXPECT_EQ(489, files[0].height);
    EXPECT_EQ(183, files[1].width);
    EXPECT_EQ(114, files[1].height);
    EXPECT_EQ(24, files[0].bits);
    // The surrogate pair D83D DE00 has to become the single four-byte sequence F0 9F 98 80, not
    // two sequences of three bytes. The letter E9 becomes C3 A9.
    EXPECT_EQ(utf8Name("Z\xC3\xA9 \xF0\x9F\x98\x80"), account.bytes("000000000065.txt"));

    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(nullptr, screenshot.getWindow());
    ASSERT_NE(nullptr, currentDesign.getWindow());
    EXPECT_EQ(L"Unnamed", itemText(currentDesign.getWindow(), CurrentDesign::nameField));
}

TEST_F(ScreenshotTest, AnEmptyNameAsksForOneAndSendsNothing)
{
    FtpAccount account("ok");
    useAccount(account.user, environment("QUORVEL_FTP_PASS"));
    screenshot.show();
    HWND dialog = screenshot.getWindow();
    SetDlgItemTextW(dialog, Screenshot::nameField, L"");
    // The answer must be set before the click, because the message box is answered while
    // SendMessage is still running.
    boxAnswer = IDOK;
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Please enter your name or nickname!", boxes[0].text);
    EXPECT_EQ(L"Forgot name?", boxes[0].caption);
    // No upload object exists, so the missing name was noticed before any connection was prepared.
    EXPECT_EQ(nullptr, screenshot.getUpload());
    EXPECT_TRUE(account.files().empty());
}

// ---- The current design

TEST_F(UploadTest, CurrentDesignSavesUnderThePrefilledNameAndOpensSendDesign)
{
    currentDesign.show();
    HWND dialog = currentDesign.getWindow();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(L"Unnamed", itemText(dialog, CurrentDesign::nameField));
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    // The file can be checked right after the click: OK saves, closes this dialog and opens the
    // next before SendMessage returns.
    const std::wstring path = std::wstring(settings->getThemesFolder().getText()) + L"\\Unnamed.tme";
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(nullptr, currentDesign.getWindow());
    ASSERT_NE(nullptr, design.getWindow());
    EXPECT_EQ(L"Unnamed.tme", itemText(design.getWindow(), Design::nameText));
    // The file is the theme format (tag by tag as the reader sees it).
    std::unique_ptr<Theme> reread(Theme::fromFile(String(path.c_str())));
    reread->readFile();
    EXPECT_EQ(settings->getCurrentTheme().iconTextColor, reread->iconTextColor);
    EXPECT_EQ(settings->getCurrentTheme().lightingDirection, reread->lightingDirection);
}

TEST_F(UploadTest, CurrentDesignRefusesTakenAndHostileNames)
{
    placeTheme(L"Mine", golden());
    // The theme was put in the folder behind the program's back, so the list is rebuilt to make
    // "Mine" a taken name.
    settings->buildThemeList();
    // The first three names are taken: "MINE" differs only in case, and "Default" is refused
    // although the test places no such file. The caption repeats the name as typed. The others are
    // no plain file names: separators, a drive prefix, a device name, the parent folder and a
    // trailing dot.
    const struct { const wchar_t* name; const wchar_t* caption; } cases[] = {
        {L"Mine", L"\"Mine\" does already exist"},
        {L"MINE", L"\"MINE\" does already exist"},
        {L"Default", L"\"Default\" does already exist"},
        {L"..\\Escaped", L"Please select a new title"},
        {L"a/b", L"Please select a new title"},
        {L"C:x", L"Please select a new title"},
        {L"CON", L"Please select a new title"},
        {L"..", L"Please select a new title"},
        {L"trailing.", L"Please select a new title"},
    };
    currentDesign.show();
    HWND dialog = currentDesign.getWindow();
    for (const auto& c : cases) {
        // Emptied for each name, so that exactly one box per refusal can be demanded.
        boxes.clear();
        SetDlgItemTextW(dialog, CurrentDesign::nameField, c.name);
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        ASSERT_EQ(1u, boxes.size()) << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(c.caption, boxes[0].caption);
        EXPECT_EQ(dialog, currentDesign.getWindow());
        EXPECT_EQ(nullptr, design.getWindow());
    }
    // Where "..\Escaped" would have landed, one folder above the themes.
    EXPECT_FALSE(exists(std::wstring(settings->getThemesFolder().getText()) + L"\\..\\Escaped.tme"));
}

TEST_F(UploadTest, CurrentDesignOkFollowsTheNameField)
{
    currentDesign.show();
    HWND dialog = currentDesign.getWindow();
    HWND ok = GetDlgItem(dialog, IDOK);
    // The edit control reports the change while the text is being set, so the button can be
    // checked at once without running the message loop.
    SetDlgItemTextW(dialog, CurrentDesign::nameField, L"");
    EXPECT_FALSE(IsWindowEnabled(ok));
    SetDlgItemTextW(dialog, CurrentDesign::nameField, L"x");
    EXPECT_TRUE(IsWindowEnabled(ok));
}

TEST_F(UploadTest, CurrentDesignThatCannotBeWrittenShowsAnErrorAndSendsNothing)
{
    // The themes folder replaced by a file: nothing can be written inside it.
    const std::string themes = unixPath(L"data/Themes");
    ASSERT_TRUE(runNative("rm -rf '" + themes + "' && printf x > '" + themes + "'", 30000));
    currentDesign.show();
    HWND dialog = currentDesign.getWindow();
    SetDlgItemTextW(dialog, CurrentDesign::nameField, L"Blocked");
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Could not save the design", boxes[0].caption);
    // The dialog stays open after the failed save, and Send Design does not appear, since there is
    // no file to send.
    EXPECT_EQ(dialog, currentDesign.getWindow());
    EXPECT_EQ(nullptr, design.getWindow());
    runNative("rm -f '" + themes + "' && mkdir '" + themes + "'", 30000);
}

TEST_F(UploadTest, CurrentDesignRefreshesTheOpenThemesPage)
{
    ASSERT_NE(nullptr, open());
    selectTab(7);
    HWND list = item(7, listEntries);
    ASSERT_NE(nullptr, list);
    // Start index -1 searches the whole list, and LB_ERR means not found. Checking this first
    // proves that the entry found at the end was added by the save.
    EXPECT_EQ(LB_ERR, SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(L"Fresh")));
    currentDesign.show();
    SetDlgItemTextW(currentDesign.getWindow(), CurrentDesign::nameField, L"Fresh");
    SendMessageW(currentDesign.getWindow(), WM_COMMAND, IDOK, 0);
    // The same list window as before: the page was neither closed nor selected again in between.
    EXPECT_NE(LB_ERR, SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(L"Fresh")));
}

TEST_F(SettingsTest, APreviewBitmapStandsUprightForPillow)
{
    // The picture keeps its top row first: rows 0-31 light (top), 32-63 dark (bottom).
    surface2d<Color24> picture(100, 64);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 64; ++y)
            picture.pixel(x, y) = y < 32 ? Color24(200, 220, 240) : Color24(10, 20, 30);
    surface2d<ColorValue24> floats;
    ASSERT_TRUE(picture.toColorValue24(floats));
    // The preview is asked for with a width of 50, half of the picture, so its height has to be 64
    // / 2 = 32.
    FileArray* file = Design::previewFile(floats, 50, 1024);
    ASSERT_NE(nullptr, file);
    std::vector<uint8_t> bytes(size_t(file->size()));
    ASSERT_EQ(int32_t(bytes.size()), file->read(bytes.data(), int32_t(bytes.size())));
    file->close();

    CreateDirectoryW((folder + L"\\upright").c_str(), nullptr);
    ASSERT_TRUE(writeFileBytes(folder + L"\\upright\\p.bmp", bytes));
    // The checker takes the names and their order from the ".stored" file beside the folder. The
    // server normally provides it, so here it is written by hand with the one name.
    ASSERT_TRUE(writeFileBytes(folder + L"\\upright.stored", {'p', '.', 'b', 'm', 'p', '\n'}));
    const std::string out = unixPath(L"upright.txt");
    const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/upload_check.py";
    ASSERT_TRUE(runNative("/usr/bin/python3 '" + script + "' '" + unixPath(L"upright") + "' > '" + out + "'", 60000));
    std::ifstream lines(out);
    std::string name, kind, mode;
    int width = 0, height = 0, bits = 0, top = 0, bottom = 0;
    lines >> name >> kind >> width >> height >> mode >> bits >> top >> bottom;
    EXPECT_EQ("bmp", kind);
    EXPECT_EQ(50, width);
    EXPECT_EQ(32, height);
    EXPECT_EQ(24, bits);
    // Exact values, unlike in the upload test: around the top and the bottom edge the source rows
    // are all alike, so scaling cannot change them. That gives 660 and 60, and a picture turned
    // over would swap the two.
    EXPECT_EQ(200 + 220 + 240, top);
    EXPECT_EQ(10 + 20 + 30, bottom);
}
