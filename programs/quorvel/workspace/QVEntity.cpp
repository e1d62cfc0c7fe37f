// The room objects' common behaviour: placement, body, scale, shadow and the object numbers.
#include "workspace/QVEntity.h"

#include "workspace/Job.h"

#include "platform/AudioDevice.h"
#include "platform/Registry.h"
#include "scene/PhysicsManager.h"
#include "scene/PhysicsNoise.h"
#include "scene/Shadow.h"

#include <math.h>
#include <stdlib.h>

// Gives a room object its place, rigid body, scale and shadow, and answers whether it rests or has
// left the room. place() makes the body and sets its pose; createBody() then hangs the collision
// pieces on it and derives mass, inertia and bounds from them, and does nothing while no body
// exists. A scale change runs createBody() again. The placement, room box and shadow receiver are
// static, so one set serves all objects.
QVEntity::Placement* QVEntity::placement = nullptr;
bbox3d QVEntity::roomBox;
int QVEntity::dynamicPointer = 1;
TextureProj::Interface* QVEntity::shadowReceiver = nullptr;

namespace {

// The room's body budget grows by this much when it runs out.
const int bodyBudgetStep = 128;

// Maps rand() onto -1 to 1, both ends included: 0 gives -1 and RAND_MAX gives 1.
float randomUnit()
{
    return float(rand()) / float(RAND_MAX) * 2.0f - 1.0f;
}

} // namespace

QVEntity::QVEntity(D3D::Device::SwapChain* view, int kind)
    : GrabEntity(view, kind), mainPiece(nullptr), scaling(0), massFactor(1.0f), scale(0.85f), minScale(0.5f),
      maxScale(2.0f), bodySize(0.0f), lastMouse{0.0f, 0.0f}, aspect{1.0f, 1.0f}, recordNumber(-1), pinnedSide(-1),
      shaderFlag(0), shadedSubEntity(nullptr)
{
}

QVEntity::QVEntity(EntityManager* scene, int kind)
    : GrabEntity(scene, kind), mainPiece(nullptr), scaling(0), massFactor(1.0f), scale(0.85f), minScale(0.5f),
      maxScale(2.0f), bodySize(0.0f), lastMouse{0.0f, 0.0f}, aspect{1.0f, 1.0f}, recordNumber(-1), pinnedSide(-1),
      shaderFlag(0), shadedSubEntity(nullptr)
{
}

QVEntity::~QVEntity()
{
    releaseGrab();
    // The kit geometries go before the body the entity's clear frees.
    collision.detach();
    collision.clear();
}

void QVEntity::place(int mode, Audio::File* hardHit, Audio::File* softHit)
{
    // The room's body budget is a starting size: every object gets its body.
    EntityManager::PhysicsManager* simulation = manager ? manager->physics : nullptr;
    // Must come before createPhysics(). Both counters rise by the same step, so the number of
    // bodies in use, capacity minus left, stays as it was. An object that already has its physics
    // needs no new slot.
    if (!physics && simulation && simulation->rigidBodiesLeft <= 0) {
        simulation->rigidBodiesLeft += bodyBudgetStep;
        simulation->rigidCapacity += bodyBudgetStep;
    }
    if (!createPhysics(1.0f, 0) || !physics->getKitBody())
        return;
    if (placement)
        placement->computeDropPoint(*this);
    matrix3d m;
    vec3d position;
    // A mode without a case, such as 4, keeps the position and matrix as constructed.
    switch (mode) {
    case 0:
        if (placement)
            position = placement->nextGridCell();
        break;
    case 1: {
        m.setRotationDegrees(float(rand() % 361), float(rand() % 361), float(rand() % 361));
        // Each coordinate lands between -1.5 and 1.5.
        vec3d::scaled(position, randomUnitCubeVector(), 1.5f);
        break;
    }
    case 2:
        if (placement)
            position = placement->nextStackPosition();
        break;
    case 3:
        m.setRotationDegrees(0.0f, -90.0f, 0.0f);
        if (placement)
            position = placement->wallpaperWallPosition();
        break;
    case 5:
    case 6:
    case 7:
        if (mode == 7)
            m.setRotationDegrees(90.0f, -90.0f, 0.0f);
        else
            m.setRotationDegrees(0.0f, -90.0f, 0.0f);
        // Modes 5, 6 and 7 become link positions 0, 1 and 2.
        if (placement)
            position = placement->linkPosition(mode - 5);
        break;
    case 8:
        m.setRotationDegrees(0.0f, -90.0f, 0.0f);
        if (placement)
            position = placement->boardPosition();
        break;
    case 9:
        if (placement)
            m = placement->storedMatrix();
        // The translation is copied out because the shared code below writes position back into
        // the matrix; without this the stored place would be lost.
        position.set(m.m41, m.m42, m.m43);
        break;
    default:
        break;
    }
    m.m41 = position.x;
    m.m42 = position.y;
    m.m43 = position.z;
    physics->setTransform(m);
    physics->forceSync = 1;
    physics->syncFromBody();
    physics->setSleepingParameter(0.03f);
    physics->setLinearDamping(0.01f);
    physics->setAngularDamping(0.01f);
    // The test for an existing noise keeps a second place() from creating another.
    if ((hardHit || softHit) && Audio::instance.is3D() && !physics->noise)
        physics->createNoise(hardHit, softHit, true, 10000.0f);
}

