// Sub-entities: creation and placement, state blocks, and the batch, shadow and projection draws.
#include "scene/SubEntity.h"

#include "core/CrashTrace.h"
#include "render/Device.h"
#include "render/DeviceLight.h"

#include <algorithm>

// Ties an entity to a shared mesh and draws it with fixed-function Direct3D 9 states. Construction
// acquires the scene's mesh use, joins the owner's list and enters the octree; destruction undoes
// this. The main draw applies the recorded state blocks, then the owner's draw callback, while the
// shadow and projection draws set their states by hand and put most of them back to fixed
// defaults. All passes end in drawClipped with the matrix behind drawMatrix as the world
// transform. Callers bind the mesh's buffers first, because no pass here does so.
TRACE_FILE(L"scene/SubEntity.cpp");

bool (*EntityManager::SubEntity::describeProjection)(TextureProj*, ProjectionInfo&) = nullptr;

namespace {

// The cast relies on matrix3d having the memory layout of D3DMATRIX, sixteen floats in row order.
void setWorld(IDirect3DDevice9* device, const matrix3d* m)
{
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(m));
}

// Passed to StateBlock::record with the sub-entity as data, so data must be a SubEntity. Without a
// shader callback it sets no state.
void recordShader(void* data)
{
    EntityManager::SubEntity* s = static_cast<EntityManager::SubEntity*>(data);
    if (s->shaderCallback.function)
        s->shaderCallback.function(s->owner, s->shaderCallback.part, s->material);
}

} // namespace

// The defaults describe a projected texture without a light. If the hook only sets isLight,
// intensity stays 0 and drawLight returns before touching the device.
EntityManager::SubEntity::ProjectionInfo::ProjectionInfo()
    : isLight(0), useMaterialTexture(0), kind(0), intensity(0.0f), falloff(0.0f), red(0), green(0), blue(0),
      light(nullptr), textureMatrix(nullptr), bindShadowMap(nullptr)
{
}

// drawMatrix points at a live matrix, either the entity's or this object's own, so a moved entity
// is drawn in its new place without an update here. The own matrix gets its value from
// updateOwnMatrix, not from this constructor.
EntityManager::SubEntity::SubEntity(Entity* entity, StoredMesh* mesh, ShaderCallback shader, DrawCallback drawn,
                                    bool own)
    : owner(entity), drawMatrix(own ? &ownWorldMatrix : &entity->worldMatrix), hidden(0), noProjections(0), level(0),
      meshUse(nullptr), clipPlaneOn(0), moved(0), followsOwner(1), shaderCallback(shader), drawCallback(drawn),
      ownMatrix(own ? 1 : 0), octreeNode(nullptr), octreeElement(nullptr), ownerNode(nullptr)
{
    TRACE_HERE();
    if (entity->manager)
        meshUse = MeshUse::acquire(mesh, entity->manager->meshUses);
    ownerNode = entity->subEntities.append(this);
    if (mesh)
        box = mesh->box;
    // Without a manager, a mesh or memory there is no use and hence no octree. The sub-entity
    // stays in the owner's list, and drawClipped skips it because getStoredMesh returns null.
    if (!meshUse)
        return;
    // Placed as if the owner stood at the origin; its next update corrects the range.
    bbox3d entitySpace;
    entitySpace.setFromOBB(box);
    static_cast<OctreeSector&>(*entity) = OctreeSector::fromBox(entitySpace);
    Octree::place(meshUse->octree, this, *entity);
}

EntityManager::SubEntity::~SubEntity()
{
    // The loop ends only when the list is empty, so deleting a link must also take it out of this
    // list.
    while (SCList<ProjectionLink>::Node* n = projectionLinks.getHead())
        delete n->element;
    if (meshUse) {
        // Leaving the octree has to come before the release: the last release deletes the mesh use
        // together with its octree.
        Octree::remove(meshUse->octree, this);
        meshUse->release();
        meshUse = nullptr;
    }
    stateBlocks.release();
    if (ownerNode) {
        ownerNode->unlink();
        ownerNode = nullptr;
    }
}

void EntityManager::SubEntity::remove()
{
    delete this;
}

void EntityManager::SubEntity::updateShader()
{
    TRACE_HERE();
    stateBlocks.record(recordShader, this);
}

void EntityManager::SubEntity::releaseStateBlocks()
{
    stateBlocks.release();
}

void EntityManager::SubEntity::drawClipped()
{
    StoredMesh* mesh = getStoredMesh();
    if (!mesh)
        return;
    D3D::Device* engine = D3D::getDevice();
    // Remembers whether the push succeeded, so that the pop below never removes a plane that
    // somebody else pushed.
    const bool pushed = clipPlaneOn && engine && engine->pushClipPlane(clipPlane);
    mesh->drawTriangles();
    if (pushed)
        engine->popClipPlane();
}

