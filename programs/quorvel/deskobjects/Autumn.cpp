// The autumn forms: shared meshes, textures and knocks, a box body, the grab and the menu.
#include "deskobjects/Autumn.h"

#include "deskobjects/DeskHost.h"
#include "deskobjects/DeskResources.h"
#include "workspace/Job.h"
#include "workspace/WidgetEntity.h"

#include "render/Device.h"
#include "render/Shader.h"
#include "scene/Physics.h"
#include "scene/SubEntity.h"

namespace {

// Makes one of three small desk objects from a table row that ties together a name, a mesh, a
// texture and a knock sound. Meshes, textures and sounds sit in one shared set, which the
// constructor fills on demand and freeSharedResources releases. The constructor then adds a drawn
// part if it can, places the object and gives it a box body fitted to that part or to the mesh.
// Mouse events on the object end as a grab, a scaling drag, a menu or a cursor shape.
struct Form
{
    const wchar_t* name;
    uint16_t mesh;
    uint16_t texture;
    // An index into soundResources and soundNames, not a resource number: both wooden forms share
    // entry 0 and the basket takes entry 1.
    int sound;
};

// The row number is the variant that a record hands back through fromRecord, so changing the order
// would change the form of restored objects.
const Form forms[3] = {
    {L"WoodFungus", 412, 411, 0},
    {L"WoodHedgehog", 414, 413, 0},
    {L"AutumnBasket", 410, 415, 1},
};
const uint16_t soundResources[2] = {416, 417};
const wchar_t* const soundNames[2] = {L"WoodHit", L"BasketHit"};

struct Shared
{
    EntityManager::Entity::SourceMesh meshes[3] = {
        EntityManager::Entity::SourceMesh{String(forms[0].name)},
        EntityManager::Entity::SourceMesh{String(forms[1].name)},
        EntityManager::Entity::SourceMesh{String(forms[2].name)}};
    StructTexture textures[3];
    Audio::File* sounds[2] = {nullptr, nullptr};
};

Shared& shared()
{
    // Built on the first call, so the meshes and their names do not exist before an object or
    // freeSharedResources asks for them.
    static Shared s;
    return s;
}

void createShared()
{
    Shared& s = shared();
    for (int i = 0; i < 3; ++i) {
        DeskResources::loadMesh(s.meshes[i], forms[i].mesh, 0.01f);
        // A texture skipped for lack of a device stays empty, and the next constructed object
        // tries it again.
        if (s.textures[i].isEmpty() && D3D::Device::device)
            s.textures[i].loadResource(String(forms[i].name), String(L"dds"), forms[i].texture, -1, -1, nullptr, 0,
                                       D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, false);
    }
    for (int i = 0; i < 2; ++i)
        if (!s.sounds[i])
            s.sounds[i] = DeskResources::loadSound(soundResources[i], soundNames[i]);
}

// The wood's and the basket's states: a faint reflection factor, clamped addressing, and for
// the basket the alpha test of its weave.
void formStates(EntityManager::Entity*, void* basket, Shader& material)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    material.textures[0].bind(0);
    // The colour is the texture times the lit diffuse colour, but the alpha comes from the texture
    // alone, so the alpha test below is not shifted by the material.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // The pointer serves as a plain flag and is not dereferenced. The state is written in both
    // cases, so a wooden form does not inherit the test from a basket drawn before it.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, basket ? TRUE : FALSE);
    if (basket) {
        // Texels with alpha 170 and above are drawn and those with 169 and below are dropped.
        // Blending is off, so nothing is half transparent.
        device->SetRenderState(D3DRS_ALPHAREF, 170);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material.material));
}

} // namespace

// An out-of-range form becomes 0 before it indexes any table, and the rest of the code relies on
// that. createShared has to run before hitSound is copied, because place receives that pointer.
Autumn::Autumn(EntityManager* scene, int mode, int form, const String& givenName)
    : Decoration(scene, givenName, 1), variant(form < 0 || form > 2 ? 0 : form), autumnPart(nullptr), hitSound(nullptr)
{
    followsDrag = true;
    createShared();
    Shared& s = shared();
    hitSound = s.sounds[forms[variant].sound];
    EntityManager::Entity::SourceMesh& mesh = s.meshes[variant];
    // Without a view, a device or mesh indices there is no drawn part, but the constructor still
    // goes on to place the object and build its body.
    if (manager && manager->view && D3D::Device::device && mesh.indexCount() != 0) {
        autumnPart = addMesh(mesh, false, true, false, false,
                             ShaderCallback(formStates, variant == 2 ? this : nullptr), DrawCallback());
        if (autumnPart) {
            autumnPart->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 0.85f, 0.85f, 0.85f);
            autumnPart->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 0.4f, 0.4f, 0.4f);
            autumnPart->material.textures[0].assign(s.textures[variant]);
            autumnPart->updateShader();
        }
    }
    update();
    place(mode, hitSound, WidgetEntity::softHit);
    // Without a physics body the object stays hidden and leaves here, with no collision piece,
    // scale limits or shadow set up.
    if (!physics || !physics->getKitBody()) {
        hidden = 1;
        return;
    }
    bbox3d bounds = localBox;
    // With no drawn part the mesh's own bounds stand in for localBox. If the result is still
    // empty, the piece gets a fixed box of 0.3 on each axis.
    if (!autumnPart && mesh.indexCount() != 0 && mesh.getBounds())
        bounds = *mesh.getBounds();
    mainPiece = collision.addGeometry(this, nullptr)->element;
    if (bounds.isEmpty())
        mainPiece->setBox(vec3d(), vec3d(), vec3d(0.3f, 0.3f, 0.3f));
    else
        mainPiece->setBoxFromBounds(bounds);
    mainPiece->setMaterial(1);
    setScaleLimits(0.5f, 1.1f);
    massFactor = 3.0f;
    createBody(false);
    setShadow(true, 3, false);
    if (DeskHost::instance)
        DeskHost::instance->wakeLoop();
}

