// The share and screenshot dialogs against the local FTP server (an account per behaviour,
// tools/servers/ftp_server.py) and the test program's own HTTP server: the list of new
// designs, sizes and rows, the uploaded files as Pillow reads them, the registrations in the
// request log, failures, cancel and shut-down during a throttled upload, and no password in
// the debug log.
#include "DialogTestTools.h"
#include "DialogsFixture.h"
#include "FunctionPackages.h"
#include "HttpTestServer.h"
#include "NetworkTestSupport.h"
#include "PackageFiles.h"
#include "ScenarioSession.h"

#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "decorations/Design.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogHost.h"
#include "dialogs/Share.h"
#include "dialogs/SubmitScreenshot.h"
#include "shell/Window.h"

#include "resources/SharingResources.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/FileArray.h"
#include "core/OrientedBox.h"
#include "core/Surface.h"
#include "platform/Modal.h"
#include "platform/ServiceSettings.h"
#include "render/SwapChain.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <math.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the thread's messages until the condition holds or the time is up.
bool pumpUntil(const std::function<bool()>& condition, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        // Empties the whole queue before the condition is looked at, taking messages for any
        // window of this thread.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Tested before the time, so the condition gets at least one chance even with a limit of
        // 0.
        if (condition())
            return true;
        // The unsigned difference stays right when the tick count wraps around: from 0xFFFFFFF0 to
        // 0x10 it gives 32 ms.
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(10);
    }
}

// Cuts each unit down to one char without converting it, so it suits plain ASCII text. The letter
// U+00FC would become the single byte FC, not its two UTF-8 bytes.
std::string narrowText(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Reads up to 511 characters and gives an empty string for a control that does not exist.
std::string itemText(HWND dialog, int id)
{
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog, id, text, 512);
    return narrowText(text);
}

// One uploaded file as the checker saw it.
struct Upload
{
    // "bmp" for a picture, which then has width, height, bits and mode. For other kinds size is
    // filled instead, and those fields keep their defaults.
    std::string kind;
    int width = 0, height = 0, bits = 0;
    std::string mode, md5;
    long size = 0;
};

// A fresh account folder of the FTP server for this test program.
class FtpAccount
{
public:
    // The server picks its behaviour by account, here the part of the name before the dot, as in
    // "ok.dialogs-1234-share-1". Process id and counter keep the folders of different runs and
    // tests apart.
    FtpAccount(const std::string& behaviour, const std::string& purpose)
    {
        user = behaviour + ".dialogs-" + std::to_string(GetCurrentProcessId()) + "-" + purpose + "-" +
               std::to_string(++count);
        folder = environment("QUORVEL_FTP_ROOT") + "/accounts/" + user;
        // Clears whatever an earlier run with the same process id may have left, so that the
        // account starts empty.
        runNative("rm -rf '" + folder + "' '" + folder + ".stored'", 30000);
    }

    // Every file of the folder: name -> facts (Pillow for the pictures, MD5 of the raw rows);
    // order gets the names in the order they were stored.
    std::map<std::string, Upload> files(std::vector<std::string>* order = nullptr) const
    {
        const std::string out = unixBuildDir() + "/share-check-" + user + ".txt";
        // Drops the two characters of the drive prefix, because the native Python needs a Unix
        // path.
        const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/upload_check.py";
        std::map<std::string, Upload> result;
        // A checker run that fails gives an empty map, so tests that expect files assert on the
        // number of files first.
        if (!runNative("/usr/bin/python3 '" + script + "' '" + folder + "' > '" + out + "'", 60000))
            return result;
        std::istringstream lines(readFile(L"Z:" + std::wstring(out.begin(), out.end())));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string name;
            Upload upload;
            words >> name >> upload.kind;
            // A picture's line reads name, kind, width, height, mode, bits and digest; any other
            // line reads name, kind, size and digest.
            if (upload.kind == "bmp")
                words >> upload.width >> upload.height >> upload.mode >> upload.bits >> upload.md5;
            else
                words >> upload.size >> upload.md5;
            result[name] = upload;
            // The map sorts by name and so loses the order of arrival, which is why it is handed
            // out separately.
            if (order)
                order->push_back(name);
        }
        return result;
    }

    // The bytes of one file.
    std::string bytes(const std::string& name) const
    {
        // Wine shows the Unix root as drive Z, which lets the test read the server's folder
        // directly.
        return readFile(L"Z:" + std::wstring(folder.begin(), folder.end()) + L"/" + std::wstring(name.begin(), name.end()));
    }

    std::string user;
    std::string folder;

private:
    // Shared by all accounts of the process, so two accounts with the same behaviour and purpose
    // still get different names.
    static int count;
};
int FtpAccount::count = 0;

// Common ground of the upload tests: an HTTP server that lives as long as the test, service
// settings that point at it and at the FTP server, and recorded message boxes. A test calls
// useServices before it sends anything.
class UploadDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip ends this SetUp alone. A derived SetUp carries on after the call, so it has to
        // ask IsSkipped itself.
        if (environment("QUORVEL_FTP_PORT").empty())
            GTEST_SKIP() << "needs the local FTP server (tools/test starts it)";
        initCommonControls();
        server.reset(new HttpTestServer());
        ASSERT_TRUE(server->isRunning());
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        Modal::messageBoxFunction = recordBox;
        boxes.clear();
    }

    // Runs even when SetUp skipped or failed, so the pointers may still be null here. The dialogs
    // close first because a running upload still uses the services and the server.
    void TearDown() override
    {
        Modal::messageBoxFunction = answerOk;
        if (dialog) {
            dialog->closeAll();
            dialog->update();
        }
        services.reset();
        server.reset();
    }

    // The services: this program's web server, the FTP server, and the accounts' settings.
    void useServices(const std::string& userKey, const std::string& user, const std::string& passwordKey,
                     const std::string& password)
    {
        // The old settings must end before the new ones begin. A single reset with the new object
        // would build it while the old one was alive and destroy the old one afterwards.
        services.reset();
        services.reset(new ScopedServiceSettings(
            "HttpPort = " + std::to_string(server->getPort()) + "\r\nWebHost = 127.0.0.1\r\nFtpHost = 127.0.0.1\r\n" +
            "FtpPort = " + environment("QUORVEL_FTP_PORT") + "\r\n" + userKey + " = " + user + "\r\n" + passwordKey +
            " = " + password + "\r\n"));
    }

    // Requests of the log whose target starts with prefix.
    std::vector<std::string> requestsOf(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : server->requests()) {
            std::istringstream words(line);
            std::string method, target;
            words >> method >> target;
            if (target.compare(0, prefix.size(), prefix) == 0)
                found.push_back(target);
        }
        return found;
    }

    // Stores caption and text without the type, and answers IDOK so that nothing waits for a user.
    static int WINAPI recordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT)
    {
        boxes.push_back(narrowText(caption ? caption : L"") + "|" + narrowText(text ? text : L""));
        return IDOK;
    }

    std::unique_ptr<HttpTestServer> server;
    std::unique_ptr<ScopedServiceSettings> services;
    Window* window = nullptr;
    // Static because the message box hook is a plain function with no fixture object at hand.
    static std::vector<std::string> boxes;
};
std::vector<std::string> UploadDialogs::boxes;

// ---- The share dialog over two generated designs.

