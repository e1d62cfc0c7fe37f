// The rigid-body kit of the scene: one simulator with rigid and animated (code-moved) bodies
// made of boxes, spheres and cylinders, a material table, a time-sliced advance and the
// collision, controller and static-triangle callbacks. The only place that knows the
// simulation library; nothing of it shows in this header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/Matrix.h"
#include "core/Vector.h"

class PhysicsKit
{
public:
    class Body;
    class Geometry;
    class Joint;

    enum BodyKind { Terrain = 0, Rigid = 1, Animated = 2 };
    enum GeometryKind { Box = 0, Sphere = 1, Cylinder = 2 };
    enum { MaterialCount = 256 };

    // What one simulator is sized for. The library grows by itself; the counts are kept
    // for the callers' budgets.
    struct SizeInfo {
        int32_t rigidBodies = 0;
        int32_t animatedBodies = 0;
        int32_t rigidParticles = 0;
        int32_t controllers = 0;
        int32_t overlappedPairs = 512;
        int32_t geometries = 0;
        int32_t constraints = 0;
        int32_t constraintSets = 0;
        int32_t constraintBufferSize = 0;
        int32_t sensors = 100;
        int32_t terrainNodesStart = 200;
        int32_t terrainNodesGrowBy = -1;
    };

    struct Material {
        float friction;
        float restitution;
    };

    // One contact between two bodies after a sub-step. Body B is null for the terrain.
    struct CollisionInfo {
        Body* bodyA;
        Body* bodyB;
        int32_t kindA;
        int32_t kindB;
        vec3d bodyContactA;   // in A's own space
        vec3d bodyContactB;   // in B's own space
        vec3d worldContactA;
        vec3d worldContactB;
        vec3d relativeVelocity; // vA + wA x rA - (vB + wB x rB)
        vec3d normal;           // world space, from B towards A
    };

    // Triangles handed back by the static-triangle query: three vertex indices each.
    struct Triangle {
        int32_t indices[3];
    };

    typedef void (*CollisionCallback)(const CollisionInfo& info, void* user);
    // Fills vertices and triangles inside the box [min, max] (world space); returns the
    // triangle count. The storage stays valid until the next query.
    typedef int (*TriangleQueryCallback)(const vec3d& min, const vec3d& max, const vec3d** vertices,
                                         const Triangle** triangles, void* user);
    // Called for a body at every sub-step; it sets the body's controller force and torque.
    typedef void (*ControllerCallback)(Body* body, void* user);

    // A simulator with that gravity; null when out of memory.
    static PhysicsKit* createSimulator(const SizeInfo& size, const vec3d& gravity);
    // Bodies not freed by then are cut off: they leave the simulation and keep their storage
    // until freeBody.
    ~PhysicsKit();
    PhysicsKit(const PhysicsKit&) = delete;
    PhysicsKit& operator=(const PhysicsKit&) = delete;

    void setGravity(const vec3d& gravity);
    vec3d getGravity() const;
    void setCollisionCallback(CollisionCallback callback, void* user);
    // Installs the static triangles as one terrain object of the simulator.
    void setTerrainTriangleQueryCallback(TriangleQueryCallback callback, void* user);
    // While the query can find no triangles the terrain object leaves the simulation: no body
    // is tested against it.
    void setTerrainEmpty(bool empty);

    // Advances by seconds in equal sub-steps, none longer than the larger of the two step
    // arguments (callers pass them in either order).
    void advance(float seconds, float minTimeStep, float maxTimeStep);
    // Advances by seconds in exactly steps equal sub-steps (at least one).
    void advance(float seconds, int steps);
    // Number of sub-steps the last advance made.
    int lastSubSteps() const { return subSteps; }

    // Material index 0..255; other indices are ignored. Contacts combine the two materials
    // by the product of their frictions and of their restitutions.
    void setMaterial(int index, float friction, float restitution);
    bool getMaterial(int index, Material& out) const;
    // The values a contact between the two materials uses (after calibration).
    Material combine(int materialA, int materialB) const;

    // Rigid bodies take part as soon as they have a geometry; animated bodies are kinematic,
    // start inactive and sleep while they stand still (moving or reshaping one wakes it and
    // the bodies touching it).
    Body* createRigidBody();
    Body* createAnimatedBody();
    // Frees the body with its geometries, also one cut off from a destroyed simulator; null is
    // ignored.
    static void freeBody(Body* body);

    // A hinge between two bodies of this simulator about the common z axis of the two frames;
    // the two bodies no longer collide with each other. Null when a body is missing or belongs
    // to another simulator.
    Joint* createJoint(Body* a, Body* b);
    // Leaves the simulation and frees the joint; null is ignored.
    static void freeJoint(Joint* joint);

    // Bytes requested through the simulation library's allocator, all simulators together.
    static size_t allocatedBytes();
    // The box inertia the scene uses: (2/3) mass L^2 on all three axes, L the largest size.
    static vec3d boxInertiaTensor(const vec3d& size, float mass);

    struct World;
    // Runs a body's controller for the coming sub-step (the pre-tick hook).
    static void runController(Body* body);

private:
    PhysicsKit();
    // The terrain object takes part while a query is installed and not empty.
    void syncTerrain();
    World* world;
    int subSteps;
    Material materials[MaterialCount];
    friend class Body;
};

class PhysicsKit::Body
{
public:
    int32_t kind() const { return bodyKind; }

