// The rigid-body kit on the simulation library: a discrete dynamics world with a dynamic
// tree broadphase and the sequential-impulse solver, one compound shape per body (or the plain
// box of a body that is one box centred on its origin), a custom
// concave shape for the scene's static triangles, and the tick callbacks that run the
// controllers before and report the contacts after every sub-step.
#include "scene/PhysicsKit.h"

#include <math.h>
#include <stdlib.h>
#include <new>

// The library's box emits its inline plane query here (the padded box below derives from
// it), which the compiler takes for a read of unset values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <btBulletDynamicsCommon.h>
#pragma GCC diagnostic pop
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include "core/CrashTrace.h"

TRACE_FILE(L"scene/PhysicsKit.cpp");

// Windows calls back with a 4-byte aligned stack on 32-bit x86: the library must not use its
// aligned SSE vector types there (our own SSE arithmetic realigns the stack where it needs to).
#if defined(__i386__) && defined(BT_USE_SSE)
#error "the 32-bit build of the simulation library must be built without its SSE vectors"
#endif

namespace {

// Calibration of the library's numbers to the scene's behaviour:
// - restitution: the library bounces with the true coefficient, so the windows' material 0
//   (restitution 1) would never come to rest; the product of the two materials is scaled by
//   0.4, which lets a dropped box settle within a second of simulated time.
// - damping: the scene's values are the fraction lost per step of 1/60 s; the library's are
//   per second: 1 - (1 - d)^60.
// - sleeping: the scene's rest test uses 0.08 for both speeds; a sleeping parameter of 0.5
//   (the default) gives thresholds of 0.08 per second, after 2 s below them, a larger one
//   higher thresholds. A smaller one gives 0.08 as well: slower than the rest test's speeds
//   the scene already counts a body as resting, and a pile kept awake below them creeps on
//   for ever (the objects' 0.03 would give 0.0048).
// - margins: at most a tenth of the smallest half extent, never above the library's 0.04.
const float restitutionScale = 0.4f;
const float stepsPerSecond = 60.0f;
const float sleepingScale = 0.16f;
const float restSpeed = 0.08f;
const float defaultSleepingParameter = 0.5f;
const float defaultMargin = 0.04f;
const float terrainExtent = 1.0e5f;

size_t allocatedTotal = 0;

void* countingAlloc(size_t size)
{
    allocatedTotal += size;
    return malloc(size);
}

void countingFree(void* p)
{
    free(p);
}

void installAllocator()
{
    static bool installed = false;
    if (!installed) {
        btAlignedAllocSetCustom(countingAlloc, countingFree);
        installed = true;
    }
}

btVector3 toBt(const vec3d& v)
{
    return btVector3(v.x, v.y, v.z);
}

vec3d fromBt(const btVector3& v)
{
    return vec3d(v.x(), v.y(), v.z());
}

// Row-vector rotation rows are the columns of the library's basis.
btMatrix3x3 basisOf(const matrix3d& m)
{
    return btMatrix3x3(m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33);
}

btTransform transformOf(const matrix3d& m)
{
    return btTransform(basisOf(m), btVector3(m.m41, m.m42, m.m43));
}

matrix3d matrixOf(const btTransform& t)
{
    const btMatrix3x3& b = t.getBasis();
    const btVector3& p = t.getOrigin();
    matrix3d m;
    m.set(b[0][0], b[1][0], b[2][0], 0.0f, b[0][1], b[1][1], b[2][1], 0.0f, b[0][2], b[1][2], b[2][2], 0.0f,
          p.x(), p.y(), p.z(), 1.0f);
    return m;
}

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// True for a transform without rotation and translation.
bool isIdentity(const matrix3d& m)
{
    const float e = 1.0e-6f;
    return fabsf(m.m11 - 1.0f) < e && fabsf(m.m22 - 1.0f) < e && fabsf(m.m33 - 1.0f) < e && fabsf(m.m12) < e &&
           fabsf(m.m13) < e && fabsf(m.m21) < e && fabsf(m.m23) < e && fabsf(m.m31) < e && fabsf(m.m32) < e &&
           fabsf(m.m41) < e && fabsf(m.m42) < e && fabsf(m.m43) < e;
}

float marginFor(float smallestHalfExtent)
{
    float m = smallestHalfExtent * 0.1f;
    return m < defaultMargin ? m : defaultMargin;
}

// The library drops a compound child's contacts with another body, manifold and all, as soon
// as the two exact bounds stop touching: a box resting flat on an axis-aligned wall of a
// compound ends a solver step a hair above it, then falls through a whole step and is pushed
// back out, again and again, and never comes to rest. Shapes with bounds widened by the
// library's contact-breaking distance keep their contacts until these break by distance.
const float boundsPadding = 0.02f;

template <class Shape>
class Padded : public Shape
{
public:
    template <class... Args>
    explicit Padded(Args... args) : Shape(args...)
    {
    }

    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        Shape::getAabb(t, aabbMin, aabbMax);
        const btVector3 pad(boundsPadding, boundsPadding, boundsPadding);
        aabbMin -= pad;
        aabbMax += pad;
    }
};

