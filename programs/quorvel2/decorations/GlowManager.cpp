// The window's glow: handles, the flat silhouettes into the glow texture, the smoothing and
// the additive overlay inside the glowing objects' screen rectangles.
#include "decorations/GlowManager.h"

#include "decorations/DecorationWindow.h"

#include "core/Timer.h"
#include "render/Device.h"
#include "render/GpuSmooth.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"
#include "scene/Entity.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <d3d9.h>

#include <math.h>
#include <new>

namespace {

// Turns the list of glowing objects into a halo drawn over the window's picture. A handle adds or
// removes one entry; the first entry creates the texture and the filter, and the last one to go
// frees them. Each frame, update must run before draw: it renders the flat silhouettes, gathers
// their common screen bounds, smooths the texture and advances the pulse. draw then adds the
// smoothed result inside those bounds and redraws the objects that should stand in front of their
// halo.
const D3DCOLOR glowColour = D3DCOLOR_ARGB(255, 63, 127, 255);
const float twoPi = 6.2831855f;

// The field order must match D3DFVF_XYZRHW | D3DFVF_TEX1: four position floats in pixels, then one
// texture coordinate pair.
struct ScreenVertex
{
    float x, y, z, rhw, u, v;
};

// Draws with whatever view, projection and texture stage states the caller has set; only the world
// matrix and the mesh buffers change here. A part without both buffers is skipped.
void drawSubEntity(IDirect3DDevice9* device, EntityManager::SubEntity* sub)
{
    EntityManager::StoredMesh* stored = sub->getStoredMesh();
    if (!stored || !stored->vertexBuffer || !stored->indexBuffer)
        return;
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(sub->drawMatrix));
    stored->bind();
    stored->drawTriangles();
}

} // namespace

// The entry keeps plain pointers to object and part, and update and draw dereference the object,
// so the handle has to be stopped before the object goes. It also returns 0 when memory runs out.
int GlowManager::Handle::start(EntityManager::Entity* object, EntityManager::SubEntity* part, int32_t flags)
{
    if (node || !manager)
        return 0;
    Entry* entry = new (std::nothrow) Entry{bbox2d(), flags, manager, object, part};
    if (!entry)
        return 0;
    node = manager->entries.append(entry);
    if (!node) {
        delete entry;
        return 0;
    }
    if (manager->window)
        manager->window->wake();
    // Only the step from no entry to one creates the targets; later entries share them.
    if (manager->entryCount() == 1)
        manager->createTargets();
    return 1;
}

// Harmless to call twice, as the destructor may do after an explicit stop: the cleared node ends
// the second call at once.
void GlowManager::Handle::stop()
{
    if (!node)
        return;
    node->remove(true);
    node = nullptr;
    if (manager->entryCount() == 0)
        manager->releaseAll();
}

// Null widens the glow to the whole entity. Without a running glow the call changes nothing.
void GlowManager::Handle::setPart(EntityManager::SubEntity* part)
{
    if (node)
        node->element->part = part;
}

int32_t GlowManager::Handle::getFlags() const
{
    return node ? node->element->flags : 0;
}

// halfTexel is half a texel of the glow texture, 0.5 / 256 = 0.001953125, so it has to change
// together with textureSize.
GlowManager::GlowManager(DecorationWindow* owner)
    : window(owner), target(nullptr), smoother(nullptr), halfTexel(0.001953125f), phase(0.0f)
{
}

GlowManager::~GlowManager()
{
    releaseAll();
}

// One of the two existing already counts as set up, so nothing is created again before releaseAll
// has cleared both.
void GlowManager::createTargets()
{
    if (target || smoother)
        return;
    target = RenderTexture::acquire(-1, textureSize, nullptr, textureSize, D3DFMT_A8R8G8B8, false, true);
    smoother = new (std::nothrow) GpuSmooth(D3DFMT_A16B16G16R16F);
    if (smoother)
        smoother->setup(intvec2d(textureSize, textureSize), 0, 0, 1, 2.0f, -1, -1);
}

void GlowManager::releaseAll()
{
    if (target) {
        RenderTexture::List& list = RenderTexture::getList();
        // The texture is looked up by its pointer in the shared list. The loop stops right after
        // the removal because n must not be followed any further.
        for (RenderTexture::List::Node* n = list.getHead(); n; n = n->next)
            if (n->element == target) {
                n->remove(true);
                break;
            }
        target = nullptr;
    }
    if (smoother) {
        smoother->release();
        delete smoother;
        smoother = nullptr;
    }
    // The entries belong to their handles; the list only forgets them.
    while (SCList<Entry>::Node* n = entries.getHead())
        n->unlink();
}

// For a pulsing entry, phase 0 gives 0.5, a quarter turn gives 1 and three quarters give 0.
float GlowManager::pulseFactor(int32_t flags) const
{
    return (flags & 1) ? (sinf(phase) + 1.0f) * 0.5f : 1.0f;
}

// Bounds from 0.4 to 0.6 become 0.373 to 0.627. The result is not clamped, so near the view's edge
// it can fall below 0 or exceed 1.
void GlowManager::overlayRect(float& left, float& top, float& right, float& bottom) const
{
    left = bounds.min.x - margin;
    top = bounds.min.y - margin;
    right = bounds.max.x + margin;
    bottom = bounds.max.y + margin;
}

