// Pin, task and fixation: the springs and timed moves of placed decorations.
#include "decorations/DecoListeners.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "base/LanguageManager.h"

#include "core/Timer.h"
#include "platform/DialogMenu.h"
#include "scene/Physics.h"
#include "scene/PhysicsSpring.h"

#include <math.h>
#include <stdlib.h>

namespace {

typedef DecoManager::Functions F;

// The decoration's room when it has walls, else null.
const DecorationRoom* roomMeshOf(Decoration* decoration)
{
    // A room without walls counts as no room here, so wall and floor lookups are skipped for it
    // just as for a decoration outside any room.
    const DecorationRoom* room = DecorationRoom::get(decoration->getRoom());
    return room && room->hasWalls() ? room : nullptr;
}

// The decoration's caption, or null.
FuncInstInterface* captionOf(Decoration* decoration)
{
    return decoration->getFunctions().findInstance(FunctionManager::kindBit(DecoManager::Functions::FilenameLabel));
}

// Null for a null decoration, for one without physics and for physics that holds no rigid body, so
// callers need a single test before they touch the body.
EntityManager::Physics* bodyOf(Decoration* decoration)
{
    EntityManager::Physics* physics = decoration ? decoration->getBody() : nullptr;
    return physics && physics->hasBody() ? physics : nullptr;
}

// The 3 x 3 part of the package's placement matrix.
matrix3d packageRotation(Decoration* decoration)
{
    DecoManager::Package* package = decoration->getDecoPackage();
    return package ? package->getOrientation() : matrix3d();
}

} // namespace

// Pin ----------------------------------------------------------------------------------------

F::Pin::Pin(Decoration* owner, const vec3d* point, int wall)
    : active(0), decoration(owner), spring(nullptr), side(wall)
{
    if (point) {
        anchorFrame.m41 = point->x;
        anchorFrame.m42 = point->y;
        anchorFrame.m43 = point->z;
    }
    // Without a rigid body the pin stays inactive with a null spring, and step() then does
    // nothing.
    EntityManager::Physics* physics = bodyOf(decoration);
    if (!physics)
        return;
    // The zero vector counts as no point. In that case the side passed in is overwritten too,
    // because reanchor(true) picks the nearest wall itself.
    if (!point || point->isZero()) {
        reanchor(true);
    } else {
        // The wall has to be settled before pressAgainstWall(), which acts on side; a side other
        // than 7 is kept as given.
        if (side == 7)
            side = findNearestWall();
        pressAgainstWall();
    }
    // The spring is handed the address of anchorFrame, and step() later rewrites that frame
    // without handing it over again.
    spring = physics->createSpring(&anchorFrame);
    if (!spring)
        return;
    // With rest length zero the spring pulls the attach point all the way to the anchor instead of
    // holding it at a distance.
    spring->setRestLength(0.0f);
    active = 1;
    // Stiffness, damping and attach point are set only in step(), so one call here gives the new
    // spring its values before the first frame.
    step();
}

F::Pin::~Pin()
{
    delete spring;
}

void F::Pin::onCommand(int command, Window* window)
{
    if (command != 30729)
        return;
    // Deleting a pin deletes its listener: nothing of this object is used after it.
    Decoration* owner = decoration;
    // The room is looked up through the saved owner, since detachSelectedIcons() may delete this
    // pin along with those of the other selected icons.
    DecorationRoom* room = DecorationRoom::get(owner->getRoom());
    if (owner->getItem() && room)
        room->detachSelectedIcons();
    // The clicked icon's own pin goes too when it was not among the selection.
    if (owner->getFunctions().getPin())
        owner->deletePin();
    if (DecorationWindow* shown = DecorationWindow::get(window)) {
        shown->clearMenuContext();
        shown->wake();
    }
}

void F::Pin::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    menu.addItem(LanguageManager::getText(L"Detach"), 30729, MF_ENABLED);
}

