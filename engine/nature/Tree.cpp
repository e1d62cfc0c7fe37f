// The tree: loading and saving the tree file, building variants into stored meshes, adding them
// to an entity, shading, direct drawing and the overlap test.
#include "nature/Tree.h"

#include "core/DebugLog.h"
#include "core/FileInterface.h"
#include "core/OrientedBox.h"
#include "nature/TreeFoliage.h"
#include "render/CoreDeviceBindings.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

ColorValue grey(float level)
{
    return ColorValue::ColorValueARGB(1.0f, level, level, level);
}

// The material, and its textures on the stages of the slots that hold one.
void applyShader(const Shader& shader)
{
    D3D::setOnDevice(shader.material);
    // An empty slot leaves its stage as it was, so a texture bound by an earlier draw stays on it.
    // drawBark and drawFoliage clear stage 0 themselves for that reason.
    for (DWORD stage = 0; stage < 3; ++stage)
        if (!shader.textures[stage].isEmpty())
            shader.textures[stage].bind(stage);
}

// The part must be the Tree pointer that barkShading stores, because the cast from void* checks
// nothing.
void shadeBarkOf(EntityManager::Entity*, void* part, Shader& material)
{
    static_cast<Tree*>(part)->shadeBark(material);
}

// Here the part is one foliage object, not the tree. foliageShading leaves it null, and
// addToEntity makes a callback with the object filled in for each foliage mesh.
void shadeFoliageOf(EntityManager::Entity*, void* part, Shader& material)
{
    Tree::Foliage* foliage = static_cast<Tree::Foliage*>(part);
    foliage->owner->shadeFoliage(*foliage, material);
}

// A sub-entity of the entity for a stored mesh the tree built, as Entity::addMesh attaches one:
// the entity joins its scene's list, the sub-entity sits at the entity's cells, and without an
// own matrix the local box grows by the mesh box. Null without a scene or when out of memory.
EntityManager::SubEntity* attachStoredMesh(EntityManager::Entity& entity, Tree::StoredMesh* stored, bool ownMatrix,
                                           Tree::ShaderCallback shader)
{
    EntityManager* scene = entity.manager;
    if (!scene)
        return nullptr;
    // Remembers whether this call put the entity into the scene's list, so that a failure below
    // undoes only that and leaves an entity that was already listed where it is.
    const bool joined = entity.managerNode == nullptr;
    if (joined && !(entity.managerNode = scene->entities.append(&entity)))
        return nullptr;
    // Copied before the sub-entity is constructed. The failure path and the placed path both write
    // this copy back, so the entity keeps the cells it came with.
    const OctreeSector cells = entity;
    EntityManager::SubEntity* sub =
        new (std::nothrow) EntityManager::SubEntity(&entity, stored, shader, Tree::ShaderCallback(), ownMatrix);
    // A sub-entity without its mesh use or its owner node counts as failed, just like a failed
    // allocation; deleting a null pointer does nothing.
    if (!sub || !sub->meshUse || !sub->ownerNode) {
        delete sub;
        static_cast<OctreeSector&>(entity) = cells;
        if (joined) {
            entity.managerNode->unlink();
            entity.managerNode = nullptr;
        }
        return nullptr;
    }
    if (cells.isPlaced()) {
        static_cast<OctreeSector&>(entity) = cells;
        EntityManager::SubEntity::Octree::place(sub->meshUse->octree, sub, cells);
    }
    if (!ownMatrix) {
        bbox3d box;
        box.setFromOBB(stored->box);
        entity.localBox.merge(box);
    }
    return sub;
}

// A tag followed by the four raw bytes of the value; load reads the same four bytes back in the
// case of that tag.
void writeFloat(FileInterface& file, uint8_t tag, float value)
{
    TreeRecord::writeTag(file, tag);
    TreeRecord::writeValue(file, &value, 4);
}

void writeInt(FileInterface& file, uint8_t tag, int32_t value)
{
    TreeRecord::writeTag(file, tag);
    TreeRecord::writeValue(file, &value, 4);
}

} // namespace

