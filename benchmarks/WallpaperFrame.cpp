// A room's frame while its wallpaper frame cross-fades to the next picture, against the same
// room's frame with the picture at rest: a room on the engine's device with the program's
// managers and one picture frame of the test package facing the camera; per frame the physics
// step, the scene's and the room's update (the frame's step: the fade drawn into its target,
// the proportions and the material by distance), the room and the scene drawn, presented. Each
// iteration is the 20 frames of a whole fade (its start and end included), the next picture
// loaded beforehand outside the timing as the frame's worker would; the runs at rest time 20
// frames alike. Wall time per frame, with the process's CPU (all threads), and their ratios
// printed.
#include "BenchDevice.h"
#include "DeviceWindow.h"
#include "FileTestFolder.h"
#include "FunctionPackages.h"
#include "RatioReporter.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/FunctionManager.h"
#include "functions/WallpaperInstance.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomMesh.h"

#include "core/Image.h"
#include "core/Timer.h"
#include "platform/ItemIDList.h"
#include "scene/PhysicsManager.h"

#include <benchmark/benchmark.h>
#include <ole2.h>

#include <stdlib.h>

#include <string>
#include <vector>

namespace
{
    typedef DecoManager::Functions::Wallpaper::Instance FrameInstance;

    // One frame: 1/35 s of physics.
    const float frameTime = 1.0f / 35.0f;
    // The frames of one fade at frame factor 1.
    const int fadeFrames = 20;

