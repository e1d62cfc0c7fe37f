// The room object's scale, placement, rigid-body creation and recovery.
#include "decorations/BaseEntity.h"

#include "decorations/BaseEntityData.h"
#include "decorations/BasePackage.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"

#include "core/Scalar.h"
#include "core/Timer.h"
#include "scene/Physics.h"

// Keeps a room object's scale and its rigid body in step, and finds the object a place in the
// room. Scale changes from the animation, the mouse drag or setScale end in applyScale, which
// carries them into the collision geometry, mass, inertia and body. createBody makes the body and
// picks its first transform by mode, while place moves an existing body and is also the way back
// for an object that left the height range. In room coordinates z grows downwards, so the floor is
// at the room box's max.z and stacking subtracts.
BOOL(WINAPI* BaseEntity::cursorPosition)(POINT* point) = GetCursorPos;

// A scaleTo of 0 means that no animation runs, and a dragStart of 0, 0 that no drag does;
// frameUpdate tests both.
BaseEntity::BaseEntity(D3D::Device::SwapChain* view, Room* owner, bool movable)
    : Entity(view, -1), scale(1.0f), room(owner), massFactor(1.0f), extent(0.0f), scaleFrom(0.0f), scaleTo(0.0f),
      scaleTime(0.0f), dragStart{0, 0}, axisScale(1.0f, 1.0f), flags(0)
{
    setFlag(flagMovable, movable);
}

BaseEntity::~BaseEntity()
{
    // The global grab object may still refer to this entity as the hovered one, so it has to let
    // go before the memory is gone.
    if (::grab)
        ::grab->forgetHovered(this);
    collisionBody.clear();
}

void BaseEntity::setFlag(int number, bool on)
{
    // number is a bit position, not a mask: 3 changes the bit of value 8.
    if (on)
        flags |= 1 << number;
    else
        flags &= ~(1 << number);
}

int BaseEntity::onMouse(EntityManager::SubEntity*, const MouseRecord&)
{
    return 0;
}

void BaseEntity::onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event)
{
    MouseRecord record;
    record.start = *event.start;
    record.hitPoint = *event.end;
    record.distance = event.distance;
    record.window = static_cast<Window*>(event.messageData);
    record.event = event.messageCode;
    onMouse(hit, record);
}

BaseEntity* BaseEntity::setSelected(bool on)
{
    setFlag(flagSelected, on);
    return this;
}

void BaseEntity::frameUpdate()
{
    if (scaleTo != 0.0f) {
        // At a frame factor of 1 the animation takes 13 frames: 12 steps reach 0.96 and the next
        // is cut to 1. That cut makes the exact comparison with 1.0f below work.
        scaleTime += 0.08f * Timer::frameFactor.load();
        if (scaleTime > 1.0f)
            scaleTime = 1.0f;
        float v = easeOutBack(scaleTime);
        // A v of 0 gives scaleFrom and 1 gives scaleTo; from 1 to 1.5, a v of 0.5 gives 1.25. A v
        // above 1 goes past scaleTo.
        setScale((1.0f - v) * scaleFrom + v * scaleTo);
        if (scaleTime == 1.0f) {
            scaleTime = 0.0f;
            scaleTo = 0.0f;
        }
    }
    if (dragStart.x != 0 && dragStart.y != 0) {
        POINT c = dragStart;
        cursorPosition(&c);
        // Screen y grows downwards, hence the swapped subtraction: 10 pixels right and 5 up add
        // 0.15. dragStart then moves to the cursor, so each movement counts once.
        scale += 0.01f * float((c.x - dragStart.x) + (dragStart.y - c.y));
        dragStart = c;
        if (scale < minScale)
            scale = minScale;
        float largest = getMaxScale();
        if (scale > largest)
            scale = largest;
        applyScale(true);
    }
    if (room && isOutsideRange())
        place(false);
}

