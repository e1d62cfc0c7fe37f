// The scene's rigid-body simulation: simulator life, frame-time rules, budgets, the pool of
// animated bodies and the kit's callbacks.
#include "scene/PhysicsManager.h"

#include <windows.h>

#include "core/CrashTrace.h"
#include "scene/CollisionBody.h"
#include "scene/Entity.h"
#include "scene/Physics.h"
#include "scene/PhysicsNoise.h"
#include "scene/TriangleCollision.h"

// Drives the scene's rigid bodies through a PhysicsKit simulator, turning frame times into
// simulation steps and kit contacts into calls on the Physics components. init builds the
// simulator and fills a pool of inactive animated bodies. After that, each frame applies area
// forces, advances the simulation and copies the results back to the components. The advance runs
// inside advanceFrame, or in run() on the worker when threaded, with workerState as the handshake
// between the two threads. Components and joints outlive the simulator, so much of the code tests
// for a null simulator before using it.
TRACE_FILE(L"scene/PhysicsManager.cpp");

namespace {

int64_t readCounter()
{
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return v.QuadPart;
}

} // namespace

EntityManager::PhysicsManager::PhysicsManager(EntityManager* owner)
    : rigidCapacity(256), animatedCapacity(16), constraintCapacity(256), counterFrequency(1), lastCounter(0),
      currentCounter(0), timeStep(1.0f / 60.0f), previousTimeStep(0.0f), paused(0), rigidBodiesLeft(0),
      threaded(0), workerState(0), worker(this, 0), scene(owner), simulator(nullptr), animatedCount(0)
{
}

// The worker and simulator go first, then the joints while the components they link still exist,
// and the components last.
EntityManager::PhysicsManager::~PhysicsManager()
{
    TRACE_HERE();
    shutdown();
    joints.deleteAll();
    // The head is read anew on each pass, so the loop relies on the delete taking the component
    // out of this list.
    while (components.getHead()) {
        Physics* component = components.getHead()->element;
        // The owner must not delete the component a second time.
        if (component->owner && component->owner->physics == component)
            component->owner->physics = nullptr;
        delete component;
    }
    animatedPool.resize(0);
}

void EntityManager::PhysicsManager::init(int rigid, int animated, int constraints, bool isThreaded)
{
    TRACE_HERE();
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Falls back to 1 so that the division in step() can't be by zero.
    counterFrequency = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    lastCounter = readCounter();
    // A non-zero start makes limitTimeStep smooth the first frame too, keeping it near 0.03 s
    // whatever loading time was measured.
    previousTimeStep = 0.03f;
    threaded = isThreaded ? 1 : 0;
    rigidCapacity = rigid;
    animatedCapacity = animated;
    constraintCapacity = constraints;

    PhysicsKit::SizeInfo size;
    size.rigidBodies = rigid;
    size.animatedBodies = animated;
    size.rigidParticles = 0;
    size.controllers = rigid;
    size.overlappedPairs = 512;
    // Budgets two geometries per body: 256 rigid and 16 animated bodies give 544.
    size.geometries = 2 * (rigid + animated);
    size.constraints = constraints;
    size.constraintSets = constraints;
    size.constraintBufferSize = 20 * constraints;
    size.sensors = 100;
    size.terrainNodesStart = 200;
    size.terrainNodesGrowBy = -1;
    simulator = PhysicsKit::createSimulator(size, vec3d(0.0f, -9.81f, 0.0f));
    if (!simulator)
        return;
    // Bodies of collision id 0 collide with each other and with the terrain, with an impulse
    // and a report: the kit's default for every pair.
    simulator->setCollisionCallback(collisionCallback, this);
    simulator->setTerrainTriangleQueryCallback(triangleQueryCallback, this);

    rigidBodiesLeft = rigid;
    int poolSize = animated > 0 ? animated : 0;
    if (animatedPool.getCount() != poolSize)
        animatedPool.resize(poolSize);
    animatedCount = 0;
    // If a body can't be created the pool is just smaller: animatedCount counts the bodies really
    // stored, and slots from that index on must not be read.
    for (int i = 0; i < poolSize; ++i) {
        PhysicsKit::Body* body = simulator->createAnimatedBody();
        if (!body)
            break;
        if (body->isActive())
            body->setActive(false);
        *animatedPool.at(animatedCount++) = body;
    }
}

// Raises the step to at least 0.015 s, keeps it within 12 percent of the previous one, then caps
// it at maxTimeStep. With previous 0.03, a measured 0.010 becomes 0.015 and then 0.0264, while a
// measured 0.5 becomes 0.0336, both before the cap. A previous step of 0 skips the 12 percent
// rule.
float EntityManager::PhysicsManager::limitTimeStep(float measured, float previous)
{
    float step = measured;
    if (step < 0.015f)
        step = 0.015f;
    if (previous != 0.0f) {
        if (previous * 1.12f < step)
            step = previous * 1.12f;
        if (step < previous * 0.88f)
            step = previous * 0.88f;
    }
    return step < maxTimeStep ? step : maxTimeStep;
}

