// The placed basket: its place at the back wall, the projected spot, the catapult and the ring.
#include "functions/BasketballInstance.h"

#include "base/Control.h"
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

#include "render/Device.h"
#include "scene/Physics.h"
#include "scene/PhysicsNoise.h"
#include "scene/SubEntity.h"

#include <d3d9.h>
#include <mmsystem.h>

#include <math.h>
#include <new>

// Runs a ball game around a basket decoration. The constructor hangs the basket on the wall, finds
// or adds a ball, takes the camera and opens the game; the destructor gives these back. Each
// update() walks the room's balls and hands them to stepBall(), which catapults a held ball
// crossing the throw line and scores one that reaches the ring. stepMark() then ends the glow of a
// score, and the time check and the light spot follow.
typedef DecoManager::Functions::Basketball::Instance BasketInstance;

namespace {

uint32_t systemClock()
{
    return timeGetTime();
}

// The spot's projection: 2.9 wide across the room, 0.7 deep, 0 to 10 down to the floor.
const float spotWidth = 2.9f;
const float spotDepth = 0.7f;

} // namespace

// Both the start and the end of a mark read the time through this pointer, so a replacement must
// serve both and count in milliseconds like timeGetTime().
uint32_t (*BasketInstance::clock)() = systemClock;

BasketInstance* BasketInstance::create(Basketball& definition, D3D::Device::SwapChain* view, Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, view, decoration);
}

BasketInstance::Instance(Basketball& owner, D3D::Device::SwapChain* renderView, Decoration* body)
    : definition(owner), view(renderView), ballPackage(nullptr), markPart(nullptr), decoration(body), ball(nullptr),
      lastScorer(nullptr), ballAdded(0), spot(this, TextureProj::kindSpot), balls(4), ballCount(0), markEnd(0),
      area(), throwLine(), ring(), spotAdded(0), cameraTaken(0), opened(0), marked(0), savedGlow()
{
    if (decoManager)
        ballPackage = decoManager->getPackage(String(L"Basketball"), DecoManager::categoryNone);
    spot.projection.setOrthographic(spotWidth, spotDepth, 0.0f, 10.0f);
    spot.local.setIdentity();
    spot.local.m42 = -0.6f;
    // Gives the throw line and ring defined values even when the constructor returns early below;
    // the real basket place is set once its matrix is known.
    setBasket(vec3d(0.0f, 0.0f, 0.0f));
    Room* room = decoration ? decoration->getRoom() : nullptr;
    if (!room || !room->getMesh())
        return;
    const bbox3d& roomBox = room->getMesh()->getBoundingBox();

    matrix3d turned;
    turned.setRotationX(-90.0f);
    turned.m41 = decoration->worldMatrix.m41;
    // The basket hangs 0.03 in front of the wall at the largest y: a room ending at y 5 puts it at
    // 4.97, and the ring then lies at y 4.17 and z 2.62.
    turned.m42 = roomBox.max.y - 0.03f;
    turned.m43 = 2.0f;
    decoration->worldMatrix = turned;
    decoration->updateBounds();
    setBasket(turned.getRow(4));

    // Narrows only x and the lower z; the depth and the upper z stay those of the room. Centre and
    // radius are derived from the limits and have to be renewed after them.
    area = roomBox;
    area.min.x = -2.3f;
    area.max.x = 2.3f;
    area.min.z = -0.3f;
    area.updateCenter();
    area.updateRadius();

    SCList<EntityManager::SubEntity>::Node* first = decoration->subEntities.getHead();
    // The second sub-entity is the part that glows on a score; with fewer than two, scoring works
    // without a glow.
    if (first && first->next)
        markPart = first->next->element;

    spot.texture.loadResource(String(L"BasketballCatapult"), String(L"dds"), uint16_t(IDR_BASKETBALL_CATAPULT), -1,
                              -1, nullptr, 1, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, false);
    if (DecorationRoom* owner = DecorationRoom::get(room)) {
        owner->addTextureProjection(&spot);
        spotAdded = 1;
    }

    if (ballPackage && room->getEntityManager()) {
        // A ball already in the room is reused and ballAdded stays 0, so the destructor removes
        // only a ball that was added here.
        ball = static_cast<Decoration*>(room->getEntityManager()->findByPackage(ballPackage));
        if (!ball) {
            SCList<BaseEntity>::Node* added =
                room->getEntityManager()->appendDecoration(ballPackage, true, true, nullptr, 5);
            ball = added ? static_cast<Decoration*>(added->element) : nullptr;
            ballAdded = ball ? 1 : 0;
        }
    }
    if (ball)
        if (EntityManager::Physics* physics = ball->getBody())
            if (physics->noise)
                physics->noise->setTerrainSound(
                    static_cast<DecoManager::Package*>(decoration->getPackage())->getPhysics().getBodySound());

    if (Room::Camera* camera = room->getCamera()) {
        // Must come before setMode(), because the destructor returns the camera to the saved mode
        // and target.
        camera->remember();
        camera->setMode(4, this);
        cameraTaken = 1;
    }
    FunctionHost::instance->openGame(window(), this);
    // Stays 0 after the early return above, so the destructor does not take back a game that was
    // never opened.
    opened = 1;
    updateSpot();
}

