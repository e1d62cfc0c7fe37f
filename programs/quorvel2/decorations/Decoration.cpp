// The placed decoration: building from its package, taking down, style changes, lights,
// mouse events, context menu, record, tooltip, facing and camera follow.
#include "decorations/Decoration.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoLight.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "decorations/DecoPhysics.h"
#include "decorations/DecorationLight.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "base/Control.h"
#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"

#include "platform/DialogMenu.h"
#include "render/StructTexture.h"
#include "scene/Physics.h"
#include "scene/PhysicsNoise.h"
#include "scene/SubEntity.h"

#include <new>

#include <float.h>
#include <math.h>

namespace {

typedef DecoManager::Functions F;

// The window showing the room, as the decorations see it; null without one.
DecorationWindow* windowOf(Room* room)
{
    // A room without an owner hands null on to DecorationWindow::get, so callers test only the
    // window and not the step before it.
    DecorationRoom* owner = DecorationRoom::get(room);
    return DecorationWindow::get(owner ? owner->getWindow() : nullptr);
}

GlowManager* glowOf(Room* room)
{
    // The constructor calls this in its initialiser list, before anything is built. Without a
    // window the glow handle starts with a null manager.
    DecorationWindow* window = windowOf(room);
    return window ? &window->getGlowManager() : nullptr;
}

} // namespace

// Without a room the members are only initialised and nothing is built. With one, build runs
// inside the constructor, so a failure can't be returned: it shows afterwards in
// isMarkedForRemoval. The build started here gets no environment map.
Decoration::Decoration(D3D::Device::SwapChain* renderView, Room* room, DecoManager::Package* decoPackage,
                       DecoManager::Package* style, BaseEntityData* data, int mode, bool place, bool movable,
                       DecorationItem* boundItem)
    : BaseEntity(renderView, room, movable), view(renderView), package(decoPackage), meshCount(0),
      stylePackage(style), functions(this), item(boundItem), grabTarget(nullptr), grabRefused(0), glow(glowOf(room)),
      virtualSpace(nullptr), savedDrawState(visibility), markedForRemoval(0)
{
    if (room)
        build(mode, data, place, nullptr);
}

Decoration::~Decoration()
{
    // The window's menu context forgets a decoration that goes, so no later command reaches it.
    if (DecorationWindow* window = windowOf(room))
        window->forgetMenuDecoration(this);
    // Runs while the members still exist. The virtual releaseGrab called from there resolves to
    // this class's version, since derived parts are already gone.
    takeDown();
}

BasePackage* Decoration::getPackage()
{
    return package;
}

void Decoration::getPackagePlacement(matrix3d& transform, bbox3d& bounds)
{
    // Both outputs are set before the package test, so a decoration without a package yields the
    // identity and a default box rather than the caller's old values.
    transform.setIdentity();
    bounds = bbox3d();
    if (!package)
        return;
    transform = package->getOrientation();
    bounds = package->getBoundingBox();
}

float Decoration::getMaxScale()
{
    return hasFunction(FunctionManager::kindBit(F::Wallpaper)) ? 3.8f : defaultMaxScale;
}

bool Decoration::isSelected() const
{
    // With an item the item's selection decides, and the entity's own state is not asked.
    return item ? item->isItemSelected() : BaseEntity::isSelected();
}

