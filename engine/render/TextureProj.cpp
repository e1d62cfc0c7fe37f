// Texture projections: receivers, the projective texture matrix, the state blocks of the
// projection pass (their own and the shared pair), their release and restore around a reset,
// and the receivers' index ranges in the shared index pools.
#include "render/TextureProj.h"

#include "core/CrashTrace.h"
#include "core/OrientedBox.h"
#include "render/BufferPool.h"
#include "render/Device.h"

#include <cstring>
#include <new>

// Casts a texture onto geometry with fixed-function projective texturing. A projection's placement
// and projection matrix are combined by updateMatrix into a world-to-texture matrix, which apply
// turns into the stage 0 transform for the current camera, after saving the states it is about to
// change; restoreStates puts those back once the receivers are drawn. State blocks come in pairs,
// one to save and one to apply, and both kinds are dropped and recorded again through the device's
// reset hooks. The shared pair lives as long as at least one projection exists. Index ranges are
// separate from this: callers fill one scratch array, and fill copies it into a pooled index
// buffer.
TRACE_FILE(L"render/TextureProj.cpp");

namespace {

// The device's projection list as a receiver.
class DeviceListReceiver : public TextureProj::Interface
{
public:
    void addTexProj(TextureProj* projection) override { D3D::getDevice()->texProjList.addTexProj(projection); }
    void removeTexProj(TextureProj* projection) override
    {
        D3D::getDevice()->texProjList.removeTexProj(projection);
    }
};

// One stateless object serves every projection. It looks the device up on each call, so it holds
// no pointer that could go stale.
DeviceListReceiver deviceListReceiver;

// Shared reset hooks are registered with the first projection and removed with the last.
bool sharedHooksAdded = false;

// Index pools of the receivers' ranges, and their scratch list.
SCList<BufferPool> indexPools;
uint16_t scratchIndices[TextureProj::IndexRange::maxIndices];

void recordProjectionStates(TextureProj::InterfaceShader* shader)
{
    IDirect3DDevice9* device = D3D::Device::device;
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // White with zero alpha. The shared states read this factor as the second colour argument.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00FFFFFF);
    // Additive blending: source colour times its alpha is added to the target. The alpha factors
    // below are ZERO and ONE, which keep the target's alpha when separate alpha blending is on.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
    // Comes last so that a state the shader sets again replaces the default recorded above.
    if (shader)
        shader->setProjectionStates();
}

void recordSharedStates()
{
    IDirect3DDevice9* device = D3D::Device::device;
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    // The stage receives camera-space positions as texture coordinates, so its matrix has to begin
    // with the inverse view; setStageMatrix supplies that.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    // All four components are transformed and the first ones divided by the fourth, which is what
    // makes perspective projections work.
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

// Records one block through record; null when the device refuses.
template<class Record>
IDirect3DStateBlock9* recordBlock(Record record)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || FAILED(device->BeginStateBlock()))
        return nullptr;
    // Between Begin and End the device records state calls instead of executing them, so record
    // must only set states and must not leave early.
    record();
    IDirect3DStateBlock9* block = nullptr;
    if (FAILED(device->EndStateBlock(&block)))
        return nullptr;
    return block;
}

} // namespace

// Maps clip space to texture space for row vectors: u = 0.5x + 0.5w, v = -0.5y + 0.5w, and both
// remaining components become w. The top left clip corner (-1, 1) with w = 1 gives (0, 0) and the
// bottom right (1, -1) gives (1, 1). Depth is discarded.
matrix3d TextureProj::biasMatrix = matrix3d().set(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                  0.0f, 0.5f, 0.5f, 1.0f, 1.0f);
IDirect3DStateBlock9* TextureProj::sharedCapture = nullptr;
IDirect3DStateBlock9* TextureProj::sharedApply = nullptr;
int TextureProj::instances = 0;

