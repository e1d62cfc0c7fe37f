// Worker threads: start, stop and join, restart, handle hygiene, the shared entry.
#include "core/Thread.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A worker whose body is a lambda; counts its calls.
class Worker : public Thread::Method {
public:
    explicit Worker(std::function<int(Thread*, int)> body) : body(std::move(body)) {}
    // The result steers the thread's loop: non-zero asks for another call, zero ends the worker.
    // The counter rises before the body runs, so a test that sees calls > 0 knows the call has
    // begun, not that it has finished.
    int run(Thread* thread, int parameter) override {
        ++calls;
        return body(thread, parameter);
    }
    // Written by the worker and read by the test's thread without a lock, so it has to be atomic.
    std::atomic<int> calls{0};

private:
    std::function<int(Thread*, int)> body;
};

// Polls until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, DWORD milliseconds = 5000) {
    DWORD start = GetTickCount();
    while (!condition()) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 0x20 milliseconds.
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(1);
    }
    return true;
}

// One entry of the system's handle list (SystemExtendedHandleInformation).
struct HandleEntry {
    // The fields are laid over the system's buffer, so their order and widths must stay as they
    // are. The pointer-sized ones make an entry 28 bytes in a 32-bit build and 40 in a 64-bit one.
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG access;
    USHORT creatorBackTraceIndex;
    USHORT typeIndex;
    ULONG attributes;
    ULONG reserved;
};

// Handles of this process from the system's handle list; -1 when it cannot be read.
long countListedHandles() {
    typedef LONG(WINAPI * QuerySystemInformation)(ULONG, void*, ULONG, ULONG*);
    // The function is looked up at run time, and a missing export gives null and so -1.
    auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr)
        return -1;
    const ULONG systemExtendedHandleInformation = 64;
    const LONG infoLengthMismatch = static_cast<LONG>(0xC0000004);
    std::vector<char> buffer(1 << 16);
    LONG status;
    ULONG needed = 0;
    // The list covers the whole system and can grow between two calls, so the buffer is doubled
    // from 64 KiB until the call no longer reports it as too short.
    while ((status = query(systemExtendedHandleInformation, buffer.data(),
                           static_cast<ULONG>(buffer.size()), &needed)) == infoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status != 0)
        return -1;
    ULONG_PTR entries = reinterpret_cast<const ULONG_PTR*>(buffer.data())[0];
    // Two pointer-sized values come before the entries: the number of entries and a reserved one.
    auto list = reinterpret_cast<const HandleEntry*>(buffer.data() + 2 * sizeof(ULONG_PTR));
    long count = 0;
    for (ULONG_PTR i = 0; i < entries; ++i) {
        // The list holds the handles of all processes, so those of others are skipped.
        if (list[i].processId == GetCurrentProcessId())
            ++count;
    }
    return count;
}

// Open handles of this process; -1 when neither way of counting works. Wine answers
// GetProcessHandleCount with 0, but keeps the system's handle list.
long handleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0)
        return static_cast<long>(count);
    return countListedHandles();
}

}  // namespace

TEST(Thread, WorkerAskedToStopWhileBusyStopsAndIsJoined) {
    std::atomic<bool> inRun{false};
    Worker worker([&](Thread*, int) {
        // The flag is true just while a call is sleeping, so finding it true after the stop would
        // mean that the worker was not joined.
        inRun = true;
        Sleep(20);
        inRun = false;
        return 1;
    });
    Thread thread(&worker, 0);
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(waitFor([&] { return inRun.load(); }));

    EXPECT_TRUE(thread.stop(true, 2000));
    EXPECT_FALSE(inRun.load());
    EXPECT_FALSE(thread.hasHandle());
    int calls = worker.calls;
    // The pause is longer than two 20 ms calls, so a worker that was still looping would raise the
    // counter.
    Sleep(50);
    EXPECT_EQ(calls, worker.calls.load());
}

// A worker resting in Thread::sleep between steps is woken by the stop instead of finishing
// its sleep; both the waiting stop and terminate return long before the sleep would end.
TEST(Thread, StopWakesAWorkerSleepingBetweenSteps) {
    for (bool viaTerminate : {false, true}) {
        SCOPED_TRACE(viaTerminate ? "terminate" : "stop");
        Worker worker([](Thread*, int) {
            // This is the thread class's own sleep, which a stop request can interrupt. The Win32
            // Sleep used in other bodies runs to its end.
            Thread::sleep(20000);
            return 1;
        });
        Thread thread(&worker, 0);
        ASSERT_TRUE(thread.start(0));
        ASSERT_TRUE(waitFor([&] { return worker.calls > 0; }));
        // The counter rises before the body is entered, so this gives the worker time to get into
        // its sleep.
        Sleep(50);
        const DWORD start = GetTickCount();
        if (viaTerminate)
            thread.terminate();
        else
            EXPECT_TRUE(thread.stop(true, 10000));
        // The bound is half of the 20 second sleep, so a stop that waited the sleep out would fail
        // here.
        EXPECT_LT(GetTickCount() - start, 10000u);
        EXPECT_FALSE(thread.hasHandle());
        // The body returned 1, so it was the stop request that prevented a second call.
        EXPECT_EQ(1, worker.calls.load());
    }
}