// The order matters: packages are loaded first, since their mesh counts size the array, then come
// the meshes, the first function pass, the body with its shapes, the lights and the second
// function pass. Both failure exits set markedForRemoval and leave the later stages undone, so the
// owner has to test the mark after a build.
void Decoration::build(int mode, BaseEntityData* data, bool place, EnvMap* envMap)
{
    if (!package)
        return;
    StructTexture defaultTexture;
    // A damaged package builds nothing: the decoration goes.
    if (package->load(view, &defaultTexture, 0)->isDamaged()) {
        markedForRemoval = 1;
        return;
    }
    int total = *package->getMeshes().getCountRef();
    DecoManager::Functions& settings = package->getFunctions();
    if (settings.style) {
        // A style passed to the constructor or left from an earlier build wins; the package's
        // default style is looked up only when there is none.
        if (!stylePackage && decoManager)
            stylePackage = decoManager->getPackage(settings.defaultStyle, DecoManager::categoryNone);
        StructTexture styleDefault;
        // A damaged style doesn't fail the build: it is dropped, and the decoration stands with
        // its package's meshes alone.
        if (stylePackage && stylePackage->load(view, &styleDefault, 0)->isDamaged())
            stylePackage = nullptr;
        if (stylePackage)
            total += *stylePackage->getMeshes().getCountRef();
    }
    // The array is sized once for all sources before any mesh is added. With 3 package meshes, 2
    // style meshes and 1 for the functions it gets 6 slots, while meshCount starts again at 0 and
    // counts the slots in use.
    total += functions.extraMeshCount();
    meshes.resize(total);
    meshCount = 0;
    addMeshes(package->getMeshes(), false, envMap, !item);
    if (stylePackage)
        addMeshes(stylePackage->getMeshes(), true, envMap, !item);

    bbox3d packageBox;
    // packageBox is filled nowhere else in this method, so createBody below receives it as this
    // call leaves it.
    functions.createFirst(data, envMap, packageBox);
    bool hasBody = functions.needsBody();
    update();
    if (hasBody && place) {
        DecoManager::Physics& physicsRecord = package->getPhysics();
        Audio::File* sound1 = physicsRecord.getBodySound();
        Audio::File* sound2 = physicsRecord.getTerrainSound();
        if (stylePackage) {
            DecoManager::Physics& styleRecord = stylePackage->getPhysics();
            // Each sound is chosen separately: the style's replaces the package's unless the style
            // marks that sound as default with 1. A style may so change the body sound and keep
            // the terrain sound.
            if (styleRecord.defaultBodySound != 1)
                sound1 = styleRecord.getBodySound();
            if (styleRecord.defaultTerrainSound != 1)
                sound2 = styleRecord.getTerrainSound();
        }
        DecorationRoom* owner = DecorationRoom::get(getRoom());
        if (!createBody(owner ? owner->getWindow() : nullptr, mode, data, packageBox, package, sound1, sound2)) {
            markedForRemoval = 1;
            return;
        }
        collisionBody.attachToRigidBody(this);
        package->addCollisionShapes(&collisionBody, this);
        functions.onBuild();
        // Tested after both the package's shapes and onBuild, so the package's bounding box steps
        // in only when neither has left a shape.
        if (!collisionBody.geometries.getHead())
            addCollisionBox(package->getBoundingBox(), worldMatrix);
        if (functions.usesPackagePhysics())
            physicsRecord.applyDamping(this);
        massFactor = physicsRecord.density;
        // The saved scale has to be in place before applyScale below. Without a record the scale
        // keeps the value it had.
        if (data)
            scale = data->scale;
        applyScale(true);
    } else if (data) {
        // No body was made, so the recorded matrix is taken over directly. The update above ran
        // with the old matrix and has to be repeated.
        worldMatrix = data->matrix;
        update();
    }

    if (DecorationRoom* owner = DecorationRoom::get(getRoom())) {
        int i = 0;
        for (SCList<DecoManager::Light>::Node* node = package->getLights().getHead(); node; node = node->next) {
            DecoManager::Light& definition = *node->element;
            DecorationLight* light = new (std::nothrow) DecorationLight(this, definition);
            if (!light)
                continue;
            float power;
            if (settings.LightChangePower && data) {
                // Powers are matched to lights by position, in the order writeData stores them. A
                // light past the lightCount saved values falls back to the intensity of its
                // definition.
                power = i < BaseEntityData::lightCount ? data->lightPower[i] : definition.intensity;
                ++i;
            } else {
                power = definition.offByDefault ? 0.0f : definition.intensity;
            }
            light->setFromDefinition(definition, power);
            // Until append succeeds the light belongs to this loop, which deletes it on failure.
            // Only a light that is in the list is registered with the room, so the room gets no
            // pointer to a deleted one.
            if (!lights.append(light)) {
                delete light;
                continue;
            }
            owner->addTextureProjection(light);
            light->update();
        }
    }
    functions.createSecond(data);
    // With an item, addMeshes was told not to record shaders; they are recorded here once, when
    // all the parts exist.
    if (item)
        updateShaders();
}

