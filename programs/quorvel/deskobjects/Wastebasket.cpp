// The wastebasket: style, place and size values, the fill from the recycle bin, the drop test
// and the return into the room.
#include "deskobjects/Wastebasket.h"
#include "workspace/TutorialHooks.h"

#include "core/Resource.h"
#include "platform/SoundInterface.h"
#include "platform/ItemIDList.h"
#include "platform/Registry.h"
#include "render/CoreDeviceBindings.h"
#include "render/DeviceLight.h"
#include "render/Device.h"
#include "render/Shader.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"
#include "scene/MeshTools.h"
#include "scene/Physics.h"
#include "scene/SubEntity.h"

#include <mmsystem.h>
#include <math.h>
#include <string.h>

// Draws the wastebasket, gives it a body and ties it to the system's recycle bin. Setting up makes
// the reflection map, then the parts and the body, then renders the map; a change of style repeats
// all but the first step. Polling turns the number of items in the bin into a fill level, which
// moves the clip plane of the trash part before each drawing. Contacts reported by the physics
// body lead to the drop test, and the mouse leads to grabbing, scaling, the menu or the bin's
// window. Style, matrix and size are kept in the registry.
const vec3d Wastebasket::defaultPosition(5.551586f, 4.148659f, 8.110794f);
// openRecycleBin calls through this pointer and counts a result above 32 as success, so a
// replacement must keep that convention.
HINSTANCE(WINAPI* Wastebasket::shellExecute)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = ShellExecuteW;

