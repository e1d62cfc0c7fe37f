// The decoration's meshes as sub-entities with the render set-up of each mesh kind, and what
// it does before and after its entity is drawn (edge overlay, room lights out of the mirror,
// the glow's draw state).
#include "decorations/Decoration.h"

#include "decorations/DecoMesh.h"
#include "nature/Tree.h"
#include "decorations/DecoPackage.h"
#include "decorations/DecoShader.h"
#include "decorations/DecorationRoom.h"
#include "base/GlobalSettings.h"

#include "render/Device.h"
#include "render/Shader.h"
#include "scene/SubEntity.h"

#include <d3d9.h>

#include <string.h>

namespace {

// Turns a decoration's meshes into sub-entities whose callbacks prepare the device for each draw,
// and adjusts the decoration's visibility around the drawing of its entity. Both ways of adding
// meshes fill the next free entry of a list that is not enlarged here, and the kind stored there
// tells what the entry's data points to. preRender saves the visibility before changing it and
// postRender restores it, so the two must be called as a pair.
bool isIdentity(const matrix3d& m)
{
    const matrix3d identity;
    // A bytewise comparison: a matrix holding -0.0 counts as different, which only costs the mesh
    // a matrix of its own.
    return memcmp(&m, &identity, sizeof(matrix3d)) == 0;
}

// The stage-0 texture and its material for the wrapping and clamping set-ups.
void plainSetup(Shader& material, DWORD address)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    material.textures[0].bind(0);
    device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material.material));
    // Sampler states stay set on the device until changed, so each set-up states its address mode
    // anew.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
    material.applyTextureTransforms();
}

} // namespace

void Decoration::decorationShaderSetup(EntityManager::Entity* owner, void* part, Shader& material)
{
    Decoration* decoration = static_cast<Decoration*>(static_cast<BaseEntity*>(owner));
    DecoManager::Shader* record = static_cast<DecoManager::Shader*>(part);
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || !record)
        return;
    material.textures[0].bind(0);
    DecorationItem* item = decoration->item;
    // The record outlives this draw, so the fade is applied to it only for the duration of apply()
    // and then undone. Without the restore a factor of 0.5 would take alpha from 1 to 0.5, then to
    // 0.25 on the next draw.
    const Material saved = record->material;
    if (item && item->isFaded()) {
        record->material.diffuse.a *= cutAlpha;
        record->material.ambient.a *= cutAlpha;
        record->material.specular.a *= cutAlpha;
        record->material.emissive.a *= cutAlpha;
    }
    material.material = record->material;
    // An alpha reference of 0 switches the alpha test off.
    material.alphaTest = record->alphaReference != 0 ? 1 : 0;
    material.alphaReference = record->alphaReference;
    record->apply(nullptr, &material);
    record->material = saved;
    material.applyTextureTransforms();
}

void Decoration::wrappingSetup(EntityManager::Entity*, void*, Shader& material)
{
    plainSetup(material, D3DTADDRESS_WRAP);
}

void Decoration::clampingSetup(EntityManager::Entity*, void*, Shader& material)
{
    plainSetup(material, D3DTADDRESS_CLAMP);
}

void Decoration::defaultCleanup(EntityManager::Entity* owner, void*, Shader&)
{
    Decoration* decoration = static_cast<Decoration*>(static_cast<BaseEntity*>(owner));
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || !decoration->getRoom() || !decoration->view)
        return;
    device->SetTransform(D3DTS_TEXTURE1, reinterpret_cast<const D3DMATRIX*>(&decoration->view->camera.view));
}

Decoration::Mesh* Decoration::addMesh(Entity::SourceMesh& mesh, const matrix3d& matrix, int kind, void* data)
{
    ShaderCallback setup(clampingSetup, nullptr);
    // Kind 6 needs data to be a DecoManager::Shader, since both the set-up callback and preRender
    // cast it to one. Kinds 2 and 9 repeat their texture; the remaining kinds clamp it.
    if (kind == 6)
        setup = ShaderCallback(decorationShaderSetup, data);
    else if (kind == 2 || kind == 9)
        setup = ShaderCallback(wrappingSetup, nullptr);
    return addMesh(mesh, matrix, kind, data, setup, DrawCallback(defaultCleanup, nullptr));
}

