// Pins to a side of the room and upright stands on the floor, both held by springs.
#include "workspace/Job.h"

#include "workspace/PileLink.h"
#include "workspace/QVEntity.h"

#include <math.h>
#include <mmsystem.h>

// Holds objects in place with springs: Fixation ties an object to an anchor on one side of the
// room, Stand ties the base of an upright object to the floor at four points. The springs are
// created from the address of anchor frames kept as members, so those frames must stay in place
// while the springs live. Fixation::set creates the spring, aligns the anchor and then tunes the
// spring; a non-null spring is what marks a pin. Stand::set tests its conditions and then engages
// or releases.
DWORD Fixation::lastChange = 0;

namespace {

// The owner's box size (local, scaled as its body).
vec3d boxSize(const QVEntity& owner)
{
    // Without a main piece the object counts as a unit cube, so scale and aspect alone give the
    // size.
    if (!owner.mainPiece)
        return vec3d(owner.scale * owner.aspect[0], owner.scale * owner.aspect[1], owner.scale);
    const vec3d& size = owner.mainPiece->size;
    return vec3d(size.x * owner.scale * owner.aspect[0], size.y * owner.scale * owner.aspect[1],
                 size.z * owner.scale);
}

vec3d positionOf(const QVEntity& owner)
{
    return vec3d(owner.worldMatrix.m41, owner.worldMatrix.m42, owner.worldMatrix.m43);
}

float massOf(const QVEntity& owner)
{
    PhysicsKit::Body* body = owner.physics ? owner.physics->getKitBody() : nullptr;
    return body ? body->getMass() : 1.0f;
}

} // namespace

// ---- Fixation

Fixation::Fixation(QVEntity* object) : owner(object), side(7), spring(nullptr) {}

Fixation::~Fixation()
{
    // Only the spring goes; unlike set(false), this neither resets the owner's pinnedSide nor
    // wakes its body.
    delete spring;
    spring = nullptr;
}

void Fixation::set(bool pin, int toSide, const vec3d& anchor)
{
    if (pin) {
        // An existing pin must be removed before a new one is set. Sides run from 0 to 5; 7 is the
        // constructor's value for no side.
        if (spring || toSide == 7 || toSide < 0 || toSide > 5)
            return;
        // An anchor of exactly (0, 0, 0) asks for the default one near the object.
        const vec3d point = (anchor.x == 0.0f && anchor.y == 0.0f && anchor.z == 0.0f)
                                ? defaultAnchor(vec3d(), 0.0f)
                                : anchor;
        anchorFrame.setIdentity();
        anchorFrame.m41 = point.x;
        anchorFrame.m42 = point.y;
        anchorFrame.m43 = point.z;
        side = toSide;
        if (owner->physics && owner->physics->getKitBody()) {
            spring = owner->physics->createSpring(&anchorFrame);
            align();
            // Tested after align, which can delete the spring on sides 2 and 3; the test also
            // covers a failed createSpring.
            if (spring) {
                spring->setRestLength(0.0f);
                retune();
                owner->pinnedSide = side;
                owner->physics->setActive(true);
                owner->physics->wake();
            }
        }
        lastChange = timeGetTime();
    } else {
        delete spring;
        spring = nullptr;
        owner->pinnedSide = -1;
        if (owner->physics)
            owner->physics->wake();
    }
    owner->updateShadow(true, vec3d(0.0f, 0.0f, 1.0f));
}

void Fixation::retune()
{
    if (!spring)
        return;
    const float mass = massOf(*owner);
    // Both values grow with the mass, so light and heavy objects hang alike: mass 2 gives
    // stiffness 44 and damping 3.5.
    spring->setStiffness(mass * 22.0f);
    spring->setDamping(mass * 1.75f);
    // The grip is half the height out along local y, not at the centre. On a wall align turns that
    // axis to world -z, which is up, so the object hangs from its top edge.
    spring->setAttachPoint(vec3d(0.0f, boxSize(*owner).y * 0.5f, 0.0f));
}

vec3d Fixation::defaultAnchor(const vec3d& at, float scale) const
{
    const vec3d point = (at.x == 0.0f && at.y == 0.0f && at.z == 0.0f) ? positionOf(*owner) : at;
    const float s = scale == 0.0f ? owner->scale : scale;
    const float height = owner->mainPiece ? owner->mainPiece->size.y : 1.0f;
    // z grows toward the floor, so subtracting puts the anchor above the point: height 1, scale 2
    // and aspect 1 give 1 * 2 * 0.5 + 0.25 = 1.25.
    return vec3d(point.x, point.y, point.z - (height * s * owner->aspect[1] * 0.5f + 0.25f));
}