// The scene's static triangles: the walk asks the kit's query for the triangles inside the box.
class TriangleQueryShape : public btConcaveShape
{
public:
    TriangleQueryShape() : callback(nullptr), user(nullptr), scaling(1, 1, 1)
    {
        // A concave type the library handles only through processAllTriangles (its custom
        // concave type is taken for a distance field).
        m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE;
    }

    void processAllTriangles(btTriangleCallback* out, const btVector3& aabbMin, const btVector3& aabbMax) const override
    {
        if (!callback)
            return;
        const vec3d* vertices = nullptr;
        const PhysicsKit::Triangle* triangles = nullptr;
        int count = callback(fromBt(aabbMin), fromBt(aabbMax), &vertices, &triangles, user);
        if (count <= 0 || !vertices || !triangles)
            return;
        for (int i = 0; i < count; ++i) {
            btVector3 corners[3];
            for (int k = 0; k < 3; ++k)
                corners[k] = toBt(vertices[triangles[i].indices[k]]);
            out->processTriangle(corners, 0, i);
        }
    }

    void getAabb(const btTransform&, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        aabbMin.setValue(-terrainExtent, -terrainExtent, -terrainExtent);
        aabbMax.setValue(terrainExtent, terrainExtent, terrainExtent);
    }

    void setLocalScaling(const btVector3& s) override { scaling = s; }
    const btVector3& getLocalScaling() const override { return scaling; }
    void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setValue(0, 0, 0); }
    const char* getName() const override { return "TRIANGLEQUERY"; }

    PhysicsKit::TriangleQueryCallback callback;
    void* user;

private:
    btVector3 scaling;
};

} // namespace

struct PhysicsKit::World {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    TriangleQueryShape terrainShape;
    btCollisionObject terrain;
    bool terrainAdded = false;
    bool terrainEmpty = false;
    CollisionCallback collision = nullptr;
    void* collisionUser = nullptr;
    btAlignedObjectArray<Body*> bodies;
    btAlignedObjectArray<Joint*> joints;

    World() : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration) {}
};

struct PhysicsKit::Joint::Impl {
    btHingeConstraint hinge;
    bool inWorld = false;
    // Null once the simulator was destroyed.
    PhysicsKit* kit;

    Impl(btRigidBody& a, btRigidBody& b, PhysicsKit* owner)
        : hinge(a, b, btTransform::getIdentity(), btTransform::getIdentity(), false), kit(owner) {}
};

struct PhysicsKit::Body::Impl {
    btCompoundShape compound;
    btRigidBody body;
    btAlignedObjectArray<Geometry*> geometries;
    btAlignedObjectArray<btCollisionShape*> shapes;
    bool inWorld = false;
    vec3d controllerForce;
    vec3d controllerTorque;
    // Acts at every sub-step until it is set otherwise.
    vec3d standingForce;
    vec3d standingTorque;
    bool standing = false;
    btAlignedObjectArray<Joint*> joints;

    Impl() : compound(false), body(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &compound)) {}
};