namespace {

// The names under which the settings are stored. A changed name would leave the stored setting
// unread and bring back the default.
const wchar_t* const styleValue = L"Wastebasket Style";
const wchar_t* const matrixValue = L"Wastebasket";
const wchar_t* const sizeValue = L"Wastebasket Size";

struct StyleShape
{
    vec3d size;
    float fillFactor;
};

// The body of each style: the basket's box (x, y across, z its height) and how far the trash
// rises per unit of fill.
const StyleShape shapes[3] = {
    {vec3d(0.80f, 0.80f, 0.96f), 1.9f},
    {vec3d(0.84f, 0.84f, 1.04f), 1.9f},
    {vec3d(0.72f, 0.72f, 1.12f), 1.5f},
};

// One drawn part of a style.
struct PartLook
{
    int mesh;        // index into meshResources
    float ambient;
    float diffuse;
    int texture;     // index into the textures below
    D3DTEXTUREOP op;
    int cull;
    bool blended;
    bool alphaTest;
    bool trash;
};

// The reflection strengths of each style: body parts, trash.
const int reflections[3][2] = {{85, 30}, {35, 30}, {100, 30}};

// "Basket Trash 1", "Basket Trash 2", "Metal Basket", "Glass Normal Frame", "Glass Normal Vessel",
// "Glass Vessel Mesh".
const wchar_t* const meshNames[6] = {L"Basket Trash 1",     L"Basket Trash 2",      L"Metal Basket",
                                     L"Glass Normal Frame", L"Glass Normal Vessel", L"Glass Vessel Mesh"};
// Runs parallel to meshNames: one index from the looks table picks both the name and the resource.
const uint16_t meshResources[6] = {273, 274, 275, 277, 276, 272};

// The looks table indexes the shared textures by these values; textureCount stays last because it
// sizes their array.
enum Texture { metalTrash, glassTrash, metalBasket, glassFrame, glassVessel, modernTrash, modernVessel, textureCount };

// One row per style, with mesh -1 marking an unused place. The glass vessels are listed twice
// under different cull settings, so their two sides are blended as separate parts.
const PartLook looks[3][4] = {
    {{0, 1.0f, 0.8f, metalTrash, D3DTOP_MODULATE, ShaderMethod::cullNone, false, false, true},
     {2, 0.7f, 0.35f, metalBasket, D3DTOP_MODULATE2X, ShaderMethod::cullNone, false, true, false},
     {-1, 0, 0, 0, D3DTOP_DISABLE, 0, false, false, false},
     {-1, 0, 0, 0, D3DTOP_DISABLE, 0, false, false, false}},
    {{0, 1.0f, 0.8f, glassTrash, D3DTOP_MODULATE, ShaderMethod::cullNone, false, false, true},
     {3, 0.5f, 1.4f, glassFrame, D3DTOP_MODULATE2X, ShaderMethod::cullNone, false, false, false},
     {4, 0.53f, 0.6f, glassVessel, D3DTOP_MODULATE2X, ShaderMethod::cullOther, true, false, false},
     {4, 0.53f, 0.6f, glassVessel, D3DTOP_MODULATE2X, ShaderMethod::cullDefault, true, false, false}},
    {{1, 1.1f, 0.3f, modernTrash, D3DTOP_MODULATE, ShaderMethod::cullNone, false, false, true},
     {5, 0.15f, 1.5f, modernVessel, D3DTOP_ADDSIGNED, ShaderMethod::cullDefault, true, false, false},
     {5, 0.15f, 1.5f, modernVessel, D3DTOP_ADDSIGNED, ShaderMethod::cullOther, true, false, false},
     {-1, 0, 0, 0, D3DTOP_DISABLE, 0, false, false, false}},
};

// Each texture is loaded at its first use and then shared by later builds. One that failed to load
// stays empty and is tried again at the next call.
StructTexture& sharedTexture(int which)
{
    static StructTexture textures[textureCount];
    StructTexture& t = textures[which];
    if (!t.isEmpty() || !D3D::Device::device)
        return t;
    const D3DFORMAT format = D3DFMT_A8R8G8B8;
    switch (which) {
    case metalTrash:
        t.loadImage(String(L"Metal Basket Trash"), String(L"pcx"), 117, nullptr, 0, true, format, D3DPOOL_MANAGED);
        break;
    case glassTrash:
        t.loadImage(String(L"Glass Normal Trash"), String(L"pcx"), 117, nullptr, 0, true, format, D3DPOOL_MANAGED);
        break;
    case metalBasket: {
        // The basket's bitmap has no alpha of its own here; this key colour marks the holes that
        // the alpha test in partStates cuts out.
        const Color key = Color::ColorARGB(0, 254, 254, 254);
        t.loadImage(String(L"Metal Basket"), String(L"bmp"), 113, &key, 0, true, format, D3DPOOL_MANAGED);
        if (!t.isEmpty())
            t.bleedIntoTransparent();
        break;
    }
    case glassFrame:
        // The frame needs no image: a texture of 2 by 2 texels in one grey is enough for an even
        // surface.
        t.create(String(L"Glass Normal Frame"), 2, 2, 1, 0, format, D3DPOOL_MANAGED);
        if (!t.isEmpty())
            t.fill(Color::ColorARGB(255, 195, 195, 195), 0, true);
        break;
    case glassVessel:
    case modernVessel:
        t.loadImage(String(which == glassVessel ? L"Glass Normal Vessel" : L"Glass Modern Vessel"), String(L"pcx"),
                    which == glassVessel ? 146 : 149, nullptr, 0, true, format, D3DPOOL_MANAGED);
        // Only the alpha is lowered, to three quarters: a texel with alpha 200 ends at 150, which
        // makes the blended vessel thinner.
        if (!t.isEmpty())
            t.multiply(ColorValue::ColorValueARGB(0.75f, 1.0f, 1.0f, 1.0f));
        break;
    case modernTrash:
        t.loadImage(String(L"Glass Modern Trash"), String(L"bmp"), 152, nullptr, 0, true, format, D3DPOOL_MANAGED);
        break;
    default:
        break;
    }
    return t;
}

// The render states of a part: the reflection on stage 1, its texture, colour operation,
// blending, alpha test and cull.
void partStates(EntityManager::Entity* owner, void* part, Shader& material)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || !part)
        return;
    const PartLook& look = *static_cast<const PartLook*>(part);
    const Wastebasket* basket = dynamic_cast<const Wastebasket*>(owner);
    // The strength follows the style through the basket's two values. An owner that is not a
    // wastebasket gets 0, no reflection.
    const int strength = !basket ? 0 : look.trash ? basket->getTrashReflection() : basket->getBodyReflection();
    // The map itself is bound at each draw (bindReflection): a recorded state block would hold
    // the device-pool cube and keep the device from being reset.
    if (material.textures[1].isEmpty()) {
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    } else {
        // The factor's alpha weighs the map against the lit texture. A strength of 85 gives 85 /
        // 255, one third reflection and two thirds of the colour below.
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        // The alpha of stage 0 passes through unchanged, since the blending and the alpha test
        // below depend on it.
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(strength, 255, 255, 255));
        D3D::setReflectionTexCoords(1);
    }
    material.textures[0].bind(0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, look.op);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Written for both cases: device states persist, so a part that left this out would inherit
    // the blending of the part drawn before it.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, look.blended ? TRUE : FALSE);
    if (look.blended) {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    device->SetRenderState(D3DRS_ALPHATESTENABLE, look.alphaTest ? TRUE : FALSE);
    if (look.alphaTest) {
        // Texels with alpha 205 or more are drawn and the others dropped whole, so the basket's
        // holes need no blending and no sorting.
        device->SetRenderState(D3DRS_ALPHAREF, 205);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material.material));
    material.applyCullMode();
}

