// The teddy bear: its states, its goals on the floor, its head and its skinned pose.
#include "functions/TeddyBearInstance.h"

#include "core/Timer.h"
#include "decorations/BaseEntity.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <windows.h>
#include <mmsystem.h>

#include <math.h>
#include <stdlib.h>

#include <new>

// Drives a decoration through a small state machine, one step per update call. A new bear starts
// falling and a saved one starts loaded; both reach seated, and from there the cycle is gettingUp,
// crawling, settling and seated again. Position and scaled axes live in the decoration's world
// matrix, while heading keeps the unscaled rotation that applyHeading copies there. The clip
// player also times the turns, and its pose is written to the mesh at the end of the step.
// Deadlines are absolute clock readings compared by signed difference, so they survive the wrap of
// the millisecond counter.
typedef DecoManager::Functions::TeddyBear::Instance BearInstance;

namespace {

uint32_t systemClock()
{
    return timeGetTime();
}

// Gives 0 to n - 1; n must be above zero, because a remainder by zero is undefined.
int randomBelow(int n)
{
    return rand() % n;
}

// The mesh's skeleton and clips.
BoneAnim& bonesOf(DecoManager::Mesh& mesh)
{
    return *static_cast<BoneAnim*>(mesh.getBoneRoot());
}

} // namespace

uint32_t (*BearInstance::clock)() = systemClock;

BearInstance* BearInstance::create(TeddyBear& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                                   bool newPlacement)
{
    return new (std::nothrow) Instance(definition, view, decoration, newPlacement);
}

DecoManager::Mesh* BearInstance::findBearMesh(const Package* package)
{
    if (!package)
        return nullptr;
    for (SCList<Mesh>::Node* node = const_cast<Package*>(package)->getMeshes().getHead(); node; node = node->next) {
        // One animation is not enough: a mesh with a single clip is passed over and the search
        // goes on.
        int animations = 0;
        for (auto* a = bonesOf(*node->element).animations.getHead(); a; a = a->next)
            ++animations;
        if (animations > 1)
            return node->element;
    }
    return nullptr;
}

BearInstance::Instance(TeddyBear& definitionArgument, D3D::Device::SwapChain* viewArgument,
                       Decoration* decorationArgument, bool newPlacement)
    : definition(definitionArgument), view(viewArgument), decoration(decorationArgument), bearMesh(nullptr),
      bearPart(nullptr), player(nullptr), roomBox(nullptr), state(falling), lookMode(0), placeMargin(1.1f),
      bearScale(0.3f), speed(0.0f), progress(0.0f), lastWall(3), wallBefore(0), sitUntil(0), lastNearCheck(0),
      lookUntil(0), fallClipStarted(0)
{
    const Package* package = definition.owner ? definition.owner->owner : nullptr;
    // The decoration's own package replaces the definition's one, which only serves the preview
    // without a decoration.
    if (decoration)
        package = decoration->getDecoPackage();
    bearMesh = findBearMesh(package);
    if (bearMesh)
        player = new (std::nothrow) BoneAnim::Player(&bonesOf(*bearMesh));
    headControl.yawMin = -90.0f;
    headControl.yawMax = 90.0f;
    headControl.pitchMin = -55.0f;
    headControl.pitchMax = 70.0f;
    if (!decoration)
        return;
    // Without a mesh entry of kind 7 bearPart stays null, and update then returns before doing
    // anything.
    if (Decoration::Mesh* entry = decoration->findMesh(7))
        bearPart = entry->subEntity;
    if (DecorationRoom* home = room()) {
        roomBox = &home->getRoomBox();
        if (newPlacement) {
            vec3d spot = freeSpot(0, nullptr, 1.8f, 1.1f);
            setPosition(spot);
            // The goal comes from index 3 and the landing spot from index 0. lastWall and
            // wallBefore start with the same two values, so the first pickTarget chooses among 1,
            // 2 and 4.
            targetPos = freeSpot(3, &spot, 1.8f, 1.1f);
            faceTarget();
            applyHeading(heading);
            // With both ends of the turn equal, the first gettingUp blend leaves the bear facing
            // its goal.
            fromTurn = toTurn = orientation();
            // z grows downwards here, the floor being the room box's max.z, so -5 lifts the start
            // of the fall while x and y stay on the chosen spot.
            spot.z = -5.0f;
            setPosition(spot);
            clip(L"TakenIn");
            if (player)
                player->showFrame(0);
            state = falling;
        } else {
            state = loaded;
        }
        if (bearMesh) {
            headControl.setBone(bonesOf(*bearMesh), 2);
            headControl.setSpeed(0.025f);
        }
        headControl.setEnabled(false);
    } else {
        // Outside a room the saved orientation is kept and the three axes are only shortened by
        // bearScale: a unit axis becomes 0.3 long. The pointer step relies on rows of four
        // consecutive floats.
        matrix3d& world = decoration->worldMatrix;
        for (int row = 1; row <= 3; ++row) {
            vec3d axis = world.getRow(row);
            axis.scale(bearScale);
            float* target = &world.m11 + 4 * (row - 1);
            target[0] = axis.x;
            target[1] = axis.y;
            target[2] = axis.z;
        }
        clip(L"BeginCrawl");
        if (player)
            player->showFrame(0);
        skin();
    }
    decoration->updateBounds();
}