// The wall is packed into three bits beside the pin flag: side 0 gives 0x200 + 0x800 + 0x2000 =
// 0x2A00, side 3 gives 0x1200, and side 7 leaves just 0x200. The bits are or-ed in, so flags other
// listeners have set survive.
void F::Pin::writeData(BaseEntityData& record)
{
    record.flags |= 0x200;
    if (side == 0 || side == 1)
        record.flags |= 0x800;
    if (side == 2 || side == 3)
        record.flags |= 0x1000;
    if (side == 0 || side == 2)
        record.flags |= 0x2000;
    record.position = anchorFrame.getRow(4);
}

int F::Pin::findNearestWall() const
{
    const DecorationRoom* mesh = roomMeshOf(decoration);
    if (!mesh)
        return 7;
    const vec3d anchor = anchorFrame.getRow(4);
    float distances[4];
    // Plane distances are negative inside the room, so the sign is flipped to make the smallest
    // value the nearest wall. An anchor beyond a wall gets a negative value there and so prefers
    // that wall.
    for (int i = 0; i < 4; ++i)
        distances[i] = -mesh->getWallPlane(i).distanceTo(anchor);
    // A wall wins only when it is strictly smaller than the other three. Distances 1, 3, 2, 4 give
    // wall 0, while 1, 1, 2, 4 give 7, because the two smallest tie.
    for (int i = 0; i < 4; ++i) {
        bool smallest = true;
        for (int j = 0; j < 4 && smallest; ++j)
            smallest = j == i || distances[i] < distances[j];
        if (smallest)
            return i;
    }
    return 7;
}

void F::Pin::reanchor(bool fromPosition)
{
    if (fromPosition) {
        anchorFrame.m41 = decoration->worldMatrix.m41;
        anchorFrame.m42 = decoration->worldMatrix.m42;
        // z grows downward, so subtracting lifts the anchor above the object.
        anchorFrame.m43 = decoration->worldMatrix.m43 - 0.94f;
        side = findNearestWall();
        return;
    }
    const DecorationRoom* mesh = roomMeshOf(decoration);
    if (!mesh || side < 0 || side > 3)
        return;
    // Only the coordinate across the wall is reset: x for sides 0 and 1, y for sides 2 and 3. The
    // anchor keeps its height and its place along the wall. With the plane at x = 5, normal x = 1
    // and an offset of 0.1, the anchor goes to x = 4.9.
    const plane3d plane = mesh->getWallPlane(side);
    float d = decoration->getHeightOffset();
    if (side <= 1)
        anchorFrame.m41 = plane.point.x - plane.normal.x * d;
    else
        anchorFrame.m42 = plane.point.y - plane.normal.y * d;
}

void F::Pin::pressAgainstWall()
{
    const DecorationRoom* mesh = roomMeshOf(decoration);
    EntityManager::Physics* physics = bodyOf(decoration);
    if (!mesh || !physics || (side != 0 && side != 1))
        return;
    const plane3d plane = mesh->getWallPlane(side);
    // The larger of the two corner distances belongs to the part of the box that reaches furthest
    // toward the wall, or furthest through it.
    float d = plane.distanceTo(decoration->worldBox.min);
    float other = plane.distanceTo(decoration->worldBox.max);
    if (other > d)
        d = other;
    // A box ending 0.5 inside the room gives d = -0.5, then -0.47, so on side 0 the object moves
    // by +0.47 and stops 0.03 short of the wall. A box 0.1 through the wall gives 0.13 and is
    // moved back by that much.
    d += 0.03f;
    matrix3d transform;
    physics->getTransform(transform);
    transform.m41 += side == 0 ? -d : d;
    reanchor(false);
    physics->setTransform(transform);
    physics->forceSync = 1;
    physics->syncFromBody();
}

