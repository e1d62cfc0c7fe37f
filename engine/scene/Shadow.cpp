// Projected entity shadows: construction, aiming, the per-frame update with caching and
// fading, the silhouette image, and the shadow record's pass over its octree.
#include "scene/Shadow.h"

#include "core/BoundingBox.h"
#include "core/CrashTrace.h"
#include "core/String.h"
#include "render/Device.h"
#include "render/RenderLock.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"
#include "scene/Entity.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <cmath>
#include <new>

// Draws an entity's silhouette from the light's side into a small image and blends that image onto
// receivers as a shadow. Once per frame the manager walks its octree, and each shadow reached
// settles its range, caching, attachment and opacity; a second loop then re-aims cached shadows
// whose light has turned. A live shadow redraws its image whenever its projection is applied,
// while a cached one projects a stored copy. Shadows of equal size draw into one shared scratch
// target, so an image must be copied or used before another shadow draws. Aiming must come before
// drawing, because the draw takes its view from the aimed projector.
TRACE_FILE(L"scene/Shadow.cpp");

namespace {

// The view whose camera decides range and visibility: the current one, else the owner's.
const Camera* currentCamera(D3D::Device::SwapChain* fallback)
{
    D3D::Device::SwapChain* view = D3D::Device::currentView ? D3D::Device::currentView : fallback;
    return view ? &view->camera : nullptr;
}

// Sums the absolute differences of centre, axes and half extents without weights, so movement,
// turning and resizing all count. A shift of 0.1 in x together with 0.05 more half1 gives 0.15;
// identical boxes give 0.
float boxDifference(const OrientedBox& a, const OrientedBox& b)
{
    const vec3d* pa[4] = {&a.center, &a.axis1, &a.axis2, &a.axis3};
    const vec3d* pb[4] = {&b.center, &b.axis1, &b.axis2, &b.axis3};
    float s = std::fabs(a.half1 - b.half1) + std::fabs(a.half2 - b.half2) + std::fabs(a.half3 - b.half3);
    for (int i = 0; i < 4; ++i)
        s += std::fabs(pa[i]->x - pb[i]->x) + std::fabs(pa[i]->y - pb[i]->y) + std::fabs(pa[i]->z - pb[i]->z);
    return s;
}

vec3d scaledSum(const vec3d& a, const vec3d& b, float s)
{
    return vec3d(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}

} // namespace

// ---- Projection

EntityManager::Shadow::Projection::Projection(Shadow* owner) : TextureProj(owner, kindSpot), shadow(owner), live(1) {}

// A cached shadow skips the redraw and goes straight to the base class with the texture it already
// holds.
void EntityManager::Shadow::Projection::apply()
{
    if (disabled || !D3D::Device::device)
        return;
    if (live) {
        // The image is drawn in the state the receiver had before the projection's states,
        // which are then taken again.
        IDirect3DDevice9* device = D3D::Device::device;
        if (sharedCapture)
            sharedCapture->Apply();
        device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->defaultCullMode));
        shadow->onApply();
        // Drawing the silhouette has changed device states, so the capture is refreshed first.
        // Capturing after sharedApply would record the projection's own states as if they were the
        // receiver's.
        if (sharedCapture && sharedApply) {
            sharedCapture->Capture();
            sharedApply->Apply();
        }
    }
    TextureProj::apply();
}

// ---- Shadow

EntityManager::Shadow::Shadow(Entity* entity, float maxDistance, float topOffset, float depthBeyond, float fadeRange,
                              float apex, int shade, int imageQuality)
    : owner(entity), maxDistanceSq(maxDistance * maxDistance), top(topOffset), depth(depthBeyond),
      fadeScale(fadeRange != 0.0f ? 1.0f / fadeRange : 0.0f), apexHeight(apex),
      shadeLevel(static_cast<uint8_t>(shade < 0 ? 0 : shade > 255 ? 255 : shade)), alpha(0), projection(this),
      octreeNode(nullptr), octreeElement(nullptr), attached(0), cached(0), size(0), stillCount(0), lightWatch(0.1f),
      scratch(nullptr), quality(imageQuality)
{
    TRACE_HERE();
    projection.excludedEntity = owner;
    projection.applyDuringMaskedPasses = 0;
    projection.skipFacingAway = 1;
    projection.createStateBlocks();
    // The edge is fixed here for the shadow's lifetime; the scratch target and the own image both
    // use it, so the copy between them needs no scaling.
    size = imageSize(quality);
    scratch = RenderTexture::acquire(kScratchKey, size, nullptr, size, D3DFMT_A8R8G8B8, false, false);
    const DirectionalLight* light = D3D::Device::currentLight;
    if (!light && owner->manager && owner->manager->view)
        light = &owner->manager->view->light;
    if (light)
        lightWatch.hasChanged(*light);
}