// The player is owned and deleted. The definition is written to here, so it must still exist; its
// preview pointer is cleared only when it names this instance.
BearInstance::~Instance()
{
    delete player;
    if (definition.preview == this)
        definition.preview = nullptr;
}

DecorationRoom* BearInstance::room() const
{
    return decoration ? DecorationRoom::get(decoration->getRoom()) : nullptr;
}

vec3d BearInstance::position() const
{
    return decoration->worldMatrix.getRow(4);
}

void BearInstance::setPosition(const vec3d& value)
{
    decoration->worldMatrix.m41 = value.x;
    decoration->worldMatrix.m42 = value.y;
    decoration->worldMatrix.m43 = value.z;
}

// Returns a point in time, not a length: 10000 to 39970 ms after now.
uint32_t BearInstance::sitDuration() const
{
    return clock() + static_cast<uint32_t>(randomBelow(1000) * 30 + 10000);
}

// Also a point in time, 2000 to 5996 ms after now.
uint32_t BearInstance::lookDuration() const
{
    return clock() + static_cast<uint32_t>(randomBelow(1000) * 4 + 2000);
}

vec3d BearInstance::freeSpot(int index, const vec3d* avoid, float minimumDistance, float margin)
{
    DecorationRoom* home = room();
    vec3d nearby, out;
    if (!home)
        return position();
    const bbox3d box = decoration->getDecoPackage() ? decoration->getDecoPackage()->getBoundingBox() : bbox3d();
    vec3d size;
    vec3d::minus(size, box.max, box.min);
    // The clearance is half the box diagonal at the bear's scale: a diagonal of 4 gives 0.5 * 4 *
    // 0.3 = 0.6.
    home->getTopPosition(nearby, index, 0.5f * size.length() * bearScale);
    return home->findFreePlace(out, avoid, avoid ? 1 : 0, nearby, 1.0f, minimumDistance, margin);
}

// Sets heading only, from the horizontal direction to targetPos; the world matrix changes when
// applyHeading or turnBetween follows. A goal with the same x and y gives no direction, so the x
// axis stands in.
void BearInstance::faceTarget()
{
    const vec3d here = position();
    vec3d forward(targetPos.x - here.x, targetPos.y - here.y, 0.0f);
    forward.normalize();
    if (forward.isZero())
        forward.set(1.0f, 0.0f, 0.0f);
    const vec3d up(0.0f, 0.0f, -1.0f);
    vec3d side;
    vec3d::cross(side, forward, up);
    heading.setAxes(forward, up, side, vec3d());
}

// The position is read first because setAxes writes all four rows. Scaling works on copies of the
// rows, so heading itself stays unscaled.
void BearInstance::applyHeading(const matrix3d& rotation)
{
    matrix3d& world = decoration->worldMatrix;
    const vec3d place = world.getRow(4);
    vec3d x = rotation.getRow(1), y = rotation.getRow(2), z = rotation.getRow(3);
    world.setAxes(x.scale(bearScale), y.scale(bearScale), z.scale(bearScale), place);
}