void F::Pin::step()
{
    EntityManager::Physics* physics = bodyOf(decoration);
    if (!spring || !physics)
        return;
    // Mass and box are read anew on each call, so a change of either reaches the spring with the
    // next step.
    float m = physics->getKitBody()->getMass();
    float h = decoration->worldOrientedBox.half2;
    reanchor(false);
    // The strength grows with the square of the mass: 0.1 gives a stiffness of 0.22 and a damping
    // of 0.0175, and twice the mass gives four times both.
    spring->setStiffness(stiffnessPerMass2 * m * m);
    spring->setDamping(dampingPerMass2 * m * m);
    // The attach point lies half the box's second extent from the origin along y, then turns with
    // the package's placement so that it stays on the same edge of a package modelled in another
    // orientation.
    vec3d attach(0.0f, h, 0.0f);
    attach.rotateBy(packageRotation(decoration));
    spring->setAttachPoint(attach);
}

// Task ---------------------------------------------------------------------------------------

// Icons: the model of the window's room moves the files.
bool (*F::Task::Group::moveItems)(Group& group) = nullptr;

F::Task::Group::Group(Window* dragWindow, const String& path)
    : window(dragWindow), members(8), count(0), pending(0), folderPath(path)
{
}

// Because pending is set to the full count again, all members must be added before the first of
// them lands; a later add would undo the countdown in Task::step(). When no slot is available the
// entity is left out and both counts stay as they are.
void F::Task::Group::add(Decoration* entity)
{
    Decoration** slot = members.at(count);
    if (!slot)
        return;
    *slot = entity;
    ++count;
    pending = count;
}

// On failure this undoes what the flight did to each member: start() had switched the body off and
// hidden the caption, and step() had changed the scale. A missing moveItems counts as a failure.
// The group does not delete itself; Task::step() does that after this call.
bool F::Task::Group::finish()
{
    if (moveItems && moveItems(*this))
        return true;
    for (int i = 0; i < count; ++i) {
        Decoration* member = *members.at(i);
        if (EntityManager::Physics* physics = bodyOf(member))
            physics->setActive(true);
        member->place(false);
        member->setScale(1.0f);
        // The caption hidden for the flight comes back.
        if (FuncInstInterface* caption = captionOf(member))
            caption->onFolderFlight(false);
    }
    return false;
}

F::Task::Task(Decoration* owner)
    : active(0), decoration(owner), mode(0), t(0.0f), startScale(1.0f), targetScale(1.0f), refix(0), group(nullptr)
{
}

// Starts and ends with zero speed: progress 0 gives 0, 0.25 gives about 0.146, 0.5 gives 0.5 and 1
// gives 1. The cap catches rounding just above 1.
float F::Task::ease(float progress)
{
    float b = (1.0f - sinf((progress + 0.5f) * 3.14159265f)) * 0.5f;
    return b > 1.0f ? 1.0f : b;
}

