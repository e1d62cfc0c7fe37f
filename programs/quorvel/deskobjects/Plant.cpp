// The plant: shared trees per variant and pots, the pot part, the pick region near the pot,
// the grab and the pot menu.
#include "deskobjects/Plant.h"

#include "deskobjects/DeskHost.h"
#include "deskobjects/DeskResources.h"
#include "workspace/Job.h"
#include "workspace/WidgetEntity.h"

#include "core/Resource.h"
#include "nature/Tree.h"
#include "render/Device.h"
#include "render/Shader.h"
#include "scene/Physics.h"
#include "scene/PhysicsNoise.h"
#include "scene/SubEntity.h"

namespace {

// Builds plants out of shared parts: one tree per variant and one mesh, texture and sound per pot,
// loaded on first use and kept until freeSharedResources. The constructor adds the tree and the
// pot to the entity, widens its box by the placed tree, and then gives it a body, a collision box
// and a shadow. onPick turns presses into scaling, dragging or the menu, and changeContextPot
// carries out the menu's pot choice on the object remembered there. Plants hold plain pointers to
// the shared trees and do not delete them.
const uint16_t treeResources[4] = {281, 280, 402, 403};

// One row per pot value: the mesh name, which also names its texture and sound, the three resource
// numbers, and the text key of its menu entry.
struct PotLook
{
    const wchar_t* name;
    uint16_t mesh;
    uint16_t texture;
    uint16_t sound;
    const wchar_t* menuKey;
};

const PotLook potLooks[3] = {
    {L"FlowerPotTuscany", 279, 350, 409, L"Tuscany"},
    {L"FlowerPotCaneSquare", 406, 405, 408, L"CaneSquare"},
    {L"FlowerPotCaneRound", 404, 407, 408, L"CaneRound"},
};

// The index is the pot value for the first four arrays and the variant for trees. made tells that
// loading was tried, not that it succeeded.
struct Shared
{
    EntityManager::Entity::SourceMesh meshes[3] = {EntityManager::Entity::SourceMesh{String(potLooks[0].name)},
                                                   EntityManager::Entity::SourceMesh{String(potLooks[1].name)},
                                                   EntityManager::Entity::SourceMesh{String(potLooks[2].name)}};
    StructTexture textures[3];
    PlantPot pots[3] = {};
    bool made[3] = {false, false, false};
    Tree* trees[4] = {nullptr, nullptr, nullptr, nullptr};
};

Shared& shared()
{
    static Shared s;
    return s;
}

// The variant's tree, loaded from its tree file; only with a device (its meshes are drawn).
Tree* sharedTree(int variant)
{
    Shared& s = shared();
    // The variant must lie in 0 to 3, which the constructor ensures. A failed load is not
    // remembered, so the next plant with this variant tries again.
    if (s.trees[variant] || !D3D::Device::device)
        return s.trees[variant];
    Resource file(treeResources[variant], MAKEINTRESOURCEW(10));
    if (!file.isOpen())
        return nullptr;
    Tree* tree = new Tree(0);
    if (!tree->load(file)) {
        delete tree;
        return nullptr;
    }
    s.trees[variant] = tree;
    return tree;
}

void potStates(EntityManager::Entity*, void*, Shader& material)
{
    DeskResources::opaqueTextureStates(material);
    if (IDirect3DDevice9* device = D3D::Device::device) {
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
}

// The pick ray's point at the event's distance.
vec3d pickPoint(const QVEntity& object, const EntityManager::PickEvent& event)
{
    // Without a ray the object's own origin stands in for the point.
    if (!event.start || !event.end)
        return vec3d(object.worldMatrix.m41, object.worldMatrix.m42, object.worldMatrix.m43);
    const vec3d& a = *event.start;
    const vec3d& b = *event.end;
    const vec3d d(b.x - a.x, b.y - a.y, b.z - a.z);
    const float length = d.length();
    // The share of the ray that was covered: from (0, 0, 0) to (0, 0, 10) with distance 4 it is
    // 0.4, giving (0, 0, 4). A ray without length yields its start.
    const float t = length > 0.0f ? event.distance / length : 0.0f;
    return vec3d(a.x + d.x * t, a.y + d.y * t, a.z + d.z * t);
}

// The ray of the event meets the object's pick region before the event's distance.
bool meetsRegion(const QVEntity& object, const EntityManager::PickEvent& event)
{
    if (!event.start || !event.end)
        return false;
    vec3d d(event.end->x - event.start->x, event.end->y - event.start->y, event.end->z - event.start->z);
    d.normalize();
    // A little past the distance: the region lies inside the box the event met.
    return object.hitByRay(*event.start, d, event.distance + object.bodySize);
}

// The tree's place in the plant: its y axis up (-z), 0.22 of its units, its foot 0.55 above the
// pot's bottom.
matrix3d treeMatrix()
{
    const float k = 0.22f;
    matrix3d m;
    // A tree point (0, 5, 0) goes to z = -5 * 0.22 - 0.55 = -1.65, so growing height means falling
    // z.
    m.set(0.0f, k, 0.0f, 0.0f, 0.0f, 0.0f, -k, 0.0f, -k, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.55f, 1.0f);
    return m;
}

vec3d treePlace(const vec3d& p)
{
    vec3d out;
    vec3d::transform(out, p, treeMatrix());
    return out;
}

} // namespace

PlantPot* Plant::sharedPot(int value)
{
    // Other values give null. The constructor and setPot replace them with 0 first, which is why
    // they use the result untested.
    if (value < 0 || value > 2)
        return nullptr;
    Shared& s = shared();
    PlantPot& pot = s.pots[value];
    if (!s.made[value]) {
        // Set before loading, so a resource that fails is not tried again for each new plant, only
        // after freeSharedResources.
        s.made[value] = true;
        pot.name = potLooks[value].name;
        pot.mesh = &s.meshes[value];
        pot.texture = &s.textures[value];
        // Loaded even without a device, because the constructor can take the collision box from
        // the mesh's bounds.
        DeskResources::loadMesh(s.meshes[value], potLooks[value].mesh, 0.0062f);
        if (D3D::Device::device)
            s.textures[value].loadResource(String(potLooks[value].name), String(L"dds"), potLooks[value].texture, -1,
                                           -1, nullptr, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, false);
        // The two cane pots knock alike: one sound for both.
        for (int i = 0; i < 3; ++i)
            if (i != value && s.made[i] && s.pots[i].sound && potLooks[i].sound == potLooks[value].sound)
                pot.sound = s.pots[i].sound;
        if (!pot.sound)
            pot.sound = DeskResources::loadSound(potLooks[value].sound, potLooks[value].name);
    }
    return &pot;
}

Plant::Plant(EntityManager* scene, int mode, int kindVariant, int potValue, const String& givenName)
    : Decoration(scene, givenName, 1), variant(kindVariant < 0 || kindVariant > 3 ? 0 : kindVariant),
      pot(potValue < 0 || potValue > 2 ? 0 : potValue), potPart(nullptr), tree(nullptr)
{
    followsDrag = true;
    // Uses the corrected variant: a record with variant 7 or pot 5 gives a plant with 0 for that
    // value.
    tree = sharedTree(variant);
    sharedPot(pot);
    if (tree && manager && manager->view) {
        const matrix3d m = treeMatrix();
        tree->addToEntity(*this, tree->barkShading(), tree->foliageShading(), tree->getVariant(), &m, false);
    }
    setPot(pot);
    update();
    // The tree's parts carry their own matrix, so the entity's box does not grow by them: the
    // object's box (its body, its pick region near the pot) takes in the tree as placed.
    if (tree && manager && manager->view) {
        bbox3d box;
        tree->bounds(box);
        if (!box.isEmpty()) {
            vec3d corners[8];
            box.getCorners(corners);
            bbox3d placed;
            // The matrix swaps and flips axes, so the old minimum corner is no longer the minimum;
            // all eight corners have to be turned and measured again. Starting from a real corner
            // keeps the origin from slipping into the box.
            placed.resetToPoint(treePlace(corners[0]));
            for (int i = 1; i < 8; ++i) {
                const vec3d p = treePlace(corners[i]);
                placed.min.minimize(p);
                placed.max.maximize(p);
            }
            localBox.merge(placed.updateCenter());
        }
    }
    PlantPot* shape = sharedPot(pot);
    place(mode, shape->sound, WidgetEntity::softHit);
    if (!physics || !physics->getKitBody()) {
        // Without a body the plant remains as a hidden object and gets no collision box, limits or
        // shadow.
        hidden = 1;
        return;
    }
    bbox3d bounds = localBox;
    // When the pot is not drawn, no part has brought its size into localBox, so the mesh's own
    // bounds serve instead.
    if (!potPart && shape->mesh->indexCount() != 0 && shape->mesh->getBounds())
        bounds = *shape->mesh->getBounds();
    mainPiece = collision.addGeometry(this, nullptr)->element;
    // A fixed box stands in when neither source has a size, for instance when the pot's mesh could
    // not be read.
    if (bounds.isEmpty())
        mainPiece->setBox(vec3d(), vec3d(), vec3d(0.4f, 0.4f, 0.5f));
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

Plant::~Plant()
{
}

void Plant::setPot(int value)
{
    pot = value < 0 || value > 2 ? 0 : value;
    if (potPart) {
        // The old pot is taken off first, so changing it does not leave two pots in one plant.
        potPart->remove();
        potPart = nullptr;
    }
    PlantPot* shape = sharedPot(pot);
    if (manager && manager->view && D3D::Device::device && shape->mesh->indexCount() != 0) {
        potPart = addMesh(*shape->mesh, false, true, false, false, ShaderCallback(potStates, nullptr),
                          DrawCallback());
        if (potPart) {
            potPart->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 0.85f, 0.85f, 0.85f);
            potPart->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 0.4f, 0.4f, 0.4f);
            potPart->material.textures[0].assign(*shape->texture);
            potPart->updateShader();
        }
    }
    // A plant that already has a body switches to the new pot's knock here; during construction
    // the sound is also passed to place.
    if (physics && physics->noise)
        physics->noise->setBodySound(shape->sound);
}

