// Crash protection around threads: a worker whose step faults ends with its report while
// the others run on; crashes on several threads at once; the record list under concurrent
// use; the password kept out of everything but the upload; a stack overflow; and a fault
// inside the crash handling, which ends only that part of it.
#include "CrashTestSupport.h"

#include "core/CrashTrace.h"
#include "core/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace CrashTest;

namespace {

// Both the pointer and its target are volatile, so the compiler must load the pointer and carry
// out the write. Otherwise it could see the null and drop or replace the fault.
volatile int* volatile nullTarget = nullptr;

void faultHere(const wchar_t* file, int line)
{
    // Set just before the fault, so the report names this made-up position and a test can tell
    // which fault it is looking at.
    setTracePosition(file, line);
    *nullTarget = 1;
}

// A worker that counts its steps and faults at step faultAt (never when 0).
class Stepper : public Thread::Method
{
public:
    explicit Stepper(int faultAt) : faultAt(faultAt) {}
    int run(Thread*, int) override
    {
        // The first step is number 1, which is why a faultAt of 0 matches no step.
        int step = ++steps;
        if (step == faultAt.load())
            faultHere(L"tests\\WorkerBody.cpp", 77);
        Thread::sleep(1);
        // With this result the thread calls run again, as the growing step counts in the tests
        // show.
        return 1;
    }

    std::atomic<int> steps{0};
    // Atomic because a test may change it while the worker runs.
    std::atomic<int> faultAt;
};

bool contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

} // namespace

TEST_F(CrashProtectionTest, WorkerWhoseStepFaultsEndsWithItsReportWhileOthersRunOn)
{
    // Taken before the threads exist and compared at the end: each thread's crash record must be
    // gone once the thread has ended, whether it crashed or was stopped.
    int records = CrashProtection::getRecordCount();
    // Declared before the threads that use them, so they are destroyed after them.
    Stepper crashing(3);
    Stepper steady(0);
    Thread crashingThread(&crashing, 0);
    Thread steadyThread(&steady, 0);
    ASSERT_TRUE(steadyThread.start(0));
    ASSERT_TRUE(crashingThread.start(0));

    // The handle goes when the crashed thread has ended, its crash handling included. What the
    // recorder holds is read after that, because until then the worker may still add to it.
    ASSERT_TRUE(waitFor([&] { return !crashingThread.hasHandle(); }));
    EXPECT_EQ(3, crashing.steps.load());
    std::vector<UploadCall> uploads = recorder().takeUploads();
    ASSERT_EQ(1u, uploads.size());
    std::wstring report = textOf(uploads[0]);
    // 36 is the length of the expected line: 18 for the padded label, 16 for the text and 2 for
    // the line break.
    EXPECT_EQ(L"Error:            Access Violation\r\n", report.substr(report.find(L"\r\n") + 2, 36));
    EXPECT_TRUE(contains(report, L"\r\nPosition:         WorkerBody.cpp(77)\r\n"));
    // Position 0 means that the name begins with this text; the characters in the brackets are
    // left open.
    EXPECT_EQ(0u, uploads[0].remoteName.find(L"2.08 in WorkerBody.cpp(77) ["));
    // The two boxes are the error message and the question whether to send the report.
    EXPECT_EQ((std::vector<std::string>{"onCrash", "box", "box", "upload", "afterCrash"}), recorder().events);

    // The other worker goes on after the crash.
    int stepsAfterCrash = steady.steps.load();
    EXPECT_TRUE(waitFor([&] { return steady.steps.load() > stepsAfterCrash + 5; }));
    EXPECT_TRUE(steadyThread.hasHandle());
    EXPECT_TRUE(steadyThread.stop(true, 5000));

    // The crashed Thread can be started again.
    crashing.faultAt = 0;
    // The Stepper keeps its count over the restart, so progress is measured from a new reading.
    // faultAt was cleared before the start, so the new run has no step to fault at.
    ASSERT_TRUE(crashingThread.start(0));
    int restartSteps = crashing.steps.load();
    EXPECT_TRUE(waitFor([&] { return crashing.steps.load() > restartSteps + 2; }));
    EXPECT_TRUE(crashingThread.stop(true, 5000));

    EXPECT_EQ(records, CrashProtection::getRecordCount());
}

namespace {

DWORD WINAPI crashWhenStarted(void* event)
{
    WaitForSingleObject(event, INFINITE);
    // runGuarded returns false when the body crashed, so an exit code of 0 means the crash was
    // caught.
    return CrashProtection::runGuarded([](void*) { faultHere(L"tests\\Together.cpp", 5); }, nullptr) ? 1 : 0;
}

} // namespace