class ShareDesigns : public UploadDialogs
{
protected:
    void SetUp() override
    {
        UploadDialogs::SetUp();
        // Without a server or after a failed assertion in the base there is nothing to build on,
        // and a return inside the base's SetUp does not stop this one.
        if (IsSkipped() || HasFatalFailure())
            return;
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"sharetest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter) + L"\\";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        manager = new Design(String(folder.c_str()));
        // Creating the manager also makes it the program's global design object, which is the one
        // the dialog works with.
        ASSERT_EQ(manager, design);
        ASSERT_TRUE(CreateDirectoryW(manager->getFolder().getText(), nullptr));
        const wchar_t* names[2] = {L"First shared", L"Second shared"};
        for (int i = 0; i < 2; ++i) {
            Design::Package made(String(L""));
            made.reset();
            made.setPathAndName(manager->getPath(String(names[i])), String(names[i]));
            // The two designs differ in mode and in inner colour, 30, 60, 90 against 130, 60, 90,
            // so their contents differ and they can be told apart by digest.
            made.mode = i == 0 ? Design::Package::modeDefaultPattern : 3;
            made.applyPreset();
            made.colorInside = Color::ColorARGB(255, 30 + 100 * i, 60, 90);
            ASSERT_TRUE(made.save());
        }
        // Reads the saved packages back from the folder. Until then they exist on disk alone,
        // because "made" is a local object.
        manager->rescan();
        for (SCList<Design::Package>::Node* node = manager->getPackages().getHead(); node; node = node->next)
            digests.push_back(narrowText(node->element->getDigest().getText()));
        ASSERT_EQ(2u, digests.size());
    }

    // The dialog has to go before the manager, since its entries point to packages that the
    // manager owns.
    void TearDown() override
    {
        UploadDialogs::TearDown();
        delete manager;
        manager = nullptr;
        if (!folder.empty()) {
            runNative("rm -rf '" + narrowText(folder.substr(2)) + "'", 30000);
        }
    }

    // Opens the share dialog for designs; its object once the list is built.
    Dialog::Share* openShare()
    {
        dialog->openShare(window, 0);
        Dialog::Share* share = dialog->getShare();
        if (!share || !pumpUntil([&] { return share->getStatus() == Dialog::Share::ready; }, 30000))
            return nullptr;
        return share;
    }

    // Sends the command a click on the button would send; the dialog has handled it when this
    // returns.
    void press(Dialog::Share* share, int id)
    {
        SendMessageW(share->hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }

    // The design information file as the server must hold it.
    static std::string designInformation(const std::string& name, const std::string& digest)
    {
        std::string bytes;
        // Lowest byte first, so 0x12345678 becomes 78 56 34 12.
        auto number = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(char(v >> (8 * i)));
        };
        auto text = [&](uint32_t tag, const std::string& value) {
            number(tag);
            number(uint32_t(value.size()));
            bytes += value;
        };
        text(1, name + ".tme");
        text(2, digest);
        number(0);
        return bytes;
    }

    std::wstring folder;
    Design* manager = nullptr;
    std::vector<std::string> digests;
    static int counter;
};
int ShareDesigns::counter = 0;

// Follows one complete upload: the size shown, the order of the stored files, their contents, and
// the registrations. The stored names cannot be foreseen, so files are matched to packages by
// content.
TEST_F(ShareDesigns, UploadsThreeFilesPerTickedDesignAndRegistersEach)
{
    FtpAccount account("ok", "share");
    useServices("ShareDesignUser", account.user, "ShareDesignPassword", environment("QUORVEL_FTP_PASS"));
    // A digest that belongs to neither design, so the known list removes nothing and both are
    // offered.
    server->reply("/Share/regdes.dat", "0123456789abcdef0123456789abcdef\n");
    server->reply("/Share/regdes.php*", "done");
    Dialog::Share* share = openShare();
    ASSERT_NE(nullptr, share);
    ASSERT_NE(nullptr, share->getEntries().getHead());
    // Two rows: both design files and two pictures of 1,104,030 bytes.
    int64_t total = 2 * 1104030;
    for (SCList<Design::Package>::Node* node = manager->getPackages().getHead(); node; node = node->next)
        total += node->element->getFileSize();
    char expected[32];
    // Megabytes here are units of 1,048,576 bytes, with two decimals.
    snprintf(expected, sizeof expected, "%.2f MB", double(total) / 1048576.0);
    EXPECT_EQ(expected, itemText(share->hwnd, IDC_SHARE_SIZE));
    // Drops the request for the known list, so the log holds just what sending causes.
    server->clearLog();
    press(share, IDOK);
    ASSERT_TRUE(pumpUntil([&] { return share->getStatus() == Dialog::Share::successful; }, 60000))
        << "status " << share->getStatus();
    EXPECT_EQ(100, SendDlgItemMessageW(share->hwnd, IDC_SHARE_PROGRESS, PBM_GETPOS, 0, 0));
    EXPECT_EQ("Status: Sent successfully", itemText(share->hwnd, IDC_SHARE_STATUS));

    std::vector<std::string> order;
    const std::map<std::string, Upload> files = account.files(&order);
    ASSERT_EQ(6u, files.size());
    // Package, picture and information file of the first row, then those of the second.
    ASSERT_EQ(6u, order.size());
    for (int row = 0; row < 2; ++row) {
        // The first 16 characters are the name that a row's three files share. Row 1 begins at
        // index 3.
        const std::string stem = order[size_t(row * 3)].substr(0, 16);
        EXPECT_EQ(stem + ".tme", order[size_t(row * 3)]);
        EXPECT_EQ(stem + ".bmp", order[size_t(row * 3 + 1)]);
        EXPECT_EQ(stem + ".dat", order[size_t(row * 3 + 2)]);
        // The rows are sent in list order, so the information file of row 0 must carry the first
        // digest.
        EXPECT_NE(std::string::npos, account.bytes(stem + ".dat").find(digests[size_t(row)])) << "row " << row;
    }
    std::map<std::string, std::string> infoByDigest;
    for (const auto& file : files) {
        const std::string stem = file.first.substr(0, file.first.size() - 4);
        const std::string extension = file.first.substr(file.first.size() - 4);
        EXPECT_EQ(16u, stem.size()) << file.first;
        EXPECT_EQ(1u, files.count(stem + ".tme")) << "each picture and information file has its package";
        if (extension == ".bmp") {
            EXPECT_EQ(783, file.second.width);
            EXPECT_EQ(470, file.second.height);
            EXPECT_EQ("RGB", file.second.mode);
            EXPECT_EQ(24, file.second.bits);
        } else if (extension == ".dat") {
            const std::string package = account.bytes(stem + ".tme");
            const std::string info = account.bytes(file.first);
            bool matched = false;
            for (SCList<Design::Package>::Node* node = manager->getPackages().getHead(); node; node = node->next) {
                // Comparing the complete bytes does two things at once: it finds the package this
                // upload came from and proves that it arrived unchanged.
                if (readFile(node->element->getPath().getText()) != package)
                    continue;
                matched = true;
                const std::string digest = narrowText(node->element->getDigest().getText());
                EXPECT_EQ(designInformation(narrowText(node->element->getName().getText()), digest), info);
                infoByDigest[digest] = file.first;
            }
            EXPECT_TRUE(matched) << "the package file arrives byte for byte";
        }
    }
    // Two different digests mean that both designs were uploaded, not one of them twice.
    EXPECT_EQ(2u, infoByDigest.size());
    // One registration per stored package, in row order.
    const std::vector<std::string> registrations = requestsOf("/Share/regdes.php");
    ASSERT_EQ(2u, registrations.size());
    EXPECT_EQ("/Share/regdes.php?md5=" + digests[0], registrations[0]);
    EXPECT_EQ("/Share/regdes.php?md5=" + digests[1], registrations[1]);
    // Success: Submit and the close box close the dialog.
    press(share, IDCANCEL);
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getShare());
}