void F::Task::start(int moveMode, const vec3d& point, const vec3d& direction, const vec3d& up, float scale,
                    Group* waiting)
{
    EntityManager::Physics* physics = bodyOf(decoration);
    if (!physics)
        return;
    physics->getTransform(startPose);
    startRotation.fromMatrix(startPose);
    startScale = decoration->getScale();
    mode = moveMode;
    const vec3d startPosition = startPose.getRow(4);
    // The curve's bulge follows the distance: a move of 2 units gets control points 0.6 away from
    // its ends.
    float lift = 0.3f * vec3d::distance(startPosition, point);
    targetScale = scale < maxScale ? scale : maxScale;

    // Only the pose is turned round for a pin-facing decoration; the flight curve below still uses
    // the direction as passed.
    vec3d facing = direction;
    if (decoration->isPinFacing())
        facing.scale(-1.0f);
    // The cross product supplies the third axis, so up and direction must not be parallel, or that
    // axis has no length.
    vec3d side;
    vec3d::cross(side, up, facing);
    matrix3d pose;
    pose.setAxes(side, up, facing, point);
    targetPose.multiplyRotation(pose, packageRotation(decoration));
    targetPose.m41 = point.x;
    targetPose.m42 = point.y;
    targetPose.m43 = point.z;
    const DecorationRoom* mesh = roomMeshOf(decoration);
    DecoManager::Package* package = decoration->getDecoPackage();
    // For the floor and wall modes the box is measured at its final scale and pushed inside the
    // room. The scaled matrix serves the measurement only; targetPose stays unscaled, as the size
    // travels separately through setBodyScale().
    if ((mode == 1 || mode == 2) && mesh && package) {
        matrix3d scaled;
        scaled.setScaled3x3(targetPose, targetScale);
        scaled.m41 = targetPose.m41;
        scaled.m42 = targetPose.m42;
        scaled.m43 = targetPose.m43;
        OrientedBox local, placed;
        local.setFromBBox(package->getBoundingBox());
        local.transform(placed, scaled);
        bbox3d box;
        box.setFromOBB(placed);
        vec3d moved = mode == 1 ? mesh->keepInside(box, 4, true) : mesh->keepInside(box, 7, false);
        // The result is taken as the corrected box centre, and the target moves by the difference:
        // a centre at 4.8 corrected to 4.5 shifts it by -0.3.
        targetPose.m41 += moved.x - box.center.x;
        targetPose.m42 += moved.y - box.center.y;
        targetPose.m43 += moved.z - box.center.z;
    }
    targetRotation.fromMatrix(targetPose);
    // Read after the correction, so that the curve ends where the object really fits.
    const vec3d target = targetPose.getRow(4);
    // A cubic curve that leaves the start straight upward, since smaller z is higher, and reaches
    // the target from the side that direction points to.
    curve[0] = startPosition;
    curve[1] = startPosition;
    curve[1].z -= lift;
    vec3d::scaled(curve[2], direction, lift);
    curve[2].addAssign(target);
    curve[3] = target;
    // The simulation must not move the body while step() sets its pose. Modes 1, 2 and 4 switch it
    // on again at the end; in mode 3 only a failed folder move does.
    physics->setActive(false);
    // A pin left in place would pull the object back to its wall once the body is active again.
    if (mode == 1 || mode == 4)
        decoration->deletePin();
    // An icon flying into a folder loses its caption.
    if (mode == 3)
        if (FuncInstInterface* caption = captionOf(decoration))
            caption->onFolderFlight(true);
    // The floor springs are taken off for the move and refix remembers them; step() puts them back
    // only in modes 1 and 4.
    refix = 0;
    if (decoration->getFunctions().getFixation()) {
        refix = 1;
        decoration->toggleFixation();
    }
    group = waiting;
    t = 0.0f;
    active = 1;
}

