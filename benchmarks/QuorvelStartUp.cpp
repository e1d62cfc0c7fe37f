// Start-up of the previous desktop (quorvel) on the desktop stand-in until its first frame, with
// 1,000 desktop items and with an empty desktop, each on a fresh data folder, against a bare
// enumeration of the 1,000 items through the shell (names and attributes). Prints start-up /
// enumeration (target at most 2), the items' share (start-up with them minus start-up without)
// / enumeration, and the host's load average, which the start-up times follow. Run it through
// tools/bench (it empties the session's desktop folder).
#include "StandInProcess.h"
#include "StartUpRuns.h"

#include <benchmark/benchmark.h>
#include <ole2.h>
#include <stdio.h>

#include <chrono>
#include <map>
#include <string>

namespace {

const wchar_t quorvelKey[] = L"Software\\Quorvel";

// From the process start to the first frame written by the program's frame hook; the program
// then ends, outside the measured time.
void startUp(benchmark::State& state, int items)
{
    fillDesktop(items);
    ProgramProcess program(L"programs/quorvel/quorvel.exe", L"Quorvel Window Class");
    wchar_t temporary[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temporary);
    for (auto _ : state) {
        // A fresh key and data folder: no stored layout, English chosen, the tutorial closed.
        RegDeleteTreeW(HKEY_CURRENT_USER, quorvelKey);
        resetProgramData(quorvelKey, true);
        const int32_t closed = 0;
        RegSetKeyValueW(HKEY_CURRENT_USER, quorvelKey, L"MiniTutorial", REG_BINARY, &closed, 4);
        const auto begin = std::chrono::steady_clock::now();
        if (!program.start(std::wstring(temporary) + L"QuorvelStartUpFrame.bmp") ||
            !program.waitForFirstFrame(300000)) {
            state.SkipWithError("the program showed no frame");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        // Through the program's exit when it answers, else ended by its process id.
        if (!program.waitForWindow(shellView, 30000) || !program.quit(60000))
            program.stop();
    }
}

void BM_StartUp_Desktop1000(benchmark::State& state)
{
    startUp(state, itemCount);
}

void BM_StartUp_EmptyDesktop(benchmark::State& state)
{
    startUp(state, 0);
}

} // namespace

BENCHMARK(BM_Bare_Enumeration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp_Desktop1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp_EmptyDesktop)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runStartUps(argc, argv);
}