// Both behaviours make the store fail. A registration without its file would announce a design the
// server does not have, so none may be requested.
TEST_F(ShareDesigns, FailedStoresRegisterNothing)
{
    for (const char* behaviour : {"451", "refuse"}) {
        SCOPED_TRACE(behaviour);
        FtpAccount account(behaviour, "fail");
        useServices("ShareDesignUser", account.user, "ShareDesignPassword", environment("QUORVEL_FTP_PASS"));
        server->reply("/Share/regdes.php*", "done");
        Dialog::Share* share = openShare();
        ASSERT_NE(nullptr, share);
        server->clearLog();
        press(share, IDOK);
        ASSERT_TRUE(pumpUntil([&] { return share->getStatus() == Dialog::Share::failed; }, 60000))
            << "status " << share->getStatus();
        EXPECT_EQ("Status: Could not send", itemText(share->hwnd, IDC_SHARE_STATUS));
        EXPECT_TRUE(requestsOf("/Share/regdes.php").empty());
        // The dialog must be usable again after the failure, so that it can be closed as the next
        // step does.
        EXPECT_TRUE(IsWindowEnabled(share->hwnd));
        press(share, IDCANCEL);
        // Deletes the closed dialog. Otherwise the next round's open request would merely raise
        // the old one, still showing its failure.
        dialog->update();
        ASSERT_EQ(nullptr, dialog->getShare());
    }
}

TEST_F(ShareDesigns, PackageFileThatCannotBeOpenedFailsTheUpload)
{
    FtpAccount account("ok", "missing");
    useServices("ShareDesignUser", account.user, "ShareDesignPassword", environment("QUORVEL_FTP_PASS"));
    Dialog::Share* share = openShare();
    ASSERT_NE(nullptr, share);
    // Deleted after the list was built, so the entry is still offered and the upload is the first
    // to notice that the file is gone.
    ASSERT_TRUE(DeleteFileW(share->getEntries().getHead()->element->package->getPath().getText()));
    server->clearLog();
    press(share, IDOK);
    ASSERT_TRUE(pumpUntil([&] { return share->getStatus() == Dialog::Share::failed; }, 60000));
    EXPECT_TRUE(account.files().empty()) << "nothing is sent for a package that cannot be read";
    EXPECT_TRUE(requestsOf("/Share/regdes.php").empty());
}

// The server's list names designs it already has, and those are left out. The comparison is exact:
// a trailing carriage return or upper-case letters make an entry match nothing, and both designs
// are offered.
TEST_F(ShareDesigns, KnownListDecidesWhatIsOffered)
{
    FtpAccount account("ok", "known");
    useServices("ShareDesignUser", account.user, "ShareDesignPassword", environment("QUORVEL_FTP_PASS"));
    struct Case
    {
        const char* why;
        std::string list;
        int rows;
    };
    // In the first case the leading empty line and the reversed order must make no difference to
    // the match.
    const Case cases[] = {
        {"both known", "\n" + digests[1] + "\n" + digests[0] + "\n", 0},
        {"one known", digests[1] + "\n", 1},
        {"carriage returns stay part of each entry", digests[0] + "\r\n" + digests[1] + "\r\n", 2},
        {"upper case is another text", "", 2},
        {"no list", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Removes the replies of the previous case, so that "no list" really finds no answer set
        // for the list.
        server->clearTable();
        std::string list = c.list;
        if (std::string(c.why) == "upper case is another text") {
            // The list is built here because the case table holds just an empty string for it.
            for (const std::string& d : digests) {
                std::string upper = d;
                for (char& ch : upper)
                    ch = char(toupper(ch));
                list += upper + "\n";
            }
        }
        if (std::string(c.why) != "no list")
            server->reply("/Share/regdes.dat", list);
        Dialog::Share* share = openShare();
        ASSERT_NE(nullptr, share);
        int rows = 0;
        for (SCList<Dialog::Share::Entry>::Node* node = share->getEntries().getHead(); node; node = node->next)
            ++rows;
        EXPECT_EQ(c.rows, rows);
        // With nothing to offer, the size is zero, sending is disabled, and the panel keeps its
        // bare height of 50. Two rows make it 220, which is 85 more for each.
        if (c.rows == 0) {
            EXPECT_EQ("0.00 MB", itemText(share->hwnd, IDC_SHARE_SIZE));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(share->hwnd, IDOK)));
            EXPECT_EQ(50, share->getContentHeight());
        }
        press(share, IDCANCEL);
        dialog->update();
        ASSERT_EQ(nullptr, dialog->getShare()) << "the close box closes a ready dialog";
    }
}

// Covers the panel itself: where the second row's box sits, how ticks change the size and the
// Submit button, and what the wheel and a second open request do.
TEST_F(ShareDesigns, RowsTicksSizeAndScrolling)
{
    FtpAccount account("ok", "rows");
    useServices("ShareDesignUser", account.user, "ShareDesignPassword", environment("QUORVEL_FTP_PASS"));
    // The first design grows to 2 MiB: its row then counts 2097152 + 1104030 bytes.
    Design::Package* first = manager->getPackages().getHead()->element;
    {
        // Opens for update without emptying the file, so the padding is added behind the existing
        // contents.
        FILE* file = _wfopen(first->getPath().getText(), L"r+b");
        ASSERT_NE(nullptr, file);
        fseek(file, 0, SEEK_END);
        const long size = ftell(file);
        // Expects a design smaller than 2 MiB; the difference is converted to an unsigned size and
        // must not be negative.
        std::vector<char> padding(size_t(2097152 - size), 0);
        ASSERT_EQ(padding.size(), fwrite(padding.data(), 1, padding.size(), file));
        fclose(file);
    }
    Dialog::Share* share = openShare();
    ASSERT_NE(nullptr, share);
    HWND panel = share->getPanel();
    ASSERT_NE(nullptr, panel);
    // The check boxes are numbered by row: 34817 is the first, 34818 the second, and 34819 would
    // be a third.
    HWND second = GetDlgItem(panel, 34818);
    ASSERT_NE(nullptr, second) << "the second row's check box";
    RECT box;
    GetWindowRect(second, &box);
    POINT corner = {box.left, box.top};
    // GetWindowRect gives screen coordinates, and the expected position is relative to the panel.
    ScreenToClient(panel, &corner);
    EXPECT_EQ(20, corner.x);
    EXPECT_EQ(157, corner.y);
    EXPECT_EQ(220, share->getContentHeight());
    RECT panelBox;
    GetClientRect(panel, &panelBox);
    EXPECT_EQ(220, panelBox.bottom);

    // The rows start ticked, so this click takes the second one out. What remains is 2097152 +
    // 1104030 = 3201182 bytes, or 3.05 MB.
    SendMessageW(second, BM_CLICK, 0, 0);
    EXPECT_EQ("3.05 MB", itemText(share->hwnd, IDC_SHARE_SIZE)) << "2 MiB and one picture";
    SendMessageW(GetDlgItem(panel, 34817), BM_CLICK, 0, 0);
    EXPECT_EQ("0.00 MB", itemText(share->hwnd, IDC_SHARE_SIZE));
    // With no row ticked there is nothing to send, so Submit is greyed until a tick returns.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(share->hwnd, IDOK)));
    SendMessageW(second, BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(share->hwnd, IDOK)));

    // Two rows fit: the wheel does not move the panel.
    RECT containerBox;
    GetClientRect(share->getContainer(), &containerBox);
    // Applies only when the container is tall enough for both rows; in a lower one the panel would
    // rightly scroll.
    if (containerBox.bottom >= 220) {
        // The high word is the wheel movement: -240 is two notches downwards.
        SendMessageW(share->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-240)), 0);
        EXPECT_EQ(0, share->getScrollPosition());
    }
    // A second command only raises the dialog: the rows stay as they are.
    dialog->openShare(window, 1);
    EXPECT_EQ(share, dialog->getShare());
    EXPECT_EQ(0, share->getMode());
    EXPECT_NE(nullptr, GetDlgItem(panel, 34818));
    EXPECT_EQ(nullptr, GetDlgItem(panel, 34819));
}