void EntityManager::PhysicsManager::step()
{
    // While paused the counter isn't renewed, so the first step afterwards measures the whole
    // pause; limitTimeStep keeps that from becoming one huge step.
    if (!simulator || paused)
        return;
    currentCounter = readCounter();
    // The counters are subtracted as integers before the conversion, since a float can't hold a
    // large counter value exactly.
    float measured = static_cast<float>(currentCounter - lastCounter) / static_cast<float>(counterFrequency);
    advanceFrame(measured, true);
}

// Takes the frame time from the caller and leaves lastCounter alone, so a later step() measures
// from its own last reading.
void EntityManager::PhysicsManager::stepBy(float frameSeconds)
{
    if (!simulator || paused)
        return;
    advanceFrame(frameSeconds, false);
}

void EntityManager::PhysicsManager::advanceFrame(float measured, bool readAfter)
{
    TRACE_HERE();
    // Runs before the advance: contacts reported during it feed the noise objects, and the area
    // forces have to be in place for it.
    for (SCList<Physics>::Node* n = components.getHead(); n; n = n->next) {
        if (n->element->noise)
            n->element->noise->loudest = 0.0f;
        n->element->applyAreaForces();
    }
    timeStep = limitTimeStep(measured, previousTimeStep);
    previousTimeStep = timeStep;
    if (!threaded) {
        // Without a source of static triangles no body is tested against the terrain.
        const bool sceneTriangles = scene && scene->findTriangleSources();
        simulator->setTerrainEmpty(!sceneTriangles && !TriangleCollision::terrainSource);
        // The kit's minimum and maximum arguments in this order: the "minimum" is the larger.
        simulator->advance(3.0f * timeStep, 1.0f / 30.0f, 1.0f / 75.0f);
    }
    // Read after the advance, so the next measured time leaves out the time spent simulating here.
    if (readAfter)
        lastCounter = readCounter();
    for (SCList<Physics>::Node* n = components.getHead(); n; n = n->next)
        n->element->syncFromBody();
    // Set last, because it ends the wait in run(): by then the components have read their bodies.
    workerState = 3;
}

// One threaded step: three equal sub-steps of 1.4 times timeStep each. State 2 reports the result
// as ready, and the worker then holds still until advanceFrame sets 3 or a stop is requested.
int EntityManager::PhysicsManager::run(Thread* thread, int)
{
    if (!simulator)
        return 0;
    simulator->advance(4.2f * timeStep, 3);
    workerState = 2;
    // Until the main thread consumed the step, or the owner stops the worker.
    while (workerState == 2 && !thread->isStopRequested())
        Sleep(0);
    workerState = 0;
    return 1;
}

void EntityManager::PhysicsManager::waitForStep()
{
    if (!threaded || !worker.hasHandle())
        return;
    // The handle is tested on each pass so that the wait also ends when the worker is gone.
    while (workerState != 2 && worker.hasHandle())
        Sleep(0);
}

void EntityManager::PhysicsManager::shutdown()
{
    TRACE_HERE();
    if (!simulator)
        return;
    // The worker must have ended before anything is freed, as run() uses the simulator without a
    // lock.
    worker.stop(true, INFINITE);
    for (int i = 0; i < animatedCount; ++i)
        simulator->freeBody(*animatedPool.at(i));
    animatedCount = 0;
    // Components outlive the simulator: the kit cuts their bodies off, and they are freed
    // with the components.
    PhysicsKit* old = simulator;
    // Cleared before the delete, so code that tests the member no longer finds a simulator being
    // destroyed.
    simulator = nullptr;
    delete old;
    animatedCapacity = 0;
    animatedPool.resize(0);
}

void EntityManager::PhysicsManager::setMaterial(int index, float friction, float restitution)
{
    if (simulator)
        simulator->setMaterial(index, friction, restitution);
}

void EntityManager::PhysicsManager::setGravity(const vec3d& gravity)
{
    if (simulator)
        simulator->setGravity(gravity);
}

// Takes the last idle body off the pool, which works as a stack: entries below animatedCount are
// free. An empty pool gives a record with a null body, which the caller has to check.
EntityManager::PhysicsManager::AnimatedBody EntityManager::PhysicsManager::createAnimatedBody(
    CollisionBody* collisionBody)
{
    AnimatedBody record{this, nullptr};
    if (animatedCount > 0)
        record.body = *animatedPool.at(--animatedCount);
    if (record.body && collisionBody) {
        collisionBody->attachToAnimatedBody(record.body);
        collisionBody->applyGeometries();
        // Needed after the geometries are applied, since they count only once the bounding
        // information is rebuilt.
        record.body->updateBoundingInfo();
    }
    return record;
}