    void pumpMessages()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    // A 24-bit BMP of width x height with a gradient of the colour.
    bool writePicture(const std::wstring& path, int width, int height, uint8_t r, uint8_t g, uint8_t b)
    {
        uint8_t* pixels = static_cast<uint8_t*>(malloc(size_t(width) * height * 3));
        if (!pixels)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = pixels + (size_t(y) * width + x) * 3;
                const int shade = 64 + (x + y) * 191 / (width + height);
                p[0] = uint8_t(b * shade / 255);
                p[1] = uint8_t(g * shade / 255);
                p[2] = uint8_t(r * shade / 255);
            }
        Image image(pixels, nullptr, width, height, formatColor24);
        const bool written = Image::saveFile(image, String(path.c_str()));
        image.release();
        return written;
    }

    // The room of a window on the engine's device: a data folder of its own with the default
    // packages, the picture-frame test package, two pictures (landscape and portrait) and a
    // frame showing the first, standing 5 units in front of the camera.
    struct WallpaperRoom {
        HWND window = nullptr;
        WinShell::Window* wrapper = nullptr;
        D3D::Device::SwapChain* view = nullptr;
        FileTestFolder data;
        DecoManager* manager = nullptr;
        DecoManager::Package* package = nullptr;
        Room* room = nullptr;
        Decoration* decoration = nullptr;
        FrameInstance* frame = nullptr;
        ItemIDList pictures[2];
        std::string failure;

        bool open()
        {
            // The features of the program's window: user interface, sprites, entities,
            // particles and insects.
            if (!openDeviceWindow(L"QuorvelWallpaperFrame", L"Wallpaper frame", WS_POPUP | WS_VISIBLE, 320, 240,
                                  nullptr, 0x40F, window, wrapper)) {
                failure = "no Direct3D device";
                return false;
            }
            view = D3D::getDevice()->getMainSwapChain();
            EntityManager::PhysicsManager* physics = view->entities->physics;
            physics->init(128, 16, 128, false);
            physics->setGravity(vec3d(0.0f, 0.0f, 9.81f));
            Timer::frameFactor = 1.0f;
            const String folder((data.getPath() + L"\\").c_str());
            manager = new DecoManager(folder);
            manager->loadAll();

            const std::wstring names[2] = {data / L"Landscape.bmp", data / L"Portrait.bmp"};
            if (!writePicture(names[0], 800, 600, 200, 120, 60) || !writePicture(names[1], 600, 800, 60, 120, 200)) {
                failure = "the pictures could not be written";
                return false;
            }
            for (int i = 0; i < 2; ++i)
                pictures[i] = ItemIDList::fromPath(String(names[i].c_str()));
            const String packagePath = folder.concatText(FunctionPackages::wallpaperName).concatText(L".dec");
            if (!FunctionPackages::writeFile(String(FunctionPackages::wallpaperName), packagePath)) {
                failure = "the test package could not be written";
                return false;
            }
            package = new DecoManager::Package(packagePath);
            package->load(view, nullptr, 0);

            // The camera at the origin looking along +z at the frame.
            aimCamera(D3D::Device::device, view->camera, vec3d(0.0f, 0.0f, 0.0f));
            view->makeCurrent();
            room = new Room(String(L"WallpaperFrame"), 1);
            room->getMesh()->create(view, vec3d(0.0f, 0.0f, 3.1f), 1.6f);
            room->getEntityManager()->setDefaultView(view);

            BaseEntityData record;
            record.matrix.m43 = 5.0f;
            record.text = names[0].c_str();
            record.value = FrameInstance::defaultWaitMs;
            decoration = new Decoration(view, room, package, nullptr, &record, 4, false, true, nullptr);
            if (!room->getEntityManager()->getEntities().append(decoration)) {
                delete decoration;
                decoration = nullptr;
                failure = "the frame could not be placed";
                return false;
            }
            frame = static_cast<FrameInstance*>(decoration->getFunctions().findInstance(
                FunctionManager::kindBit(DecoManager::Functions::Wallpaper)));
            if (!frame || frame->current.isEmpty()) {
                failure = "the frame shows no picture";
                return false;
            }
            return true;
        }

        // The window's frame: the physics step, the scene's and the room's update, the room and
        // the scene drawn, presented.
        void run()
        {
            view->entities->physics->stepBy(frameTime);
            view->entities->update();
            room->frameUpdate();
            IDirect3DDevice9* d = D3D::Device::device;
            d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0, 1.0f, 0);
            d->BeginScene();
            room->getMesh()->render(view, false, 0);
            view->entities->render(false, true, true);
            d->EndScene();
            view->present();
            pumpMessages();
        }

        // The picture not shown loaded as the worker loads it, and the change made due.
        void prepareChange()
        {
            const bool first = ItemIDList::isEqual(frame->current.fullList, pictures[0]);
            frame->loader.load(pictures[first ? 1 : 0], frame->pictureSize());
            frame->changeReady.store(1);
        }

        // One whole fade; false when it did not begin and end within its frames.
        bool fade()
        {
            prepareChange();
            const ItemIDList before = frame->current.fullList;
            run();
            if (!frame->isFading())
                return false;
            for (int i = 1; i < fadeFrames; ++i)
                run();
            return !frame->isFading() && ItemIDList::isNotEqual(frame->current.fullList, before);
        }

        ~WallpaperRoom()
        {
            if (room)
                room->getEntityManager()->clear();
            delete room;
            delete package;
            delete manager;
            if (view && view->entities && view->entities->physics)
                view->entities->physics->shutdown();
            closeDeviceWindow(window, wrapper);
        }
    };

    // The room, made on first use and kept for every run.
    WallpaperRoom* scene = nullptr;

    bool ready(benchmark::State& state)
    {
        if (!scene) {
            scene = new WallpaperRoom();
            // The first frames of each kind (first uploads, the fade target) belong to the
            // set-up.
            if (scene->open() && !scene->fade())
                scene->failure = "the frame did not fade in 20 frames";
            for (int i = 0; scene->failure.empty() && i < fadeFrames; ++i)
                scene->run();
        }
        if (!scene->failure.empty()) {
            state.SkipWithError(scene->failure.c_str());
            return false;
        }
        return true;
    }

    void frameCounter(benchmark::State& state)
    {
        state.counters["frame"] = benchmark::Counter(double(state.iterations()) * fadeFrames,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void crossFade(benchmark::State& state)
    {
        if (!ready(state))
            return;
        // Iterations whose fade did not end on the other picture within its frames.
        int missed = 0;
        for (auto _ : state) {
            state.PauseTiming();
            scene->prepareChange();
            const ItemIDList shown = scene->frame->current.fullList;
            waitForDevice(D3D::Device::device);
            state.ResumeTiming();
            for (int i = 0; i < fadeFrames; ++i)
                scene->run();
            state.PauseTiming();
            if (scene->frame->isFading() || ItemIDList::isEqual(scene->frame->current.fullList, shown))
                ++missed;
            state.ResumeTiming();
        }
        if (missed > 0)
            state.SkipWithError("a fade did not run its 20 frames");
        frameCounter(state);
    }

    void atRest(benchmark::State& state)
    {
        if (!ready(state))
            return;
        if (!scene->frame->isAtRest()) {
            state.SkipWithError("the frame is not at rest");
            return;
        }
        for (auto _ : state) {
            state.PauseTiming();
            waitForDevice(D3D::Device::device);
            state.ResumeTiming();
            for (int i = 0; i < fadeFrames; ++i)
                scene->run();
            // The same pauses as the fading runs.
            state.PauseTiming();
            state.ResumeTiming();
        }
        frameCounter(state);
    }

    BENCHMARK(crossFade)->Name("BM_CrossFade_Room")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    BENCHMARK(atRest)->Name("BM_AtRest_Room")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

int main(int argc, char** argv)
{
    // The two kinds of run take turns; the ratio of their medians counts.
    if (!RatioReporter::initializeInTurns(argc, argv))
        return 1;
    // The pictures are shell items, as the program's are.
    const HRESULT ole = OleInitialize(nullptr);
    RatioReporter reporter;
    reporter.runAll();
    delete scene;
    if (SUCCEEDED(ole))
        OleUninitialize();

    reporter.printWallRatios("A room's frame while its wallpaper frame cross-fades to the next picture / the same "
                             "room's frame with the picture at rest (target <= 1.25 in wall time):",
                             "BM_CrossFade_", "BM_AtRest_");
    return 0;
}
