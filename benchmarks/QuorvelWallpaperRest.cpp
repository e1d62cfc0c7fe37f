// A following wallpaper frame of the previous desktop at rest on the registry watch (every
// Windows version but 7): processor time of the process for 10 s while the watcher waits for a
// change and the main thread ticks the frame at the idle loop's pace (every 100 ms). Target:
// under 1 % of a core (the "core_percent" counter).
#include "workspace/Wallpaper.h"

#include "PhysicsScene.h"

#include <benchmark/benchmark.h>

#include <ole2.h>

namespace {

const DWORD restMilliseconds = 10000;

WallpaperWatcher::Branch registryWatch()
{
    return WallpaperWatcher::registryBranch;
}

uint64_t processTime()
{
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0;
    const uint64_t k = uint64_t(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime;
    const uint64_t u = uint64_t(user.dwHighDateTime) << 32 | user.dwLowDateTime;
    return k + u;
}

void FollowingFrameAtRest(benchmark::State& state)
{
    CoInitialize(nullptr);
    PhysicsScene scene;
    scene.scene.physics = &scene.manager;
    Wallpaper::watchBranch = registryWatch;
    {
        Wallpaper frame(&scene.scene, ItemIDList(), 2, String(L"bench"), nullptr);
        frame.setFollowWindows(true);
        for (auto _ : state) {
            const uint64_t before = processTime();
            const DWORD start = GetTickCount();
            while (GetTickCount() - start < restMilliseconds) {
                frame.tick();
                Sleep(100);
            }
            const double seconds = double(GetTickCount() - start) / 1000.0;
            // FILETIME counts 100 ns.
            state.counters["core_percent"] = double(processTime() - before) / 1e7 / seconds * 100.0;
        }
    }
    Wallpaper::watchBranch = WallpaperWatcher::branchForSystem;
    scene.scene.physics = nullptr;
    CoUninitialize();
}

BENCHMARK(FollowingFrameAtRest)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
