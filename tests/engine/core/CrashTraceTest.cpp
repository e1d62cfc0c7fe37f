// Tests of the crash trace record and the debug log.
#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/StartupSteps.h"
#include "core/String.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Sets the path that TRACE_HERE() records in this file. The macro test reads it back as
    // traceSourceFile.
    TRACE_FILE(L"tests\\engine\\core\\CrashTraceTest.cpp");

    // The record is global and keeps its contents from one test to the next. A null file makes the
    // position read "Unknown". The four numbered values are not reset.
    void clearRecord()
    {
        CrashTrace::record.file = nullptr;
        CrashTrace::record.line = 0;
        CrashTrace::record.methodClosed = 0;
        CrashTrace::record.lastString[0] = 0;
    }

    // True for "name(digits)" with a name from names.
    bool isWellFormedPosition(const std::wstring& text, const std::vector<std::wstring>& names)
    {
        size_t open = text.find(L'(');
        // Besides both parentheses, at least one digit is required: "a()" has its parenthesis at 1
        // and 1 + 2 reaches the length of 3, so it is refused, while "a(1)" passes.
        if (open == std::wstring::npos || text.empty() || text.back() != L')' || open + 2 >= text.size())
            return false;
        for (size_t i = open + 1; i + 1 < text.size(); ++i)
            if (text[i] < L'0' || text[i] > L'9')
                return false;
        // The name must equal a known one in full, so a text mixed from two names is refused.
        std::wstring name = text.substr(0, open);
        for (const std::wstring& known : names)
            if (name == known)
                return true;
        return false;
    }
}

TEST(CrashTrace, PositionNamesFileAndLine)
{
    clearRecord();
    EXPECT_STREQ(L"Unknown", formatTracePosition().getText());
    setTracePosition(L"folder\\name.ext", 120);
    EXPECT_STREQ(L"name.ext(120)", formatTracePosition().getText());
    // The folder is cut off after the forward slash here, and the backslash behind it stays in the
    // name.
    setTracePosition(L"a/b\\c.cpp", 7);
    EXPECT_STREQ(L"b\\c.cpp(7)", formatTracePosition().getText());
    setTracePosition(L"plain.cpp", 1);
    EXPECT_STREQ(L"plain.cpp(1)", formatTracePosition().getText());
}

TEST(CrashTrace, MacroRecordsThisFileAndLine)
{
    clearRecord();
    // The macro must stay on the line directly below this one, because the expected number is this
    // line's plus one.
    int line = __LINE__ + 1;
    TRACE_HERE();
    // Compares addresses, not characters: the record keeps the pointer it was given, so the path
    // must outlive it.
    EXPECT_EQ(traceSourceFile, CrashTrace::record.file.load());
    std::wstring expected = L"CrashTraceTest.cpp(" + std::to_wstring(line) + L")";
    EXPECT_EQ(expected, formatTracePosition().getText());
}

// Each call sets two values and must leave the other pair alone. The negative number checks that
// the sign is kept.
TEST(CrashTrace, ValuesAreStoredInPairs)
{
    setLastValuesAB(1, -2);
    setLastValuesCD(3, 4);
    EXPECT_EQ(1, CrashTrace::record.valueA.load());
    EXPECT_EQ(-2, CrashTrace::record.valueB.load());
    EXPECT_EQ(3, CrashTrace::record.valueC.load());
    EXPECT_EQ(4, CrashTrace::record.valueD.load());
}

TEST(CrashTrace, MethodFormatFollowsClosedFlag)
{
    clearRecord();
    EXPECT_STREQ(L"::() {->?", formatTraceMethod().getText());
    // Ending a block marks the method as closed although this test opens no log, and the braces in
    // the text change from "{" to "{}". The flag is cleared afterwards so that later tests do not
    // see it.
    DebugLog::endBlock();
    EXPECT_STREQ(L"::() {}->?", formatTraceMethod().getText());
    clearRecord();
}

