// Frames of a 1280x1024 view drawing a simple scene, presented plainly into a top-level window
// of the process and handed over through the frame bridge from a child window of the desktop
// stand-in's view (one read-back and one copy a frame, and the stand-in painting it). Starts
// tools/desktop/desktop.exe of the build folder; the ratio bridge / plain is printed at the end.
#include "RatioReporter.h"

#include "platform/FrameBridge.h"
#include "platform/Window.h"
#include "render/DirectGraphics.h"
#include "render/SwapChain.h"

#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <windows.h>

#include <string>

namespace {

const int kWidth = 1280, kHeight = 1024;

struct Setup
{
    PROCESS_INFORMATION standIn = {};
    HANDLE quit = nullptr;
    HWND plainWindow = nullptr;
    HWND bridgeWindow = nullptr;
    WinShell::Window* plainWrapper = nullptr;
    WinShell::Window* bridgeWrapper = nullptr;
    D3D::Device::SwapChain* plainView = nullptr;
    D3D::Device::SwapChain* bridgeView = nullptr;
};
Setup setup;

HWND findListView(DWORD process)
{
    struct Search
    {
        DWORD process;
        HWND found;
    } search = {process, nullptr};
    EnumWindows(
        [](HWND hWnd, LPARAM lParam) {
            auto s = reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(hWnd, &owner);
            if (owner != s->process || !IsWindowVisible(hWnd))
                return TRUE;
            const HWND defView = FindWindowExW(hWnd, nullptr, L"SHELLDLL_DefView", nullptr);
            s->found = defView ? FindWindowExW(defView, nullptr, L"SysListView32", L"FolderView") : nullptr;
            return s->found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool startStandIn(HWND& listView)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program = path;
    program = program.substr(0, program.find_last_of(L"\\/")) + L"\\..\\tools\\desktop\\desktop.exe";
    const std::wstring quitName = L"QuorvelBenchDesktopQuit" + std::to_wstring(GetCurrentProcessId());
    setup.quit = CreateEventW(nullptr, TRUE, FALSE, quitName.c_str());
    std::wstring line = L"\"" + program + L"\" /noshellwindow /quitevent:" + quitName;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &setup.standIn))
        return false;
    for (int tries = 0; tries < 300 && !listView; ++tries) {
        Sleep(100);
        listView = findListView(setup.standIn.dwProcessId);
    }
    return listView != nullptr;
}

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

bool open()
{
    HWND listView = nullptr;
    if (!startStandIn(listView))
        return false;
    setup.plainWindow = makeWindow(nullptr);
    setup.bridgeWindow = makeWindow(listView);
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
    return setup.bridgeView && setup.bridgeView->getSwapChain() && FrameBridge::hostOf(setup.bridgeWindow);
}

void close()
{
    if (D3D::getDevice()->isCreated())
        D3D::getDevice()->releaseAll();
    delete setup.plainWrapper;
    delete setup.bridgeWrapper;
    if (setup.bridgeWindow)
        DestroyWindow(setup.bridgeWindow);
    if (setup.plainWindow)
        DestroyWindow(setup.plainWindow);
    if (setup.quit) {
        SetEvent(setup.quit);
        if (setup.standIn.hProcess && WaitForSingleObject(setup.standIn.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(setup.standIn.hProcess, 1);
        CloseHandle(setup.quit);
    }
    if (setup.standIn.hProcess) {
        CloseHandle(setup.standIn.hProcess);
        CloseHandle(setup.standIn.hThread);
    }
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
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Frames of the view, as frames per second.
void presentFrames(benchmark::State& state, D3D::Device::SwapChain* view)
{
    if (!view) {
        state.SkipWithError("no device or no desktop stand-in");
        return;
    }
    int index = 0;
    for (auto _ : state)
        frame(view, ++index);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Plain_Present1280x1024(benchmark::State& state)
{
    presentFrames(state, setup.plainView);
}
BENCHMARK(BM_Plain_Present1280x1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Bridge_Present1280x1024(benchmark::State& state)
{
    presentFrames(state, setup.bridgeView);
}
BENCHMARK(BM_Bridge_Present1280x1024)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    if (!open()) {
        fprintf(stderr, "frame bridge: no device, or the desktop stand-in did not offer the bridge\n");
        setup.plainView = setup.bridgeView = nullptr;
    }
    RatioReporter reporter;
    reporter.runAll();
    close();
    reporter.printRatios("Bridge frame time / plain present time (target <= 1.3):", "BM_Bridge_", "BM_Plain_");
    return 0;
}