// A stored world matrix carries the scale in its axes; the body takes them unscaled, or every
// load would scale the basket once more.
matrix3d withUnitAxes(const matrix3d& world)
{
    matrix3d m = world;
    // Each pointer walks three neighbouring floats, so the matrix must keep a row's first three
    // elements next to each other. A row of length 1.2 is divided by 1.2 and ends with length 1.
    float* rows[3] = {&m.m11, &m.m21, &m.m31};
    for (float* r : rows) {
        const float length = sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        // A row of almost no length has no direction to keep and would mean a division by zero; it
        // stays as it is.
        if (length > 1e-6f)
            for (int i = 0; i < 3; ++i)
                r[i] /= length;
    }
    return m;
}

void bindReflection(EntityManager::Entity*, void*, Shader& material)
{
    if (!material.textures[1].isEmpty())
        material.textures[1].bind(1);
}

// Before a reset: the map bound at the last draw would keep the device from being reset.
void unbindReflection(void*)
{
    if (IDirect3DDevice9* device = D3D::Device::device)
        device->SetTexture(1, nullptr);
}

} // namespace

// Nothing is drawn or solid until setUp. The position set here holds until a stored layout or the
// physics body replaces it.
Wastebasket::Wastebasket(EntityManager* scene, Host* owner, HKEY programKey)
    : QVEntity(scene, 2), host(owner), key(programKey), style(defaultStyle), fill(0.0f), fillFactor(1.9f),
      lastPoll(0), lastDrop(0), query(RecycleBinQuery::FixedDrives), querying(false), everPolled(false)
{
    worldMatrix.m41 = defaultPosition.x;
    worldMatrix.m42 = defaultPosition.y;
    worldMatrix.m43 = defaultPosition.z;
}

Wastebasket::~Wastebasket()
{
    release();
}

void Wastebasket::setUp(float floorZ)
{
    // The map is made once, so the reset hook is registered once too, and release can take both
    // away as a pair.
    if (!envMap && manager && manager->view && D3D::Device::device) {
        D3D::getDevice()->addResetHook(D3D::Device::releaseEnvironmentMaps, unbindReflection, nullptr);
        envMap = new EnvMap(this, EnvMap::kindDynamic, false);
        envMap->create(manager->view, EnvMap::modeCopyLevels, 64, 1);
    }
    // The map must exist by now because buildParts hands its texture to the parts. Its first
    // rendering waits until the build has put the basket in its place.
    build(floorZ);
    updateEnvMap(0);
}

