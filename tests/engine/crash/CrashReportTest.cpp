// The crash report (built from the crash trace and the exception) and the crash handling:
// messages, the consent question, the uploaded file and its name, the callbacks' order,
// and that the account password goes nowhere but to the upload.
#include "CrashTestSupport.h"

#include "core/CrashTrace.h"
#include "core/Language.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <regex>
#include <string>

using namespace CrashTest;

namespace {

// The trace as a crash in a texture copy would leave it.
void recordSampleTrace()
{
    // The path has folders on purpose: the report and the file name part are expected to show just
    // "Sample.cpp(120)".
    setTracePosition(L"engine\\core\\Sample.cpp", 120);
    setLastValuesAB(1, -2);
    // 2147483647 is the largest int32_t, so this also checks that the widest positive value is
    // printed whole.
    setLastValuesCD(3, 2147483647);
    CrashTrace::setLastString(L"StructTexture::copyToBitmap");
    CrashTrace::record.methodClosed.store(0);
}

// Compared character for character, so a change to a label, its padding or the order of the lines
// in the report must be made here as well. The time line is left out because it changes with each
// run.
const wchar_t sampleReportAfterTime[] =
    L"Error:            Access Violation\r\n"
    L"Method:           ::() {->?\r\n"
    L"Position:         Sample.cpp(120)\r\n"
    L"Last ValueA:      1\r\n"
    L"Last ValueB:      -2\r\n"
    L"Last ValueC:      3\r\n"
    L"Last ValueD:      2147483647\r\n"
    L"Last String:      StructTexture::copyToBitmap\r\n"
    L"Address:          0x0000000000401000\r\n"
    L"Operating System: Windows 7\r\n"
    L"Vista Product:    Ultimate\r\n"
    L"Service Pack:     Service Pack 1\r\n";

// Builds the report of an exception with that code at address 0x401000.
void buildSampleReport(CrashProtection& protection, uint32_t code)
{
    // A hand-made exception stands in for a real fault: just the code and the address are filled
    // in and the context is null, so the report may not depend on the processor context.
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = code;
    record.ExceptionAddress = reinterpret_cast<void*>(uintptr_t(0x401000));
    EXCEPTION_POINTERS pointers = {&record, nullptr};
    // 1 is the value of EXCEPTION_EXECUTE_HANDLER, the answer with which an exception filter sends
    // control to its handler.
    EXPECT_EQ(1, CrashProtection::buildReport(code, &protection, &pointers));
}

// The first line of a report, "Time: dd.mm.yyyy at hh:mm:ss\r\n", checked against the clock.
void expectTimeLine(const std::wstring& line)
{
    // The matches point into line and do not copy it, so they are valid only as long as the
    // caller's string is.
    std::wsmatch parts;
    // A failed ASSERT leaves just this helper, before the groups of a failed match are read below;
    // the calling test goes on.
    ASSERT_TRUE(std::regex_match(line, parts, std::wregex(L"Time: (\\d\\d)\\.(\\d\\d)\\.(\\d{4}) at "
                                                           L"\\d\\d:\\d\\d:\\d\\d\\r\\n")))
        << std::string(line.begin(), line.end());
    // Read after the report was made, so the date can differ only when midnight fell between the
    // two. The check below leaves out the whole first minute of the day for that reason.
    SYSTEMTIME now;
    GetLocalTime(&now);
    // A report made just before midnight may show the day before.
    if (now.wHour == 0 && now.wMinute == 0)
        return;
    // The report pads with zeros and the clock does not, so both are compared as numbers: "07"
    // becomes 7.
    EXPECT_EQ(now.wDay, std::stoi(parts[1].str()));
    EXPECT_EQ(now.wMonth, std::stoi(parts[2].str()));
    EXPECT_EQ(now.wYear, std::stoi(parts[3].str()));
}

std::wstring afterFirstLine(const std::wstring& text)
{
    size_t end = text.find(L"\r\n");
    // Without a line break the result is empty, so the caller's comparison fails with a readable
    // message. Otherwise the 2 steps over the \r\n itself.
    return end == std::wstring::npos ? std::wstring() : text.substr(end + 2);
}

} // namespace

TEST_F(CrashProtectionTest, ReportHoldsTheTraceTheExceptionAndTheSystem)
{
    recordSampleTrace();
    CrashProtection protection;
    buildSampleReport(protection, 0xC0000005);
    std::wstring report = protection.getReport().getText();
    // The 2 keeps the \r\n in the part that is checked, because the pattern of expectTimeLine
    // demands it.
    expectTimeLine(report.substr(0, report.find(L"\r\n") + 2));
    EXPECT_EQ(std::wstring(sampleReportAfterTime), afterFirstLine(report));
    EXPECT_STREQ(L"Sample.cpp(120)", protection.getFileNamePart().getText());
}

