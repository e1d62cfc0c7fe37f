// The exception guard: faults inside a guarded call end the call, not the process; inner
// handlers are asked first, guards nest, and the guard works again and again on any thread.
#include "core/ExceptionGuard.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Functions that fault, raise or simply return are run through ExceptionGuard::call, with
// recordException as the filter and a Seen as its context. The Seen carries the filter's answer in
// and what the filter saw out: 1 ends the guarded call with false, 0 passes the exception to the
// next guard outwards. The single, repeated and threaded tests share the faultCases table, while
// each call gets its own Seen, so the threads have just the atomic counter to update together.
volatile int* volatile nullTarget = nullptr;
// Volatile so that the compiler cannot work out the division beforehand; storing the quotient in a
// volatile keeps the division from being removed as unused.
volatile int zeroDivisor = 0;
volatile int divisionResult = 0;

void writeThroughNull(void*) { *nullTarget = 1; }
void divideByZero(void*) { divisionResult = 7 / zeroDivisor; }
// The exception code travels in the pointer value itself; nothing is read through it.
void raiseCode(void* code) { RaiseException(static_cast<DWORD>(reinterpret_cast<uintptr_t>(code)), 0, 0, nullptr); }
// Such an exception may not be resumed where it was raised, so the guard can handle it only by
// leaving the call.
void raiseNoncontinuable(void*) { RaiseException(0xE0001234u, EXCEPTION_NONCONTINUABLE, 0, nullptr); }
void setFlag(void* flag) { *static_cast<int*>(flag) = 1; }

// What a filter saw, and its answer.
struct Seen
{
    DWORD code = 0;
    int calls = 0;
    // 1 handles the exception, 0 declines it.
    int answer = 1;
    // Optional. Two Seen objects can point to the same list, which then shows the order in which
    // their filters were asked.
    std::vector<std::string>* order = nullptr;
    const char* name = "";
};

int recordException(EXCEPTION_POINTERS* pointers, void* context)
{
    Seen* seen = static_cast<Seen*>(context);
    // The code is copied out because the exception record is valid only while the filter runs.
    seen->code = pointers->ExceptionRecord->ExceptionCode;
    ++seen->calls;
    if (seen->order)
        seen->order->push_back(seen->name);
    return seen->answer;
}

struct FaultCase
{
    const char* name;
    ExceptionGuard::Function function;
    void* argument;
    DWORD code;
};

// For RaiseException the same number appears twice, once as the argument to raise and once as the
// code the filter should see.
const FaultCase faultCases[] = {
    {"null write", &writeThroughNull, nullptr, EXCEPTION_ACCESS_VIOLATION},
    {"integer division by zero", &divideByZero, nullptr, EXCEPTION_INT_DIVIDE_BY_ZERO},
    {"RaiseException", &raiseCode, reinterpret_cast<void*>(uintptr_t(0xC000034E)), 0xC000034Eu},
    {"noncontinuable RaiseException", &raiseNoncontinuable, nullptr, 0xE0001234u},
};

} // namespace

TEST(ExceptionGuard, FaultEndsTheCallAndTheFilterSeesItsCode)
{
    for (const FaultCase& c : faultCases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        EXPECT_FALSE(ExceptionGuard::call(c.function, c.argument, &recordException, &seen));
        EXPECT_EQ(c.code, seen.code);
        // One exception must ask the filter once, not again while the call is being left.
        EXPECT_EQ(1, seen.calls);
    }
}

TEST(ExceptionGuard, NullFilterHandlesEveryException)
{
    // Without a filter nobody can decline, so the fault ends the call as if the answer had been 1.
    EXPECT_FALSE(ExceptionGuard::call(&writeThroughNull, nullptr, nullptr, nullptr));
}

TEST(ExceptionGuard, NormalReturnIsTrueAndTheFilterIsNotCalled)
{
    int flag = 0;
    Seen seen;
    EXPECT_TRUE(ExceptionGuard::call(&setFlag, &flag, &recordException, &seen));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(0, seen.calls);
}

// A fault after a thousand handled ones is still caught: each jump out of a dispatch leaves
// the thread's handler state as it was.
TEST(ExceptionGuard, GuardsAgainAfterManyFaults)
{
    int handled = 0;
    for (int i = 0; i < 1000; ++i) {
        // Cycles through the four faults, 250 rounds of each in 1000.
        const FaultCase& c = faultCases[i % 4];
        Seen seen;
        if (!ExceptionGuard::call(c.function, c.argument, &recordException, &seen) && seen.code == c.code)
            ++handled;
    }
    EXPECT_EQ(1000, handled);
    // The system's own guarded probes still work after all those jumps.
    EXPECT_TRUE(IsBadWritePtr(reinterpret_cast<void*>(GetModuleHandleW(nullptr)), 1));
}