// Tests shut-down in the middle of a transfer. The close box may not end a share while it is
// sending, but closeAll has to, and it must not wait for the slow server.
TEST_F(ShareDesigns, ClosingDuringAThrottledUploadEndsPromptly)
{
    FtpAccount account("slow", "quit");
    useServices("ShareDesignUser", account.user, "ShareDesignPassword", environment("QUORVEL_FTP_PASS"));
    Dialog::Share* share = openShare();
    ASSERT_NE(nullptr, share);
    press(share, IDOK);
    ASSERT_TRUE(pumpUntil([&] { return share->getStatus() == Dialog::Share::sending; }, 30000));
    // The close box is ignored while sending.
    press(share, IDCANCEL);
    dialog->update();
    ASSERT_EQ(share, dialog->getShare());
    // Gives the transfer time to get under way, so that the abort meets a connection in use.
    Sleep(300);
    // Shut-down: every dialog closes and is deleted; the worker is aborted and joined.
    const DWORD start = GetTickCount();
    dialog->closeAll();
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getShare());
    // The two pictures alone are 2,208,060 bytes, about 135 seconds at that rate, so staying below
    // ten seconds is possible only if the transfer was cut off.
    EXPECT_LT(GetTickCount() - start, 10000u) << "about 3.3 MB at 16 KiB/s would take minutes";
}

// ---- The share dialog over two generated decorations.

class ShareDecorations : public UploadDialogs
{
protected:
    void SetUp() override
    {
        UploadDialogs::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        saved = decoManager;
        // Cleared before the test's own manager is created, so the two are not mixed up.
        decoManager = nullptr;
        CreateDirectoryW(temp.file(L"Decorations").getText(), nullptr);
        manager = new DecoManager(temp.path());
        // One package of a category the program knows, one of the user's own.
        const char* categories[2] = {"Plants", "My things"};
        const wchar_t* titles[2] = {L"Shared plant", L"Shared own"};
        for (int i = 0; i < 2; ++i) {
            PackageFile file = PackageFile::typical();
            // Record 3 holds the category. The two values differ, so the packages differ in
            // content, and both branches of the information file are covered.
            file.record(3) = Bytes().str(categories[i]);
            ASSERT_TRUE(writeBytes(manager->getPath(String(titles[i])), file.bytes()));
        }
        manager->rescan();
    }

    // Dialog first, since its entries point to packages of this manager; then the manager; and the
    // program's own manager goes back last.
    void TearDown() override
    {
        UploadDialogs::TearDown();
        delete manager;
        manager = nullptr;
        decoManager = saved;
    }

    // The decoration information file as the server must hold it.
    static std::string decorationInformation(DecoManager::Package& package)
    {
        std::string bytes;
        auto number = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(char(v >> (8 * i)));
        };
        auto text = [&](uint32_t tag, const std::string& value) {
            number(tag);
            number(uint32_t(value.size()));
            bytes += value;
        };
        // Numbers are stored as text with six decimals, so 1.5 becomes "1.500000".
        auto real = [](double value) {
            char formatted[64];
            snprintf(formatted, sizeof formatted, "%f", value);
            return std::string(formatted);
        };
        const bbox3d box = package.getBoundingBox();
        const std::string category = narrowText(package.getCategory().getText());
        const bool own = category == "My things";
        text(1, narrowText(package.getName().getText()) + ".dec");
        text(2, narrowText(package.getDigest().getText()));
        text(3, real(box.max.x - box.min.x));
        text(4, real(box.max.y - box.min.y));
        text(5, real(box.max.z - box.min.z));
        text(6, real(package.getPhysics().density));
        text(7, category);
        text(8, own ? "1" : "0");
        // For a known category the field is still written, with a length of 0, so the order of the
        // tags does not change.
        text(9, own ? category : "");
        number(0);
        return bytes;
    }

    TempFolder temp;
    DecoManager* manager = nullptr;
    DecoManager* saved = nullptr;
};

