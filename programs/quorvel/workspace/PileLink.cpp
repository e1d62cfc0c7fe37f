// The chain of a pile: joining, reshaping, naming and leaving.
#include "workspace/PileLink.h"

#include "workspace/Job.h"
#include "workspace/QVEntity.h"

#include "scene/Physics.h"

#include <math.h>

namespace {

bool flying(QVEntity* object)
{
    Job* job = object ? object->getJob() : nullptr;
    return job && job->isRunning();
}

// Null when any step is missing: the object, its physics or the body.
PhysicsKit::Body* kitBody(QVEntity* object)
{
    return object && object->physics ? object->physics->getKitBody() : nullptr;
}

// Half the owner's height along its z axis, as its body has it.
float halfHeight(QVEntity* object, float ownHeight)
{
    return ownHeight * object->scale * 0.5f;
}

} // namespace

PileLink::PileLink(QVEntity* object)
    : inPileValue(0), owner(object), bottom(nullptr), below(nullptr), above(nullptr), top(nullptr), joint(nullptr),
      shaped(0)
{
}

// leave() closes the gap in the chain while the neighbours can still be reached through this link.
// It returns early outside a pile, so the joint is deleted separately.
PileLink::~PileLink()
{
    leave();
    deleteJoint();
}

PileLink* PileLink::linkOf(QVEntity* object)
{
    return object ? object->getPileLink() : nullptr;
}

int PileLink::inPile(QVEntity* object)
{
    PileLink* link = linkOf(object);
    return link ? link->inPileValue : 0;
}

// Writes the links to both neighbours and clears the ends, so setEnds() or rebuild() has to
// follow. The box is noted only while shaped is 0, since later mainPiece holds the enlarged one.
// The neighbours' stands are let go, as the joints hold them from now on.
void PileLink::set(int value, QVEntity* lower, QVEntity* upper)
{
    if (!shaped && owner->mainPiece) {
        ownPosition = owner->mainPiece->position;
        ownSize = owner->mainPiece->size;
    }
    inPileValue = value;
    below = lower;
    above = upper;
    bottom = nullptr;
    top = nullptr;
    if (lower && lower->getStand())
        lower->getStand()->set(false);
    if (upper && upper->getStand())
        upper->getStand()->set(false);
}

// Walks upward from first and writes both ends into each member, so the above links must be
// complete by then. Every member needs a PileLink, because the walk does not test for null.
void PileLink::setEnds(QVEntity* first, QVEntity* last)
{
    if (!inPile(first) || !inPile(last))
        return;
    for (QVEntity* member = first; member; member = linkOf(member)->above) {
        PileLink* link = linkOf(member);
        link->bottom = first;
        link->top = last;
        if (member == last)
            break;
    }
}

// The joint between two members belongs to the lower one. Nothing happens when it exists already
// or when either object is in flight, so calling this again does no harm.
void PileLink::joinAbove(QVEntity* upper)
{
    if (joint || !upper || flying(owner) || flying(upper))
        return;
    if (!owner->physics || !upper->physics || !owner->physics->manager)
        return;
    PileLink* other = linkOf(upper);
    joint = owner->physics->manager->createJoint(2, owner->physics, upper->physics);
    if (!joint)
        return;
    // Each frame places its body in the joint's space: the owner below it (toward the floor),
    // the upper one above it.
    matrix3d first, second;
    // ownSize is used once the body is reshaped, because the piece is then two or three times as
    // high. With both heights 0.2 at scale 1, the offsets are +0.1 and -0.1, which puts the
    // centres 0.2 apart.
    first.m43 = halfHeight(owner, shaped ? ownSize.z : (owner->mainPiece ? owner->mainPiece->size.z : 0.0f));
    const float upperHeight = other && other->shaped ? other->ownSize.z
                                                     : (upper->mainPiece ? upper->mainPiece->size.z : 0.0f);
    second.m43 = -halfHeight(upper, upperHeight);
    joint->setFrames(first, second);
    joint->setLimits(0.0f, 0.0f);
    joint->setLimitOn(true);
    joint->setEnabled(true);
}