TEST_F(CrashProtectionTest, ThreadsThatCrashAtOnceEachReport)
{
    const int threadCount = 4;
    int records = CrashProtection::getRecordCount();
    // A manual-reset event: one SetEvent releases all the waiting threads together, where an
    // auto-reset event would let just one through.
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE threads[threadCount];
    for (HANDLE& thread : threads) {
        thread = CreateThread(nullptr, 0, &crashWhenStarted, start, 0, nullptr);
        ASSERT_NE(nullptr, thread);
    }
    SetEvent(start);
    // Handling runs on the crashing thread inside runGuarded, so once the threads have ended all
    // their uploads and boxes are recorded.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(threadCount, threads, TRUE, 30000));
    for (HANDLE thread : threads) {
        // Starts as 1, the value for failure, so a failed query does not pass as a caught crash.
        DWORD result = 1;
        GetExitCodeThread(thread, &result);
        EXPECT_EQ(0u, result);
        CloseHandle(thread);
    }
    CloseHandle(start);

    std::vector<UploadCall> uploads = recorder().takeUploads();
    ASSERT_EQ(size_t(threadCount), uploads.size());
    for (const UploadCall& upload : uploads)
        EXPECT_TRUE(contains(textOf(upload), L"\r\nError:            Access Violation\r\n"));
    // Two boxes per thread, so 8 for the four threads.
    EXPECT_EQ(size_t(2 * threadCount), recorder().boxes.size());
    EXPECT_EQ(records, CrashProtection::getRecordCount());
}

namespace {

struct RecordChurn
{
    HANDLE start;
    int rounds;
    // Counted here and checked by the test after the threads have ended, so the worker threads
    // need no test assertions of their own.
    std::atomic<int> failures{0};
};

DWORD WINAPI churnRecords(void* argument)
{
    RecordChurn* churn = static_cast<RecordChurn*>(argument);
    WaitForSingleObject(churn->start, INFINITE);
    for (int i = 0; i < churn->rounds; ++i) {
        SCList<CrashProtection>::Node* nodes[3];
        for (auto& node : nodes) {
            node = CrashProtection::createForThread();
            if (!node || !node->element)
                ++churn->failures;
        }
        // Removed in another order than added, the middle one first.
        CrashProtection::removeForThread(nodes[1]);
        // Even rounds remove in the order 1, 2, 0 and odd rounds in the order 1, 0, 2, so the
        // oldest and the newest of the three are each removed last in half of the rounds.
        CrashProtection::removeForThread(nodes[(i & 1) ? 0 : 2]);
        CrashProtection::removeForThread(nodes[(i & 1) ? 2 : 0]);
    }
    return 0;
}

} // namespace

// Eight threads with 2000 rounds of three records make 48,000 additions and as many removals on
// one list. A lost or doubled link would show as a crash, a hang or a count that differs from the
// one at the start.
TEST(CrashRecords, ListStaysWholeWhenThreadsAddAndRemoveAtOnce)
{
    const int threadCount = 8;
    int records = CrashProtection::getRecordCount();
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    RecordChurn churn;
    churn.start = start;
    churn.rounds = 2000;
    HANDLE threads[threadCount];
    for (HANDLE& thread : threads) {
        thread = CreateThread(nullptr, 0, &churnRecords, &churn, 0, nullptr);
        ASSERT_NE(nullptr, thread);
    }
    SetEvent(start);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(threadCount, threads, TRUE, 60000));
    for (HANDLE thread : threads)
        CloseHandle(thread);
    CloseHandle(start);
    EXPECT_EQ(0, churn.failures.load());
    EXPECT_EQ(records, CrashProtection::getRecordCount());
}

TEST_F(CrashProtectionTest, PasswordGoesOnlyToTheUpload)
{
    // Runs on the test's own thread: after the crash is handled, runGuarded returns false and the
    // test goes on.
    EXPECT_FALSE(CrashProtection::runGuarded([](void*) { faultHere(L"tests\\Secret.cpp", 9); }, nullptr));
    std::vector<UploadCall> uploads = recorder().takeUploads();
    ASSERT_EQ(1u, uploads.size());
    EXPECT_EQ(testPassword, uploads[0].password);

    const std::wstring password = testPassword;
    EXPECT_FALSE(contains(textOf(uploads[0]), password));
    EXPECT_FALSE(contains(uploads[0].remoteName, password));
    for (const MessageBoxCall& box : recorder().boxes) {
        EXPECT_FALSE(contains(box.text, password));
        EXPECT_FALSE(contains(box.caption, password));
    }
    // Nor does the trace that the crash handling leaves behind.
    EXPECT_FALSE(contains(CrashTrace::record.lastString, password));
    const wchar_t* traceFile = CrashTrace::record.file.load();
    // The file pointer may be null when no position is set, so it is checked before it is
    // searched.
    EXPECT_FALSE(traceFile && contains(traceFile, password));
}