void BaseEntity::writeData(BaseEntityData& record)
{
    // The world matrix already contains the scale. It is stored separately as well because
    // createBody strips it from the matrix axes in mode 4.
    record.matrix = worldMatrix;
    record.scale = scale;
}

void BaseEntity::setScale(float value)
{
    // The value is not held between minScale and getMaxScale here; callers that need the limits
    // apply them first.
    scale = value;
    applyScale(true);
}

// Changes the body's scale only. Collision geometry, mass, inertia and extent keep their former
// size until applyScale runs.
void BaseEntity::setBodyScale(float value)
{
    scale = value;
    if (!physics)
        return;
    physics->scale.set(value * axisScale.x, value * axisScale.y, value);
    physics->forceSync = 1;
}

void BaseEntity::applyScale(bool stop)
{
    // Without a body the new scale is merely remembered, until a later applyScale finds one.
    if (!physics)
        return;
    beforeScale();
    // The geometries come first, because the box measured from them supplies the mass, the inertia
    // and the extent.
    collisionBody.applyGeometries();
    collisionBody.updateMass();
    OrientedBox box;
    collisionBody.getBounds(box);
    // The mass follows the sum of the edges, not the volume: a box of 1 x 2 x 3 with massFactor 1
    // weighs 6, and at twice the size 12.
    physics->setMass(massFactor * (box.getSizeX() + box.getSizeY() + box.getSizeZ()));
    bbox3d aligned;
    aligned.setFromOBB(box);
    physics->setBoxInertia(aligned);
    matrix3d transform;
    physics->getTransform(transform);
    physics->setTransform(transform);
    physics->scale.set(scale * axisScale.x, scale * axisScale.y, scale);
    physics->forceSync = 1;
    if (stop)
        physics->stop();
    physics->syncFromBody();
    vec3d first, last;
    box.getCorner(first, 0);
    box.getCorner(last, 7);
    extent = vec3d::distance(first, last);
    afterScale();
}

bool BaseEntity::canGrow()
{
    return getMaxScale() >= scale * scaleStep;
}

bool BaseEntity::canShrink()
{
    return scale / scaleStep >= minScale;
}

bool BaseEntity::startGrow()
{
    scaleFrom = scale;
    scaleTo = scale * scaleStep;
    scaleTime = 0.0f;
    if (getMaxScale() < scaleTo) {
        // A refused step also ends an animation already running, at the size it has reached.
        scaleFrom = scaleTo = 0.0f;
        return false;
    }
    return true;
}

bool BaseEntity::startShrink()
{
    scaleFrom = scale;
    // Dividing by the factor that startGrow multiplies with lets one shrink undo one grow.
    scaleTo = scale / scaleStep;
    scaleTime = 0.0f;
    if (scaleTo < minScale) {
        scaleFrom = scaleTo = 0.0f;
        return false;
    }
    return true;
}

int BaseEntity::resetScale()
{
    setScale(1.0f);
    return 1;
}

void BaseEntity::setDragStart(bool start)
{
    dragStart = POINT{0, 0};
    if (start)
        cursorPosition(&dragStart);
}

vec3d BaseEntity::getFreePlace(vec3d& out)
{
    out.setZero();
    DecorationRoom* owner = DecorationRoom::get(room);
    if (!owner)
        return out;
    vec3d origin;
    owner->getTopPosition(origin, 0, worldBox.radius);
    DynArray<vec3d> positions(16);
    int32_t count = 0;
    if (SCList<BaseEntity>* list = owner->getEntityList())
        for (SCList<BaseEntity>::Node* n = list->getHead(); n; n = n->next)
            if (n->element != this)
                if (vec3d* slot = positions.at(count)) {
                    *slot = n->element->worldOrientedBox.center;
                    ++count;
                }
    owner->findFreePlace(out, positions.getData(), count, origin, 1.0f, 1.8f, 1.5f);
    return out;
}