TEST_F(CrashProtectionTest, ReportOfAnUntracedProcessNamesNoPosition)
{
    // The trace is shared by the whole process, so a position left by an earlier test has to be
    // cleared first. Both the report and the file name part then fall back to "Unknown".
    setTracePosition(nullptr, 0);
    CrashProtection protection;
    buildSampleReport(protection, 0xC0000005);
    EXPECT_STREQ(L"Unknown", protection.getFileNamePart().getText());
    EXPECT_NE(std::wstring::npos, std::wstring(protection.getReport().getText()).find(L"\r\nPosition:         Unknown\r\n"));
}

TEST_F(CrashProtectionTest, LongestLastStringIsReportedWhole)
{
    // Longer than the trace can hold, so the text is cut to lastStringSize - 1 characters, which
    // leaves room for the terminator. The line break straight after the run of x in the expected
    // text shows that the report neither shortens it further nor adds to it.
    std::wstring longText(600, L'x');
    CrashTrace::setLastString(longText.c_str());
    CrashProtection protection;
    buildSampleReport(protection, 0xC0000005);
    std::wstring expected = L"\r\nLast String:      " + std::wstring(CrashTrace::lastStringSize - 1, L'x') + L"\r\n";
    EXPECT_NE(std::wstring::npos, std::wstring(protection.getReport().getText()).find(expected));
}

// The labels differ in length, but each is padded so that the text starts at column 18, in line
// with the rest of the report. Codes without a name of their own, 0 among them, give "Unknown".
TEST(CrashReport, ErrorLineNamesTheExceptionCode)
{
    const struct
    {
        uint32_t code;
        const wchar_t* line;
    } cases[] = {
        {0x80000001u, L"Error:            Guard Page\r\n"},
        {0xC0000005u, L"Error:            Access Violation\r\n"},
        {0xC000008Eu, L"Error(float):     Divide By Zero\r\n"},
        {0xC0000094u, L"Error(int):       Divide By Zero\r\n"},
        {0xC00000FDu, L"Error:            Stack Overflow\r\n"},
        {0xC000034Eu, L"Error:            User Defined\r\n"},
        {0xE0001234u, L"Error:            Unknown\r\n"},
        {0u, L"Error:            Unknown\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.line, CrashProtection::errorLine(c.code)) << std::hex << c.code;
}

namespace {

struct ConsentCase
{
    const char* name;
    // Returned by askUpload; 0 means the second box must not appear at all.
    int offerUpload;
    // The reply to the yes/no box. Where no upload is offered it goes unused.
    int answer;
    // Expected number of boxes: the error message, plus the question when the upload is offered.
    int boxes;
    int uploads;
};

} // namespace

TEST_F(CrashProtectionTest, OnlyYesToTheOfferedUploadUploads)
{
    // The last case would answer yes, which shows that an upload that is not offered is not made
    // even then. The third shows that a reply other than IDYES counts as no.
    const ConsentCase cases[] = {
        {"offered, yes", 1, IDYES, 2, 1},
        {"offered, no", 1, IDNO, 2, 0},
        {"offered, closed", 1, IDCANCEL, 2, 0},
        {"not offered", 0, IDYES, 1, 0},
    };
    for (const ConsentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the two settings below, because reset puts both back to their
        // defaults of yes and offered.
        recorder().reset();
        recorder().offerUpload = c.offerUpload;
        recorder().answer = c.answer;
        recordSampleTrace();
        CrashProtection protection;
        buildSampleReport(protection, 0xC0000005);
        // Works on the report that buildReport left in the protection object, so the two must be
        // called in this order on the same object.
        CrashProtection::handleCrash(&protection);

        Recorder& r = recorder();
        // Stops the test when the number is wrong, since the lines below index into the list.
        ASSERT_EQ(size_t(c.boxes), r.boxes.size());
        // The type is compared whole, so an added flag or button set would fail here too.
        EXPECT_EQ(UINT(MB_ICONERROR), r.boxes[0].type);
        if (c.boxes > 1) {
            EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), r.boxes[1].type);
        }
        EXPECT_EQ(size_t(c.uploads), r.uploads.size());
        // onCrash comes first and afterCrash last, whatever the answer.
        ASSERT_FALSE(r.events.empty());
        EXPECT_EQ("onCrash", r.events.front());
        EXPECT_EQ("afterCrash", r.events.back());
    }
}

TEST_F(CrashProtectionTest, UploadedFileIsTheReportInUtf16UnderItsPositionName)
{
    recordSampleTrace();
    CrashProtection protection;
    buildSampleReport(protection, 0xC0000005);
    CrashProtection::handleCrash(&protection);

    std::vector<UploadCall> uploads = recorder().takeUploads();
    ASSERT_EQ(1u, uploads.size());
    const UploadCall& upload = uploads[0];
    // Compares the whole file, including the two-byte mark that textOf skips further down.
    EXPECT_EQ(utf16File(protection.getReport().getText()), upload.bytes);
    // The file is handed over rewound, so an upload that reads from the current position gets all
    // of it.
    EXPECT_EQ(0, upload.position);
    EXPECT_EQ(std::wstring(sampleReportAfterTime), afterFirstLine(textOf(upload)));
    // The name is the version, the position and sixteen letters or digits in brackets. Those
    // sixteen are checked by their form alone, as the test cannot know them beforehand.
    EXPECT_TRUE(std::regex_match(upload.remoteName, std::wregex(L"2\\.08 in Sample\\.cpp\\(120\\) \\[[A-Za-z0-9]{16}\\]\\.txt")))
        << std::string(upload.remoteName.begin(), upload.remoteName.end());
    EXPECT_EQ(L"127.0.0.1", upload.host);
    EXPECT_EQ(2121, upload.port);
    EXPECT_EQ(L"reportUser", upload.user);
    EXPECT_EQ(testPassword, upload.password);
}

