// Controllers add a force and a torque to a rigid body at every simulation sub-step; the spring
// pulls a point of the body towards a point that moves with a caller's matrix.
#pragma once

#include <stdint.h>

#include "core/Matrix.h"
#include "scene/Physics.h"

class EntityManager::Physics::Controller
{
public:
    Controller() = default;
    virtual ~Controller() = default;
    // Computes force and torque from the body's state; nothing in the base.
    virtual void update(PhysicsKit::Body* body) { (void)body; }

    vec3d force;
    vec3d torque;
};

class EntityManager::Physics::Spring : public EntityManager::Physics::Controller
{
public:
    // Appended to the component's controllers; target must outlive the spring.
    Spring(Physics* component, const matrix3d* target);
    // Leaves the controller list, the others keeping their order.
    ~Spring() override;

    // Switching off zeroes force and torque.
    void setEnabled(bool enabled);
    void setRestLength(float length) { restLength = length; }
    void setStiffness(float value) { stiffness = value; }
    void setDamping(float value) { damping = value; }
    void setApplyTorque(bool on) { applyTorque = on ? 1 : 0; }
    void setAttachPoint(const vec3d& point) { attachPoint = point; }
    void setTargetPoint(const vec3d& point) { targetPoint = point; }

    // force = u ((L - rest) k) - damping v, torque = (attach - position) x force.
    void update(PhysicsKit::Body* kitBody) override;

    int32_t enabled;
    RigidBody* wrapper;
    PhysicsKit::Body* body;
    const matrix3d* target;
    vec3d attachPoint;
    vec3d targetPoint;
    float restLength;
    float stiffness;
    float damping;
    int32_t applyTorque;
    float currentLength;
};