void Wastebasket::updateEnvMap(int minInterval)
{
    IDirect3DDevice9* device = D3D::Device::device;
    // A device that is lost or not ready skips the update, and the map keeps what it had.
    if (!envMap || !device || !D3D::getDevice()->isReady() || !manager || !manager->view)
        return;
    D3D::apply(manager->view->light);
    device->BeginScene();
    // The map is taken from the middle of the basket's world box, so the reflection fits the spot
    // where the basket stands.
    const vec3d centre((worldBox.min.x + worldBox.max.x) * 0.5f, (worldBox.min.y + worldBox.max.y) * 0.5f,
                       (worldBox.min.z + worldBox.max.z) * 0.5f);
    envMap->update(centre, minInterval, nullptr);
    device->EndScene();
}

void Wastebasket::renderEnvMap()
{
    D3D::Device* device = D3D::getDevice();
    if (!device || !device->d3dDevice || !manager)
        return;
    // Only the depth is cleared.
    device->d3dDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    if (host)
        host->drawRoom();
    const int32_t wasHidden = hidden;
    // The basket hides itself while the scene is rendered into its own map, or it would stand in
    // front of everything it should reflect. The former value is put back afterwards.
    hidden = 1;
    manager->render(false, true, false);
    hidden = wasHidden;
}

void Wastebasket::release()
{
    // The parts go first, since their materials were given the map's texture.
    dropParts();
    if (envMap) {
        envMap->release();
        delete envMap;
        envMap = nullptr;
        if (D3D::Device::device)
            D3D::getDevice()->removeResetHook(D3D::Device::releaseEnvironmentMaps, unbindReflection, nullptr);
    }
}