// Starts with the device's list as its first receiver but is not attached to it; attachToReceivers
// does that. Its own state blocks stay null until createStateBlocks runs, directly or after a
// reset.
TextureProj::TextureProj(InterfaceShader* shaderMethod, int projectionKind)
    : projection(matrix3d().set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)), kind(projectionKind), disabled(0),
      changed(1), receiverSwitches{1, 0, 0, 0, 0, 0}, receiverSwitchByte(0), savedStates(nullptr),
      projectionStates(nullptr), shader(shaderMethod), excludedEntity(nullptr), onlyEntity(nullptr),
      applyDuringMaskedPasses(1), skipFacingAway(0)
{
    TRACE_HERE();
    connectScene();
    receivers.append(&deviceListReceiver);
    D3D::Device* engine = D3D::getDevice();
    if (instances++ == 0) {
        if (!sharedHooksAdded) {
            sharedHooksAdded = engine->addResetHook(D3D::Device::releaseProjectionSharedBlocks, releaseSharedHook,
                                                    nullptr);
            engine->addResetHook(D3D::Device::restoreProjectionSharedBlocks, restoreSharedHook, nullptr);
        }
        if (!sharedCapture)
            createSharedStateBlocks();
    }
    // The hooks carry this as their data, so the destructor has to remove them with the same
    // pointer.
    engine->addResetHook(D3D::Device::releaseProjectionBlocks, releaseBlocksHook, this);
    engine->addResetHook(D3D::Device::restoreProjectionBlocks, restoreBlocksHook, this);
}

TextureProj::~TextureProj()
{
    TRACE_HERE();
    D3D::Device* engine = D3D::getDevice();
    engine->removeResetHook(D3D::Device::releaseProjectionBlocks, releaseBlocksHook, this);
    engine->removeResetHook(D3D::Device::restoreProjectionBlocks, restoreBlocksHook, this);
    texture.release();
    releaseStateBlocks();
    // Has to run before the list is cleared, because the list is what tells which receivers still
    // hold this projection. The receivers themselves are not deleted, and they must still be alive
    // here.
    detachFromReceivers();
    receivers.clear(false);
    if (--instances == 0) {
        releaseSharedStateBlocks();
        if (sharedHooksAdded) {
            engine->removeResetHook(D3D::Device::releaseProjectionSharedBlocks, releaseSharedHook, nullptr);
            engine->removeResetHook(D3D::Device::restoreProjectionSharedBlocks, restoreSharedHook, nullptr);
            sharedHooksAdded = false;
        }
    }
}

void TextureProj::apply()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (disabled || !device)
        return;
    // Capture has to come before Apply, or the projection's own values would be saved as the ones
    // to restore. Without both blocks the states are left alone and only the texture and matrix
    // are set.
    if (savedStates && projectionStates) {
        savedStates->Capture();
        projectionStates->Apply();
    }
    if (!hasShadowMap())
        texture.bind(0);
    setStageMatrix(textureMatrix);
}

// Both blocks record the same states, because Capture refreshes just the states a block contains.
// Until the first Capture, savedStates holds the projection's values, so restoreStates is
// meaningful only after apply.
void TextureProj::createStateBlocks()
{
    releaseStateBlocks();
    projectionStates = recordBlock([this]() { recordProjectionStates(shader); });
    savedStates = recordBlock([this]() { recordProjectionStates(shader); });
}

// Only extends the list; the projection reaches the receiver at the next attachToReceivers. Null
// is ignored, but duplicates are not filtered, so a receiver added twice is called twice.
void TextureProj::addReceiver(Interface* receiver)
{
    if (receiver)
        receivers.append(receiver);
}

void TextureProj::attachToReceivers()
{
    for (SCList<Interface>::Node* node = receivers.getHead(); node; node = node->next)
        node->element->addTexProj(this);
}

void TextureProj::detachFromReceivers()
{
    for (SCList<Interface>::Node* node = receivers.getHead(); node; node = node->next)
        node->element->removeTexProj(this);
}

void TextureProj::restoreStates()
{
    if (savedStates)
        savedStates->Apply();
}

// While disabled, textureMatrix keeps its last value, so it needs an update after enabling and
// before apply.
void TextureProj::updateMatrix(const matrix3d& parent)
{
    if (!disabled)
        updateMatrixFrom(local, parent);
}

void TextureProj::updateMatrixFrom(const matrix3d& placement, const matrix3d& parent)
{
    matrix3d inverse;
    // The inverse of the projector's world placement takes world positions into projector space;
    // projection and bias then follow in that order.
    inverse.multiply(placement, parent).invert();
    textureMatrix.multiply(inverse, projection).multiplyAssign(biasMatrix);
}