TEST(Thread, StopWithoutWaitLetsTheWorkerEndByItself) {
    Worker worker([](Thread*, int) {
        Sleep(5);
        return 1;
    });
    Thread thread(&worker, 0);
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(waitFor([&] { return worker.calls > 0; }));
    // Without waiting, true means that the request was made, not that the worker is gone. The
    // handle is given up later, which the polling below observes.
    EXPECT_TRUE(thread.stop(false, 0));
    EXPECT_TRUE(waitFor([&] { return !thread.hasHandle(); }));
}

TEST(Thread, StopOfThreadNeverStartedSucceedsAtOnce) {
    Worker worker([](Thread*, int) { return 0; });
    Thread thread(&worker, 0);
    EXPECT_FALSE(thread.hasHandle());
    // With no worker there is nothing to wait for. If the call waited all the same, INFINITE would
    // hang the test.
    EXPECT_TRUE(thread.stop(true, INFINITE));
    EXPECT_TRUE(thread.stop(false, 0));
    EXPECT_EQ(0, worker.calls.load());
}

TEST(Thread, StartOnRunningThreadStartsNoSecondWorker) {
    std::atomic<DWORD> firstId{0};
    std::atomic<int> otherIds{0};
    Worker worker([&](Thread*, int) {
        DWORD expected = 0;
        DWORD id = GetCurrentThreadId();
        // The first call stores its id. Later exchanges fail and load the stored id into expected,
        // so the same thread compares equal. With 7 stored, a call from thread 9 finds 7 and is
        // counted.
        if (!firstId.compare_exchange_strong(expected, id) && expected != id)
            ++otherIds;
        Sleep(1);
        return 1;
    });
    Thread thread(&worker, 0);
    ASSERT_TRUE(thread.start(0));
    // Starting a running thread reports success but creates nothing, also with another priority.
    // The wait for more than ten calls gives a second worker the chance to show itself.
    EXPECT_TRUE(thread.start(0));
    EXPECT_TRUE(thread.start(-1));
    ASSERT_TRUE(waitFor([&] { return worker.calls > 10; }));
    EXPECT_TRUE(thread.stop(true, 2000));
    EXPECT_EQ(0, otherIds.load());
}

TEST(Thread, BodyReturningZeroEndsThreadWhichCanStartAgain) {
    std::atomic<int> seenParameter{0};
    Worker worker([&](Thread*, int parameter) {
        seenParameter = parameter;
        return 0;
    });
    Thread thread(&worker, 42);
    ASSERT_TRUE(thread.start(0));
    // Nobody calls stop here: hasHandle() must turn false once the worker has ended by itself.
    ASSERT_TRUE(waitFor([&] { return !thread.hasHandle(); }));
    EXPECT_EQ(1, worker.calls.load());
    EXPECT_EQ(42, seenParameter.load());

    // The same object can be started again with its original parameter. The counter belongs to the
    // worker object and goes on, hence 2.
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(waitFor([&] { return !thread.hasHandle(); }));
    EXPECT_EQ(2, worker.calls.load());
}

TEST(Thread, RestartAfterStopRunsTheBodyAgain) {
    Worker worker([](Thread*, int) {
        Sleep(1);
        return 1;
    });
    Thread thread(&worker, 0);
    for (int round = 0; round < 3; ++round) {
        // Taken before the start, so a higher count proves that the body ran in this round. A stop
        // request left over from the round before would keep it from running.
        int before = worker.calls;
        ASSERT_TRUE(thread.start(0));
        ASSERT_TRUE(waitFor([&] { return worker.calls > before; })) << "round " << round;
        ASSERT_TRUE(thread.stop(true, 2000));
    }
}

