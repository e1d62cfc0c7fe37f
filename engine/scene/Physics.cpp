// The physics component of an entity: body life within the scene's budget, the small body
// operations, and the synchronisation that moves the entity after each step.
#include "scene/Physics.h"

#include <math.h>
#include <new>

#include "core/CrashTrace.h"
#include "core/OrientedBox.h"
#include "render/CoreDeviceBindings.h"
#include "render/DebugDraw.h"
#include "render/ScreenDraw.h"
#include "scene/Entity.h"
#include "scene/PhysicsManager.h"
#include "scene/PhysicsNoise.h"
#include "scene/PhysicsSpring.h"

// Joins an entity to a rigid body of the simulation kit. The constructor takes a body from the
// manager's budget and the destructor gives it back; between them the small operations forward to
// the kit, and without a body they leave the simulation untouched. During a sub-step the kit calls
// back for the summed controller forces. After a step syncFromBody copies the body's transform,
// with the component's scale, into the entity's world matrix, unless its rest test finds the body
// still. That test depends on lastTransform, sleepingAt and forceSync, which carry over from one
// call to the next.
TRACE_FILE(L"scene/Physics.cpp");

namespace {

// A static object, so getTransformRef can return a reference that outlives the call.
const matrix3d& identityMatrix()
{
    static const matrix3d identity;
    return identity;
}

// Sum of the absolute differences of a row's first three elements; the fourth is skipped. It
// relies on the matrix being sixteen consecutive floats from m11, four to a row, so row 3 is the
// translation.
float rowDifference(const matrix3d& a, const matrix3d& b, int row)
{
    const float* ra = &a.m11 + 4 * row;
    const float* rb = &b.m11 + 4 * row;
    return fabsf(ra[0] - rb[0]) + fabsf(ra[1] - rb[1]) + fabsf(ra[2] - rb[2]);
}

float length(const vec3d& v)
{
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

// The kit calls this before every sub-step, for sleeping bodies too, with the wrapper registered
// in the constructor. Each controller updates first, then its force and torque are added.
void EntityManager::Physics::RigidBody::controllerCallback(PhysicsKit::Body* kitBody, void* self)
{
    RigidBody* wrapper = static_cast<RigidBody*>(self);
    vec3d force, torque;
    for (int i = 0; i < wrapper->controllerCount; ++i) {
        Controller* c = *wrapper->controllers.at(i);
        c->update(kitBody);
        vec3d::plus(force, force, c->force);
        vec3d::plus(torque, torque, c->torque);
    }
    // This only stores the sums: the kit applies them once the callback returns, and a non-zero
    // sum wakes the body.
    kitBody->setControllerForce(force, torque);
}

// Closes the gap by shifting the later controllers down, so their order stays. Only the first
// match goes, an unknown controller changes nothing, and the controller itself is not deleted.
void EntityManager::Physics::RigidBody::removeController(Controller* controller)
{
    for (int i = 0; i < controllerCount; ++i) {
        if (*controllers.at(i) != controller)
            continue;
        for (int k = i + 1; k < controllerCount; ++k)
            *controllers.at(k - 1) = *controllers.at(k);
        --controllerCount;
        return;
    }
}

EntityManager::Physics::Physics(Entity* entity, PhysicsManager* physicsManager, float mass)
    : owner(entity), noise(nullptr), body(nullptr), collisionCallback(nullptr), listNode(nullptr), forceSync(0),
      atRest(1), manager(physicsManager), kind(0), angularDamping(0.01f)
{
    TRACE_HERE();
    scale.set(1.0f, 1.0f, 1.0f);
    PhysicsKit* simulator = manager ? manager->getSimulator() : nullptr;
    if (!simulator || manager->rigidBodiesLeft <= 0)
        return;
    RigidBody* wrapper = new (std::nothrow) RigidBody();
    if (!wrapper)
        return;
    wrapper->body = simulator->createRigidBody();
    if (!wrapper->body) {
        delete wrapper;
        return;
    }
    // The budget is charged only once the kit body exists, so a failed creation costs nothing. The
    // destructor returns one unit under the same condition, a non-null body.
    --manager->rigidBodiesLeft;
    body = wrapper;
    body->body->setController(RigidBody::controllerCallback, body);
    listNode = manager->components.append(this);
    setMass(mass);
    body->body->setUserData(manager->scene ? manager->scene->view : nullptr, this);
}

EntityManager::Physics::~Physics()
{
    TRACE_HERE();
    delete noise;
    noise = nullptr;
    if (listNode)
        listNode->unlink();
    listNode = nullptr;
    if (body) {
        // The kit body goes before its wrapper, because it holds the wrapper as the callback's
        // user pointer.
        PhysicsKit::freeBody(body->body);
        delete body;
        body = nullptr;
        if (manager)
            ++manager->rigidBodiesLeft;
    }
}

void EntityManager::Physics::syncFromBody()
{
    if (!body)
        return;
    atRest = 1;
    if (noise)
        noise->update();
    PhysicsKit::Body* kitBody = body->body;
    // Asleep where an earlier check found it asleep and still: it has not moved since (a body
    // wakes before it moves and needs seconds of rest to sleep again).
    if (!forceSync && sleepingAt.checked && kitBody->isSleeping()) {
        // Being asleep is not enough: a body placed elsewhere and put to sleep again before this
        // call also sleeps, but at another position.
        vec3d p = kitBody->getPos();
        if (p.x == sleepingAt.position.x && p.y == sleepingAt.position.y && p.z == sleepingAt.position.z)
            return;
    }
    sleepingAt.checked = 0;
    matrix3d now = kitBody->getTransform();
    bool still = !forceSync;
    // The comparison is with the last transform handed on, not with the previous step, so slow
    // drift adds up. At 0.06 per second and 60 steps a second a body shifts 0.001 a step, and the
    // entity follows after about five steps.
    for (int row = 0; row < 4 && still; ++row)
        still = rowDifference(now, lastTransform, row) < 0.005f;
    still = still && length(kitBody->getVelocity()) < 0.08f && length(kitBody->getAngularVelocity()) < 0.08f;
    if (still) {
        sleepingAt.checked = kitBody->isSleeping() ? 1 : 0;
        sleepingAt.position.set(now.m41, now.m42, now.m43);
        return;
    }
    lastTransform = now;
    atRest = 0;
    // A forced synchronisation is used up by one pass.
    forceSync = 0;
    if (!owner)
        return;
    matrix3d& world = owner->worldMatrix;
    if (scale.x == 1.0f && scale.y == 1.0f && scale.z == 1.0f) {
        world = now;
    } else {
        // The scale multiplies whole rows, so it acts along the body's own axes before the
        // rotation; the translation stays unscaled. With scale.x 2 a first row of (0, 1, 0)
        // becomes (0, 2, 0).
        world.set(now.m11 * scale.x, now.m12 * scale.x, now.m13 * scale.x, 0.0f, now.m21 * scale.y,
                  now.m22 * scale.y, now.m23 * scale.y, 0.0f, now.m31 * scale.z, now.m32 * scale.z,
                  now.m33 * scale.z, 0.0f, now.m41, now.m42, now.m43, 1.0f);
    }
    // The entity's own hook: bounds and octree placement, and whatever its class adds.
    owner->updateNow();
}

// An existing record is reused and only its two sounds are replaced: spatial and maxDistance count
// only in the call that creates it.
EntityManager::Physics::Noise* EntityManager::Physics::createNoise(Audio::File* bodySound, Audio::File* rollingSound,
                                                                    bool spatial, float maxDistance)
{
    if (!noise) {
        noise = new (std::nothrow) Noise(owner ? &owner->worldMatrix : nullptr, spatial, maxDistance);
        if (!noise)
            return nullptr;
    }
    noise->setBodySound(bodySound);
    noise->setRollingSound(rollingSound);
    return noise;
}

// The component keeps no pointer to the spring. Null also means that the allocation failed.
EntityManager::Physics::Spring* EntityManager::Physics::createSpring(const matrix3d* target)
{
    if (!body)
        return nullptr;
    return new (std::nothrow) Spring(this, target);
}

void EntityManager::Physics::setVelocity(const vec3d& velocity)
{
    if (body)
        body->body->setVelocity(velocity);
}

void EntityManager::Physics::applyImpulse(const vec3d& impulse)
{
    if (body)
        body->body->applyImpulse(impulse);
}

vec3d EntityManager::Physics::getVelocity() const
{
    return body ? body->body->getVelocity() : vec3d();
}

// Unlike sleep, this leaves the body awake, so gravity and controllers act on it again in the next
// step.
void EntityManager::Physics::stop()
{
    if (!body)
        return;
    body->body->setVelocity(vec3d());
    body->body->setAngularMomentum(vec3d());
}

void EntityManager::Physics::applyTwist(const vec3d& momentum)
{
    if (body)
        body->body->applyTwist(momentum);
}

void EntityManager::Physics::setAngularMomentum(const vec3d& momentum)
{
    // Goes through the kit's applyTwist because the kit's own setAngularMomentum does not wake the
    // body.
    if (body)
        body->body->applyTwist(momentum);
}

// An inactive body leaves the simulation together with its joints; an active one takes part only
// once it has a shape.
void EntityManager::Physics::setActive(bool active)
{
    if (body && body->body->isActive() != active)
        body->body->setActive(active);
}

void EntityManager::Physics::setAngularDamping(float damping)
{
    angularDamping = damping;
    if (body)
        body->body->setAngularDamping(damping);
}

// The rows go to the kit as a pure rotation, so the matrix must carry no scale; the entity's scale
// belongs in the scale member.
void EntityManager::Physics::setTransform(const matrix3d& transform)
{
    if (!body)
        return;
    body->body->setRotation(transform);
    body->body->setPos(vec3d(transform.m41, transform.m42, transform.m43));
}

// The kit turns a negative mass into 0, which makes the body immovable. The inertia tensor is not
// recomputed.
void EntityManager::Physics::setMass(float mass)
{
    if (body)
        body->body->setMass(mass);
}

// The damping is the fraction lost per 1/60 s, clamped to 0..1: 0.01 becomes 1 - 0.99^60, about
// 0.45 per second.
void EntityManager::Physics::setLinearDamping(float damping)
{
    if (body)
        body->body->setLinearDamping(damping);
}

// The kit's speed threshold is 0.16 times the parameter, but at least 0.08: 1.0 gives 0.16, while
// 0.5 and anything below give 0.08.
void EntityManager::Physics::setSleepingParameter(float parameter)
{
    if (body)
        body->body->setSleepingParameter(parameter);
}

// Uses the mass at the time of the call, so set the mass first. A box of 1 x 2 x 3 with mass 6
// gets (2/3) * 6 * 9 = 36 on every axis.
void EntityManager::Physics::setBoxInertia(const bbox3d& box)
{
    if (!body)
        return;
    vec3d size(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
    body->body->setInertiaTensor(PhysicsKit::boxInertiaTensor(size, body->body->getMass()));
}

void EntityManager::Physics::wake()
{
    atRest = 0;
    // Setting the position to itself moves nothing, but the kit wakes a body whenever its position
    // is set.
    if (body)
        body->body->setPos(body->body->getPos());
}

void EntityManager::Physics::applyAreaForces()
{
    PhysicsKit::Body* kitBody = getKitBody();
    if (!kitBody)
        return;
    vec3d force, torque;
    kitBody->getStandingForce(force, torque);
    // The force areas would add here; the engine keeps none.
    kitBody->setStandingForce(force, torque);
    const bool pushed = force.x != 0.0f || force.y != 0.0f || force.z != 0.0f;
    const bool turned = torque.x != 0.0f || torque.y != 0.0f || torque.z != 0.0f;
    if (pushed || turned) {
        atRest = 0;
        // The kit applies a standing force without waking the body, so a sleeping one has to be
        // woken here.
        kitBody->wake();
    }
}

void EntityManager::Physics::sleep()
{
    if (body)
        body->body->sleep();
}

matrix3d& EntityManager::Physics::getTransform(matrix3d& out) const
{
    if (body)
        out = body->body->getTransform();
    return out;
}

const matrix3d& EntityManager::Physics::getTransformRef() const
{
    if (!body)
        return identityMatrix();
    // Every caller shares this cache: the next call on the same component overwrites what an
    // earlier reference shows.
    transformCache = body->body->getTransform();
    return transformCache;
}

void EntityManager::Physics::drawGeometries(bool solid, Color colour) const
{
    if (!body)
        return;
    PhysicsKit::Body* kitBody = body->body;
    matrix3d bodyMatrix = kitBody->getTransform();
    int count = kitBody->geometryCount();
    for (int i = 0; i < count; ++i) {
        const PhysicsKit::Geometry* g = kitBody->getGeometry(i);
        if (!g)
            continue;
        matrix3d world;
        // The geometry's placement within the body comes first, then the body's transform. The
        // entity's scale is left out, so the shapes appear at their simulated size.
        world.multiply(g->getTransform(), bodyMatrix);
        if (g->kind() == PhysicsKit::Box) {
            vec3d size = g->getBoxSize();
            OrientedBox box;
            box.half1 = size.x * 0.5f;
            box.half2 = size.y * 0.5f;
            box.half3 = size.z * 0.5f;
            box.updateRadius();
            D3D::setTransform(world, D3DTS_WORLD);
            if (solid)
                D3D::drawSolid(box, colour);
            else
                D3D::drawEdges(box, colour);
        } else if (g->kind() == PhysicsKit::Sphere) {
            float r = g->getDiameter() * 0.5f;
            matrix3d sphere;
            // The radius goes into the matrix as a scale ahead of the world transform, so it sizes
            // the sphere without shifting its centre: a diameter of 3 gives 1.5 on the diagonal.
            sphere.set(r, 0, 0, 0, 0, r, 0, 0, 0, 0, r, 0, 0, 0, 0, 1);
            sphere.multiplyAssign(world);
            D3D::drawSphere(sphere, solid, colour);
        }
    }
}
