// The timed start-up log.
#include "core/StartupSteps.h"

#include "core/DebugLog.h"

#include <windows.h>
#include <psapi.h>
#include <stdint.h>

namespace {

// Writes timed start-up lines, measuring each step from the counter value kept here. openLog sets
// it first, and every logged step then moves it on, so a step's time runs from the previous logged
// step.
LARGE_INTEGER lastStep = {};

// Milliseconds since the process was created; 0 when the times cannot be read.
double sinceCreation()
{
    FILETIME created, exited, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0.0;
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts units of 100 ns, so 10000 of them make one millisecond.
    const uint64_t start = (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    const uint64_t current = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return current > start ? double(current - start) / 10000.0 : 0.0;
}

unsigned megabytes(SIZE_T bytes)
{
    // Whole megabytes, rounded down.
    return unsigned(bytes >> 20);
}

} // namespace

void StartupSteps::openLog(const wchar_t* variable)
{
    DebugLog::openFromEnvironment(variable);
    QueryPerformanceCounter(&lastStep);
}

void StartupSteps::step(const wchar_t* name)
{
    if (!DebugLog::isOpen())
        return;
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const double stepMs = frequency.QuadPart ? double(now.QuadPart - lastStep.QuadPart) * 1000.0 / double(frequency.QuadPart) : 0.0;
    // Taken before the memory query and the write, so their cost counts toward the next step.
    lastStep = now;
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    DebugLog::write(L"Start-up: %s at %.0f ms (+%.0f), working set %u MB, peak %u MB\r\n", name, sinceCreation(),
                    stepMs, megabytes(memory.WorkingSetSize), megabytes(memory.PeakWorkingSetSize));
}

void StartupSteps::stepOnce(int& done, const wchar_t* name)
{
    if (done)
        return;
    // Set even while the log is closed, so a step passed then is not logged later.
    done = 1;
    step(name);
}