int F::Task::step()
{
    if (!active)
        return 0;
    EntityManager::Physics* physics = bodyOf(decoration);
    if (!physics) {
        active = 0;
        return 0;
    }
    // The pose for the current t is set before t advances. The first call therefore shows the
    // start pose, and the call that finds t at 1 places the object exactly on target and then runs
    // the mode's closing work.
    float b = ease(t);
    Quaternion rotation;
    Quaternion::nlerp(startRotation, targetRotation, b, rotation);
    matrix3d pose;
    pose.setRotationQuaternion(rotation);
    vec3d position;
    position.bezier(curve[0], curve[1], curve[2], curve[3], b);
    pose.m41 = position.x;
    pose.m42 = position.y;
    pose.m43 = position.z;
    physics->setTransform(pose);
    physics->forceSync = 1;
    // The scale follows the same eased weight as the pose: from 1.0 to 1.2 it is 1.1 at b = 0.5.
    // An unchanged scale skips the call.
    if (targetScale != startScale)
        decoration->setBodyScale(startScale * (1.0f - b) + targetScale * b);
    physics->syncFromBody();
    if (t >= 1.0f) {
        switch (mode) {
        case 2:
            physics->setActive(true);
            decoration->applyScale(true);
            decoration->pin(nullptr);
            break;
        case 3:
            // Each landing member lowers the shared counter, so with three members it runs 2, 1, 0
            // and the last one finishes and deletes the group. The group must therefore come from
            // new, and the other tasks just drop their pointer.
            if (group && --group->pending == 0) {
                group->finish();
                delete group;
            }
            group = nullptr;
            break;
        case 1:
        case 4:
            physics->setActive(true);
            decoration->applyScale(true);
            if (refix)
                decoration->toggleFixation();
            break;
        default:
            break;
        }
        active = 0;
        return 0;
    }
    // The frame factor is held between 0.01 and 4, so t grows by 0.00025 to 0.1 per call. A
    // stalled timer still lets the move end, and one long frame cannot skip most of it.
    float stepSize = Timer::frameFactor.load();
    if (stepSize < 0.01f)
        stepSize = 0.01f;
    if (stepSize > 4.0f)
        stepSize = 4.0f;
    t += stepSize * speed;
    // Stopping at exactly 1 matters because ease() falls again beyond it.
    if (t > 1.0f)
        t = 1.0f;
    return active;
}

// Fixation -----------------------------------------------------------------------------------

F::Fixation::Fixation(Decoration* owner)
    : fixed(0), decoration(owner), savedAngularDamping(0.0f), springsOff(0), springs{nullptr, nullptr, nullptr, nullptr}
{
    // When canFix() refuses, the listener exists without springs and step() is idle.
    // setFixed(true) can still fix it later, and does so without this test.
    if (canFix(decoration))
        fix();
}

F::Fixation::~Fixation()
{
    // The decoration must still be valid here, since unfix() reaches through it to restore the
    // body's damping.
    unfix();
}

void F::Fixation::writeData(BaseEntityData& record)
{
    record.flags |= 0x100;
}

bool F::Fixation::canFix(Decoration* decoration)
{
    const DecorationRoom* mesh = roomMeshOf(decoration);
    if (!mesh)
        return false;
    // The largest z is the lowest point of the box. Its distance to plane 4 is negative above the
    // floor, so -0.02 still counts as standing while -0.04 does not.
    const vec3d corner(decoration->worldBox.min.x, decoration->worldBox.min.y, decoration->worldBox.max.z);
    if (mesh->getWallPlane(4).distanceTo(corner) <= -0.04f)
        return false;
    vec3d facing;
    decoration->getFacingVector(facing);
    // The sign is dropped, so facing up and facing down both pass; for a unit vector the limit is
    // a tilt of about 7.7 degrees.
    return fabsf(facing.z) > 0.991f;
}

void F::Fixation::setFixed(bool on)
{
    if (on)
        fix();
    else
        unfix();
}

