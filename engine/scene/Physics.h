// The physics component of one entity: its kit rigid body with the body's controllers and
// collision sounds; after every step it moves the entity to where the simulation put the body.
#pragma once

#include <stdint.h>

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/DynArray.h"
#include "core/Matrix.h"
#include "core/SCList.h"
#include "scene/EntityManager.h"
#include "platform/AudioDevice.h"
#include "scene/PhysicsKit.h"


class EntityManager::Physics
{
public:
    class Controller;
    class Spring;
    class Noise;

    // One side of a contact, as handed to the collision sounds and the collision callback.
    struct Contact {
        vec3d bodyPoint;
        vec3d worldPoint;
        vec3d relativeVelocity;
        vec3d normal;
        int32_t partnerKind; // 0 terrain, 1 rigid body, 2 animated body
        Entity* partner;
    };
    typedef void (*CollisionCallback)(Entity* owner, const Contact& contact);

    // The kit body with the controllers that act on it at every sub-step.
    class RigidBody
    {
    public:
        RigidBody() : body(nullptr), controllers(4), controllerCount(0) {}
        // Sums the controllers' forces and torques for the kit.
        static void controllerCallback(PhysicsKit::Body* body, void* self);
        void removeController(Controller* controller);

        PhysicsKit::Body* body;
        DynArray<Controller*> controllers;
        int32_t controllerCount;
    };

    // Takes a body from the manager's budget when one is left; without a manager or budget the
    // component has no body and every body operation does nothing.
    Physics(Entity* owner, PhysicsManager* manager, float mass);
    // Frees the body (back into the budget), the sounds, and leaves the manager's list.
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // Moves the entity to the body unless the body rests (see the rest test).
    void syncFromBody();
    // The collision-sound record; null when the sound could not be made.
    Noise* createNoise(Audio::File* bodySound, Audio::File* rollingSound, bool spatial, float maxDistance);
    // A spring on this body pulling towards the target matrix; null without a body.
    Spring* createSpring(const matrix3d* target);

    void setVelocity(const vec3d& velocity);
    // The linear velocity changes by the impulse divided by the mass; the body wakes.
    void applyImpulse(const vec3d& impulse);
    // The linear velocity; zero without a body.
    vec3d getVelocity() const;
    void stop();
    void applyTwist(const vec3d& momentum);
    // The angular velocity becomes the momentum through the world inverse inertia; the body
    // wakes.
    void setAngularMomentum(const vec3d& momentum);
    void setActive(bool active);
    void setAngularDamping(float damping);
    // The last angular damping set (0.01 before any).
    float getAngularDamping() const { return angularDamping; }
    void setTransform(const matrix3d& transform);
    void setMass(float mass);
    void setLinearDamping(float damping);
    void setSleepingParameter(float parameter);
    // (2/3) mass L^2 on every axis, L the box's largest size.
    void setBoxInertia(const bbox3d& box);
    void wake();
    // Before each simulation step: the body's standing force and torque, with what the force
    // areas add (none are kept), written back; a non-zero force or torque wakes the body, so
    // a body under a standing force never rests. Nothing without a body.
    void applyAreaForces();
    // The body still and asleep where it lies: it moves again when something wakes it (a hit,
    // a push, wake). Nothing without a body.
    void sleep();
    // Copies the body's transform into out; without a body out is left unchanged.
    matrix3d& getTransform(matrix3d& out) const;
    // The body's transform, or the identity without a body.
    const matrix3d& getTransformRef() const;

    // Editor display of the kit geometries in the kit's order at the body's current transform:
    // boxes of their full size, spheres of their diameter, both with faces when solid is set and
    // as outlines otherwise; other shapes and a component without body draw nothing. Leaves the
    // world transform set to the last shape's.
    void drawGeometries(bool solid, Color colour) const;

    bool hasBody() const { return body != nullptr; }
    PhysicsKit::Body* getKitBody() const { return body ? body->body : nullptr; }

    Entity* owner;
    Noise* noise;
    RigidBody* body;
    CollisionCallback collisionCallback;
    SCList<Physics>::Node* listNode;
    matrix3d lastTransform;
    vec3d scale;
    int32_t forceSync;
    int32_t atRest;
    PhysicsManager* manager;
    // Given by Entity::createPhysics(mass, kind); 0 otherwise.
    int32_t kind;

private:
    float angularDamping;
    mutable matrix3d transformCache;
    // Where syncFromBody last found the body asleep and still.
    struct SleepingAt {
        int32_t checked = 0;
        vec3d position;
    } sleepingAt;
};
