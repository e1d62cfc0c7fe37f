// The placed goal wall: its place at the back wall, the ball, the aim, the shot and the goal.
#include "functions/DazeZodaInstance.h"

#include "decorations/DecoPackage.h"
#include "decorations/DecoPhysics.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "functions/FunctionHost.h"
#include "resources/GameResources.h"
#include "rooms/Room.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomMesh.h"

#include "core/Resource.h"
#include "core/Scalar.h"
#include "render/Device.h"
#include "platform/Sound2D.h"
#include "platform/SoundData.h"
#include "platform/SoundFile.h"
#include "scene/Physics.h"
#include "scene/PhysicsNoise.h"

#include <d3d9.h>
#include <mmsystem.h>

#include <algorithm>
#include <new>

// Plays a ball-shooting game on a goal wall that it stands against the room's back wall. The
// constructor places the wall, finds or adds the ball, takes the camera and opens the game, and
// the destructor gives these back. state goes from idle through start() to aiming, with the mouse
// button to charging and inFlight, and back to aiming after each flight until the time is over.
// update() drives this and leaves aim and power for the arrow in preRender(). Z grows downwards,
// so a smaller z is higher.
typedef DecoManager::Functions::DazeZoda::Instance GoalInstance;

namespace {

uint32_t systemClock()
{
    return timeGetTime();
}

vec3d position(const EntityManager::Entity* entity)
{
    return entity->worldMatrix.getRow(4);
}

float sizeX(const EntityManager::Entity* entity)
{
    return entity->worldBox.max.x - entity->worldBox.min.x;
}

vec3d scaledBy(const vec3d& v, float s)
{
    return vec3d(v.x * s, v.y * s, v.z * s);
}

vec3d plus(const vec3d& a, const vec3d& b)
{
    return vec3d(a.x + b.x, a.y + b.y, a.z + b.z);
}

vec3d minus(const vec3d& a, const vec3d& b)
{
    return vec3d(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Which side of the plane the point lies on: 1 in front, -1 behind, 0 within the tolerance.
int sideOf(const plane3d& plane, const vec3d& point)
{
    // crossingPoints() compares this result for two positions, so going from 1 to 0 already counts
    // as a change of side.
    const float distance = plane.distanceTo(point);
    return distance > 0.001f ? 1 : distance < -0.001f ? -1 : 0;
}

// Matches D3DFVF_XYZ | D3DFVF_DIFFUSE: three position floats, then a 32-bit colour, 16 bytes in
// all. Order and size must stay in step with the format set in preRender().
struct ArrowVertex
{
    float x, y, z;
    DWORD colour;
};

} // namespace

uint32_t (*GoalInstance::clock)() = systemClock;
float (*GoalInstance::random)() = randomFloat;

GoalInstance* GoalInstance::create(DazeZoda& definition, D3D::Device::SwapChain* view, Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, view, decoration);
}

GoalInstance::Instance(DazeZoda& owner, D3D::Device::SwapChain* renderView, Decoration* body)
    : definition(owner), view(renderView), ballPackage(nullptr), decoration(body), ball(nullptr), scored(0),
      ballAdded(0), shotSound(nullptr), aim(0.0f, 1.0f, 0.0f), previous(), power(0.0f), state(idle), stateTime(0),
      area(), goalLine(), goalX(0.0f), cameraTaken(0), opened(0)
{
    if (decoManager)
        ballPackage = decoManager->getPackage(String(L"Soccerball"), DecoManager::categoryNone);
    Room* room = decoration ? decoration->getRoom() : nullptr;
    // Leaving here keeps cameraTaken, opened and ballAdded at 0, so the destructor has nothing to
    // undo.
    if (!room || !room->getMesh())
        return;
    const bbox3d& roomBox = room->getMesh()->getBoundingBox();

    // Against the back wall, upright, a third larger.
    const bbox3d packageBox = static_cast<DecoManager::Package*>(decoration->getPackage())->getBoundingBox();
    matrix3d turned;
    turned.setRotationX(-90.0f);
    turned.scaleRotation(1.3f);
    turned.m41 = decoration->worldMatrix.m41;
    // After the quarter turn the package's z extent lies along the room's y. With the back wall at
    // y = 5 and an extent of 1 the origin lands at 3.97.
    turned.m42 = roomBox.max.y - 0.03f - (packageBox.max.z - packageBox.min.z);
    turned.m43 = roomBox.max.z;
    decoration->worldMatrix = turned;
    decoration->updateBounds();
    setGoal(decoration->worldOrientedBox, decoration->worldMatrix.m41);

    area = roomBox;
    area.min.x = -3.0f;
    area.max.x = 3.0f;
    area.min.z = 5.0f;
    // Centre and radius are derived from the corners, so they are recomputed after the fixed
    // limits are set.
    area.updateCenter();
    area.updateRadius();

    if (ballPackage && room->getEntityManager()) {
        // A ball already in the room is used again. ballAdded marks one that was added here, since
        // the destructor removes only that one.
        ball = static_cast<Decoration*>(room->getEntityManager()->findByPackage(ballPackage));
        if (!ball) {
            SCList<BaseEntity>::Node* added =
                room->getEntityManager()->appendDecoration(ballPackage, true, true, nullptr, 5);
            ball = added ? static_cast<Decoration*>(added->element) : nullptr;
            ballAdded = ball ? 1 : 0;
        }
    }
    if (ball) {
        if (EntityManager::Physics* physics = ball->getBody()) {
            if (physics->noise)
                physics->noise->setTerrainSound(
                    static_cast<DecoManager::Package*>(decoration->getPackage())->getPhysics().getBodySound());
            physics->setMass(1.0f);
        }
        ball->setScale(0.9f);
        previous = position(ball);
    }

    if (Room::Camera* camera = room->getCamera()) {
        // Must come before setMode(), so that the destructor can bring back the earlier mode and
        // target.
        camera->remember();
        camera->setMode(5, this);
        cameraTaken = 1;
    }
    FunctionHost::instance->openGame(window(), this);
    opened = 1;
}

GoalInstance::~Instance()
{
    if (opened)
        FunctionHost::instance->forgetGame(this);
    Room* room = decoration ? decoration->getRoom() : nullptr;
    if (room) {
        if (ballAdded && ball && ballInRoom())
            ball->remove();
        Room::Camera* camera = room->getCamera();
        // Restored only while the camera still targets this instance, so a mode set by something
        // else since then is left alone.
        if (cameraTaken && camera && camera->getTarget() == this)
            camera->setMode(camera->getSavedMode(), camera->getSavedTarget());
    }
    delete shotSound;
}

Window* GoalInstance::window() const
{
    DecorationRoom* room = decoration ? DecorationRoom::get(decoration->getRoom()) : nullptr;
    return room ? room->getWindow() : nullptr;
}

BasePackage* GoalInstance::getPackage()
{
    return ballPackage;
}

bool GoalInstance::ballInRoom() const
{
    DecorationRoom* room = decoration ? DecorationRoom::get(decoration->getRoom()) : nullptr;
    SCList<BaseEntity>* entities = room ? room->getEntityList() : nullptr;
    if (!ball || !entities)
        return false;
    // Searched by address before ball is dereferenced, because the ball may have been deleted
    // meanwhile. The package test then rejects an entity of another package created at the same
    // address.
    for (SCList<BaseEntity>::Node* node = entities->getHead(); node; node = node->next)
        if (node->element == ball)
            return ball->getPackage() == ballPackage;
    return false;
}

matrix3d& GoalInstance::getCameraMatrix(matrix3d& out)
{
    // A fixed view: y = -8.7 lies behind the ball's start at y = -4, looking towards the goal.
    out.setRotationX(-69.0f);
    out.m41 = 0.0f;
    out.m42 = -8.7f;
    out.m43 = 2.6f;
    return out;
}

void GoalInstance::placeBallAtStart()
{
    if (!ball)
        return;
    Room* room = decoration ? decoration->getRoom() : nullptr;
    const float floorZ = room && room->getMesh() ? room->getMesh()->getBoundingBox().max.z : 0.0f;
    matrix3d placed = ball->worldMatrix;
    // A random() of 0.25 puts the ball at x = 0.25, one of 0.75 at x = -0.25.
    placed.m41 = 0.5f - random();
    placed.m42 = -4.0f;
    // Half the width would rest the ball on the floor; 0.54 leaves a small gap. A ball 0.5 wide
    // has its centre 0.27 above the floor.
    placed.m43 = floorZ - 0.54f * sizeX(ball);
    ball->worldMatrix = placed;
    ball->updateBounds();
    // The body takes over the entity's new matrix, loses its motion and stays inactive until
    // shoot() wakes it.
    if (EntityManager::Physics* body = ball->getBody()) {
        body->setTransform(placed);
        body->stop();
        body->setActive(false);
        body->syncFromBody();
    }
    // Without this the jump back from the goal could pass for a crossing of the goal line.
    previous = placed.getRow(4);
}

void GoalInstance::start()
{
    placeBallAtStart();
    scored = 0;
    state = aiming;
    stateTime = clock();
}

void GoalInstance::onMouseDown()
{
    if (state != aiming)
        return;
    // From here stateTime marks the start of the charge, which charge() measures.
    stateTime = clock();
    state = charging;
}

void GoalInstance::onMouseUp()
{
    if (state != charging)
        return;
    // Counts the time up to the release, since the last update() may lie a little back. It works
    // only while state is charging, so it precedes shoot().
    charge();
    shoot(ball ? ball->getBody() : nullptr);
}

void GoalInstance::exit()
{
    // A ball that was in the room before the game outlives it, so its sound is cleared and its
    // scale set back to 1.
    if (ball) {
        if (EntityManager::Physics* body = ball->getBody())
            if (body->noise)
                body->noise->setTerrainSound(nullptr);
        ball->setScale(1.0f);
    }
    // Deletes this instance.
    if (decoration)
        decoration->remove();
}

vec3d GoalInstance::aimDirection(const vec3d& ballPosition, const vec3d& hit)
{
    vec3d clamped = hit;
    // With the ball at x = 0 a hit at x = 2 becomes 0.9; on the next line a hit at z = 9.5 becomes
    // 8.8.
    clamped.x = std::min(std::max(clamped.x, ballPosition.x - 0.9f), ballPosition.x + 0.9f);
    clamped.z = std::min(std::max(clamped.z, 6.98f), 8.8f);
    // Points from the hit back to a spot 0.6 above the ball, like a slingshot: a cursor further
    // right aims left, and a lower one aims higher.
    return minus(plus(ballPosition, vec3d(0.0f, 0.0f, -0.6f)), clamped).normalized();
}

vec3d GoalInstance::shotImpulse(const vec3d& aimed, float held)
{
    const float p = std::min(held, 1.0f);
    // Runs from 7 without charge to 17 at full charge. A charge of 0.5 gives 12, and times 0.8 an
    // impulse of length 9.6.
    const float speed = 10.0f * p + 7.0f;
    // Taking 0.5 off z lifts the shot; normalising afterwards means the lift changes the angle but
    // not the strength.
    return scaledBy(minus(aimed, vec3d(0.0f, 0.0f, 0.5f)).normalized(), speed * 0.8f);
}

void GoalInstance::setGoal(const OrientedBox& box, float x)
{
    // The face order matters: crossingPoints() reads faces 0 to 3 as the sides around the goal,
    // and face 5 gives the goal line.
    for (int i = 0; i < 6; ++i)
        faces[i] = box.getFacePlane(i, false);
    // The -third-axis face moved 0.1 into the box.
    const vec3d inward = box.axis3.normalized();
    goalLine.setNormalPoint(faces[5].normal, plus(faces[5].point, scaledBy(inward, 0.1f)));
    goalX = x;
}

int GoalInstance::crossingPoints(const vec3d& from, const vec3d& to) const
{
    if (sideOf(goalLine, from) == sideOf(goalLine, to))
        return 0;
    // The new position must lie strictly behind all four faces; a ball exactly on one of them
    // scores nothing.
    for (int i = 0; i < 4; ++i)
        if (!(faces[i].distanceTo(to) < 0.0f))
            return 0;
    // goalX parts the two holes: with goalX = 0 a ball at x = -0.4 brings 2 points, one at 0.4 or
    // exactly 0 brings 1.
    return goalX > to.x ? 2 : 1;
}

void GoalInstance::charge()
{
    // The unsigned difference stays right when the millisecond timer wraps round. power has no cap
    // here; shotImpulse() and preRender() each limit it to 1.
    if (state == charging)
        power = float(int32_t(clock() - stateTime)) * powerRate;
}

void GoalInstance::shoot(EntityManager::Physics* body)
{
    if (body) {
        // placeBallAtStart() left the body inactive, so it is woken before the impulse.
        body->setActive(true);
        body->applyImpulse(shotImpulse(aim, power));
        body->setAngularMomentum(vec3d(0.0f, 2.0f, 0.0f));
        // The goal line is looked for from where the ball starts.
        previous = body->getTransformRef().getRow(4);
    }
    state = inFlight;
    stateTime = clock();
    // Cleared only after shotImpulse() has used it, so the next arrow starts without charge.
    power = 0.0f;
    scored = 0;
    playShot();
}

void GoalInstance::playShot()
{
    // Loaded at the first shot and kept for later ones until the destructor deletes it.
    if (!shotSound)
        shotSound = new (std::nothrow) Audio::File(new (std::nothrow) Resource(IDR_SOUND_BALL_SHOOT, RT_RCDATA),
                                                   Audio::File::Ogg, String(L"BallShoot01"), true);
    if (shotSound)
        Audio::Sound2D::playOnce(
            Audio::SoundData::setupBuffers(Audio::SoundData::acquire(shotSound, 1, 4, 1), false, true, false, false),
            1.0f);
}

void GoalInstance::flightStep(const vec3d& at, EntityManager::Physics* body)
{
    if (state != inFlight)
        return;
    // A shot scores at most once, whatever the ball does afterwards.
    if (!scored) {
        if (const int points = crossingPoints(previous, at)) {
            scored = 1;
            if (body) {
                const vec3d velocity = body->getVelocity();
                // Stops sideways and vertical motion and leaves a tenth of the speed along y: 12
                // becomes 1.2.
                body->setVelocity(vec3d(0.0f, 0.1f * velocity.y, 0.0f));
            }
            FunctionHost::instance->addGamePoints(points);
        }
    }
    previous = at;
    // Time alone ends a flight, whether it scored or missed.
    if (int32_t(clock() - stateTime) > int32_t(flightTime)) {
        placeBallAtStart();
        state = aiming;
        stateTime = clock();
        scored = 0;
    }
}

void GoalInstance::checkTimeOver()
{
    if (!FunctionHost::instance->takeGameTimeOver())
        return;
    FunctionHost::instance->showGameStart();
    // In idle the mouse handlers do nothing and no arrow is drawn until start() is called again.
    state = idle;
    if (EntityManager::Physics* body = ball ? ball->getBody() : nullptr)
        body->setActive(true);
}

void GoalInstance::update()
{
    if (!decoration || !decoration->getRoom())
        return;
    // The ball can leave the room during the game, so the pointer is dropped before anything below
    // uses it.
    if (ball && !ballInRoom())
        ball = nullptr;
    if (!ball)
        return;
    // Computed on each update, so the goal follows the wall if it is moved.
    setGoal(decoration->worldOrientedBox, decoration->worldMatrix.m41);
    const vec3d at = position(ball);
    const float h = 0.5f * sizeX(ball);
    if (state == charging)
        charge();
    if (state == aiming || state == charging) {
        vec3d origin, direction;
        if (FunctionHost::instance->getCursorRay(window(), origin, direction)) {
            // Within this block the plane hides the state constant of the same name. It stands
            // upright, 1.5 ball widths from the ball on the camera's side.
            plane3d aiming;
            aiming.setNormalPoint(vec3d(0.0f, 1.0f, 0.0f), minus(at, vec3d(0.0f, 3.0f * h, 0.0f)));
            float t = 0.0f;
            // The plane gives the negated ray parameter.
            if (aiming.intersectRay(origin, direction, t))
                aim = aimDirection(at, minus(origin, scaledBy(direction, t)));
        }
    }
    if (state == inFlight)
        flightStep(at, ball->getBody());
    // Comes after the flight step, so a goal found in this update still counts.
    checkTimeOver();
    FunctionHost::instance->requestFrame(window());
}

void GoalInstance::preRender(const matrix3d&)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || !ball || (state != aiming && state != charging))
        return;
    const vec3d centre = position(ball);
    const float h = 0.5f * sizeX(ball);
    vec3d d = aim;
    d.z = 0.0f;
    // An aim straight up or down has no direction along the floor, and normalising it would divide
    // by almost zero.
    if (d.length() < 1e-4f)
        return;
    d.normalize();
    // The side axis across the aim, within the floor.
    vec3d s;
    vec3d::cross(s, vec3d(0.0f, 0.0f, 1.0f), d);
    s.normalize();
    const float p = std::min(power, 1.0f);
    // Goes from blue without charge to red at full charge: p = 0.5 gives red 127 and blue 127.
    const DWORD colour = D3DCOLOR_ARGB(255, int(255.0f * p), 0, int(255.0f * (1.0f - p)));
    const DWORD blended = (colour & 0x00FFFFFF) | 0x7F000000;
    auto at = [&](float alongD, float alongS) { return plus(centre, plus(scaledBy(d, alongD), scaledBy(s, alongS))); };
    // Distances run from the ball's centre along the aim and across it: the tip at 1.6, the head's
    // base at 1.23, the shaft from the ball's edge. The index tables below depend on this order;
    // point 11, the middle of the head's base, is not part of the outline.
    const vec3d points[12] = {at(1.6f, 0.0f),   at(1.23f, 0.2f),  at(1.23f, 0.13f), at(0.6f, 0.13f),
                              at(0.45f, 0.13f), at(h, 0.13f),     at(h, -0.13f),    at(0.45f, -0.13f),
                              at(0.6f, -0.13f), at(1.23f, -0.13f), at(1.23f, -0.2f), at(1.23f, 0.0f)};
    ArrowVertex outline[12], filled[12];
    for (int i = 0; i < 12; ++i) {
        outline[i] = {points[i].x, points[i].y, points[i].z, colour};
        filled[i] = {points[i].x, points[i].y, points[i].z, blended};
    }
    // The outline around the arrow (11 points, closed) and the head's base.
    const uint16_t lines[24] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 0, 2, 9};
    // The head, then the shaft as two quads.
    const uint16_t triangles[18] = {0, 1, 11, 0, 11, 10, 2, 3, 9, 3, 8, 9, 3, 5, 8, 5, 6, 8};
    // The points are already in world coordinates.
    matrix3d identity;
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    device->SetTexture(0, nullptr);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // At stage 0 the second argument is by default the vertex colour, so the colours show without
    // a texture.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 12, 12, lines, D3DFMT_INDEX16, outline, sizeof(ArrowVertex));
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // 18 indices make 6 triangles, as 24 make the 12 lines above; the counts must change with the
    // tables.
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 12, 6, triangles, D3DFMT_INDEX16, filled,
                                   sizeof(ArrowVertex));
    // These are fixed values, not the ones found on entry, so a new state changed above needs its
    // own line here.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}
