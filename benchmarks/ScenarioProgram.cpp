// The real quorvel2 out of process on the desktop stand-in, with 20 and with 1,000 generated
// files on the desktop, side by side in one run:
// - start-up to the first frame, against a plain listing of the same folder in a process of
//   its own (this program started again with --list-desktop, in the same Wine prefix);
// - processor time per second at rest of the program and the helper processes it keeps busy
//   (sound server, wineserver, X server, stand-in, Wine's services), uncovered and covered by a
//   maximised window, against the stand-in alone in the same two cases;
// - frames per second reaching the stand-in while one icon is dragged (counted from the frame
//   bridge's shared header);
// - the program's peak resident memory.
// Times come from the session's /proc (see SessionProcesses.h); run it through tools/bench.
#include "BareListing.h"
#include "ScenarioSession.h"
#include "SessionProcesses.h"
#include "StandInProcess.h"

#include "platform/FrameBridge.h"

#include <benchmark/benchmark.h>
#include <commctrl.h>
#include <ole2.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>

namespace {

// Seconds of each processor-time measurement.
const double restSeconds = 10.0;
// No frame for this long: the program rests (on a loaded machine settling icons can take
// a few seconds a frame).
const DWORD quietMilliseconds = 10000;
const int counts[] = {20, 1000};

HWND shellView = nullptr;

struct Figures
{
    double listing = 0, startUp = 0, toRest = -1, dragFps = 0, peakMb = 0;
    int iconsAtFirstFrame = -1;
    std::map<std::string, double> uncovered, covered;
    std::string threads, coveredThreads, failure;
};
std::map<int, Figures> figures;
std::map<std::string, double> aloneUncovered, aloneCovered;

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

std::map<std::string, double> measureCpu()
{
    const std::vector<session::Process> before = session::list();
    const auto begin = std::chrono::steady_clock::now();
    pumpFor(restSeconds);
    return session::cpuPercent(before, session::list(), secondsSince(begin));
}

// The busiest threads of a process over the measurement, as "name tid: percent" lines.
std::string busiestThreads(int pid, const std::map<int, session::Process>& before)
{
    std::vector<std::pair<double, std::string>> lines;
    for (const auto& now : session::threads(pid)) {
        auto then = before.find(now.first);
        if (then == before.end() || now.second.ticks < then->second.ticks)
            continue;
        const double share = double(now.second.ticks - then->second.ticks) / session::ticksPerSecond / restSeconds * 100;
        if (share > 0)
            lines.push_back({share, now.second.name + " " + std::to_string(now.first)});
    }
    std::sort(lines.rbegin(), lines.rend());
    std::string text;
    for (size_t i = 0; i < lines.size() && i < 6; ++i) {
        char line[160];
        snprintf(line, sizeof line, "      %-28s %6.2f %%\n", lines[i].second.c_str(), lines[i].first);
        text += line;
    }
    return text.empty() ? "      (no thread ran)\n" : text;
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
        windowClass.lpszClassName = L"QuorvelBenchCover";
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, windowClass.lpszClassName, L"Cover", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                 nullptr, windowClass.hInstance, nullptr);
        ShowWindow(window, SW_SHOWMAXIMIZED);
        SetForegroundWindow(window);
        pumpFor(0.5);
    }
    ~Cover()
    {
        DestroyWindow(window);
        pumpFor(0.5);
    }

private:
    HWND window = nullptr;
};

// The frames the program's view handed to the stand-in, from the bridge section's header.
class BridgeFrames
{
public:
    BridgeFrames(DWORD processId, HWND window) : processId(processId), window(window) {}
    ~BridgeFrames() { close(); }
    // Frames written so far; -1 without a section.
    int64_t count()
    {
        // A resize makes a section of a later generation.
        for (uint32_t next = generation + 1; next <= generation + 16; ++next) {
            HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE,
                                             FrameBridge::sectionName(processId, window, next).c_str());
            if (!opened)
                continue;
            close();
            section = opened;
            generation = next;
            header = static_cast<const FrameBridge::Header*>(
                MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof(FrameBridge::Header)));
        }
        return header ? int64_t(*reinterpret_cast<const volatile uint32_t*>(&header->sequence)) : -1;
    }

