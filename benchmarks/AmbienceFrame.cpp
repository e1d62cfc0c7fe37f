// A window's frame of a room with the living decorations: snow falling, a hearth with two fire
// sources under its light, butterflies, a teddy bear and a tree hung with balls, one decoration
// of each test package. Per frame the physics step, the view's and the room's update, the room's
// walls, the scene, the insects and the particles drawn, presented. Against the same room with
// the same packages whose kinds were taken out (the same meshes and lights, no flakes, flames,
// butterflies, bear or balls). Wall time per frame, with the process's CPU (all threads), and
// their ratios printed.
#include "BenchDevice.h"
#include "DeviceWindow.h"
#include "FileTestFolder.h"
#include "FunctionPackages.h"
#include "RatioReporter.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoFunctions.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationLight.h"
#include "functions/Fire.h"
#include "functions/FireInstance.h"
#include "functions/SnowInstance.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomMesh.h"

#include "core/Timer.h"
#include "render/Device.h"
#include "render/SwapChain.h"
#include "scene/PhysicsManager.h"

#include <benchmark/benchmark.h>

#include <new>
#include <string>
#include <vector>

namespace
{
    typedef DecoManager::Functions F;

    const float frame = 1.0f / 35.0f;
    // Frames run after the room is filled (the bear lands, the first flakes and flames, shader
    // compiles): they belong to the set-up.
    const int startFrames = 70;

    // The kind of each of FunctionPackages::ambienceNames.
    const F::Kind kinds[5] = {F::Snow, F::Fire, F::Butterflies, F::TeddyBear, F::ChristmasBalls};

    // The thread's messages, as a program's frame loop dispatches them.
    void pumpMessages()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    // The window's part of the view's draw: the room's walls first.
    class RoomFace : public D3D::Device::SwapChain::Interface
    {
    public:
        void renderBegin() override
        {
            if (room)
                room->getMesh()->render(view, false, 0);
        }

        Room* room = nullptr;
        D3D::Device::SwapChain* view = nullptr;
    };

    // The room on the engine's device, the ambience packages loaded twice: as they are, and
    // without their kinds.
    struct AmbienceRoom {
        HWND window = nullptr;
        WinShell::Window* wrapper = nullptr;
        D3D::Device::SwapChain* view = nullptr;
        RoomFace face;
        FileTestFolder data;
        FileTestFolder packages;
        DecoManager* manager = nullptr;
        Room* room = nullptr;
        std::vector<DecoManager::Package*> withKinds, withoutKinds;
        // Which set the room holds: 1 with the kinds, 0 without, -1 none yet.
        int filled = -1;
        std::string failure;

        bool open()
        {
            if (!openDeviceWindow(L"QuorvelAmbienceFrame", L"Ambience frame", WS_POPUP | WS_VISIBLE, 320, 240, &face,
                                  0x40F, window, wrapper)) {
                failure = "no Direct3D device";
                return false;
            }
            view = D3D::getDevice()->getMainSwapChain();
            EntityManager::PhysicsManager* physics = view->entities->physics;
            if (!physics->getSimulator()) {
                physics->init(128, 16, 128, false);
                physics->setGravity(vec3d(0.0f, 0.0f, 9.81f));
            }
            Timer::frameFactor = 1.0f;
            manager = new DecoManager(String((data.getPath() + L"\\").c_str()));
            manager->loadAll();
            // The camera at the room's front looking along +z at its floor (z 8.1).
            Camera& camera = view->camera;
            camera.position = vec3d(0.0f, 0.0f, 0.0f);
            vec3d direction(0.0f, 0.0f, 1.0f);
            camera.setOrientation(&direction, vec3d(0.0f, 1.0f, 0.0f));
            camera.update();
            const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
            camera.updateProjection(Resolution(int(parameters.BackBufferWidth), int(parameters.BackBufferHeight)));
            view->makeCurrent();
            room = new Room(String(L"AmbienceFrame"), 1);
            room->getMesh()->create(view, vec3d(0.0f, 0.0f, 3.1f), 1.6f);
            room->getEntityManager()->setDefaultView(view);
            face.room = room;
            face.view = view;

            const String folder((packages.getPath() + L"\\").c_str());
            if (!FunctionPackages::writeAmbience(folder)) {
                failure = "the ambience packages were not written";
                return false;
            }
            for (int i = 0; i < 5; ++i) {
                const String path = folder.concatText(FunctionPackages::ambienceNames[i]).concatText(L".dec");
                for (bool keep : {true, false}) {
                    DecoManager::Package* package = new DecoManager::Package(path);
                    package->load(view, nullptr, 0);
                    (keep ? withKinds : withoutKinds).push_back(package);
                    if (!package->getFunctions().getDefinition(kinds[i])) {
                        failure = "a package came without its kind";
                        return false;
                    }
                    if (!keep)
                        package->getFunctions().disable(kinds[i]);
                }
            }
            // The hearth burns two sources.
            if (!static_cast<class F::Fire*>(withKinds[1]->getFunctions().getDefinition(F::Fire))->addSource()) {
                failure = "no second fire source";
                return false;
            }
            return true;
        }