// The seed joins three draws of 15 bits each, the range of rand() on Windows. The last two fill
// bits 0 to 29, and of the first only its lowest two bits remain, as bits 30 and 31.
Tree::Tree(int value)
    : editor(nullptr), barkAmbient(0.6f), barkDiffuse(1.0f),
      seed(((uint32_t(rand()) << 15 | uint32_t(rand())) << 15) | uint32_t(rand())), storedValue(2), variant(0),
      creationValue(value), lastOverlapChanged(0), boughs{new Bough, nullptr, nullptr}
{
    for (int i = 0; i < 3; ++i) {
        barkMesh[i] = new StoredMesh(nullptr, true);
        // This is the tree's own reference, which the destructor gives back with release(). The
        // mesh is counted, so it must not be deleted directly.
        barkMesh[i]->uses = 1;
    }
    setMeshNames();
}

Tree::~Tree()
{
    delete editor;
    barkTexture.release();
    foliage.clear(true);
    for (int i = 0; i < 3; ++i) {
        delete boughs[i];
        barkMesh[i]->release();
    }
}

// The callback holds a plain pointer to this tree, so it must not be run after the tree is gone.
Tree::ShaderCallback Tree::barkShading()
{
    return ShaderCallback(shadeBarkOf, this);
}

// Only the function matters here. The null part has to be replaced by a foliage object before the
// callback runs, since shadeFoliageOf dereferences it.
Tree::ShaderCallback Tree::foliageShading()
{
    return ShaderCallback(shadeFoliageOf, nullptr);
}

// The names carry the seed in hexadecimal: seed 31 gives "A1F", "B1F" and "C1F". They go stale
// when the seed changes or a foliage object is added, which is why buildVariant calls this again.
void Tree::setMeshNames()
{
    const wchar_t letters[3] = {L'A', L'B', L'C'};
    for (int i = 0; i < 3; ++i)
        barkMesh[i]->name.format(L"%c%X", letters[i], seed);
    for (SCList<Foliage>::Node* node = foliage.getHead(); node; node = node->next)
        node->element->setMeshNames();
}

// A variant without a skeleton falls back to boughs[0], so the result is a valid bough for any
// number. barkMeshOf does not fall back that way: for a missing variant 2 this gives boughs[0],
// while barkMeshOf(2) still gives barkMesh[2].
Tree::Bough& Tree::boughOf(int variantNumber)
{
    return (variantNumber == 1 || variantNumber == 2) && boughs[variantNumber] ? *boughs[variantNumber] : *boughs[0];
}

Tree::StoredMesh* Tree::barkMeshOf(int variantNumber)
{
    return barkMesh[variantNumber == 1 || variantNumber == 2 ? variantNumber : 0];
}

bool Tree::hasVariant(int variantNumber) const
{
    return variantNumber == 0 || ((variantNumber == 1 || variantNumber == 2) && boughs[variantNumber]);
}