matrix3d Wastebasket::importMatrix()
{
    matrix3d m;
    m.set(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    // The negative factor mirrors the model as well as shrinking it. A length of 100 model units
    // becomes 0.8 in the room.
    return m.setScaled3x3(matrix3d(m), -0.008f);
}

void Wastebasket::build(float floorZ)
{
    // The style indexes three tables, so a value outside 0 to 2 is replaced before any of them is
    // read.
    if (style < 0 || style > 2)
        style = defaultStyle;
    const StyleShape& shape = shapes[style];
    fillFactor = shape.fillFactor;
    // The place is saved before buildParts, which clears the entity, and put back after it. An
    // existing body is asked first; before the first build a loaded matrix counts.
    const matrix3d placed = physics ? physics->getTransformRef() : worldMatrix;
    buildParts();
    worldMatrix = placed;
    if (!createPhysics(1.0f, 0) || !physics->getKitBody())
        return;
    mainPiece = collision.addGeometry(this, nullptr)->element;
    // The body takes the box of the drawn parts. Without them, as when no device exists, the
    // style's fixed size stands in.
    if (bodyPart && !localBox.isEmpty())
        mainPiece->setBoxFromBounds(localBox);
    else
        mainPiece->setBox(vec3d(), vec3d(), shape.size);
    mainPiece->setMaterial(1);
    physics->collisionCallback = collided;
    physics->setTransform(placed);
    setScaleLimits(0.7f, 1.3f);
    massFactor = 15.0f;
    createBody(false);
    // Stand on the floor (the room's z axis points down): the lowest point on floorZ.
    matrix3d m = physics->getTransformRef();
    // The two terms add up to max.z times scale. With the floor at 4, scale 1 and a box from -0.9
    // to 0.1, the origin goes to 4 - 0.5 + 0.4 = 3.9, and its lowest point, 0.1 further down, is
    // at 4.
    if (bodyPart && !localBox.isEmpty())
        m.m43 = floorZ - (localBox.max.z - localBox.min.z) * 0.5f * scale -
                (localBox.max.z + localBox.min.z) * 0.5f * scale;
    else
        m.m43 = floorZ - shape.size.z * 0.5f * scale;
    physics->setTransform(m);
    physics->syncFromBody();
    // Last, because showing or hiding acts on the new body and makes the shadow of the new parts.
    setShown(host ? host->recycleBinShown() : true);
}

void Wastebasket::setStyle(int value, float floorZ)
{
    // The style is corrected before it is written, so the registry receives a valid one.
    style = value < 0 || value > 2 ? defaultStyle : value;
    writeStyle();
    build(floorZ);
    updateEnvMap(0);
}

void Wastebasket::readStyle()
{
    int32_t value = 0;
    // A missing value, one of another size or one outside 0 to 2 gives the default style.
    style = WinShell::queryRegistryValue(key, styleValue, &value, sizeof value) == sizeof value && value >= 0 &&
                    value <= 2
                ? value
                : defaultStyle;
}

void Wastebasket::writeStyle() const
{
    const int32_t value = style;
    WinShell::setRegistryValue(key, styleValue, &value, sizeof value, REG_BINARY);
}

void Wastebasket::readLayout()
{
    matrix3d m;
    if (WinShell::queryRegistryValue(key, matrixValue, &m, sizeof m) == sizeof m)
        worldMatrix = withUnitAxes(m);
    // Called before the first build there is no body yet; build then takes the place from
    // worldMatrix.
    if (physics) {
        physics->setTransform(worldMatrix);
        physics->syncFromBody();
    }
    float size = 0.0f;
    // The size is stored apart from the matrix because the matrix has just lost its scale. A
    // missing value leaves the present scale.
    if (WinShell::queryRegistryValue(key, sizeValue, &size, sizeof size) == sizeof size)
        setScale(size);
}

void Wastebasket::writeLayout() const
{
    WinShell::setRegistryValue(key, matrixValue, &worldMatrix, sizeof worldMatrix, REG_BINARY);
    WinShell::setRegistryValue(key, sizeValue, &scale, sizeof scale, REG_BINARY);
}

bool Wastebasket::writeToSnapshot(FileInterface& file) const
{
    // A short write counts as a failure.
    return file.write(&worldMatrix, int32_t(sizeof worldMatrix)) == int32_t(sizeof worldMatrix);
}

bool Wastebasket::readFromSnapshot(FileInterface& file)
{
    matrix3d m;
    // A short read returns before anything has changed, so the basket keeps its place.
    if (file.read(&m, int32_t(sizeof m)) != int32_t(sizeof m))
        return false;
    m = withUnitAxes(m);
    worldMatrix = m;
    if (physics) {
        physics->setTransform(m);
        physics->syncFromBody();
    }
    // Puts the present scale back on the unit axes. The size at the time of the snapshot is not
    // restored.
    setScale(scale);
    return true;
}

void Wastebasket::setShown(bool wanted)
{
    // The host has the last word: while it does not show the recycle bin, a wish to show the
    // basket still hides it.
    const bool show = wanted && (!host || host->recycleBinShown());
    hidden = show ? 0 : 1;
    // The projected shadow of QVEntity's values at double the device's shadow size.
    setShadow(show, 3, true);
    if (physics) {
        if (show) {
            physics->syncFromBody();
            physics->setActive(true);
            physics->wake();
        } else {
            // A hidden basket's body is switched off with it, so that nothing bumps into an unseen
            // object.
            physics->setActive(false);
        }
    }
    if (host)
        host->requestFrame();
}

void Wastebasket::pollFill(DWORD now)
{
    // While a query runs, each call only asks for its result; no second query is started beside
    // it.
    if (querying) {
        int64_t items = 0;
        if (query.poll(items)) {
            querying = false;
            // Each item counts 8, so 3 items give a fill of 24.
            setFill(float(items) * 8.0f);
        }
        return;
    }
    // The interval runs from the start of the last query. The unsigned difference stays right when
    // the tick count wraps, and the first call does not wait.
    if (everPolled && now - lastPoll < pollInterval)
        return;
    everPolled = true;
    lastPoll = now;
    querying = query.start();
}

void Wastebasket::setFill(float value)
{
    if (value != fill) {
        // The sound belongs to the change from some trash to none. A bin that is empty from the
        // start equals the initial fill of 0 and stays silent.
        if (value == 0.0f)
            RecycleBinQuery::playEmptiedSound();
        fill = value;
        if (host)
            host->requestFrame();
    }
}

plane3d Wastebasket::trashPlane() const
{
    const vec3d z(worldMatrix.m31, worldMatrix.m32, worldMatrix.m33);
    const vec3d p(worldMatrix.m41, worldMatrix.m42, worldMatrix.m43);
    // The height of the trash along the basket's own z axis. Three items, a fill of 24, give 0.03
    // + 0.24 * 1.9 = 0.486 in the metal basket and 0.03 + 0.24 * 1.5 = 0.39 in style 2.
    const float k = 0.03f + fill * 0.01f * fillFactor;
    const vec3d q(-p.x + z.x * k, -p.y + z.y * k, -p.z + z.z * k);
    plane3d plane;
    plane.setNormalPoint(z, q);
    return plane;
}

void Wastebasket::frame()
{
    // As long as the basket's box touches the room, nothing is done.
    if (worldBox.overlaps(roomBox) || !physics)
        return;
    matrix3d m = worldMatrix;
    // Only the translation is cleared: the basket returns to the room's origin with its axes as
    // they were.
    m.m41 = m.m42 = m.m43 = 0.0f;
    physics->setTransform(m);
    physics->syncFromBody();
}

bool Wastebasket::pressLeft(bool shift, float mouseX, float mouseY)
{
    // Without Shift the press is refused and the caller goes on to its own handling.
    if (!shift)
        return false;
    startScaling(mouseX, mouseY);
    return true;
}

void Wastebasket::onPick(EntityManager::SubEntity*, EntityManager::PickEvent& event)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (event.messageCode) {
    case 0: {
        if (host)
            host->pressed(this, shift);
        if (shift) {
            POINT cursor;
            GetCursorPos(&cursor);
            pressLeft(true, float(cursor.x), float(cursor.y));
            break;
        }
        // The end of the ray serves as the grab point unless the hit itself can be worked out
        // below.
        vec3d point = event.end ? *event.end : vec3d();
        if (event.start && event.end) {
            // The point where the ray met the basket.
            const vec3d& a = *event.start;
            const vec3d& b = *event.end;
            const float length = sqrtf((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                                       (b.z - a.z) * (b.z - a.z));
            // A hit at distance 3 on a ray 12 long gives 0.25, a quarter of the way from start to
            // end. A ray of no length gives its start.
            const float t = length > 0.0f ? event.distance / length : 0.0f;
            point = vec3d(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        }
        GrabEntity::setHeld(this, toLocal(point), true);
        beginDrag();
        break;
    }
    case 1:
        // The sounds are paused and resumed around the menu, so a new way out of this case must
        // resume them too.
        Audio::SoundInterface::pauseAll();
        if (TutorialHooks::current)
            TutorialHooks::current->onWastebasketMenuOpened();
        if (host)
            host->showMenu(this);
        // The hooks are looked up again because they may have changed while the menu was open.
        if (TutorialHooks::current)
            TutorialHooks::current->onWastebasketMenuClosed();
        Audio::SoundInterface::resumeAll();
        break;
    case 2:
        openRecycleBin();
        break;
    case 3:
        if (host)
            host->setCursor(shift ? 4 : 1);
        break;
    default:
        break;
    }
}

void Wastebasket::fillMenu(DialogMenu& menu, DialogMenu& styles, HWND owner, const ShellFolder& desktop,
                          const ItemIDList& bin, String (*text)(const wchar_t*)) const
{
    static const wchar_t* const names[3] = {L"Metal_Basket", L"Recycel_Glass_Nor", L"Recycel_Glass_Mod"};
    // When the shell gives no menu for the bin, an empty one is started, so the style choice is
    // offered either way.
    if (bin.isEmpty() || !menu.loadShellMenuForItem(owner, desktop, bin))
        menu.reset();
    menu.addSeparator();
    styles.reset();
    for (int i = 0; i < 3; ++i) {
        // The ids run on from styleCommand in the order of the styles; onCommand subtracts it
        // again to get the style.
        styles.addItem(text(names[i]), styleCommand + UINT(i), 0);
        styles.check(i == style, styleCommand + UINT(i));
    }
    menu.addSubMenu(text(L"Style"), styles.getMenu());
    menu.setVerbHandler(handleVerb);
}

int Wastebasket::handleVerb(HWND owner, const wchar_t* verb)
{
    // Only the verb for emptying is taken over; 0 leaves the others unhandled here.
    if (!verb || wcscmp(verb, L"empty") != 0)
        return 0;
    // The shell's own sound is turned off because setFill plays one when a later poll finds the
    // bin empty.
    RecycleBinQuery::emptyAll(owner, SHERB_NOSOUND);
    return 1;
}

bool Wastebasket::onCommand(UINT id, float floorZ)
{
    if (id < styleCommand || id > styleCommand + 2)
        return false;
    setStyle(int(id - styleCommand), floorZ);
    return true;
}

void Wastebasket::getBounds(OrientedBox& box) const
{
    // Without a body there is no piece to measure, and the caller gets a default box.
    if (!mainPiece) {
        box = OrientedBox();
        return;
    }
    OrientedBox local;
    mainPiece->getOrientedBox(local);
    local.transform(box, worldMatrix);
}

bool Wastebasket::isResting() const
{
    // With no body nothing can move, so the basket counts as resting.
    return physics ? physics->atRest != 0 : true;
}

bool Wastebasket::dropTest(QVEntity* other, DWORD now)
{
    if (!other || !mainPiece || hidden || (host && !host->recycleBinShown()))
        return false;
    // A touching object can report many contacts in a row; the pause makes one drop of them. A
    // lastDrop of 0 means there was none yet.
    if (lastDrop && now - lastDrop <= dropInterval)
        return false;
    // Only a selected object whose ownerValue is 1 can be dropped in; a chance bump by another one
    // does nothing.
    if (other->ownerValue != 1 || !other->isSelected())
        return false;
    // The box's face on the side of -C, the wastebasket's Z axis: as the room's z points down,
    // its top.
    OrientedBox local, box;
    mainPiece->getOrientedBox(local);
    local.transform(box, worldMatrix);
    const vec3d up(-box.axis3.x, -box.axis3.y, -box.axis3.z);
    const vec3d top(box.center.x + up.x * box.half3, box.center.y + up.y * box.half3, box.center.z + up.z * box.half3);
    const vec3d p(other->worldMatrix.m41, other->worldMatrix.m42, other->worldMatrix.m43);
    const vec3d d(p.x - top.x, p.y - top.y, p.z - top.z);
    // Counts only when the object's origin lies above the top face. With the top at z 3 and z
    // pointing down, an origin at 2.5 gives 0.5 and passes, while one at 3.2 gives -0.2 and is
    // refused.
    if (vec3d::dot(up, d) <= 0.001f)
        return false;
    if (host)
        host->dropIntoWastebasket();
    if (TutorialHooks::current)
        TutorialHooks::current->onWastebasketFilled();
    // A tick count of exactly 0 is stored as 1, since 0 stands for no drop yet.
    lastDrop = now ? now : 1;
    return true;
}

void Wastebasket::collided(EntityManager::Entity* owner, const EntityManager::Physics::Contact& contact)
{
    Wastebasket* self = dynamic_cast<Wastebasket*>(owner);
    // A contact without a partner, or with one that is no QVEntity, is ignored.
    QVEntity* other = contact.partner ? dynamic_cast<QVEntity*>(contact.partner) : nullptr;
    if (self && other)
        self->dropTest(other, timeGetTime());
}

void Wastebasket::dropParts()
{
    // The kit geometries go before the body that the entity's clear frees.
    collision.detach();
    collision.clear();
    mainPiece = nullptr;
    // The shadow projects the parts: it goes with them.
    setShadow(false, 3, true);
    // The visibility is carried across the clear, so a rebuild does not change whether the basket
    // is shown.
    const int32_t wasHidden = hidden;
    clear();
    hidden = wasHidden;
    bodyPart = nullptr;
    trashPart = nullptr;
}

void Wastebasket::buildParts()
{
    dropParts();
    if (!manager || !manager->view || !D3D::Device::device)
        return;
    // Emptied so that the new style's box is not joined with the old one.
    localBox = bbox3d();
    bodyReflection = reflections[style][0];
    trashReflection = reflections[style][1];
    for (const PartLook& look : looks[style]) {
        if (look.mesh < 0)
            continue;
        EntityManager::Entity::SourceMesh mesh(String(meshNames[look.mesh]));
        Resource model(meshResources[look.mesh], MAKEINTRESOURCEW(10));
        // A part whose model cannot be opened or read is left out, and the others are still built.
        if (!model.isOpen() || MeshTools::readREM(importMatrix(), mesh, model) != 1 || mesh.indexCount() == 0)
            continue;
        model.close();
        EntityManager::SubEntity* part =
            addMesh(mesh, false, !look.trash, true, true,
                    ShaderCallback(partStates, const_cast<PartLook*>(&look)), DrawCallback(bindReflection, nullptr));
        if (!part)
            continue;
        part->material.material.ambient = ColorValue::ColorValueARGB(1.0f, look.ambient, look.ambient, look.ambient);
        part->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, look.diffuse, look.diffuse, look.diffuse);
        part->material.cullSetting = look.cull;
        part->material.textures[0].assign(sharedTexture(look.texture));
        if (envMap)
            part->material.textures[1].assign(*envMap->getTexture());
        if (look.trash) {
            trashPart = part;
            // The trash is drawn whole and cut off at the plane that preRender sets, so a new fill
            // level needs no new mesh.
            part->clipPlaneOn = 1;
            part->noProjections = 1;
            // In the metal basket the trash is pressed to nine tenths of its height.
            if (style == 0)
                part->localMatrix.m33 = 0.9f;
        } else if (!bodyPart) {
            // The first part that is not trash becomes the body part; build takes its presence to
            // mean that the drawn box can be used.
            bodyPart = part;
        }
        part->updateShader();
    }
    // The floor side raised a little so the basket never sinks into it.
    if (bodyPart)
        localBox.max.z += 0.01f;
}

void Wastebasket::preRender()
{
    if (trashPart) {
        // Worked out anew before each drawing, since the plane depends on the basket's place as
        // well as on the fill.
        trashPart->clipPlane = trashPlane();
        // The plane's base height of 0.03 would leave a thin layer in an empty basket, so a fill
        // of 0 hides the part.
        trashPart->hidden = (hidden || fill == 0.0f) ? 1 : 0;
    }
}

bool Wastebasket::openRecycleBin()
{
    wchar_t parameters[64];
    wsprintfW(parameters, L"::%s", L"{645FF040-5081-101B-9F08-00AA002F954E}");
    const HINSTANCE result = shellExecute(nullptr, L"Open", L"explorer.exe", parameters, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports errors as values up to 32; above that the window was opened.
    return reinterpret_cast<INT_PTR>(result) > 32;
}