TEST(CrashTrace, LastStringKeeps511CharactersAndTerminator)
{
    CrashTrace::setLastString(L"StructTexture::copyToBitmap");
    EXPECT_STREQ(L"StructTexture::copyToBitmap", CrashTrace::record.lastString);
    // A null pointer is ignored and the earlier text stays.
    CrashTrace::setLastString(nullptr);
    EXPECT_STREQ(L"StructTexture::copyToBitmap", CrashTrace::record.lastString);

    // The buffer has 512 units, the last one kept for the terminator. 511 characters just fit, 512
    // is the first length to be cut, and 2000 is far beyond it.
    for (int n : {511, 512, 2000}) {
        std::wstring text(size_t(n), L'q');
        CrashTrace::setLastString(text.c_str());
        EXPECT_EQ(std::wstring(511, L'q'), CrashTrace::record.lastString) << n;
        EXPECT_EQ(0, CrashTrace::record.lastString[511]);
    }
    // A short text after a long one must end at its own terminator, with no remainder of the old
    // text showing.
    CrashTrace::setLastString(L"short");
    EXPECT_STREQ(L"short", CrashTrace::record.lastString);
}

// Four threads overwrite the record while a fifth reads it. File and line may then come from
// different writers, so the reader checks only that the name is a known one, that digits follow,
// and that the last string ends within its buffer.
TEST(CrashTrace, ManyThreadsWriteWithoutHarm)
{
    // The literals live as long as the program, which the record needs since it stores the
    // pointer.
    static const wchar_t* const files[] = {L"core\\One.cpp", L"core/Two.cpp", L"render\\Three.cpp", L"Four.cpp"};
    const std::vector<std::wstring> names = {L"One.cpp", L"Two.cpp", L"Three.cpp", L"Four.cpp"};
    std::atomic<bool> stop(false);
    std::atomic<int> malformed(0);
    std::atomic<int> started(0);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t, &stop, &started] {
            // The labels are 100, 300, 500 and 700 characters long, so the last writer also
            // exercises the cut at 511 during the race.
            std::wstring label(size_t(100 + t * 200), wchar_t(L'a' + t));
            for (int i = 0; !stop.load(); ++i) {
                setTracePosition(files[t], 1000 * (t + 1) + i % 1000);
                setLastValuesAB(t, i);
                CrashTrace::setLastString(label.c_str());
                // Counted after the first round of writes, and once per thread, so a count of four
                // means that all have written.
                if (i == 0)
                    ++started;
            }
        });
    }
    // The reader starts once every writer has written, so it never sees an earlier test's record.
    while (started.load() < 4)
        Sleep(1);
    std::thread reader([&] {
        for (int i = 0; i < 3000; ++i) {
            String position = formatTracePosition();
            if (!isWellFormedPosition(position.getText(), names))
                ++malformed;
            if (wcslen(CrashTrace::record.lastString) > 511)
                ++malformed;
        }
    });
    // The reader is joined before the writers are told to stop, so all its rounds run against live
    // writes. The threads use locals of this test by reference and must all be joined before it
    // returns.
    reader.join();
    stop = true;
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(0, malformed.load());

    // After the race the last writer's position is what the record shows.
    setTracePosition(files[2], 77);
    EXPECT_STREQ(L"Three.cpp(77)", formatTracePosition().getText());
}

namespace
{
    // The callback is a plain function without a context, so what it receives is collected in
    // these variables, which SetUp() clears.
    std::wstring received;
    int receivedCount = 0;

    void receive(const wchar_t* text)
    {
        received += text;
        ++receivedCount;
    }

