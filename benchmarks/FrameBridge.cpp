// Frames of a 1280x1024 view drawing a simple scene, presented plainly into a top-level window
// of the process and handed over through the frame bridge from a child window of the desktop
// stand-in's view (a read-back a frame or two late and one copy a frame, and the stand-in
// painting it). Starts tools/desktop/desktop.exe of the build folder. Both kinds warm up before
// they are timed, run in turns five times each, in wall time with the process's CPU (all its
// threads); a bridge frame counts only when it was handed to the desktop. The ratios bridge /
// plain are printed at the end.
#include "RatioReporter.h"
#include "StandInProcess.h"

#include "platform/FrameBridge.h"
#include "platform/Window.h"
#include "render/DirectGraphics.h"
#include "render/SwapChain.h"

#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace {

const int kWidth = 1280, kHeight = 1024;
// Frames of each kind before anything is timed: the first frames make the section, the
// read-back ring and the driver's objects.
const int kWarmUpFrames = 40;

struct Setup
{
    StandInProcess standIn;
    HWND plainWindow = nullptr;
    HWND bridgeWindow = nullptr;
    WinShell::Window* plainWrapper = nullptr;
    WinShell::Window* bridgeWrapper = nullptr;
    D3D::Device::SwapChain* plainView = nullptr;
    D3D::Device::SwapChain* bridgeView = nullptr;
    // The bridge section's header, opened beside the view's own mapping, to count the frames
    // handed to the desktop.
    HANDLE section = nullptr;
    const FrameBridge::Header* header = nullptr;
};
Setup setup;

HWND makeWindow(HWND parent)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuorvelBenchFrameBridge";
    RegisterClassW(&windowClass);
    const HWND hWnd = CreateWindowExW(parent ? 0 : WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"bench",
                                      parent ? WS_CHILD : WS_POPUP, 0, 0, kWidth, kHeight, parent, nullptr,
                                      windowClass.hInstance, nullptr);
    if (hWnd)
        ShowWindow(hWnd, SW_SHOWNA);
    return hWnd;
}

void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Clear, 64 coloured rectangles through the pipeline's clear, present; the stand-in's notices
// are the other process's.
void frame(D3D::Device::SwapChain* view, int index)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    view->makeCurrent();
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
    for (int i = 0; i < 64; ++i) {
        const LONG x = (i % 8) * (kWidth / 8), y = (i / 8) * (kHeight / 8);
        const D3DRECT cell = {x + 4, y + 4, x + kWidth / 8 - 4, y + kHeight / 8 - 4};
        d3d->Clear(1, &cell, D3DCLEAR_TARGET, 0xFF000000u | uint32_t((i * 37 + index) & 0xFF) << 8, 1.0f, 0);
    }
    view->present();
    pump();
}

// Frames handed to the desktop so far; 0 without the section.
uint32_t framesHandedOver()
{
    return setup.header ? setup.header->sequence : 0;
}

bool open()
{
    if (!setup.standIn.start(L"/noshellwindow") || !setup.standIn.waitForProgman() ||
        !setup.standIn.shellListView())
        return false;
    setup.plainWindow = makeWindow(nullptr);
    setup.bridgeWindow = makeWindow(setup.standIn.shellListView());
    if (!setup.plainWindow || !setup.bridgeWindow || !DirectGraphics::instance().init())
        return false;
    setup.plainWrapper = new WinShell::Window(WinShell::Window::fromHandle(setup.plainWindow));
    setup.bridgeWrapper = new WinShell::Window(WinShell::Window::fromHandle(setup.bridgeWindow));
    D3D::Device* device = D3D::getDevice();
    if (!device->create(*setup.plainWrapper, nullptr, 0, false))
        return false;
    setup.plainView = device->getMainSwapChain();
    D3D::Device::SwapChainNode* node = device->addSwapChain(*setup.bridgeWrapper, nullptr, 0);
    setup.bridgeView = node ? node->element : nullptr;
    if (!setup.bridgeView || !setup.bridgeView->getSwapChain() || !FrameBridge::hostOf(setup.bridgeWindow))
        return false;
    for (int i = 0; i < kWarmUpFrames; ++i) {
        frame(setup.plainView, i);
        frame(setup.bridgeView, i);
    }
    // The view's first section (generation 1): the window keeps its size.
    setup.section = OpenFileMappingW(FILE_MAP_READ, FALSE,
                                     FrameBridge::sectionName(GetCurrentProcessId(), setup.bridgeWindow, 1).c_str());
    setup.header = setup.section ? static_cast<const FrameBridge::Header*>(
                                       MapViewOfFile(setup.section, FILE_MAP_READ, 0, 0, sizeof(FrameBridge::Header)))
                                 : nullptr;
    return setup.header != nullptr;
}