private:
    void close()
    {
        if (header)
            UnmapViewOfFile(header);
        if (section)
            CloseHandle(section);
        header = nullptr;
        section = nullptr;
    }
    DWORD processId;
    HWND window;
    uint32_t generation = 0;
    HANDLE section = nullptr;
    const FrameBridge::Header* header = nullptr;
};

void fillDesktop(int count)
{
    emptyFolder(desktopFolder());
    for (int i = 0; i < count; ++i)
        writeBytes(desktopFolder() + L"\\item " + std::to_wstring(i) + L".txt", bytesOf("x"));
}

// Waits until the stand-in's icon list has taken in the desktop's new files (it shows at least
// that many items and its count stays the same for a second; at most a minute), so that the program's start does not wait for the
// stand-in's own listing, which a real shell finished long before.
void awaitStandInListing(int files)
{
    const HWND list = shellView ? FindWindowExW(shellView, nullptr, L"SysListView32", nullptr) : nullptr;
    if (!list)
        return;
    const auto begin = std::chrono::steady_clock::now();
    LRESULT last = -1;
    auto lastChange = begin;
    while (secondsSince(begin) < 60.0) {
        pumpFor(0.2);
        const LRESULT now = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
        if (now != last) {
            last = now;
            lastChange = std::chrono::steady_clock::now();
        } else if (now >= files && secondsSince(lastChange) >= 1.0) {
            return;
        }
    }
}

// This program again with --list-desktop: from its start to its end.
double listingProcessSeconds()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(path) + L"\" --list-desktop";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    const auto begin = std::chrono::steady_clock::now();
    if (!CreateProcessW(path, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return -1;
    WaitForSingleObject(info.hProcess, 120000);
    const double seconds = secondsSince(begin);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code == 0 ? seconds : -1;
}

int listDesktop()
{
    OleInitialize(nullptr);
    int count = 0;
    {
        ShellFolder desktop;
        BareListing listing(desktop);
        desktop.enumerate(listing, ShellFolder::itemFlags(false), nullptr, 0);
        count = listing.count;
    }
    OleUninitialize();
    return count > 0 ? 0 : 1;
}

// Both states measured once with the stand-in alone.
void BM_StandInAlone(benchmark::State& state)
{
    for (auto _ : state) {
        aloneUncovered = measureCpu();
        Cover cover;
        pumpFor(1.0);
        aloneCovered = measureCpu();
    }
    state.counters["uncovered %"] = aloneUncovered["total"];
    state.counters["covered %"] = aloneCovered["total"];
}

// The median of three listing processes of the desktop with range(0) files.
void BM_ListingProcess(benchmark::State& state)
{
    const int items = int(state.range(0));
    fillDesktop(items);
    for (auto _ : state) {
        double runs[3];
        for (double& run : runs)
            run = listingProcessSeconds();
        std::sort(runs, runs + 3);
        if (runs[0] < 0) {
            state.SkipWithError("the listing process failed");
            break;
        }
        state.SetIterationTime(runs[1]);
        figures[items].listing = runs[1];
    }
}

// Waits until no frame reached the bridge for quietMilliseconds; the seconds it took, or -1.
double waitForRest(BridgeFrames& frames, DWORD milliseconds)
{
    const auto begin = std::chrono::steady_clock::now();
    int64_t last = frames.count();
    auto lastChange = begin;
    while (secondsSince(begin) * 1000 < milliseconds) {
        pumpFor(0.25);
        const int64_t now = frames.count();
        if (now != last) {
            last = now;
            lastChange = std::chrono::steady_clock::now();
        } else if (secondsSince(lastChange) * 1000 >= quietMilliseconds) {
            return std::chrono::duration<double>(lastChange - begin).count();
        }
    }
    return -1;
}

// Drags the body nearest the middle of the view in an ellipse for five seconds; frames per second.
double dragFramesPerSecond(ProgramProcess& program, BridgeFrames& frames, std::string& why)
{
    Frame frame;
    if (!program.requestFrame(frame, 60000, why))
        return 0;
    const std::vector<std::wstring> files = roomFiles();
    RoomFile room;
    if (files.size() != 1 || !room.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why)) {
        why = "no room file to find an icon in: " + why;
        return 0;
    }
    const float middleX = frame.picture.width / 2.0f, middleY = frame.picture.height / 2.0f;
    float bestX = 0, bestY = 0, best = 1e9f;
    for (const EntityRecord* body : room.itemRecords()) {
        float px = 0, py = 0;
        if (body->category == "SysRecycleBin" || !frame.project(body->x(), body->y(), body->z(), px, py) ||
            px < 150 || py < 150 || px > frame.picture.width - 150 || py > frame.picture.height - 150)
            continue;
        const float distance = std::hypot(px - middleX, py - middleY);
        if (distance < best) {
            best = distance;
            bestX = px;
            bestY = py;
        }
    }
    if (best > 1e8f) {
        why = "no icon inside the view";
        return 0;
    }
    POINT origin = {0, 0};
    ClientToScreen(program.window(), &origin);
    const int x = origin.x + int(bestX), y = origin.y + int(bestY);
    mouseTo(x, y);
    pumpFor(0.3);
    mouseButton(true);
    pumpFor(0.3);
    const int64_t first = frames.count();
    const auto begin = std::chrono::steady_clock::now();
    double angle = 0;
    while (secondsSince(begin) < 5.0) {
        angle += 0.05;
        mouseTo(x + int(100 * std::cos(angle)) - 100, y + int(60 * std::sin(angle)));
        pumpFor(0.016);
    }
    const int64_t last = frames.count();
    const double seconds = secondsSince(begin);
    mouseButton(false);
    mouseTo(origin.x + 2, origin.y + 2);
    if (first < 0 || last < first) {
        why = "no bridge section to count frames in";
        return 0;
    }
    return double(last - first) / seconds;
}