void Fixation::align()
{
    const bbox3d& room = QVEntity::roomBox;
    EntityManager::Physics* physics = owner->physics && owner->physics->getKitBody() ? owner->physics : nullptr;
    if ((side == 0 || side == 1) && physics) {
        // Flat against the wall: the tile's face toward the room, its y axis up; its extent
        // along the wall's normal is then its thickness.
        const vec3d position = positionOf(*owner);
        matrix3d m;
        m.setAxes(vec3d(0.0f, side == 0 ? -1.0f : 1.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), QVEntity::axisOfSide(side),
                  position);
        physics->setTransform(m);
        // The turned pose must reach the owner at once, because worldBox is measured just below
        // and has to be that of the turned object.
        physics->forceSync = 1;
        physics->syncFromBody();
    }
    const bbox3d& bounds = owner->worldBox;
    const vec3d extent((bounds.max.x - bounds.min.x) * 0.5f, (bounds.max.y - bounds.min.y) * 0.5f,
                       (bounds.max.z - bounds.min.z) * 0.5f);
    vec3d anchor(anchorFrame.m41, anchorFrame.m42, anchorFrame.m43);
    // The anchor lies half the object's extent inside the chosen side, so that the object touches
    // the side without crossing it: room.max.x 10 and a box 2 wide give 9. The other two
    // coordinates stay.
    switch (side) {
    case 0: anchor.x = room.max.x - extent.x; break;
    case 1: anchor.x = room.min.x + extent.x; break;
    case 2: anchor.y = room.max.y - extent.y; break;
    case 3: anchor.y = room.min.y + extent.y; break;
    case 4: anchor.z = room.max.z - extent.z; break;
    case 5: anchor.z = room.min.z + extent.z; break;
    default: break;
    }
    anchorFrame.m41 = anchor.x;
    anchorFrame.m42 = anchor.y;
    anchorFrame.m43 = anchor.z;
    // A pin on side 2 or 3 that would reach past the room in x is given up, not shifted. Callers
    // notice it by the null spring.
    if ((side == 2 || side == 3) && (anchor.x - extent.x < room.min.x || anchor.x + extent.x > room.max.x)) {
        delete spring;
        spring = nullptr;
        owner->pinnedSide = -1;
    }
}

void Fixation::realign()
{
    if (!spring)
        return;
    // Moves the anchor to fit the present room and box. The pin may end here; the wake lets a
    // sleeping body react either way.
    align();
    if (owner->physics)
        owner->physics->wake();
}

Fixation::Record Fixation::record() const
{
    Record r;
    // side keeps its last value after an unpin, so a reader must look at pinned first.
    r.pinned = spring ? 1 : 0;
    r.side = side;
    r.anchor = vec3d(anchorFrame.m41, anchorFrame.m42, anchorFrame.m43);
    return r;
}

// ---- Stand

Stand::Stand(QVEntity* object)
    : owner(object), savedAngularDamping(0.01f), wanted(0), springs{nullptr, nullptr, nullptr, nullptr}
{
}

Stand::~Stand()
{
    for (EntityManager::Physics::Spring*& s : springs) {
        delete s;
        s = nullptr;
    }
}

void Stand::set(bool want)
{
    // A refused request acts like set(false): a stand that is already engaged is released too.
    if (want && (!isStandingUpright() || owner->isPinned() || PileLink::inPile(owner)))
        want = false;
    wanted = want ? 1 : 0;
    if (want)
        engage();
    else
        release();
}

bool Stand::isStandingUpright() const
{
    const float floor = QVEntity::roomBox.max.z;
    // The floor is the room's largest z; a gap of up to 0.01 still counts as standing.
    if (floor - owner->worldBox.max.z > 0.01f)
        return false;
    vec3d up = owner->worldMatrix.getRow(3);
    const float length = sqrtf(up.x * up.x + up.y * up.y + up.z * up.z);
    // Dividing by the length removes the scale from the axis. The limit 0.99 allows about 8
    // degrees of tilt, and fabsf accepts an object standing on its head.
    return length > 0.0f && fabsf(up.z / length) > 0.99f;
}

void Stand::engage()
{
    // The first spring speaks for all four, since engage leaves either a full set or none.
    if (springs[0] || !owner->physics || !owner->physics->getKitBody())
        return;
    const vec3d size = boxSize(*owner);
    const vec3d half(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
    // The local axis that points to the floor (+z world) carries the base.
    const float floorSide = owner->physics->getKitBody()->getTransform().m33 >= 0.0f ? 1.0f : -1.0f;
    const vec3d centre = owner->mainPiece ? owner->mainPiece->position : vec3d();
    const matrix3d body = owner->physics->getKitBody()->getTransform();
    const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        const vec3d local(signs[i][0] * half.x + centre.x * owner->scale, signs[i][1] * half.y + centre.y * owner->scale,
                          floorSide * half.z + centre.z * owner->scale);
        // The corner at twice the half extents, straight down onto the floor.
        const vec3d wide(local.x * 2.0f, local.y * 2.0f, local.z);
        vec3d world;
        vec3d::transform(world, wide, body);
        anchors[i].setIdentity();
        anchors[i].m41 = world.x;
        anchors[i].m42 = world.y;
        anchors[i].m43 = QVEntity::roomBox.max.z;
        // The anchor lies twice as far out as the attachment: a half width of 1, centred, attaches
        // at 1 and is anchored at 2. The opposite springs pull against each other sideways, which
        // holds the object in place.
        springs[i] = owner->physics->createSpring(&anchors[i]);
        if (springs[i])
            springs[i]->setAttachPoint(local);
    }
    // A partial set would pull to one side, so one missing spring undoes the others.
    if (!springs[0] || !springs[1] || !springs[2] || !springs[3]) {
        release();
        return;
    }
    position = vec3d(owner->worldMatrix.m41, owner->worldMatrix.m42, owner->worldMatrix.m43);
    upAxis = owner->worldMatrix.getRow(3);
    // Read before the stronger damping is set, so release can put it back.
    savedAngularDamping = owner->physics->getAngularDamping();
    owner->physics->setAngularDamping(0.1f);
    const float mass = massOf(*owner);
    for (EntityManager::Physics::Spring* s : springs) {
        s->setRestLength(0.0f);
        s->setStiffness(mass * 50.0f);
        s->setDamping(mass * 5.0f);
    }
}

void Stand::release()
{
    // Noted before the springs go. Without it, releasing a stand that was not engaged would
    // overwrite the body's damping with an old saved value.
    const bool engaged = springs[0] || springs[1] || springs[2] || springs[3];
    for (EntityManager::Physics::Spring*& s : springs) {
        delete s;
        s = nullptr;
    }
    if (engaged && owner->physics)
        owner->physics->setAngularDamping(savedAngularDamping);
}
