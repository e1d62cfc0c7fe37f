// The soccer ball: shared mesh, texture and sound, a sphere body of light mass, and its grab.
#include "deskobjects/Ball.h"

#include "deskobjects/DeskHost.h"
#include "deskobjects/DeskResources.h"
#include "deskobjects/Game.h"
#include "workspace/WidgetEntity.h"

#include "render/Device.h"
#include "render/Shader.h"
#include "scene/Physics.h"
#include "scene/PhysicsKit.h"
#include "scene/SubEntity.h"

// Makes the desk's ball: a textured mesh for drawing and a sphere for the physics, both taken from
// one shared set loaded on demand. The constructor counts the instance, builds the drawn part if a
// view and device exist, places the ball and then sets up its body; the destructor takes the count
// back. Picks lead to a grab, a delete menu or a cursor, but a ball whose body is inactive refuses
// them all.
const float Ball::fallbackRadius = 0.24f;
// Balls alive now, which canCreate compares with maxCount. The constructor raises it and the
// destructor lowers it, so no other code should touch it.
int Ball::count = 0;

namespace {

const uint16_t meshResource = 311;
const uint16_t textureResource = 353;
const uint16_t soundResource = 299;

struct Shared
{
    EntityManager::Entity::SourceMesh mesh{String(L"SoccerBall01")};
    StructTexture texture;
    Audio::File* hit = nullptr;
};

Shared& shared()
{
    static Shared s;
    return s;
}

void createShared()
{
    Shared& s = shared();
    DeskResources::loadMesh(s.mesh, meshResource, 0.004f);
    // Loading waits for a device. An empty texture is tried again when the next ball is made,
    // while a filled one is kept.
    if (s.texture.isEmpty() && D3D::Device::device)
        s.texture.loadResource(String(L"SoccerBall"), String(L"dds"), textureResource, -1, -1, nullptr, 0,
                               D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, false);
    if (!s.hit)
        s.hit = DeskResources::loadSound(soundResource, L"BasketballHit");
}

void ballStates(EntityManager::Entity*, void*, Shader& material)
{
    DeskResources::opaqueTextureStates(material);
}

} // namespace

Ball::Ball(EntityManager* scene, int mode, int kindVariant, const String& givenName)
    : Decoration(scene, givenName, 1), variant(kindVariant), ballPart(nullptr)
{
    followsDrag = true;
    // Counted before the early return below, so that a ball without a body is also balanced by the
    // destructor.
    ++count;
    createShared();
    Shared& s = shared();
    if (manager && manager->view && D3D::Device::device && s.mesh.indexCount() != 0) {
        ballPart = addMesh(s.mesh, false, true, false, false, ShaderCallback(ballStates, nullptr), DrawCallback());
        if (ballPart) {
            ballPart->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 0.85f, 0.85f, 0.85f);
            ballPart->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 0.4f, 0.4f, 0.4f);
            ballPart->material.textures[0].assign(s.texture);
            ballPart->updateShader();
        }
    }
    place(mode, s.hit, WidgetEntity::softHit);
    // The lines below dereference physics, so a ball without a body stops here, hidden and without
    // a collision piece.
    if (!physics || !physics->getKitBody()) {
        hidden = 1;
        return;
    }
    // Without a drawn part the sphere takes the mesh's own bounds, or the fallback size.
    bbox3d bounds = localBox;
    if (!ballPart) {
        if (s.mesh.indexCount() != 0 && s.mesh.getBounds()) {
            bounds = *s.mesh.getBounds();
        } else {
            // A cube of side 0.48 about the origin, from which the sphere is then derived.
            bounds.min = vec3d(-fallbackRadius, -fallbackRadius, -fallbackRadius);
            bounds.max = vec3d(fallbackRadius, fallbackRadius, fallbackRadius);
        }
    }
    mainPiece = collision.addGeometry(this, nullptr)->element;
    mainPiece->setSphereFromBounds(bounds);
    mainPiece->setMaterial(2);
    physics->setLinearDamping(0.0001f);
    physics->setAngularDamping(0.002f);
    massFactor = 0.65f;
    setScale(1.0f);
    createBody(false);
    setShadow(true, 2, false);
    update();
    if (DeskHost::instance)
        DeskHost::instance->wakeLoop();
}

Ball::~Ball()
{
    --count;
}

void Ball::onPick(EntityManager::SubEntity*, EntityManager::PickEvent& event)
{
    DeskHost* host = DeskHost::instance;
    // A goal-wall game deactivates its ball while it lies ready for a shot. Returning here keeps
    // the player from grabbing it or opening its menu, and cursor 1 is shown instead.
    if (physics && physics->getKitBody() && !physics->getKitBody()->isActive()) {
        if (host)
            host->setCursor(1);
        return;
    }
    switch (event.messageCode) {
    case 0: {
        // The ball's centre is the grab point unless the event has a ray. With a ray it is the
        // point at the event's distance: length 8 and distance 2 give t = 0.25, a quarter of the
        // way from start to end.
        vec3d point(worldMatrix.m41, worldMatrix.m42, worldMatrix.m43);
        if (event.start && event.end) {
            const vec3d& a = *event.start;
            const vec3d& b = *event.end;
            vec3d d(b.x - a.x, b.y - a.y, b.z - a.z);
            const float length = d.length();
            const float t = length > 0.0f ? event.distance / length : 0.0f;
            point = vec3d(a.x + d.x * t, a.y + d.y * t, a.z + d.z * t);
        }
        if (host)
            host->pressed(this);
        setHeld(this, toLocal(point), false);
        beginDrag();
        break;
    }
    case 1: {
        contextObject = this;
        // A running game keeps a plain pointer to its ball, so the ball in play is not offered for
        // deletion.
        if (host && !host->isGameBall(this)) {
            DialogMenu menu;
            menu.reset();
            menu.addItem(host->text(L"Delete"), 30036, 0);
            host->showMenu(menu);
        }
        break;
    }
    case 3:
        if (host)
            host->setCursor(3);
        break;
    default:
        break;
    }
}

// Meant for the time when no ball is left, since place was given the shared sound pointer and the
// drawn part uses the shared mesh and texture.
void Ball::freeSharedResources()
{
    Shared& s = shared();
    DeskResources::freeMesh(s.mesh);
    s.texture.release();
    DeskResources::freeSound(s.hit);
}

Decoration* Ball::fromRecord(const DecorationRecord& record)
{
    // Mode 1 means restored. The variant is stored as it comes, with no range check, because
    // nothing here indexes a table with it.
    return new Ball(DeskHost::scene, 1, record.variant, record.name);
}