// If the manager went first, deleting its tree has already nulled octreeNode in the shadows it
// held, so the removal is skipped.
EntityManager::Shadow::~Shadow()
{
    ShadowManager* shadows = record();
    if (octreeNode && shadows)
        Octree::remove(shadows->root, this);
    ownImage.release();
}

int EntityManager::Shadow::imageSize(int quality)
{
    switch (quality) {
    case 0: return kBaseSize / 4;
    case 1: return kBaseSize / 2;
    case 3: return kBaseSize * 2;
    case 4: return kBaseSize * 4;
    default: return kBaseSize;
    }
}

EntityManager::ShadowManager* EntityManager::Shadow::record() const
{
    return owner->manager ? owner->manager->shadowManager : nullptr;
}

// Falls back to straight up when there is no light or its direction is zero, so normalize never
// gets a zero vector.
vec3d EntityManager::Shadow::lightDirection() const
{
    vec3d l(0.0f, 1.0f, 0.0f);
    if (owner->manager && owner->manager->view)
        l = owner->manager->view->light.direction;
    else if (D3D::Device::currentLight)
        l = D3D::Device::currentLight->direction;
    if (l.x == 0.0f && l.y == 0.0f && l.z == 0.0f)
        return vec3d(0.0f, 1.0f, 0.0f);
    return l.normalize();
}