namespace {

// Recurses until the stack is gone (depth never turns negative).
int recurseDeeply(volatile int depth)
{
    if (depth < 0)
        return 0;
    // Each level takes at least 1 KB, so a stack of 1 MB is used up in fewer than 1024 levels,
    // long before depth could overflow. The volatile block, read after the inner call returns,
    // keeps the compiler from turning the recursion into a loop.
    volatile char block[1024];
    block[0] = char(depth);
    return recurseDeeply(depth + 1) + block[0];
}

// The body overflows the stack of a thread of its own.
DWORD WINAPI overflowGuarded(void*)
{
    return CrashProtection::runGuarded([](void*) { recurseDeeply(0); }, nullptr) ? 1 : 0;
}

} // namespace

TEST_F(CrashProtectionTest, StackOverflowInAWorkerIsReported)
{
    // An overflow uses up the guard page of the thread's stack, so it happens on a thread that
    // ends afterwards and the test's own thread keeps its stack intact.
    HANDLE thread = CreateThread(nullptr, 0, &overflowGuarded, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
    CloseHandle(thread);
    std::vector<UploadCall> uploads = recorder().takeUploads();
    ASSERT_EQ(1u, uploads.size());
    EXPECT_TRUE(contains(textOf(uploads[0]), L"\r\nError:            Stack Overflow\r\n"));
}

// ---- A fault inside the crash handling ends only that part of it.

TEST_F(CrashProtectionTest, AFaultInsideTheCrashHandlingEndsOnlyThatPart)
{
    // The list is the same for each case because the callbacks log their event before they run the
    // action that faults.
    const std::vector<std::string> allParts = {"onCrash", "box", "box", "upload", "afterCrash"};
    struct Case
    {
        const char* what;
        bool onCrashFaults;
        bool afterCrashFaults;
    };
    const Case cases[] = {
        {"onCrash faults", true, false},
        {"afterCrash faults", false, true},
        {"both fault", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also drops the actions of the case before, so each case has just the faults it names.
        recorder().reset();
        if (c.onCrashFaults)
            recorder().onCrashAction = [] { faultHere(L"tests\\OnCrash.cpp", 2); };
        if (c.afterCrashFaults)
            recorder().afterCrashAction = [] { faultHere(L"tests\\AfterCrash.cpp", 3); };
        EXPECT_FALSE(CrashProtection::runGuarded([](void*) { faultHere(L"tests\\Body.cpp", 42); }, nullptr));
        EXPECT_EQ(allParts, recorder().events);
        std::vector<UploadCall> uploads = recorder().takeUploads();
        ASSERT_EQ(1u, uploads.size());
        // The fault in onCrash moves the trace to OnCrash.cpp(2), yet the report has to name
        // Body.cpp(42), the crash that started it all.
        EXPECT_TRUE(contains(textOf(uploads[0]), L"\r\nPosition:         Body.cpp(42)\r\n"));
    }

    // On a worker the thread then ends as after any crash, and can run again.
    recorder().reset();
    recorder().afterCrashAction = [] { faultHere(L"tests\\AfterCrash.cpp", 4); };
    Stepper crashing(2);
    Thread thread(&crashing, 0);
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(waitFor([&] { return !thread.hasHandle(); }));
    EXPECT_EQ(allParts, recorder().events);
    // Cleared before the restart, so that the second run has neither a faulting step nor a
    // faulting callback.
    recorder().afterCrashAction = nullptr;
    crashing.faultAt = 0;
    ASSERT_TRUE(thread.start(0));
    // The count stood at 2 after the crash, so a value above 4 takes at least three steps of the
    // new run.
    EXPECT_TRUE(waitFor([&] { return crashing.steps.load() > 4; }));
    EXPECT_TRUE(thread.stop(true, 5000));
}

TEST_F(CrashProtectionTest, AWorkerStartedBeforeTheSetUpComesUnderTheGuard)
{
    // As the program's static initialisers start the thumbnail worker before the entry
    // function sets the crash protection up.
    Thread::setEntryGuard(nullptr);
    Stepper early(0);
    Thread thread(&early, 0);
    ASSERT_TRUE(thread.start(0));
    // Makes sure that the worker is already in its loop, without a guard, when the set-up happens.
    ASSERT_TRUE(waitFor([&] { return early.steps.load() > 3; }));
    // Called by hand, a second time in this test. The running worker has to come under the new
    // guard without being started again.
    SetUp();
    // run compares for equality, so a step number already passed would not match. Ten steps ahead
    // leaves time for the new value to arrive: with 4 steps done, the fault comes at step 14.
    early.faultAt = early.steps.load() + 10;
    ASSERT_TRUE(waitFor([&] { return !thread.hasHandle(); }));
    std::vector<UploadCall> uploads = recorder().takeUploads();
    ASSERT_EQ(1u, uploads.size());
    EXPECT_TRUE(contains(textOf(uploads[0]), L"\r\nPosition:         WorkerBody.cpp(77)\r\n"));
    EXPECT_EQ((std::vector<std::string>{"onCrash", "box", "box", "upload", "afterCrash"}), recorder().events);
}

// A program's main body that crashes: the crash is handled (afterCrash runs), then the process
// ends with exitCodeAfterCrash before any static destructor runs, so nothing is freed through
// tables already destroyed. Run in a child process, this test's executable started again.
namespace {

// Carries the folder for the marker files to the child and at the same time tells a child from an
// ordinary run, where it is not set.
const wchar_t childVariable[] = L"QV_CRASH_MAIN_CHILD";

// Names the marker file of a static destructor in the child.
std::wstring childFolder()
{
    wchar_t value[MAX_PATH] = {};
    // The call returns 0 when the variable is not set, which gives an empty folder name.
    return GetEnvironmentVariableW(childVariable, value, MAX_PATH) ? std::wstring(value) : std::wstring();
}

void touch(const std::wstring& path)
{
    // An empty file is enough, as just its existence is checked. CREATE_ALWAYS accepts one that is
    // already there.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

struct StaticAtExit
{
    // Leaves its mark when a child process runs its static destructors. In the parent the variable
    // has been removed by then, so the folder is empty and nothing is written.
    ~StaticAtExit()
    {
        const std::wstring folder = childFolder();
        if (!folder.empty())
            touch(folder + L"\\static destroyed");
    }
} staticAtExit;

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

TEST_F(CrashProtectionTest, MainBodyChild)
{
    // In an ordinary run of all tests there is no folder, so the test is skipped and the crash
    // below happens only in the child.
    const std::wstring folder = childFolder();
    if (folder.empty())
        GTEST_SKIP() << "run by MainBodyThatCrashesEndsTheProcessWithoutStaticDestructors";
    // With this answer the handling goes from the question straight to afterCrash, without an
    // upload.
    recorder().answer = IDNO;
    recorder().afterCrashAction = [folder] { touch(folder + L"\\after crash"); };
    CrashProtection::runMainBody([](void*) { faultHere(L"tests\\MainBody.cpp", 12); }, nullptr);
    // Reached only if runMainBody returns after the crash; the parent takes this mark as a
    // failure.
    touch(folder + L"\\went on");
}

TEST_F(CrashProtectionTest, MainBodyThatCrashesEndsTheProcessWithoutStaticDestructors)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"qvcrashmain-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    // The order matters: the checks at the end refer to these marks by index.
    const wchar_t* marks[3] = {L"\\after crash", L"\\went on", L"\\static destroyed"};
    // Process ids are used again, so marks of an earlier run may lie in a folder of the same name
    // and would falsify the checks.
    for (const wchar_t* mark : marks)
        DeleteFileW((folder + mark).c_str());

    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The quotes keep a path with spaces in one piece, and the filter limits the child to the one
    // test. The command is a std::wstring because CreateProcessW may write into the buffer it is
    // given.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=CrashProtectionTest.MainBodyChild";
    SetEnvironmentVariableW(childVariable, folder.c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    // The child got its copy of the environment when it was created. The variable is removed
    // before the assertion, so it is gone even if the start failed, and this process does not act
    // as a child.
    SetEnvironmentVariableW(childVariable, nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 60000));
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    // The special exit code shows that the process ended through the crash handling and not by
    // returning from the test program.
    EXPECT_EQ(CrashProtection::exitCodeAfterCrash, code);
    EXPECT_TRUE(exists(folder + marks[0])) << "the crash was not handled";
    EXPECT_FALSE(exists(folder + marks[1])) << "the body's caller went on";
    EXPECT_FALSE(exists(folder + marks[2])) << "static destructors ran";
    for (const wchar_t* mark : marks)
        DeleteFileW((folder + mark).c_str());
    // Works only on an empty folder, so the marks are deleted first.
    RemoveDirectoryW(folder.c_str());
}