void Decoration::takeDown()
{
    // The entries are emptied before the entity's clear at the end disposes of the sub-entities,
    // so no entry is left pointing at one. The package, style and item pointers stay, which lets
    // build run again.
    for (int i = 0; i < meshCount; ++i)
        *meshes.at(i) = Mesh();
    meshCount = 0;
    lights.clear(true);
    functions.clear();
    virtualSpace.close();
    glow.stop();
    releaseGrab();
    collisionBody.clear();
    clear();
}

void Decoration::remove()
{
    // The instances are told while the decoration is still in its room. The room's list deletes
    // the object in the call below, so nothing may touch it after that.
    functions.onRemove();
    if (DecorationRoom* owner = DecorationRoom::get(getRoom()))
        owner->removeEntity(this);
}

int Decoration::getStylePackages(DynArray<DecoManager::Package*>& out)
{
    if (!package || !decoManager)
        return 0;
    int count = decoManager->getPackagesOfStyleGroup(out, package->getFunctions().styleGroup);
    // Only the returned number is limited; the array isn't shortened. With 20 packages in the
    // group the result is 16 while out may hold all 20, so callers must go by the result.
    return count > maxMenuPackages ? maxMenuPackages : count;
}

void Decoration::selectStyle(int index, EnvMap* envMap)
{
    if (!package)
        return;
    DynArray<DecoManager::Package*> group(8);
    int count = getStylePackages(group);
    // An index outside the group, such as -1, picks the present style again, which rebuilds its
    // meshes. Without a present style nothing happens.
    DecoManager::Package* chosen = index >= 0 && index < count ? *group.at(index) : stylePackage;
    StructTexture styleDefault;
    // The new style is loaded before anything is taken away, so a damaged one leaves the
    // decoration as it was.
    if (!chosen || chosen->load(view, &styleDefault, 0)->isDamaged())
        return;
    stylePackage = chosen;
    // Style entries leave; the others close up so that function meshes stay found by kind.
    int kept = 0;
    // Entries of kinds 0, 1, 1, 2 become 0, 2 with kept at 2. Entries change their slots here, so
    // a Mesh pointer obtained earlier must not be used afterwards.
    for (int i = 0; i < meshCount; ++i) {
        Mesh& entry = *meshes.at(i);
        if (entry.kind == 1) {
            if (entry.subEntity)
                entry.subEntity->remove();
            continue;
        }
        *meshes.at(kept++) = entry;
    }
    meshCount = kept;
    int needed = meshCount + *stylePackage->getMeshes().getCountRef();
    if (needed > meshes.getCount()) {
        // The kept entries travel through a temporary array, so the code doesn't depend on resize
        // preserving contents. With 2 kept and 4 new meshes, 6 slots are needed; an array of 5
        // grows, one of 8 is used as it is.
        ArrayHeap<Mesh> grown(needed);
        for (int i = 0; i < meshCount; ++i)
            *grown.at(i) = *meshes.at(i);
        meshes.resize(needed);
        for (int i = 0; i < meshCount; ++i)
            *meshes.at(i) = *grown.at(i);
    }
    // Shaders are recorded at once here, even for a decoration with an item, because no
    // updateShaders follows as it does at the end of build.
    addMeshes(stylePackage->getMeshes(), true, envMap, true);
    update();
    if (physics && physics->hasBody()) {
        matrix3d transform;
        physics->getTransform(transform);
        transform.m41 += 0.0026f;
        transform.m42 += 0.0026f;
        physics->setTransform(transform);
        DecoManager::Physics& styleRecord = stylePackage->getPhysics();
        DecoManager::Physics& own = package->getPhysics();
        // The body is not rebuilt, so its existing noise object is given the new sounds, by the
        // same rule as in build: the style's sound unless marked default, else the package's.
        if (physics->noise) {
            physics->noise->setBodySound(styleRecord.defaultBodySound != 1 ? styleRecord.getBodySound()
                                                                           : own.getBodySound());
            physics->noise->setTerrainSound(styleRecord.defaultTerrainSound != 1 ? styleRecord.getTerrainSound()
                                                                                 : own.getTerrainSound());
        }
    }
    if (DecorationRoom* owner = DecorationRoom::get(getRoom()))
        owner->saveRoomSettings();
}