void EntityManager::SubEntity::draw()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    const bool blocks = stateBlocks.isRecorded();
    if (blocks)
        stateBlocks.begin();
    else
        StateBlock::restoreHeld();
    // Runs after the state blocks have begun, so what the callback sets wins over the recorded
    // states for this draw.
    if (drawCallback.function)
        drawCallback.function(owner, drawCallback.part, material);
    // Set after the callback, so a world matrix it may have left on the device does not reach this
    // mesh.
    material.applyCullMode();
    setWorld(device, drawMatrix);
    drawClipped();
    if (stateBlocks.saveBlock)
        stateBlocks.end();
}

void EntityManager::SubEntity::drawShadow()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    setWorld(device, drawMatrix);
    // A zero factor is black with zero alpha. The cut-out path below switches the stage 0 alpha
    // argument to the texture for the alpha test and later returns it to this factor.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
    if (!material.alphaTest) {
        material.applyCullMode();
        drawClipped();
        return;
    }
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, static_cast<DWORD>(material.addressU[0]));
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, static_cast<DWORD>(material.addressV[0]));
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(material.alphaReference));
    // With both alpha factors zero, a pixel that passes the alpha test writes alpha 0, the same as
    // an opaque caster, although the test itself used the texture's alpha.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    material.textures[0].bind(0);
    material.applyCullMode();
    material.applyTextureTransforms();
    drawClipped();
    device->SetTexture(0, nullptr);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
}

float EntityManager::SubEntity::lightStrength(const ProjectionInfo& light, const vec3d& centre)
{
    float a = 0.0f;
    if (light.kind == 0)
        a = vec3d::distance(light.position, centre) * light.falloff;
    else if (light.kind == 1)
        a = light.firstPlane.distanceTo(centre) * light.falloff;
    // A centre behind the first plane has a negative distance and counts as 0, which is full
    // strength. The clamp also keeps 1 - a a from going negative beyond the light's reach. For
    // distance 5, falloff 0.1 and intensity 0.5, a is 0.5 and the strength is 0.75 * 0.5 * 1.5 =
    // 0.5625; with intensity 1 the result 1.125 is cut to 1.
    a = std::min(std::max(a, 0.0f), 1.0f);
    const float s = (1.0f - a * a) * light.intensity * 1.5f;
    return std::min(s, 1.0f);
}

// Draws nothing until a hook is registered, and nothing when the hook declines the projection. The
// described info then picks the light path or the texture path; shadowsAllowed matters only to
// lights.
void EntityManager::SubEntity::drawProjection(TextureProj* projection, bool shadowsAllowed)
{
    if (!D3D::Device::device || !describeProjection)
        return;
    ProjectionInfo info;
    if (!describeProjection(projection, info))
        return;
    if (info.isLight)
        drawLight(info, projection, shadowsAllowed);
    else
        drawProjectedTexture(info);
}