Autumn::~Autumn()
{
}

const wchar_t* Autumn::soundName(int form)
{
    // Uses the same clamp as the constructor: form 2 leads to sound 1, "BasketHit", while form 7
    // falls back to form 0 and gives "WoodHit".
    return soundNames[forms[form < 0 || form > 2 ? 0 : form].sound];
}

void Autumn::onPick(EntityManager::SubEntity*, EntityManager::PickEvent& event)
{
    DeskHost* host = DeskHost::instance;
    // The high bit of GetKeyState means the key is down, and it makes the returned short negative.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (event.messageCode) {
    case 0:
        if (host)
            host->pressed(this);
        // With Shift held the press starts scaling from the cursor's screen position, and the
        // break skips the grab.
        if (shift) {
            POINT cursor;
            GetCursorPos(&cursor);
            startScaling(float(cursor.x), float(cursor.y));
            break;
        }
        {
            // The grab point falls back to the object's origin when the event carries no ray.
            vec3d point(worldMatrix.m41, worldMatrix.m42, worldMatrix.m43);
            if (event.start && event.end) {
                const vec3d& a = *event.start;
                const vec3d& b = *event.end;
                const vec3d d(b.x - a.x, b.y - a.y, b.z - a.z);
                const float length = d.length();
                // The distance is a length along the ray, so it is divided by the ray's length:
                // from (0, 0, 0) to (0, 0, 10) with distance 4, t is 0.4 and the point is (0, 0,
                // 4). A ray of zero length gives t = 0, its start, instead of a division by zero.
                const float t = length > 0.0f ? event.distance / length : 0.0f;
                point = vec3d(a.x + d.x * t, a.y + d.y * t, a.z + d.z * t);
            }
            // The pick box is QVEntity's empty one: the grab is never flat.
            bool flat = false;
            if (event.start && event.end) {
                vec3d d(event.end->x - event.start->x, event.end->y - event.start->y, event.end->z - event.start->z);
                d.normalize();
                flat = hitByRay(*event.start, d, event.distance);
            }
            // The point is passed in the object's own coordinates, and it has to be set before
            // beginDrag starts the drag.
            setHeld(this, toLocal(point), flat);
            beginDrag();
        }
        break;
    case 1:
        contextObject = this;
        if (host) {
            DialogMenu menu;
            menu.reset();
            menu.addItem(host->text(L"Fix"), 30040, 0);
            // An object without a stand shows "Fix" unchecked.
            menu.check(stand && stand->wanted, 30040);
            menu.addItem(host->text(L"Delete"), 30036, 0);
            host->showMenu(menu);
        }
        break;
    case 3:
        if (host) {
            vec3d d(0.0f, 0.0f, 1.0f);
            bool over = false;
            if (event.start && event.end) {
                d = vec3d(event.end->x - event.start->x, event.end->y - event.start->y, event.end->z - event.start->z);
                d.normalize();
                over = hitByRay(*event.start, d, event.distance);
            }
            // Shift takes precedence over the ray test: 4 while it is held, otherwise 2 when
            // hitByRay succeeds and 3 when it does not or there is no ray.
            host->setCursor(shift ? 4 : over ? 2 : 3);
        }
        break;
    default:
        break;
    }
}

// A living Autumn holds a plain copy of a shared sound pointer in hitSound, so call this once none
// of them is left.
void Autumn::freeSharedResources()
{
    Shared& s = shared();
    for (int i = 0; i < 3; ++i) {
        DeskResources::freeMesh(s.meshes[i]);
        s.textures[i].release();
    }
    for (Audio::File*& sound : s.sounds)
        DeskResources::freeSound(sound);
}

Decoration* Autumn::fromRecord(const DecorationRecord& record)
{
    // Mode 1 means restored. A variant outside 0 to 2 in the record is turned into 0 by the
    // constructor.
    return new Autumn(DeskHost::scene, 1, record.variant, record.name);
}
