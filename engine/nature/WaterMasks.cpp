// The water's render-to-texture parts: the mirrored sky and sun, an area's reflection of the
// scene faded toward the sky with distance, and an area's alpha texture from the water depth.
#include "nature/WaterManager.h"

#include "nature/HorizonLod.h"
#include "nature/Meadow.h"
#include "nature/ParticleSystem.h"
#include "nature/Sky.h"
#include "nature/Terrain.h"
#include "nature/Way.h"
#include "render/RenderTexture.h"
#include "render/ViewSun.h"
#include "scene/EntityManager.h"
#include "scene/SpriteManager.h"

#include <algorithm>
#include <cmath>

namespace Water {

namespace {

// Passes that set a world matrix end with this, so that following draws in world coordinates are
// not displaced.
void setWorldIdentity(IDirect3DDevice9* d3d)
{
    const matrix3d identity;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
}

// Swaps the device's two cull modes and sets the new first one.
void swapCull(IDirect3DDevice9* d3d)
{
    // The swap changes the device's own default as well as the current state, so calls must come
    // in pairs; an odd one would leave later draws culling the wrong faces.
    D3D::Device* device = D3D::getDevice();
    device->swapCullModes();
    d3d->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(device->defaultCullMode));
}

// Any render mask bit marks a pass that is not the view's own.
const int kMaskedPass = 1;

} // namespace

SkyMask::SkyMask() : sky(nullptr), sun(nullptr)
{
    // The mirror plane is y = 0 whatever the water level; render places the sky to suit, so one
    // sky texture serves all areas.
    plane3d horizontal;
    horizontal.setNormalDistance(vec3d(0.0f, 1.0f, 0.0f), 0.0f);
    mirror.setReflection(horizontal);
}

void SkyMask::render(D3D::Device::SwapChain* view)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    D3D::Device* device = D3D::getDevice();
    Camera& camera = view->camera;
    matrix3d mirroredView;
    // The mirror comes before the camera's view, so the world is flipped first and then seen by
    // the unchanged camera. The local frustum is mirrored to match and must be put back, because
    // the camera belongs to the view.
    mirroredView.multiply(mirror, camera.view);
    device->pushView(&mirroredView);
    const ViewFrustrum savedLocal = camera.localFrustum;
    ViewFrustrum::transform(mirror, camera.localFrustum);
    // Mirroring reverses the winding of triangles, so the cull mode is swapped for the duration of
    // the pass.
    swapCull(d3d);
    device->renderMask = kMaskedPass;
    if (sky && view->pushRenderTexture(sky, nullptr)) {
        // The sky is centred at the camera's mirror image: a camera at height 15 gives -15, which
        // the mirrored view turns back to 15. The sky thus stays around the viewer.
        mirroredCamera.m41 = camera.position.x;
        mirroredCamera.m42 = -camera.position.y;
        mirroredCamera.m43 = camera.position.z;
        d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&mirroredCamera));
        if (view->sky) {
            // The sky object also serves the normal view, so its own matrix is put back right
            // after the draw.
            const matrix3d own = view->sky->world;
            view->sky->world = mirroredCamera;
            view->sky->render();
            view->sky->world = own;
        }
        view->popRenderTarget();
    }
    if (sun && view->pushRenderTexture(sun, nullptr)) {
        // Cleared to black because the water adds this texture to its colour; where there is no
        // glow it then changes nothing.
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        if (view->sun)
            view->sun->drawGlow(*view, false);
        view->popRenderTarget();
    }
    device->renderMask = 0;
    swapCull(d3d);
    camera.localFrustum = savedLocal;
    device->popView();
    setWorldIdentity(d3d);
}

ReflectionMask::ReflectionMask(Area* owner) : area(owner), reflection(nullptr), current(nullptr), outlineCount(0) {}

void ReflectionMask::init()
{
    const RenderTexture* sky = WaterManager::instance().skyMask.sky;
    reflection = nullptr;
    if (sky) {
        reflection = RenderTexture::acquire(kKey, sky->width, nullptr, sky->height, D3DFMT_A8R8G8B8, false, true);
        // A texture without a surface to draw into is given back. With reflection null, render
        // falls back to the sky texture.
        if (reflection && !reflection->targetSurface) {
            RenderTexture::remove(reflection, nullptr);
            reflection = nullptr;
        }
    }
    current = WaterManager::instance().skyMask.sky;
    // The plane is y - level = 0, hence the negative distance.
    waterPlane.setNormalDistance(vec3d(0.0f, 1.0f, 0.0f), -area->level);
    // This plane lies 0.8 under the surface, at y = 9.2 for level 10. renderScene clips the
    // terrain with it, so the ground continues a little below the shoreline in the reflection.
    clipPlane.setNormalDistance(vec3d(0.0f, 1.0f, 0.0f), 0.8f - area->level);
    reflectionMatrix.setReflection(waterPlane);
    // The outline restarts at 0, so building an area again does not append its points twice. The
    // points are taken in stored order as the corners of one polygon.
    outline.count = 0;
    for (int i = 0; i < area->pointCount; ++i) {
        const vec2d& p = area->points.getData()[i];
        outline.append(vec3d(p.x, area->level, p.y));
    }
    outlineCount = outline.count;
}