void EntityManager::PhysicsManager::releaseAnimatedBody(AnimatedBody& record)
{
    PhysicsKit::Body* body = record.body;
    if (!body)
        return;
    // Clearing the record first makes a second release of it do nothing.
    record.body = nullptr;
    if (!simulator || body->simulator() != simulator) {
        // Handed out before a shutdown: the simulator is gone, only the storage is left.
        PhysicsKit::freeBody(body);
        return;
    }
    if (body->isActive())
        body->setActive(false);
    // Removes from the end until none is left, so the next user of the pooled body doesn't inherit
    // geometries.
    while (body->geometryCount() > 0)
        body->removeGeometry(body->getGeometry(body->geometryCount() - 1));
    if (animatedCount < animatedPool.getCount())
        *animatedPool.at(animatedCount++) = body;
    else
        simulator->freeBody(body);
}

// Builds the contact as one side sees it: its own points, and the other body as partner. The
// normal and relative velocity aren't turned round for side B; the normal points from B towards A
// in both reports.
void EntityManager::PhysicsManager::deliver(Physics* component, const PhysicsKit::CollisionInfo& info, bool sideA)
{
    if (!component)
        return;
    Physics::Contact contact;
    contact.bodyPoint = sideA ? info.bodyContactA : info.bodyContactB;
    contact.worldPoint = sideA ? info.worldContactA : info.worldContactB;
    contact.relativeVelocity = info.relativeVelocity;
    contact.normal = info.normal;
    contact.partnerKind = sideA ? info.kindB : info.kindA;
    PhysicsKit::Body* partner = sideA ? info.bodyB : info.bodyA;
    // Only a rigid body's user data is read as a Physics component, so terrain and animated
    // partners are known by partnerKind alone and leave partner null.
    Physics* partnerComponent =
        partner && partner->kind() == PhysicsKit::Rigid ? static_cast<Physics*>(partner->getUserData(1)) : nullptr;
    contact.partner = partnerComponent ? partnerComponent->owner : nullptr;
    if (component->noise)
        component->noise->onContact(contact);
    if (component->collisionCallback)
        component->collisionCallback(component->owner, contact);
}

// A contact between two rigid bodies is delivered twice, once to each component; one with terrain
// or an animated body reaches only the rigid side.
void EntityManager::PhysicsManager::collisionCallback(const PhysicsKit::CollisionInfo& info, void*)
{
    Physics* a = info.bodyA && info.kindA == PhysicsKit::Rigid ? static_cast<Physics*>(info.bodyA->getUserData(1))
                                                                 : nullptr;
    Physics* b = info.bodyB && info.kindB == PhysicsKit::Rigid ? static_cast<Physics*>(info.bodyB->getUserData(1))
                                                                 : nullptr;
    deliver(a, info, true);
    deliver(b, info, false);
}

int EntityManager::PhysicsManager::triangleQueryCallback(const vec3d& min, const vec3d& max, const vec3d** vertices,
                                                         const PhysicsKit::Triangle** triangles, void* user)
{
    PhysicsManager* self = static_cast<PhysicsManager*>(user);
    return TriangleCollision::query(self->scene, min, max, vertices, triangles);
}

// Joints.

EntityManager::PhysicsManager::Joint* EntityManager::PhysicsManager::createJoint(int kind, Physics* a, Physics* b)
{
    // Kind 2 is the only one accepted; any other gives null, as do a missing component or
    // simulator.
    if (kind != 2 || !simulator || !a || !b)
        return nullptr;
    PhysicsKit::Joint* made = simulator->createJoint(a->getKitBody(), b->getKitBody());
    if (!made)
        return nullptr;
    Joint* joint = new (std::nothrow) Joint();
    if (!joint) {
        // The kit's joint has no owner yet at this point, so it must be freed here.
        PhysicsKit::freeJoint(made);
        return nullptr;
    }
    joint->manager = this;
    joint->kind = kind;
    joint->bodyA = a;
    joint->bodyB = b;
    joint->joint = made;
    // The node is kept so that deleteJoint can unlink the joint without searching the list.
    joint->node = joints.append(joint);
    return joint;
}

void EntityManager::PhysicsManager::deleteJoint(Joint* joint)
{
    if (!joint)
        return;
    // Unlinked before the delete, or the destructor's deleteAll would meet a freed joint.
    if (joint->node)
        joint->node->unlink();
    delete joint;
}

EntityManager::PhysicsManager::Joint::~Joint()
{
    PhysicsKit::freeJoint(joint);
}

void EntityManager::PhysicsManager::Joint::setFrames(const matrix3d& frameA, const matrix3d& frameB)
{
    if (joint)
        joint->setFrames(frameA, frameB);
}

// The angles are in radians and bind only while setLimitOn has the limit switched on.
void EntityManager::PhysicsManager::Joint::setLimits(float low, float high)
{
    if (joint)
        joint->setLimits(low, high);
}

void EntityManager::PhysicsManager::Joint::setLimitOn(bool on)
{
    if (joint)
        joint->setLimitOn(on);
}

// Enabling isn't enough by itself: the joint acts only while both its bodies are in the
// simulation.
void EntityManager::PhysicsManager::Joint::setEnabled(bool on)
{
    if (joint)
        joint->setEnabled(on);
}
