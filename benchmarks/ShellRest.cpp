// Processor use of the resting program: the main thread's frames (message pump, frame timer,
// one window's standby) for 10 s while the window rests, and while a full-screen window
// covers it, with the Direct3D device open (QV_NO_DEVICE set: without it), beside a loop of
// nothing but message waits. The counter cpu_percent is the share of one core the process
// used; the target is under 1.
#include "shell/Processing.h"
#include "shell/Standby.h"

#include "core/Timer.h"
#include "platform/Window.h"
#include "render/DirectGraphics.h"

#include <benchmark/benchmark.h>
#include <windows.h>

#include <cstdlib>

namespace {

const DWORD measuredMilliseconds = 10000;

uint64_t processTime()
{
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto ticks = [](const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    return ticks(kernel) + ticks(user);
}

// A hidden window with the device, as the program has while it runs; false when Direct3D is
// missing.
bool openDevice()
{
    static WinShell::Window* wrapper = nullptr;
    if (wrapper)
        return true;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuorvelRestBenchmark";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 640, 480, nullptr,
                                        nullptr, windowClass.hInstance, nullptr);
    if (!window || !DirectGraphics::instance().init())
        return false;
    wrapper = new WinShell::Window(WinShell::Window::fromHandle(window));
    return D3D::getDevice()->create(*wrapper, nullptr, 0x40F, false);
}

void runFrames(benchmark::State& state, bool covered)
{
    const bool device = getenv("QV_NO_DEVICE") ? false : openDevice();
    Standby::probes = Standby::systemProbes;
    if (covered)
        Standby::probes.isCovered = [](Window*) { return true; };
    Processing processing;
    Standby standby(nullptr, nullptr);
    for (auto _ : state) {
        const DWORD start = timeGetTime();
        const uint64_t used = processTime();
        int frames = 0;
        while (timeGetTime() - start < measuredMilliseconds) {
            processing.pumpMessages();
            getTimer().update();
            standby.step();
            standby.skipFrame();
            ++frames;
        }
        const double wall = double(timeGetTime() - start) * 10000.0;
        state.counters["cpu_percent"] = double(processTime() - used) / wall * 100.0;
        state.counters["frames"] = frames;
        state.counters["device"] = device ? 1 : 0;
    }
    Standby::probes = Standby::systemProbes;
}

// The floor to compare with: nothing but one message wait per 100 ms.
void BM_MessageWaitOnly(benchmark::State& state)
{
    for (auto _ : state) {
        const DWORD start = timeGetTime();
        const uint64_t used = processTime();
        while (timeGetTime() - start < measuredMilliseconds)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        state.counters["cpu_percent"] = double(processTime() - used) / (double(timeGetTime() - start) * 10000.0) * 100.0;
    }
}

void BM_RestingWindow(benchmark::State& state)
{
    runFrames(state, false);
}

void BM_CoveredWindow(benchmark::State& state)
{
    runFrames(state, true);
}

} // namespace

BENCHMARK(BM_MessageWaitOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestingWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoveredWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
