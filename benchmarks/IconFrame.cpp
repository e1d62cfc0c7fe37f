// A window's frame with 500 icon-sized boxes, while they fall and settle and once they all
// sleep: the scene's physics step, then its update and render of the boxes, presented. Against
// a bare frame doing the same work: the library's world built the same way and stepped the
// same, then the same mesh drawn from the same buffers at every body's place, presented. CPU
// time per frame and the ratio (scene / bare) printed.
#include "BenchDevice.h"
#include "BoxPiles.h"
#include "RatioReporter.h"

#include "render/SwapChain.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    const int boxCount = 500;

    // The device, a view whose scene draws the boxes, and the box mesh.
    struct Window : BenchDevice {
        std::unique_ptr<D3D::Device::SwapChain> view;
        Mesh<EntityManager::MeshVertex, 274> mesh{L"icon"};
        std::unique_ptr<EntityManager::StoredMesh> stored;

        bool open()
        {
            if (!BenchDevice::open(L"IconFrame"))
                return false;
            view = std::make_unique<D3D::Device::SwapChain>(D3D::Device::SwapChain::featureEntities, nullptr, nullptr,
                                                            nullptr);
            // Above and in front of the piles, all of them in sight.
            aim(view->camera, vec3d(3.0f, 4.0f, -35.0f));
            const vec3d half(BoxPiles::boxSize.x * 0.5f, BoxPiles::boxSize.y * 0.5f, BoxPiles::boxSize.z * 0.5f);
            makeBox(mesh, vec3d(-half.x, -half.y, -half.z), half);
            return true;
        }

        // The entity draws the box mesh in the plain material.
        void dress(EntityManager::Entity& entity)
        {
            EntityManager::SubEntity* sub =
                entity.addMesh(mesh, false, true, false, false, EntityManager::Entity::ShaderCallback(plainMaterial, nullptr),
                               EntityManager::Entity::DrawCallback());
            if (sub)
                sub->updateShader();
        }

        // The box mesh uploaded into buffers the way the scene stores it, for the bare frames
        // alone (the scene's entities store their own on first use).
        EntityManager::StoredMesh& bareBox()
        {
            if (!stored)
                stored = std::make_unique<EntityManager::StoredMesh>(&mesh, false);
            return *stored;
        }

        ~Window()
        {
            stored.reset();
            view.reset();
            EntityManager::StoredMesh::clearRegistry();
        }
    };

    // The scene's frame: the physics manager's step, the scene's update and render, present.
    struct SceneFrame {
        Window& window;
        BoxPiles::ManagerPile pile;

        explicit SceneFrame(Window& w)
            : window(w), pile(*w.view->entities, boxCount, [&w](EntityManager::Entity& e) { w.dress(e); })
        {
        }

        void run()
        {
            pile.step();
            window.sceneFrame(*window.view->entities);
        }

        int awake() const { return pile.awake(); }
    };

    // The bare frame: the library's step, then one draw of the box mesh per body.
    struct BareFrame {
        Window& window;
        BoxPiles::BarePile pile{boxCount};
        const EntityManager::StoredMesh& box;

        explicit BareFrame(Window& w) : window(w), box(w.bareBox()) {}

        void run()
        {
            pile.step();
            IDirect3DDevice9* d = window.device;
            d->BeginScene();
            setPlainStates(d);
            d->SetFVF(274);
            d->SetStreamSource(0, box.vertexBuffer, 0, sizeof(EntityManager::MeshVertex));
            d->SetIndices(box.indexBuffer);
            for (const auto& body : pile.bodies) {
                // The library's column-major matrix is Direct3D's row-vector matrix.
                D3DMATRIX world;
                body->getWorldTransform().getOpenGLMatrix(&world.m[0][0]);
                d->SetTransform(D3DTS_WORLD, &world);
                d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(box.vertexCount), UINT(box.startIndex),
                                        UINT(box.triangleCount));
            }
            d->EndScene();
            d->Present(nullptr, nullptr, nullptr, nullptr);
        }

        int awake() const { return pile.awake(); }
    };

    template <class Frame> void settling(benchmark::State& state)
    {
        Window window;
        if (!window.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        std::unique_ptr<Frame> frame;
        int frames = 0;
        for (auto _ : state) {
            // Fresh piles every 35 frames keep the boxes falling and settling.
            if (!frame || frames == 35) {
                state.PauseTiming();
                frame.reset();
                frame.reset(new Frame(window));
                window.finish();
                frames = 0;
                state.ResumeTiming();
            }
            frame->run();
            ++frames;
        }
    }

    template <class Frame> void atRest(benchmark::State& state)
    {
        Window window;
        if (!window.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        Frame frame(window);
        for (int i = 0; i < 35 * 20; ++i)
            frame.run();
        // Boxes still awake after the 20 s of settling (all should sleep).
        state.counters["awake"] = frame.awake();
        for (auto _ : state)
            frame.run();
    }

    BENCHMARK_TEMPLATE(settling, SceneFrame)->Name("BM_Scene_Settling")->Unit(benchmark::kMillisecond);
    BENCHMARK_TEMPLATE(settling, BareFrame)->Name("BM_Bare_Settling")->Unit(benchmark::kMillisecond);
    BENCHMARK_TEMPLATE(atRest, SceneFrame)->Name("BM_Scene_AtRest")->Unit(benchmark::kMillisecond);
    BENCHMARK_TEMPLATE(atRest, BareFrame)->Name("BM_Bare_AtRest")->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    RatioReporter reporter;
    reporter.runAll();

    reporter.printRatios("Scene frame time / bare Bullet and Direct3D frame time (500 boxes):", "BM_Scene_",
                         "BM_Bare_");
    return 0;
}
