// What the two start-up benchmarks (quorvel2's and quorvel's) share: the reporter keeping each
// run's time, the host's load, the desktop folder filled with items and the bare enumeration
// of them through the shell. Each benchmark program includes it once.
#pragma once

#include "BareListing.h"
#include "ScenarioSession.h"

#include <benchmark/benchmark.h>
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

} // namespace