BasketInstance::~Instance()
{
    if (opened)
        FunctionHost::instance->forgetGame(this);
    Room* room = decoration ? decoration->getRoom() : nullptr;
    if (room) {
        DecorationRoom* owner = DecorationRoom::get(room);
        bool present = false;
        // The ball may have left the room since the last update, so its pointer is only compared
        // with the list's entries and not followed until it is found there.
        if (SCList<BaseEntity>* entities = owner && ball ? owner->getEntityList() : nullptr)
            for (SCList<BaseEntity>::Node* node = entities->getHead(); node && !present; node = node->next)
                present = node->element == ball;
        if (present && ballAdded)
            ball->remove();
        else if (present)
            if (EntityManager::Physics* body = ball->getBody())
                if (body->noise)
                    body->noise->setTerrainSound(nullptr);
        Room::Camera* camera = room->getCamera();
        // A camera that has meanwhile been given another target is left alone.
        if (cameraTaken && camera && camera->getTarget() == this)
            camera->setMode(camera->getSavedMode(), camera->getSavedTarget());
    }
    // The projection leaves its receivers as the member goes.
}

Window* BasketInstance::window() const
{
    DecorationRoom* room = decoration ? DecorationRoom::get(decoration->getRoom()) : nullptr;
    return room ? room->getWindow() : nullptr;
}

BasePackage* BasketInstance::getPackage()
{
    return ballPackage;
}

void BasketInstance::exit()
{
    // Deletes this instance.
    if (decoration)
        decoration->remove();
}

matrix3d& BasketInstance::getCameraMatrix(matrix3d& out)
{
    out.setRotationX(-50.0f);
    out.m41 = 0.0f;
    out.m42 = -7.0f;
    out.m43 = -1.7f;
    return out;
}

void BasketInstance::setProjectionStates()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    // Both factors at one add the projected colour to what is already drawn, so black parts of it
    // change nothing.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
}

void BasketInstance::setBasket(const vec3d& basket)
{
    // The line is a plane across the room at y -0.6 and does not depend on the basket: a ball at y
    // -0.5 is 0.1 past it, one at y -1 is 0.4 behind.
    throwLine.setNormalPoint(vec3d(0.0f, 1.0f, 0.0f), vec3d(0.0f, -0.6f, 0.0f));
    ring = vec3d(basket.x, basket.y - 0.8f, basket.z + 0.62f);
}

// Only x counts: with the spot centred at 0, a ball at x 1.4 is over it and one at 1.5 is not.
bool BasketInstance::isOverSpot(const vec3d& position) const
{
    // The two side planes of the projector's frustum across its x axis.
    return fabsf(position.x - spot.local.m41) < 0.5f * spotWidth;
}