namespace {

// innerResult starts as true and afterInner as 0, so a changed value proves that the inner call
// returned and that the code after it ran.
struct Nested
{
    Seen inner;
    int afterInner = 0;
    bool innerResult = true;
};

void callInnerGuard(void* argument)
{
    Nested* nested = static_cast<Nested*>(argument);
    nested->innerResult = ExceptionGuard::call(&writeThroughNull, nullptr, &recordException, &nested->inner);
    nested->afterInner = 1;
}

} // namespace

TEST(ExceptionGuard, DeclinedExceptionGoesToTheOuterGuard)
{
    std::vector<std::string> order;
    Nested nested;
    // The inner filter declines, so the search goes on to the outer guard, whose default answer of
    // 1 ends callInnerGuard as a whole.
    nested.inner.answer = 0;
    nested.inner.order = &order;
    nested.inner.name = "inner";
    Seen outer;
    outer.order = &order;
    outer.name = "outer";
    EXPECT_FALSE(ExceptionGuard::call(&callInnerGuard, &nested, &recordException, &outer));
    EXPECT_EQ((std::vector<std::string>{"inner", "outer"}), order);
    // The outer guard left the inner call's frame behind.
    EXPECT_EQ(0, nested.afterInner);
}

TEST(ExceptionGuard, InnerGuardThatHandlesHidesTheExceptionFromTheOuter)
{
    Nested nested;
    Seen outer;
    // Here the inner filter keeps its default answer of 1. The inner call returns false,
    // callInnerGuard runs to its end, and the outer call sees a normal return.
    EXPECT_TRUE(ExceptionGuard::call(&callInnerGuard, &nested, &recordException, &outer));
    EXPECT_FALSE(nested.innerResult);
    EXPECT_EQ(1, nested.afterInner);
    EXPECT_EQ(1, nested.inner.calls);
    EXPECT_EQ(0, outer.calls);
}

namespace {

void probeReadOnlyPage(void* result)
{
    // Raises an access violation inside the system, which handles it there.
    *static_cast<BOOL*>(result) = IsBadWritePtr(reinterpret_cast<void*>(GetModuleHandleW(nullptr)), 1);
}

} // namespace

// The system's handler sits deeper in the stack than the guard, so it has to be asked first. A
// guard that saw exceptions ahead of such handlers would count a call here and break the probe.
TEST(ExceptionGuard, ExceptionHandledInsideTheCallDoesNotReachTheGuard)
{
    BOOL bad = FALSE;
    Seen seen;
    EXPECT_TRUE(ExceptionGuard::call(&probeReadOnlyPage, &bad, &recordException, &seen));
    EXPECT_TRUE(bad);
    EXPECT_EQ(0, seen.calls);
}

namespace {

struct ThreadFaults
{
    // Atomic because four threads increment the one counter.
    std::atomic<int>* handled;
    int rounds;
};

DWORD WINAPI faultRepeatedly(void* argument)
{
    ThreadFaults* faults = static_cast<ThreadFaults*>(argument);
    for (int i = 0; i < faults->rounds; ++i) {
        const FaultCase& c = faultCases[i % 4];
        Seen seen;
        // Failures show up as a missing count, which the main thread checks once the threads have
        // ended.
        if (!ExceptionGuard::call(c.function, c.argument, &recordException, &seen) && seen.code == c.code)
            ++*faults->handled;
    }
    return 0;
}

} // namespace

TEST(ExceptionGuard, GuardsOnSeveralThreadsAtOnce)
{
    std::atomic<int> handled{0};
    ThreadFaults faults = {&handled, 200};
    HANDLE threads[4];
    for (HANDLE& thread : threads) {
        thread = CreateThread(nullptr, 0, &faultRepeatedly, &faults, 0, nullptr);
        ASSERT_NE(nullptr, thread);
    }
    // Waits for all four threads, up to 30 seconds. They work with faults and handled on this
    // function's stack, so they have to finish before it returns.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(4, threads, TRUE, 30000));
    for (HANDLE thread : threads)
        CloseHandle(thread);
    EXPECT_EQ(4 * 200, handled.load());
}
