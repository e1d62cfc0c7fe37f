// The processes of the benchmark's session, read from Linux's /proc through Wine's Z: drive:
// every process whose environment names the session's folder (QV_SESSION, set by the scripts'
// session: Xvfb, PulseAudio, the wineserver and every Wine program). Gives each one's processor
// time, its threads' times, and a process's peak resident memory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace session {

// Clock ticks per second of /proc's times (USER_HZ, 100 on every Linux of this kind).
const double ticksPerSecond = 100.0;

inline std::string readProc(const std::string& path)
{
    std::string text;
    FILE* file = fopen(("Z:\\proc\\" + path).c_str(), "rb");
    if (!file)
        return text;
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    fclose(file);
    return text;
}

// User plus system ticks from a stat line; its name (in parentheses) may hold spaces.
inline uint64_t statTicks(const std::string& stat)
{
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // After the name: state is field 3, utime field 14, stime field 15.
    const char* p = stat.c_str() + close + 1;
    uint64_t utime = 0, stime = 0;
    for (int field = 3; field <= 15 && *p; ++field) {
        while (*p == ' ')
            ++p;
        if (field == 14)
            utime = strtoull(p, nullptr, 10);
        if (field == 15)
            stime = strtoull(p, nullptr, 10);
        while (*p && *p != ' ')
            ++p;
    }
    return utime + stime;
}

inline std::string firstLine(std::string text)
{
    const size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// This process's Linux process id.
inline int ownPid()
{
    return atoi(readProc("self\\stat").c_str());
}

struct Process
{
    int pid = 0;
    std::string name;
    uint64_t ticks = 0;
};

// The session's processes except this one; empty when QV_SESSION is not set.
inline std::vector<Process> list()
{
    std::vector<Process> found;
    const char* folder = getenv("QV_SESSION");
    if (!folder || !*folder)
        return found;
    const std::string entry = std::string("QV_SESSION=") + folder;
    const int self = ownPid();
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &data);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        const int pid = atoi(data.cFileName);
        if (pid <= 0 || pid == self || std::to_string(pid) != data.cFileName)
            continue;
        const std::string environment = '\0' + readProc(data.cFileName + std::string("\\environ")) + '\0';
        if (environment.find('\0' + entry + '\0') == std::string::npos)
            continue;
        Process process;
        process.pid = pid;
        process.name = firstLine(readProc(data.cFileName + std::string("\\comm")));
        process.ticks = statTicks(readProc(data.cFileName + std::string("\\stat")));
        found.push_back(process);
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return found;
}

// The group a process is counted in.
inline std::string groupOf(const std::string& name)
{
    if (name.compare(0, 8, "quorvel2") == 0)
        return "program";
    if (name == "desktop.exe")
        return "stand-in";
    if (name.compare(0, 10, "wineserver") == 0)
        return "wineserver";
    if (name == "pulseaudio")
        return "sound server";
    if (name == "Xvfb")
        return "X server";
    return "other Wine";
}

// Percent of one core per group (and "total") between two listings taken seconds apart.
inline std::map<std::string, double> cpuPercent(const std::vector<Process>& before, const std::vector<Process>& after,
                                                double seconds)
{
    std::map<std::string, double> percent;
    percent["total"] = 0.0;
    for (const Process& now : after)
        for (const Process& then : before)
            if (then.pid == now.pid && then.name == now.name && now.ticks >= then.ticks) {
                const double share = double(now.ticks - then.ticks) / ticksPerSecond / seconds * 100.0;
                percent[groupOf(now.name)] += share;
                percent["total"] += share;
            }
    return percent;
}

// Each thread's ticks of a process, by thread id, with its name.
inline std::map<int, Process> threads(int pid)
{
    std::map<int, Process> found;
    const std::string folder = std::to_string(pid) + "\\task";
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(("Z:\\proc\\" + folder + "\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        const int tid = atoi(data.cFileName);
        if (tid <= 0)
            continue;
        Process thread;
        thread.pid = tid;
        thread.name = firstLine(readProc(folder + "\\" + data.cFileName + "\\comm"));
        thread.ticks = statTicks(readProc(folder + "\\" + data.cFileName + "\\stat"));
        found[tid] = thread;
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return found;
}

// The first session process of that name; 0 when there is none.
inline int findPid(const std::string& name)
{
    for (const Process& process : list())
        if (process.name == name)
            return process.pid;
    return 0;
}

// Peak resident memory of a process in megabytes (VmHWM); 0 when it cannot be read.
inline double peakMegabytes(int pid)
{
    const std::string status = readProc(std::to_string(pid) + "\\status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0.0 : double(strtoull(status.c_str() + at + 6, nullptr, 10)) / 1024.0;
}

} // namespace session
