// The icon-like objects' shared turn, frame and clean-up.
#include "workspace/WidgetEntity.h"

#include "workspace/TakenInPoint.h"
#include "workspace/Workspace.h"

#include "core/Color.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/Resource.h"
#include "core/Timer.h"
#include "platform/SoundData.h"
#include "platform/SoundFile.h"
#include "render/Shader.h"
#include "scene/SubEntity.h"

#include <math.h>

// Gives the room's icon-like objects their shared behaviour: selection looks, press and grab, the
// turn upright and the frame step. The highlight textures and hit sounds are static, so one load
// or release affects every widget. A press decides between a flat and an ordinary grab and picks
// the matching look. startTurnUpright only prepares a turn; tick then carries it out step by step,
// runs the job and returns an object that has left the room. The physics object stays inactive
// from the start of a turn until its last step.
const float WidgetEntity::turnSpeed = 0.075f;
const float WidgetEntity::defaultScale = 0.85f;
StructTexture WidgetEntity::highlightA;
StructTexture WidgetEntity::highlightB;
Audio::File* WidgetEntity::hardHit = nullptr;
Audio::File* WidgetEntity::softHit = nullptr;

namespace {

// The colour the generator gives every texel of texture A.
Color highlightColour;

// Texels lie in memory as blue, green, red, alpha. Leaving the fourth byte alone keeps the
// picture's shape while its colour changes.
void colourKeepingAlpha(uint8_t* texel, int, int, const D3DSURFACE_DESC&)
{
    texel[0] = highlightColour.b;
    texel[1] = highlightColour.g;
    texel[2] = highlightColour.r;
}

Audio::File* soundOf(uint16_t id, const wchar_t* name)
{
    Resource* data = new Resource(id, MAKEINTRESOURCEW(10));
    if (!data->isOpen()) {
        delete data;
        return nullptr;
    }
    // The resource stays reachable as the sound's file, and freeSound closes and deletes it after
    // the sound.
    return new Audio::File(data, Audio::File::Wav, String(name), true);
}

void freeSound(Audio::File*& sound)
{
    if (!sound)
        return;
    // The data a collision loaded took the resource and would close it again at the audio's
    // shut-down: its sounds stop and it goes first.
    Audio::SoundData::release(sound);
    // The pointer is taken out before the delete, since sound->file cannot be read afterwards.
    FileInterface* data = sound->file;
    delete sound;
    sound = nullptr;
    if (data) {
        data->close();
        delete data;
    }
}

} // namespace

void WidgetEntity::loadHighlightTextures(uint32_t colour)
{
    releaseHighlightTextures();
    // The generator callback has no parameter for a colour and reads this variable instead, so it
    // must be set before generate runs.
    highlightColour = Color::fromARGB(colour);
    const String name(L"Icon Select");
    // Never shared: each look is recoloured in place.
    highlightA.loadResource(name, String(L"dds"), highlightResource, -1, -1, nullptr, 0, D3DFMT_A8R8G8B8,
                            D3DPOOL_MANAGED, -1, true);
    highlightA.generate(colourKeepingAlpha);
    // The smaller levels are built after the recolouring so that they carry the new colour too.
    highlightA.buildMipLevels();
    highlightB.loadResource(name, String(L"dds"), highlightResource, 32, 32, nullptr, 0, D3DFMT_A8R8G8B8,
                            D3DPOOL_MANAGED, -1, true);
    highlightB.fill(highlightColour, 0, true);
    // Clearing texels 3 to 28 both ways leaves 0 to 2 and 29 to 31 in colour, the three-texel
    // border.
    highlightB.fillRect(3, 28, 3, 28, Color::fromARGB(0u), 0, true, false);
    highlightB.buildMipLevels();
}

void WidgetEntity::releaseHighlightTextures()
{
    highlightA.release();
    highlightB.release();
}

void WidgetEntity::loadSounds()
{
    // Each sound is tested by itself, so one that failed to load stays null and is tried again on
    // the next call.
    if (!hardHit)
        hardHit = soundOf(hardHitResource, L"Icon_Hit");
    if (!softHit)
        softHit = soundOf(softHitResource, L"Icon_Dragging");
}

void WidgetEntity::releaseSounds()
{
    freeSound(hardHit);
    freeSound(softHit);
}

WidgetEntity::WidgetEntity(EntityManager* scene, int kind)
    : QVEntity(scene, kind), highlightPart(nullptr), turning(0), selected(0), turnProgress(0.0f), job(this), fixation(this), stand(this),
      pileLink(this), putBacks(0)
{
}

WidgetEntity::~WidgetEntity()
{
    // The members then free the fixation's spring and take a running job out of the count.
    pileLink.leave();
    stand.release();
}

EntityManager::SubEntity* WidgetEntity::addHighlightPart(EntityManager::Entity::SourceMesh& mesh,
                                                         ShaderCallback shader, bool mergeBounds, bool takeTree,
                                                         bool forceNew, DrawCallback draw)
{
    highlightPart = addMesh(mesh, false, mergeBounds, takeTree, forceNew, shader, draw);
    if (highlightPart) {
        highlightPart->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 0.85f, 0.85f, 0.85f);
        highlightPart->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 0.4f, 0.4f, 0.4f);
        highlightPart->material.textures[2].assign(highlightA);
    }
    return highlightPart;
}

