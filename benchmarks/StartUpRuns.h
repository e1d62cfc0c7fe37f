// What the two start-up benchmarks (quorvel2's and quorvel's) share: the reporter keeping each
// run's time, the host's load, the desktop folder filled with items, the bare enumeration of
// them through the shell, and the runs with their summary. Each benchmark program includes it
// once.
#pragma once

#include "BareListing.h"
#include "ScenarioSession.h"
#include "StandInProcess.h"

#include <benchmark/benchmark.h>
#include <ole2.h>
#include <stdio.h>

#include <map>
#include <string>

namespace {

// Console output, and the wall-clock time of each run kept by name.
class TimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const char* name) const
    {
        const auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> times;
};

const int itemCount = 1000;
HWND shellView = nullptr;

// The host's load average over the last minute (Wine maps the host's root to Z:); -1 when it
// cannot be read. The start-up times grow with it.
double hostLoad()
{
    FILE* file = fopen("Z:\\proc\\loadavg", "r");
    double load = -1.0;
    if (file) {
        if (fscanf(file, "%lf", &load) != 1)
            load = -1.0;
        fclose(file);
    }
    return load;
}

void fillDesktop(int count)
{
    emptyFolder(desktopFolder());
    for (int i = 0; i < count; ++i)
        writeBytes(desktopFolder() + L"\\item " + std::to_wstring(i) + L".txt", bytesOf("x"));
}

void BM_Bare_Enumeration(benchmark::State& state)
{
    fillDesktop(itemCount);
    ShellFolder desktop;
    int count = 0;
    for (auto _ : state) {
        BareListing listing(desktop);
        desktop.enumerate(listing, ShellFolder::itemFlags(false), nullptr, 0);
        benchmark::DoNotOptimize(listing.attributes);
        count = listing.count;
    }
    state.counters["items"] = count;
}

// The benchmarks on the desktop stand-in, then the start-up with 1,000 items against the bare
// enumeration and the items' share; the benchmark program's main.
int runStartUps(int argc, char** argv)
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

} // namespace