// Changes the projector and the octree position but draws nothing; a cached image stays as it was
// until renderImage and storeImage run again.
void EntityManager::Shadow::aim()
{
    OrientedBox box = owner->worldOrientedBox;
    box.half1 += 0.03f;
    box.half2 += 0.03f;
    box.half3 += 0.03f;
    const vec3d light = lightDirection();
    TextureProj::fitOrthoToBox(light, box, projection, 10.0f, top, depth, apexHeight);

    const ViewFrustrum& f = projection.frustum;
    vec3d a, b;
    // The two plane triples share no plane, so they meet at opposite corners of the volume and the
    // midpoint is its centre: corners (0,0,0) and (4,10,6) give (2,5,3).
    intersectThreePlanes(a, f.planes[0], f.planes[2], f.planes[3]);
    intersectThreePlanes(b, f.planes[1], f.planes[4], f.planes[5]);
    volume.center.set((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
    const vec3d s = projection.local.getRow(1);
    volume.axis2.set(-light.x, -light.y, -light.z);
    vec3d::cross(volume.axis1, volume.axis2, s);
    vec3d::cross(volume.axis3, volume.axis2, volume.axis1);
    // axis2 runs along the light, so the distance to plane 0 is the half length in that direction.
    // The other two half extents are measured from p1, the centre moved by that length along
    // axis2.
    volume.half2 = std::fabs(f.planes[0].distanceTo(volume.center));
    const vec3d p1 = scaledSum(volume.center, volume.axis2, volume.half2);
    volume.half1 = std::fabs(f.planes[3].distanceTo(p1));
    volume.half3 = std::fabs(f.planes[2].distanceTo(p1));
    projection.changed = 1;

    ShadowManager* shadows = record();
    if (!shadows)
        return;
    bbox3d bounds;
    bounds.setFromOBB(volume);
    // With 256-unit cells, a box from x = -100 to 300 covers cells -1 to 1: -100 truncates to 0
    // and is lowered by one, 300 truncates to 1.
    const OctreeSector cells = OctreeSector::fromBox(bounds, kCellSize);
    // A new shadow holds the not-placed marker, which no clamped cell range can equal, so its
    // first aim goes on to place it.
    if (cells.equals(*this))
        return;
    // The cells are stored only after a successful placement; after a failure the old range stays
    // and the next aim tries again.
    if (Octree::place(shadows->root, this, cells))
        static_cast<OctreeSector&>(*this) = cells;
}

// An existing image is kept, so callers may call this before every redraw.
void EntityManager::Shadow::makeOwnImage()
{
    if (ownImage.isEmpty())
        ownImage.create(String(L""), size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
}

// Runs while the manager is walking the octree, so it must not place or remove shadows; aiming is
// left to the manager's later loop.
void EntityManager::Shadow::update()
{
    ShadowManager* shadows = record();
    const Camera* camera = currentCamera(owner->manager ? owner->manager->view : nullptr);
    if (!shadows || !camera)
        return;
    // A change is seen by the receivers' next two passes, then forgotten.
    projection.stepChanged();
    // Listed before the range test, so a cached shadow that is too far away is still re-aimed when
    // the light turns. One that becomes cached further down is listed from its next update on.
    if (cached) {
        Shadow** slot = shadows->visible.at(shadows->visibleCount);
        if (slot) {
            *slot = this;
            ++shadows->visibleCount;
        }
    }
    const float d2 = vec3d::distanceSquared(owner->worldOrientedBox.center, camera->position);
    if (d2 > maxDistanceSq) {
        // cached stays set although the image is released; the attachment step below rebuilds the
        // image when the camera returns.
        if (attached) {
            projection.detachFromReceivers();
            ownImage.release();
            projection.texture.release();
            attached = 0;
        }
        return;
    }
    // The owner's move counter is consumed here. Any movement drops the cached image and returns
    // the shadow to drawing at each application.
    if (owner->movedCount != 0) {
        stillCount = 0;
        cached = 0;
        owner->movedCount = 0;
        projection.live = 1;
        ownImage.release();
        projection.texture.release();
    }
    // An update that sees movement leaves stillCount at 1, the next five raise it to 6, and the
    // one after that caches. Updates beyond the range return earlier and do not count.
    if (!cached && stillCount > 5) {
        cached = 1;
        stillCount = 0;
        // The own image must exist before storeImage, which does nothing when it is empty.
        // Clearing live at the end stops apply from redrawing.
        makeOwnImage();
        renderImage(false);
        storeImage();
        projection.texture.assign(ownImage);
        projection.live = 0;
    }
    ++stillCount;
    // trackedBox is replaced only when the limit is passed, so slow movement adds up: at 0.05 per
    // update along x, 0.15 is ignored and 0.25 is reported.
    if (!cached && boxDifference(owner->worldOrientedBox, trackedBox) > 0.2f) {
        trackedBox = owner->worldOrientedBox;
        projection.changed = 1;
    }
    if (!attached) {
        projection.attachToReceivers();
        attached = 1;
        trackedBox = owner->worldOrientedBox;
        projection.changed = 1;
        // Covers a shadow that was detached while cached: its image was released then, and with
        // live at 0 nothing else would draw it.
        if (cached) {
            makeOwnImage();
            renderImage(false);
            storeImage();
            projection.texture.assign(ownImage);
        }
    }
    // Fades with squared distance. With maxDistance 100, fadeRange 0.25 and a distance of 95, (1 -
    // 0.9025) * 4 = 0.39, which becomes opacity 99. The limit by strength, itself at most 1, keeps
    // the value within a byte.
    float o = maxDistanceSq > 0.0f ? (1.0f - d2 / maxDistanceSq) * fadeScale : 0.0f;
    if (o < 0.0f)
        o = 0.0f;
    if (o > shadows->strength)
        o = shadows->strength;
    const uint8_t opacity = static_cast<uint8_t>(static_cast<int>(o * 255.0f));
    // applyBlend puts alpha into the texture factor, so the state blocks are made again when the
    // byte changes, and not on every update.
    if (opacity != alpha) {
        alpha = opacity;
        projection.createStateBlocks();
    }
    // The engine's projections take world positions: apply puts the camera view in front.
    projection.updateMatrix(matrix3d());
}

// Needs an aimed projector, and leaves the scratch target untouched when a target, device or view
// is lacking. Each exit after the lock must release it, and the projection and view are popped
// only if their push succeeded.
void EntityManager::Shadow::renderImage(bool openScene)
{
    IDirect3DDevice9* device = D3D::Device::device;
    D3D::Device::SwapChain* view = owner->manager ? owner->manager->view : nullptr;
    if (!scratch || !scratch->targetSurface || !device || !view)
        return;
    D3D::Device* engine = D3D::getDevice();
    D3D::lockRendering();
    matrix3d projectorView;
    projectorView.setRigidInverse(projection.local);
    if (!view->pushRenderTarget(scratch->targetSurface, nullptr)) {
        D3D::unlockRendering();
        return;
    }
    const bool projectionPushed = engine->pushProjection(&projection.projection);
    const bool viewPushed = engine->pushView(&projectorView);
    // Black with full alpha is the background; a black source leaves the receiver's colour
    // unchanged in both blends of applyBlend.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
    if (openScene)
        device->BeginScene();
    owner->preRender();

    device->SetTexture(0, nullptr);
    // Every sub mesh is drawn in the same flat shade, so which surface lies in front does not
    // matter and no depth test is needed.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    const DWORD shade = D3DCOLOR_ARGB(0, shadeLevel, shadeLevel, shadeLevel);
    for (SCList<SubEntity>::Node* n = owner->subEntities.getHead(); n; n = n->next) {
        SubEntity* sub = n->element;
        StoredMesh* stored = sub->getStoredMesh();
        if (sub->hidden || !stored || !stored->vertexBuffer || !stored->indexBuffer)
            continue;
        stored->bind();
        device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(sub->drawMatrix));
        device->SetRenderState(D3DRS_TEXTUREFACTOR, shade);
        const Shader& material = sub->material;
        const bool cutOut = material.alphaTest != 0;
        // The alpha test needs the texture's alpha, but the silhouette must be stored with alpha 0
        // as for other sub meshes. Both alpha blend factors are therefore zero, which writes 0
        // whatever the texture holds.
        if (cutOut) {
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
            device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
            device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
            material.textures[0].bind(0);
            device->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(material.alphaReference));
        }
        material.applyCullMode();
        material.applyTextureTransforms();
        const bool clipped = sub->clipPlaneOn && engine->pushClipPlane(sub->clipPlane);
        stored->drawTriangles();
        if (clipped)
            engine->popClipPlane();
        // Back to the flat setup, or the next sub mesh without alpha test would inherit the
        // cut-out states.
        if (cutOut) {
            device->SetTexture(0, nullptr);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
        }
    }
    resetStates();
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    owner->postRender();

    // These are fixed values, not the states found on entry; a caller that needs its own states
    // must restore them, as Projection::apply does through its state blocks.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    if (viewPushed)
        engine->popView();
    if (projectionPushed)
        engine->popProjection();
    view->popRenderTarget();
    if (openScene)
        device->EndScene();
    D3D::unlockRendering();
}

// Call it directly after renderImage: the next shadow of the same size overwrites the scratch
// target.
void EntityManager::Shadow::storeImage()
{
    if (scratch && !ownImage.isEmpty())
        scratch->readBack(ownImage);
}

void EntityManager::Shadow::onApply()
{
    renderImage(false);
    if (scratch)
        projection.texture.assign(*scratch->getTexture());
}

// With separate alpha blending the result is target minus source times target alpha: 200 - 64 *
// 0.5 = 168. Otherwise it is source squared plus target times (1 - source): source 0.25 on target
// 0.8 gives 0.0625 + 0.6 = 0.6625.
void EntityManager::Shadow::applyBlend()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    D3DCAPS9 caps;
    if (SUCCEEDED(device->GetDeviceCaps(&caps)) && (caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND)) {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_DESTALPHA);
        device->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    } else {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    }
    device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(0, alpha, alpha, alpha));
}