namespace {

bool isZero(const vec3d& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

PhysicsKit::Body* bodyOf(const btCollisionObject* object)
{
    return static_cast<PhysicsKit::Body*>(object->getUserPointer());
}

int geometryMaterial(const btCollisionObject* object, int childIndex)
{
    PhysicsKit::Body* body = bodyOf(object);
    // A plain shape is the body's one geometry; contacts name no child of it.
    if (!object->getCollisionShape()->isCompound())
        childIndex = 0;
    if (!body || childIndex < 0 || childIndex >= body->geometryCount())
        return 0;
    return body->getGeometry(childIndex)->getMaterialIndex();
}

// Terrain objects point at their kit, bodies at themselves (told apart by the user index).
PhysicsKit* kitOf(const btCollisionObject* object)
{
    if (object->getUserIndex() == PhysicsKit::Terrain)
        return static_cast<PhysicsKit*>(object->getUserPointer());
    PhysicsKit::Body* body = bodyOf(object);
    return body ? body->simulator() : nullptr;
}

bool contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* wrap0, int, int index0,
                  const btCollisionObjectWrapper* wrap1, int, int index1)
{
    const btCollisionObject* a = wrap0->getCollisionObject();
    const btCollisionObject* b = wrap1->getCollisionObject();
    PhysicsKit* kit = kitOf(a);
    if (!kit)
        kit = kitOf(b);
    if (!kit)
        return false;
    int materialA = a->getUserIndex() == PhysicsKit::Terrain ? 0 : geometryMaterial(a, index0);
    int materialB = b->getUserIndex() == PhysicsKit::Terrain ? 0 : geometryMaterial(b, index1);
    PhysicsKit::Material m = kit->combine(materialA, materialB);
    cp.m_combinedFriction = m.friction;
    cp.m_combinedRestitution = m.restitution;
    return true;
}

} // namespace

namespace {

// Before every sub-step: the controllers' forces and torques for that sub-step.
void preTick(btDynamicsWorld* world, btScalar)
{
    PhysicsKit::World* w = static_cast<PhysicsKit::World*>(world->getWorldUserInfo());
    for (int i = 0; i < w->bodies.size(); ++i)
        PhysicsKit::runController(w->bodies[i]);
}

// After every sub-step: one report per touching pair that the sub-step tested, at its deepest
// point (a pair of sleeping partners keeps its old contacts untested).
void postTick(btDynamicsWorld* world, btScalar)
{
    PhysicsKit::World* w = static_cast<PhysicsKit::World*>(world->getWorldUserInfo());
    if (!w->collision)
        return;
    btDispatcher* dispatcher = world->getDispatcher();
    int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        if (!manifold->getBody0()->isActive() && !manifold->getBody1()->isActive())
            continue;
        int deepest = -1;
        for (int k = 0; k < manifold->getNumContacts(); ++k) {
            if (manifold->getContactPoint(k).getDistance() <= 0.0f &&
                (deepest < 0 || manifold->getContactPoint(k).getDistance() <
                                    manifold->getContactPoint(deepest).getDistance()))
                deepest = k;
        }
        if (deepest < 0)
            continue;
        const btManifoldPoint& cp = manifold->getContactPoint(deepest);
        const btCollisionObject* a = manifold->getBody0();
        const btCollisionObject* b = manifold->getBody1();
        btVector3 worldA = cp.getPositionWorldOnA(), worldB = cp.getPositionWorldOnB();
        btVector3 localA = cp.m_localPointA, localB = cp.m_localPointB;
        btVector3 normal = cp.m_normalWorldOnB;
        if (a->getUserIndex() == PhysicsKit::Terrain) {
            // The terrain is always the second partner.
            btSwap(a, b);
            btSwap(worldA, worldB);
            btSwap(localA, localB);
            normal = -normal;
        }
        if (a->getUserIndex() == PhysicsKit::Terrain)
            continue;
        PhysicsKit::CollisionInfo info;
        info.bodyA = bodyOf(a);
        info.kindA = a->getUserIndex();
        bool terrain = b->getUserIndex() == PhysicsKit::Terrain;
        info.bodyB = terrain ? nullptr : bodyOf(b);
        info.kindB = b->getUserIndex();
        info.bodyContactA = fromBt(localA);
        info.bodyContactB = fromBt(localB);
        info.worldContactA = fromBt(worldA);
        info.worldContactB = fromBt(worldB);
        const btRigidBody* ra = btRigidBody::upcast(a);
        btVector3 velocity = ra->getVelocityInLocalPoint(worldA - ra->getCenterOfMassPosition());
        if (!terrain) {
            const btRigidBody* rb = btRigidBody::upcast(b);
            velocity -= rb->getVelocityInLocalPoint(worldB - rb->getCenterOfMassPosition());
        }
        info.relativeVelocity = fromBt(velocity);
        info.normal = fromBt(normal);
        w->collision(info, w->collisionUser);
    }
}

} // namespace