void EntityManager::SubEntity::drawLight(const ProjectionInfo& info, TextureProj* projection, bool shadowsAllowed)
{
    IDirect3DDevice9* device = D3D::Device::device;
    // Leaves before any state is changed or a light index taken, so there is nothing to undo.
    if (info.intensity < 0.001f)
        return;
    // One strength serves the whole sub-entity, measured at the centre of the owner's world box.
    // It scales the light's colour here and the texture factor's alpha further down: red 200 at
    // strength 0.5 becomes 200 * 0.5 / 255, about 0.39.
    const float s = lightStrength(info, owner->worldOrientedBox.center);
    DeviceLight* light = info.light;
    if (light) {
        D3DCOLORVALUE colour = {info.red * s / 255.0f, info.green * s / 255.0f, info.blue * s / 255.0f, 1.0f};
        light->light.Diffuse = colour;
        light->light.Specular = colour;
        // Index 0 means that the light holds none. One is taken only while the pool has some left,
        // and it goes back after the draw.
        if (light->index == 0 && LightIndexPool::available() > 0)
            light->takeIndex();
    }
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    // Stage 0 takes its colour from the lit vertices and its alpha from the projected texture
    // times the texture factor. Stage 1 then multiplies in the material's texture.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, material.alphaTest ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
    if (info.textureMatrix)
        device->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(info.textureMatrix));
    if (shadowsAllowed && info.bindShadowMap) {
        // The shadow stage passes the colour through unchanged and multiplies only the alpha by
        // the shadow map's alpha.
        device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(2, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(2, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        device->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
        device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(2, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        // For a point light bindShadowMap sets this stage's transform itself. Other kinds reuse
        // the light's texture matrix and need the divide by the last coordinate that the projected
        // flag adds.
        if (info.kind == 0) {
            device->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4);
        } else {
            device->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
            if (info.textureMatrix)
                device->SetTransform(D3DTS_TEXTURE2, reinterpret_cast<const D3DMATRIX*>(info.textureMatrix));
        }
        info.bindShadowMap(projection, 2);
    }
    // The strength lies in 0..1, so the additive value fits a byte. At strength 0.5 it is 127.5,
    // cut to 127, and the factor becomes 0x7F000000.
    const float alpha = material.additive ? s * 255.0f : (255 - material.alphaByte()) * s;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(static_cast<unsigned char>(alpha)) << 24);
    // The material's texture sits on stage 1 in this pass but still uses the mesh's first
    // coordinate set; the cleanup returns the stage to set 1.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    if (material.material.power > 0.0f)
        device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    if (material.textureTransformFlags[1]) {
        device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS,
                                     static_cast<DWORD>(material.textureTransformFlags[1]));
        device->SetTransform(D3DTS_TEXTURE1, reinterpret_cast<const D3DMATRIX*>(&material.textureMatrices[1]));
    }
    device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material.material));
    material.textures[0].bind(1);
    material.applyCullMode();
    setWorld(device, drawMatrix);
    drawClipped();

    // From here on the stages, samplers and states used above go back to fixed values rather than
    // to saved ones. A new state set above needs its reset here, or it leaks into the next draw.
    device->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(2, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 2);
    device->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(2, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    for (DWORD stage = 0; stage < 3; ++stage)
        device->SetTexture(stage, nullptr);
    if (light && light->index != 0)
        light->releaseIndex();
    // These three were not changed above. A caller that draws several sub-entities with blending
    // or without depth writes must set those states again after each one.
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

// Takes one of three paths: the material's texture combined on stage 1, a plain draw for materials
// without alpha test, or a draw in which the material's texture supplies alpha only. Stage 0 must
// already hold the projected texture.
void EntityManager::SubEntity::drawProjectedTexture(const ProjectionInfo& info)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (info.useMaterialTexture) {
        if (material.alphaTest) {
            device->SetSamplerState(1, D3DSAMP_ADDRESSU, static_cast<DWORD>(material.addressU[0]));
            device->SetSamplerState(1, D3DSAMP_ADDRESSV, static_cast<DWORD>(material.addressV[0]));
        }
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, material.blended ? D3DTOP_SELECTARG2 : D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        material.textures[0].bind(1);
        material.applyCullMode();
        setWorld(device, drawMatrix);
        drawClipped();
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        if (material.alphaTest) {
            device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        }
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
        return;
    }
    if (!material.alphaTest) {
        material.applyCullMode();
        setWorld(device, drawMatrix);
        drawClipped();
        return;
    }
    // Only the material texture's alpha is used, for the alpha test.
    DWORD alphaOp0 = D3DTOP_SELECTARG1;
    // Saved because the caller's stage 0 alpha operation is not known here. If the device cannot
    // report it, the initial SELECTARG1 is what gets restored.
    device->GetTextureStageState(0, D3DTSS_ALPHAOP, &alphaOp0);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Stage 1 hands the projected colour on untouched and replaces the alpha with that of the
    // material's texture.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    material.textures[0].bind(1);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(material.alphaReference));
    material.applyCullMode();
    setWorld(device, drawMatrix);
    drawClipped();
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp0);
}

void EntityManager::SubEntity::refreshVertices(Mesh<EntityManager::MeshVertex, 274>& mesh, const bbox3d& bounds,
                                               bool posed)
{
    if (StoredMesh* stored = getStoredMesh())
        stored->rewriteVertices(mesh, posed);
    bbox3d b = bounds;
    b.updateCenter();
    box.setFromBBox(b);
    // Makes the next updateOwnMatrix report a move even if the matrix stayed the same, unless its
    // column sums are all zero.
    matrixChecksum.setZero();
}

// Call it after the owner's world matrix is up to date, since the own matrix is derived from it.
// Sub-entities that use the entity's matrix return at once and keep their box and moved flag.
void EntityManager::SubEntity::updateOwnMatrix()
{
    if (!ownMatrix)
        return;
    // Local first, then the owner's, as row vectors require. When followsOwner is 0 the world
    // matrix keeps the value it was last given.
    if (followsOwner)
        ownWorldMatrix.multiply(localMatrix, owner->worldMatrix);
    if (StoredMesh* stored = getStoredMesh()) {
        // Starts from the stored mesh's box on each call, not from the previous result, so the
        // local transform does not pile up over repeated updates.
        vec3d::transform(box.center, stored->box.center, localMatrix);
        box.half1 = stored->box.half1;
        box.half2 = stored->box.half2;
        box.half3 = stored->box.half3;
    }
    box.axis1 = localMatrix.getRow(1);
    box.axis2 = localMatrix.getRow(2);
    box.axis3 = localMatrix.getRow(3);
    const matrix3d& w = ownWorldMatrix;
    const vec3d sum(w.m11 + w.m21 + w.m31 + w.m41, w.m12 + w.m22 + w.m32 + w.m42, w.m13 + w.m23 + w.m33 + w.m43);
    moved = (sum.x != matrixChecksum.x || sum.y != matrixChecksum.y || sum.z != matrixChecksum.z) ? 1 : 0;
    matrixChecksum = sum;
}