void Decoration::openLightDialog(int index, Window* window)
{
    // Lights are counted from 0 in list order, so an index from findNearestLight names the same
    // light as long as the list is unchanged.
    int i = 0;
    for (SCList<DecorationLight>::Node* node = lights.getHead(); node; node = node->next, ++i)
        if (i == index) {
            node->element->openDialog(window);
            return;
        }
}

DecorationLight* Decoration::findNearestLight(const vec3d& point, int& index)
{
    DecorationLight* nearest = nullptr;
    index = -1;
    float best = FLT_MAX;
    int i = 0;
    for (SCList<DecorationLight>::Node* node = lights.getHead(); node; node = node->next, ++i) {
        float d = vec3d::distance(node->element->getPosition(), point);
        // The strict comparison keeps the earlier light on a tie: distances 4, 2, 2 give index 1.
        if (d < best) {
            best = d;
            nearest = node->element;
            index = i;
        }
    }
    return nearest;
}

Decoration::Mesh* Decoration::findMesh(int kind)
{
    // The walk ends at meshCount, not at the array's size: slots beyond it may be unused or hold
    // leftovers from the closing up in selectStyle.
    for (int i = 0; i < meshCount; ++i) {
        Mesh* entry = meshes.at(i);
        if (entry->kind == kind && entry->subEntity)
            return entry;
    }
    return nullptr;
}

void Decoration::updateShaders()
{
    for (int i = 0; i < meshCount; ++i)
        if (EntityManager::SubEntity* sub = meshes.at(i)->subEntity)
            sub->updateShader();
}

void Decoration::updateLights()
{
    for (SCList<DecorationLight>::Node* node = lights.getHead(); node; node = node->next) {
        node->element->update();
        node->element->stepChanged();
    }
}

void Decoration::onHidden()
{
    functions.onHidden();
}

bool Decoration::onIdle(bool cursorMoved)
{
    FuncInstInterface* clock = functions.findInstance(FunctionManager::kindBit(DecoManager::Functions::Clock));
    FuncInstInterface* frame = functions.findInstance(FunctionManager::kindBit(DecoManager::Functions::Wallpaper));
    // This pass goes to the function instances as a whole, so the single calls for clock, frame
    // and board below are made only when the cursor has not moved.
    if (cursorMoved)
        functions.onIdle();
    // A clock keeps time while nothing moves: it asks for the frames that show it.
    else if (clock)
        clock->onIdle();
    // A picture frame wakes the window when its next picture is due.
    if (!cursorMoved && frame)
        frame->onIdle();
    // So does a picture board when its next picture is due.
    if (!cursorMoved)
        if (FuncInstInterface* board = functions.findInstance(FunctionManager::kindBit(DecoManager::Functions::Zozazodor)))
            board->onIdle();
    for (SCList<DecorationLight>::Node* node = lights.getHead(); node; node = node->next) {
        DecorationLight* light = node->element;
        // An amount of 0.001 or less counts as steady. Only a flickering light is recomputed and
        // asks the window for a short wait, so steady lights don't keep a resting window busy.
        if (light->getFlickerAmount() > 0.001f) {
            light->update();
            if (DecorationWindow* window = windowOf(getRoom()))
                window->requestShortWait();
        }
        light->stepChanged();
    }
    return clock || frame;
}