void PhysicsKit::runController(Body* body)
{
    Body::Impl* impl = body->impl;
    if (!impl->inWorld || body->bodyKind != Rigid)
        return;
    if (impl->standing) {
        impl->body.applyCentralForce(toBt(impl->standingForce));
        impl->body.applyTorque(toBt(impl->standingTorque));
    }
    if (!body->controller)
        return;
    impl->controllerForce.setZero();
    impl->controllerTorque.setZero();
    body->controller(body, body->controllerUser);
    const vec3d& f = impl->controllerForce;
    const vec3d& t = impl->controllerTorque;
    if (f.x == 0.0f && f.y == 0.0f && f.z == 0.0f && t.x == 0.0f && t.y == 0.0f && t.z == 0.0f)
        return;
    impl->body.activate();
    impl->body.applyCentralForce(toBt(f));
    impl->body.applyTorque(toBt(t));
}

PhysicsKit::PhysicsKit() : world(nullptr), subSteps(0)
{
    // Materials never set: friction 0.5, no bounce.
    for (int i = 0; i < MaterialCount; ++i)
        materials[i] = Material{0.5f, 0.0f};
}

PhysicsKit* PhysicsKit::createSimulator(const SizeInfo&, const vec3d& gravity)
{
    TRACE_HERE();
    installAllocator();
    gContactAddedCallback = contactAdded;
    PhysicsKit* kit = new (std::nothrow) PhysicsKit();
    if (!kit)
        return nullptr;
    kit->world = new (std::nothrow) World();
    if (!kit->world) {
        delete kit;
        return nullptr;
    }
    btDiscreteDynamicsWorld& w = kit->world->world;
    w.setInternalTickCallback(preTick, kit->world, true);
    w.setInternalTickCallback(postTick, kit->world, false);
    w.setGravity(toBt(gravity));
    kit->world->terrain.setCollisionShape(&kit->world->terrainShape);
    kit->world->terrain.setUserPointer(kit);
    kit->world->terrain.setUserIndex(Terrain);
    kit->world->terrain.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                          btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    return kit;
}

PhysicsKit::~PhysicsKit()
{
    TRACE_HERE();
    if (!world)
        return;
    for (int i = 0; i < world->joints.size(); ++i) {
        Joint* joint = world->joints[i];
        if (joint->impl->inWorld)
            world->world.removeConstraint(&joint->impl->hinge);
        joint->impl->inWorld = false;
        joint->impl->kit = nullptr;
    }
    for (int i = 0; i < world->bodies.size(); ++i) {
        Body* body = world->bodies[i];
        if (body->impl->inWorld)
            world->world.removeRigidBody(&body->impl->body);
        body->impl->inWorld = false;
        body->kit = nullptr;
    }
    if (world->terrainAdded)
        world->world.removeCollisionObject(&world->terrain);
    delete world;
}

void PhysicsKit::setGravity(const vec3d& gravity)
{
    world->world.setGravity(toBt(gravity));
}

vec3d PhysicsKit::getGravity() const
{
    return fromBt(world->world.getGravity());
}

void PhysicsKit::setCollisionCallback(CollisionCallback callback, void* user)
{
    world->collision = callback;
    world->collisionUser = user;
}

void PhysicsKit::setTerrainTriangleQueryCallback(TriangleQueryCallback callback, void* user)
{
    world->terrainShape.callback = callback;
    world->terrainShape.user = user;
    syncTerrain();
}

void PhysicsKit::setTerrainEmpty(bool empty)
{
    world->terrainEmpty = empty;
    syncTerrain();
}

void PhysicsKit::syncTerrain()
{
    const bool wanted = world->terrainShape.callback && !world->terrainEmpty;
    if (wanted && !world->terrainAdded) {
        world->world.addCollisionObject(&world->terrain, btBroadphaseProxy::StaticFilter,
                                        btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        // Asleep like the library's static bodies: a sleeping body's contacts with the
        // terrain are not searched again until the body wakes.
        world->terrain.forceActivationState(ISLAND_SLEEPING);
        world->terrainAdded = true;
    } else if (!wanted && world->terrainAdded) {
        world->world.removeCollisionObject(&world->terrain);
        world->terrainAdded = false;
    }
}

void PhysicsKit::advance(float seconds, float minTimeStep, float maxTimeStep)
{
    float longest = minTimeStep > maxTimeStep ? minTimeStep : maxTimeStep;
    int steps = 1;
    if (longest > 0.0f && seconds > longest) {
        // A small tolerance keeps 3 x (1/30) at three sub-steps despite rounding.
        steps = static_cast<int>(ceilf(seconds / longest - 1.0e-4f));
        if (steps < 1)
            steps = 1;
    }
    advance(seconds, steps);
}

void PhysicsKit::advance(float seconds, int steps)
{
    TRACE_HERE();
    subSteps = 0;
    if (!(seconds > 0.0f))
        return;
    if (steps < 1)
        steps = 1;
    float step = seconds / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i)
        world->world.stepSimulation(step, 0, step);
    subSteps = steps;
}