// Makes the pile physical from its links. The order matters: reshapeBody() picks a box by bottom
// and top, so the ends come first, and it recreates the bodies, so switching off their collisions
// comes after it.
void PileLink::rebuild()
{
    if (!inPileValue)
        return;
    // The ends from the links when none are written yet.
    QVEntity* first = bottom;
    if (!first) {
        first = owner;
        while (linkOf(first)->below)
            first = linkOf(first)->below;
    }
    QVEntity* last = first;
    while (linkOf(last)->above)
        last = linkOf(last)->above;
    setEnds(first, last);
    for (QVEntity* member = first; member; member = linkOf(member)->above) {
        PileLink* link = linkOf(member);
        link->joinAbove(link->above);
        if (member->getStand())
            member->getStand()->set(false);
    }
    for (QVEntity* member = first; member; member = linkOf(member)->above)
        linkOf(member)->reshapeBody();
    ignoreMembers(true);
    // A pile has one name. If the members bring different ones, the whole pile loses its name.
    bool differ = false;
    for (QVEntity* member = first; member; member = linkOf(member)->above)
        if (stringsDiffer(linkOf(member)->name, name))
            differ = true;
    if (differ)
        setName(String(), false);
}

void PileLink::ignoreMembers(bool ignore)
{
    if (!inPileValue || !bottom)
        return;
    // The inner loop starts above a, so each pair is set once: four members give six pairs. The
    // enlarged boxes overlap their neighbours, and with collisions on they would push the pile
    // apart.
    for (QVEntity* a = bottom; a; a = linkOf(a)->above)
        for (QVEntity* b = linkOf(a)->above; b; b = linkOf(b)->above)
            if (kitBody(a) && kitBody(b))
                kitBody(a)->ignoreCollisionsWith(kitBody(b), ignore);
}

void PileLink::reshapeBody()
{
    if (Job* job = owner->getJob())
        job->wake();
    EntityManager::CollisionBody::Geometry* piece = owner->mainPiece;
    if (!piece)
        return;
    if (!shaped) {
        ownPosition = piece->position;
        ownSize = piece->size;
        shaped = 1;
    }
    // The new box is worked out from the noted one, not the current one, so repeated calls do not
    // make it grow. For h 0.2 the bottom gets a height of 0.4 moved by -0.1, and reaches from -0.3
    // to +0.1 about its old centre. A middle member gets 0.6 and reaches 0.2 past its own box both
    // ways.
    const float h = ownSize.z;
    vec3d size = ownSize, position = ownPosition;
    if (bottom == owner || top == owner) {
        size.z = 2.0f * h;
        // Up is -z: the bottom's box reaches up into the member above, the top's down.
        position.z += bottom == owner ? -h / 2.0f : h / 2.0f;
    } else {
        size.z = 3.0f * h;
    }
    piece->setBox(position, piece->rotation, size);
    owner->createBody(true);
}

void PileLink::restoreBody()
{
    EntityManager::CollisionBody::Geometry* piece = owner->mainPiece;
    if (!piece || !shaped)
        return;
    piece->setBox(ownPosition, piece->rotation, ownSize);
    shaped = 0;
    owner->createBody(true);
}

void PileLink::deleteJoint()
{
    if (joint && joint->manager)
        joint->manager->deleteJoint(joint);
    joint = nullptr;
}

// Only the chain is forgotten. The name stays, and so does shaped, which restoreBody() needs to
// know whether there is a box to put back.
void PileLink::clear()
{
    bottom = below = above = top = nullptr;
    inPileValue = 0;
}

