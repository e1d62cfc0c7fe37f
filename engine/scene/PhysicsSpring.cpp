// The damped spring between a point on a body and a point that moves with a caller's matrix.
#include "scene/PhysicsSpring.h"

#include <math.h>

// Computes the force and torque of a damped spring that pulls a body's attach point towards a
// target point. The constructor enters the spring in the body wrapper's controller list and the
// destructor takes it out again. Each update reads the current body transform and target matrix
// and leaves its result in force and torque.
EntityManager::Physics::Spring::Spring(Physics* component, const matrix3d* targetMatrix)
    : enabled(1), wrapper(component ? component->body : nullptr), body(wrapper ? wrapper->body : nullptr),
      target(targetMatrix), restLength(1.0f), stiffness(1.0f), damping(0.0f), applyTorque(1), currentLength(0.0f)
{
    if (!wrapper)
        return;
    int n = wrapper->controllerCount;
    if (!wrapper->controllers.ensureSize(n + 1))
        return;
    *wrapper->controllers.at(n) = this;
    // The count grows only after the slot is filled, so the list never counts an unset entry.
    wrapper->controllerCount = n + 1;
}

EntityManager::Physics::Spring::~Spring()
{
    if (wrapper)
        wrapper->removeController(this);
}

void EntityManager::Physics::Spring::setEnabled(bool on)
{
    if (!on) {
        // update returns early while disabled, so the last force would otherwise remain in place.
        force.setZero();
        torque.setZero();
    }
    enabled = on ? 1 : 0;
}

void EntityManager::Physics::Spring::update(PhysicsKit::Body* kitBody)
{
    if (!enabled || !kitBody || !target)
        return;
    matrix3d transform = kitBody->getTransform();
    vec3d position(transform.m41, transform.m42, transform.m43);
    vec3d attach;
    vec3d::rotated(attach, attachPoint, transform);
    vec3d::plus(attach, attach, position);
    vec3d goal;
    vec3d::rotated(goal, targetPoint, *target);
    goal.x += target->m41;
    goal.y += target->m42;
    goal.z += target->m43;
    vec3d d;
    vec3d::minus(d, goal, attach);
    float l = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    currentLength = l;
    vec3d u;
    // Coinciding points have no direction, and dividing by their zero length must be avoided.
    if (l > 0.0f)
        vec3d::scaled(u, d, 1.0f / l);
    vec3d velocity = kitBody->getVelocity();
    // Positive pulls towards the goal, negative pushes away: with rest length 1 and stiffness 10,
    // a length of 3 gives 20 and 0.5 gives -5. Damping below acts on the whole body velocity, not
    // just the part along the spring.
    float pull = (l - restLength) * stiffness;
    force.set(u.x * pull - damping * velocity.x, u.y * pull - damping * velocity.y, u.z * pull - damping * velocity.z);
    if (applyTorque) {
        vec3d arm;
        vec3d::minus(arm, attach, position);
        vec3d::cross(torque, arm, force);
    } else {
        torque.setZero();
    }
}
