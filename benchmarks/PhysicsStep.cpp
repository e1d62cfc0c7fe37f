// Cost of one physics frame (1/35 s, advanced three times as fast) with 500 and 1,000
// icon-sized boxes, while they fall and settle on a floor and once they all sleep: through the
// physics manager and through a bare dynamics world built the same way, with the ratio of
// their CPU times (manager / bare) printed at the end.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "RatioReporter.h"
#include "scene/CollisionBody.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"
#include "scene/TriangleCollision.h"

namespace {

const float frame = 1.0f / 35.0f;
const float floorExtent = 100.0f;
// The boxes' half extents and the margin the kit gives them (a tenth of the thinnest half).
const btVector3 halfExtents(0.5f, 0.1f, 0.5f);
const float boxMargin = 0.01f;
// Each object's share of the combined restitution 0.4, box on floor and box on box alike.
const float restitution = 0.6324555f;

// Five layers 0.6 apart, each five rows deep, each row boxCount / 25 boxes long, so that
// every pile comes to rest.
void placeBox(int i, int boxCount, float& x, float& y, float& z)
{
    const int perRow = boxCount / 25;
    x = static_cast<float>(i % perRow) * 1.5f - 15.0f;
    y = 0.5f + static_cast<float>(i / (perRow * 5)) * 0.6f;
    z = static_cast<float>((i / perRow) % 5) * 1.5f - 4.0f;
}

void floorTriangles(EntityManager*)
{
    const float e = floorExtent;
    TriangleCollision::addTriangle(vec3d(-e, 0, -e), vec3d(-e, 0, e), vec3d(e, 0, e));
    TriangleCollision::addTriangle(vec3d(-e, 0, -e), vec3d(e, 0, e), vec3d(e, 0, -e));
}

struct ManagerPile {
    EntityManager scene;
    EntityManager::PhysicsManager manager;
    std::vector<EntityManager::Entity*> entities;
    std::vector<EntityManager::CollisionBody*> shapes;

    explicit ManagerPile(int boxCount) : scene(nullptr), manager(&scene)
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
            placeBox(i, boxCount, m.m41, m.m42, m.m43);
            entity->physics->setTransform(m);
            entities.push_back(entity);
            shapes.push_back(shape);
        }
    }

    ~ManagerPile()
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

    void step() { manager.stepBy(frame); }

    int awake() const
    {
        int count = 0;
        for (EntityManager::Entity* entity : entities)
            count += entity->physics->getKitBody()->isSleeping() ? 0 : 1;
        return count;
    }
};

// The same world straight on the library: each box of mass 1 and inertia (1, 1, 1) in a
// compound at its origin, friction 1 and a combined restitution of 0.4 on every contact (the
// library multiplies the two objects' values), sleeping below 0.08, the floor's two
// triangles, and the manager's three sub-steps of 1/35 s per frame.
struct BarePile {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btTriangleMesh floorMesh;
    std::unique_ptr<btBvhTriangleMeshShape> floorShape;
    btCollisionObject floorObject;
    btBoxShape box{halfExtents};
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit BarePile(int boxCount)
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        const float e = floorExtent;
        floorMesh.addTriangle(btVector3(-e, 0, -e), btVector3(-e, 0, e), btVector3(e, 0, e));
        floorMesh.addTriangle(btVector3(-e, 0, -e), btVector3(e, 0, e), btVector3(e, 0, -e));
        floorShape.reset(new btBvhTriangleMeshShape(&floorMesh, true));
        floorObject.setCollisionShape(floorShape.get());
        floorObject.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        floorObject.setFriction(1.0f);
        floorObject.setRestitution(restitution);
        world.addCollisionObject(&floorObject, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        box.setMargin(boxMargin);
        for (int i = 0; i < boxCount; ++i) {
            compounds.emplace_back(new btCompoundShape(false));
            compounds.back()->addChildShape(btTransform::getIdentity(), &box);
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, compounds.back().get(),
                                                          btVector3(1, 1, 1));
            info.m_friction = 1.0f;
            info.m_restitution = restitution;
            info.m_linearSleepingThreshold = 0.08f;
            info.m_angularSleepingThreshold = 0.08f;
            float x, y, z;
            placeBox(i, boxCount, x, y, z);
            info.m_startWorldTransform.setOrigin(btVector3(x, y, z));
            bodies.emplace_back(new btRigidBody(info));
            world.addRigidBody(bodies.back().get());
        }
    }

    ~BarePile()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeCollisionObject(&floorObject);
    }

    void step()
    {
        for (int i = 0; i < 3; ++i)
            world.stepSimulation(frame, 0, frame);
    }

    int awake() const
    {
        int count = 0;
        for (const auto& body : bodies)
            count += body->getActivationState() == ISLAND_SLEEPING ? 0 : 1;
        return count;
    }
};

template <class Pile> void settling(benchmark::State& state)
{
    const int boxCount = static_cast<int>(state.range(0));
    std::unique_ptr<Pile> pile;
    int frames = 0;
    for (auto _ : state) {
        // A fresh pile every 35 frames keeps the bodies falling and settling.
        if (!pile || frames == 35) {
            state.PauseTiming();
            pile.reset();
            pile.reset(new Pile(boxCount));
            frames = 0;
            state.ResumeTiming();
        }
        pile->step();
        ++frames;
    }
}

template <class Pile> void atRest(benchmark::State& state)
{
    Pile pile(static_cast<int>(state.range(0)));
    for (int i = 0; i < 35 * 20; ++i)
        pile.step();
    // Bodies still awake after the 20 s of settling (all should sleep).
    state.counters["awake"] = pile.awake();
    for (auto _ : state)
        pile.step();
}

BENCHMARK_TEMPLATE(settling, ManagerPile)->Name("BM_Manager_Settling")->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(settling, BarePile)->Name("BM_Bare_Settling")->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(atRest, ManagerPile)->Name("BM_Manager_AtRest")->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(atRest, BarePile)->Name("BM_Bare_AtRest")->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    RatioReporter reporter;
    reporter.runAll();

    reporter.printRatios("Physics manager time / bare library time per frame:", "BM_Manager_", "BM_Bare_");
    return 0;
}