void close()
{
    if (setup.header)
        UnmapViewOfFile(setup.header);
    if (setup.section)
        CloseHandle(setup.section);
    if (D3D::getDevice()->isCreated())
        D3D::getDevice()->releaseAll();
    delete setup.plainWrapper;
    delete setup.bridgeWrapper;
    if (setup.bridgeWindow)
        DestroyWindow(setup.bridgeWindow);
    if (setup.plainWindow)
        DestroyWindow(setup.plainWindow);
    setup.standIn.close();
}

// Frames of the view; "screen" is the share of them that reached the desktop's window (every
// plain present does).
void presentFrames(benchmark::State& state, D3D::Device::SwapChain* view, bool bridge)
{
    if (!view) {
        state.SkipWithError("no device or no desktop stand-in");
        return;
    }
    int index = 0;
    const uint32_t before = framesHandedOver();
    for (auto _ : state)
        frame(view, ++index);
    // Frames still in flight count once they arrive, after the timed loop.
    for (int i = 0; i < 50 && bridge && framesHandedOver() - before < uint32_t(state.iterations()); ++i) {
        Sleep(10);
        pump();
    }
    const double reached = bridge ? double(framesHandedOver() - before) : double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["screen"] = reached / double(state.iterations());
}

void BM_Plain_Present1280x1024(benchmark::State& state)
{
    presentFrames(state, setup.plainView, false);
}
BENCHMARK(BM_Plain_Present1280x1024)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->MeasureProcessCPUTime();

void BM_Bridge_Present1280x1024(benchmark::State& state)
{
    presentFrames(state, setup.bridgeView, true);
}
BENCHMARK(BM_Bridge_Present1280x1024)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->MeasureProcessCPUTime();

// Keeps the share of frames that reached the screen per run.
class BridgeReporter : public RatioReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto found = run.counters.find("screen");
            if (!run.error_occurred && found != run.counters.end() && found->second.value > 0)
                screen[run.benchmark_name()] = found->second.value;
        }
        RatioReporter::ReportRuns(runs);
    }

    // Wall time per frame that reached the screen, bridge / plain.
    void printScreenRatios() const
    {
        printf("\nWall time per frame reaching the screen, bridge / plain (target <= 1.3):\n");
        for (const auto& entry : wallTimes) {
            const std::string prefix = "BM_Bridge_";
            if (entry.first.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string rest = entry.first.substr(prefix.size());
            auto plain = wallTimes.find("BM_Plain_" + rest);
            auto bridgeShare = screen.find(entry.first);
            auto plainShare = screen.find("BM_Plain_" + rest);
            if (plain == wallTimes.end() || bridgeShare == screen.end() || plainShare == screen.end() ||
                plain->second <= 0)
                continue;
            printf("  %-30s %6.2f\n", rest.c_str(),
                   (entry.second / bridgeShare->second) / (plain->second / plainShare->second));
        }
    }

    std::map<std::string, double> screen;
};

} // namespace

int main(int argc, char** argv)
{
    if (!RatioReporter::initializeInTurns(argc, argv))
        return 1;
    if (!open()) {
        fprintf(stderr, "frame bridge: no device, or the desktop stand-in did not offer the bridge\n");
        setup.plainView = setup.bridgeView = nullptr;
    }
    BridgeReporter reporter;
    reporter.runAll();
    close();
    reporter.printWallRatios("Bridge frame time / plain present time:", "BM_Bridge_", "BM_Plain_");
    reporter.printScreenRatios();
    return 0;
}
