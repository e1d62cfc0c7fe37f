// The picture submission dialog against the local FTP server (an account per behaviour): the
// address test, the 5 MiB limit, what arrives after Send (the picture byte for byte and the
// address in the ANSI code page, or "Unknown"), the stored day and the result page, Cancel
// during a slow transfer, a refused login and the daily lock. JPEGs are made by Pillow.
#include "SettingsDialogFixture.h"

#include "NetworkTestSupport.h"
#include "ScenarioSession.h"

#include "core/Date.h"
#include "shell/Design.h"
#include "shell/SubmitPicture.h"

#include "platform/WebAddress.h"

#include <commctrl.h>

#include <memory>
#include <string>

namespace {

// These globals exist because the replaced file dialog, ShellExecute and beep are plain function
// pointers that carry no object. A test sets the answer here before the dialog asks, and reads
// back what was recorded; SetUp clears them so that nothing leaks from one test into the next.
std::wstring chosenFile;
int fileDialogs = 0;

BOOL WINAPI answerFile(OPENFILENAMEW* request)
{
    ++fileDialogs;
    // nMaxFile counts the terminating null too, hence the + 1: with room for 260, a path of 259
    // characters still fits. An empty or too long path is answered like a press of Cancel.
    if (chosenFile.empty() || chosenFile.size() + 1 > request->nMaxFile)
        return FALSE;
    wcscpy(request->lpstrFile, chosenFile.c_str());
    return TRUE;
}

std::vector<std::wstring> openedPages;
HINSTANCE WINAPI recordOpen(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    // A null file is recorded as an empty string, since a std::wstring cannot be built from null.
    openedPages.push_back(file ? file : L"");
    // ShellExecute reports success by a value above 32, so 33 is the smallest that the caller can
    // take for an opened page.
    return reinterpret_cast<HINSTANCE>(33);
}

BOOL WINAPI quietBeep(UINT)
{
    return TRUE;
}

int today()
{
    Date date;
    date.today();
    return date.getDay();
}

// Gives an empty string when the dialog has no such control, because the buffer starts zeroed.
// Text beyond 511 characters would be cut.
std::wstring itemText(HWND dialog, int id)
{
    wchar_t buffer[512] = {};
    SendMessageW(GetDlgItem(dialog, id), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// Each test calls useAccount() first, which writes the service settings and builds the
// SubmitPicture on the registry key. The helpers then drive its real window by messages, while the
// hooks answer the file dialog and record the result page.
class SubmitPictureTest : public SettingsDialogTest
{
protected:
    void SetUp() override
    {
        SettingsDialogTest::SetUp();
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvel", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        // The original pointers are kept so that TearDown can put them back, as they are shared by
        // the whole process.
        savedFileDialog = DialogTools::openFileDialog;
        DialogTools::openFileDialog = answerFile;
        savedOpen = WinShell::shellExecute;
        WinShell::shellExecute = recordOpen;
        Design::messageBeep = quietBeep;
        openedPages.clear();
        fileDialogs = 0;
        chosenFile.clear();
        boxAnswer = IDOK;
    }

    void TearDown() override
    {
        // The dialog goes first, while the hooks, the service settings and the registry key it was
        // built on are all still in place. A test may end with its window open.
        submit.reset();
        DialogTools::openFileDialog = savedFileDialog;
        WinShell::shellExecute = savedOpen;
        Design::messageBeep = MessageBeep;
        services.reset();
        if (key)
            RegCloseKey(key);
        SettingsDialogTest::TearDown();
    }

    // The FTP server's account of a behaviour ("ok", "slow", ...), fresh for this test.
    void useAccount(const std::string& behaviour, const std::string& password)
    {
        // The counter and the process id keep accounts apart between tests and between runs at the
        // same time. In process 412 the third call with "slow" gives "slow.q18submit-412-3", whose
        // part before the dot is the behaviour.
        static int count = 0;
        user = behaviour + ".q18submit-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
        accountFolder = environment("QUORVEL_FTP_ROOT") + "/accounts/" + user;
        // A process id can come round again, so files left by an earlier run under the same name
        // are removed.
        runNative("rm -rf '" + accountFolder + "'", 30000);
        // The old file goes first: its removal puts the built-in values back.
        submit.reset();
        // A single reset(new ...) would build the new settings before destroying the old ones,
        // whose removal would then take effect last. Hence the separate reset.
        services.reset();
        services.reset(new ScopedServiceSettings("FtpHost = 127.0.0.1\r\nFtpPort = " + environment("QUORVEL_FTP_PORT") +
                                                 "\r\nPictureFtpUser = " + user + "\r\nPictureFtpPassword = " +
                                                 password + "\r\nWebHost = pictures.example.test\r\n"));
        submit.reset(new SubmitPicture(key));
    }

    std::vector<uint8_t> stored(const std::string& name) const
    {
        const std::string path = accountFolder + "/" + name;
        // The server's folder is a Unix path, reached through Wine's drive Z:. Widening it
        // character by character holds for ASCII paths only.
        return readFileBytes(L"Z:" + std::wstring(path.begin(), path.end()));
    }

    // A JPEG of the size by Pillow, padded with zeros past its end to bytes when given.
    std::wstring picture(int width, int height, long bytes = 0)
    {
        // The size and byte count are part of the name, so two pictures in one test are separate
        // files: 5242880 and 5242881 bytes do not overwrite each other.
        const std::string path = unixBuildDir() + "/q18-submit-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(width) + "x" + std::to_string(height) + "-" + std::to_string(bytes) +
                                 ".jpg";
        // substr(2) drops the drive prefix of the source folder, since the script runs natively
        // and needs a Unix path.
        const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/../deskobjects/make_jpeg.py";
        EXPECT_TRUE(runNative("/usr/bin/python3 '" + script + "' '" + path + "' " + std::to_string(width) + " " +
                                  std::to_string(height) +
                                  (bytes ? " && truncate -s " + std::to_string(bytes) + " '" + path + "'" : ""),
                              60000));
        return L"Z:" + std::wstring(path.begin(), path.end());
    }

    // Returns null when open() declines to show the dialog, which the daily lock test relies on.
    HWND openDialog()
    {
        submit->open(nullptr);
        return submit->hwnd;
    }

    // SendMessageW returns only after the command has been handled, file dialog and size check
    // included, so a test can look at the result at once.
    void choose(HWND dialog, const std::wstring& path)
    {
        chosenFile = path;
        SendMessageW(dialog, WM_COMMAND, SubmitPicture::openButton, 0);
    }

    // Only fills the field. Send follows with the dialog's timer, so callers have to pump messages
    // before they look at the button.
    void typeAddress(HWND dialog, const wchar_t* address)
    {
        SetDlgItemTextW(dialog, SubmitPicture::eMailField, address);
    }

    // Pumps messages while waiting, because the dialog lives on this thread and would stand still
    // otherwise. Returns false when the time runs out.
    bool waitStatus(int wanted, DWORD ms = 30000)
    {
        return pumpUntil(ms, [&] { return submit->getStatus() == wanted; });
    }

    bool sendEnabled(HWND dialog) const { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != 0; }

    HKEY key = nullptr;
    std::unique_ptr<SubmitPicture> submit;
    std::unique_ptr<ScopedServiceSettings> services;
    std::string user, accountFolder;
    BOOL(WINAPI* savedFileDialog)(OPENFILENAMEW*) = nullptr;
    HINSTANCE(WINAPI* savedOpen)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = nullptr;
};

} // namespace

TEST(SubmitPictureAddress, LongerThanSixWithADotAfterTheAt)
{
    // The rows take the conditions one at a time: more than six characters, an @, and a dot
    // somewhere after it. The last row is long enough and fails for want of an @.
    const struct
    {
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {L"a@b.cd", false},    // six characters
        {L"ab@c.de", true},    // seven
        {L"abc.d@ef", false},  // the only dot before the @
        {L"a.b@c.de", true},   // one before, one after
        {L"abcdefgh", false},  // no @
        {L"abc@defgh", false}, // no dot
        {L"Please enter your E-Mail", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.valid, SubmitPicture::isEMail(c.text)) << std::wstring(c.text).c_str();
}

TEST(SubmitPicturePreview, FitsThePictureIntoTheFrame)
{
    // Frame 300 x 180: room for 295 x 160 (ratio 0.542).
    EXPECT_EQ(160, SubmitPicture::fitPreview(300, 180, 1.5f).cy);
    // The third argument is height divided by width. At 1.5 the picture is taller than the room's
    // ratio, so the height fills 160 and the width is 160 / 1.5 = 106.67, cut to 106.
    EXPECT_EQ(106, SubmitPicture::fitPreview(300, 180, 1.5f).cx);
    // At 0.5 the picture is flatter than 0.542, so the width is the limit: 295 wide and 295 * 0.5
    // = 147.5 high, cut to 147.
    EXPECT_EQ(295, SubmitPicture::fitPreview(300, 180, 0.5f).cx);
    EXPECT_EQ(147, SubmitPicture::fitPreview(300, 180, 0.5f).cy);
    // A KB is 1024 bytes here: 832000 / 1024 = 812.5, shown with two decimals.
    EXPECT_STREQ(L"812.50 KB", SubmitPicture::sizeText(832000).getText());
}

TEST_F(SubmitPictureTest, FiveMebibytesAreTakenOneByteMoreIsRefusedWithTheMessage)
{
    // Nothing is sent in this test, so unlike the transfer tests it has no skip for a missing
    // server.
    useAccount("ok", environment("QUORVEL_FTP_PASS"));
    HWND dialog = openDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(L"Status: Ready", itemText(dialog, SubmitPicture::statusLine));
    EXPECT_EQ(12, submit->getUploadName().getLength());

    // 5 * 1024 * 1024 = 5242880 is the last size accepted; divided by 1024 it gives the 5120.00 KB
    // below.
    const std::wstring fits = picture(64, 48, 5242880);
    choose(dialog, fits);
    EXPECT_STREQ(fits.c_str(), submit->getPicturePath().getText());
    EXPECT_EQ(L"Size: 5120.00 KB", itemText(dialog, SubmitPicture::sizeLabel));
    EXPECT_TRUE(boxes.empty());

    choose(dialog, picture(64, 48, 5242881));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"The filesize of your picture is too large.", boxes[0].text);
    EXPECT_EQ(L"Filesize too large", boxes[0].caption);
    EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING), boxes[0].type);
    EXPECT_STREQ(fits.c_str(), submit->getPicturePath().getText()) << "the earlier choice stays";
    EXPECT_EQ(L"Size: 5120.00 KB", itemText(dialog, SubmitPicture::sizeLabel));
}

