// The platform side of crash protection: the crash account and server from the service
// settings, the operating-system lines, and the report's way to a real FTP server (the
// local test server of tools/lib/servers.sh, found through QUORVEL_FTP_PORT, _USER, _PASS
// and _ROOT).
#include "CrashTestSupport.h"

#include "core/CrashTrace.h"
#include "core/FileArray.h"
#include "core/String.h"
#include "platform/CrashUpload.h"
#include "platform/OSVersion.h"
#include "platform/ServiceSettings.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <regex>
#include <string>
#include <vector>

using namespace CrashTest;

namespace {

// Real null writes run under CrashProtection::runGuarded here, and the tests then look at the
// report and at the account it would be sent with. CrashSettings loads a temporary settings file
// into ServiceSettings, CrashUpload::setup follows, then in two of the tests setUpload with the
// recording upload, and last the fault; that order has to be kept. The recorded calls are read
// back through recorder(). The FTP test does not replace the upload, so it searches the server's
// folder for the file instead.
volatile int* volatile nullTarget = nullptr;

// The pointer is volatile, so it is read at run time and the compiler cannot assume it is null;
// the target is volatile too, so the store cannot be dropped. Without both, the access violation
// might not happen.
void faultAt(const wchar_t* file, int line)
{
    setTracePosition(file, line);
    *nullTarget = 1;
}

std::wstring environment(const wchar_t* name)
{
    wchar_t value[1024];
    DWORD n = GetEnvironmentVariableW(name, value, 1024);
    // On success the return value is the length without the terminator, at most 1023 here. For a
    // longer value it is the size needed, above 1024, and the buffer cannot be used. Unset and
    // over-long variables therefore both come back empty.
    return n > 0 && n < 1024 ? std::wstring(value) : std::wstring();
}

bool contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

// Service settings from a Services.txt of given lines in the temporary folder; emptied
// again at the end.
class CrashSettings : public CrashProtectionTest
{
protected:
    // Loaded settings outlive the fixture, so they are replaced by loading from a missing file
    // before the base class tears down. Without this, a later test would run with the account of
    // this one.
    void TearDown() override
    {
        useSettings(nullptr);
        CrashProtectionTest::TearDown();
    }