void PhysicsKit::setMaterial(int index, float friction, float restitution)
{
    if (index < 0 || index >= MaterialCount)
        return;
    materials[index] = Material{friction, restitution};
}

bool PhysicsKit::getMaterial(int index, Material& out) const
{
    if (index < 0 || index >= MaterialCount)
        return false;
    out = materials[index];
    return true;
}

PhysicsKit::Material PhysicsKit::combine(int materialA, int materialB) const
{
    Material a = materials[(materialA >= 0 && materialA < MaterialCount) ? materialA : 0];
    Material b = materials[(materialB >= 0 && materialB < MaterialCount) ? materialB : 0];
    return Material{a.friction * b.friction, a.restitution * b.restitution * restitutionScale};
}

PhysicsKit::Body* PhysicsKit::createRigidBody()
{
    Body* body = new (std::nothrow) Body(this, Rigid);
    if (body)
        world->bodies.push_back(body);
    return body;
}

PhysicsKit::Body* PhysicsKit::createAnimatedBody()
{
    Body* body = new (std::nothrow) Body(this, Animated);
    if (body)
        world->bodies.push_back(body);
    return body;
}

void PhysicsKit::freeBody(Body* body)
{
    if (!body)
        return;
    body->active = false;
    body->syncMembership();
    // Its joints stay until freed, out of the simulation for good.
    for (int i = 0; i < body->impl->joints.size(); ++i) {
        Joint* joint = body->impl->joints[i];
        Body* other = joint->bodyA == body ? joint->bodyB : joint->bodyA;
        if (other && other != body)
            other->impl->joints.remove(joint);
        joint->bodyA = joint->bodyB = nullptr;
    }
    if (body->kit)
        body->kit->world->bodies.remove(body);
    delete body;
}

PhysicsKit::Joint* PhysicsKit::createJoint(Body* a, Body* b)
{
    if (!a || !b || a == b || a->kit != this || b->kit != this)
        return nullptr;
    Joint* joint = new (std::nothrow) Joint(a, b);
    if (!joint)
        return nullptr;
    world->joints.push_back(joint);
    a->impl->joints.push_back(joint);
    b->impl->joints.push_back(joint);
    joint->syncMembership();
    return joint;
}

void PhysicsKit::freeJoint(Joint* joint)
{
    if (!joint)
        return;
    joint->enabled = false;
    joint->syncMembership();
    if (joint->impl->kit)
        joint->impl->kit->world->joints.remove(joint);
    if (joint->bodyA)
        joint->bodyA->impl->joints.remove(joint);
    if (joint->bodyB)
        joint->bodyB->impl->joints.remove(joint);
    delete joint;
}

size_t PhysicsKit::allocatedBytes()
{
    return allocatedTotal;
}

vec3d PhysicsKit::boxInertiaTensor(const vec3d& size, float mass)
{
    float l = size.x;
    if (size.y > l)
        l = size.y;
    if (size.z > l)
        l = size.z;
    float i = (2.0f / 3.0f) * mass * l * l;
    return vec3d(i, i, i);
}

// Bodies.

PhysicsKit::Body::Body(PhysicsKit* owner, int32_t kind)
    : kit(owner), impl(new Impl()), bodyKind(kind), mass(kind == Rigid ? 1.0f : 0.0f), inertia(1, 1, 1),
      active(kind == Rigid), controller(nullptr), controllerUser(nullptr)
{
    userData[0] = userData[1] = nullptr;
    btRigidBody& b = impl->body;
    b.setUserPointer(this);
    b.setUserIndex(kind);
    int flags = b.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    // Animated bodies sleep while they stand still: an awake one keeps every body touching it
    // awake.
    if (kind == Animated)
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.setCollisionFlags(flags);
    setSleepingParameter(defaultSleepingParameter);
    updateMassProps();
}

PhysicsKit::Body::~Body()
{
    for (int i = 0; i < impl->shapes.size(); ++i)
        delete impl->shapes[i];
    for (int i = 0; i < impl->geometries.size(); ++i)
        delete impl->geometries[i];
    delete impl;
}