void TextureProj::updateFrustum()
{
    matrix3d viewProjection;
    viewProjection.multiply(view, projection);
    ViewFrustrum::extractFromMatrix(viewProjection, frustum);
}

// Computes the planes in the space inverseWorld leads to, so geometry there can be tested without
// transforming it. The stored view and frustum are neither used nor changed.
void TextureProj::frustumInSpace(const matrix3d& inverseWorld, ViewFrustrum& planes) const
{
    matrix3d placement;
    placement.multiply(local, inverseWorld);
    matrix3d spaceView;
    spaceView.setRigidInverse(placement);
    matrix3d viewProjection;
    viewProjection.multiply(spaceView, projection);
    ViewFrustrum::extractFromMatrix(viewProjection, planes);
}

// Sets local, projection and frustum of p for a parallel light over the box; textureMatrix still
// needs updateMatrix afterwards. The vector light points from the box towards the light, should
// have unit length, and must not be parallel to axis1, since the side direction is their cross
// product.
void TextureProj::fitOrthoToBox(const vec3d& light, const OrientedBox& box, TextureProj& p, float distance, float top,
                                float depth, float apexHeight)
{
    const vec3d q(box.center.x, box.center.y + apexHeight, box.center.z);
    vec3d s, u;
    vec3d::cross(s, light, box.axis1);
    s.normalize();
    vec3d::cross(u, light, s);
    u.normalize();
    const vec3d back(-light.x, -light.y, -light.z);
    p.local.setAxes(s, u, back, vec3d(q.x + distance * light.x, q.y + distance * light.y, q.z + distance * light.z));
    ViewFrustrum& f = p.frustum;
    f.count = 6;
    // All six normals point into the volume. This plane and the next bound it along the light; top
    // affects only this plane, not the projection matrix.
    f.planes[0].normal = back;
    f.planes[0].point.set(q.x + top * light.x, q.y + top * light.y, q.z + top * light.z);
    f.planes[1].normal = light;
    f.planes[1].point.set(q.x - depth * light.x, q.y - depth * light.y, q.z - depth * light.z);
    f.planes[2].normal = s;
    f.planes[3].normal = u;
    f.planes[4].normal.set(-s.x, -s.y, -s.z);
    f.planes[5].normal.set(-u.x, -u.y, -u.z);
    vec3d corners[8];
    box.getCorners(corners);
    for (int i = 2; i < 6; ++i) {
        plane3d& plane = f.planes[i];
        // The sides start at q and only move outwards, so the volume contains q as well as the
        // corners.
        plane.point = q;
        // Each side moves out to the corner that lies furthest outside it.
        for (const vec3d& corner : corners) {
            const vec3d d(plane.point.x - corner.x, plane.point.y - corner.y, plane.point.z - corner.z);
            if (vec3d::dot(plane.normal, d) > 0.001f)
                plane.point = corner;
        }
    }
    // Done after the sides have settled, as each distance depends on the final point.
    for (int i = 0; i < 6; ++i)
        f.planes[i].distance = vec3d::dot(f.planes[i].normal, f.planes[i].point);
    const vec3d across(f.planes[4].point.x - f.planes[2].point.x, f.planes[4].point.y - f.planes[2].point.y,
                       f.planes[4].point.z - f.planes[2].point.z);
    const vec3d up(f.planes[5].point.x - f.planes[3].point.x, f.planes[5].point.y - f.planes[3].point.y,
                   f.planes[5].point.z - f.planes[3].point.z);
    // The difference runs along s while plane 4 faces against it, so w is negative, and v
    // likewise. A box reaching 2 to either side of q gives w = -4 and a scale of -0.5, which puts
    // the corner at +2 on x = -1. A zero extent yields scale 0 instead of a division by zero.
    const float w = vec3d::dot(across, f.planes[4].normal);
    const float v = vec3d::dot(up, f.planes[5].normal);
    const float farPlane = distance + depth;
    // Depth runs from 0 at distance 1 to 1 at farPlane: with farPlane 101, z = 101 gives 1.01 -
    // 0.01 = 1. farPlane must therefore differ from 1.
    p.projection.set(w != 0.0f ? 2.0f / w : 0.0f, 0, 0, 0, 0, v != 0.0f ? 2.0f / v : 0.0f, 0, 0, 0, 0,
                     1.0f / (farPlane - 1.0f), 0, 0, 0, 1.0f / (1.0f - farPlane), 1.0f);
}