TEST_F(ShareDecorations, UploadsPackagesPicturesAndInformationFiles)
{
    FtpAccount account("ok", "decorations");
    useServices("ShareDecoUser", account.user, "ShareDecoPassword", environment("QUORVEL_FTP_PASS"));
    server->reply("/Share/regdec.php*", "done");
    // Mode 1 offers decorations instead of designs.
    dialog->openShare(window, 1);
    Dialog::Share* share = dialog->getShare();
    ASSERT_NE(nullptr, share);
    ASSERT_TRUE(pumpUntil([&] { return share->getStatus() == Dialog::Share::ready; }, 30000));
    ASSERT_EQ(1, share->getMode());
    std::vector<DecoManager::Package*> offered;
    for (SCList<Dialog::Share::Entry>::Node* node = share->getEntries().getHead(); node; node = node->next)
        offered.push_back(static_cast<DecoManager::Package*>(node->element->package));
    ASSERT_EQ(2u, offered.size());
    server->clearLog();
    SendMessageW(share->hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(pumpUntil([&] { return share->getStatus() == Dialog::Share::successful; }, 60000))
        << "status " << share->getStatus();

    const std::map<std::string, Upload> files = account.files();
    ASSERT_EQ(6u, files.size());
    int matched = 0;
    for (const auto& file : files) {
        // Stored names are 16 characters and an extension. A shorter name would make substr throw.
        if (file.first.substr(16) == ".bmp") {
            EXPECT_EQ(783, file.second.width);
            EXPECT_EQ(470, file.second.height);
            EXPECT_EQ(24, file.second.bits);
        }
        if (file.first.substr(16) != ".dec")
            continue;
        const std::string stem = file.first.substr(0, 16);
        for (DecoManager::Package* package : offered) {
            // The content tells which package this upload belongs to; its information file is then
            // found through the shared name.
            if (readFile(package->getPath().getText()) != account.bytes(file.first))
                continue;
            ++matched;
            EXPECT_EQ(decorationInformation(*package), account.bytes(stem + ".dat")) << file.first;
        }
    }
    EXPECT_EQ(2, matched) << "each package arrives byte for byte beside its information file";
    const std::vector<std::string> registrations = requestsOf("/Share/regdec.php");
    ASSERT_EQ(2u, registrations.size());
    EXPECT_EQ("/Share/regdec.php?md5=" + narrowText(offered[0]->getDigest().getText()), registrations[0]);
    EXPECT_EQ("/Share/regdec.php?md5=" + narrowText(offered[1]->getDigest().getText()), registrations[1]);
}

// ---- A shared decoration's pictures: the decoration itself, framed in the middle.

namespace {

// An 8 x 8 24-bit Windows bitmap of one colour.
std::vector<uint8_t> solidBitmap(uint8_t red, uint8_t green, uint8_t blue)
{
    Bytes b;
    // Bitmap rows must be padded to a multiple of 4. With a side of 8 a row has 24 bytes and needs
    // none; another side may.
    const int side = 8, rowBytes = side * 3;
    b.u8('B').u8('M').i32(54 + rowBytes * side).i32(0).i32(54);
    b.i32(40).i32(side).i32(side).u16(1).u16(24).i32(0).i32(rowBytes * side).i32(2835).i32(2835).i32(0).i32(0);
    for (int i = 0; i < side * side; ++i)
        b.u8(blue).u8(green).u8(red);
    return b.v;
}

// A mesh record of a cube of side around (0, 0, z) of the package, each face with its own
// normal, textured with the stored texture name.
Bytes cubeMeshRecord(const std::string& name, const std::string& texture, float side, float z)
{
    ::Mesh<EntityMeshVertex, 274> cube(String(L"stream"));
    const float h = 0.5f * side;
    int count = 0;
    // Six faces of four vertices each, 24 vertices and 12 triangles. Corners are not shared
    // between faces, because each face needs its own normal.
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            // The other two axes, in cyclic order, span the face. For axis 2 they are 0 and 1, and
            // u cross v then points along the positive axis.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
            for (int k = 0; k < 4; ++k) {
                VertexPointers* vertex = cube.getVertex(count + k);
                vertex->position[axis] = float(sign) * h;
                vertex->position[u] = corners[k][0];
                vertex->position[v] = corners[k][1];
                vertex->normal[axis] = float(sign);
                vertex->texCoords[0] = corners[k][0] > 0 ? 1.0f : 0.0f;
                vertex->texCoords[1] = corners[k][1] > 0 ? 1.0f : 0.0f;
            }
            // On a negative face the same corner order would wind the other way as seen from
            // outside, so the last two corners of each triangle are swapped.
            if (sign > 0) {
                cube.addTriangle(count, count + 1, count + 2);
                cube.addTriangle(count, count + 2, count + 3);
            } else {
                cube.addTriangle(count, count + 2, count + 1);
                cube.addTriangle(count, count + 3, count + 2);
            }
            count += 4;
        }
    cube.vertexCount() = count;
    // The bounds are calculated from the finished vertices, so this must come after the count is
    // set and before the mesh is written.
    cube.updateBounds();
    FileArray stream(4096);
    EXPECT_EQ(1, MeshTools::writeREM(cube, stream));
    Bytes b;
    // Numbered fields from 1 to 12 and a closing 0. Field 2 carries the mesh, 3 and 4 the names of
    // mesh and texture, and 6 the position that lifts or lowers the cube.
    b.i32(1).i32(1).i32(2).raw(contentOf(stream)).i32(3).str(name).i32(4).str(texture).i32(5).i32(0);
    b.i32(6).vec(0, 0, z).i32(7).vec(0, 0, 0).i32(8).f32(1).i32(9).raw(shaderRecord()).i32(10).i32(1);
    b.i32(11).raw(shapeRecord()).i32(12).str("Internal01").i32(0);
    return b;
}

// Where a colour lies in a picture file, as picture_colour.py prints it (rows top down).
struct ColourPlace
{
    int width = 0, height = 0;
    // The -1 values mean that nothing was read, or that there is no such place.
    double centre = -1, whole = -1;
    int left = -1, top = -1, right = -1, bottom = -1;
    // Rows count from the top, so a smaller result lies higher in the picture.
    double middleRow() const { return 0.5 * (top + bottom); }
};

ColourPlace colourIn(const std::string& unixPath, const std::string& colour)
{
    ColourPlace g;
    const std::string out = unixBuildDir() + "/share-colour-" + std::to_string(GetCurrentProcessId()) + ".txt";
    const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/picture_colour.py";
    // If the script fails, the defaults come back, and the caller notices it by a width of 0.
    if (!runNative("/usr/bin/python3 '" + script + "' '" + unixPath + "' " + colour + " 60 > '" + out + "'", 60000))
        return g;
    std::istringstream words(readFile(L"Z:" + std::wstring(out.begin(), out.end())));
    words >> g.width >> g.height >> g.centre >> g.whole >> g.left >> g.top >> g.right >> g.bottom;
    return g;
}

// Green must lead both others by 60. The green paint 30, 210, 40 passes, and the yellow paint 220,
// 205, 30 fails because its red is too strong.
bool isGreen(const Color24& c)
{
    return c.g >= c.r + 60 && c.g >= c.b + 60;
}

// Red and green must both lead blue by 60 and lie less than 60 apart. Since isGreen needs green at
// least 60 above red, no pixel can be both. White is neither.
bool isYellow(const Color24& c)
{
    return c.r >= c.b + 60 && c.g >= c.b + 60 && abs(int(c.r) - int(c.g)) < 60;
}

// Of an entry's picture (kept bottom row first): the share of pixels of the colour in its middle
// half, and the mean height above the bottom row of all of them (-1 without any).
struct SurfaceColour
{
    double centre = 0, height = -1;
};

// Looks at every pixel for the mean height but takes the share from the middle half alone. For 783
// x 470 that is x from 195 to 587 and y from 117 to 352.
SurfaceColour colourIn(const surface2d<Color24>& picture, bool (*colour)(const Color24&))
{
    SurfaceColour result;
    int middle = 0, all = 0, counted = 0;
    double rows = 0;
    for (int x = 0; x < picture.width; ++x)
        for (int y = 0; y < picture.height; ++y) {
            const bool inside = x >= picture.width / 4 && x < picture.width - picture.width / 4 &&
                                y >= picture.height / 4 && y < picture.height - picture.height / 4;
            // Counts the pixels of the middle whatever their colour, as the divisor for the share.
            all += inside ? 1 : 0;
            if (!colour(picture.pixel(x, y)))
                continue;
            middle += inside ? 1 : 0;
            ++counted;
            // Row 0 is at the bottom, so a larger mean means higher up, the reverse of
            // ColourPlace.
            rows += y;
        }
    result.centre = all ? double(middle) / all : 0.0;
    // Without any matching pixel the height stays -1, which tests read as "colour not present".
    if (counted)
        result.height = rows / counted;
    return result;
}

} // namespace

// The camera of a decoration's picture: each box seen along the picture's direction ends up
// inside the view, touching it on one axis, with its outline centred on both.
TEST(ShareFraming, BoxesFitTightlyAndCentred)
{
    struct Case
    {
        const char* what;
        vec3d centre, half;
        float aspect;
    };
    const Case cases[] = {
        {"unit cube at the origin", vec3d(0, 0, 0), vec3d(0.5f, 0.5f, 0.5f), 470.0f / 783.0f},
        {"flat wide board far off", vec3d(98.0f, -3.0f, 101.0f), vec3d(2.0f, 1.5f, 0.02f), 470.0f / 783.0f},
        {"tall pole", vec3d(5.0f, 5.0f, 5.0f), vec3d(0.1f, 0.1f, 3.0f), 120.0f / 200.0f},
        {"small box, square picture", vec3d(-1.0f, 2.0f, 0.3f), vec3d(0.05f, 0.2f, 0.1f), 1.0f},
    };
    // Up is towards negative z, because z grows downwards.
    const vec3d direction(2.0f, 3.0f, 2.7f), upHint(0.0f, 0.0f, -1.0f);
    for (const Case& c : cases) {
        OrientedBox box;
        box.center = c.centre;
        box.half1 = c.half.x;
        box.half2 = c.half.y;
        box.half3 = c.half.z;
        vec3d corners[8];
        box.getCorners(corners);
        matrix3d view;
        Dialog::Share::frameCorners(view, corners, direction, upHint, 50.0f, c.aspect);
        // The 50 degrees are the full vertical angle, so half of it counts: tan 25 degrees is
        // about 0.466. The aspect is height over width, so dividing by 470/783 gives about 0.777
        // sideways.
        const float ty = tanf(25.0f * 3.14159265f / 180.0f), tx = ty / c.aspect;
        // Starts beyond any real value, so the first corner sets both ends.
        float low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f};
        for (const vec3d& p : corners) {
            // The point is a row vector multiplied from the left, so the translation sits in the
            // fourth row.
            const float x = p.x * view.m11 + p.y * view.m21 + p.z * view.m31 + view.m41;
            const float y = p.x * view.m12 + p.y * view.m22 + p.z * view.m32 + view.m42;
            const float z = p.x * view.m13 + p.y * view.m23 + p.z * view.m33 + view.m43;
            // Also keeps the division below from meeting a zero or negative depth.
            ASSERT_GT(z, 0.01f) << c.what << ": a corner behind the near plane";
            const float screen[2] = {x / (z * tx), y / (z * ty)};
            for (int a = 0; a < 2; ++a) {
                low[a] = fminf(low[a], screen[a]);
                high[a] = fmaxf(high[a], screen[a]);
            }
        }
        for (int a = 0; a < 2; ++a) {
            EXPECT_GE(low[a], -1.005f) << c.what << " axis " << a;
            EXPECT_LE(high[a], 1.005f) << c.what << " axis " << a;
            // Equal distances to both sides make the ends cancel: -0.8 and 0.8 add up to 0.
            EXPECT_NEAR(0.0f, low[a] + high[a], 0.005f) << c.what << ": outline centred on axis " << a;
        }
        // The wider axis has to reach the edge. Since the outline is centred, looking at the upper
        // ends is enough.
        EXPECT_NEAR(1.0f, fmaxf(high[0], high[1]), 0.005f) << c.what << ": framed tightly";
        // The camera looks along the direction, its up towards the hint.
        const vec3d forward = direction.normalized();
        // The third column of the view is the camera's forward axis; its product with the wanted
        // direction is 1 when both point the same way.
        EXPECT_NEAR(1.0f, view.m13 * forward.x + view.m23 * forward.y + view.m33 * forward.z, 1e-4f) << c.what;
        // m32 is how much world z counts towards the camera's up, so a negative value puts -z at
        // the top.
        EXPECT_LT(view.m32, 0.0f) << c.what << ": up is towards -z";
    }
}

