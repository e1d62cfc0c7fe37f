// The grab controller and the grabbed objects' springs.
#include "decorations/Grab.h"

#include "core/Timer.h"
#include "scene/Entity.h"
#include "scene/SubEntity.h"
#include "base/GlobalSettings.h"
#include "render/SwapChain.h"
#include "scene/Physics.h"
#include "scene/PhysicsSpring.h"

#include <math.h>

// Moves objects with the mouse by tying their physics bodies to one shared anchor with springs.
// begin records the grip point and the held object; only then can objects join through
// Interface::grab, which needs a held object. Per frame, drag places the anchor under the cursor
// and above obstacles, and follow passes it to each object's spring with the walls taken into
// account. drop ends the controller's side, while releaseGrab ends each object's own side. The z
// axis points down, so a smaller z is higher.
Grab* grab = nullptr;

const float Grab::stiffnessPerMass = 400.0f;
const float Grab::dampingPerMass = 35.0f;
const float Grab::wallMargin = 0.03f;

namespace {

// Angular damping of a translating grab (the kit takes at most 1: no turning at all).
const float translatingAngularDamping = 1.5f;
// The share of the way to the target height taken per frame of 1/35 s.
const float heightSmoothing = 0.2f;
// Length of the cursor ray that meets the drag plane.
const float rayLength = 100.0f;

// The matrices work on row vectors, so the translation is in the fourth row.
vec3d translationOf(const matrix3d& m)
{
    return vec3d(m.m41, m.m42, m.m43);
}

// Row 1 to 3.
float rowLength(const matrix3d& m, int row)
{
    return m.getRow(row).length();
}

// Horizontal distance from p to the box's x-y rectangle; 0 inside it.
float distanceToRectangle(float x, float y, const bbox3d& box)
{
    float dx = x < box.min.x ? box.min.x - x : (x > box.max.x ? x - box.max.x : 0.0f);
    float dy = y < box.min.y ? box.min.y - y : (y > box.max.y ? y - box.max.y : 0.0f);
    return sqrtf(dx * dx + dy * dy);
}

} // namespace

// The plane's normal along z makes it horizontal; begin moves it to the height of the grip.
Grab::Grab()
    : scene(nullptr), heightOffset(0.0f), bottomZ(0.0f), bottomOffset(0.0f), mode(1), held(nullptr),
      hovered(nullptr), dropTarget(nullptr), lifting(0)
{
    dragPlane.setNormalPoint(vec3d(0.0f, 0.0f, 1.0f), vec3d());
}

Grab::~Grab() {}

// A null object leaves the current grab as it is. Nothing is pulled yet: the objects still have to
// join with grab.
void Grab::begin(Scene* grabScene, Interface* object, const vec3d& hitPoint, int32_t grabMode)
{
    if (!object)
        return;
    scene = grabScene;
    matrix3d world, inverse;
    object->getGrabMatrix(world);
    inverse.setInverseOf(world);
    // The grip is kept in the object's own coordinates, so it can be found again after the object
    // has moved or turned.
    vec3d::transform(localPoint, hitPoint, inverse);
    mode = grabMode;
    heightOffset = 0.0f;
    held = object;
    anchor.m41 = hitPoint.x;
    anchor.m42 = hitPoint.y;
    anchor.m43 = hitPoint.z;
    // -z is up: the lowest point of the object has the largest z.
    bbox3d bounds;
    object->getBounds(bounds);
    bottomZ = bounds.max.z;
    // How far the object reaches below the grip, at the moment it is taken.
    bottomOffset = bottomZ - hitPoint.z;
    dragPlane.setNormalPoint(vec3d(0.0f, 0.0f, 1.0f), hitPoint);
}

