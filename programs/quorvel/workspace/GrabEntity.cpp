// Picking up, dragging, lifting and releasing the room's objects.
#include "workspace/GrabEntity.h"

#include "workspace/QVEntity.h"
#include "workspace/TutorialHooks.h"

#include "core/Plane.h"
#include "core/Timer.h"
#include "scene/PhysicsKit.h"

#include <math.h>

#include <algorithm>

// Drags objects by springs toward one moving target frame. setHeld stores the held object and its
// grab point, and beginDrag saves the damping and makes the spring. While the drag lasts,
// updateHeld moves the target along the mouse ray and followTarget keeps the object within the
// room; releaseGrab undoes beginDrag. The static state is shared by all objects, while spring,
// offset and saved damping belong to each one, so several objects can follow the same target.
// dropOnTarget passes the icon that updateHeld found to the room.
GrabEntity::State GrabEntity::state;

GrabEntity::GrabEntity(D3D::Device::SwapChain* view, int kind)
    : EntityManager::Entity(view, kind), savedLinearDamping(0.0f), savedAngularDamping(0.0f), grabbed(0),
      spring(nullptr)
{
}

GrabEntity::GrabEntity(EntityManager* scene, int kind)
    : EntityManager::Entity(scene), savedLinearDamping(0.0f), savedAngularDamping(0.0f), grabbed(0), spring(nullptr)
{
    // The base constructor used here is not given the kind, so it is stored afterwards.
    ownerValue = kind;
}

GrabEntity::~GrabEntity()
{
    // The spring goes first, then the shared pointers to this object are cleared; they would
    // otherwise dangle at the next updateHeld.
    GrabEntity::releaseGrab();
    if (state.held == this)
        state.held = nullptr;
    if (state.hoverTarget && static_cast<GrabEntity*>(state.hoverTarget) == this)
        state.hoverTarget = nullptr;
}

// The result is in the object's own unscaled space, so a point kept this way stays on the same
// spot while the object moves and turns.
vec3d GrabEntity::toLocal(const vec3d& world) const
{
    matrix3d inverse;
    inverse.setInverseOf(worldMatrix);
    vec3d out;
    return vec3d::transform(out, world, inverse);
}

void GrabEntity::setHeld(GrabEntity* object, const vec3d& localPoint, bool flat)
{
    state.held = object;
    state.localGrabPoint = localPoint;
    state.flatMode = flat ? 1 : 0;
    state.lift = 0.0f;
    if (object)
        vec3d::transform(state.planePoint, localPoint, object->worldMatrix);
    // The target starts on the grab point itself, so the held object is not pulled before the
    // mouse moves.
    state.targetFrame.setIdentity();
    state.targetFrame.m41 = state.planePoint.x;
    state.targetFrame.m42 = state.planePoint.y;
    state.targetFrame.m43 = state.planePoint.z;
}

void GrabEntity::beginDrag()
{
    grabbed = 1;
    PhysicsKit::Body* body = physics ? physics->getKitBody() : nullptr;
    if (body) {
        savedLinearDamping = body->getLinearDamping();
        savedAngularDamping = body->getAngularDamping();
        if (state.flatMode) {
            physics->setAngularDamping(1.5f);
            keptOrientation = physics->getTransformRef();
            // Only the rotation is kept; followTarget writes it back to the body, which stops a
            // flat drag from tilting the object.
            keptOrientation.m41 = keptOrientation.m42 = keptOrientation.m43 = 0.0f;
            if (state.room)
                state.room->setCursor(2);
        } else if (state.room) {
            state.room->setCursor(3);
        }
    }
    if (spring || !body)
        return;
    spring = physics->createSpring(&state.targetFrame);
    if (!spring)
        return;
    const float mass = body->getMass();
    spring->setRestLength(0.0f);
    // Scaled by mass so that heavy and light objects follow the mouse alike: mass 2 gives
    // stiffness 700 and damping 120.
    spring->setStiffness(mass * 350.0f);
    spring->setDamping(mass * 60.0f);
    const matrix3d& m = worldMatrix;
    const vec3d& p = state.localGrabPoint;
    // The lengths of the matrix rows are the scale factors. The grab point is unscaled but the
    // spring attaches in scaled units: 0.5 on an object scaled by 3 becomes 1.5.
    const float lx = sqrtf(m.m11 * m.m11 + m.m12 * m.m12 + m.m13 * m.m13);
    const float ly = sqrtf(m.m21 * m.m21 + m.m22 * m.m22 + m.m23 * m.m23);
    const float lz = sqrtf(m.m31 * m.m31 + m.m32 * m.m32 + m.m33 * m.m33);
    spring->setAttachPoint(vec3d(p.x * lx, p.y * ly, p.z * lz));
    vec3d own, held;
    vec3d::transform(own, p, worldMatrix);
    vec3d::transform(held, p, state.held ? state.held->worldMatrix : worldMatrix);
    // Zero for the held object. Another grabbed object gets its distance from the held one, so a
    // group keeps its arrangement during the drag.
    vec3d::minus(dragOffset, own, held);
    spring->setTargetPoint(dragOffset);
    // In flat mode followTarget sets the rotation, so the spring must not twist the body as well.
    spring->setApplyTorque(!state.flatMode);
}