int BasketInstance::stepBall(BallInfo& info, const Ball& one, const void* identity)
{
    int result = nothing;
    const float distance = throwLine.distanceTo(one.position);
    // A ball resting on the line, up to 0.001 past it, still counts as behind.
    const int side = distance > 0.001f ? 1 : 0;
    if (info.armed && side == 1) {
        if (one.held && isOverSpot(one.position) && one.part) {
            if (grab)
                grab->forget(one.part);
            one.part->releaseGrab();
            if (EntityManager::Physics* body = one.part->getBody())
                body->applyImpulse(vec3d(0.0f, 0.0f, throwImpulse));
            if (control)
                control->setCursor(1);
            result |= catapulted;
        }
        // Crossing disarms the ball even when nothing was thrown, for instance when it was not
        // held or was beside the spot. It has to come back behind the line before it can be
        // catapulted.
        info.armed = 0;
    } else if (!info.armed && side == 0) {
        info.armed = 1;
    }
    // A ball lingering in the ring scores once, until the mark ends or another ball scores. A
    // different ball scores at once and restarts the mark's time.
    if (identity != lastScorer) {
        const vec3d offset(one.position.x - ring.x, one.position.y - ring.y, one.position.z - ring.z);
        // Compares squares, which saves the root.
        if (vec3d::dot(offset, offset) < ringRadiusSquared) {
            lastScorer = identity;
            markEnd = clock() + markTime;
            // A second score during a mark must not save the glow again, or the orange would be
            // kept as the original.
            if (markPart && !marked) {
                // The marked part glows orange until the mark ends.
                savedGlow = markPart->material.material.emissive;
                markPart->material.material.emissive = ColorValue::ColorValueARGB(1.0f, 1.0f, 0.6f, 0.1f);
                markPart->updateShader();
                marked = 1;
            }
            if (EntityManager::Physics* body = one.part ? one.part->getBody() : nullptr) {
                const vec3d velocity = body->getVelocity();
                // Drops the sideways motion and keeps z, so the ball goes on vertically through
                // the ring.
                body->setVelocity(vec3d(0.0f, 0.0f, velocity.z));
            }
            FunctionHost::instance->addGamePoints(1);
            result |= scored;
        }
    }
    return result;
}

void BasketInstance::stepMark()
{
    // The signed difference survives the wrap of the 32-bit clock: with the end at 16 and the
    // clock at 4294967280, it is -32 and the mark goes on.
    if (lastScorer && int32_t(clock() - markEnd) >= 0) {
        lastScorer = nullptr;
        if (markPart && marked) {
            markPart->material.material.emissive = savedGlow;
            markPart->updateShader();
        }
        marked = 0;
    }
}

void BasketInstance::checkTimeOver()
{
    if (FunctionHost::instance->takeGameTimeOver())
        FunctionHost::instance->showGameStart();
}

void BasketInstance::updateSpot()
{
    spot.updateMatrix(matrix3d());
    spot.updateFrustum();
}

void BasketInstance::update()
{
    DecorationRoom* room = decoration ? DecorationRoom::get(decoration->getRoom()) : nullptr;
    SCList<BaseEntity>* entities = room ? room->getEntityList() : nullptr;
    if (!entities)
        return;
    // Read anew on every pass, so the ring follows a basket that was moved.
    setBasket(decoration->worldMatrix.getRow(4));
    bool keptFound = false;
    int k = 0;
    for (SCList<BaseEntity>::Node* node = entities->getHead(); node; node = node->next) {
        BaseEntity* entity = node->element;
        // The last test matters when no ball package was found: entities without a package would
        // otherwise match null.
        if (!entity || entity->getPackage() != ballPackage || !ballPackage)
            continue;
        // Slots go by a ball's rank in the list, not by the ball itself.
        BallInfo* info = balls.at(k);
        if (!info)
            break;
        if (k >= ballCount) {
            // A new slot starts disarmed, so a ball first seen past the line must go behind it
            // before a throw.
            info->armed = 0;
            ballCount = k + 1;
        }
        if (entity == ball)
            keptFound = true;
        const Ball one = {entity, entity->isGrabbed(), entity->worldMatrix.getRow(4)};
        stepBall(*info, one, entity);
        ++k;
    }
    // Forgets a ball that is no longer among the room's entities, so no later step uses the stale
    // pointer.
    if (!keptFound)
        ball = nullptr;
    stepMark();
    checkTimeOver();
    updateSpot();
}