TEST(Thread, TimedOutStopIsReportedAndTerminateJoinsWithoutKilling) {
    // A manual-reset event that holds the worker inside its call. The body waits at most 10
    // seconds, so a failing test cannot block for good.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> callFinished{false};
    Worker worker([&](Thread*, int) {
        WaitForSingleObject(release, 10000);
        callFinished = true;
        return 1;
    });
    Thread thread(&worker, 0);
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(waitFor([&] { return worker.calls > 0; }));

    // The worker is still blocked after 50 ms, so stop reports false. The handle has to be kept,
    // because the later join needs it.
    EXPECT_FALSE(thread.stop(true, 50));
    EXPECT_TRUE(thread.hasHandle());

    // The event is set before terminate(), which waits for the current call to finish. In the
    // other order it would sit out the body's 10 second limit.
    SetEvent(release);
    thread.terminate();
    EXPECT_FALSE(thread.hasHandle());
    EXPECT_TRUE(callFinished.load());  // the call ran to its end
    EXPECT_EQ(1, worker.calls.load());
    // Closed after the join, because the worker waits on this handle.
    CloseHandle(release);
}

TEST(Thread, DestructorWaitsForRunningWorker) {
    std::atomic<bool> inRun{false};
    Worker worker([&](Thread*, int) {
        inRun = true;
        Sleep(10);
        inRun = false;
        return 1;
    });
    auto thread = std::make_unique<Thread>(&worker, 0);
    ASSERT_TRUE(thread->start(0));
    ASSERT_TRUE(waitFor([&] { return inRun.load(); }));
    // The destructor has to join the worker: its body refers to inRun and to the worker object,
    // both locals of this test.
    thread.reset();
    EXPECT_FALSE(inRun.load());
    int calls = worker.calls;
    Sleep(30);
    EXPECT_EQ(calls, worker.calls.load());
}

TEST(Thread, WorkerMayDeleteItsThreadInItsLastCall) {
    std::atomic<bool> deleted{false};
    Worker worker([&](Thread* self, int) {
        // The destructor runs on the worker's own thread here, so it must not wait for that thread
        // to end. After this call the loop may not touch the object again, not even to store its
        // result.
        delete self;
        deleted = true;
        return 0;
    });
    // A raw pointer, because the worker deletes the object. The test does not use it after the
    // start.
    Thread* thread = new Thread(&worker, 0);
    ASSERT_TRUE(thread->start(0));
    EXPECT_TRUE(waitFor([&] { return deleted.load(); }));
    Sleep(20);  // the worker ends without touching the deleted Thread
    EXPECT_EQ(1, worker.calls.load());
}

TEST(Thread, StopWithWaitFromInsideTheWorkerDoesNotDeadlock) {
    std::atomic<int> answer{-1};
    Worker worker([&](Thread* self, int) {
        // Waiting for itself would never end, so the call has to return false at once. The request
        // still counts: the body returns 1 and yet is called just one time.
        answer = self->stop(true, INFINITE) ? 1 : 0;
        return 1;
    });
    Thread thread(&worker, 0);
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(waitFor([&] { return !thread.hasHandle(); }));
    EXPECT_EQ(0, answer.load());
    EXPECT_EQ(1, worker.calls.load());
}

TEST(Thread, PriorityIsSetBeforeTheFirstCall) {
    struct Case {
        int priority;
        int expected;
    } cases[] = {{0, THREAD_PRIORITY_NORMAL},
                 {THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_BELOW_NORMAL},
                 {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_LOWEST}};
    for (const Case& c : cases) {
        // The start value is none of the expected priorities, so a body that did not run cannot
        // pass.
        std::atomic<int> seen{999};
        Worker worker([&](Thread*, int) {
            seen = GetThreadPriority(GetCurrentThread());
            return 0;
        });
        Thread thread(&worker, 0);
        // The worker reads its priority in its first and only call, so a priority set after the
        // thread began to run could come too late.
        ASSERT_TRUE(thread.start(c.priority));
        ASSERT_TRUE(waitFor([&] { return !thread.hasHandle(); }));
        EXPECT_EQ(c.expected, seen.load()) << "priority " << c.priority;
    }
}

TEST(Thread, WorkerRunsWithOleInitialised) {
    std::atomic<HRESULT> again{E_FAIL};
    Worker worker([&](Thread*, int) {
        HRESULT hr = OleInitialize(nullptr);
        again = hr;
        // S_FALSE also counts as success, and each successful OleInitialize needs its own
        // OleUninitialize. Without it the thread would keep an extra reference.
        if (SUCCEEDED(hr))
            OleUninitialize();
        return 0;
    });
    Thread thread(&worker, 0);
    ASSERT_TRUE(thread.start(0));
    ASSERT_TRUE(waitFor([&] { return !thread.hasHandle(); }));
    EXPECT_EQ(S_FALSE, again.load());  // already initialised on this thread
}