bool Decoration::canIdle() const
{
    // Tested first, so a decoration that is about to be deleted doesn't hold off idling, whatever
    // its movement or functions say.
    if (markedForRemoval)
        return true;
    if (isMoving())
        return false;
    return functions.canIdle();
}

int Decoration::getFacingAxis() const
{
    if (!package)
        return 1;
    // The third column holds the z part of each row. For rows of length 1, a value above 0.9 means
    // within about 26 degrees of the z axis, in either direction. The identity gives 2, a quarter
    // turn about x gives 1, and a 45 degree tilt reaches only 0.71 and falls back to 1.
    matrix3d r = package->getOrientation();
    if (fabsf(r.m13) > 0.9f)
        return 0;
    if (fabsf(r.m23) > 0.9f)
        return 1;
    if (fabsf(r.m33) > 0.9f)
        return 2;
    return 1;
}

vec3d& Decoration::getFacingVector(vec3d& out) const
{
    // The axis counts from 0 and getRow from 1. The world matrix may carry scale in its rows,
    // hence the normalising.
    out = worldMatrix.getRow(getFacingAxis() + 1);
    out.normalize();
    return out;
}

float Decoration::getHeightOffset() const
{
    if (!package)
        return 0.0f;
    return BaseEntity::getHeightOffset(package->getBoundingBox(), package->getOrientation());
}

EntityManager::CollisionBody::Geometry* Decoration::addCollisionBox(const bbox3d& box, const matrix3d& placement)
{
    SCList<EntityManager::CollisionBody::Geometry>::Node* node = collisionBody.addGeometry(this, nullptr);
    if (!node)
        return nullptr;
    EntityManager::CollisionBody::Geometry* shape = node->element;
    // The length of each row is the scale along that axis: a box 2 wide under a first row of
    // length 1.5 gives a shape 3 wide.
    vec3d size(box.getSizeX() * placement.getRow(1).length(), box.getSizeY() * placement.getRow(2).length(),
               box.getSizeZ() * placement.getRow(3).length());
    shape->setBox(placement.getRow(4), vec3d(), size);
    shape->apply();
    return shape;
}

void Decoration::writeData(BaseEntityData& record)
{
    if (package) {
        record.name = package->getName();
        record.category = package->getCategory();
    }
    // Cleared before the instances and the base class write their parts; clearing it later would
    // wipe any bits they set.
    record.flags = 0;
    if (stylePackage)
        record.style = stylePackage->getName();
    int i = 0;
    // Stores at most lightCount powers in list order, the order build reads them back in. Entries
    // past the last light are left as the caller supplied them.
    for (SCList<DecorationLight>::Node* node = lights.getHead(); node && i < BaseEntityData::lightCount;
         node = node->next)
        record.lightPower[i++] = node->element->getPower();
    // An item's record: its display name (as files of before hold it) and its file name, the
    // key that neither the code page nor the extension setting changes.
    if (item) {
        record.itemName = item->getRecordDisplayName();
        record.itemName2 = item->getRecordFileName();
    }
    functions.writeData(record);
    BaseEntity::writeData(record);
}

void Decoration::getTooltipText(String& out)
{
    if (!showsTooltip()) {
        out = String();
        return;
    }
    // The hint appears only when the settings exist and have beginner tooltips on; otherwise the
    // instances start from an empty text.
    out = globalSettings && globalSettings->beginnerHelpTooltips ? LanguageManager::getText(L"RightClickMoreOptions")
                                                           : String();
    if (package && package->getFunctions().WebSearch) {
        out = LanguageManager::getText(L"WebSearch");
        return;
    }
    functions.appendTooltip(out);
}