// An early return leaves the phase and the bounds as they were in the last completed update.
void GlowManager::update()
{
    D3D::Device::SwapChain* view = window ? window->getSwapChain() : nullptr;
    IDirect3DDevice9* device = D3D::Device::device;
    if (!smoother || !target || !entries.getHead() || !view || !device)
        return;
    if (!view->pushRenderTexture(target, nullptr))
        return;
    const Camera& camera = view->camera;
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&camera.projection));
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&camera.view));
    // Clearing to black matters for the overlay: black adds nothing to the scene where no
    // silhouette lies.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    matrix3d identity;
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    device->BeginScene();
    if (view->entities)
        view->entities->renderShadowCasters(camera.worldFrustum, nullptr);
    // From here the pixel colour comes from the texture factor alone, so textures and lighting do
    // not show in the silhouettes.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    bool first = true;
    for (SCList<Entry>::Node* n = entries.getHead(); n; n = n->next) {
        Entry& entry = *n->element;
        // Despite its name the member is a sphere. Its screen rectangle comes from a square
        // through its centre that faces the camera.
        const bsphere3d& sphere = entry.object->worldOrientedBox;
        const vec3d& side = camera.right;
        const vec3d& up = camera.up;
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        // Bit 0 of k picks the side and bit 1 the up direction, so 0 to 3 visit the four corners;
        // k = 3 is centre + side x radius + up x radius.
        for (int k = 0; k < 4; ++k) {
            vec3d corner = sphere.center, offset;
            vec3d::scaled(offset, side, (k & 1) ? sphere.radius : -sphere.radius);
            corner.addAssign(offset);
            vec3d::scaled(offset, up, (k & 2) ? sphere.radius : -sphere.radius);
            corner.addAssign(offset);
            // project gives fractions of the view already (y downward).
            corner.project(camera.viewProjection);
            const float x = corner.x, y = corner.y;
            minX = fminf(minX, x);
            maxX = fmaxf(maxX, x);
            minY = fminf(minY, y);
            maxY = fmaxf(maxY, y);
        }
        entry.screenBox.min.set(minX, minY);
        entry.screenBox.max.set(maxX, maxY);
        float f = pulseFactor(entry.flags);
        // A pulse changes from frame to frame and so needs the next one soon; a steady glow makes
        // no such request.
        if (entry.flags & 1)
            window->requestShortWait();
        // The pulse scales the colour, not the alpha: a factor of 0.5 gives 31, 63, 127.
        device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(255, int(63 * f), int(127 * f), int(255 * f)));
        if (entry.part) {
            drawSubEntity(device, entry.part);
        } else {
            for (SCList<EntityManager::SubEntity>::Node* s = entry.object->subEntities.getHead(); s; s = s->next)
                drawSubEntity(device, s->element);
        }
        // The first entry replaces last frame's bounds instead of joining them, so the rectangle
        // can shrink again.
        if (first) {
            bounds.min = entry.screenBox.min;
            bounds.max = entry.screenBox.max;
            first = false;
        } else {
            bounds.min.set(fminf(bounds.min.x, entry.screenBox.min.x), fminf(bounds.min.y, entry.screenBox.min.y));
            bounds.max.set(fmaxf(bounds.max.x, entry.screenBox.max.x), fmaxf(bounds.max.y, entry.screenBox.max.y));
        }
    }
    // Back to texture times diffuse, the state that later drawing expects.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->EndScene();
    // The texture has to stop being the render target before the smoother can read it.
    view->popRenderTarget();
    smoother->apply(target->getTexture(), 0, false, false, 0, *view);
    // All pulsing entries share this phase and beat together. At a frame factor of 1 a full cycle
    // takes about 48 frames (6.28 / 0.13).
    phase += 0.13f * Timer::frameFactor.load();
    if (phase > twoPi)
        phase -= twoPi;
}

// The glow texture covers the whole view, so the same fractions serve as screen position and as
// texture coordinates.
void GlowManager::draw()
{
    D3D::Device::SwapChain* view = window ? window->getSwapChain() : nullptr;
    IDirect3DDevice9* device = D3D::Device::device;
    if (!entries.getHead() || !smoother || !view || !device)
        return;
    float left, top, right, bottom;
    overlayRect(left, top, right, bottom);
    const float w = float(view->currentTarget().width), h = float(view->currentTarget().height);
    // Corners in strip order: top left, top right, bottom left, bottom right. Direct3D 9 puts
    // pixel centres on whole coordinates but texel centres halfway, hence the half texel on u and
    // v.
    const ScreenVertex quad[4] = {
        {left * w, top * h, 0.0f, 1.0f, left + halfTexel, top + halfTexel},
        {right * w, top * h, 0.0f, 1.0f, right + halfTexel, top + halfTexel},
        {left * w, bottom * h, 0.0f, 1.0f, left + halfTexel, bottom + halfTexel},
        {right * w, bottom * h, 0.0f, 1.0f, right + halfTexel, bottom + halfTexel},
    };
    // Fog is the one state read and put back as found; the others are set to fixed values after
    // the quad.
    DWORD fog = FALSE;
    device->GetRenderState(D3DRS_FOGENABLE, &fog);
    smoother->bindResult(0);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    // Adding the texture to itself doubles it, capped at 1, and the blend weighs that with alpha
    // 130 / 255, about 0.51. A channel of 0.4 thus adds about 0.41 to the scene, and no channel
    // adds more than 0.51.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(130, 0, 0, 0));
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // The grown rectangle can reach outside 0 to 1; wrapping would bring in glow from the opposite
    // edge.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    device->SetRenderState(D3DRS_FOGENABLE, fog);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Unbinds the smoothed result, since a texture must not be a source while it is rendered into.
    device->SetTexture(0, nullptr);
    // Without flag 4 the whole object is drawn again, even when only one part glows, so the halo
    // shows around it rather than on it.
    for (SCList<Entry>::Node* n = entries.getHead(); n; n = n->next)
        if (!(n->element->flags & 4))
            n->element->object->drawNow(false, false);
}