void GrabEntity::updateHeld(float liftHeight, float lowestBottom)
{
    Room* room = state.room;
    if (!room || !heldIsDragging())
        return;
    float targetLift = 0.0f;
    float hoverHeight = 0.02f;
    bool overWastebasket = false;
    const bool right = room->isRightButtonDown();
    QVEntity* held = static_cast<QVEntity*>(state.held);
    if (right && held->ownerValue == 1 && held->isIcon()) {
        // The icon rises as it nears the wastebasket, up to just over its rim.
        vec3d basket;
        float basketHeight = 0.0f;
        if (room->wastebasketPlace(basket, basketHeight)) {
            const float dx = held->worldMatrix.m41 - basket.x;
            const float dy = held->worldMatrix.m42 - basket.y;
            // The rise falls off with the distance from the basket: 3 at distance 0, 2 at distance
            // 1, and just below 0 at distance 2, which is cut to 0.
            const float h = 3.0f - powf(dx * dx + dy * dy, 0.8f);
            hoverHeight = h < 0.0f ? 0.0f : std::min(h, basketHeight + 0.05f);
            // h is above 1.7 within a distance of about 1.18.
            overWastebasket = h > 1.7f;
        }
        QVEntity* winner = nullptr;
        if (room->throwsIntoFolders()) {
            std::vector<QVEntity*> candidates;
            room->dropCandidates(candidates);
            winner = findHoverTarget(held, candidates);
        }
        // Acts only when the target changes, so the selection and the cursor are not set again at
        // each call.
        if (winner && winner != state.hoverTarget) {
            const int kind = room->dropKindOf(winner);
            if (kind == 1 || kind == 2) {
                winner->setSelected(true);
                room->setCursor(kind == 1 ? 5 : 6);
            } else {
                room->setCursor(1);
            }
        }
        // The former target loses its selection. The cursor is reset only without a new winner,
        // which has already set its own above.
        if (state.hoverTarget && state.hoverTarget != winner) {
            state.hoverTarget->setSelected(false);
            if (!winner)
                room->setCursor(1);
        }
        state.hoverTarget = winner;
        if (TutorialHooks::current) {
            if (winner)
                TutorialHooks::current->onHeldOverIcon(winner);
            else
                TutorialHooks::current->onHeldOverNothing();
        }
    } else {
        room->setCursor(1);
    }
    if (right && room->isDragging()) {
        const float p = state.planePoint.z;
        // z grows downward. With floorZ 10, planePoint.z 8 and liftHeight 5, a is 5 - 2 = 3 and
        // the lift -3, so the grab plane ends at 5, which is 5 above the floor.
        float a = liftHeight - (room->floorZ() - p);
        // In flat mode the lowest bottom is to reach the lift height, not the grab point: a bottom
        // at 9 in the same example makes a 3 - (8 - 9) = 4.
        if (state.flatMode)
            a -= p - lowestBottom;
        if (a < 0.0f)
            a = 0.0f;
        targetLift = -a;
    }
    state.hoverHeight = hoverHeight;
    state.overWastebasket = overWastebasket;
    // Covers a fifth of the remaining way per unit of frameFactor, so the lift eases in: from 0
    // toward -3 the first step gives -0.6.
    state.lift += (targetLift - state.lift) * 0.2f * Timer::frameFactor.load();
    plane3d working;
    working.setNormalPoint(vec3d(0.0f, 0.0f, 1.0f),
                           vec3d(state.planePoint.x, state.planePoint.y, state.planePoint.z + state.lift));
    vec3d origin, direction, end, hit;
    room->mouseRay(origin, direction);
    vec3d::scaled(end, direction, 100.0f);
    vec3d::plus(end, end, origin);
    // The ray is cut at 100 times its direction; when it misses the plane, the target keeps its
    // last place.
    if (intersectSegmentPlane(origin, end, working, hit, nullptr)) {
        state.targetFrame.m41 = hit.x;
        state.targetFrame.m42 = hit.y;
        state.targetFrame.m43 = hit.z - hoverHeight;
    }
}