Decoration::Mesh* Decoration::addMesh(Entity::SourceMesh& mesh, const matrix3d& matrix, int kind, void* data,
                                      ShaderCallback setup, DrawCallback cleanup)
{
    Mesh* entry = meshes.at(meshCount);
    // A full list yields null and adds nothing, so callers must check the result.
    if (!entry || meshCount >= meshes.getCount())
        return nullptr;
    ++meshCount;
    entry->kind = kind;
    // A mesh with an identity matrix needs none of its own; the two flags passed below are always
    // opposites.
    bool own = !isIdentity(matrix);
    EntityManager::SubEntity* sub = Entity::addMesh(mesh, own, !own, false, false, setup, cleanup);
    entry->subEntity = sub;
    entry->data = data;
    // The entry stays in use even when no sub-entity came back, so its subEntity has to be checked
    // before use.
    if (sub) {
        sub->localMatrix = matrix;
        sub->updateOwnMatrix();
    }
    return entry;
}

void Decoration::addMeshes(SCList<DecoManager::Mesh>& list, bool fromStyle, EnvMap* envMap, bool recordShaders)
{
    (void)envMap;
    bool teddy = package && package->getFunctions().getDefinition(DecoManager::Functions::TeddyBear);
    for (SCList<DecoManager::Mesh>::Node* node = list.getHead(); node; node = node->next) {
        DecoManager::Mesh& mesh = *node->element;
        Mesh* entry = meshes.at(meshCount);
        if (!entry || meshCount >= meshes.getCount())
            return;
        ++meshCount;
        // A tree adds its bark and foliage with its own shading.
        if (mesh.tree) {
            // The tree still takes an entry, with a null sub-entity that makes preRender pass over
            // it.
            entry->kind = fromStyle ? 1 : 0;
            entry->subEntity = nullptr;
            entry->data = nullptr;
            mesh.tree->addToEntity(*this, mesh.tree->barkShading(), mesh.tree->foliageShading(), mesh.tree->getVariant(),
                                   &mesh.world, false);
            continue;
        }
        // The teddy bear's kind 7 takes precedence over the style's kind 1.
        entry->kind = teddy ? 7 : fromStyle ? 1 : 0;
        // Only the address is kept, here and in the callback, so the package's mesh must outlive
        // the sub-entity.
        entry->data = &mesh.shader;
        // A hand turns relative to the decoration, so it keeps a matrix of its own.
        bool own = !isIdentity(mesh.world) || (package && package->getFunctions().isHand(&mesh));
        EntityManager::SubEntity* sub =
            Entity::addMesh(mesh, own, !own, false, teddy, ShaderCallback(decorationShaderSetup, &mesh.shader),
                            DrawCallback(defaultCleanup, nullptr));
        entry->subEntity = sub;
        if (!sub)
            continue;
        sub->localMatrix = mesh.world;
        sub->updateOwnMatrix();
        sub->material.textures[0].assign(*mesh.getTexture());
        if (recordShaders)
            sub->updateShader();
    }
}

void Decoration::preRender()
{
    bool mirror = DecorationRoom::mirrorPass != 0;
    if (mirror && package && package->getCategoryId() == DecoManager::categoryRoomLight) {
        // The early return skips the base class too, so the visibility must be saved here as well
        // for postRender to restore.
        savedDrawState = visibility;
        visibility = EntityManager::visibleOutside;
        return;
    }
    IDirect3DDevice9* device = D3D::Device::device;
    for (int i = 0; i < meshCount && device; ++i) {
        Mesh* entry = meshes.at(i);
        // Only these kinds carry a DecoManager::Shader in data; casting another kind's data would
        // read something else.
        if (!entry->subEntity || (entry->kind != 0 && entry->kind != 1 && entry->kind != 6 && entry->kind != 7))
            continue;
        const DecoManager::Shader* record = static_cast<const DecoManager::Shader*>(entry->data);
        if (!record || !record->enhanceEdges)
            continue;
        // Draws the mesh once more as lines, then returns to solid fill so that later draws are
        // not affected.
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        entry->subEntity->draw();
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    }
    functions.preRender(worldMatrix);
    // Saved after functions.preRender, so a visibility that the functions set there is the one
    // postRender brings back.
    savedDrawState = visibility;
    if (glow.isActive() && !(glow.getFlags() & 0x4) && !mirror)
        visibility = EntityManager::visibleOutside;
    BaseEntity::preRender();
}

void Decoration::postRender()
{
    // Both paths through preRender have saved a value, so no check is needed; without this the
    // mirror pass's setting would carry over into the next pass.
    visibility = savedDrawState;
}