// Does nothing until the held object itself has joined. The drag plane stays at the height of the
// grip; lift and heightOffset are added on top of it each frame.
void Grab::drag(float margin, float height)
{
    if (!scene || !held || !held->isGrabbed())
        return;
    Cursor cursor;
    bool haveCursor = scene->getCursor(cursor);
    bool over = haveCursor && cursor.overWindow;
    const float referenceZ = dragPlane.point.z;
    float lift = 0.0f;
    if (over) {
        bbox3d box;
        held->getBounds(box);
        vec3d diagonal;
        vec3d::minus(diagonal, box.max, box.min);
        float radius = 0.5f * diagonal.length();
        float h = getObstacleHeight(box, radius);
        // Over a lifter the lowest point as the object hangs now counts: one held off its middle
        // swings and reaches further down than when it was taken, and would push the lifter.
        float below = bottomOffset;
        // A height above the floor means that at least one lifter has influence here.
        if (h < scene->getFloorZ()) {
            matrix3d world;
            held->getGrabMatrix(world);
            vec3d point;
            vec3d::transform(point, localPoint, world);
            if (box.max.z - point.z > below)
                below = box.max.z - point.z;
        }
        // Raises the anchor just enough for the lowest point to rest at h. With the plane at -1, h
        // = -0.8 and 0.4 below the grip, lift is 0.2: the anchor goes to -1.2 and the bottom to
        // -0.8. Over a floor at 0 the result is -0.6, and the clamp keeps the object from being
        // pulled down.
        lift = referenceZ - h + below;
        if (lift < 0.0f)
            lift = 0.0f;
        Interface* target = scene->findDropTarget(held);
        // Only a change of target switches the glows, so the same target is not told again each
        // frame.
        if (target != dropTarget) {
            if (dropTarget)
                dropTarget->setDropGlow(false);
            if (target)
                target->setDropGlow(true);
        }
        dropTarget = target;
    } else {
        if (dropTarget)
            dropTarget->setDropGlow(false);
        dropTarget = nullptr;
        scene->showGrabCursor();
    }
    float targetOffset = 0.0f;
    lifting = 0;
    // Raises the lowest point to height + margin above the plane. With height 0.3, margin 0.1 and
    // 0.15 below the grip, the target offset is -0.25. Before a real drag, or outside the window,
    // the target is 0 and the object sinks back.
    if (over && cursor.dragStarted) {
        float t = bottomZ - referenceZ;
        float raise = height + margin - t;
        if (raise < 0.0f)
            raise = 0.0f;
        targetOffset = -raise;
        lifting = 1;
    }
    // Covers a fifth of the remaining way at a frame factor of 1: towards -0.25 the offset goes 0,
    // -0.05, -0.09.
    heightOffset += (targetOffset - heightOffset) * heightSmoothing * Timer::frameFactor.load();
    if (!haveCursor)
        return;
    vec3d reference = dragPlane.point;
    reference.z = referenceZ + heightOffset;
    plane3d plane;
    plane.setNormalPoint(vec3d(0.0f, 0.0f, 1.0f), reference);
    vec3d end, hit;
    vec3d::scaled(end, cursor.rayDirection, rayLength);
    end.addAssign(cursor.rayStart);
    // When the ray misses the plane, for example pointing above the horizon, the anchor stays at
    // its last place.
    if (vec3d::intersectSegmentPlane(hit, cursor.rayStart, end, plane)) {
        anchor.m41 = hit.x;
        anchor.m42 = hit.y;
        anchor.m43 = hit.z - lift;
    }
}

// held is already null when dropOnto runs, so the scene cannot ask the controller for the dropped
// object. The springs stay until releaseGrab.
void Grab::drop()
{
    held = nullptr;
    lifting = 0;
    if (dropTarget) {
        dropTarget->setDropGlow(false);
        if (scene)
            scene->dropOnto(dropTarget);
    }
    dropTarget = nullptr;
}

// Called from the destructor of Interface, so it only compares and clears pointers and calls
// nothing on the object, not even to end its glow.
void Grab::forget(const Interface* object)
{
    if (!object)
        return;
    if (held == object) {
        held = nullptr;
        lifting = 0;
    }
    if (dropTarget == object)
        dropTarget = nullptr;
}

void Grab::forgetHovered(const BaseEntity* entity)
{
    if (entity && hovered == entity)
        hovered = nullptr;
}

// The hovered entity is left alone; forgetHovered takes care of that one.
void Grab::forgetScene(const Scene* gone)
{
    if (!gone || scene != gone)
        return;
    scene = nullptr;
    held = nullptr;
    dropTarget = nullptr;
    lifting = 0;
}

bool Grab::isHoldingIn(const FolderRoom* room) const
{
    return held && scene && scene->getRoom() == room;
}

// A lifter counts fully while its rectangle is within radius of the box's centre and fades out
// over the next 0.5. With radius 1, floor 0 and a top at -2, a distance of 1.2 gives d = 0.4, w =
// 0.50 and a height of about -0.99; from 1.5 on it is the floor. The highest candidate wins, and
// no lifters give the floor.
float Grab::obstacleHeight(const bbox3d& box, float radius, float floorZ, const bbox3d* lifters, int count)
{
    float cx = 0.5f * (box.min.x + box.max.x);
    float cy = 0.5f * (box.min.y + box.max.y);
    float result = floorZ;
    for (int i = 0; i < count; ++i) {
        float d = 2.0f * (distanceToRectangle(cx, cy, lifters[i]) - radius);
        if (d < 0.0f)
            d = 0.0f;
        float w = powf(d, 0.75f);
        if (w > 1.0f)
            w = 1.0f;
        float candidate = w * floorZ + (1.0f - w) * lifters[i].min.z;
        if (candidate < result)
            result = candidate;
    }
    return result;
}

// Without a scene the object's own lowest level is returned.
float Grab::getObstacleHeight(const bbox3d& box, float radius)
{
    if (!scene)
        return box.max.z;
    DynArray<bbox3d> lifters;
    int count = scene->getLifters(held, lifters);
    return obstacleHeight(box, radius, scene->getFloorZ(), lifters.getData(), count);
}