void BaseEntity::place(bool keepHeight)
{
    if (!physics)
        return;
    vec3d target;
    // Window input: the object goes under the cursor while the window places dropped items there.
    DecorationRoom* owner = DecorationRoom::get(room);
    DecorationWindow* window = DecorationWindow::get(owner ? owner->getWindow() : nullptr);
    if (window && window->hasDropMark()) {
        matrix3d placement;
        bbox3d bounds;
        getPackagePlacement(placement, bounds);
        target = window->getDropPosition(bounds);
        // The drop point is the object's lowest point; the step below lowers by the radius.
        target.z += worldBox.radius;
    } else {
        getFreePlace(target);
    }
    matrix3d transform;
    // Starting from the present transform keeps the object's rotation; only the position is
    // replaced, and the height just without keepHeight.
    physics->getTransform(transform);
    transform.m41 = target.x;
    transform.m42 = target.y;
    if (!keepHeight)
        transform.m43 = target.z - worldBox.radius;
    physics->setTransform(transform);
    physics->forceSync = 1;
    physics->syncFromBody();
    afterPlace();
}

namespace {

// The package box turned by its placement, axis-aligned.
bbox3d turnedBounds(const bbox3d& packageBox, const matrix3d& transform)
{
    OrientedBox box;
    box.setFromBBox(packageBox);
    OrientedBox turned;
    // The box is turned before it is aligned: 1 x 2 x 4 turned by 90 degrees about x becomes 1 x 4
    // x 2.
    box.transform(turned, transform);
    bbox3d aligned;
    aligned.setFromOBB(turned);
    return aligned;
}

// Free height between stacked objects, so that they start apart.
const float stackGap = 0.05f;

} // namespace

float BaseEntity::getHeightOffset(const bbox3d& packageBox, const matrix3d& transform) const
{
    // The distance from the object's origin down to its underside; subtracting it from a floor
    // height makes the object stand on the floor.
    return turnedBounds(packageBox, transform).max.z * scale;
}