// Adds a third package whose picture can be judged by colour: which way is up, where it stands and
// how much it fills.
class ShareDecorationPictures : public ShareDecorations
{
protected:
    void SetUp() override
    {
        ShareDecorations::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Beside the two plain packages (a white triangle each): a yellow cube standing on a
        // green one, upright as the package is (z grows downwards).
        PackageFile file = PackageFile::typical();
        file.record(3) = Bytes().str("Plants");
        file.record(4) = Bytes()
                             .i32(2)
                             .str("GreenPaint")
                             .block(solidBitmap(30, 210, 40))
                             .str("YellowPaint")
                             .block(solidBitmap(220, 205, 30));
        file.record(5) = Bytes().i32(2);
        // Both cubes have side 1. The base reaches from z -0.5 to 0.5 and the top from -1.5 to
        // -0.5, so they touch at -0.5 and the yellow one stands above.
        file.record(6) = cubeMeshRecord("Base", "GreenPaint", 1.0f, 0.0f).raw(cubeMeshRecord("Top", "YellowPaint", 1.0f, -1.0f));
        file.record(11) = Bytes().i32(90).i32(0).i32(0);
        ASSERT_TRUE(writeBytes(manager->getPath(String(L"Green cube")), file.bytes()));
        // The base class has already scanned once; the new package joins the list only through
        // another scan.
        manager->rescan();
    }
};