Quaternion BearInstance::orientation() const
{
    const matrix3d& world = decoration->worldMatrix;
    Quaternion q;
    // The rows carry bearScale, and normalizing removes it before the quaternion is built.
    q.fromRotationRows(world.getRow(1).normalized(), world.getRow(2).normalized(), world.getRow(3).normalized());
    return q;
}

// Draws an index other than the last two, then tries for a spot more than about 0.45 units away
// (0.2 squared). With 3 and 0 remembered it may draw 4, which leaves 4 and 3 remembered. Rejected
// tries are remembered too, and after ten the last spot is taken however near it is.
vec3d BearInstance::pickTarget()
{
    vec3d spot = position();
    for (int attempt = 0; attempt < 10; ++attempt) {
        int index = randomBelow(5);
        while (index == lastWall || index == wallBefore)
            index = randomBelow(5);
        wallBefore = lastWall;
        lastWall = index;
        spot = freeSpot(index, nullptr, 1.0f, placeMargin);
        if (vec3d::distanceSquared(spot, position()) > 0.2f)
            break;
    }
    return spot;
}

void BearInstance::turnBetween(float t)
{
    Quaternion blend;
    Quaternion::nlerp(fromTurn, toTurn, t, blend);
    heading.setRotationQuaternion(blend);
    applyHeading(heading);
}

// A name the skeleton does not know leaves the current clip in place.
void BearInstance::clip(const wchar_t* name)
{
    if (player && bearMesh && bonesOf(*bearMesh).findAnimation(String(name)))
        player->setAnimation(String(name), false);
}

void BearInstance::wake()
{
    if (state != seated)
        return;
    // Moves the deadline into the past so that the update below leaves seated at once. As the
    // state is then no longer seated, a further wake does nothing.
    sitUntil = clock() - 100;
    update();
}

void BearInstance::animatePreview()
{
    if (!player)
        return;
    clip(L"default");
    player->showFrame(0);
}

