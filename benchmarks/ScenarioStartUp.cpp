// Start-up of quorvel2 on the desktop stand-in until its first frame, with 1,000 desktop items
// and with an empty desktop, each on an empty data folder, against a bare enumeration of the
// 1,000 items through the shell (names and attributes). Prints start-up / enumeration (target
// at most 2), the items' share (start-up with them minus start-up without) / enumeration, and
// the host's load average, which the start-up times follow.
#include "StandInProcess.h"
#include "StartUpRuns.h"

#include <benchmark/benchmark.h>
#include <ole2.h>
#include <stdio.h>

#include <chrono>
#include <map>
#include <string>

namespace {

// From the process start to the first frame written by the program's frame hook; the program
// then ends, outside the measured time.
void startUp(benchmark::State& state, int items)
{
    fillDesktop(items);
    ProgramProcess program;
    for (auto _ : state) {
        resetProgramData();
        const auto begin = std::chrono::steady_clock::now();
        if (!program.start(buildPath(L"bench-startup-frame.bmp")) || !program.waitForFirstFrame(300000)) {
            state.SkipWithError("the program showed no frame");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        // Through the program's exit when it answers, else ended by its process id.
        if (!program.waitForWindow(shellView, 10000) || !program.quit(20000))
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