// Checks the pictures twice, in the dialog's entries and as stored on the server, so a picture
// turned over or mixed up while being written is noticed too.
TEST_F(ShareDecorationPictures, EachPictureShowsItsOwnDecorationUprightAndFramed)
{
    FtpAccount account("ok", "decoration-pictures");
    useServices("ShareDecoUser", account.user, "ShareDecoPassword", environment("QUORVEL_FTP_PASS"));
    server->reply("/Share/regdec.php*", "done");
    dialog->openShare(window, 1);
    Dialog::Share* share = dialog->getShare();
    ASSERT_NE(nullptr, share);
    ASSERT_TRUE(pumpUntil([&] { return share->getStatus() == Dialog::Share::ready; }, 60000));

    // In the dialog: the stack's row preview and upload picture show it in their middle, yellow
    // above green (bottom row first); the triangles' show neither colour.
    bool stackOffered = false;
    int rows = 0;
    for (SCList<Dialog::Share::Entry>::Node* node = share->getEntries().getHead(); node; node = node->next) {
        Dialog::Share::Entry& entry = *node->element;
        const std::string name = narrowText(entry.package->getName().getText());
        ++rows;
        ASSERT_EQ(200, entry.previewPicture.width);
        ASSERT_EQ(120, entry.previewPicture.height);
        ASSERT_EQ(783, entry.uploadPicture.width);
        ASSERT_EQ(470, entry.uploadPicture.height);
        // The small row preview and the large upload picture have to pass the same checks.
        for (const surface2d<Color24>* picture : {&entry.previewPicture, &entry.uploadPicture}) {
            const SurfaceColour green = colourIn(*picture, &isGreen), yellow = colourIn(*picture, &isYellow);
            // The plain triangles must hold none of the stack's colours. If they did, a picture
            // would have been taken with another decoration still in view.
            if (name != "Green cube") {
                EXPECT_EQ(-1, green.height) << name;
                EXPECT_EQ(-1, yellow.height) << name;
                continue;
            }
            // Noted because the colour checks would be skipped without a word if no entry had this
            // name.
            stackOffered = true;
            EXPECT_GT(green.centre + yellow.centre, 0.4) << "the stack fills the middle, " << picture->width;
            EXPECT_GT(yellow.height, green.height) << "the top cube above the base, " << picture->width;
        }
    }
    ASSERT_EQ(3, rows);
    ASSERT_TRUE(stackOffered);

    SendMessageW(share->hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(pumpUntil([&] { return share->getStatus() == Dialog::Share::successful; }, 60000))
        << "status " << share->getStatus();

    // On the server, as Pillow reads the pictures: the stack upright, framed tightly and
    // centred; the triangles' pictures hold neither colour.
    DecoManager::Package* stack = manager->getPackage(String(L"Green cube"), DecoManager::categoryNone);
    ASSERT_NE(nullptr, stack);
    // Serves to recognise the stack among the uploads, whose names say nothing about the package.
    const std::string stackBytes = readFile(stack->getPath().getText());
    int pictures = 0;
    for (const auto& file : account.files()) {
        if (file.first.substr(16) != ".dec")
            continue;
        const std::string picture = account.folder + "/" + file.first.substr(0, 16) + ".bmp";
        const ColourPlace green = colourIn(picture, "g"), yellow = colourIn(picture, "rg");
        ++pictures;
        // Catches a failed script run as well, since the width is then 0.
        ASSERT_EQ(783, green.width) << picture;
        ASSERT_EQ(470, green.height) << picture;
        if (account.bytes(file.first) != stackBytes) {
            EXPECT_EQ(0.0, green.whole) << picture;
            EXPECT_EQ(0.0, yellow.whole) << picture;
            continue;
        }
        EXPECT_GT(green.centre + yellow.centre, 0.4) << "the stack fills the middle of its picture";
        // Rows count from the top here, so yellow needs the smaller number, by more than 20 rows.
        EXPECT_LT(yellow.middleRow() + 20, green.middleRow()) << "upright: the top cube above the base";
        // Framed: the stack reaches across most of the picture on one axis, and its outline is
        // centred on both.
        const int left = std::min(green.left, yellow.left), right = std::max(green.right, yellow.right);
        const int top = std::min(green.top, yellow.top), bottom = std::max(green.bottom, yellow.bottom);
        // One axis is enough, because a picture framed tightly touches its edges on one axis: more
        // than 626 pixels across or 376 down.
        EXPECT_TRUE(right - left > 783 * 0.8 || bottom - top > 470 * 0.8) << right - left << " x " << bottom - top;
        // The slack is about 63 pixels sideways and 56 in height.
        EXPECT_NEAR(783 / 2.0, (left + right) / 2.0, 783 * 0.08);
        EXPECT_NEAR(470 / 2.0, (top + bottom) / 2.0, 470 * 0.12);
    }
    EXPECT_EQ(3, pictures);
}

// Every test package of the function kinds, shared: each is built without a room for its
// pictures, and each gets a row and a picture of its own.
TEST_F(ShareDecorations, PackagesOfEveryFunctionKindGetPicturesOfTheirOwn)
{
    // Keeps its trailing backslash, because the file names are simply appended to it.
    const String folder = temp.file(L"Decorations\\");
    ASSERT_TRUE(FunctionPackages::writeAll(folder));
    ASSERT_TRUE(FunctionPackages::writeAmbience(folder));
    std::vector<const wchar_t*> more = {FunctionPackages::wallpaperName, FunctionPackages::plainName};
    more.insert(more.end(), std::begin(FunctionPackages::deskNames), std::end(FunctionPackages::deskNames));
    more.insert(more.end(), std::begin(FunctionPackages::morrisNames), std::end(FunctionPackages::morrisNames));
    more.insert(more.end(), std::begin(FunctionPackages::ballGameNames), std::end(FunctionPackages::ballGameNames));
    for (const wchar_t* name : more)
        ASSERT_TRUE(FunctionPackages::writeFile(String(name), folder.concatText(name).concatText(L".dec")))
            << narrowText(name);
    manager->rescan();
    // Counted from the manager after the scan, so the two packages from SetUp are included and a
    // new test package needs no change here.
    int packages = 0;
    for (SCList<DecoManager::Package>::Node* node = manager->getPackages().getHead(); node; node = node->next)
        ++packages;

    // The dialog only builds its list in this test and nothing is sent, so the account need not
    // exist.
    useServices("ShareDecoUser", "nobody", "ShareDecoPassword", "none");
    dialog->openShare(window, 1);
    Dialog::Share* share = dialog->getShare();
    ASSERT_NE(nullptr, share);
    ASSERT_TRUE(pumpUntil([&] { return share->getStatus() == Dialog::Share::ready; }, 120000));
    std::map<std::string, std::string> pictures;
    std::set<std::string> distinct;
    for (SCList<Dialog::Share::Entry>::Node* node = share->getEntries().getHead(); node; node = node->next) {
        const Dialog::Share::Entry& entry = *node->element;
        const std::string name = narrowText(entry.package->getName().getText());
        ASSERT_EQ(783, entry.uploadPicture.width) << name;
        ASSERT_EQ(470, entry.uploadPicture.height) << name;
        std::string pixels;
        // A picture is kept by columns, each one block of height times pixel size, so it is copied
        // column by column.
        for (int x = 0; x < entry.uploadPicture.width; ++x)
            pixels.append(reinterpret_cast<const char*>(entry.uploadPicture.columns[x]),
                          size_t(entry.uploadPicture.height) * sizeof(Color24));
        pictures[name] = pixels;
        distinct.insert(pixels);
    }
    // The map is keyed by name, so a package without a row, or two rows with one name, would make
    // it smaller than the count.
    EXPECT_EQ(size_t(packages), pictures.size()) << "a row for every package";
    // Two packages may look alike (the morris stones differ only in colour, the plain
    // triangles not at all); most pictures differ.
    EXPECT_GE(distinct.size() + 2, pictures.size()) << "pictures of the decorations, not of the empty room";
}

// ---- The screenshot dialog.

class SubmitScreenshotDialog : public UploadDialogs
{
protected:
    // Fills in a name, since sending without one only brings up a message. Its last letter lies
    // outside ASCII, which lets the upload test see the encoding.
    Dialog::SubmitScreenshot* open()
    {
        dialog->openSubmitScreenshot(window);
        Dialog::SubmitScreenshot* shot = dialog->getSubmitScreenshot();
        if (shot)
            SetDlgItemTextW(shot->hwnd, IDC_SCREENSHOT_NAME, L"Tester \u00fc");
        return shot;
    }

    void press(Dialog::SubmitScreenshot* shot, int id)
    {
        SendMessageW(shot->hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
};

// The picture keeps its width of 783 and takes its height from the view: 783 x 1080 / 1920 gives
// 440, and the preview's 169 gives 95.
TEST_F(SubmitScreenshotDialog, PictureSizesFollowTheViewsAspect)
{
    D3D::Device::SwapChain* view = DialogHost::instance->getView(window);
    ASSERT_NE(nullptr, view);
    const D3DPRESENT_PARAMETERS saved = view->presentParameters();
    D3DPRESENT_PARAMETERS wide = saved;
    wide.BackBufferWidth = 1920;
    wide.BackBufferHeight = 1080;
    // Only the stored parameters change, and only while the dialog opens, because that is when it
    // works out its sizes. They go back before the first assertion that could leave the test.
    view->setPresentParameters(wide);
    Dialog::SubmitScreenshot* shot = open();
    view->setPresentParameters(saved);
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(783, shot->getPicture().width);
    EXPECT_EQ(440, shot->getPicture().height);
    EXPECT_EQ(169, shot->getPreview().info.biWidth);
    EXPECT_EQ(95, shot->getPreview().info.biHeight);
    RECT frame;
    GetWindowRect(GetDlgItem(shot->hwnd, IDC_SCREENSHOT_FRAME), &frame);
    EXPECT_EQ(183, frame.right - frame.left);
    EXPECT_EQ("Size: 1.05 MB", itemText(shot->hwnd, IDC_SHARE_SIZE_LABEL));
}

TEST(SubmitScreenshotFiles, NameFileIsUtf8WithByteOrderMark)
{
    const struct
    {
        const wchar_t* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {L"a", {0xEF, 0xBB, 0xBF, 0x61}},
        {L"\u00fc", {0xEF, 0xBB, 0xBF, 0xC3, 0xBC}},
        {L"\u20ac1", {0xEF, 0xBB, 0xBF, 0xE2, 0x82, 0xAC, 0x31}},
    };
    for (const auto& c : cases) {
        FileArray out(64);
        ASSERT_TRUE(Dialog::SubmitScreenshot::writeNameFile(out, String(c.name)));
        std::vector<uint8_t> bytes(size_t(out.size()));
        // Writing has left the position at the end, so it goes back to the start before reading.
        out.seek(0, SeekStart);
        out.read(bytes.data(), int32_t(bytes.size()));
        EXPECT_EQ(c.bytes, bytes);
    }
}

// The picture's digest ties the steps together: the server is asked about it first, then the files
// are stored, and then the same digest is registered.
TEST_F(SubmitScreenshotDialog, SendsPictureAndNameThenRegistersTheDigest)
{
    FtpAccount account("ok", "shot");
    useServices("ScreenshotUser", account.user, "ScreenshotPassword", environment("QUORVEL_FTP_PASS"));
    server->reply("/Share/checkscr.php*", "OK");
    server->reply("/Share/regscr.php*", "thanks");
    Dialog::SubmitScreenshot* shot = open();
    ASSERT_NE(nullptr, shot);
    press(shot, IDOK);
    ASSERT_TRUE(pumpUntil([&] { return shot->getStatus() == Dialog::SubmitScreenshot::successful; }, 60000))
        << "status " << shot->getStatus();
    EXPECT_EQ("Status: Sent successfully", itemText(shot->hwnd, IDC_SHARE_STATUS));
    const std::string digest = narrowText(shot->getDigest().getText());
    ASSERT_EQ(32u, digest.size());
    const std::vector<std::string> checks = requestsOf("/Share/checkscr.php");
    ASSERT_EQ(1u, checks.size());
    EXPECT_EQ("/Share/checkscr.php?md5=" + digest, checks[0]);
    const std::vector<std::string> registrations = requestsOf("/Share/regscr.php");
    ASSERT_EQ(1u, registrations.size());
    EXPECT_EQ("/Share/regscr.php?md5=" + digest, registrations[0]);

    const std::map<std::string, Upload> files = account.files();
    ASSERT_EQ(2u, files.size());
    // The map is sorted by name and both files share the first 16 characters, so ".bmp" comes
    // before ".txt".
    const auto picture = files.begin();
    const auto name = std::next(files.begin());
    ASSERT_EQ(".bmp", picture->first.substr(16));
    ASSERT_EQ(picture->first.substr(0, 16) + ".txt", name->first) << "one random name for both files";
    EXPECT_EQ(783, picture->second.width);
    EXPECT_EQ(shot->getPicture().height, picture->second.height);
    EXPECT_EQ(24, picture->second.bits);
    EXPECT_EQ(digest, picture->second.md5) << "the digest is the MD5 of the picture's rows as the file holds them";
    EXPECT_EQ(std::string("\xEF\xBB\xBFTester \xC3\xBC"), account.bytes(name->first));
}

TEST_F(SubmitScreenshotDialog, AnswerWithoutOkClosesAndUploadsNothing)
{
    FtpAccount account("ok", "refused");
    useServices("ScreenshotUser", account.user, "ScreenshotPassword", environment("QUORVEL_FTP_PASS"));
    // The lower-case "ok" must not pass for the "OK" that the dialog needs to go on.
    server->reply("/Share/checkscr.php*", "ok, but no");
    Dialog::SubmitScreenshot* shot = open();
    ASSERT_NE(nullptr, shot);
    press(shot, IDOK);
    // No messages are pumped in between, so the question to the server and the decision to close
    // both happen within the click.
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getSubmitScreenshot());
    // Leaves time for an upload started by mistake to show up before the account is checked.
    Sleep(500);
    EXPECT_TRUE(account.files().empty());
    EXPECT_TRUE(requestsOf("/Share/regscr.php").empty());
}

TEST_F(SubmitScreenshotDialog, EmptyNameAsksForOne)
{
    Dialog::SubmitScreenshot* shot = open();
    ASSERT_NE(nullptr, shot);
    SetDlgItemTextW(shot->hwnd, IDC_SCREENSHOT_NAME, L"");
    // Emptied just before the click, so the check at the end covers everything the click could
    // have requested.
    server->clearLog();
    press(shot, IDOK);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Name missing|Please enter a name or nickname.", boxes[0]);
    // The dialog stays ready, so the user can type a name and send again.
    EXPECT_EQ(Dialog::SubmitScreenshot::ready, shot->getStatus());
    EXPECT_TRUE(server->requests().empty());
}

// A failed login must leave the dialog usable: the second send, with the right password, has to go
// through in the same dialog and register exactly once.
TEST_F(SubmitScreenshotDialog, RefusedLoginShowsFailureAndASecondSendGoesThrough)
{
    FtpAccount account("ok", "login");
    const std::string password = environment("QUORVEL_FTP_PASS");
    useServices("ScreenshotUser", account.user, "ScreenshotPassword", password + "-wrong");
    server->reply("/Share/checkscr.php*", "OK");
    server->reply("/Share/regscr.php*", "thanks");
    Dialog::SubmitScreenshot* shot = open();
    ASSERT_NE(nullptr, shot);
    press(shot, IDOK);
    // Waits for the text, not the status. After a failure the status is ready again, as it was
    // before sending, and would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return itemText(shot->hwnd, IDC_SHARE_STATUS) == "Status: Could not send"; }, 30000));
    EXPECT_EQ(Dialog::SubmitScreenshot::ready, shot->getStatus());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(shot->hwnd, IDOK)));
    EXPECT_TRUE(requestsOf("/Share/regscr.php").empty());
    // The failure can be shown before the worker has ended, so its end is awaited before the
    // settings are replaced and the next send starts.
    ASSERT_TRUE(pumpUntil([&] { return !shot->isRunning(); }, 10000));
    useServices("ScreenshotUser", account.user, "ScreenshotPassword", password);
    press(shot, IDOK);
    ASSERT_TRUE(pumpUntil([&] { return shot->getStatus() == Dialog::SubmitScreenshot::successful; }, 60000));
    EXPECT_EQ(2u, account.files().size());
    EXPECT_EQ(1u, requestsOf("/Share/regscr.php").size());
}