    // Null lines: no settings file at all.
    void useSettings(const wchar_t* lines)
    {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        // The process id keeps test processes that run at the same time from using each other's
        // file.
        std::wstring path = std::wstring(folder) + L"crash-services-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        // A file left behind under the same name would otherwise be loaded in the null case, which
        // relies on there being none.
        DeleteFileW(path.c_str());
        if (lines) {
            std::vector<uint8_t> bytes = utf16File(lines);
            FILE* file = _wfopen(path.c_str(), L"wb");
            // A failure here returns from useSettings only; the calling test goes on.
            ASSERT_NE(nullptr, file);
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
        // With null lines a false result is the expected one, because there is no file to load.
        EXPECT_EQ(lines != nullptr, ServiceSettings::loadFile(String(path.c_str())));
        // The file is gone before the tests call setup, so the settings have to be held in memory
        // from the load on.
        DeleteFileW(path.c_str());
    }
};

} // namespace

TEST_F(CrashSettings, AccountAndServerComeFromTheSettingsWithTheBuiltInDefaults)
{
    // Each row gives the settings text and the account expected from it. A port of 70000 is above
    // 65535, the highest TCP port, and falls back to 21 just as the text "ftp" does. In the last
    // row the CrashReport keys win although UploadUser stands before CrashReportUser.
    const struct
    {
        const char* name;
        const wchar_t* lines;
        const wchar_t* host;
        int32_t port;
        const wchar_t* user;
        const wchar_t* password;
    } cases[] = {
        {"no settings", nullptr, CrashProtection::defaultHost, 21, L"QlrgUZ5Wqwoc", CrashProtection::defaultPassword},
        {"all set",
         L"CrashReportHost = 127.0.0.1\r\nCrashReportPort = 2121\r\nCrashReportUser = tester\r\n"
         L"CrashReportPassword = pw-Secret.1\r\n",
         L"127.0.0.1", 2121, L"tester", L"pw-Secret.1"},
        {"port out of range", L"CrashReportPort = 70000\r\n", CrashProtection::defaultHost, 21, L"QlrgUZ5Wqwoc",
         CrashProtection::defaultPassword},
        {"port not a number", L"CrashReportPort = ftp\r\n", CrashProtection::defaultHost, 21, L"QlrgUZ5Wqwoc",
         CrashProtection::defaultPassword},
        // Settings files of earlier versions name the account by its older keys.
        {"older key names", L"UploadUser = olduser\r\nUploadPassword = old-Secret.2\r\n", CrashProtection::defaultHost,
         21, L"olduser", L"old-Secret.2"},
        {"both names", L"UploadUser = olduser\r\nCrashReportUser = tester\r\nUploadPassword = old-Secret.2\r\n"
         L"CrashReportPassword = pw-Secret.1\r\n", CrashProtection::defaultHost, 21, L"tester", L"pw-Secret.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by the rows, so it is cleared to let the count of one upload
        // below hold for this row alone.
        recorder().reset();
        useSettings(c.lines);
        // Called again in every pass, after the row's settings are loaded and before the recording
        // upload is put in place.
        CrashUpload::setup(L"Quorvel", L"2.08", nullptr, nullptr, nullptr);
        // The recording upload in place of FTP shows the account the upload gets.
        CrashProtection::setUpload(&recordUpload, &recorder());
        EXPECT_FALSE(CrashProtection::runGuarded([](void*) { faultAt(L"tests\\Settings.cpp", 1); }, nullptr));
        std::vector<UploadCall> uploads = recorder().takeUploads();
        ASSERT_EQ(1u, uploads.size());
        EXPECT_EQ(c.host, uploads[0].host);
        EXPECT_EQ(c.port, uploads[0].port);
        EXPECT_EQ(c.user, uploads[0].user);
        EXPECT_EQ(c.password, uploads[0].password);
    }
}

TEST_F(CrashSettings, ReportNamesTheOperatingSystem)
{
    CrashUpload::setup(L"Quorvel", L"2.08", nullptr, nullptr, nullptr);
    CrashProtection::setUpload(&recordUpload, &recorder());
    EXPECT_FALSE(CrashProtection::runGuarded([](void*) { faultAt(L"tests\\System.cpp", 1); }, nullptr));
    std::vector<UploadCall> uploads = recorder().takeUploads();
    ASSERT_EQ(1u, uploads.size());
    OSVersion& version = OSVersion::instance();
    std::wstring expected = std::wstring(L"\r\nOperating System: ") + version.getName().getText() +
                            L"\r\nVista Product:    " + version.getEditionName().getText() +
                            L"\r\nService Pack:     " + version.getServicePack().getText() + L"\r\n";
    std::wstring report = textOf(uploads[0]);
    EXPECT_GE(report.size(), expected.size());
    // The operating-system lines have to be the very end of the report, so only its tail is
    // compared. The min keeps the start at 0 when the report is shorter than the expected text;
    // the unsigned subtraction would otherwise wrap and substr would throw.
    EXPECT_EQ(expected, report.substr(report.size() - std::min(report.size(), expected.size())));
}

TEST_F(CrashSettings, ReportReachesTheFtpServerOfTheSettings)
{
    std::wstring port = environment(L"QUORVEL_FTP_PORT");
    std::wstring root = environment(L"QUORVEL_FTP_ROOT");
    if (port.empty() || root.empty())
        GTEST_SKIP() << "needs the local FTP server (QUORVEL_FTP_PORT and _ROOT, tools/lib/servers.sh)";
    std::wstring user = environment(L"QUORVEL_FTP_USER");
    std::wstring password = environment(L"QUORVEL_FTP_PASS");
    std::wstring settings = L"CrashReportHost = 127.0.0.1\r\nCrashReportPort = " + port + L"\r\nCrashReportUser = " +
                            user + L"\r\nCrashReportPassword = " + password + L"\r\n";
    useSettings(settings.c_str());
    CrashUpload::setup(L"Quorvel", L"2.08", nullptr, nullptr, nullptr);

    EXPECT_FALSE(CrashProtection::runGuarded([](void*) { faultAt(L"tests\\Uploaded.cpp", 12); }, nullptr));

    // The server's folder, as this process sees the Unix path.
    std::wstring folder = L"Z:" + root;
    for (wchar_t& c : folder) {
        if (c == L'/')
            c = L'\\';
    }
    WIN32_FIND_DATAW found;
    // The star stands for the part of the name that differs from report to report; square brackets
    // have no special meaning in a Windows search pattern.
    HANDLE search = FindFirstFileW((folder + L"\\2.08 in Uploaded.cpp(12) [*].txt").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    std::wstring name = found.cFileName;
    // No second match means exactly one report arrived. A file left over from an earlier run would
    // fail this, which is why the report is deleted below.
    EXPECT_FALSE(FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_TRUE(std::regex_match(name, std::wregex(L"2\\.08 in Uploaded\\.cpp\\(12\\) \\[[A-Za-z0-9]{16}\\]\\.txt")));

    std::wstring path = folder + L"\\" + name;
    std::vector<uint8_t> bytes;
    FILE* in = _wfopen(path.c_str(), L"rb");
    ASSERT_NE(nullptr, in);
    // An int, because EOF has to stay distinct from the byte 0xFF, and 0xFF is the very first byte
    // expected in this file.
    int c;
    while ((c = fgetc(in)) != EOF)
        bytes.push_back(uint8_t(c));
    fclose(in);
    // Deleted before the content is checked, so that a failing check does not leave a file behind
    // to disturb the next run.
    DeleteFileW(path.c_str());
    ASSERT_GE(bytes.size(), 2u);
    // 0xFF 0xFE is the byte order mark of little-endian UTF-16.
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0xFE, bytes[1]);
    // textOf works on an UploadCall, so the bytes read from disk are wrapped in one.
    UploadCall upload;
    upload.bytes = bytes;
    std::wstring report = textOf(upload);
    EXPECT_TRUE(contains(report, L"\r\nError:            Access Violation\r\n"));
    EXPECT_TRUE(contains(report, L"\r\nPosition:         Uploaded.cpp(12)\r\n"));
    // The password goes to the server for the login but must not appear in the report text.
    EXPECT_FALSE(contains(report, password));
}