bool Decoration::openVirtualSpace(const ItemIDList& folder, DelimiterInterface* filter, void* filterValue)
{
    DecorationRoom* owner = DecorationRoom::get(getRoom());
    DecorationWindow* window = windowOf(getRoom());
    // A decoration holds one space at a time, so a second request while one is open is turned down
    // rather than replacing it.
    if (!owner || !window || virtualSpace.isOpen())
        return false;
    virtualSpace.setManager(&window->getSpaceManager());
    return virtualSpace.open(owner->getFolderRoom(), &worldOrientedBox.center, folder, filter, filterValue) != 0;
}

bool Decoration::getTooltipAnchor(vec3d& position)
{
    position = worldOrientedBox.center;
    return true;
}

void Decoration::onMouseDown(const MouseRecord& record)
{
    functions.onMouseDown(record);
}

bool Decoration::showsTooltip()
{
    if (!grabTarget)
        return true;
    InputContext context;
    context.target = this;
    return grabTarget->onHover(context);
}

void Decoration::releaseGrab()
{
    // Read before the base class ends the grab, since the answer would be lost afterwards. The
    // target hears of a release only if there was a grab, so the call from takeDown is silent for
    // a decoration nobody holds.
    const bool held = isGrabbed();
    functions.onRelease();
    BaseEntity::releaseGrab();
    if (held && grabTarget) {
        InputContext context;
        context.target = this;
        grabTarget->onLeftButtonUp(context);
    }
}

void Decoration::setDropGlow(bool on)
{
    if (on)
        glow.start(this, nullptr, 2);
    else
        glow.stop();
}

void Decoration::startUprightTask(const vec3d& point, const vec3d& direction, const vec3d& up)
{
    functions.startTask(4, point, direction, up, 0.0f, nullptr);
}

void Decoration::afterPlace()
{
    functions.dropPin();
    // This is a toggle, so the state is asked first: calling it on an unfixed decoration would fix
    // it.
    if (functions.getFixation())
        functions.toggleFixation();
}

// The blocks are independent tests run in order, so for a package with several of these functions
// the later block overwrites the coordinates set by an earlier one. Without any of them, or
// without a room, the matrix stays as passed.
void Decoration::placeByFunctions(matrix3d& m, BaseEntityData* data, float h)
{
    DecorationRoom* owner = DecorationRoom::get(getRoom());
    if (!owner)
        return;
    const bbox3d& roomBox = owner->getRoomBox();
    DecoManager::Functions& settings = package->getFunctions();
    vec3d top;
    if (settings.getDefinition(F::Tray)) {
        owner->getTopPosition(top, 2, worldBox.radius);
        m.m41 = top.x;
        m.m42 = top.y + 1.0f;
        m.m43 = top.z - h;
    }
    // Applies only with a record. Its flag 0x20 selects a height of 3 and assigns no x; otherwise
    // the place is fixed at x -4.3 and z 6.2.
    if (settings.getDefinition(F::Wallpaper) && data) {
        m.setRotationX(-90.0f);
        if (data->flags & 0x20) {
            m.m43 = 3.0f;
        } else {
            m.m41 = -4.3f;
            m.m43 = 6.2f;
        }
        // Stays short of the room's far y side by twice h and a gap of 0.03: with max.y 10 and h
        // 0.5 the result is 8.97.
        m.m42 = roomBox.max.y - 2.0f * h - 0.03f;
    }
    // Unlike the block above this needs no record. It uses the same y and z but the opposite x,
    // 4.3, so the two don't land on the same spot.
    if (settings.getDefinition(F::URL)) {
        m.setRotationX(-90.0f);
        m.m41 = 4.3f;
        m.m42 = roomBox.max.y - 2.0f * h - 0.03f;
        m.m43 = 6.2f;
    }
    if (settings.WebSearch) {
        owner->getTopPosition(top, 5, worldBox.radius);
        m.m41 = top.x;
        m.m42 = top.y + 2.0f;
        m.m43 = top.z - h;
    }
}
