// One frame of a scene's entities: the update (frame hooks, projection lists) and the render
// (classification, batches by stored mesh) of 500 entities sharing 10 stored meshes, on a real
// device drawing into a small hidden window and presenting every frame; against a bare loop
// drawing the same meshes from the same buffers at the same places (every entity, batched by
// mesh, culling left to the device). CPU time per frame and the ratio (scene / bare) printed.
#include "BenchDevice.h"
#include "RatioReporter.h"

#include "core/Resolution.h"
#include "render/SwapChain.h"
#include "scene/Entity.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
    const int entityCount = 500;
    const int meshCount = 10;

    // The set-up that both benchmarks build anew for themselves: ten box meshes, 500 entities
    // placed in a view, and, for the bare loop, the stored meshes with their users. The base
    // supplies the window and the device.
    struct Frame : BenchDevice {
        std::unique_ptr<D3D::Device::SwapChain> view;
        std::vector<std::unique_ptr<Mesh<EntityManager::MeshVertex, 274>>> meshes;
        std::vector<std::unique_ptr<EntityManager::Entity>> entities;
        // Per source mesh: its stored mesh and the entities drawing it.
        std::vector<EntityManager::StoredMesh*> stored;
        // Entity i goes to list i % meshCount, so each of the 10 lists holds 50 entities. The
        // pointers are borrowed from entities and hold only while that vector does.
        std::vector<std::vector<const EntityManager::Entity*>> users;

        // Gives false when the device cannot be made or an entity gets no sub-entity; the
        // benchmark is then skipped.
        bool open()
        {
            if (!BenchDevice::open(L"EntityFrame"))
                return false;
            view = std::make_unique<D3D::Device::SwapChain>(D3D::Device::SwapChain::featureEntities, nullptr, nullptr,
                                                            nullptr);
            // Also puts the view and projection transforms on the device. The bare loop sets only
            // world transforms, so it depends on this call.
            aim(view->camera, vec3d(0.0f, 0.0f, 0.0f));

            for (int m = 0; m < meshCount; ++m) {
                String name;
                name.format(L"box%d", m);
                meshes.push_back(std::make_unique<Mesh<EntityManager::MeshVertex, 274>>(name));
                // Edges grow from 1.0 for mesh 0 to 3.25 for mesh 9, so no two meshes have the
                // same shape.
                const float size = 1.0f + 0.25f * m;
                makeBox(*meshes.back(), vec3d(0.0f, 0.0f, 0.0f), vec3d(size, size, size));
            }
            stored.assign(meshCount, nullptr);
            users.assign(meshCount, {});
            // The fixed seed gives both benchmarks the same places, so they draw the same scene.
            std::mt19937 random(5);
            std::uniform_real_distribution<float> spread(-60.0f, 60.0f), depth(5.0f, 400.0f);
            for (int i = 0; i < entityCount; ++i) {
                entities.push_back(std::make_unique<EntityManager::Entity>(view.get(), -1));
                EntityManager::Entity& e = *entities.back();
                EntityManager::SubEntity* sub =
                    e.addMesh(*meshes[i % meshCount], false, true, false, false,
                              EntityManager::Entity::ShaderCallback(plainMaterial, nullptr),
                              EntityManager::Entity::DrawCallback());
                if (!sub)
                    return false;
                sub->updateShader();
                // Written again by each of a mesh's 50 entities; the bare loop draws all of them
                // from the buffers of the last one stored.
                stored[i % meshCount] = sub->getStoredMesh();
                users[i % meshCount].push_back(&e);
                // About a quarter stand behind the camera.
                e.worldMatrix.m41 = spread(random);
                e.worldMatrix.m42 = spread(random) * 0.3f;
                // The camera sits at the origin looking along +z, so a negative z is behind it.
                // With i % 4 == 3, i is odd, so these 125 entities all fall on the odd meshes, 25
                // on each.
                e.worldMatrix.m43 = (i % 4 == 3) ? -depth(random) : depth(random);
                e.update();
            }
            return true;
        }

        ~Frame()
        {
            // Entities go before the view they were created with, and the registry is cleared
            // after both. The base destructor, which releases the device, runs only after this
            // body.
            entities.clear();
            view.reset();
            EntityManager::StoredMesh::clearRegistry();
        }
    };

    void BM_Scene_Frame(benchmark::State& state)
    {
        Frame frame;
        if (!frame.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        frame.finish();
        EntityManager& scene = *frame.view->entities;
        for (auto _ : state)
            frame.sceneFrame(scene);
        // Counts all 500 entities per frame, including those behind the camera, so the items per
        // second of both benchmarks compare directly.
        state.SetItemsProcessed(state.iterations() * entityCount);
    }
    BENCHMARK(BM_Scene_Frame)->Unit(benchmark::kMicrosecond);

    void BM_Bare_Frame(benchmark::State& state)
    {
        Frame frame;
        if (!frame.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        frame.finish();
        IDirect3DDevice9* d = frame.device;
        for (auto _ : state) {
            d->BeginScene();
            // Once per frame is enough here, since every draw of this loop uses the same states.
            setPlainStates(d);
            for (int m = 0; m < meshCount; ++m) {
                const EntityManager::StoredMesh* mesh = frame.stored[m];
                // Must stay the number given to the Mesh template, as it tells the device how to
                // read the vertices whose stride is set next.
                d->SetFVF(274);
                d->SetStreamSource(0, mesh->vertexBuffer, 0, sizeof(EntityManager::MeshVertex));
                d->SetIndices(mesh->indexBuffer);
                for (const EntityManager::Entity* e : frame.users[m]) {
                    d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&e->worldMatrix));
                    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(mesh->vertexCount), UINT(mesh->startIndex),
                                            UINT(mesh->triangleCount));
                }
            }
            d->EndScene();
            // Presented inside the timed loop because sceneFrame presents too; both sides then
            // carry that cost.
            d->Present(nullptr, nullptr, nullptr, nullptr);
        }
        state.SetItemsProcessed(state.iterations() * entityCount);
    }
    BENCHMARK(BM_Bare_Frame)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    RatioReporter reporter;
    reporter.runAll();

    // Without these prefixes both benchmark names end in the same word, Frame; keep the endings
    // equal when renaming either.
    reporter.printRatios("Scene time / bare Direct3D time per frame (500 entities, 10 meshes):", "BM_Scene_",
                         "BM_Bare_");
    return 0;
}