void F::Fixation::fix()
{
    if (springs[0])
        return;
    EntityManager::Physics* physics = bodyOf(decoration);
    const DecorationRoom* mesh = roomMeshOf(decoration);
    if (!physics || !mesh)
        return;
    const OrientedBox& box = decoration->worldOrientedBox;
    // Anchors are taken from a box twice the size about the same centre, so the springs spread
    // outward and brace the object against tipping.
    OrientedBox doubled = box;
    doubled.half1 *= 2.0f;
    doubled.half2 *= 2.0f;
    doubled.half3 *= 2.0f;
    vec3d corners[8], real[8];
    doubled.getCorners(corners);
    box.getCorners(real);
    Class classes[8];
    plane3d floor;
    floor.setNormalPoint(vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 0.0f, 4.0f));
    // The plane lies at z = 4 with its normal pointing up, so the distance is 4 - z: a corner at z
    // = 4.2 gives -0.2 and one at 3.0 gives 1.0. Sorting upward puts the lowest four corners
    // first.
    for (int i = 0; i < 8; ++i)
        classes[i] = Class{i, floor.distanceTo(corners[i])};
    qsort(classes, 8, sizeof(Class), [](const void* a, const void* b) {
        float da = static_cast<const Class*>(a)->distance, db = static_cast<const Class*>(b)->distance;
        return da < db ? -1 : da > db ? 1 : 0;
    });
    matrix3d toLocal;
    toLocal.setRigidInverse(physics->getTransformRef());
    float mass = physics->getKitBody()->getMass();
    for (int k = 0; k < 4; ++k) {
        const int index = classes[k].index;
        // Each anchor is sought straight down from z = 4. The hit point is preset to the start,
        // which gives it a defined value if the call writes none.
        vec3d start(corners[index].x, corners[index].y, 4.0f), hit = start;
        mesh->intersectWalls(start, vec3d(0.0f, 0.0f, 1.0f), &hit);
        anchorFrames[k].setIdentity();
        anchorFrames[k].m41 = hit.x;
        anchorFrames[k].m42 = hit.y;
        anchorFrames[k].m43 = hit.z;
        springs[k] = physics->createSpring(&anchorFrames[k]);
        if (!springs[k]) {
            unfix();
            return;
        }
        springs[k]->setRestLength(0.0f);
        // Here the strength is proportional to the mass, not to its square as in Pin: 0.1 gives
        // stiffness 5 and damping 0.5.
        springs[k]->setStiffness(stiffnessPerMass * mass);
        springs[k]->setDamping(dampingPerMass * mass);
        vec3d attach;
        // The same index picks the matching corner of the real box, converted into the body's own
        // space so that the attach point travels with the body.
        vec3d::transform(attach, real[index], toLocal);
        springs[k]->setAttachPoint(attach);
    }
    // This is the rest place that isInPlace() compares with.
    fixedPosition = box.center;
    fixedAxis = box.axis1;
    fixedAxis.normalize();
    // The old damping must be read before it is replaced, as unfix() writes it back.
    savedAngularDamping = physics->getAngularDamping();
    physics->setAngularDamping(0.1f);
    springsOff = 0;
    fixed = 1;
}

void F::Fixation::unfix()
{
    // Without springs there is nothing to undo, and returning early keeps a damping value that was
    // never saved from being written to the body.
    if (!springs[0] && !springs[1] && !springs[2] && !springs[3])
        return;
    springsOff = 0;
    fixed = 0;
    for (EntityManager::Physics::Spring*& spring : springs) {
        delete spring;
        spring = nullptr;
    }
    if (EntityManager::Physics* physics = bodyOf(decoration))
        physics->setAngularDamping(savedAngularDamping);
}

int F::Fixation::isInPlace() const
{
    if (!fixed)
        return 1;
    const OrientedBox& box = decoration->worldOrientedBox;
    // Height is left out: only a shift in x or y of 0.015 or more counts as moved.
    if (fabsf(box.center.x - fixedPosition.x) >= 0.015f || fabsf(box.center.y - fixedPosition.y) >= 0.015f)
        return 0;
    vec3d axis = box.axis1;
    axis.normalize();
    // Both axes are unit vectors, so the test takes no scale factor: a scaled object comes to
    // rest in place too.
    return axis.x * fixedAxis.x + axis.y * fixedAxis.y > 0.999f ? 1 : 0;
}

// Springs are switched only when the state changes, with springsOff remembering the last one. A
// fresh fixation starts with them on, and the first step that finds the object in place turns them
// off.
void F::Fixation::step()
{
    if (!fixed)
        return;
    if (springsOff && !isInPlace()) {
        for (EntityManager::Physics::Spring* spring : springs)
            spring->setEnabled(true);
        springsOff = 0;
    } else if (!springsOff && isInPlace()) {
        for (EntityManager::Physics::Spring* spring : springs)
            spring->setEnabled(false);
        springsOff = 1;
    }
}