// Backslashes are held back until the next character shows whether they precede a quote. One
// backslash and a quote inside a path become three backslashes and a quote, and a path ending in
// one backslash ends in two. An empty path still yields a pair of quotes.
String Grab::quoteArguments(const String* paths, int count)
{
    String result;
    for (int i = 0; i < count; ++i) {
        result.appendText(1, L"\"");
        const wchar_t* text = paths[i].getText();
        int backslashes = 0;
        for (const wchar_t* c = text; *c; ++c) {
            if (*c == L'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled and the quote escaped.
            int copies = *c == L'"' ? backslashes * 2 + 1 : backslashes;
            for (int k = 0; k < copies; ++k)
                result.appendText(1, L"\\");
            backslashes = 0;
            result.appendText(1, c);
        }
        for (int k = 0; k < backslashes * 2; ++k)
            result.appendText(1, L"\\");
        result.appendText(2, L"\" ");
    }
    return result;
}

Grab::Interface::Interface()
    : savedLinearDamping(0.0f), savedAngularDamping(0.0f), grabbed(0), spring(nullptr)
{
}

Grab::Interface::~Interface()
{
    if (::grab)
        ::grab->forget(this);
}

void Grab::Interface::grab()
{
    Grab* controller = ::grab;
    EntityManager::Physics* physics = getBody();
    // An object that is already grabbed is turned away, so the damping saved below is not
    // overwritten with the grab's own values.
    if (!controller || !controller->held || !physics || !physics->hasBody() || grabbed)
        return;
    PhysicsKit::Body* body = physics->getKitBody();
    grabbed = 1;
    savedLinearDamping = body->getLinearDamping();
    savedAngularDamping = body->getAngularDamping();
    // Mode 0 moves without turning; follow puts this saved orientation back each frame.
    if (controller->mode == 0) {
        physics->setAngularDamping(translatingAngularDamping);
        savedOrientation = body->getTransform();
    }
    if (controller->scene)
        controller->scene->showGrabCursor();
    if (spring)
        return;
    spring = physics->createSpring(&controller->anchor);
    if (!spring)
        return;
    // Scaling both constants with the mass makes light and heavy objects follow the anchor alike.
    float mass = body->getMass();
    spring->setRestLength(0.0f);
    spring->setStiffness(mass * stiffnessPerMass);
    spring->setDamping(mass * dampingPerMass);
    matrix3d own, heldMatrix;
    getGrabMatrix(own);
    controller->held->getGrabMatrix(heldMatrix);
    const vec3d& p = controller->localPoint;
    // The row lengths put the matrix's scale into the attach point: at scale 2 a local x of 0.1
    // becomes 0.2.
    spring->setAttachPoint(vec3d(p.x * rowLength(own, 1), p.y * rowLength(own, 2), p.z * rowLength(own, 3)));
    vec3d mine, theirs;
    vec3d::transform(mine, p, own);
    vec3d::transform(theirs, p, heldMatrix);
    // The distance from the held object's grip to the same local point on this object keeps a
    // group in formation. For the held object itself it is zero.
    vec3d::minus(offset, mine, theirs);
    spring->setTargetPoint(offset);
    spring->setApplyTorque(controller->mode == 1);
}

// Predicts where the bounds would be once the grip reaches its target and shortens the target by
// what would pass a wall. With a wall at 5, bounds up to 4.9 and a shift of 0.5, x loses 5.4 -
// 5.03 = 0.37.
void Grab::Interface::follow(const bbox3d& roomBox)
{
    Grab* controller = ::grab;
    if (!controller || !grabbed || !spring)
        return;
    vec3d target = translationOf(controller->anchor);
    target.addAssign(offset);
    matrix3d own;
    getGrabMatrix(own);
    vec3d r;
    vec3d::transform(r, controller->localPoint, own);
    bbox3d bounds;
    getBounds(bounds);
    vec3d shift;
    vec3d::minus(shift, target, r);
    // The correction goes into a copy, so the object regains its place in the group when the
    // cursor comes back. z is not limited here.
    vec3d kept = offset;
    const float m = wallMargin;
    if (bounds.max.x + shift.x > roomBox.max.x + m)
        kept.x -= bounds.max.x + shift.x - (roomBox.max.x + m);
    else if (bounds.min.x + shift.x < roomBox.min.x - m)
        kept.x += roomBox.min.x - m - (bounds.min.x + shift.x);
    if (bounds.max.y + shift.y > roomBox.max.y + m)
        kept.y -= bounds.max.y + shift.y - (roomBox.max.y + m);
    else if (bounds.min.y + shift.y < roomBox.min.y - m)
        kept.y += roomBox.min.y - m - (bounds.min.y + shift.y);
    spring->setTargetPoint(kept);
    if (controller->mode == 0) {
        EntityManager::Physics* physics = getBody();
        if (physics && physics->hasBody())
            physics->getKitBody()->setRotation(savedOrientation);
    }
}

// Needs the body to be there still: without one it returns early and the spring and the grabbed
// flag stay.
void Grab::Interface::releaseGrab()
{
    EntityManager::Physics* physics = getBody();
    if (!grabbed || !physics || !physics->hasBody())
        return;
    grabbed = 0;
    physics->setLinearDamping(savedLinearDamping);
    physics->setAngularDamping(savedAngularDamping);
    delete spring;
    spring = nullptr;
}
