// The previous desktop at rest, out of process on the desktop stand-in, with the session's
// desktop as it is and with 100 icons: processor time of its process for 10 s idle (nothing
// moves, the desktop in view) and 10 s asleep (a maximised window in front). Target: under 1 %
// of a core in both. Times come from the session's /proc
// (see SessionProcesses.h); run it through tools/bench.
#include "ScenarioSession.h"
#include "SessionProcesses.h"
#include "StandInProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

const double restSeconds = 10.0;

double secondsSince(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Waits, keeping this thread's windows answering.
void pumpFor(double seconds)
{
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
        const double left = seconds - secondsSince(begin);
        if (left <= 0)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(left * 1000) + 1, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// The program's ticks in the session's listing; 0 when it is not listed.
uint64_t programTicks(int pid)
{
    for (const session::Process& process : session::list())
        if (process.pid == pid)
            return process.ticks;
    return 0;
}

// Percent of one core the program used over restSeconds.
double programPercent(int pid)
{
    const uint64_t before = programTicks(pid);
    const auto begin = std::chrono::steady_clock::now();
    pumpFor(restSeconds);
    const uint64_t after = programTicks(pid);
    return after >= before ? double(after - before) / session::ticksPerSecond / secondsSince(begin) * 100.0 : -1.0;
}

// A maximised top-level window in front, as a user's program covering the desktop.
class Cover
{
public:
    Cover()
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = L"QuorvelRestCover";
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, windowClass.lpszClassName, L"Cover", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                 nullptr, windowClass.hInstance, nullptr);
        ShowWindow(window, SW_SHOWMAXIMIZED);
        SetForegroundWindow(window);
        pumpFor(1.0);
    }
    ~Cover() { DestroyWindow(window); }

private:
    HWND window = nullptr;
};

// The stored layout: its value count and a digest of the icons' values.
std::pair<uint32_t, uint32_t> storedLayout()
{
    HKEY key = nullptr;
    std::pair<uint32_t, uint32_t> layout(0, 0);
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvel", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return layout;
    DWORD size = sizeof layout.first;
    RegQueryValueExW(key, L"Icon Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&layout.first), &size);
    uint8_t bytes[2048];
    for (uint32_t i = 1; i <= layout.first && i < 1000; ++i) {
        wchar_t name[16];
        wsprintfW(name, L"Icon %03u", i);
        size = sizeof bytes;
        if (RegQueryValueExW(key, name, nullptr, nullptr, bytes, &size) == ERROR_SUCCESS)
            for (DWORD b = 0; b < size; ++b)
                layout.second = layout.second * 31u + bytes[b];
    }
    RegCloseKey(key);
    return layout;
}

// Waits until the program saved a layout of at least count icons that stays the same for two
// seconds (it saves when everything rests); false after two minutes.
bool layoutRests(uint32_t count)
{
    const auto begin = std::chrono::steady_clock::now();
    std::pair<uint32_t, uint32_t> last(0, 0);
    while (secondsSince(begin) < 120.0) {
        pumpFor(2.0);
        const std::pair<uint32_t, uint32_t> now = storedLayout();
        if (now.first >= count && now == last)
            return true;
        last = now;
    }
    return false;
}

void BM_QuorvelAtRest(benchmark::State& state)
{
    const int items = int(state.range(0));
    for (int i = 0; i < items; ++i)
        writeBytes(desktopFolder() + L"\\rest item " + std::to_wstring(i) + L".txt", bytesOf("x"));
    struct Tidy
    {
        int items;
        ~Tidy()
        {
            for (int i = 0; i < items; ++i)
                DeleteFileW((desktopFolder() + L"\\rest item " + std::to_wstring(i) + L".txt").c_str());
        }
    } tidy{items};
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quorvel");
    StandInProcess standIn;
    if (!standIn.start() || !standIn.waitForProgman()) {
        state.SkipWithError("the desktop stand-in did not start");
        return;
    }
    resetProgramData(L"Software\\Quorvel", true);
    ProgramProcess program(L"programs/quorvel/quorvel.exe", L"Quorvel Window Class");
    wchar_t temporary[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temporary);
    if (!program.start(std::wstring(temporary) + L"QuorvelRestFrame.bmp") || !program.waitForFirstFrame(60000)) {
        state.SkipWithError("the program did not draw");
        return;
    }
    const int pid = session::findPid("quorvel.exe");
    if (!pid) {
        state.SkipWithError("the program is not in the session's listing (run through tools/bench)");
        return;
    }
    // The room rests 1.5 s before the loop goes idle; then it saves its layout.
    pumpFor(3.0);
    if (!layoutRests(uint32_t(items))) {
        state.SkipWithError("the icons did not come to rest");
        program.stop();
        return;
    }
    double idle = 0, asleep = 0;
    for (auto _ : state) {
        idle = programPercent(pid);
        Cover cover;
        asleep = programPercent(pid);
    }
    state.counters["idle %"] = idle;
    state.counters["asleep %"] = asleep;
    state.counters["icons"] = double(storedLayout().first);
    program.quit(30000);
}

} // namespace

BENCHMARK(BM_QuorvelAtRest)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