void ReflectionMask::render(D3D::Device::SwapChain* view, float distance)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    RenderTexture* sky = WaterManager::instance().skyMask.sky;
    const float range = area->fadeRange;
    // Both distance and fadeRange are squared. Beyond the range the scene is not drawn at all and
    // the area projects the plain sky.
    if (distance > range || !reflection) {
        current = sky;
        return;
    }
    // The weight of the scene against the sky falls linearly with the squared distance: with range
    // 400, distance 100 and maximum 255 it is 0.75 x 255 = 191.
    const int b = std::clamp(static_cast<int>((1.0f - distance / range) * area->maxReflectionAlpha), 0, 255);
    if (!view->pushRenderTexture(reflection, nullptr)) {
        current = sky;
        return;
    }
    // Copies the bound textures over the whole target. Depth is off so that the quad neither fails
    // the test nor hides what is drawn later; point filtering keeps texels unblurred, and linear
    // filtering is set again afterwards.
    auto screenQuad = [&]() {
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d3d->SetRenderState(D3DRS_ZENABLE, FALSE);
        for (DWORD s = 0; s < 2; ++s) {
            d3d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            d3d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        }
        D3D::getDevice()->drawScreenQuad(reflection->width, reflection->height, reflection->width, reflection->height,
                                         0.0f);
        for (DWORD s = 0; s < 2; ++s) {
            d3d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            d3d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        }
        d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    };
    // At full weight no blend is needed: the sky is laid down as background and the scene is drawn
    // over it.
    if (b > 254) {
        d3d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        if (sky) {
            // Fog would tint the copied sky, so it is off for the quad and on again before the
            // scene.
            view->disableFog(false);
            sky->getTexture()->bind(0);
            d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            screenQuad();
            d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            view->enableFog();
        }
        renderScene(view);
    } else {
        // Alpha 0 marks pixels the scene does not touch. The blend below gives them the sky alone,
        // so the red does not show.
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(0, 255, 0, 0), 1.0f, 0);
        renderScene(view);
        // reflection x a + sky x (1 - a), a = reflection alpha x b / 255.
        d3d->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(b) << 24);
        reflection->getTexture()->bind(0);
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // Stage 0 passes on the colour and scales its alpha by b; stage 1 uses that alpha as the
        // blend weight.
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        if (sky)
            sky->getTexture()->bind(1);
        // The first argument gets the weight a and the second 1 - a, so the reflection must be
        // CURRENT and the sky TEXTURE; exchanged, the fade would run backwards.
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
        d3d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        d3d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
        d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        d3d->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d3d->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        screenQuad();
        d3d->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        d3d->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }
    view->popRenderTarget();
    current = reflection;
}