TEST_F(SubmitPictureTest, SendStoresThePictureAndTheAddressThenOpensTheResultPage)
{
    if (environment("QUORVEL_FTP_PORT").empty())
        GTEST_SKIP() << "needs the local FTP server (tools/test starts it)";
    // The u with diaeresis is the single byte FC in code page 1252 but two bytes in UTF-8, so the
    // first row tells the two encodings apart.
    const struct
    {
        const wchar_t* typed;
        std::string stored;
    } cases[] = {
        {L"j\u00fcrgen@example.test", "j\xfcrgen@example.test"},
        {L"nobody", "Unknown"},
    };
    const std::wstring path = picture(120, 90);
    const std::vector<uint8_t> jpeg = readFileBytes(path);
    ASSERT_FALSE(jpeg.empty());
    for (const auto& c : cases) {
        // The first round stores today's day, which would keep the second round's dialog from
        // opening.
        RegDeleteValueW(key, SubmitPicture::dayValue);
        openedPages.clear();
        useAccount("ok", environment("QUORVEL_FTP_PASS"));
        HWND dialog = openDialog();
        ASSERT_NE(nullptr, dialog);
        choose(dialog, path);
        typeAddress(dialog, c.typed);
        const bool valid = c.stored != "Unknown";
        // The choice enables Send; the dialog's timer then applies the address test.
        pumpUntil(300, [] { return false; });
        EXPECT_EQ(valid, sendEnabled(dialog)) << c.stored;
        // Without a valid address Send stays greyed; its command still sends.
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(waitStatus(SubmitPicture::statusSuccessful))
            << c.stored << ": status " << submit->getStatus() << ", running " << submit->isRunning();
        const std::string name(submit->getUploadName().getText(),
                               submit->getUploadName().getText() + submit->getUploadName().getLength());
        EXPECT_EQ(jpeg, stored(name + ".jpg"));
        const std::vector<uint8_t> text = stored(name + ".txt");
        EXPECT_EQ(c.stored, std::string(text.begin(), text.end()));
        // The day is stored as one byte once the upload has succeeded; the cancelled and refused
        // uploads below leave the value absent.
        EXPECT_EQ(std::vector<uint8_t>{uint8_t(today())}, rawValue(SubmitPicture::dayValue));
        const std::wstring wide(name.begin(), name.end());
        // Comparing the whole list also proves that the page was opened exactly once. Its address
        // is built from WebHost and the upload name.
        EXPECT_EQ(std::vector<std::wstring>{L"http://pictures.example.test/menu-zozazodor_" + wide + L".php"},
                  openedPages);
        EXPECT_EQ(L"Status: Successful!", itemText(dialog, SubmitPicture::statusLine));
        EXPECT_EQ(L"Close", itemText(dialog, IDCANCEL));
        // After a success both Send and the file button stay disabled, so the same dialog offers
        // no second submission.
        EXPECT_FALSE(sendEnabled(dialog));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, SubmitPicture::openButton)));
        EXPECT_EQ(100, SendDlgItemMessageW(dialog, SubmitPicture::progressBar, PBM_GETPOS, 0, 0));
        submit->close();
    }
}