    // A new box of size (1, 1, 1) at the origin, material 0; it counts once the bounding
    // information is updated.
    Geometry* addGeometry();
    void removeGeometry(Geometry* geometry);
    int geometryCount() const;
    Geometry* getGeometry(int index) const;
    // Rebuilds the body's shape from its geometries: the library's box itself for one box
    // centred on the body's origin, else a compound of them.
    void updateBoundingInfo();
    // True while the body's shape is one plain geometry, not a compound.
    bool hasPlainShape() const;

    void setMass(float mass);
    float getMass() const { return mass; }
    // Diagonal inertia in the body's space.
    void setInertiaTensor(const vec3d& diagonal);
    vec3d getInertiaTensor() const { return inertia; }
    // Fraction of the velocity lost per step of 1/60 s.
    void setLinearDamping(float damping);
    void setAngularDamping(float damping);
    // The damping fractions as set (per step of 1/60 s).
    float getLinearDamping() const;
    float getAngularDamping() const;
    // Speeds below about a sixth of the parameter (per second) let the body sleep.
    void setSleepingParameter(float parameter);
    // The speed (per second, linear and angular alike) below which the body may sleep.
    float getSleepingThreshold() const;

    void setVelocity(const vec3d& velocity);
    // The velocity changes by the impulse times the inverse mass; the body wakes.
    void applyImpulse(const vec3d& impulse);
    vec3d getVelocity() const;
    vec3d getAngularVelocity() const;
    void setAngularMomentum(const vec3d& momentum);
    // Angular momentum becomes the vector; the body wakes.
    void applyTwist(const vec3d& momentum);

    // An inactive body takes no part in the simulation.
    void setActive(bool active);
    bool isActive() const { return active; }
    bool isSleeping() const;
    void wake();
    // Still (no velocity, no force) and asleep until something wakes it; a body not in the
    // simulation only stops.
    void sleep();

    vec3d getPos() const;
    void setPos(const vec3d& position);
    // The rotation rows of the matrix (row vectors); its translation is ignored.
    void setRotation(const matrix3d& rotation);
    // Rotation rows and position row, 4th column (0, 0, 0, 1).
    matrix3d getTransform() const;

    // Contacts with the other body are ignored (or taken again).
    void ignoreCollisionsWith(Body* other, bool ignore);

    void setUserData(void* first, void* second) { userData[0] = first; userData[1] = second; }
    void* getUserData(int i) const { return userData[i & 1]; }
    // Null once the simulator was destroyed.
    PhysicsKit* simulator() const { return kit; }

    // The controller callback runs at every sub-step; the force and torque it sets act for
    // that sub-step.
    void setController(ControllerCallback callback, void* user) { controller = callback; controllerUser = user; }
    void setControllerForce(const vec3d& force, const vec3d& torque);
    // The force and torque that act on the body at every sub-step until set again (zero
    // after creation); gravity and the controllers come on top.
    void getStandingForce(vec3d& force, vec3d& torque) const;
    void setStandingForce(const vec3d& force, const vec3d& torque);

    struct Impl;

private:
    friend class PhysicsKit;
    friend class Joint;
    Body(PhysicsKit* kit, int32_t kind);
    ~Body();
    void updateMassProps();
    void syncMembership();
    // Wakes every body whose bounds overlap this one's.
    void wakePartners();
    // The joints on this body follow its membership in the simulation.
    void syncJoints();

    PhysicsKit* kit;
    Impl* impl;
    int32_t bodyKind;
    float mass;
    vec3d inertia;
    bool active;
    void* userData[2];
    ControllerCallback controller;
    void* controllerUser;
};

// A joint takes part while it is enabled and both its bodies are in the simulation.
class PhysicsKit::Joint
{
public:
    // Each frame places its body in the joint's space: the joint sits at the inverse of the
    // frame in the body's own space.
    void setFrames(const matrix3d& frameA, const matrix3d& frameB);
    // The turn about the joint's z axis (radians) kept within [low, high] while the limit is
    // on; free while it is off.
    void setLimits(float low, float high);
    void setLimitOn(bool on);
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }
    bool isActive() const;
    // Null once the body was freed.
    Body* getBodyA() const { return bodyA; }
    Body* getBodyB() const { return bodyB; }

    struct Impl;

private:
    friend class PhysicsKit;
    friend class Body;
    Joint(Body* a, Body* b);
    ~Joint();
    void applyLimits();
    void syncMembership();

    Impl* impl;
    Body* bodyA;
    Body* bodyB;
    float low;
    float high;
    bool limitOn;
    bool enabled;
};

class PhysicsKit::Geometry
{
public:
    int32_t kind() const { return geometryKind; }
    void setBoxSize(const vec3d& size);
    void setSphereDiameter(float diameter);
    // Upright along the geometry's y axis.
    void setCylinder(float diameter, float height);
    vec3d getBoxSize() const { return size; }
    float getDiameter() const { return size.x; }
    float getHeight() const { return size.y; }
    void setTransform(const matrix3d& transform) { matrix = transform; }
    const matrix3d& getTransform() const { return matrix; }
    void setMaterialIndex(int index) { material = index; }
    int32_t getMaterialIndex() const { return material; }

private:
    friend class PhysicsKit;
    friend class Body;
    Geometry();
    int32_t geometryKind;
    vec3d size; // box: full size; sphere: diameter in x; cylinder: diameter x, height y
    matrix3d matrix;
    int32_t material;
};