// In the world while active and shaped: an empty compound has no usable bounds.
void PhysicsKit::Body::syncMembership()
{
    bool want = kit && active && impl->compound.getNumChildShapes() > 0;
    if (want == impl->inWorld)
        return;
    btDiscreteDynamicsWorld& w = kit->world->world; // kit is set: one of want and inWorld holds
    if (want) {
        w.addRigidBody(&impl->body);
        impl->body.activate(true);
    } else {
        w.removeRigidBody(&impl->body);
    }
    impl->inWorld = want;
    syncJoints();
}

void PhysicsKit::Body::syncJoints()
{
    for (int i = 0; i < impl->joints.size(); ++i)
        impl->joints[i]->syncMembership();
}

void PhysicsKit::Body::ignoreCollisionsWith(Body* other, bool ignore)
{
    if (!other || other == this)
        return;
    impl->body.setIgnoreCollisionCheck(&other->impl->body, ignore);
    other->impl->body.setIgnoreCollisionCheck(&impl->body, ignore);
    if (kit && impl->inWorld) {
        // Pairs already found keep their contacts until the broadphase is told.
        World& w = *kit->world;
        w.broadphase.getOverlappingPairCache()->cleanProxyFromPairs(impl->body.getBroadphaseHandle(), &w.dispatcher);
        impl->body.activate(true);
    }
}

void PhysicsKit::Body::updateMassProps()
{
    if (bodyKind == Rigid) {
        impl->body.setMassProps(mass, toBt(inertia));
    } else {
        // Without mass the library marks the body static, and a static one never sleeps by
        // itself: an animated body stays kinematic only.
        impl->body.setMassProps(0.0f, btVector3(0, 0, 0));
        impl->body.setCollisionFlags(impl->body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    }
    impl->body.updateInertiaTensor();
}

PhysicsKit::Geometry* PhysicsKit::Body::addGeometry()
{
    Geometry* g = new (std::nothrow) Geometry();
    if (g)
        impl->geometries.push_back(g);
    return g;
}

void PhysicsKit::Body::removeGeometry(Geometry* geometry)
{
    int before = impl->geometries.size();
    impl->geometries.remove(geometry);
    if (impl->geometries.size() == before)
        return;
    delete geometry;
    updateBoundingInfo();
}

int PhysicsKit::Body::geometryCount() const
{
    return impl->geometries.size();
}

PhysicsKit::Geometry* PhysicsKit::Body::getGeometry(int index) const
{
    return index >= 0 && index < impl->geometries.size() ? impl->geometries[index] : nullptr;
}

void PhysicsKit::Body::updateBoundingInfo()
{
    btCompoundShape& compound = impl->compound;
    while (compound.getNumChildShapes() > 0)
        compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
    for (int i = 0; i < impl->shapes.size(); ++i)
        delete impl->shapes[i];
    impl->shapes.clear();
    for (int i = 0; i < impl->geometries.size(); ++i) {
        const Geometry* g = impl->geometries[i];
        btCollisionShape* shape = nullptr;
        float sx = fabsf(g->size.x) * 0.5f, sy = fabsf(g->size.y) * 0.5f, sz = fabsf(g->size.z) * 0.5f;
        if (g->geometryKind == Sphere) {
            shape = new Padded<btSphereShape>(sx);
        } else if (g->geometryKind == Cylinder) {
            shape = new Padded<btCylinderShape>(btVector3(sx, sy, sx));
            shape->setMargin(marginFor(sx < sy ? sx : sy));
        } else {
            shape = new Padded<btBoxShape>(btVector3(sx, sy, sz));
            float smallest = sx < sy ? sx : sy;
            shape->setMargin(marginFor(smallest < sz ? smallest : sz));
        }
        impl->shapes.push_back(shape);
        compound.addChildShape(transformOf(g->matrix), shape);
    }
    // Adding children only widens the compound's bounds: the old shapes' bounds go.
    compound.recalculateLocalAabb();
    // One box centred on the origin is the body's shape itself, cheaper than a compound of one.
    btCollisionShape* shape = &compound;
    if (impl->shapes.size() == 1 && impl->geometries[0]->geometryKind == Box && isIdentity(impl->geometries[0]->matrix))
        shape = impl->shapes[0];
    impl->body.setCollisionShape(shape);
    syncMembership();
    if (impl->inWorld) {
        wakePartners();
        World& w = *kit->world;
        btBroadphaseProxy* proxy = impl->body.getBroadphaseHandle();
        w.world.updateSingleAabb(&impl->body);
        // The broadphase keeps a box that still holds the new bounds: a shrunk shape would
        // keep the pairs of its old size.
        w.broadphase.setAabbForceUpdate(proxy, proxy->m_aabbMin, proxy->m_aabbMax, &w.dispatcher);
        w.broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &w.dispatcher);
    }
}