void BearInstance::update()
{
    if (!decoration || !bearPart || !room() || !roomBox)
        return;
    const float f = Timer::frameFactor.load();
    const float floor = roomBox->max.z;
    const uint32_t now = clock();
    bool checkNow = false;
    vec3d here = position();
    switch (state) {
    case falling:
        // The fall speed closes in on 0.65 by a twentieth of the gap per unit of frame factor:
        // from 0 it goes to 0.0325, then to about 0.0634.
        speed += (0.65f - speed) * f * 0.05f;
        here.z = here.z + speed < floor ? here.z + speed : floor;
        setPosition(here);
        // Landing needs both the floor and a finished clip. The clip starts once, within 1.6 of
        // the floor; without the flag it would be started again on later updates.
        if (here.z >= floor && !(player && player->isPlaying())) {
            sitUntil = sitDuration();
            lookUntil = lookDuration();
            lastNearCheck = now;
            state = seated;
        } else if (floor - here.z < 1.6f && !fallClipStarted && player) {
            fallClipStarted = 1;
            player->play(false, 0.3f);
        }
        break;
    case loaded:
        // The goal must be known before faceTarget. The bear is turned at once, and the clip's
        // last frame shows it already sitting.
        targetPos = pickTarget();
        sitUntil = sitDuration();
        lookUntil = lookDuration();
        lastNearCheck = now;
        state = seated;
        faceTarget();
        applyHeading(heading);
        fromTurn = toTurn = orientation();
        clip(L"TakenIn");
        if (player)
            player->showLastFrame();
        break;
    case seated:
        if (passed(now, sitUntil)) {
            clip(L"BeginCrawl");
            if (player)
                player->play(false, 0.14f);
            state = gettingUp;
        }
        break;
    case gettingUp:
        if (player && player->isPlaying()) {
            // Second half of the turn: clip position 0 gives 0.5 and position 1 gives 1. The first
            // half was made while settling.
            turnBetween(player->getPosition() * 0.5f + 0.5f);
        } else {
            state = crawling;
            startPos = here;
            // From here speed is progress per unit of frame factor, so long and short crawls share
            // one average pace: a distance of 3.2 gives 0.01, or 100 steps at factor 1. A goal at
            // the start gets progress 1, which also avoids dividing by zero.
            const float distance = vec3d::distance(startPos, targetPos);
            // A goal at the start needs no crawl.
            speed = distance > minCrawl ? 0.032f / distance : 0.0f;
            progress = distance > minCrawl ? 0.0f : 1.0f;
            clip(L"Crawl");
            if (player)
                player->play(false, 0.001f);
        }
        break;
    case crawling: {
        progress += speed * f;
        if (progress > 1.0f)
            progress = 1.0f;
        // Cosine easing gives a soft start and stop: progress 0.25 gives g of about 0.146, and 0.5
        // gives 0.5.
        const float c = cosf(3.14159265f * progress);
        const float g = (1.0f - c) * 0.5f;
        setPosition(vec3d(targetPos.x * g + startPos.x * (1.0f - g), targetPos.y * g + startPos.y * (1.0f - g),
                          targetPos.z * g + startPos.z * (1.0f - g)));
        // The clip follows the body's pace: its speed is 0 at both ends and 0.052 half-way.
        if (player)
            player->setSpeed(0.052f * powf(1.0f - fabsf(c), 0.3f));
        if (progress >= 1.0f) {
            state = settling;
            // The old goal has been reached, so the next can be picked from here. Only heading
            // turns to it; the matrix keeps the old direction, from which turnBetween blends.
            targetPos = pickTarget();
            fromTurn = orientation();
            faceTarget();
            toTurn.fromMatrix(heading);
            if (player) {
                player->stop();
                clip(L"BeginCrawl");
                player->play(true, 0.16f);
            }
        }
        break;
    }
    case settling:
        if (player && player->isPlaying()) {
            turnBetween((1.0f - player->getPosition()) * 0.5f);
        } else {
            sitUntil = sitDuration();
            state = seated;
            checkNow = true;
        }
        break;
    default:
        break;
    }
    decoration->updateBounds();

    // The search runs in other states too, but wake acts only on a seated bear. One that has just
    // sat down looks round without waiting for the interval.
    if (checkNow || static_cast<int32_t>(now - lastNearCheck) > static_cast<int32_t>(nearCheckInterval))
        checkNeighbours();
    // Player, head and skin go in this order so that the vertices are written from this step's
    // pose.
    if (player)
        player->update();
    stepHead();
    skin();
}

void BearInstance::checkNeighbours()
{
    // Set before the search because wake calls update again, which would otherwise start another
    // search.
    lastNearCheck = clock();
    SCList<BaseEntity>* entities = room() ? room()->getEntityList() : nullptr;
    if (!entities)
        return;
    const vec3d here = position();
    for (SCList<BaseEntity>::Node* node = entities->getHead(); node; node = node->next) {
        BaseEntity* other = node->element;
        if (!other || other == static_cast<BaseEntity*>(decoration))
            continue;
        // The limit is squared, so the bear wakes at a distance below about 1.3.
        if (vec3d::distanceSquared(other->worldMatrix.getRow(4), here) < nearDistanceSquared) {
            wake();
            return;
        }
    }
}

void BearInstance::stepHead()
{
    const uint32_t now = clock();
    if (state != seated) {
        lookMode = 0;
        headControl.setEnabled(false);
    } else if (lookMode == 0) {
        headControl.setEnabled(false);
        // A new look at the camera waits until the head control has come to rest, even when its
        // time is up.
        if (!headControl.isActive() && passed(now, lookUntil)) {
            lookMode = 1;
            lookUntil = lookDuration();
        }
    } else {
        headControl.setEnabled(true);
        if (view)
            headControl.setTarget(view->camera.position);
        if (passed(now, lookUntil)) {
            lookMode = 0;
            lookUntil = lookDuration();
        }
    }
    headControl.update(decoration->worldMatrix);
}

void BearInstance::skin()
{
    if (!bearMesh || !bearPart)
        return;
    if (EntityManager::StoredMesh* stored = bearPart->getStoredMesh())
        stored->rewriteVertices(*bearMesh, true);
}
