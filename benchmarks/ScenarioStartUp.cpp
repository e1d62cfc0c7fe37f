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
    benchmark::Initialize(&argc, argv);
    OleInitialize(nullptr);
    StandInProcess standIn;
    if (!standIn.start() || !standIn.waitForProgman()) {
        fprintf(stderr, "the desktop stand-in did not start\n");
        return 1;
    }
    shellView = standIn.shellView();
    TimeReporter reporter;
    const double loadBefore = hostLoad();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nHost load average (1 minute) before and after the runs: %.1f, %.1f\n", loadBefore, hostLoad());
    const double items = reporter.time("BM_StartUp_Desktop1000/iterations:3/manual_time");
    const double empty = reporter.time("BM_StartUp_EmptyDesktop/iterations:3/manual_time");
    const double bare = reporter.time("BM_Bare_Enumeration");
    if (items > 0 && empty > 0 && bare > 0) {
        printf("\nStart-up to the first frame with 1,000 items: %.0f ms; bare enumeration: %.1f ms\n", items, bare);
        printf("Start-up / bare enumeration (target at most 2): %.2f\n", items / bare);
        printf("The items' share (%.0f ms) / bare enumeration: %.2f\n", items - empty, (items - empty) / bare);
    }
    fillDesktop(0);
    OleUninitialize();
    return 0;
}