    // Each test gets a temporary file and a callback that collects the text, but the log stays
    // closed until the test opens it. This lets the same fixture cover the log both on and off.
    class DebugLogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            received.clear();
            receivedCount = 0;
            DebugLog::callback = receive;
            wchar_t folder[MAX_PATH];
            GetTempPathW(MAX_PATH, folder);
            // With zero as the number, Windows picks a unique name and also creates the file.
            GetTempFileNameW(folder, L"dlg", 0, path);
        }
        void TearDown() override
        {
            // The log is closed before its file is deleted, since an open file would normally
            // block the deletion.
            DebugLog::close();
            DebugLog::callback = nullptr;
            DeleteFileW(path);
        }
        void open()
        {
            // Binary mode keeps the C runtime from translating line ends or characters, so the
            // file holds the UTF-16 units exactly as written.
            DebugLog::handle = _wopen(path, _O_WRONLY | _O_BINARY | _O_TRUNC | _O_CREAT, _S_IREAD | _S_IWRITE);
            ASSERT_NE(-1, DebugLog::handle);
        }
        // Reads the file unit by unit, again in binary mode. Tests close the log first. A file
        // that cannot be opened gives an empty text, which the comparisons then report.
        std::wstring fileText()
        {
            FILE* file = _wfopen(path, L"rb");
            std::wstring text;
            if (!file)
                return text;
            wchar_t unit;
            while (fread(&unit, sizeof(unit), 1, file) == 1)
                text += unit;
            fclose(file);
            return text;
        }
        wchar_t path[MAX_PATH];
    };
}

// With no log open, the callback stays silent too. A begun and ended block brings depth and indent
// back to nothing, and closing a log that is not open leaves the handle at -1.
TEST_F(DebugLogTest, LogOffDoesNothing)
{
    EXPECT_FALSE(DebugLog::isOpen());
    DebugLog::write(L"line %i\r\n", 1);
    DebugLog::beginBlock();
    DebugLog::writeElapsed(1.5, L"section");
    DebugLog::endBlock();
    EXPECT_EQ(0, receivedCount);
    EXPECT_EQ(0, DebugLog::depth);
    EXPECT_STREQ(L"", DebugLog::indent);
    DebugLog::close();
    EXPECT_EQ(-1, DebugLog::handle);
}

TEST_F(DebugLogTest, WriteGoesToFileAndCallback)
{
    open();
    DebugLog::write(L"%s=%i\r\n", L"count", 3);
    DebugLog::close();
    EXPECT_EQ(-1, DebugLog::handle);
    EXPECT_EQ(L"count=3\r\n", received);
    EXPECT_EQ(L"count=3\r\n", fileText());
}

// The cut applies to the formatted result, and the file and the callback receive the same 2047
// units.
TEST_F(DebugLogTest, LongOutputIsCutAt2047Units)
{
    open();
    std::wstring text(3000, L'x');
    DebugLog::write(L"%s", text.c_str());
    DebugLog::close();
    EXPECT_EQ(std::wstring(2047, L'x'), received);
    EXPECT_EQ(std::wstring(2047, L'x'), fileText());
}

// Each level indents by two spaces, so lines inside the inner block start with four. Leaving the
// inner block writes its closing lines at four spaces, then the outer one follows at two, and
// blank lines come after the outermost block only.
TEST_F(DebugLogTest, BlocksIndentAndCloseWithRule)
{
    open();
    DebugLog::beginBlock();
    EXPECT_EQ(1, DebugLog::depth);
    EXPECT_STREQ(L"  ", DebugLog::indent);
    DebugLog::beginBlock();
    DebugLog::writeElapsed(0.5, L"inner");
    DebugLog::endBlock();
    DebugLog::endBlock();
    EXPECT_EQ(0, DebugLog::depth);
    EXPECT_STREQ(L"", DebugLog::indent);
    DebugLog::close();

    std::wstring text = fileText();
    EXPECT_EQ(text, received);
    // The first block opens with a time that changes from run to run, so only its beginning is
    // compared.
    ASSERT_EQ(0u, text.find(L"Time: "));
    size_t elapsed = text.find(L"    |Elapsed time: 0.500000 seconds (inner)\r\n");
    ASSERT_NE(std::wstring::npos, elapsed);
    size_t inner = text.find(L"    |done.\r\n    ------\r\n  |done.\r\n  ------\r\n\r\n\r\n");
    EXPECT_NE(std::wstring::npos, inner);
    EXPECT_LT(elapsed, inner);
}