bool BaseEntity::createBody(Window* window, int mode, BaseEntityData* data, const bbox3d& box, BasePackage* package,
                            Audio::File* sound1, Audio::File* sound2)
{
    if (!package || !package->isDecoration())
        return false;
    if (!createPhysics(1.0f) || !physics->hasBody())
        return false;
    matrix3d transform;
    bbox3d bounds;
    getPackagePlacement(transform, bounds);
    matrix3d m;
    bbox3d roomBox;
    DecorationRoom* owner = DecorationRoom::get(room);
    if (owner)
        roomBox = owner->getRoomBox();
    float h = getHeightOffset(bounds, transform);
    switch (mode) {
    case 0: {
        // A full floor takes further objects on top of its cells, not all at the room's origin.
        vec3d point;
        int layer = 0;
        if (owner && owner->nextFloorCell(point, layer)) {
            const float height = turnedBounds(bounds, transform).getSizeZ() * scale;
            // With point.z 3, h 0.6 and height 1.2, layer 0 gives 2.4 and layer 1 gives 1.15.
            m.m41 = point.x, m.m42 = point.y, m.m43 = point.z - h - float(layer) * (height + stackGap);
        }
        break;
    }
    case 1:
        // Uses the box passed in, unscaled, with its y and z exchanged against the room's. A room
        // max of (4, 3, 2.5) with box.max.x 0.5, box.max.z 0.2 and box.min.y -1 gives (3.2, 2.5,
        // 1.5).
        m.m41 = roomBox.max.x - box.max.x - 0.3f;
        m.m42 = roomBox.max.y - box.max.z - 0.3f;
        m.m43 = roomBox.max.z + box.min.y;
        break;
    case 2:
        placeByFunctions(m, data, h);
        break;
    case 3:
        if (owner)
            owner->getRasterPlacement(m);
        break;
    case 4:
        if (data) {
            // The stored world matrix carries the scale; the body takes the rotation alone
            // and gets the scale from applyScale, so the object does not grow at every load.
            m = data->matrix;
            m.setAxes(data->matrix.getRow(1).normalized(), data->matrix.getRow(2).normalized(),
                      data->matrix.getRow(3).normalized(), data->matrix.getRow(4));
        }
        break;
    case 5: {
        vec3d point;
        getFreePlace(point);
        m.m41 = point.x;
        m.m42 = point.y;
        // The underside starts 1 above the floor: with the floor at 3 and h 0.6, the origin is at
        // 1.4.
        m.m43 = roomBox.max.z - 1.0f - h;
        break;
    }
    case 6:
    case 7:
        // The quarter turn lays the object's z along the room's y, so h now measures towards the
        // max.y wall, with a gap of 0.03. The two modes differ only in the side of x.
        m.setRotationX(-90.0f);
        m.m41 = mode == 6 ? -0.75f : 0.75f;
        m.m42 = roomBox.max.y - h - 0.03f;
        m.m43 = 6.2f;
        break;
    default:
        break;
    }
    // Window input: items dropped on the window land under the cursor in every mode; an
    // object restored from its stored place keeps it.
    DecorationWindow* shown = DecorationWindow::get(window);
    if (shown && shown->hasDropMark() && !(mode == 4 && data)) {
        const vec3d point = shown->getDropPosition(bounds);
        // Starting from a new matrix also drops a turn set by the mode, such as that of modes 6
        // and 7.
        m = matrix3d();
        m.m41 = point.x, m.m42 = point.y, m.m43 = point.z;
    }
    // A stored world matrix already contains the package's own turn, so mode 4 must not get it
    // twice. For the others the rotations are combined and the position is carried over from m.
    if (mode != 4) {
        matrix3d rotation;
        rotation.multiplyRotation(m, transform);
        rotation.m41 = m.m41;
        rotation.m42 = m.m42;
        rotation.m43 = m.m43;
        m = rotation;
    }
    physics->setTransform(m);
    physics->forceSync = 1;
    physics->syncFromBody();
    physics->setSleepingParameter(0.03f);
    physics->setLinearDamping(0.01f);
    physics->setAngularDamping(0.01f);
    physics->createNoise(sound1, sound2, true, 10000.0f);
    return true;
}

void BaseEntity::restoreOrientation()
{
    vec3d point = worldOrientedBox.center;
    // The target is the spot on the floor under the object's centre; without a room the centre's
    // own height is kept.
    if (DecorationRoom* owner = DecorationRoom::get(room))
        point.z = owner->getRoomBox().max.z;
    startUprightTask(point, vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f));
}

bool BaseEntity::isOutsideRange() const
{
    // Looks at the height alone; exactly 10 or -10 still counts as inside.
    return worldMatrix.m43 > 10.0f || worldMatrix.m43 < -10.0f;
}

bool BaseEntity::isOutsideRoom() const
{
    const DecorationRoom* owner = DecorationRoom::get(room);
    if (!owner)
        return false;
    const bbox3d& box = owner->getRoomBox();
    // Only the two x sides are tested, with a tolerance of 0.015: at a room max.x of 2, an object
    // reaching 2.01 is inside and one reaching 2.02 is not.
    return worldBox.min.x < box.min.x - 0.015f || worldBox.max.x > box.max.x + 0.015f;
}

void BaseEntity::adjust(int kind, EntityManager::CollisionBody::GeometryValues& values)
{
    if (kind == 0) {
        // A size of (1, 2, 3) with scale 2 and axisScale (1.5, 1) becomes (3, 4, 6). A diameter is
        // a single number and takes the common scale only.
        values.size.x *= scale * axisScale.x;
        values.size.y *= scale * axisScale.y;
        values.size.z *= scale;
    } else if (kind == 1) {
        values.diameter *= scale;
    } else {
        return;
    }
    // The offset grows with the part, so the parts of a body keep their arrangement; other kinds
    // returned above unchanged.
    values.position.scale(scale);
}