void BM_Program(benchmark::State& state)
{
    const int items = int(state.range(0));
    Figures& result = figures[items];
    fillDesktop(items);
    awaitStandInListing(items);
    for (auto _ : state) {
        resetProgramData();
        ProgramProcess program;
        mouseTo(2, 2);
        const auto begin = std::chrono::steady_clock::now();
        if (!program.start(buildPath(L"bench-program-frame.bmp")) || !program.waitForFirstFrame(600000)) {
            state.SkipWithError("the program showed no frame");
            break;
        }
        result.startUp = secondsSince(begin);
        state.SetIterationTime(result.startUp);
        // The first frame's capture saved the room as it was drawn.
        const std::vector<std::wstring> files = roomFiles();
        RoomFile room;
        std::string why;
        if (files.size() == 1 && room.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why))
            result.iconsAtFirstFrame = int(room.itemRecords().size());
        if (!program.waitForWindow(shellView, 60000)) {
            state.SkipWithError("the program's window did not appear");
            break;
        }
        const int pid = session::findPid("quorvel2.exe");
        BridgeFrames frames(program.id(), program.window());
        result.toRest = waitForRest(frames, 180000);

        std::map<int, session::Process> threadsBefore = session::threads(pid);
        result.uncovered = measureCpu();
        result.threads = busiestThreads(pid, threadsBefore);
        {
            Cover cover;
            pumpFor(1.0);
            threadsBefore = session::threads(pid);
            result.covered = measureCpu();
            result.coveredThreads = busiestThreads(pid, threadsBefore);
        }
        pumpFor(1.0);
        result.dragFps = dragFramesPerSecond(program, frames, why);
        if (result.dragFps <= 0)
            result.failure = why;
        result.peakMb = session::peakMegabytes(pid);
        if (!program.quit(60000))
            program.stop();
    }
    state.counters["start-up s"] = result.startUp;
    state.counters["rest %"] = result.uncovered["total"];
    state.counters["covered %"] = result.covered["total"];
    state.counters["drag fps"] = result.dragFps;
    state.counters["peak MB"] = result.peakMb;
}

double hostLoad()
{
    return atof(session::readProc("loadavg").c_str());
}

double ratio(double a, double b)
{
    return b > 0 ? a / b : 0.0;
}

