// Piles: a chain of icon-like objects lying one on another, held by joints, sharing a name and
// colliding as one column. Each member carries a link with its neighbours and the chain's ends;
// the joint to the member above lives in the lower member's link.
#pragma once

#include "core/String.h"
#include "core/Vector.h"
#include "scene/PhysicsManager.h"

#include <stdint.h>

class QVEntity;

class PileLink
{
public:
    explicit PileLink(QVEntity* owner);
    // Leaves the pile.
    ~PileLink();
    PileLink(const PileLink&) = delete;
    PileLink& operator=(const PileLink&) = delete;

    // Stores the values and clears the ends; the neighbours' stands are released.
    void set(int inPile, QVEntity* below, QVEntity* above);
    // Writes the ends into every member from bottom upward (both must be in piles).
    void setEnds(QVEntity* bottom, QVEntity* top);
    // The joint to the member above; nothing while either flies on a job.
    void joinAbove(QVEntity* upper);
    // Joins the chain from the bottom up and reshapes every member; a differing name clears
    // every member's name.
    void rebuild();
    // Out of the pile: the neighbours joined to each other, a pile of one dissolved.
    void leave();
    // onlyThis: the owner's name alone; else every member's, the display member's caption
    // hidden.
    void setName(const String& name, bool onlyThis);
    // The member that stands for the pile: the higher end, or for a pile on its side the end
    // nearer the owner (the top on a tie); the owner outside a pile.
    QVEntity* displayMember() const;
    void wakeAll();
    // The main collision box stretched into its neighbours: 2h at the ends, 3h in the middle.
    void reshapeBody();
    bool isBottom() const { return bottom == owner; }
    bool isTop() const { return top == owner; }
    // The object's in-pile value; 0 without a link.
    static int inPile(QVEntity* object);
    static PileLink* linkOf(QVEntity* object);
    float height() const;
    float lowestBottom() const;
    bool hasJoint() const { return joint != nullptr; }

    int32_t inPileValue;
    QVEntity* owner;
    QVEntity* bottom;
    QVEntity* below;
    QVEntity* above;
    QVEntity* top;
    EntityManager::PhysicsManager::Joint* joint;
    String name;

private:
    void deleteJoint();
    // The main piece back to the owner's own box.
    void restoreBody();
    // Contacts with every other member ignored or taken again.
    void ignoreMembers(bool ignore);
    void clear();

    // The main piece as the owner made it, before any reshape.
    int32_t shaped;
    vec3d ownPosition;
    vec3d ownSize;
};