// A change set to 1 stays visible through two steps, 1 to 2 to 0; 0 stays 0.
void TextureProj::stepChanged()
{
    if (changed == 1)
        changed = 2;
    else if (changed == 2)
        changed = 0;
}

void TextureProj::createSharedStateBlocks()
{
    releaseSharedStateBlocks();
    sharedCapture = recordBlock(recordSharedStates);
    sharedApply = recordBlock(recordSharedStates);
}

void TextureProj::releaseSharedStateBlocks()
{
    D3D::releaseInterface(&sharedCapture);
    D3D::releaseInterface(&sharedApply);
}

matrix3d TextureProj::currentCameraView()
{
    const matrix3d* view = D3D::getDevice()->getView();
    // The engine's view takes precedence; the device's transform is read only when there is none.
    if (view)
        return *view;
    matrix3d result;
    IDirect3DDevice9* device = D3D::Device::device;
    if (device)
        device->GetTransform(D3DTS_VIEW, reinterpret_cast<D3DMATRIX*>(&result));
    return result;
}

void TextureProj::setStageMatrix(const matrix3d& matrix)
{
    // Depends on the camera, so a changed view needs another call even if the projection stood
    // still.
    matrix3d inverseView = currentCameraView();
    inverseView.invert();
    appliedMatrix.multiply(inverseView, matrix);
    if (D3D::Device::device)
        D3D::Device::device->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&appliedMatrix));
}

void TextureProj::releaseStateBlocks()
{
    D3D::releaseInterface(&savedStates);
    D3D::releaseInterface(&projectionStates);
}

void TextureProj::releaseBlocksHook(void* data)
{
    static_cast<TextureProj*>(data)->releaseStateBlocks();
}

void TextureProj::restoreBlocksHook(void* data)
{
    TextureProj* self = static_cast<TextureProj*>(data);
    // Runs first, so that whatever it restores is in place when the blocks are recorded.
    self->onDeviceRestored();
    self->createStateBlocks();
}

void TextureProj::releaseSharedHook(void*)
{
    releaseSharedStateBlocks();
}

void TextureProj::restoreSharedHook(void*)
{
    createSharedStateBlocks();
}

// ---- Index ranges

bool TextureProj::IndexRange::fill(int count, int newStamp)
{
    // The old range goes back before a new one is requested, so every failure below leaves the
    // range empty with stamp 0.
    release();
    if (count < 1 || count > maxIndices)
        return false;
    BufferPool::Range* taken = BufferPool::allocateFromIndexPools(indexPools, count);
    if (!taken)
        return false;
    IDirect3DIndexBuffer9* buffer = taken->pool->indexBuffer;
    void* bytes = nullptr;
    // Indices are 16 bits wide, hence the doubling: start 300 and count 36 lock 72 bytes from byte
    // 600.
    if (!buffer || FAILED(buffer->Lock(UINT(taken->start * 2), UINT(count * 2), &bytes, 0)) || !bytes) {
        taken->pool->free(taken);
        return false;
    }
    std::memcpy(bytes, scratchIndices, size_t(count) * 2);
    buffer->Unlock();
    range = taken;
    stamp = newStamp;
    return true;
}

void TextureProj::IndexRange::release()
{
    BufferPool::Range* held = range;
    if (held && held->pool)
        held->pool->free(held);
    range = nullptr;
    stamp = 0;
}

IDirect3DIndexBuffer9* TextureProj::IndexRange::getBuffer() const
{
    const BufferPool::Range* held = range;
    return held && held->pool ? held->pool->indexBuffer : nullptr;
}

// Returns 0 for an empty range too, which is also a valid start; getBuffer returning null tells
// them apart.
int TextureProj::IndexRange::getFirstIndex() const
{
    const BufferPool::Range* held = range;
    return held ? held->start : 0;
}

// One array for all ranges: write the indices here and call fill before anything else writes to
// it.
uint16_t* TextureProj::IndexRange::scratch()
{
    return scratchIndices;
}

void TextureProj::IndexRange::releasePools()
{
    BufferPool::deleteList(indexPools);
}

int TextureProj::IndexRange::poolCount()
{
    return *indexPools.getCountRef();
}