namespace {
// The guard is a plain function pointer and cannot capture anything, so it passes its findings
// through globals.
std::atomic<DWORD> guardThreadId{0};
std::atomic<int> guardCallsInside{-1};
std::atomic<Worker*> guardedWorker{nullptr};

void recordingGuard(void (*body)(Thread*), Thread* thread) {
    guardThreadId = GetCurrentThreadId();
    // Runs the worker loop on the current thread and returns when the loop has ended, so the
    // counter read afterwards includes all its calls.
    body(thread);
    guardCallsInside = guardedWorker.load()->calls.load();
}
}  // namespace

TEST(Thread, EntryGuardWrapsTheWorkerLoop) {
    std::atomic<DWORD> bodyThreadId{0};
    Worker worker([&](Thread*, int) {
        bodyThreadId = GetCurrentThreadId();
        // The counter is raised before the body runs, so the calls see 1, 2 and 3, and the third
        // returns 0.
        return worker.calls < 3 ? 1 : 0;
    });
    // Must be set before the thread starts, because the guard dereferences it without a check.
    guardedWorker = &worker;
    Thread::setEntryGuard(&recordingGuard);
    Thread thread(&worker, 0);
    bool started = thread.start(0);
    bool ended = waitFor([&] { return !thread.hasHandle(); });
    // The guard is shared by all threads and is removed before the assertions, which may leave the
    // test early and would pass it on to later tests.
    Thread::setEntryGuard(nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(ended);
    EXPECT_EQ(3, guardCallsInside.load());
    EXPECT_EQ(bodyThreadId.load(), guardThreadId.load());
    EXPECT_NE(GetCurrentThreadId(), guardThreadId.load());
}

TEST(Thread, ManyWorkersStartAndEndWithoutLeakingHandles) {
    Worker busy([](Thread*, int) {
        Sleep(1);
        return 1;
    });
    Worker once([](Thread*, int) { return 0; });
    // Warm up: the first workers load OLE and its process-wide objects.
    for (int i = 0; i < 4; ++i) {
        Thread warm(&busy, 0);
        ASSERT_TRUE(warm.start(0));
        ASSERT_TRUE(warm.stop(true, 5000));
    }
    // Taken after the warm-up, so the handles that OLE keeps for the process are already part of
    // it.
    long before = handleCount();
    if (before <= 0)
        GTEST_SKIP() << "this system counts no handles";

    const int count = 200;
    {
        std::vector<std::unique_ptr<Thread>> threads;
        for (int i = 0; i < count; ++i) {
            // Odd indexes loop until they are stopped, even ones end after one call. The stops
            // below therefore meet running workers as well as finished ones, and must succeed for
            // both.
            threads.push_back(std::make_unique<Thread>(i % 2 ? &busy : &once, i));
            ASSERT_TRUE(threads.back()->start(0)) << "worker " << i;
        }
        for (auto& thread : threads)
            EXPECT_TRUE(thread->stop(true, 10000));
        for (auto& thread : threads)
            EXPECT_FALSE(thread->hasHandle());
    }
    // The inner block has destroyed the Thread objects by now. The count must match exactly, so a
    // single handle left by any of the 200 workers fails the test.
    EXPECT_EQ(before, handleCount());

    // Workers that end by themselves are reaped by their Thread without a stop.
    {
        std::vector<std::unique_ptr<Thread>> threads;
        for (int i = 0; i < count; ++i) {
            threads.push_back(std::make_unique<Thread>(&once, i));
            ASSERT_TRUE(threads.back()->start(0));
        }
        for (auto& thread : threads)
            EXPECT_TRUE(waitFor([&] { return !thread->hasHandle(); }));
    }
    EXPECT_EQ(before, handleCount());
}

namespace {
uintptr_t failingCreate(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*) {
    // Zero is how _beginthreadex, whose signature this function has, reports failure.
    return 0;
}
}  // namespace

TEST(Thread, StartFailureIsReported) {
    Worker worker([](Thread*, int) { return 0; });
    Thread thread(&worker, 0);
    Thread::setCreateFunction(&failingCreate);
    bool started = thread.start(THREAD_PRIORITY_LOWEST);
    bool handleAfterFailure = thread.hasHandle();
    // The replacement applies to all threads, so it is taken back before the checks; the results
    // were saved for that reason.
    Thread::setCreateFunction(nullptr);

    EXPECT_FALSE(started);
    EXPECT_FALSE(handleAfterFailure);
    // After a failed start the object must behave like one that was not started. A half-set
    // running state would make this wait endless.
    EXPECT_TRUE(thread.stop(true, INFINITE));
    EXPECT_EQ(0, worker.calls.load());
    // The same Thread starts normally afterwards.
    ASSERT_TRUE(thread.start(0));
    EXPECT_TRUE(waitFor([&] { return !thread.hasHandle(); }));
    EXPECT_EQ(1, worker.calls.load());
}
