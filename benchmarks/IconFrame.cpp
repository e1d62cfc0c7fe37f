// A window's frame with 500 desktop icons, while they fall and settle and once they all sleep:
// a room's folder model on a folder of 500 files, each item an icon whose body is a decoration
// of the default file package; per frame the physics step, the scene's and the room's update
// (the icons' included) as the window's frame does them, the scene's draw, presented. Against
// a bare frame of the same work: the library's world built from the icons' bodies (shapes,
// masses, places, materials) and stepped the same, then the same stored meshes drawn as the
// icons look (lit with their materials and textures, each picture projected from its icon's
// projector and blended) at every body's place, presented. The icons' window is a child of
// the desktop stand-in's view, as the program's is, so its frames reach the screen through the
// frame bridge; the bare frame presents plainly into a top-level window of the process. Wall
// time per frame, with the process's CPU (all threads), and their ratios printed.
#include "BareBullet.h"
#include "BenchDevice.h"
#include "DeviceWindow.h"
#include "FileTestFolder.h"
#include "RatioReporter.h"
#include "StandInProcess.h"

#include "decorations/DecoManager.h"
#include "decorations/Decoration.h"
#include "functions/IconProjectionInstance.h"
#include "items/FileImageManager.h"
#include "items/IconManager.h"
#include "items/IconManagerIcon.h"
#include "items/Raster.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomMesh.h"
#include "rooms/RoomSettings.h"
#include "shell/WindowManager.h"

#include "core/Timer.h"
#include "platform/FrameBridge.h"
#include "platform/Window.h"
#include "render/Device.h"
#include "render/DirectGraphics.h"
#include "scene/CollisionBody.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"
#include "scene/SubEntity.h"

