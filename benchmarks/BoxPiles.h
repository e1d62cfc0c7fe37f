// Piles of icon-sized boxes falling onto a floor, once through a scene's physics manager and
// once straight on the simulation library built the same way, for the benchmarks that compare
// the two.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <functional>
#include <memory>
#include <vector>

#include "scene/CollisionBody.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"
#include "scene/TriangleCollision.h"

namespace BoxPiles {

// One frame: 1/35 s, which the manager advances three times as fast in three sub-steps.
const float frame = 1.0f / 35.0f;
const float floorExtent = 100.0f;
// The boxes' size, their half extents and the margin the kit gives them (a tenth of the
// thinnest half).
const vec3d boxSize(1.0f, 0.2f, 1.0f);
const btVector3 halfExtents(0.5f, 0.1f, 0.5f);
const float boxMargin = 0.01f;
// Each object's share of the combined restitution 0.4, box on floor and box on box alike.
const float restitution = 0.6324555f;
// The kit's inertia of a box of mass 1: (2/3) m L^2 about every axis, L its largest size.
const btVector3 boxInertia(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f);

// Four layers 0.3 apart, each five rows deep, each row boxCount / 20 boxes long: the boxes
// (0.2 thick) drop 0.1 onto each other, and every pile comes to rest in both worlds.
inline void placeBox(int i, int boxCount, float& x, float& y, float& z)
{
    const int perRow = boxCount / 20;
    x = static_cast<float>(i % perRow) * 1.5f - 15.0f;
    y = 0.5f + static_cast<float>(i / (perRow * 5)) * 0.3f;
    z = static_cast<float>((i / perRow) % 5) * 1.5f - 4.0f;
}

inline void floorTriangles(EntityManager*)
{
    const float e = floorExtent;
    TriangleCollision::addTriangle(vec3d(-e, 0, -e), vec3d(-e, 0, e), vec3d(e, 0, e));
    TriangleCollision::addTriangle(vec3d(-e, 0, -e), vec3d(e, 0, e), vec3d(e, 0, -e));
}

// The boxes as entities of the scene with physics components, on the floor as the kit's
// terrain. dress, when given, gives each new entity what it shows.
struct ManagerPile {
    EntityManager& scene;
    EntityManager::PhysicsManager& manager;
    std::vector<EntityManager::Entity*> entities;
    std::vector<EntityManager::CollisionBody*> shapes;

    ManagerPile(EntityManager& owner, int boxCount, const std::function<void(EntityManager::Entity&)>& dress = nullptr)
        : scene(owner), manager(*owner.physics)
    {
        TriangleCollision::terrainSource = floorTriangles;
        manager.init(boxCount, 16, boxCount, false);
        manager.setMaterial(0, 1.0f, 1.0f);
        for (int i = 0; i < boxCount; ++i) {
            auto* entity = new EntityManager::Entity(&scene);
            if (dress)
                dress(*entity);
            entity->physics = new EntityManager::Physics(entity, &manager, 1.0f);
            auto* shape = new EntityManager::CollisionBody();
            shape->addGeometry(nullptr, nullptr)->element->setBox(vec3d(), vec3d(), boxSize);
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

// The same world straight on the library: each box of mass 1 and the kit's box inertia, a plain
// box shape, friction 1 and a combined restitution of 0.4 on every contact (the
// library multiplies the two objects' values), sleeping below 0.08, the floor's two triangles
// as a static body, and the manager's three sub-steps of 1/35 s per frame.
struct BarePile {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btTriangleMesh floorMesh;
    std::unique_ptr<btBvhTriangleMeshShape> floorShape;
    std::unique_ptr<btRigidBody> floorBody;
    btBoxShape box{halfExtents};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit BarePile(int boxCount)
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        const float e = floorExtent;
        floorMesh.addTriangle(btVector3(-e, 0, -e), btVector3(-e, 0, e), btVector3(e, 0, e));
        floorMesh.addTriangle(btVector3(-e, 0, -e), btVector3(e, 0, e), btVector3(e, 0, -e));
        floorShape.reset(new btBvhTriangleMeshShape(&floorMesh, true));
        // A static body of mass 0, as the library's worlds usually get their ground.
        btRigidBody::btRigidBodyConstructionInfo floorInfo(0.0f, nullptr, floorShape.get());
        floorInfo.m_friction = 1.0f;
        floorInfo.m_restitution = restitution;
        floorBody.reset(new btRigidBody(floorInfo));
        world.addRigidBody(floorBody.get());
        box.setMargin(boxMargin);
        for (int i = 0; i < boxCount; ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &box, boxInertia);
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
        world.removeRigidBody(floorBody.get());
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

} // namespace BoxPiles