void QVEntity::createBody(bool wake)
{
    if (!physics || !physics->getKitBody())
        return;
    prepareBody();
    // The old pieces come off first, since every scale change passes through here with pieces
    // already attached.
    collision.detach();
    collision.attachToRigidBody(this);
    collision.applyGeometries();
    bbox3d bounds;
    // Lets the first piece's box replace the default one, so that bounds covers the pieces alone.
    bool first = true;
    for (SCList<EntityManager::CollisionBody::Geometry>::Node* n = collision.geometries.getHead(); n; n = n->next) {
        OrientedBox piece;
        n->element->getOrientedBox(piece);
        bbox3d box;
        box.setFromOBB(piece);
        if (first)
            bounds = box;
        else
            bounds.merge(box);
        first = false;
    }
    // Without pieces the mass, scale and bodySize keep their values, and afterBody() is not
    // called.
    if (first)
        return;
    const vec3d size(bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y, bounds.max.z - bounds.min.z);
    // Mass follows the sum of the edges, not the volume: a 2 x 1 x 1 box with massFactor 1 weighs
    // 4, and doubling every edge only doubles it.
    physics->setMass((size.x + size.y + size.z) * massFactor);
    physics->setBoxInertia(bounds);
    collision.updateMass();
    physics->scale.set(scale * aspect[0], scale * aspect[1], scale);
    if (wake)
        physics->wake();
    physics->forceSync = 1;
    physics->syncFromBody();
    // The diagonal of the merged box: edges 3, 4 and 12 give 13.
    bodySize = sqrtf(size.x * size.x + size.y * size.y + size.z * size.z);
    // An object without meshes takes its bounds from its pieces (the world matrix scales them).
    if (!subEntities.getHead()) {
        // The pieces were measured already scaled, so the factors are divided out again: at scale
        // 0.85 and aspect 1, a min.x of -0.85 becomes -1. This needs a scale and aspect other than
        // zero.
        const vec3d factor(scale * aspect[0], scale * aspect[1], scale);
        localBox.min = vec3d(bounds.min.x / factor.x, bounds.min.y / factor.y, bounds.min.z / factor.z);
        localBox.max = vec3d(bounds.max.x / factor.x, bounds.max.y / factor.y, bounds.max.z / factor.z);
        localBox.updateCenter();
        localBox.updateRadius();
        update();
    }
    afterBody();
}

void QVEntity::adjust(int kind, EntityManager::CollisionBody::GeometryValues& values)
{
    // Kind 0 has a size per axis and takes the aspect in x and y; kind 1 has a single diameter and
    // can follow only the scale. Other kinds stay untouched, position included.
    if (kind == 0) {
        values.size.x *= scale * aspect[0];
        values.size.y *= scale * aspect[1];
        values.size.z *= scale;
    } else if (kind == 1) {
        values.diameter *= scale;
    } else {
        return;
    }
    vec3d::scaled(values.position, values.position, scale);
}

void QVEntity::setShadow(bool on, int resolution, bool force)
{
    if (!physics && !force)
        return;
    // A shadow that already exists is kept, so a different resolution takes effect only after it
    // was switched off.
    if (on && !shadow) {
        castOnReceiver(createShadow(100.0f, -0.75f, 100.0f, 0.28f, 0.0f, 15, resolution));
    } else if (!on && shadow) {
        delete shadow;
        shadow = nullptr;
    }
}

void QVEntity::castOnReceiver(EntityManager::Shadow* made)
{
    // The shadow attaches its projection to its receivers itself while in range.
    if (made && shadowReceiver)
        made->projection.addReceiver(shadowReceiver);
}

void QVEntity::updateShadow(bool wanted, const vec3d& lightDirection)
{
    if (hidden) {
        // Forced, so that the shadow of a hidden object goes even when it has no physics.
        setShadow(false, 2, true);
        return;
    }
    if (isPinned()) {
        // A pinned object ignores wanted; the light must run against its side's axis. On side 2
        // (+y), light (0, -1, 0) gives -1 and a shadow, while light (1, 0, 0) gives 0 and none.
        setShadow(vec3d::dot(lightDirection, axisOfSide(pinnedSide)) < -0.015f, 2, false);
        return;
    }
    setShadow(wanted, 2, false);
}