bool Plant::changeContextPot(int value)
{
    // The context object may be of another kind or null, so it is checked before the cast. onPick
    // stores it when the menu opens.
    Plant* plant = contextObject && contextObject->isPlant() ? static_cast<Plant*>(contextObject) : nullptr;
    if (!plant)
        return false;
    plant->setPot(value);
    saveAll();
    return true;
}

// Gives a small region low on the plant, not its whole box: a fifth of the size along two axes, a
// tenth along the third, and moved down by 0.65 of the half height. With localBox from z = -2 to 1
// the half height is 1.5 and the centre moves by 0.975 along axis3, which points down because up
// is negative z. The half height comes from localBox, before the world matrix is applied.
void Plant::getBounds(OrientedBox& box) const
{
    OrientedBox whole;
    whole.setFromBBox(localBox);
    OrientedBox world;
    whole.transform(world, worldMatrix);
    const float unscaledZ = (localBox.max.z - localBox.min.z) * 0.5f;
    box = world;
    box.half1 = world.half1 * 0.2f;
    box.half2 = world.half2 * 0.2f;
    box.half3 = world.half3 * 0.1f;
    box.center = vec3d(world.center.x + world.axis3.x * 0.65f * unscaledZ,
                       world.center.y + world.axis3.y * 0.65f * unscaledZ,
                       world.center.z + world.axis3.z * 0.65f * unscaledZ);
}