void row(const char* label, double small, double large, const char* format = "%12.2f")
{
    printf("  %-58s", label);
    printf(format, small);
    printf(format, large);
    printf("\n");
}

void printCpu(const char* title, const std::map<std::string, double>& alone, std::map<std::string, double> Figures::*field)
{
    printf("\n  %s, %% of a core over %.0f s (stand-in alone: %.2f)\n", title, restSeconds,
           alone.count("total") ? alone.at("total") : 0.0);
    for (const char* group : {"program", "sound server", "wineserver", "X server", "stand-in", "other Wine", "total"}) {
        const double base = alone.count(group) ? alone.at(group) : 0.0;
        std::map<std::string, double>& small = figures[counts[0]].*field;
        std::map<std::string, double>& large = figures[counts[1]].*field;
        char label[80];
        snprintf(label, sizeof label, "  %s (alone %.2f)", group, base);
        row(label, small[group], large[group]);
    }
    const double base = alone.count("total") ? alone.at("total") : 0.0;
    row("  above the stand-in alone (target at most 1)", (figures[counts[0]].*field)["total"] - base,
        (figures[counts[1]].*field)["total"] - base);
}

void printSummary(double loadBefore)
{
    const Figures& small = figures[counts[0]];
    const Figures& large = figures[counts[1]];
    printf("\nquorvel2 on the desktop stand-in; host load average (1 minute) before and after: %.1f, %.1f\n",
           loadBefore, hostLoad());
    printf("  %-58s%12s%12s\n", "", "20 files", "1,000 files");
    row("Start-up to the first frame, ms", small.startUp * 1000, large.startUp * 1000, "%12.0f");
    row("Plain listing process, ms", small.listing * 1000, large.listing * 1000, "%12.0f");
    row("Start-up / listing process (target at most 2)", ratio(small.startUp, small.listing),
        ratio(large.startUp, large.listing));
    row("Icons in the first frame's room", small.iconsAtFirstFrame, large.iconsAtFirstFrame, "%12.0f");
    row("Seconds from the first frame to rest (-1: none in 180 s)", small.toRest, large.toRest, "%12.1f");
    printCpu("At rest, uncovered", aloneUncovered, &Figures::uncovered);
    printCpu("At rest, covered by a maximised window", aloneCovered, &Figures::covered);
    row("Frames per second dragging one icon", small.dragFps, large.dragFps, "%12.1f");
    printf("  %-58s%24.2f\n", "Drag frame time 1,000 / 20 files (target at most 1.5)", ratio(small.dragFps, large.dragFps));
    row("Peak resident memory, MB", small.peakMb, large.peakMb, "%12.0f");
    printf("  %-58s%24.2f\n", "Peak memory 1,000 / 20 files (target at most 1.5)", ratio(large.peakMb, small.peakMb));
    for (int count : counts) {
        const Figures& f = figures[count];
        printf("\n  Busiest threads of quorvel2 with %d files at rest, uncovered:\n%s", count, f.threads.c_str());
        printf("  covered:\n%s", f.coveredThreads.c_str());
        if (!f.failure.empty())
            printf("  drag: %s\n", f.failure.c_str());
    }
}

} // namespace

BENCHMARK(BM_StandInAlone)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ListingProcess)->Arg(counts[0])->Arg(counts[1])->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Program)->Arg(counts[0])->Arg(counts[1])->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--list-desktop") == 0)
        return listDesktop();
    benchmark::Initialize(&argc, argv);
    if (session::list().empty()) {
        fprintf(stderr, "no session processes in /proc (QV_SESSION unset?): run it through tools/bench\n");
        return 1;
    }
    OleInitialize(nullptr);
    StandInProcess standIn;
    if (!standIn.start() || !standIn.waitForProgman()) {
        fprintf(stderr, "the desktop stand-in did not start\n");
        return 1;
    }
    shellView = standIn.shellView();
    // The stand-in settles before the first measurement.
    pumpFor(3.0);
    const double loadBefore = hostLoad();
    benchmark::RunSpecifiedBenchmarks();
    printSummary(loadBefore);
    fillDesktop(0);
    OleUninitialize();
    return 0;
}