bool PhysicsKit::Body::hasPlainShape() const
{
    return !impl->body.getCollisionShape()->isCompound();
}

void PhysicsKit::Body::setMass(float newMass)
{
    mass = newMass > 0.0f ? newMass : 0.0f;
    updateMassProps();
}

void PhysicsKit::Body::setInertiaTensor(const vec3d& diagonal)
{
    inertia = diagonal;
    updateMassProps();
}

void PhysicsKit::Body::setLinearDamping(float damping)
{
    float perSecond = 1.0f - powf(1.0f - clamp01(damping), stepsPerSecond);
    impl->body.setDamping(perSecond, impl->body.getAngularDamping());
}

void PhysicsKit::Body::setAngularDamping(float damping)
{
    float perSecond = 1.0f - powf(1.0f - clamp01(damping), stepsPerSecond);
    impl->body.setDamping(impl->body.getLinearDamping(), perSecond);
}

float PhysicsKit::Body::getLinearDamping() const
{
    return 1.0f - powf(1.0f - impl->body.getLinearDamping(), 1.0f / stepsPerSecond);
}

float PhysicsKit::Body::getAngularDamping() const
{
    return 1.0f - powf(1.0f - impl->body.getAngularDamping(), 1.0f / stepsPerSecond);
}

void PhysicsKit::Body::setSleepingParameter(float parameter)
{
    float threshold = parameter * sleepingScale;
    if (!(threshold > restSpeed))
        threshold = restSpeed;
    impl->body.setSleepingThresholds(threshold, threshold);
}

float PhysicsKit::Body::getSleepingThreshold() const
{
    return impl->body.getLinearSleepingThreshold();
}

void PhysicsKit::Body::setVelocity(const vec3d& velocity)
{
    impl->body.setLinearVelocity(toBt(velocity));
    wake();
}

void PhysicsKit::Body::applyImpulse(const vec3d& impulse)
{
    impl->body.applyCentralImpulse(toBt(impulse));
    wake();
}

vec3d PhysicsKit::Body::getVelocity() const
{
    return fromBt(impl->body.getLinearVelocity());
}

vec3d PhysicsKit::Body::getAngularVelocity() const
{
    return fromBt(impl->body.getAngularVelocity());
}

void PhysicsKit::Body::setAngularMomentum(const vec3d& momentum)
{
    impl->body.updateInertiaTensor();
    impl->body.setAngularVelocity(impl->body.getInvInertiaTensorWorld() * toBt(momentum));
}

void PhysicsKit::Body::applyTwist(const vec3d& momentum)
{
    setAngularMomentum(momentum);
    wake();
}

void PhysicsKit::Body::setActive(bool on)
{
    active = on;
    syncMembership();
}

bool PhysicsKit::Body::isSleeping() const
{
    return impl->body.getActivationState() == ISLAND_SLEEPING;
}

void PhysicsKit::Body::wake()
{
    impl->body.activate(true);
    // A moved animated body forms no island with the sleeping bodies on it: they wake here.
    if (bodyKind == Animated)
        wakePartners();
}

void PhysicsKit::Body::sleep()
{
    impl->body.setLinearVelocity(btVector3(0, 0, 0));
    impl->body.setAngularVelocity(btVector3(0, 0, 0));
    impl->body.clearForces();
    if (impl->inWorld)
        impl->body.setActivationState(ISLAND_SLEEPING);
}

void PhysicsKit::Body::wakePartners()
{
    btBroadphaseProxy* proxy = impl->body.getBroadphaseHandle();
    if (!impl->inWorld || !proxy)
        return;
    btBroadphasePairArray& pairs = kit->world->world.getBroadphase()->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        btBroadphaseProxy* other = pairs[i].m_pProxy0 == proxy ? pairs[i].m_pProxy1
                                   : pairs[i].m_pProxy1 == proxy ? pairs[i].m_pProxy0
                                                                 : nullptr;
        if (other)
            static_cast<btCollisionObject*>(other->m_clientObject)->activate();
    }
}

