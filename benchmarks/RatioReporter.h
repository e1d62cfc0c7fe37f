// Console output as usual, plus the ratio of two benchmarks' CPU times for every pair of
// runs whose names differ only in a prefix (BM_String_Find against BM_WString_Find), the
// mean and median of repeated runs included. Frame benchmarks, whose work runs on the
// driver's threads too, are timed in wall time with the whole process's CPU
// (UseRealTime, MeasureProcessCPUTime) and compare both (printWallRatios).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Takes the library's options from the command line; false on an argument it does not know.
    static bool initialize(int& argc, char** argv)
    {
        benchmark::Initialize(&argc, argv);
        return !benchmark::ReportUnrecognizedArguments(argc, argv);
    }

    // As initialize, for two kinds of run that take turns, five of each, reported by their
    // mean and median (a machine busy for a while slows both alike); arguments given come
    // after these and win.
    static bool initializeInTurns(int argc, char** argv)
    {
        std::vector<char*> arguments{argv[0], const_cast<char*>("--benchmark_repetitions=5"),
                                     const_cast<char*>("--benchmark_enable_random_interleaving=true"),
                                     const_cast<char*>("--benchmark_report_aggregates_only=true")};
        arguments.insert(arguments.end(), argv + 1, argv + argc);
        int count = int(arguments.size());
        arguments.push_back(nullptr);
        return initialize(count, arguments.data());
    }

    // Runs the selected benchmarks through this reporter.
    void runAll()
    {
        benchmark::RunSpecifiedBenchmarks(this);
        benchmark::Shutdown();
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // A ratio of spreads says nothing about speed.
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean" &&
                                       run.aggregate_name != "median"))
                continue;
            times[run.benchmark_name()] = run.GetAdjustedCPUTime();
            wallTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "title", then one line "label<rest> ratio" for each run named prefix<rest>
    // that has a run named otherPrefix<rest>.
    void printRatios(const char* title, const std::string& prefix, const std::string& otherPrefix,
                     const char* label = "") const
    {
        printf("\n%s\n", title);
        for (const auto& entry : times) {
            if (entry.first.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string rest = entry.first.substr(prefix.size());
            auto other = times.find(otherPrefix + rest);
            if (other == times.end() || other->second <= 0)
                continue;
            printf("  %s%-20s %6.2f\n", label, rest.c_str(), entry.second / other->second);
        }
    }

    // Prints "title", then one line "label<rest> wall ratio, CPU ratio" for each run named
    // prefix<rest> that has a run named otherPrefix<rest>: wall time, and the process's CPU
    // time (all threads) where the runs measured it.
    void printWallRatios(const char* title, const std::string& prefix, const std::string& otherPrefix,
                         const char* label = "") const
    {
        printf("\n%s\n  %s%-20s %8s %8s\n", title, label, "", "wall", "CPU");
        for (const auto& entry : wallTimes) {
            if (entry.first.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string rest = entry.first.substr(prefix.size());
            auto other = wallTimes.find(otherPrefix + rest);
            auto cpu = times.find(entry.first);
            auto otherCpu = times.find(otherPrefix + rest);
            if (other == wallTimes.end() || other->second <= 0 || otherCpu == times.end() || otherCpu->second <= 0)
                continue;
            printf("  %s%-20s %8.2f %8.2f\n", label, rest.c_str(), entry.second / other->second,
                   cpu->second / otherCpu->second);
        }
    }

    std::map<std::string, double> times;
    std::map<std::string, double> wallTimes;
};
