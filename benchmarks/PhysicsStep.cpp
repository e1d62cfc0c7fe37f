// Cost of one physics frame (1/35 s, advanced three times as fast) with 500 icon-sized boxes:
// while they fall and settle on a floor, and once they all sleep.
#include <benchmark/benchmark.h>

#include <vector>

#include "scene/CollisionBody.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"
#include "scene/TriangleCollision.h"

namespace {

const int boxCount = 500;
const float frame = 1.0f / 35.0f;

void floorTriangles(EntityManager*)
{
    const float e = 100.0f;
    TriangleCollision::addTriangle(vec3d(-e, 0, -e), vec3d(-e, 0, e), vec3d(e, 0, e));
    TriangleCollision::addTriangle(vec3d(-e, 0, -e), vec3d(e, 0, e), vec3d(e, 0, -e));
}

struct Pile {
    EntityManager scene;
    EntityManager::PhysicsManager manager;
    std::vector<EntityManager::Entity*> entities;
    std::vector<EntityManager::CollisionBody*> shapes;

    Pile() : scene(nullptr), manager(&scene)
    {
        TriangleCollision::terrainSource = floorTriangles;
        manager.init(boxCount, 16, boxCount, false);
        manager.setMaterial(0, 1.0f, 1.0f);
        for (int i = 0; i < boxCount; ++i) {
            auto* entity = new EntityManager::Entity(&scene);
            entity->physics = new EntityManager::Physics(entity, &manager, 1.0f);
            auto* shape = new EntityManager::CollisionBody();
            shape->addGeometry(nullptr, nullptr)->element->setBox(vec3d(), vec3d(), vec3d(1.0f, 0.2f, 1.0f));
            shape->attachToRigidBody(entity);
            matrix3d m;
            m.m41 = static_cast<float>(i % 20) * 1.5f - 15.0f;
            m.m42 = 0.5f + static_cast<float>(i / 100) * 0.6f;
            m.m43 = static_cast<float>((i / 20) % 5) * 1.5f - 4.0f;
            entity->physics->setTransform(m);
            entities.push_back(entity);
            shapes.push_back(shape);
        }
    }

    ~Pile()
    {
        for (size_t i = 0; i < entities.size(); ++i) {
            delete shapes[i];
            delete entities[i]->physics;
            entities[i]->physics = nullptr;
            delete entities[i];
        }
        manager.shutdown();
        TriangleCollision::terrainSource = nullptr;
    }
};

void settling(benchmark::State& state)
{
    Pile* pile = nullptr;
    int frames = 0;
    for (auto _ : state) {
        // A fresh pile every 35 frames keeps the bodies falling and settling.
        if (!pile || frames == 35) {
            state.PauseTiming();
            delete pile;
            pile = new Pile();
            frames = 0;
            state.ResumeTiming();
        }
        pile->manager.stepBy(frame);
        ++frames;
    }
    delete pile;
}
BENCHMARK(settling)->Unit(benchmark::kMillisecond);

void atRest(benchmark::State& state)
{
    Pile pile;
    for (int i = 0; i < 35 * 20; ++i)
        pile.manager.stepBy(frame);
    for (auto _ : state)
        pile.manager.stepBy(frame);
}
BENCHMARK(atRest)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
