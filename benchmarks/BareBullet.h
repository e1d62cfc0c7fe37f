// The icon-frame benchmarks' bare physics: a physics kit's bodies rebuilt straight on the
// library (shapes, masses, inertia, damping, sleeping speeds, materials and places) and
// stepped as the physics manager steps them.
#pragma once

#include "core/Matrix.h"
#include "scene/PhysicsKit.h"

// The library's box emits its inline plane query here (the padded box below derives from
// it), which the compiler takes for a read of unset values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <btBulletDynamicsCommon.h>
#pragma GCC diagnostic pop

#include <math.h>

#include <memory>
#include <vector>

inline btTransform transformOf(const matrix3d& m)
{
    // Row-vector rotation rows are the columns of the library's basis.
    return btTransform(btMatrix3x3(m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33),
                       btVector3(m.m41, m.m42, m.m43));
}

// The library's values of a kit body's material: the kit multiplies the two materials'
// frictions and restitutions and scales the restitution by 0.4, the library multiplies
// the two objects' values, so each object takes its material's friction and the square
// root of 0.4 times its restitution.
inline void setMaterial(btRigidBody::btRigidBodyConstructionInfo& info, PhysicsKit& kit, const PhysicsKit::Body& body)
{
    PhysicsKit::Material material{0.5f, 0.0f};
    if (body.geometryCount() > 0)
        kit.getMaterial(body.getGeometry(0)->getMaterialIndex(), material);
    info.m_friction = material.friction;
    info.m_restitution = material.restitution * sqrtf(0.4f);
}

// The library's box with its bounds widened by its contact-breaking distance, as the kit's
// shapes are: a compound child keeps its contacts until they break by distance, so piles
// can come to rest and sleep.
struct PaddedBox : btBoxShape {
    explicit PaddedBox(const btVector3& half) : btBoxShape(half) {}

    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        btBoxShape::getAabb(t, aabbMin, aabbMax);
        const btVector3 pad(0.02f, 0.02f, 0.02f);
        aabbMin -= pad;
        aabbMax += pad;
    }
};

// A kit body's boxes as padded library boxes, each with the kit's margin (a tenth of its
// smallest half extent, at most the library's 0.04): one box centred on the body as it is,
// others in a compound.
struct BareShape {
    std::vector<std::unique_ptr<btBoxShape>> boxes;
    btCompoundShape compound{false};
    btCollisionShape* shape = &compound;

    explicit BareShape(const PhysicsKit::Body& body)
    {
        for (int i = 0; i < body.geometryCount(); ++i) {
            const PhysicsKit::Geometry* g = body.getGeometry(i);
            const vec3d size = g->getBoxSize();
            const btVector3 half(fabsf(size.x) * 0.5f, fabsf(size.y) * 0.5f, fabsf(size.z) * 0.5f);
            boxes.emplace_back(new PaddedBox(half));
            boxes.back()->setMargin(btMin(half[half.minAxis()] * 0.1f, 0.04f));
            compound.addChildShape(transformOf(g->getTransform()), boxes.back().get());
        }
        if (boxes.size() == 1 && transformOf(body.getGeometry(0)->getTransform()) == btTransform::getIdentity())
            shape = boxes.back().get();
    }
};

// A world of static walls and moving bodies, each frame the manager's three sub-steps.
struct BareWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<BareShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> walls;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btTransform> starts;

    explicit BareWorld(float gravity) { world.setGravity(btVector3(0.0f, 0.0f, gravity)); }
    BareWorld(const BareWorld&) = delete;
    BareWorld& operator=(const BareWorld&) = delete;

    ~BareWorld()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        for (auto& wall : walls)
            world.removeRigidBody(wall.get());
    }

    // A static body where the kit's body stands.
    void addWall(PhysicsKit& kit, const PhysicsKit::Body& body)
    {
        shapes.emplace_back(new BareShape(body));
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shapes.back()->shape);
        setMaterial(info, kit, body);
        info.m_startWorldTransform = transformOf(body.getTransform());
        walls.emplace_back(new btRigidBody(info));
        world.addRigidBody(walls.back().get());
    }

    // A moving body as the kit's, starting at start.
    void addBody(PhysicsKit& kit, const PhysicsKit::Body& body, const matrix3d& start)
    {
        shapes.emplace_back(new BareShape(body));
        const vec3d inertia = body.getInertiaTensor();
        btRigidBody::btRigidBodyConstructionInfo info(body.getMass(), nullptr, shapes.back()->shape,
                                                      btVector3(inertia.x, inertia.y, inertia.z));
        setMaterial(info, kit, body);
        // The kit's damping is the fraction lost per step of 1/60 s, the library's per second.
        info.m_linearDamping = 1.0f - powf(1.0f - body.getLinearDamping(), 60.0f);
        info.m_angularDamping = 1.0f - powf(1.0f - body.getAngularDamping(), 60.0f);
        info.m_linearSleepingThreshold = body.getSleepingThreshold();
        info.m_angularSleepingThreshold = body.getSleepingThreshold();
        starts.push_back(transformOf(start));
        info.m_startWorldTransform = starts.back();
        bodies.emplace_back(new btRigidBody(info));
        world.addRigidBody(bodies.back().get());
    }

    // Every body back at its start, still and awake.
    void restart()
    {
        for (size_t i = 0; i < bodies.size(); ++i) {
            btRigidBody& body = *bodies[i];
            body.setWorldTransform(starts[i]);
            body.setInterpolationWorldTransform(starts[i]);
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
            body.clearForces();
            body.activate(true);
        }
    }

    // One frame of frameSeconds, which the manager advances three times as fast in three
    // sub-steps.
    void step(float frameSeconds)
    {
        for (int i = 0; i < 3; ++i)
            world.stepSimulation(frameSeconds, 0, frameSeconds);
    }

    // The body's place as Direct3D's row-vector matrix (the library's column-major one).
    matrix3d placeOf(size_t body) const
    {
        matrix3d place;
        bodies[body]->getWorldTransform().getOpenGLMatrix(&place.m11);
        return place;
    }

    int awake() const
    {
        int count = 0;
        for (const auto& body : bodies)
            count += body->getActivationState() == ISLAND_SLEEPING ? 0 : 1;
        return count;
    }
};