void GrabEntity::followTarget(const bbox3d& roomBox)
{
    if (!grabbed)
        return;
    // Corrected on a copy, so the object returns to its own offset once the mouse is back inside.
    vec3d offset = dragOffset;
    vec3d grip;
    vec3d::transform(grip, state.localGrabPoint, worldMatrix);
    const float margin = 0.03f;
    const float tx = state.targetFrame.m41 + offset.x;
    const float ty = state.targetFrame.m42 + offset.y;
    // Adds the box's reach from the grip to the target, which tells where the edge would come to
    // lie. With the room ending at 10 and this edge at 10.5, the offset shrinks by 10.5 - 10.03 =
    // 0.47.
    const float right = tx + (worldBox.max.x - grip.x);
    const float left = tx + (worldBox.min.x - grip.x);
    if (right > roomBox.max.x + margin)
        offset.x -= right - (roomBox.max.x + margin);
    else if (left < roomBox.min.x - margin)
        offset.x += (roomBox.min.x - margin) - left;
    const float back = ty + (worldBox.max.y - grip.y);
    const float front = ty + (worldBox.min.y - grip.y);
    if (back > roomBox.max.y + margin)
        offset.y -= back - (roomBox.max.y + margin);
    else if (front < roomBox.min.y - margin)
        offset.y += (roomBox.min.y - margin) - front;
    if (spring)
        spring->setTargetPoint(offset);
    PhysicsKit::Body* body = physics ? physics->getKitBody() : nullptr;
    if (state.flatMode && body)
        body->setRotation(keptOrientation);
}

void GrabEntity::releaseGrab()
{
    // A second call does nothing, which the destructor relies on; the saved damping is valid only
    // during a grab.
    if (!grabbed)
        return;
    grabbed = 0;
    PhysicsKit::Body* body = physics ? physics->getKitBody() : nullptr;
    if (body) {
        physics->setLinearDamping(savedLinearDamping);
        physics->setAngularDamping(savedAngularDamping);
    }
    delete spring;
    spring = nullptr;
}

void GrabEntity::dropOnTarget()
{
    QVEntity* target = state.hoverTarget;
    // The shared state is cleared before the room is called, so dropOn runs with no held object or
    // target left in it.
    state.hoverTarget = nullptr;
    state.held = nullptr;
    if (!target || !state.room)
        return;
    const int kind = state.room->dropKindOf(target);
    if (kind == 1 || kind == 2) {
        target->setSelected(false);
        state.room->dropOn(target, kind);
    }
}

bool GrabEntity::intersectSegmentPlane(const vec3d& from, const vec3d& to, const plane3d& plane, vec3d& point,
                                       float* fraction)
{
    return vec3d::intersectSegmentPlane(point, from, to, plane, fraction);
}

QVEntity* GrabEntity::findHoverTarget(const GrabEntity* held, const std::vector<QVEntity*>& candidates)
{
    if (!held)
        return nullptr;
    const vec3d at(held->worldMatrix.m41, held->worldMatrix.m42, held->worldMatrix.m43);
    QVEntity* winner = nullptr;
    for (QVEntity* candidate : candidates) {
        // Objects that move along with the drag, and pinned ones, cannot be targets.
        if (!candidate || static_cast<const GrabEntity*>(candidate) == held || candidate->isGrabbed() ||
            candidate->isPinned())
            continue;
        const matrix3d& m = candidate->worldMatrix;
        const float dx = at.x - m.m41, dy = at.y - m.m42;
        const float halfWidth = (candidate->worldBox.max.x - candidate->worldBox.min.x) * 0.5f;
        const float halfDepth = (candidate->worldBox.max.y - candidate->worldBox.min.y) * 0.5f;
        // The centres must be closer than half of the candidate's half diagonal: a box of 2 by 2
        // gives (1 + 1) * 0.25 = 0.5, a distance of about 0.71.
        if (dx * dx + dy * dy >= (halfWidth * halfWidth + halfDepth * halfDepth) * 0.25f)
            continue;
        // The smallest z is the highest, so the top one of overlapping candidates wins.
        if (!winner || m.m43 < winner->worldMatrix.m43)
            winner = candidate;
    }
    return winner;
}
