// The previous desktop's frame with 500 icons, while they fall and settle and once they all
// sleep: the workspace set up on a desktop folder of 500 files, each an icon with its body;
// per frame the workspace's update, one physics step, the view's update (shadows and
// projections) and its draw of the room and icons, presented. Against a bare frame of the same
// work: the library's world built from the icons' bodies and the room's slabs, stepped the
// same, then the icons' stored meshes drawn at every body's place, lit with their materials
// and textures, presented. Both present into the same top-level window. Wall time per frame,
// with the process's CPU (all threads), and their ratios printed.
#include "BareBullet.h"
#include "BenchDevice.h"
#include "DeviceWindow.h"
#include "RatioReporter.h"
#include "ShellTestFiles.h"

#include "workspace/Icon.h"
#include "workspace/Surface.h"
#include "workspace/Workspace.h"

#include "platform/Window.h"
#include "render/Device.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <benchmark/benchmark.h>

#include <mmsystem.h>
#include <ole2.h>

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
    // The icons start this share of the room's height above their places, so they fall.
    const float dropShare = 0.25f;

    void pumpMessages()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    struct QuietHost : Workspace::Host {
        void systemIcons(int32_t out[8]) override
        {
            for (int i = 0; i < 8; ++i)
                out[i] = 0;
        }
        bool rereadSystemIcons() override { return false; }
        bool takeTheme(const String&) override { return false; }
        String themesFolder() override { return String(); }
        bool throwsIntoFolders() override { return true; }
        void setCursor(int) override {}
        void wakeLoop() override {}
        bool loopIsActive() override { return false; }
    };

    // The workspace on the engine's device, in a window of 320 x 240, over the desktop folder
    // with iconCount files of its own.
    struct IconWorkspace {
        HWND window = nullptr;
        WinShell::Window* wrapper = nullptr;
        QuietHost host;
        std::unique_ptr<Workspace> workspace;
        D3D::Device::SwapChain* view = nullptr;
        std::vector<std::wstring> files;
        // Each icon with a body, and where it starts its fall.
        std::vector<QVEntity*> icons;
        std::vector<matrix3d> starts;
        std::string failure;

        bool open()
        {
            const std::wstring desktop = desktopPath();
            for (int i = 0; i < iconCount; ++i) {
                files.push_back(desktop + L"\\bench item " + std::to_wstring(i) + L".txt");
                writeFile(files.back(), "x");
            }
            workspace.reset(new Workspace);
            workspace->host = &host;
            // The features of the program's window.
            if (!openDeviceWindow(L"QuorvelIconFrame", L"Icon frame", WS_POPUP | WS_VISIBLE, 320, 240,
                                  workspace.get(), 0x40F, window, wrapper)) {
                failure = "no Direct3D device";
                return false;
            }
            view = D3D::getDevice()->getMainSwapChain();
            if (!workspace->setup()) {
                failure = "the workspace was not set up";
                return false;
            }
            const bbox3d& room = workspace->surface.getInnerBox();
            const float drop = (room.max.z - room.min.z) * dropShare;
            for (QVEntity* object : workspace->getIcons()) {
                EntityManager::Physics* body = object->getPhysics();
                if (!object->isIcon() || !body || !body->getKitBody())
                    continue;
                icons.push_back(object);
                matrix3d start;
                body->getTransform(start);
                // z points down: up is towards the ceiling's smaller z.
                start.m43 -= drop;
                starts.push_back(start);
            }
            if (int(icons.size()) < iconCount)
                failure = std::to_string(icons.size()) + " icons with a body of " + std::to_string(iconCount) + " files";
            return failure.empty();
        }

        // Every icon back at its start, still and awake.
        void restart()
        {
            for (size_t i = 0; i < icons.size(); ++i) {
                EntityManager::Physics* physics = icons[i]->getPhysics();
                physics->setTransform(starts[i]);
                physics->stop();
                physics->wake();
                physics->forceSync = 1;
            }
        }

        // The program's frame: the workspace's update (its own physics step left out, as it
        // runs on measured time), one step of a frame, the view's update and draw, presented.
        void run()
        {
            workspace->updateFrame(0, timeGetTime());
            view->entities->physics->stepBy(frame);
            view->makeCurrent();
            D3D::Device::device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFFFF00FF, 1.0f, 0);
            view->update(true);
            view->render(0, true, true, 0, 0, false, false, false, true);
            view->present();
            pumpMessages();
        }

        int awake() const
        {
            int count = 0;
            for (QVEntity* icon : icons)
                count += icon->getPhysics()->getKitBody()->isSleeping() ? 0 : 1;
            return count;
        }

        ~IconWorkspace()
        {
            icons.clear();
            if (workspace && workspace->isReady())
                workspace->free();
            Icon::releaseShared();
            closeDeviceWindow(window, wrapper);
            workspace.reset();
            for (const std::wstring& file : files)
                DeleteFileW(file.c_str());
        }
    };

    // The same icons' world straight on the library (the room's slabs as static bodies), then
    // one draw per icon mesh at its body's place, lit with its material and texture.
    struct BareFrame {
        struct Part {
            const EntityManager::StoredMesh* mesh;
            IDirect3DTexture9* texture;
            const Material* material;
            matrix3d local;
        };

        BareWorld physics{9.8f};
        // The parts of each body, and the scale of its entity over its body.
        std::vector<std::vector<Part>> parts;
        std::vector<float> scales;
        HWND window;

        explicit BareFrame(IconWorkspace& scene) : window(scene.window)
        {
            PhysicsKit& kit = *scene.view->entities->physics->getSimulator();
            if (const PhysicsKit::Body* walls = scene.workspace->surface.getCollisionBody().bound())
                physics.addWall(kit, *walls);
            for (size_t i = 0; i < scene.icons.size(); ++i) {
                QVEntity& icon = *scene.icons[i];
                physics.addBody(kit, *icon.getPhysics()->getKitBody(), scene.starts[i]);
                matrix3d body;
                icon.getPhysics()->getTransform(body);
                const vec3d row = icon.worldMatrix.getRow(1), bodyRow = body.getRow(1);
                const float bodyLength = sqrtf(bodyRow.x * bodyRow.x + bodyRow.y * bodyRow.y + bodyRow.z * bodyRow.z);
                scales.push_back(bodyLength > 0.0f ? sqrtf(row.x * row.x + row.y * row.y + row.z * row.z) / bodyLength
                                                   : 1.0f);
                parts.emplace_back();
                for (auto* n = icon.subEntities.getHead(); n; n = n->next) {
                    EntityManager::SubEntity& sub = *n->element;
                    if (sub.hidden || !sub.getStoredMesh())
                        continue;
                    parts.back().push_back({sub.getStoredMesh(), sub.material.textures[0].getD3DTexture(),
                                            &sub.material.material, sub.localMatrix});
                }
            }
        }

        void restart() { physics.restart(); }

        void run()
        {
            physics.step(frame);
            IDirect3DDevice9* d = D3D::Device::device;
            d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0, 1.0f, 0);
            d->BeginScene();
            const Camera& camera = D3D::getDevice()->getMainSwapChain()->camera;
            d->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&camera.view));
            d->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&camera.projection));
            d->SetRenderState(D3DRS_LIGHTING, TRUE);
            d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
            d->SetFVF(274);
            d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
            d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
            d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            for (size_t b = 0; b < parts.size(); ++b) {
                matrix3d place = physics.placeOf(b);
                place.scaleRotation(scales[b]);
                for (const Part& part : parts[b]) {
                    matrix3d world;
                    world.multiply(part.local, place);
                    d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
                    d->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(part.material));
                    d->SetTexture(0, part.texture);
                    const EntityManager::StoredMesh& mesh = *part.mesh;
                    d->SetStreamSource(0, mesh.vertexBuffer, 0, sizeof(EntityManager::MeshVertex));
                    d->SetIndices(mesh.indexBuffer);
                    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(mesh.vertexCount), UINT(mesh.startIndex),
                                            UINT(mesh.triangleCount));
                }
            }
            d->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
            d->EndScene();
            d->Present(nullptr, nullptr, window, nullptr);
            pumpMessages();
        }

        int awake() const { return physics.awake(); }
    };

    IconWorkspace* scene = nullptr;
    BareFrame* bare = nullptr;

    bool ready(benchmark::State& state)
    {
        if (!scene) {
            scene = new IconWorkspace();
            if (scene->open()) {
                bare = new BareFrame(*scene);
                // The first frames of each kind (shader compiles, first uploads) belong to the
                // set-up.
                for (int i = 0; i < settlingFrames; ++i) {
                    scene->run();
                    bare->run();
                }
            }
        }
        if (!bare) {
            state.SkipWithError(scene->failure.c_str());
            return false;
        }
        return true;
    }

    template <class Frame> Frame& frameOf();
    template <> IconWorkspace& frameOf<IconWorkspace>() { return *scene; }
    template <> BareFrame& frameOf<BareFrame>() { return *bare; }

    // One iteration: the icons back at their starts, then the settlingFrames frames of their
    // fall; the "frame" counter gives the time per frame.
    template <class Frame> void falling(benchmark::State& state)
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

    // The runs at rest: a world still awake starts again from the starts and runs until all
    // sleep.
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
        state.counters["awake"] = frame.awake();
        for (auto _ : state)
            frame.run();
    }

    BENCHMARK_TEMPLATE(atRest, IconWorkspace)->Name("BM_Icons_AtRest")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    BENCHMARK_TEMPLATE(atRest, BareFrame)->Name("BM_Bare_AtRest")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    BENCHMARK_TEMPLATE(falling, IconWorkspace)->Name("BM_Icons_Falling")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    BENCHMARK_TEMPLATE(falling, BareFrame)->Name("BM_Bare_Falling")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

int main(int argc, char** argv)
{
    // The shell's folders and item pictures, as in the program.
    OleInitialize(nullptr);
    // Five runs of each, interleaved; the ratio of the medians counts.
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
    OleUninitialize();

    reporter.printWallRatios("500 icons' frame of the previous desktop (the workspace's update, one physics step, "
                             "shadows, projections, the draw) / bare Bullet step and Direct3D draw of the same "
                             "bodies and meshes (target <= 1.25 in wall time):",
                             "BM_Icons_", "BM_Bare_");
    return 0;
}