// Twenty levels would need 40 spaces, but the indent stops at 32, reached at level 16, while the
// depth goes on counting. The five surplus calls to endBlock() must leave the depth at zero, not
// below.
TEST_F(DebugLogTest, IndentStopsAt32Spaces)
{
    for (int i = 0; i < 20; ++i)
        DebugLog::beginBlock();
    EXPECT_EQ(20, DebugLog::depth);
    EXPECT_EQ(32u, wcslen(DebugLog::indent));
    for (int i = 0; i < 25; ++i)
        DebugLog::endBlock();
    EXPECT_EQ(0, DebugLog::depth);
    EXPECT_STREQ(L"", DebugLog::indent);
    // endBlock() also set the closed flag of the trace record, which later tests should not find.
    clearRecord();
}

TEST_F(DebugLogTest, StartupStepsGoToTheFileTheEnvironmentNamesAsUtf16Lines)
{
    // A null value removes the variable, and without it openLog() leaves the log closed and steps
    // write nothing.
    SetEnvironmentVariableW(L"QUORVEL_TEST_LOG", nullptr);
    StartupSteps::openLog(L"QUORVEL_TEST_LOG");
    EXPECT_FALSE(DebugLog::isOpen());
    StartupSteps::step(L"nothing");
    EXPECT_EQ(0, receivedCount);

    // The log replaces an old file and begins with the byte-order mark.
    FILE* old = _wfopen(path, L"wb");
    ASSERT_TRUE(old);
    fputs("an old log, longer than what follows", old);
    fclose(old);
    SetEnvironmentVariableW(L"QUORVEL_TEST_LOG", path);
    StartupSteps::openLog(L"QUORVEL_TEST_LOG");
    // Removed once the log is open, so that nothing later in the process picks up the path.
    SetEnvironmentVariableW(L"QUORVEL_TEST_LOG", nullptr);
    ASSERT_TRUE(DebugLog::isOpen());
    // Gives the first step a measurable duration. The check below asks for 25 ms rather than 30 to
    // allow for timer granularity.
    Sleep(30);
    StartupSteps::step(L"first step");
    // The caller holds the flag that stepOnce() uses, so the second call with it writes no line.
    int done = 0;
    StartupSteps::stepOnce(done, L"once");
    StartupSteps::stepOnce(done, L"once");
    DebugLog::close();

    const std::wstring text = fileText();
    ASSERT_FALSE(text.empty());
    // The mark is the first unit of the file and is skipped before the text is split into lines.
    EXPECT_EQ(0xFEFF, text[0]);
    std::wistringstream lines(text.substr(1));
    std::wstring line;
    std::vector<std::wstring> names;
    while (std::getline(lines, line)) {
        const std::string shown(line.begin(), line.end());
        const size_t at = line.find(L" at ");
        ASSERT_EQ(0u, line.find(L"Start-up: ")) << shown;
        ASSERT_NE(std::wstring::npos, at) << shown;
        // "Start-up: " is 10 characters long, so the name runs from there to " at ". For "first
        // step" that text is found at 20, and 20 - 10 gives its 10 characters.
        names.push_back(line.substr(10, at - 10));
        double since = -1, step = -1;
        unsigned working = 0, peak = 0;
        ASSERT_EQ(4, swscanf(line.c_str() + at, L" at %lf ms (+%lf), working set %u MB, peak %u MB", &since, &step,
                             &working, &peak))
            << shown;
        // The time since the start includes the time since the previous step, so it cannot be
        // smaller. In the same way the peak cannot be below the current working set.
        EXPECT_GE(since, step);
        EXPECT_GT(working, 0u);
        EXPECT_GE(peak, working);
        // Only the first step follows the pause, so only its duration has a lower limit.
        if (names.size() == 1) {
            EXPECT_GE(step, 25.0);
        }
    }
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ(L"first step", names[0]);
    EXPECT_EQ(L"once", names[1]);
}