void ReflectionMask::renderScene(D3D::Device::SwapChain* view)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    D3D::Device* device = D3D::getDevice();
    Camera& camera = view->camera;
    matrix3d reflectedView;
    // The scene is mirrored about this area's level, not about y = 0 as for the sky.
    reflectedView.multiply(reflectionMatrix, camera.view);
    device->pushView(&reflectedView);
    const ViewFrustrum savedWorld = camera.worldFrustum;
    // The frustum from the camera through the outline's edges, then mirrored.
    if (outline.count >= 3) {
        // Each plane runs through the camera and one edge of the outline, so only things that can
        // show in the water surface are drawn. With fewer than three corners the camera's own
        // frustum is kept.
        vec3d centre;
        for (int i = 0; i < outline.count; ++i)
            centre.addAssign(*outline.points.at(i));
        centre.scale(1.0f / static_cast<float>(outline.count));
        ViewFrustrum through;
        // Edges beyond maxPlanes get no plane. That only widens the volume, so nothing visible is
        // lost.
        through.count = std::min(outline.count, ViewFrustrum::maxPlanes);
        for (int i = 0; i < through.count; ++i) {
            vec3d a, b, normal;
            vec3d::minus(a, *outline.points.at(i), camera.position);
            // The modulo uses the full outline count, so the last edge closes the polygon back to
            // corner 0.
            vec3d::minus(b, *outline.points.at((i + 1) % outline.count), camera.position);
            vec3d::cross(normal, a, b).normalize();
            plane3d& plane = through.planes[i];
            plane.setNormalPoint(normal, camera.position);
            // The outline may run either way round, so a normal that has the centre behind it is
            // turned over.
            if (plane.classifyPoint(centre, kPlaneTolerance) == Relation::Behind)
                plane.setNormalPoint(normal.scale(-1.0f), camera.position);
        }
        // Mirroring moves the tip of the volume to the camera's mirror image: for camera height 15
        // and level 10 it lies at 5 and opens upwards through the water.
        ViewFrustrum::transform(reflectionMatrix, through);
        camera.worldFrustum = through;
    }
    // Without a clip plane, ground below the water level would appear in the mirrored picture in
    // front of what should be reflected.
    device->pushClipPlane(clipPlane);
    swapCull(d3d);
    device->renderMask = kMaskedPass;
    Terrain& terrain = Terrain::instance();
    if (terrain.hasPatches()) {
        // The level limits belong to the shared terrain object and must return to 0 and 5 before
        // another view draws it.
        terrain.minLevel = 3;
        terrain.maxLevel = 5;
        terrain.draw(view, 0);
        terrain.minLevel = 0;
        terrain.maxLevel = 5;
    }
    device->popClipPlane();
    // Everything after the terrain is cut exactly at the water level.
    device->pushClipPlane(waterPlane);
    if (view->entities)
        view->entities->render(false, true, false);
    Way::instance().render(0);
    if (view->meadow)
        view->meadow->render(0);
    if (view->horizon)
        view->horizon->render();
    SpriteManager::renderList(view->sprites);
    // Particles write colour only. The alpha left by the solid objects is the weight the fade in
    // render reads, and it must not change here.
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE,
                        D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
    if (view->particles)
        view->particles->render(0);
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The callback still runs with the mirrored view, the clip plane and the render mask in force.
    if (WaterManager::afterReflection)
        WaterManager::afterReflection();
    device->renderMask = 0;
    swapCull(d3d);
    device->popClipPlane();
    camera.worldFrustum = savedWorld;
    device->popView();
    setWorldIdentity(d3d);
}

void AreaTools::makeAlphaTexture(Area& area)
{
    const float boxWidth = area.box.getSizeX(), boxDepth = area.box.getSizeZ();
    // One texel covers about two world units: a box of 300 by 200 gives 150 x 100. The old texture
    // is released before the size check, so an area of unsuitable size ends up with none.
    const int width = static_cast<int>(boxWidth / 2.0f), height = static_cast<int>(boxDepth / 2.0f);
    area.alphaTexture.release();
    if (width < 2 || height < 2 || width > 4096 || height > 4096)
        return;
    // The managed pool lets Direct3D keep a system copy, so the texture survives a device reset
    // without a hook.
    area.alphaTexture.create(L"AlphaTex", width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9* texture = area.alphaTexture.isEmpty() ? nullptr : area.alphaTexture.getD3DTexture();
    D3DLOCKED_RECT locked;
    if (!texture || FAILED(texture->LockRect(0, &locked, nullptr, 0)))
        return;
    const float stepX = boxWidth / width, stepZ = boxDepth / height;
    Terrain& terrain = Terrain::instance();
    for (int r = 0; r < height; ++r) {
        // Pitch is the row length in bytes and may exceed width x 4, so each row is addressed
        // through it.
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + r * locked.Pitch);
        for (int c = 0; c < width; ++c) {
            const float x = area.box.min.x + c * stepX;
            const float z = area.box.min.z + r * stepZ - area.macroSize;
            // The added 1 lets the water fade out on ground up to one unit above its level.
            const float d = area.level - terrain.getHeight(x, z, 3) + 1.0f;
            int alpha = 0;
            if (d >= 0.0f) {
                // With level 10, ground 6 and factor 100, d is 5 and the root gives 223; a maximum
                // of 200 in colour[3] caps it. The root makes alpha rise quickly in the shallows
                // and slowly in deep water.
                const float scaled = std::sqrt(d) * area.depthAlphaFactor;
                alpha = scaled >= static_cast<float>(area.colour[3]) ? area.colour[3] : static_cast<int>(scaled);
                alpha = std::max(0, alpha);
            }
            row[c] = (static_cast<uint32_t>(alpha) << 24) | (static_cast<uint32_t>(area.colour[2]) << 16) |
                     (static_cast<uint32_t>(area.colour[1]) << 8) | area.colour[0];
        }
    }
    texture->UnlockRect(0);
}

} // namespace Water