bool Tree::load(FileInterface& file)
{
    char text[4];
    if (file.read(text, 4) != 4)
        return false;
    // The four characters have no terminator, so they are compared as bytes. The number, 10 or 11,
    // goes to the reader for the parts whose layout depends on it.
    const int version = memcmp(text, "v1.0", 4) == 0 ? 10 : memcmp(text, "v1.1", 4) == 0 ? 11 : 0;
    if (version == 0) {
        DebugLog::write(L"Tree file refused: unknown version text\r\n");
        return false;
    }
    // The record is read into new parts; the tree takes them only when nothing was refused.
    TreeRecord::Reader reader(file, version);
    // The plain values start from the tree's current ones, so a tag the file does not hold leaves
    // them unchanged. Boughs, foliage and bark texture start fresh instead, so a file without them
    // replaces the old ones.
    TreeBoughParam readParams = params;
    float ambient = barkAmbient, diffuse = barkDiffuse;
    int32_t stored = storedValue;
    uint32_t readSeed = seed;
    Bough* readBoughs[3] = {new Bough, nullptr, nullptr};
    SCList<Foliage> readFoliage;
    StructTexture bark;
    int32_t foliageCount = 0;
    uint8_t tag;
    while (!reader.refused && TreeRecord::readTag(file, tag) && tag != 0) {
        switch (tag) {
        case 1: TreeRecord::readValue(file, &ambient, 4); break;
        case 2: TreeRecord::readValue(file, &diffuse, 4); break;
        case 3: TreeRecord::readValue(file, &stored, 4); break;
        case 4: readParams.read(file); break;
        case 5: readBoughs[0]->read(reader); break;
        case 6: TreeTexture::read(reader, bark, true, D3DFMT_DXT1); break;
        case 7:
            // The count has to come before tag 8, which carries none of its own; with no count
            // read, tag 8 reads no objects. save keeps to this order.
            if (reader.readCount(foliageCount, 1) && foliageCount > maxFoliageObjects) {
                DebugLog::write(L"Tree file refused: %i foliage objects\r\n", int(foliageCount));
                reader.refused = true;
            }
            break;
        case 8:
            for (int i = 0; i < foliageCount && !reader.refused; ++i) {
                Foliage* object = new Foliage(this, String(), false);
                // Appended before it is read, so that the clear after a refusal also deletes an
                // object that was only partly read.
                readFoliage.append(object);
                object->read(reader);
            }
            break;
        case 9: TreeRecord::readValue(file, &readSeed, 4); break;
        case 10:
        case 11: {
            // Tag 10 is variant 1 and tag 11 is variant 2. A repeated tag reuses the bough already
            // made, because Bough::read clears it first.
            Bough*& target = readBoughs[tag - 9];
            if (!target)
                target = new Bough;
            target->read(reader);
            break;
        }
        default: break;
        }
    }
    if (reader.refused) {
        readFoliage.clear(true);
        for (int i = 0; i < 3; ++i)
            delete readBoughs[i];
        return false;
    }
    // The editors of the old foliage objects must hear of the removal while those objects still
    // exist, so this loop comes before the clear that deletes them.
    for (SCList<Foliage>::Node* node = foliage.getHead(); node; node = node->next)
        if (node->element->editor)
            node->element->editor->objectRemoved(0);
    foliage.clear(true);
    params = readParams;
    barkAmbient = ambient;
    barkDiffuse = diffuse;
    storedValue = stored;
    seed = readSeed;
    for (int i = 0; i < 3; ++i) {
        delete boughs[i];
        boughs[i] = readBoughs[i];
    }
    barkTexture.assign(bark);
    // Unlinking hands each object from the local list to the tree's list, so the local list is
    // empty when it goes out of scope and the tree is the only owner.
    while (SCList<Foliage>::Node* node = readFoliage.getHead())
        foliage.append(node->unlink());
    for (SCList<Foliage>::Node* node = foliage.getHead(); node; node = node->next)
        node->element->buildFromStored();
    // Runs after the parameters, boughs, texture and foliage list are in place: frondFoliage
    // searches the list for the automatic object and may make one from the bark texture.
    buildVariant(variant);
    // The last argument removes the sub-entities the entity showed before, so the old and the new
    // tree are not shown together.
    if (EntityManager::Entity* shown = entity())
        addToEntity(*shown, barkCallback(), foliageCallback(), 0, nullptr, true);
    if (editor)
        editor->refresh();
    return true;
}

void Tree::save(FileInterface& file)
{
    file.write("v1.1", 4);
    writeFloat(file, 1, barkAmbient);
    writeFloat(file, 2, barkDiffuse);
    writeInt(file, 3, storedValue);
    TreeRecord::writeTag(file, 4);
    params.write(file);
    TreeRecord::writeTag(file, 5);
    boughs[0]->write(file);
    TreeTexture::write(file, 6, barkTexture);
    // Written before tag 8 because load needs the count to know how many object records follow.
    writeInt(file, 7, *foliage.getCountRef());
    TreeRecord::writeTag(file, 8);
    for (SCList<Foliage>::Node* node = foliage.getHead(); node; node = node->next)
        node->element->write(file);
    TreeRecord::writeTag(file, 9);
    TreeRecord::writeValue(file, &seed, 4);
    for (int v = 1; v < 3; ++v)
        if (boughs[v]) {
            // Variants 1 and 2 get tags 10 and 11. A variant without a skeleton writes nothing, so
            // load leaves its pointer null.
            TreeRecord::writeTag(file, uint8_t(9 + v));
            boughs[v]->write(file);
        }
    // Tag 0 ends load's loop, so it must stay the last thing written.
    TreeRecord::writeTag(file, 0);
}