TEST_F(CrashProtectionTest, WithoutAnAskUploadTheUploadIsOffered)
{
    // Repeats the fixture's setup with null callbacks. The recording upload and the message box
    // stay in place, as the counts below show, and without askUpload the question is asked as if
    // it had returned 1.
    CrashProtection::setup(L"Quorvel", L"2.08", L"reportUser", testPassword, nullptr, nullptr, nullptr);
    CrashProtection protection;
    buildSampleReport(protection, 0xC0000005);
    CrashProtection::handleCrash(&protection);
    EXPECT_EQ(2u, recorder().boxes.size());
    EXPECT_EQ(1u, recorder().uploads.size());
}

TEST_F(CrashProtectionTest, MessagesWithoutLanguageTextsShowTheErrorText)
{
    // A Language left over from another test would supply other texts, so its absence is checked
    // before anything is built on it.
    ASSERT_EQ(nullptr, Language::instance());
    CrashProtection protection;
    buildSampleReport(protection, 0xC0000005);
    CrashProtection::handleCrash(&protection);
    ASSERT_EQ(2u, recorder().boxes.size());
    for (const MessageBoxCall& box : recorder().boxes) {
        EXPECT_EQ(L"==>Error<==", box.caption);
        EXPECT_EQ(L"==>Error<==", box.text);
    }
}

namespace {

// The English texts of the crash messages as a pack file.
class CrashMessagesInEnglish : public CrashProtectionTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the file, then the Language that loads it.
        CrashProtectionTest::SetUp();
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        // The process id keeps test processes that run at the same time from overwriting each
        // other's file.
        path = std::wstring(folder) + L"crash-messages-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        // Each entry ends at \r\n, while a bare \n belongs to the text: the two in SoftwareCrash
        // come back as the blank line that MessagesNameTheProduct expects.
        std::wstring pack =
            L"SoftwareCrashTitle = %s trouble-shooting\r\n"
            L"SoftwareCrash = %s has encountered a problem and needs to close. %s will now be closed.\n\n"
            L"We are sorry for the inconvenience.\r\n"
            L"SoftwareCrashProtocolTitle = Send problem report?\r\n"
            L"SoftwareCrashProtocol = Help us to fix this Problem!\n\nWould you like to send the created "
            L"problem report to the %s team?\r\n";
        std::vector<uint8_t> bytes = utf16File(pack);
        // Binary mode matters: text mode would put a 0D byte before each 0A byte and shift the
        // UTF-16 text after it by one byte.
        FILE* file = _wfopen(path.c_str(), L"wb");
        ASSERT_NE(nullptr, file);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);

        ASSERT_TRUE(Language::createInstance());
        Language::Pack english = {};
        wcscpy(english.name, L"English");
        int index = Language::instance()->addPack(english);
        // The index returned by addPack says which pack the file is loaded into; the first pack of
        // a new instance gets 0.
        ASSERT_EQ(0, index);
        Language::instance()->loadPackFromFile(String(path.c_str()), index);
    }

    void TearDown() override
    {
        // Removes the instance so that tests which expect no language texts find none, whatever
        // order the tests run in.
        Language::deleteInstance();
        DeleteFileW(path.c_str());
        CrashProtectionTest::TearDown();
    }

    std::wstring path;
};

} // namespace

TEST_F(CrashMessagesInEnglish, MessagesNameTheProduct)
{
    CrashProtection protection;
    buildSampleReport(protection, 0xC0000005);
    CrashProtection::handleCrash(&protection);
    ASSERT_EQ(2u, recorder().boxes.size());
    EXPECT_EQ(L"Quorvel trouble-shooting", recorder().boxes[0].caption);
    // Both placeholders of this text receive the product name. The title of the second box has no
    // placeholder and stays as it is.
    EXPECT_EQ(L"Quorvel has encountered a problem and needs to close. Quorvel will now be closed.\n\n"
              L"We are sorry for the inconvenience.",
              recorder().boxes[0].text);
    EXPECT_EQ(L"Send problem report?", recorder().boxes[1].caption);
    EXPECT_EQ(L"Help us to fix this Problem!\n\nWould you like to send the created problem report to the "
              L"Quorvel team?",
              recorder().boxes[1].text);
}
