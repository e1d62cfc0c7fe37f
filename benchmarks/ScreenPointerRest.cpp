// Processor use of a shown screen pointer: the ring's worker animates its window for 10 s
// while the main thread only waits for messages, beside the same wait without a pointer and
// with the ring hidden (its worker's ticks without the painting). The counter cpu_percent is
// the share of one core the process used; the target is under 1.
#include "interface/ScreenPointer.h"

#include <benchmark/benchmark.h>
#include <windows.h>

namespace {

const DWORD measuredMilliseconds = 10000;

uint64_t processTime()
{
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto ticks = [](const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    return ticks(kernel) + ticks(user);
}

HWND makeOwner()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuorvelPointerBenchmark";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300,
                           nullptr, nullptr, windowClass.hInstance, nullptr);
}

// The main thread's share: pumps its own messages, one wait per 100 ms.
double restFor(DWORD milliseconds)
{
    const DWORD start = timeGetTime();
    const uint64_t used = processTime();
    MSG message;
    while (timeGetTime() - start < milliseconds) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
    return double(processTime() - used) / (double(timeGetTime() - start) * 10000.0) * 100.0;
}

// The reference: the owner window open, no pointer.
void BM_IdleOwner(benchmark::State& state)
{
    static const HWND owner = makeOwner();
    for (auto _ : state)
        state.counters["cpu_percent"] = restFor(measuredMilliseconds);
    (void)owner;
}

void runPointer(benchmark::State& state, bool shown)
{
    static const HWND owner = makeOwner();
    for (auto _ : state) {
        ScreenPointer pointer(owner, intvec2d(200, 150), 96, 3, RGB(255, 0, 0), true, false);
        if (!pointer.thread.start(0)) {
            state.SkipWithError("the pointer's thread did not start");
            return;
        }
        for (int i = 0; i < 200 && !pointer.getWindow(); i++)
            Sleep(5);
        if (!pointer.getWindow()) {
            state.SkipWithError("the ring window was not made");
            return;
        }
        pointer.show(shown);
        const float phase = pointer.getPhase();
        state.counters["cpu_percent"] = restFor(measuredMilliseconds);
        // The ring really animated during the measurement.
        state.counters["animated"] = pointer.getPhase() != phase ? 1 : 0;
        pointer.stop();
    }
}

void BM_ShownPointer(benchmark::State& state)
{
    runPointer(state, true);
}

void BM_HiddenPointer(benchmark::State& state)
{
    runPointer(state, false);
}

} // namespace

BENCHMARK(BM_IdleOwner)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShownPointer)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HiddenPointer)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