void Tree::buildVariant(int variantNumber)
{
    Bough& bough = boughOf(variantNumber);
    bbox3d box;
    // The rings must exist before generateMesh, which only joins the nodes stored in the boughs.
    // This step also yields the box used at the end.
    Bough::generateNodes(bough, params, box);
    SourceMesh bark(String(L"Bark")), frond(String(L"Frond"));
    Bough::generateMesh(bough, &bark, &frond, nullptr, nullptr, params);
    StoredMesh* stored = barkMeshOf(variantNumber);
    stored->build(bark, true);
    // This can add or delete the automatic foliage object. Without a frond level the result is
    // null and the frond mesh is dropped.
    if (StoredMesh* frondMesh = frondFoliage(variantNumber))
        frondMesh->build(frond, true);
    // Names are set again here because frondFoliage may just have added an object.
    setMeshNames();
    box.updateCenter();
    box.updateRadius();
    // The box covers the rings of wood and frond boughs alike. testOverlap checks it before it
    // looks at any bough, so a box of the wood alone would miss boxes that touch only fronds.
    stored->box.setFromBBox(box);
}

// Has three outcomes: without a frond level the automatic object is deleted and null returned; an
// existing automatic object is reused; otherwise one is made, its card built from the branch
// parameters and the bark texture.
Tree::StoredMesh* Tree::frondFoliage(int variantNumber)
{
    Foliage* automatic = nullptr;
    for (SCList<Foliage>::Node* node = foliage.getHead(); node && !automatic; node = node->next)
        if (node->element->automatic)
            automatic = node->element;
    if (!params.bone.hasFrond()) {
        for (SCList<Foliage>::Node* node = foliage.getHead(); node; node = node->next)
            if (node->element == automatic) {
                // The node is gone after this, so the loop has to stop before it would read
                // node->next.
                node->remove(true);
                break;
            }
        return nullptr;
    }
    if (automatic)
        return automatic->meshOf(variantNumber);
    automatic = new Foliage(this, String(L"Branch"), true);
    foliage.append(automatic);
    automatic->branch.buildFromParams(automatic->card, &automatic->texture, automatic->param.branch, barkTexture);
    automatic->buildMesh(variant);
    return automatic->meshOf(variantNumber);
}

// A mesh that cannot be attached makes the result false, but the remaining meshes are still tried
// and those already attached stay.
bool Tree::addToEntity(EntityManager::Entity& target, ShaderCallback bark, ShaderCallback foliageShader,
                       int variantNumber, const matrix3d* localMatrix, bool clear)
{
    // Reads the head again on each turn, because remove() takes the sub-entity out of the list
    // being walked.
    if (clear)
        while (SCList<EntityManager::SubEntity>::Node* node = target.subEntities.getHead())
            node->element->remove();
    const bool exists = hasVariant(variantNumber);
    StoredMesh* barkStored = barkMeshOf(variantNumber);
    // Builds only when a buffer is missing and the variant has its own skeleton. It must come
    // before the foliage loop, since buildVariant can add or remove an object in that list.
    if (exists && (!barkStored->vertexBuffer || !barkStored->indexBuffer))
        buildVariant(variantNumber);
    EntityManager::SubEntity* added[64];
    int addedCount = 0;
    bool complete = true;
    auto add = [&](StoredMesh* stored, ShaderCallback callback) {
        EntityManager::SubEntity* sub = attachStoredMesh(target, stored, localMatrix != nullptr, callback);
        if (!sub) {
            complete = false;
            return;
        }
        // The matrix is copied first and then applied by updateOwnMatrix. The attach call was
        // already told that an own matrix follows, so it left the entity's local box alone.
        if (localMatrix) {
            sub->localMatrix = *localMatrix;
            sub->updateOwnMatrix();
        }
        sub->updateShader();
        if (addedCount < 64)
            added[addedCount++] = sub;
    };
    add(barkStored, bark);
    for (SCList<Foliage>::Node* node = foliage.getHead(); node; node = node->next) {
        Foliage& object = *node->element;
        StoredMesh* stored = object.meshOf(variantNumber);
        if (exists && (!stored->vertexBuffer || !stored->indexBuffer))
            object.buildMesh(variantNumber);
        // Each object gets the shared function with itself as the part. A foliage callback without
        // a function stays empty instead of becoming a callback that cannot run.
        add(stored, foliageShader.function ? ShaderCallback(foliageShader.function, &object) : ShaderCallback());
    }
    target.update();
    return complete;
}