#include <benchmark/benchmark.h>
#include <math.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    const int iconCount = 500;
    // One frame: 1/35 s, which the physics manager advances three times as fast in three
    // sub-steps.
    const float frame = 1.0f / 35.0f;
    // Frames after which the settling runs put the icons back at their first places.
    const int settlingFrames = 35;
    // Frames at most that let every icon come to rest before the runs at rest.
    const int restFrames = 35 * 60;
    // Icon-manager updates at most that load the items' pictures before the runs.
    const int pictureFrames = 1000;

    // The thread's messages, as a program's frame loop dispatches them.
    void pumpMessages()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    // The room of a window on the engine's device with the program's managers: the default
    // packages in a data folder of its own, a new room over a folder of iconCount files, each
    // shown by the room's icon manager as an icon with a body.
    struct IconRoom {
        StandInProcess standIn;
        HWND window = nullptr;
        WinShell::Window* wrapper = nullptr;
        // The bare frame's top-level window, which it presents into.
        HWND plainWindow = nullptr;
        D3D::Device::SwapChain* view = nullptr;
        FileTestFolder data;
        FileTestFolder files;
        Room* room = nullptr;
        // Each icon's body and where it started.
        std::vector<Decoration*> bodies;
        std::vector<matrix3d> starts;
        // Why the room could not be opened.
        std::string failure;

        // False when there is no device or not every item got a body.
        bool open()
        {
            if (!standIn.start(L"/noshellwindow") || !standIn.waitForProgman() || !standIn.shellListView()) {
                failure = "no desktop stand-in";
                return false;
            }
            WNDCLASSW windowClass = {};
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"QuorvelIconFrame";
            RegisterClassW(&windowClass);
            window = CreateWindowExW(0, windowClass.lpszClassName, L"Icon frame", WS_CHILD | WS_VISIBLE, 0, 0, 320,
                                     240, standIn.shellListView(), nullptr, windowClass.hInstance, nullptr);
            plainWindow = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"Bare frame", WS_POPUP, 0, 0,
                                          320, 240, nullptr, nullptr, windowClass.hInstance, nullptr);
            if (plainWindow)
                ShowWindow(plainWindow, SW_SHOWNA);
            if (!window || !plainWindow || !DirectGraphics::instance().init()) {
                failure = "no windows";
                return false;
            }
            // The features of the program's window: user interface, sprites, entities,
            // particles and insects.
            wrapper = new WinShell::Window(WinShell::Window::fromHandle(window));
            if (!D3D::getDevice()->create(*wrapper, nullptr, 0x40F, false)) {
                failure = "no Direct3D device";
                return false;
            }
            if (!FrameBridge::hostOf(window)) {
                failure = "the desktop stand-in offers no frame bridge";
                return false;
            }
            view = D3D::getDevice()->getMainSwapChain();
            EntityManager::PhysicsManager* physics = view->entities->physics;
            // The window's physics: its starting body budget, z down and its three materials.
            physics->init(128, 16, 128, false);
            physics->setGravity(vec3d(0.0f, 0.0f, 9.81f));
            windowManager = new WindowManager();
            windowManager->initMaterials(view);
            Timer::frameFactor = 1.0f;
            const String dataFolder((data.getPath() + L"\\").c_str());
            decoManager = new DecoManager(dataFolder);
            decoManager->loadAll();
            // The room manager tells the shell's item kinds apart.
            roomManager = new RoomManager(dataFolder, HKEY_CURRENT_USER);
            FileImageManager::create(String(), String());
            for (int i = 0; i < iconCount; ++i)
                FileTestFolder::writeBytes(files / (L"item " + std::to_wstring(i) + L".txt"), {'x'});
            // The camera in the room looking along +z at its floor, which the icons cover.
            aimCamera(D3D::Device::device, view->camera, vec3d(0.0f, 0.0f, 0.0f));
            view->makeCurrent();
            room = new Room(String(L"IconFrame"), 1);
            room->getMesh()->create(view, vec3d(0.0f, 0.0f, 3.1f), 1.6f);
            room->getEntityManager()->setDefaultView(view);
            room->getSettings()->folder = String(files.getPath().c_str());
            room->createRaster();
            if (Raster* raster = room->getRaster())
                raster->update(true, false, Raster::kAllSurfaces);
            IconManager* icons = room->getIconManager();
            icons->load(nullptr);
            // The frames that load the items' pictures belong to the start-up: the measured
            // frames find every picture loaded.
            for (int i = 0; i < pictureFrames && !allPicturesLoaded(*icons); ++i)
                icons->updateIfChanged();
            for (int i = 0; i < icons->getItemCount(); ++i) {
                Decoration* body = static_cast<IconManager::Icon*>(icons->getItems()[i])->getDecoration();
                if (!body || !body->getBody() || !body->getBody()->getKitBody())
                    continue;
                bodies.push_back(body);
                matrix3d start;
                starts.push_back(body->getBody()->getTransform(start));
            }
            if (int(bodies.size()) != iconCount)
                failure = std::to_string(icons->getItemCount()) + " icons, " + std::to_string(bodies.size()) +
                          " with a body, of " + std::to_string(iconCount) + " files";
            return failure.empty();
        }

        static bool allPicturesLoaded(IconManager& icons)
        {
            for (int i = 0; i < icons.getItemCount(); ++i)
                if (icons.getItems()[i]->getIconTexture().isEmpty())
                    return false;
            return true;
        }

        // Every icon back at its first place, still and awake.
        void restart()
        {
            for (size_t i = 0; i < bodies.size(); ++i) {
                EntityManager::Physics* physics = bodies[i]->getBody();
                physics->setTransform(starts[i]);
                physics->stop();
                physics->wake();
                physics->forceSync = 1;
            }
        }

        // The window's frame: the physics step, the scene's and the room's update, the
        // scene's draw, presented.
        void run()
        {
            view->entities->physics->stepBy(frame);
            view->entities->update();
            room->frameUpdate();
            IDirect3DDevice9* d = D3D::Device::device;
            d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0, 1.0f, 0);
            d->BeginScene();
            view->entities->render(false, true, false);
            d->EndScene();
            view->present();
            pumpMessages();
        }

        int awake() const
        {
            int count = 0;
            for (Decoration* body : bodies)
                count += body->getBody()->getKitBody()->isSleeping() ? 0 : 1;
            return count;
        }

        ~IconRoom()
        {
            bodies.clear();
            if (room) {
                room->getIconManager()->clear();
                room->getEntityManager()->clear();
            }
            delete room;
            FileImageManager::destroy();
            delete roomManager;
            roomManager = nullptr;
            delete decoManager;
            decoManager = nullptr;
            delete windowManager;
            windowManager = nullptr;
            if (view && view->entities && view->entities->physics)
                view->entities->physics->shutdown();
            closeDeviceWindow(window, wrapper);
            if (plainWindow)
                DestroyWindow(plainWindow);
            standIn.close();
        }
    };

    // The icons' world straight on the library: the room's walls as one static body, every
    // icon's body with its boxes, mass, inertia, damping, sleeping speed, material and place,
    // stepped in the manager's three sub-steps of 1/35 s per frame. Then one draw per stored
    // mesh and body at the body's place, the states of each mesh set once: the card lit with
    // its material and texture, the picture decal with the item's picture projected from the
    // icon's projector (its matrix per draw), blended by the picture's alpha and lit.
    struct BareFrame {
        // One mesh of an icon's body: its stored buffers, texture and material, and for the
        // picture decal the icon's projection.
        struct Part {
            const EntityManager::StoredMesh* mesh;
            IDirect3DTexture9* texture;
            const Material* material;
            DecoManager::Functions::IconProjection::Instance* projection;
        };

        BareWorld physics{9.81f};
        // parts[body * meshesPerBody + mesh].
        std::vector<Part> parts;
        int meshesPerBody = 0;
        HWND plainWindow;

        explicit BareFrame(IconRoom& scene) : plainWindow(scene.plainWindow)
        {
            PhysicsKit& kit = *scene.view->entities->physics->getSimulator();
            if (const PhysicsKit::Body* room = scene.room->getMesh()->getCollisionBody().bound())
                physics.addWall(kit, *room);
            for (size_t i = 0; i < scene.bodies.size(); ++i) {
                physics.addBody(kit, *scene.bodies[i]->getBody()->getKitBody(), scene.starts[i]);
                addParts(*scene.bodies[i]);
            }
        }

        // The body's meshes with their textures, in the decoration's order.
        void addParts(Decoration& body)
        {
            int count = 0;
            for (int i = 0; i < body.getMeshCount(); ++i) {
                const Decoration::Mesh* entry = body.getMeshEntry(i);
                if (!entry->subEntity || !entry->subEntity->getStoredMesh())
                    continue;
                const StructTexture* texture = &entry->subEntity->material.textures[0];
                const bool decal = entry->kind == 8;
                const StructTexture* picture = decal ? DecoManager::Functions::IconProjection::Instance::pictureOf(&body) : nullptr;
                parts.push_back({entry->subEntity->getStoredMesh(), (picture ? picture : texture)->getD3DTexture(),
                                 &entry->subEntity->material.material,
                                 decal ? static_cast<DecoManager::Functions::IconProjection::Instance*>(entry->data)
                                       : nullptr});
                ++count;
            }
            meshesPerBody = count;
        }

        void restart() { physics.restart(); }

        void run()
        {
            physics.step(frame);
            IDirect3DDevice9* d = D3D::Device::device;
            d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0, 1.0f, 0);
            d->BeginScene();
            // The window's camera and lights (the device keeps the lights the room set).
            const Camera& camera = D3D::getDevice()->getMainSwapChain()->camera;
            d->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&camera.view));
            d->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&camera.projection));
            d->SetRenderState(D3DRS_LIGHTING, TRUE);
            d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
            d->SetFVF(274);
            for (int m = 0; m < meshesPerBody; ++m) {
                const Part& first = parts[m];
                const bool decal = first.projection != nullptr;
                d->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(first.material));
                d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
                d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
                d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                if (decal) {
                    // The picture from camera-space positions through the projector, then lit.
                    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
                    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
                    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
                    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
                    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
                    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
                    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
                    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
                    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
                    d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
                    d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
                    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
                    d->SetRenderState(D3DRS_ALPHAREF, 64);
                } else {
                    // The card's texture on its own coordinates, modulated by the lit colour.
                    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
                    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
                    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
                    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
                }
                const EntityManager::StoredMesh& mesh = *first.mesh;
                d->SetStreamSource(0, mesh.vertexBuffer, 0, sizeof(EntityManager::MeshVertex));
                d->SetIndices(mesh.indexBuffer);
                for (size_t b = 0; b < physics.bodies.size(); ++b) {
                    const Part& part = parts[b * meshesPerBody + m];
                    const matrix3d place = physics.placeOf(b);
                    d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&place));
                    d->SetTexture(0, part.texture);
                    if (part.projection) {
                        part.projection->updateProjector(place, camera.view);
                        d->SetTransform(D3DTS_TEXTURE0,
                                        reinterpret_cast<const D3DMATRIX*>(&part.projection->getProjectionMatrix()));
                    }
                    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(mesh.vertexCount), UINT(mesh.startIndex),
                                            UINT(mesh.triangleCount));
                }
            }
            // The states the window's draw expects back.
            d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
            d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
            d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
            d->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
            d->EndScene();
            d->Present(nullptr, nullptr, plainWindow, nullptr);
            pumpMessages();
        }

        int awake() const { return physics.awake(); }
    };

    // The room, made on first use and kept for every run; the bare world built from its
    // icons as they were placed.
    IconRoom* scene = nullptr;
    BareFrame* bare = nullptr;

    bool ready(benchmark::State& state)
    {
        if (!scene) {
            scene = new IconRoom();
            if (scene->open()) {
                bare = new BareFrame(*scene);
                // The bare draw takes the same meshes for every body.
                if (bare->parts.size() != bare->physics.bodies.size() * size_t(bare->meshesPerBody)) {
                    delete bare;
                    bare = nullptr;
                } else {
                    // The first frames of each kind (shader compiles, first uploads) belong to
                    // the set-up.
                    for (int i = 0; i < settlingFrames; ++i) {
                        scene->run();
                        bare->run();
                    }
                }
            }
        }
        if (!bare) {
            state.SkipWithError(scene->failure.empty() ? "the bare frame draws other meshes" : scene->failure.c_str());
            return false;
        }
        return true;
    }

    template <class Frame> Frame& frameOf();
    template <> IconRoom& frameOf<IconRoom>() { return *scene; }
    template <> BareFrame& frameOf<BareFrame>() { return *bare; }

    // One iteration: the icons back at their first places, then the settlingFrames frames
    // after (a whole run of them, so every iteration weighs the first frames alike); the
    // "frame" counter gives the time per frame.
    template <class Frame> void settling(benchmark::State& state)
    {
        if (!ready(state))
            return;
        Frame& frame = frameOf<Frame>();
        for (auto _ : state) {
            state.PauseTiming();
            frame.restart();
            waitForDevice(D3D::Device::device);
            state.ResumeTiming();
            for (int i = 0; i < settlingFrames; ++i)
                frame.run();
        }
        state.counters["frame"] = benchmark::Counter(double(state.iterations()) * settlingFrames,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // The runs at rest: a world that is awake (not yet settled, or woken by a settling run)
    // starts again from the icons' first places and runs until all sleep.
    template <class Frame> void atRest(benchmark::State& state)
    {
        if (!ready(state))
            return;
        Frame& frame = frameOf<Frame>();
        if (frame.awake() > 0) {
            frame.restart();
            for (int i = 0; i < restFrames && frame.awake() > 0; ++i)
                frame.run();
        }
        // Icons still awake after the settling (all should sleep).
        state.counters["awake"] = frame.awake();
        for (auto _ : state)
            frame.run();
    }

    BENCHMARK_TEMPLATE(atRest, IconRoom)->Name("BM_Icons_AtRest")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    BENCHMARK_TEMPLATE(atRest, BareFrame)->Name("BM_Bare_AtRest")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    BENCHMARK_TEMPLATE(settling, IconRoom)->Name("BM_Icons_Settling")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    BENCHMARK_TEMPLATE(settling, BareFrame)->Name("BM_Bare_Settling")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

int main(int argc, char** argv)
{
    // The icons' and the bare runs take turns, five of each, and the ratio of their medians
    // counts: a machine busy for a while slows both alike. Arguments given come after these
    // and win.
    std::vector<char*> arguments{argv[0], const_cast<char*>("--benchmark_repetitions=5"),
                                 const_cast<char*>("--benchmark_enable_random_interleaving=true"),
                                 const_cast<char*>("--benchmark_report_aggregates_only=true")};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    if (!RatioReporter::initialize(count, arguments.data()))
        return 1;
    RatioReporter reporter;
    reporter.runAll();
    delete bare;
    delete scene;

    reporter.printWallRatios("500 desktop icons' frame time (their update, one physics step, the draw, through the "
                             "frame bridge) / bare Bullet step and Direct3D draw of the same bodies and meshes, "
                             "presented plainly (target <= 1.25 in wall time):",
                             "BM_Icons_", "BM_Bare_");
    return 0;
}
