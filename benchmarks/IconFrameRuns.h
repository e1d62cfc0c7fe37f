// What the icon-frame benchmarks share: the 500 icons' bodies put back at their starts, the
// bare frame's Direct3D states and draws, and the four runs (the program's frame and the bare
// one, at rest and while the icons move) with their wall-time ratios.
#pragma once

#include "BareBullet.h"
#include "BenchDevice.h"
#include "RatioReporter.h"

#include "render/Device.h"
#include "scene/Physics.h"
#include "scene/PhysicsKit.h"
#include "scene/StoredMesh.h"

#include <benchmark/benchmark.h>

#include <d3d9.h>
#include <windows.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace IconFrames
{
    const int iconCount = 500;
    // One frame: 1/35 s, which the physics manager advances three times as fast in three
    // sub-steps.
    const float frame = 1.0f / 35.0f;
    // Frames of one moving run, after which the icons go back to their starts.
    const int movingFrames = 35;
    // Frames at most that let every icon come to rest before the runs at rest.
    const int restFrames = 35 * 60;

    // The thread's messages, as a program's frame loop dispatches them.
    inline void pumpMessages()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    // The icons' bodies in the program's physics and where each starts.
    struct Bodies {
        std::vector<EntityManager::Physics*> bodies;
        std::vector<matrix3d> starts;

        void add(EntityManager::Physics* body, const matrix3d& start)
        {
            bodies.push_back(body);
            starts.push_back(start);
        }

        size_t size() const { return bodies.size(); }

        // Every body back at its start, still and awake.
        void restart()
        {
            for (size_t i = 0; i < bodies.size(); ++i) {
                bodies[i]->setTransform(starts[i]);
                bodies[i]->stop();
                bodies[i]->wake();
                bodies[i]->forceSync = 1;
            }
        }

        int awake() const
        {
            int count = 0;
            for (EntityManager::Physics* body : bodies)
                count += body->getKitBody()->isSleeping() ? 0 : 1;
            return count;
        }
    };

    // Where a frame's wall time goes: the time between marks summed per named part, reported
    // by the runs as "<part> ms" per frame (the part's share of the main thread's time; the
    // driver's own threads may draw later).
    class Split
    {
    public:
        explicit Split(std::vector<const char*> parts) : names(std::move(parts)), sums(names.size(), 0) {}

        // The frame starts now.
        void begin() { QueryPerformanceCounter(&last); }

        // The time since begin or the last mark goes to the part named names[part].
        void mark(size_t part)
        {
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            sums[part] += now.QuadPart - last.QuadPart;
            last = now;
        }

        void reset() { sums.assign(names.size(), 0); }

        // Each part's milliseconds per frame over frames frames as the run's counters.
        void report(benchmark::State& state, double frames) const
        {
            LARGE_INTEGER frequency;
            QueryPerformanceFrequency(&frequency);
            if (frames <= 0 || frequency.QuadPart <= 0)
                return;
            for (size_t i = 0; i < names.size(); ++i)
                state.counters[std::string(names[i]) + " ms"] = double(sums[i]) * 1000.0 / double(frequency.QuadPart) / frames;
        }

    private:
        std::vector<const char*> names;
        std::vector<LONGLONG> sums;
        LARGE_INTEGER last = {};
    };

    // The bare frame's start: the targets cleared, the scene begun with the main view's
    // camera, lit, in the stored meshes' vertex format. Returns the camera.
    inline const Camera& beginBareDraw(IDirect3DDevice9* d)
    {
        d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0, 1.0f, 0);
        d->BeginScene();
        // The window's camera and lights (the device keeps the lights the scene set).
        const Camera& camera = D3D::getDevice()->getMainSwapChain()->camera;
        d->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&camera.view));
        d->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&camera.projection));
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
        d->SetFVF(274);
        return camera;
    }

    // The first stage's arguments: the texture and the lit colour.
    inline void setTextureArguments(IDirect3DDevice9* d)
    {
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

    // A mesh's texture on its own coordinates, modulated by the lit colour, opaque.
    inline void setLitTextureStates(IDirect3DDevice9* d)
    {
        setTextureArguments(d);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    }

    // The stored mesh's buffers as the device's sources.
    inline void setMesh(IDirect3DDevice9* d, const EntityManager::StoredMesh& mesh)
    {
        d->SetStreamSource(0, mesh.vertexBuffer, 0, sizeof(EntityManager::MeshVertex));
        d->SetIndices(mesh.indexBuffer);
    }

    // The stored mesh's triangles from the sources setMesh gave.
    inline void drawMesh(IDirect3DDevice9* d, const EntityManager::StoredMesh& mesh)
    {
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(mesh.vertexCount), UINT(mesh.startIndex),
                                UINT(mesh.triangleCount));
    }

    // The bare frame's end: the states the program's draw expects back, the scene ended and
    // presented into window, the thread's messages.
    inline void endBareDraw(IDirect3DDevice9* d, HWND window)
    {
        d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
        d->EndScene();
        d->Present(nullptr, nullptr, window, nullptr);
        pumpMessages();
    }

    // What the bare frames share: the library's world of the icons, the window they present
    // into, and their split into the world's step, the draw and the present.
    struct BareFrameBase {
        BareWorld physics;
        HWND window;
        // Set when the bare frame cannot draw what the program's frame draws.
        std::string failure;
        Split split{{"step", "render", "present"}};

        BareFrameBase(float gravity, HWND presentWindow) : physics(gravity), window(presentWindow) {}

        void restart() { physics.restart(); }
        int awake() const { return physics.awake(); }

        // The frame's start: one frame's step of the world, then beginBareDraw.
        const Camera& beginFrame(IDirect3DDevice9* d)
        {
            split.begin();
            physics.step(frame);
            split.mark(0);
            return beginBareDraw(d);
        }

        // The frame's end: endBareDraw into the window.
        void endFrame(IDirect3DDevice9* d)
        {
            split.mark(1);
            endBareDraw(d, window);
            split.mark(2);
        }
    };

    // The runs of a program's icon frame (Scene) against its bare frame (Bare). Scene has
    // open() (false with its failure set), restart(), run(), awake() and the split its run
    // marks; Bare is made from the opened Scene, with a failure of its own when it cannot draw
    // the same, and has restart(), run(), awake() and its split.
    template <class Scene, class Bare> class Runs
    {
    public:
        // Runs BM_Icons_AtRest, BM_Bare_AtRest, BM_Icons_<moving> and BM_Bare_<moving> (or
        // those the arguments select) in five interleaved repetitions, arguments given coming
        // after and winning; then frees the scene and prints title with the wall-time ratios.
        // 1 on an argument the library does not know, else 0.
        static int main(int argc, char** argv, const std::string& moving, const char* title)
        {
            add("BM_Icons_AtRest", &atRest<Scene>);
            add("BM_Bare_AtRest", &atRest<Bare>);
            add("BM_Icons_" + moving, &whileMoving<Scene>);
            add("BM_Bare_" + moving, &whileMoving<Bare>);
            if (!RatioReporter::initializeInTurns(argc, argv))
                return 1;
            RatioReporter reporter;
            reporter.runAll();
            delete bare;
            bare = nullptr;
            delete scene;
            scene = nullptr;
            reporter.printWallRatios(title, "BM_Icons_", "BM_Bare_");
            return 0;
        }

    private:
        // The scene, made on first use and kept for every run; the bare frame built from its
        // icons as they were placed.
        static inline Scene* scene = nullptr;
        static inline Bare* bare = nullptr;
        static inline std::string failure;

        static void add(const std::string& name, void (*run)(benchmark::State&))
        {
            benchmark::RegisterBenchmark(name.c_str(), run)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime();
        }

        static bool ready(benchmark::State& state)
        {
            if (!scene) {
                scene = new Scene();
                if (!scene->open()) {
                    failure = scene->failure;
                } else {
                    bare = new Bare(*scene);
                    if (!bare->failure.empty()) {
                        failure = bare->failure;
                        delete bare;
                        bare = nullptr;
                    } else {
                        // The first frames of each kind (shader compiles, first uploads) belong
                        // to the set-up.
                        for (int i = 0; i < movingFrames; ++i) {
                            scene->run();
                            bare->run();
                        }
                    }
                }
            }
            if (!bare) {
                state.SkipWithError(failure.c_str());
                return false;
            }
            return true;
        }

        template <class Frame> static Frame& frameOf()
        {
            if constexpr (std::is_same_v<Frame, Scene>)
                return *scene;
            else
                return *bare;
        }

        // One iteration: the icons back at their starts, then movingFrames frames of them
        // falling or settling (a whole run of them, so every iteration weighs the first frames
        // alike); the "frame" counter gives the time per frame.
        template <class Frame> static void whileMoving(benchmark::State& state)
        {
            if (!ready(state))
                return;
            Frame& frame = frameOf<Frame>();
            frame.split.reset();
            for (auto _ : state) {
                state.PauseTiming();
                frame.restart();
                waitForDevice(D3D::Device::device);
                state.ResumeTiming();
                for (int i = 0; i < movingFrames; ++i)
                    frame.run();
            }
            state.counters["frame"] = benchmark::Counter(double(state.iterations()) * movingFrames,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
            frame.split.report(state, double(state.iterations()) * movingFrames);
        }

        // The runs at rest: a world that is awake (not yet settled, or woken by a moving run)
        // starts again from the icons' starts and runs until all sleep.
        template <class Frame> static void atRest(benchmark::State& state)
        {
            if (!ready(state))
                return;
            Frame& frame = frameOf<Frame>();
            int settling = 0;
            if (frame.awake() > 0) {
                frame.restart();
                for (; settling < restFrames && frame.awake() > 0; ++settling)
                    frame.run();
            }
            // Icons still awake after the settling (all should sleep) and the frames it took.
            state.counters["awake"] = frame.awake();
            state.counters["settling frames"] = settling;
            frame.split.reset();
            for (auto _ : state)
                frame.run();
            frame.split.report(state, double(state.iterations()));
        }
    };
}