void Plant::onPick(EntityManager::SubEntity*, EntityManager::PickEvent& event)
{
    DeskHost* host = DeskHost::instance;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (event.messageCode) {
    case 0:
        if (host)
            host->pressed(this);
        // With Shift held the press scales the plant from the cursor's position and no drag
        // begins.
        if (shift) {
            POINT cursor;
            GetCursorPos(&cursor);
            startScaling(float(cursor.x), float(cursor.y));
            break;
        }
        // The grabbed point is stored in the plant's own coordinates, together with whether the
        // ray met the region near the pot.
        setHeld(this, toLocal(pickPoint(*this, event)), meetsRegion(*this, event));
        beginDrag();
        break;
    case 1:
        // Stored before the menu is shown, since changeContextPot later finds its plant through
        // it.
        contextObject = this;
        if (host) {
            DialogMenu menu, pots;
            pots.reset();
            for (int i = 0; i < 3; ++i)
                pots.addItem(host->text(potLooks[i].menuKey), potCommand + UINT(i), 0);
            menu.reset();
            menu.addSubMenu(host->text(L"Pot"), pots.getMenu());
            menu.addSeparator();
            menu.addItem(host->text(L"Fix"), 30040, 0);
            menu.check(stand && stand->wanted, 30040);
            menu.addItem(host->text(L"Delete"), 30036, 0);
            host->showMenu(menu);
            // The submenu is the pots holder's to destroy.
            while (GetMenuItemCount(menu.getMenu()) > 0)
                RemoveMenu(menu.getMenu(), 0, MF_BYPOSITION);
        }
        break;
    case 3:
        // Shift shows the scaling cursor; otherwise the cursor tells whether a press here would
        // meet the region near the pot.
        if (host)
            host->setCursor(shift ? 4 : meetsRegion(*this, event) ? 2 : 3);
        break;
    default:
        break;
    }
}

// Must run after the plants are gone, as they keep pointers to these trees. Afterwards the next
// plant loads everything anew.
void Plant::freeSharedResources()
{
    Shared& s = shared();
    for (int i = 0; i < 3; ++i) {
        DeskResources::freeMesh(s.meshes[i]);
        s.textures[i].release();
        if (s.pots[i].sound) {
            // Pots 1 and 2 may share one sound. It is cleared from each entry before it is freed,
            // so when pot 1 has freed it, pot 2 finds null and does not free it again.
            Audio::File* sound = s.pots[i].sound;
            for (int j = 0; j < 3; ++j)
                if (s.pots[j].sound == sound)
                    s.pots[j].sound = nullptr;
            DeskResources::freeSound(sound);
        }
        s.made[i] = false;
    }
    for (Tree*& tree : s.trees) {
        delete tree;
        tree = nullptr;
    }
}

Decoration* Plant::fromRecord(const DecorationRecord& record)
{
    // The record's numbers go in unchecked, as the constructor corrects those out of range.
    return new Plant(DeskHost::scene, 1, record.variant, record.pot, record.name);
}