// Unlike the share dialog, which ignores its close box while sending, this one takes Cancel as an
// order to abort. It stays open and shows the failure.
TEST_F(SubmitScreenshotDialog, CancelWhileSendingOnlyAborts)
{
    FtpAccount account("slow", "cancel");
    useServices("ScreenshotUser", account.user, "ScreenshotPassword", environment("QUORVEL_FTP_PASS"));
    server->reply("/Share/checkscr.php*", "OK");
    Dialog::SubmitScreenshot* shot = open();
    ASSERT_NE(nullptr, shot);
    press(shot, IDOK);
    ASSERT_TRUE(pumpUntil([&] { return shot->getStatus() == Dialog::SubmitScreenshot::sending; }, 30000));
    Sleep(300);
    press(shot, IDCANCEL);
    dialog->update();
    ASSERT_EQ(shot, dialog->getSubmitScreenshot()) << "the dialog stays open";
    EXPECT_TRUE(IsWindow(shot->hwnd));
    ASSERT_TRUE(pumpUntil([&] { return shot->getStatus() == Dialog::SubmitScreenshot::failed; }, 15000))
        << "the abort ends the transfer well before the throttled picture is through";
    EXPECT_TRUE(requestsOf("/Share/regscr.php").empty());
}

// Sends once with the right password and once with a wrong one, then searches the callback's text,
// the log on disk and the crash record for the password.
TEST_F(SubmitScreenshotDialog, PasswordsNeverReachTheDebugLog)
{
    FtpAccount account("ok", "secret");
    const std::string password = environment("QUORVEL_FTP_PASS");
    useServices("ScreenshotUser", account.user, "ScreenshotPassword", password);
    server->reply("/Share/checkscr.php*", "OK");
    // Static because the callback is a plain function pointer, so its lambda cannot capture a
    // local. It is emptied first, since it outlives the test.
    static std::wstring logged;
    logged.clear();
    const std::wstring path = temporaryPath(L"sharelog");
    ASSERT_TRUE(DebugLog::openFile(path.c_str()));
    DebugLog::Callback saved = DebugLog::callback;
    DebugLog::callback = [](const wchar_t* text) { logged += text; };
    Dialog::SubmitScreenshot* shot = open();
    ASSERT_NE(nullptr, shot);
    press(shot, IDOK);
    // Kept instead of asserted, so that a failed upload does not skip the restoring of the
    // callback and the closing of the log.
    const bool done =
        pumpUntil([&] { return shot->getStatus() == Dialog::SubmitScreenshot::successful; }, 60000);
    // A refused login writes its own lines too.
    useServices("ScreenshotUser", account.user, "ScreenshotPassword", password + "x");
    dialog->closeAll();
    dialog->update();
    Dialog::SubmitScreenshot* again = open();
    ASSERT_NE(nullptr, again);
    press(again, IDOK);
    // The result is not used: this wait is there to let the refused login write its lines.
    pumpUntil([&] { return !again->isRunning() && itemText(again->hwnd, IDC_SHARE_STATUS) == "Status: Could not send"; },
              30000);
    DebugLog::callback = saved;
    // Closed before the log is read back, so that everything written is in it.
    DebugLog::close();
    EXPECT_TRUE(done);
    const std::wstring widePassword(password.begin(), password.end());
    EXPECT_EQ(std::wstring::npos, logged.find(widePassword));
    const std::string file = readFile(path);
    // The password as UTF-16 with the low byte first, so "a" becomes 61 00, for the search in the
    // log on disk.
    std::string units;
    for (char c : password) {
        units.push_back(c);
        units.push_back(0);
    }
    EXPECT_EQ(std::string::npos, file.find(units));
    EXPECT_EQ(std::wstring::npos, std::wstring(CrashTrace::record.lastString).find(widePassword));
    DeleteFileW(path.c_str());
}

} // namespace