QVEntity* WidgetEntity::setSelected(bool on)
{
    const int32_t flag = on ? 1 : 0;
    // The shader is refreshed only when the flag really changes, so selecting a selected object
    // again costs nothing.
    if (flag != selected) {
        selected = flag;
        // The part's shader callback reads the flag.
        if (highlightPart)
            highlightPart->updateShader();
    }
    return this;
}

void WidgetEntity::applyHighlightA()
{
    if (!highlightPart)
        return;
    highlightPart->material.textures[2].assign(highlightA);
    highlightPart->updateShader();
}

void WidgetEntity::applyHighlightB()
{
    if (!highlightPart)
        return;
    highlightPart->material.textures[2].assign(highlightB);
    highlightPart->updateShader();
}

void WidgetEntity::getBounds(OrientedBox& box) const
{
    // Unit axes and world half extents, whatever scale the matrix carries.
    OrientedBox local;
    // localSize is virtual, so each subclass gets a box of its own extent; halving is needed
    // because the box stores half extents.
    const vec3d size = localSize();
    local.half1 = size.x * 0.5f;
    local.half2 = size.y * 0.5f;
    local.half3 = size.z * 0.5f;
    local.transform(box, worldMatrix);
}

bool WidgetEntity::isFlatPick(const vec3d& origin, const vec3d& direction) const
{
    OrientedBox whole;
    getBounds(whole);
    OrientedBox middle = whole;
    // Only the two face axes shrink; the thickness stays, so both boxes share the planes of their
    // front and back faces. For a width of 1 the half extent drops from 0.5 to 0.35.
    middle.half1 *= 0.7f;
    middle.half2 *= 0.7f;
    float toWhole = 0.0f, toMiddle = 0.0f;
    // A result of 7 is taken as a miss. A head-on ray 0.4 from the centre meets the whole box but
    // misses the middle one, so the pick is not flat.
    if (OrientedBox::intersectRay(toWhole, whole, direction, origin) == 7 ||
        OrientedBox::intersectRay(toMiddle, middle, direction, origin) == 7)
        return false;
    // Entering through the face gives both boxes the same distance. A slanting ray that comes in
    // through a side reaches the smaller box later and fails the comparison.
    return fabsf(toMiddle - toWhole) < 0.001f;
}

void WidgetEntity::pressInRoom(Workspace& room, bool shift, bool control)
{
    room.selection.pressedObject = this;
    if (shift) {
        POINT mouse;
        GetCursorPos(&mouse);
        // Shift scales the selection from the current mouse position and returns before anything
        // is held or dragged.
        for (QVEntity* object : room.getIcons())
            if (object->isSelected())
                object->startScaling(float(mouse.x), float(mouse.y));
        return;
    }
    vec3d origin, direction;
    room.mouseRay(origin, direction);
    const bool flat = isFlatPick(origin, direction);
    GrabEntity::setHeld(this, vec3d(), flat);
    for (QVEntity* object : room.getIcons())
        if (object->isSelected())
            static_cast<GrabEntity*>(object)->beginDrag();
    // A selected object already began its drag in the loop above, so only an unselected one is
    // added here.
    if (!selected && control)
        beginDrag();
    if (flat)
        applyHighlightA();
    else
        applyHighlightB();
}

void WidgetEntity::startTurnUpright()
{
    PhysicsKit::Body* body = physics ? physics->getKitBody() : nullptr;
    if (!body || PileLink::inPile(this))
        return;
    // The physics object is switched off so that the simulation does not compete with the
    // transforms tick writes; tick switches it on again when the turn ends.
    physics->setActive(false);
    turning = 1;
    turnProgress = 0.0f;
    turnStart.fromMatrix(body->getTransform());
    // The identity rotation is the upright pose, with the object's axes along the world's.
    turnEnd.setIdentity();
}

void WidgetEntity::tick()
{
    // The position is noted before anything moves this frame, and the turn below reads it back.
    lastPosition = vec3d(worldMatrix.m41, worldMatrix.m42, worldMatrix.m43);
    PhysicsKit::Body* body = physics ? physics->getKitBody() : nullptr;
    if (turning && body) {
        matrix3d m;
        m.setRotationQuaternion(Job::slerp(turnStart, turnEnd, Job::eased(turnProgress)));
        // The matrix built from the quaternion holds only a rotation, so the position is put back
        // to make the object turn on the spot.
        m.m41 = lastPosition.x;
        m.m42 = lastPosition.y;
        m.m43 = lastPosition.z;
        physics->setTransform(m);
        physics->forceSync = 1;
        physics->syncFromBody();
        // The test comes before the progress is raised, so the pose at exactly 1 is applied before
        // the turn ends. At frame factor 1 the progress runs 0, 0.075 and so on to 0.975, is then
        // clamped to 1, and the fifteenth tick finishes.
        if (turnProgress >= 1.0f) {
            turning = 0;
            physics->setActive(true);
            physics->wake();
        }
        // Scaling by the frame factor keeps the turn's duration about the same at different frame
        // rates.
        turnProgress += turnSpeed * Timer::frameFactor.load();
        if (turnProgress > 1.0f)
            turnProgress = 1.0f;
    }
    job.frame();
    // This check follows the turn and the job, so it sees where they left the object in this
    // frame.
    if (isOutsideRoom()) {
        TakenInPoint::instance().restartStack();
        Workspace::putBack(this, true);
        ++putBacks;
    }
}