void QVEntity::setScale(float value)
{
    // Taken as given; the limits are applied only in scaleByMouse().
    scale = value;
    createBody(true);
}

void QVEntity::setScaleLimits(float minimum, float maximum)
{
    minScale = minimum;
    maxScale = maximum;
}

void QVEntity::startScaling(float mouseX, float mouseY)
{
    scaling = 1;
    lastMouse[0] = mouseX;
    lastMouse[1] = mouseY;
}

void QVEntity::scaleByMouse(float mouseX, float mouseY)
{
    if (!scaling)
        return;
    // Screen y grows downwards, hence the swapped difference. Moving 10 right and 5 up gives 15,
    // which takes the scale from 0.85 to 1.0.
    const float delta = (mouseX - lastMouse[0]) + (lastMouse[1] - mouseY);
    scale += delta * 0.01f;
    // Updated even when the scale hits a limit, so turning back has an effect at once instead of
    // first undoing the surplus travel.
    lastMouse[0] = mouseX;
    lastMouse[1] = mouseY;
    if (scale < minScale)
        scale = minScale;
    if (scale > maxScale)
        scale = maxScale;
    createBody(true);
}

bool QVEntity::isResting() const
{
    PhysicsKit::Body* body = physics ? physics->getKitBody() : nullptr;
    // No body, or one the kit has put to sleep, counts as resting; atRest decides only for an
    // active body.
    if (!body || !body->isActive())
        return true;
    return physics->atRest != 0;
}

bool QVEntity::isOutsideRoom() const
{
    Job* job = const_cast<QVEntity*>(this)->getJob();
    // Touching the room box with any part still counts as inside, and a running job keeps the
    // object from being reported.
    return !worldBox.overlaps(roomBox) && !(job && job->isRunning());
}

void QVEntity::getBounds(OrientedBox& box) const
{
    box = OrientedBox();
}

bool QVEntity::hitByRay(const vec3d& origin, const vec3d& direction, float maxDistance) const
{
    OrientedBox box;
    getBounds(box);
    float t = 0.0f;
    if (OrientedBox::intersectRay(t, box, direction, origin) == 7)
        return false;
    return t > 0.0f && t < maxDistance;
}

void QVEntity::push(const vec3d& velocity)
{
    PhysicsKit::Body* body = physics ? physics->getKitBody() : nullptr;
    if (!body)
        return;
    vec3d impulse;
    // Multiplying by the mass makes the speed change independent of it: velocity 2 on mass 4 is an
    // impulse of 8, which again adds 2.
    physics->applyImpulse(vec3d::scaled(impulse, velocity, body->getMass()));
}

void QVEntity::setShaderFlag(int value)
{
    if (value == shaderFlag)
        return;
    // Stored before updateShader(), because the shader callback reads it.
    shaderFlag = value;
    if (shadedSubEntity)
        shadedSubEntity->updateShader();
}

int QVEntity::nextObjectNumber(HKEY key, const wchar_t* valueName)
{
    DWORD value = 0, size = sizeof value, type = 0;
    int number = 0;
    // A missing value, or one that is not four bytes long, counts as 0: the call returns 0 and
    // stores 1.
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        size == sizeof value)
        number = int(value);
    if (number > 9998)
        number = -1;
    // The key holds the number for the next call: a stored 5 returns 5 and leaves 6. A stored 9999
    // returns -1 and leaves 0, so counting starts over.
    const DWORD written = DWORD(number + 1);
    RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&written), sizeof written);
    return int(written) - 1;
}

vec3d QVEntity::axisOfSide(int side)
{
    switch (side) {
    case 0:
        return vec3d(1.0f, 0.0f, 0.0f);
    case 1:
        return vec3d(-1.0f, 0.0f, 0.0f);
    case 2:
        return vec3d(0.0f, 1.0f, 0.0f);
    case 3:
        return vec3d(0.0f, -1.0f, 0.0f);
    case 4:
        return vec3d(0.0f, 0.0f, 1.0f);
    case 5:
        return vec3d(0.0f, 0.0f, -1.0f);
    default:
        return vec3d(0.0f, 0.0f, 0.0f);
    }
}

vec3d QVEntity::randomUnitCubeVector()
{
    // x and y are drawn in their own declarators, which fixes the order x, y, z; the order of
    // calls within one argument list is unspecified. The result is a point in the cube, not a
    // vector of length 1.
    const float x = randomUnit(), y = randomUnit();
    return vec3d(x, y, randomUnit());
}

void QVEntity::setDynamicPointer(int on)
{
    dynamicPointer = on;
}