vec3d PhysicsKit::Body::getPos() const
{
    return fromBt(impl->body.getWorldTransform().getOrigin());
}

void PhysicsKit::Body::setPos(const vec3d& position)
{
    btTransform t = impl->body.getWorldTransform();
    t.setOrigin(toBt(position));
    impl->body.setWorldTransform(t);
    if (bodyKind == Rigid)
        impl->body.setInterpolationWorldTransform(t);
    if (impl->inWorld)
        kit->world->world.updateSingleAabb(&impl->body);
    wake();
}

void PhysicsKit::Body::setRotation(const matrix3d& rotation)
{
    btTransform t = impl->body.getWorldTransform();
    t.setBasis(basisOf(rotation));
    impl->body.setWorldTransform(t);
    if (bodyKind == Rigid)
        impl->body.setInterpolationWorldTransform(t);
    impl->body.updateInertiaTensor();
    if (impl->inWorld)
        kit->world->world.updateSingleAabb(&impl->body);
    wake();
}

matrix3d PhysicsKit::Body::getTransform() const
{
    return matrixOf(impl->body.getWorldTransform());
}

void PhysicsKit::Body::setControllerForce(const vec3d& force, const vec3d& torque)
{
    impl->controllerForce = force;
    impl->controllerTorque = torque;
}

void PhysicsKit::Body::getStandingForce(vec3d& force, vec3d& torque) const
{
    force = impl->standingForce;
    torque = impl->standingTorque;
}

void PhysicsKit::Body::setStandingForce(const vec3d& force, const vec3d& torque)
{
    impl->standingForce = force;
    impl->standingTorque = torque;
    impl->standing = !isZero(force) || !isZero(torque);
}

// Geometries.

// Joints.

PhysicsKit::Joint::Joint(Body* a, Body* b)
    : impl(new Impl(a->impl->body, b->impl->body, a->kit)), bodyA(a), bodyB(b), low(0.0f), high(0.0f), limitOn(false),
      enabled(false)
{
    applyLimits();
}

PhysicsKit::Joint::~Joint()
{
    delete impl;
}

void PhysicsKit::Joint::setFrames(const matrix3d& frameA, const matrix3d& frameB)
{
    impl->hinge.setFrames(transformOf(frameA).inverse(), transformOf(frameB).inverse());
    if (bodyA)
        bodyA->wake();
    if (bodyB)
        bodyB->wake();
}

void PhysicsKit::Joint::setLimits(float lowLimit, float highLimit)
{
    low = lowLimit;
    high = highLimit;
    applyLimits();
}

void PhysicsKit::Joint::setLimitOn(bool on)
{
    limitOn = on;
    applyLimits();
}

void PhysicsKit::Joint::applyLimits()
{
    // A low limit above the high one leaves the hinge free.
    if (limitOn)
        impl->hinge.setLimit(low, high);
    else
        impl->hinge.setLimit(1.0f, -1.0f);
}

void PhysicsKit::Joint::setEnabled(bool on)
{
    enabled = on;
    syncMembership();
}

bool PhysicsKit::Joint::isActive() const
{
    return impl->inWorld;
}

void PhysicsKit::Joint::syncMembership()
{
    PhysicsKit* kit = impl->kit;
    const bool want = enabled && kit && bodyA && bodyB && bodyA->impl->inWorld && bodyB->impl->inWorld;
    if (want == impl->inWorld)
        return;
    if (!kit) {
        impl->inWorld = false;
        return;
    }
    if (want) {
        kit->world->world.addConstraint(&impl->hinge, true);
        bodyA->impl->body.activate(true);
        bodyB->impl->body.activate(true);
    } else {
        kit->world->world.removeConstraint(&impl->hinge);
    }
    impl->inWorld = want;
}

PhysicsKit::Geometry::Geometry() : geometryKind(Box), size(1, 1, 1), material(0) {}

void PhysicsKit::Geometry::setBoxSize(const vec3d& boxSize)
{
    geometryKind = Box;
    size = boxSize;
}

void PhysicsKit::Geometry::setSphereDiameter(float diameter)
{
    geometryKind = Sphere;
    size.set(diameter, diameter, diameter);
}

void PhysicsKit::Geometry::setCylinder(float diameter, float height)
{
    geometryKind = Cylinder;
    size.set(diameter, height, diameter);
}