// Takes the owner out and joins its neighbours to each other. From A, B, C with B leaving, A is
// linked and jointed to C, and both become ends. The links are read first and cleared last, since
// every step between needs them.
void PileLink::leave()
{
    if (!inPileValue)
        return;
    // Contacts with the rest of the chain come back.
    if (bottom)
        for (QVEntity* member = bottom; member; member = linkOf(member)->above)
            if (member != owner && kitBody(member) && kitBody(owner))
                kitBody(owner)->ignoreCollisionsWith(kitBody(member), false);
    QVEntity* lower = below;
    QVEntity* upper = above;
    if (lower || upper) {
        PileLink* lowerLink = linkOf(lower);
        PileLink* upperLink = linkOf(upper);
        // The lower member's joint led to the owner. It has to go first, because joinAbove() does
        // nothing while a joint exists.
        if (lowerLink)
            lowerLink->deleteJoint();
        deleteJoint();
        if (lowerLink) {
            lowerLink->set(1, lowerLink->below, upper);
            lowerLink->joinAbove(upper);
        }
        if (upperLink)
            upperLink->set(1, lower, upperLink->above);
        // If the owner was an end, its only neighbour takes that place; otherwise the end stays as
        // it was.
        QVEntity* newBottom = lower ? bottom : upper;
        QVEntity* newTop = upper ? top : lower;
        if (newBottom == newTop) {
            // A pile of two: the other one leaves too.
            PileLink* single = linkOf(newBottom);
            if (single) {
                single->deleteJoint();
                single->clear();
                if (newBottom->getStand())
                    newBottom->getStand()->set(false);
                single->restoreBody();
                newBottom->showCaption(true);
            }
            lower = upper = nullptr;
        } else {
            // set() cleared the ends of the neighbours, so they are written again for the whole
            // chain. The members are woken so that sleeping bodies follow the change.
            setEnds(newBottom, newTop);
            linkOf(newBottom)->wakeAll();
        }
    }
    deleteJoint();
    restoreBody();
    // A neighbour may have turned from a middle member into an end, which calls for the smaller
    // box. In a pile of two both pointers are null by now, and the other object has its own box
    // back.
    if (lower)
        linkOf(lower)->reshapeBody();
    if (upper)
        linkOf(upper)->reshapeBody();
    clear();
    owner->showCaption(true);
}

// In a pile the name goes to every member, so it is kept when one of them leaves. With onlyThis,
// or without known ends, just this link changes and no caption is touched.
void PileLink::setName(const String& text, bool onlyThis)
{
    if (onlyThis || !inPileValue || !bottom) {
        name = text;
        return;
    }
    for (QVEntity* member = bottom; member; member = linkOf(member)->above)
        linkOf(member)->name = text;
    if (QVEntity* shown = displayMember())
        shown->showCaption(false);
}

// Picks the end that shows the caption, the higher one. Up is -z, so that is the smaller z: with
// the bottom at 2.0 and the top at 1.4 it is the top, and in an overturned pile the bottom.
QVEntity* PileLink::displayMember() const
{
    if (!inPileValue || !bottom || !top)
        return owner;
    const float zBottom = bottom->worldMatrix.m43, zTop = top->worldMatrix.m43;
    // Ends less than 0.05 apart in height mean a pile lying down. Then the end nearer to the owner
    // is taken, and the top when both are equally far.
    if (fabsf(zBottom - zTop) < 0.05f) {
        const vec3d at(owner->worldMatrix.m41, owner->worldMatrix.m42, owner->worldMatrix.m43);
        const float toBottom = vec3d::distanceSquared(at, vec3d(bottom->worldMatrix.m41, bottom->worldMatrix.m42, zBottom));
        const float toTop = vec3d::distanceSquared(at, vec3d(top->worldMatrix.m41, top->worldMatrix.m42, zTop));
        return toBottom < toTop ? bottom : top;
    }
    return zTop < zBottom ? top : bottom;
}

// Members without physics are passed over. Each body is switched on before it is woken.
void PileLink::wakeAll()
{
    if (!bottom)
        return;
    for (QVEntity* member = bottom; member; member = linkOf(member)->above)
        if (member->physics) {
            member->physics->setActive(true);
            member->physics->wake();
        }
}

float PileLink::height() const
{
    if (!bottom || !top)
        return 0.0f;
    return sqrtf(vec3d::distanceSquared(bottom->worldBox.min, top->worldBox.max));
}

float PileLink::lowestBottom() const
{
    if (!bottom || !top)
        return 0.0f;
    // z grows downward, so the larger max.z is the lower edge. Both ends are compared because
    // either can be the lower one once the pile has tipped over. The members between are not
    // looked at.
    return bottom->worldBox.max.z > top->worldBox.max.z ? bottom->worldBox.max.z : top->worldBox.max.z;
}