TEST_F(SubmitPictureTest, CancelDuringASlowTransferFailsAndASecondPressCloses)
{
    if (environment("QUORVEL_FTP_PORT").empty())
        GTEST_SKIP() << "needs the local FTP server (tools/test starts it)";
    useAccount("slow", environment("QUORVEL_FTP_PASS"));
    HWND dialog = openDialog();
    // The padding to 1500000 bytes gives the slow account enough to transfer for Cancel to arrive
    // in the middle.
    choose(dialog, picture(64, 48, 1500000));
    typeAddress(dialog, L"someone@example.test");
    // The click is sent to the button itself, and a disabled button would ignore it, so the timer
    // must have enabled Send first.
    ASSERT_TRUE(pumpUntil(2000, [&] { return sendEnabled(dialog); }));
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(waitStatus(SubmitPicture::statusSending));
    SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    ASSERT_TRUE(waitStatus(SubmitPicture::statusFailed));
    // The first press only stops the transfer. The window stays to show the failure, and its
    // button now reads Close.
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(L"Status: Could not be sent!", itemText(dialog, SubmitPicture::statusLine));
    EXPECT_EQ(L"Close", itemText(dialog, IDCANCEL));
    // No day is stored for a failed upload, so another try on the same day is not locked out.
    EXPECT_TRUE(rawValue(SubmitPicture::dayValue).empty());
    EXPECT_TRUE(openedPages.empty());
    SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(SubmitPictureTest, ARefusedLoginLeavesReadyAndSendAvailable)
{
    if (environment("QUORVEL_FTP_PORT").empty())
        GTEST_SKIP() << "needs the local FTP server (tools/test starts it)";
    useAccount("ok", "not-the-password");
    HWND dialog = openDialog();
    choose(dialog, picture(64, 48));
    typeAddress(dialog, L"someone@example.test");
    ASSERT_TRUE(pumpUntil(2000, [&] { return sendEnabled(dialog); }));
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    // A refused login ends in the same status it started from, so waiting for a status could not
    // tell the end of the upload; isRunning() can.
    ASSERT_TRUE(pumpUntil(30000, [&] { return !submit->isRunning(); }));
    EXPECT_TRUE(pumpUntil(1000, [&] { return sendEnabled(dialog); }));
    EXPECT_EQ(SubmitPicture::statusReady, submit->getStatus());
    EXPECT_EQ(L"Status: Ready", itemText(dialog, SubmitPicture::statusLine));
    EXPECT_TRUE(rawValue(SubmitPicture::dayValue).empty());
}

TEST_F(SubmitPictureTest, ClosingDuringAStalledTransferJoinsTheUpload)
{
    if (environment("QUORVEL_FTP_PORT").empty())
        GTEST_SKIP() << "needs the local FTP server (tools/test starts it)";
    useAccount("slow", environment("QUORVEL_FTP_PASS"));
    HWND dialog = openDialog();
    choose(dialog, picture(64, 48, 3000000));
    typeAddress(dialog, L"someone@example.test");
    ASSERT_TRUE(pumpUntil(2000, [&] { return sendEnabled(dialog); }));
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(waitStatus(SubmitPicture::statusSending));
    // The unsigned difference stays right even if the tick count wraps to zero in between.
    const DWORD start = GetTickCount();
    // Destroying the object has to end the running upload and take the window along. The 10 second
    // limit catches a destructor that sits out the slow transfer.
    submit.reset();
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(SubmitPictureTest, TodaysStoredDayBlocksTheDialogWithTheInformationBox)
{
    // The password is never used, because the dialog is refused before any connection.
    useAccount("ok", "unused");
    const uint8_t day = uint8_t(today());
    RegSetValueExW(key, SubmitPicture::dayValue, 0, REG_BINARY, &day, 1);
    EXPECT_EQ(nullptr, openDialog());
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"You have recently already submitted a picture.\n\nPlease wait 24 hours.", boxes[0].text);
    EXPECT_EQ(L"Please wait 24 hours...", boxes[0].caption);
    EXPECT_EQ(UINT(MB_OK | MB_ICONINFORMATION), boxes[0].type);

    // Another day, or none stored, opens it.
    const uint8_t other = uint8_t(day % 28 + 1);
    // day % 28 + 1 differs from today for every day of a month: 5 gives 6, 28 gives 1 and 31 gives
    // 4.
    RegSetValueExW(key, SubmitPicture::dayValue, 0, REG_BINARY, &other, 1);
    EXPECT_NE(nullptr, openDialog());
    // Still the one box from the refusal above, so the second opening showed none.
    EXPECT_EQ(1u, boxes.size());
}