void Tree::shadeBark(Shader& material)
{
    material.material.ambient = grey(barkAmbient);
    material.material.diffuse = grey(barkDiffuse);
    material.textures[0].assign(barkTexture);
    applyShader(material);
}

// Sets the alpha test both in the material and directly on the device, so it also holds for
// drawFoliage, which draws without an entity. Pixels with alpha 190 or more pass and 189 is
// dropped. Clamping keeps a card's edge from filtering in texels of the opposite edge.
void Tree::shadeFoliage(Foliage& object, Shader& material)
{
    material.material.ambient = grey(object.param.ambientLevel);
    material.material.diffuse = grey(object.param.diffuseLevel);
    material.textures[0].assign(object.texture);
    material.alphaTest = 1;
    material.alphaReference = 190;
    material.setTextureAddress(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    if (IDirect3DDevice9* device = D3D::Device::device) {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHAREF, 190);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    applyShader(material);
}

int Tree::vertexCount()
{
    int total = barkMeshOf(variant)->vertexCount;
    for (SCList<Foliage>::Node* node = foliage.getHead(); node; node = node->next)
        total += node->element->meshOf(variant)->vertexCount;
    return total;
}

int Tree::triangleCount()
{
    int total = barkMeshOf(variant)->triangleCount;
    for (SCList<Foliage>::Node* node = foliage.getHead(); node; node = node->next)
        total += node->element->meshOf(variant)->triangleCount;
    return total;
}

// Starts from the bark box, so whatever the caller had in out is overwritten. Foliage meshes
// without vertices are skipped, because their boxes describe nothing and could stretch the result.
void Tree::bounds(bbox3d& out)
{
    out.setFromOBB(barkMeshOf(variant)->box);
    out.merge(boughOf(variant).bounds);
    for (SCList<Foliage>::Node* node = foliage.getHead(); node; node = node->next) {
        StoredMesh* stored = node->element->meshOf(variant);
        if (stored->vertexCount <= 0)
            continue;
        bbox3d box;
        box.setFromOBB(stored->box);
        out.merge(box);
    }
    out.updateCenter();
}

void Tree::drawBark()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    Shader material;
    shadeBark(material);
    StoredMesh* stored = barkMeshOf(variant);
    stored->bind();
    stored->drawTriangles();
    // Takes the bark texture off stage 0 so that the next draw does not inherit it.
    device->SetTexture(0, nullptr);
}

void Tree::drawFoliage()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    for (SCList<Foliage>::Node* node = foliage.getHead(); node; node = node->next) {
        Shader material;
        shadeFoliage(*node->element, material);
        StoredMesh* stored = node->element->meshOf(variant);
        stored->bind();
        stored->drawTriangles();
    }
    device->SetTexture(0, nullptr);
    // Undoes the device states shadeFoliage changed. The alpha reference and function can stay,
    // since they have no effect while the test is off.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

// Each call reports at most one change and stores the new flag, so with the same box three changed
// boughs take three calls returning 1 before a call returns 0. Callers that want a settled state
// repeat the call.
int Tree::testOverlap(const bbox3d& box)
{
    bbox3d given = box;
    given.updateCenter();
    OrientedBox oriented;
    oriented.setFromBBox(given);
    // Reset before the early return, so a box that misses the whole tree reads as no change. The
    // flags of the boughs stay as they were in that case.
    lastOverlapChanged = 0;
    if (!OrientedBox::intersects(oriented, barkMeshOf(variant)->box))
        return 0;
    // A change ends the walk: it stops the visits of every bough above the changed one.
    DynArray<Bough*> stack(32);
    int top = 0;
    *stack.at(top++) = &boughOf(variant);
    while (top > 0) {
        Bough* bough = *stack.at(--top);
        const int now = bough->overlaps(box) ? 1 : 0;
        if (now != bough->overlap) {
            bough->overlap = now;
            lastOverlapChanged = 1;
            return 1;
        }
        // Pushed from last to first so that the first child is visited next. A child that finds no
        // room on the stack is left out of this walk.
        for (int i = bough->childCount - 1; i >= 0; --i)
            if (Bough** slot = stack.at(top)) {
                *slot = &bough->child(i);
                ++top;
            }
    }
    return 0;
}
