// The frustum walk of a scene octree holding 2,000 sub-entities of one stored mesh, against
// testing every sub-entity's world box, for views turning around the middle of the scene.
#include "core/Matrix.h"
#include "scene/Entity.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
    // Both benchmarks build the same Scene, then count the boxes not outside one of its views,
    // moving on to the next view with each iteration. One reaches the sub-entities through the
    // octree of the manager's first mesh use, the other loops over the entities directly. Both
    // finish with the same oriented box test, so the difference in time comes from how the
    // candidates are found.
    const int entityCount = 2000;
    const int viewCount = 16;

    // The manager is declared first and so destroyed last, after the mesh and the entities built
    // on it.
    struct Scene {
        EntityManager manager{nullptr};
        Mesh<EntityManager::MeshVertex, 274> mesh{L"crate"};
        std::vector<std::unique_ptr<EntityManager::Entity>> entities;
        std::vector<ViewFrustrum> views;

        Scene()
        {
            // A flat square with sides of 30. Its two triangles share the edge between corners 1
            // and 2 and wind the same way.
            const float corners[4][2] = {{0, 30}, {30, 30}, {0, 0}, {30, 0}};
            for (int i = 0; i < 4; ++i) {
                VertexPointers* v = mesh.getVertex(i);
                v->position[0] = corners[i][0];
                v->position[1] = corners[i][1];
                v->position[2] = 0.0f;
            }
            mesh.vertexCount() = 4;
            mesh.addTriangle(0, 1, 2);
            mesh.addTriangle(1, 3, 2);
            mesh.updateBounds();
            // The fixed seed gives both benchmarks the same positions, without which their times
            // could not be compared.
            std::mt19937 random(3);
            std::uniform_real_distribution<float> position(-8000.0f, 8000.0f);
            for (int i = 0; i < entityCount; ++i) {
                // Each entity has its own allocation, so its address stays the same while the
                // vector grows.
                entities.push_back(std::make_unique<EntityManager::Entity>(&manager));
                EntityManager::Entity& e = *entities.back();
                e.addMesh(mesh, false, true, false, false, EntityManager::Entity::ShaderCallback(),
                          EntityManager::Entity::DrawCallback());
                // The position is written straight into the matrix's translation row, so
                // updateBounds has to follow. Heights are cut to a tenth, which makes the scene a
                // wide, flat slab.
                e.worldMatrix.m41 = position(random);
                e.worldMatrix.m42 = position(random) * 0.1f;
                e.worldMatrix.m43 = position(random);
                e.updateBounds();
            }
            for (int i = 0; i < viewCount; ++i) {
                // The views turn in steps of 22.5 degrees. For i = 4 the yaw is 90 degrees, so
                // forward is +x and right is -z.
                const float yaw = 6.2831853f * i / viewCount;
                const vec3d forward(std::sin(yaw), 0.0f, std::cos(yaw));
                const vec3d right(std::cos(yaw), 0.0f, -std::sin(yaw));
                matrix3d world, view, projection, viewProjection;
                world.setAxes(right, vec3d(0.0f, 1.0f, 0.0f), forward, vec3d(0.0f, 0.0f, 0.0f));
                view.setInverseOf(world);
                projection.setPerspective(60.0f, 0.75f, 1.0f, 5000.0f);
                viewProjection.multiply(view, projection);
                ViewFrustrum frustum;
                ViewFrustrum::extractFromMatrix(viewProjection, frustum);
                views.push_back(frustum);
            }
        }
        ~Scene()
        {
            // The entities go before the registry of stored meshes is cleared, since they were
            // given their mesh through it.
            entities.clear();
            EntityManager::StoredMesh::clearRegistry();
        }

        // Needs at least one mesh use in the manager. Taking the first is enough because the crate
        // is the only mesh added.
        EntityManager::MeshUse::Octree* octree() const { return manager.meshUses.getHead()->element->octree; }
    };

    void OctreeFrustumWalk(benchmark::State& state)
    {
        Scene scene;
        int view = 0;
        for (auto _ : state) {
            int visited = 0;
            // What the walk hands over is still tested by its own box, so sub-entities outside the
            // view are not counted.
            auto visit = [&](EntityManager::SubEntity* s) {
                if (ViewFrustrum::testOBB(s->owner->worldOrientedBox, scene.views[view]) != Relation::Outside)
                    ++visited;
            };
            EntityManager::MeshUse::Octree::drawVisible(scene.octree(), false, scene.views[view], visit);
            // Keeps the compiler from dropping the count and the work behind it.
            benchmark::DoNotOptimize(visited);
            view = (view + 1) % viewCount;
        }
        // Counts the whole scene per iteration, however few sub-entities the walk visited, so the
        // item rates of both benchmarks compare directly.
        state.SetItemsProcessed(state.iterations() * entityCount);
    }
    BENCHMARK(OctreeFrustumWalk);

    void EverySubEntityTested(benchmark::State& state)
    {
        Scene scene;
        int view = 0;
        for (auto _ : state) {
            int visited = 0;
            // Each entity was given one mesh, so one test per entity covers its sub-entity.
            for (const auto& e : scene.entities)
                if (ViewFrustrum::testOBB(e->worldOrientedBox, scene.views[view]) != Relation::Outside)
                    ++visited;
            benchmark::DoNotOptimize(visited);
            view = (view + 1) % viewCount;
        }
        state.SetItemsProcessed(state.iterations() * entityCount);
    }
    BENCHMARK(EverySubEntityTested);
}

BENCHMARK_MAIN();