        // The room holding one decoration of each package of the set (with or without their
        // kinds), placed on the floor as loaded, every light on.
        bool fill(bool withTheKinds)
        {
            if (filled == int(withTheKinds))
                return true;
            room->getEntityManager()->clear();
            filled = -1;
            const std::vector<DecoManager::Package*>& set = withTheKinds ? withKinds : withoutKinds;
            const bbox3d& box = room->getRoomBox();
            std::vector<Decoration*> placed;
            for (int i = 0; i < 5; ++i) {
                BaseEntityData record;
                record.matrix.m41 = box.min.x + (box.max.x - box.min.x) * (i + 1) / 6.0f;
                record.matrix.m42 = 0.0f;
                record.matrix.m43 = box.max.z;
                record.flags |= 0x8; // snow on
                Decoration* made =
                    new (std::nothrow) Decoration(view, room, set[i], nullptr, &record, 4, false, true, nullptr);
                if (!made || !room->getEntityManager()->getEntities().append(made)) {
                    delete made;
                    failure = "a decoration was not placed";
                    return false;
                }
                placed.push_back(made);
                int index = 0;
                const matrix3d& world = made->worldMatrix;
                if (DecorationLight* light = made->findNearestLight(vec3d(world.m41, world.m42, world.m43), index))
                    light->setPower(1.0f);
            }
            if (withTheKinds && !alive(placed))
                return false;
            for (int i = 0; i < startFrames; ++i)
                run();
            if (withTheKinds && !burning(placed[1]))
                return false;
            filled = int(withTheKinds);
            return true;
        }

        // Every kind made its instance, and snow is on.
        bool alive(const std::vector<Decoration*>& placed)
        {
            for (int i = 0; i < 5; ++i)
                if (!placed[i]->getFunctions().findInstance(FunctionManager::kindBit(kinds[i]))) {
                    failure = "a kind made no instance";
                    return false;
                }
            auto* snow = static_cast<F::Snow::Instance*>(
                placed[0]->getFunctions().findInstance(FunctionManager::kindBit(F::Snow)));
            if (!snow->isOn() || !snow->getEmitter()) {
                failure = "no snow";
                return false;
            }
            return true;
        }

        // Both fire sources burn.
        bool burning(Decoration* hearth)
        {
            auto* fire = static_cast<F::Fire::Instance*>(
                hearth->getFunctions().findInstance(FunctionManager::kindBit(F::Fire)));
            bool both = fire->getObjectCount() == 2;
            for (int i = 0; both && i < 2; ++i)
                both = fire->getObject(i)->emitter != nullptr;
            if (!both)
                failure = "the fire does not burn two sources";
            return both;
        }

        // The window's frame: the physics step, the view's and the room's update, the draw,
        // presented.
        void run()
        {
            view->entities->physics->stepBy(frame);
            view->update(true);
            room->frameUpdate();
            IDirect3DDevice9* d = D3D::Device::device;
            d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0, 1.0f, 0);
            view->render(1, false, false, 0, 0, false, false, false, true);
            view->present();
            pumpMessages();
        }

        ~AmbienceRoom()
        {
            if (room)
                room->getEntityManager()->clear();
            delete room;
            for (DecoManager::Package* package : withKinds)
                delete package;
            for (DecoManager::Package* package : withoutKinds)
                delete package;
            delete manager;
            if (view && view->entities && view->entities->physics)
                view->entities->physics->shutdown();
            if (view)
                view->setInterface(nullptr);
            closeDeviceWindow(window, wrapper);
        }
    };

    AmbienceRoom* scene = nullptr;
    bool opened = false;

    template <bool withTheKinds> void roomFrame(benchmark::State& state)
    {
        if (!scene) {
            scene = new AmbienceRoom();
            opened = scene->open();
        }
        if (!opened || !scene->fill(withTheKinds)) {
            state.SkipWithError(scene->failure.c_str());
            return;
        }
        waitForDevice(D3D::Device::device);
        for (auto _ : state)
            scene->run();
    }

    BENCHMARK_TEMPLATE(roomFrame, true)->Name("BM_Ambience_Frame")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    BENCHMARK_TEMPLATE(roomFrame, false)->Name("BM_Bare_Frame")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

int main(int argc, char** argv)
{
    // The runs with and without the kinds take turns; the ratio of their medians counts.
    if (!RatioReporter::initializeInTurns(argc, argv))
        return 1;
    RatioReporter reporter;
    reporter.runAll();
    delete scene;

    reporter.printWallRatios("A room's frame with snow, two fire sources, butterflies, a teddy bear and a tree with balls "
                             "(update, draw, present) / the same room with the same packages without their kinds "
                             "(target <= 1.25 in wall time):",
                             "BM_Ambience_", "BM_Bare_");
    return 0;
}