// ---- ShadowManager

EntityManager::ShadowManager::ShadowManager(D3D::Device::SwapChain* owner)
    : view(owner), visible(64), visibleCount(0), strength(1.0f), root(nullptr)
{
}

// The tree does not own its shadows, so deleting it only clears their node and element pointers.
EntityManager::ShadowManager::~ShadowManager()
{
    delete root;
    root = nullptr;
}

void EntityManager::ShadowManager::setStrength(float value)
{
    strength = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

void EntityManager::ShadowManager::update()
{
    TRACE_HERE();
    // The list is refilled on each update; entries beyond visibleCount are left over from earlier
    // frames and must not be read.
    visibleCount = 0;
    const Camera* camera = currentCamera(view);
    if (!camera || !root)
        return;
    auto updateShadow = [](Shadow* shadow) { shadow->update(); };
    Shadow::Octree::drawVisible(root, false, camera->worldFrustum, updateShadow);
    const DirectionalLight* light = D3D::Device::currentLight ? D3D::Device::currentLight : (view ? &view->light : nullptr);
    if (!light)
        return;
    // Kept apart from the walk above because aim may move a shadow to another node, which unlinks
    // list elements and deletes emptied nodes that the walk could still be using.
    for (int i = 0; i < visibleCount; ++i) {
        Shadow* shadow = *visible.at(i);
        LightWatch& watch = shadow->lightWatch;
        // For unit vectors this compares 1 - cosine with the threshold: a light turned from
        // (0,1,0) to (0.6,0.8,0) gives 0.2, which passes a threshold of 0.1. The direction is
        // stored only on a re-aim, so small turns add up.
        if (!(watch.directionThreshold < 1.0f - vec3d::dot(watch.direction, light->direction)))
            continue;
        watch.direction = light->direction;
        shadow->aim();
        // A detached shadow needs no image yet; update draws it on attachment, using the new aim.
        if (shadow->attached) {
            shadow->renderImage(false);
            shadow->storeImage();
        }
    }
}

// Created on first use. Returns null when memory runs out, and the next call tries again.
EntityManager::ShadowManager* EntityManager::getShadowManager()
{
    if (!shadowManager)
        shadowManager = new (std::nothrow) ShadowManager(view);
    return shadowManager;
}
