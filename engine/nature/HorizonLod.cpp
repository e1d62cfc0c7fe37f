// The horizon walls: targets and box mesh, the re-render rules, the wall content and drawing.
#include "nature/HorizonLod.h"

#include "core/OrientedBox.h"
#include "core/Timer.h"
#include "nature/Terrain.h"
#include "render/CoreDeviceBindings.h"
#include "render/DeviceBuffers.h"
#include "render/EnvMap.h"
#include "scene/Entity.h"
#include "scene/StaticEntityManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Shows distant scenery as pictures on four walls around the camera, refreshing them when the view
// has shifted enough. update compares the camera with the position kept in wallMatrix, gives
// visible walls a target from a pool of three, and runs renderWall into it while the camera's
// frusta are temporarily replaced. render draws the box with the pictures the walls hold, placed
// by that same wallMatrix. restoreDevice has to build the mesh and targets first, and releasing
// them clears the wall assignments, which are plain pointers into the targets array.
struct WallVertex
{
    float x, y, z, u, v;
};

// Cube faces of the walls: +z, -z, -x, +x.
const int kWallFaces[4] = {4, 5, 1, 0};
// Indexed by wall in the same order as kWallFaces. The y entries are zero, so a wall's centre
// stays at camera height.
const float kWallDirections[4][3] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};

} // namespace

// lastMeasure starts so far away that the first rendering update measures the heights, and
// rerender starts at 1 so that this update does not wait for movement.
HorizonLod::HorizonLod(D3D::Device::SwapChain* owner)
    : view(owner), indexBuffer(nullptr), vertexBuffer(nullptr), vertexCount(16), triangleCount(8),
      wallTargets{nullptr, nullptr, nullptr, nullptr}, radius(500.0f), ratio(0.5f), lowest(0.0f), highest(0.0f),
      lastMeasure(-FLT_MAX, -FLT_MAX, -FLT_MAX), rerender(1), wallRenders(0)
{
    bounds.setCenterSize(vec3d(), vec3d(radius, radius, radius));
    bounds.updateRadius();
}

HorizonLod::~HorizonLod()
{
    releaseResources();
}

// Leaves wallTargets alone; releaseResources clears those pointers itself once the targets are
// released.
void HorizonLod::releaseTarget(Target* target)
{
    if (!target)
        return;
    target->texture.release();
    D3D::releaseInterface(&target->surface);
    D3D::releaseInterface(&target->depth);
}

void HorizonLod::releaseResources()
{
    for (Target& target : targets)
        releaseTarget(&target);
    // A null entry also makes update treat the wall as lacking a picture as soon as it is visible.
    for (Target*& wall : wallTargets)
        wall = nullptr;
    D3D::releaseInterface(&indexBuffer);
    D3D::releaseInterface(&vertexBuffer);
}

void HorizonLod::restoreDevice(float newRadius)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!view)
        return;
    const int width = static_cast<int>(view->presentParameters().BackBufferWidth);
    const int height = static_cast<int>(view->presentParameters().BackBufferHeight);
    // The old resources go first, because overwriting their pointers below would leak the
    // references.
    releaseResources();
    radius = newRadius;
    rerender = 1;
    if (!d3d)
        return;
    const float r = radius;
    // Corners pair with uv by index: corner 0 is at the bottom with v = 1, since v runs downwards.
    // The mesh is a full cube; wallMatrix scales its height, so new heights need no new mesh.
    const float corners[4][4][3] = {{{r, -r, r}, {-r, -r, r}, {-r, r, r}, {r, r, r}},
                                    {{-r, -r, -r}, {r, -r, -r}, {r, r, -r}, {-r, r, -r}},
                                    {{-r, -r, r}, {-r, -r, -r}, {-r, r, -r}, {-r, r, r}},
                                    {{r, -r, -r}, {r, -r, r}, {r, r, r}, {r, r, -r}}};
    const float uv[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    WallVertex vertices[16];
    uint16_t indices[24];
    for (int wall = 0; wall < kWalls; ++wall) {
        for (int c = 0; c < 4; ++c)
            vertices[wall * 4 + c] = {corners[wall][c][0], corners[wall][c][1], corners[wall][c][2], uv[c][0], uv[c][1]};
        const uint16_t k = static_cast<uint16_t>(wall * 4);
        // Both triangles share the diagonal from k to k + 2. Wall 1 has k = 4 and gets 4, 5, 6, 7,
        // 4, 6, stored from index 6, which is why render starts a wall at 6 * wall.
        const uint16_t quad[6] = {k, static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k + 2),
                                  static_cast<uint16_t>(k + 3), k, static_cast<uint16_t>(k + 2)};
        std::copy(quad, quad + 6, indices + wall * 6);
    }
    vertexBuffer = D3D::createFilledVertexBuffer(16, vertices, sizeof(WallVertex), D3DFVF_XYZ | D3DFVF_TEX1);
    indexBuffer = D3D::createFilledIndexBuffer(24, indices);
    if (width < 1 || height < 1)
        return;
    for (Target& target : targets) {
        if (!target.texture.isEmpty())
            continue;
        // The format needs its alpha channel: it records which pixels of the wall are covered.
        // Default-pool resources must be released before a Direct3D 9 device can be reset.
        target.texture.create(L"HLODRT", width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
        IDirect3DTexture9* texture = target.texture.isEmpty() ? nullptr : target.texture.getD3DTexture();
        if (!texture || FAILED(texture->GetSurfaceLevel(0, &target.surface)))
            target.surface = nullptr;
        // A failed surface is left null, and update then passes over this target instead of
        // drawing into it.
        if (FAILED(d3d->CreateDepthStencilSurface(static_cast<UINT>(width), static_cast<UINT>(height), D3DFMT_D24S8,
                                                  D3DMULTISAMPLE_NONE, 0, FALSE, &target.depth, nullptr)))
            target.depth = nullptr;
    }
}

void HorizonLod::getWallBox(int wall, const vec3d& camera, bbox3d& box) const
{
    const float* d = kWallDirections[wall];
    const vec3d centre(camera.x + d[0] * radius, camera.y, camera.z + d[2] * radius);
    const float halfY = radius * ratio;
    // The box is flat: walls 0 and 1 extend along x, walls 2 and 3 along z, with no thickness on
    // the other axis.
    const float halfX = wall < 2 ? radius : 0.0f;
    const float halfZ = wall < 2 ? 0.0f : radius;
    box.min.set(centre.x - halfX, centre.y - halfY, centre.z - halfZ);
    box.max.set(centre.x + halfX, centre.y + halfY, centre.z + halfZ);
    box.updateCenter();
    box.updateRadius();
}

bool HorizonLod::wallVisible(int wall, const ViewFrustrum& frustum, const vec3d& camera) const
{
    bbox3d box;
    getWallBox(wall, camera, box);
    return ViewFrustrum::testBox(box, frustum) != Relation::Outside;
}

// Starts both heights anew on each call, then extends them over the entities that the box query
// returns.
void HorizonLod::measureHeights(const vec3d& camera)
{
    lowest = FLT_MAX;
    highest = -FLT_MAX;
    if (!view || !view->staticEntities)
        return;
    bbox3d area;
    area.min.set(camera.x - radius, camera.y - radius, camera.z - radius);
    area.max.set(camera.x + radius, camera.y + radius, camera.z + radius);
    area.updateCenter();
    area.updateRadius();
    OrientedBox box;
    box.setFromBBox(area);
    StaticEntityManager::EntityList list;
    view->staticEntities->collectInBox(box, list);
    for (int i = 0; i < list.count; ++i) {
        StaticEntity* entity = *list.items.at(i);
        StaticEntityManager::Type* type = entity->getType();
        // Only entities the far drawing can show count.
        if (!type || !type->farEntity)
            continue;
        matrix3d placement;
        entity->getMatrix(placement);
        OrientedBox local, placed;
        local.setFromBBox(type->farEntity->localBox);
        local.half1 = type->farEntity->localBox.getSizeX() * 0.5f;
        local.half2 = type->farEntity->localBox.getSizeY() * 0.5f;
        local.half3 = type->farEntity->localBox.getSizeZ() * 0.5f;
        local.transform(placed, placement);
        bbox3d world;
        // The placed box may be tilted, so its axis-aligned bounds are what give the true lowest
        // and highest y.
        world.setFromOBB(placed);
        lowest = std::min(lowest, world.min.y);
        highest = std::max(highest, world.max.y);
    }
}

void HorizonLod::update()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!view || !d3d)
        return;
    Camera& camera = view->camera;
    // The translation of wallMatrix is the camera position of the last wall rendering, so small
    // moves add up until a threshold is passed.
    const vec3d last(wallMatrix.m41, wallMatrix.m42, wallMatrix.m43);
    vec3d moved;
    vec3d::minus(moved, camera.position, last);
    const float dx = std::fabs(vec3d::dot(moved, camera.right));
    const float dy = std::fabs(vec3d::dot(moved, camera.up));
    const float dz = std::fabs(vec3d::dot(moved, camera.forward));
    const float t = 0.8f * radius;
    bool need = rerender != 0;
    // Sideways and forward drift is tested on every twelfth frame, or at once beyond about 28
    // units (the root of 800); vertical drift is tested each frame. With radius 1150, t is 920 and
    // the limits are about 14.7 sideways, 16.6 forward and 6.0 vertically.
    if (Timer::frameCounter % 12 == 0 || vec3d::distanceSquared(camera.position, last) > 800.0f)
        need = need || dx > t * 0.016f || dz > t * 0.018f || dy > t * 0.0065f;
    else
        need = need || dy > t * 0.0065f;
    for (int wall = 0; wall < kWalls && !need; ++wall)
        if (!wallTargets[wall] && wallVisible(wall, camera.worldFrustum, camera.position))
            need = true;
    if (!need)
        return;

    // The loop below overwrites both frusta of the shared camera for each wall, so they are kept
    // here and put back at the end.
    const ViewFrustrum savedLocal = camera.localFrustum;
    const ViewFrustrum savedWorld = camera.worldFrustum;
    const vec3d p = camera.position;
    // Measuring queries the scene, so it is repeated only after a horizontal move of a tenth of
    // the radius, 115 units at radius 1150.
    if (std::fabs(p.x - lastMeasure.x) > 0.1f * radius || std::fabs(p.z - lastMeasure.z) > 0.1f * radius) {
        measureHeights(p);
        lastMeasure = p;
    }
    // Makes the walls just high enough for the measured entities. With radius 1150, camera y 100,
    // lowest 20 and highest 330, the larger distance is 230 and the ratio 0.2, so a wall reaches
    // 230 units up and down.
    ratio = std::max(std::fabs(p.y - lowest), std::fabs(p.y - highest)) / radius;
    wallMatrix = matrix3d();
    wallMatrix.m22 = ratio;
    wallMatrix.m41 = p.x;
    wallMatrix.m42 = p.y;
    wallMatrix.m43 = p.z;
    matrix3d projection = EnvMap::cubeProjection();
    // The picture is stretched by the inverse of the wall's height scale, so the two cancel when
    // the wall is drawn. Ratio 0.2 makes m22 five times larger.
    projection.m22 /= ratio;
    bounds.min.set(p.x - radius / 2, p.y - radius / 2, p.z - radius / 2);
    bounds.max.set(p.x + radius / 2, p.y + radius / 2, p.z + radius / 2);
    bounds.updateCenter();
    bounds.updateRadius();

    bool visible[kWalls];
    // Walls out of view give up their targets before the next loop hands any out; otherwise a
    // newly visible wall could find the pool used up.
    for (int wall = 0; wall < kWalls; ++wall) {
        visible[wall] = wallVisible(wall, savedWorld, p);
        if (!visible[wall])
            wallTargets[wall] = nullptr;
    }
    for (int wall = 0; wall < kWalls; ++wall) {
        if (!visible[wall])
            continue;
        if (!wallTargets[wall]) {
            for (Target& target : targets) {
                // Takes the first target that no wall holds. A wall that already has one keeps it
                // and redraws into it.
                if (std::find(wallTargets, wallTargets + kWalls, &target) == wallTargets + kWalls) {
                    wallTargets[wall] = &target;
                    break;
                }
            }
            if (!wallTargets[wall])
                continue;
        }
        Target* target = wallTargets[wall];
        if (!target->surface || !target->depth)
            continue;
        const matrix3d& face = EnvMap::cubeFaceView(kWallFaces[wall]);
        matrix3d local;
        local.multiply(face, projection);
        ViewFrustrum::extractFromMatrix(local, camera.localFrustum);
        matrix3d placedView = face;
        // The translation is the negated camera position expressed in the face's axes, so the
        // camera maps to the origin of view space.
        placedView.m41 = -(p.x * face.m11 + p.y * face.m21 + p.z * face.m31);
        placedView.m42 = -(p.x * face.m12 + p.y * face.m22 + p.z * face.m32);
        placedView.m43 = -(p.x * face.m13 + p.y * face.m23 + p.z * face.m33);
        matrix3d viewProjection;
        viewProjection.multiply(placedView, projection);
        ViewFrustrum::extractFromMatrix(viewProjection, camera.worldFrustum);
        // Nothing nearer than the bounds' radius is drawn.
        plane3d& nearPlane = camera.worldFrustum.planes[0];
        vec3d through;
        vec3d::plus(through, p, vec3d::scaled(through, nearPlane.normal, bounds.radius));
        nearPlane.setNormalPoint(nearPlane.normal, through);

        // Nothing has been pushed when this fails, so skipping the wall keeps the push and pop
        // calls balanced.
        if (!view->pushRenderTarget(target->surface, target->depth))
            continue;
        D3D::Device* device = D3D::getDevice();
        device->pushProjection(&projection);
        device->pushView(&placedView);
        view->applyFog();
        D3D::apply(view->light);
        // Direct3D 9 scenes cannot nest, so update has to run outside any open scene.
        d3d->BeginScene();
        renderWall();
        d3d->EndScene();
        device->popView();
        device->popProjection();
        view->popRenderTarget();
        ++wallRenders;
    }
    camera.localFrustum = savedLocal;
    camera.worldFrustum = savedWorld;
    rerender = 0;
}

void HorizonLod::renderWall()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    const Camera& camera = view->camera;
    // Grey, or the fog colour where the view uses fog.
    const float f = camera.fogEnabled ? 1.0f : 0.0f;
    // Without fog f is 0 and each channel becomes 102. With fog the low byte is used: 0xC0D0E0
    // shifted right by 16 gives 0xC0, so red is 192.
    auto mix = [f](uint32_t fog) { return static_cast<int>(102.0f * (1.0f - f) + static_cast<float>(fog & 0xFF) * f); };
    const int r = mix(camera.fogColor >> 16), g = mix(camera.fogColor >> 8), b = mix(camera.fogColor);
    // Clearing to alpha 0 leaves pixels without an entity transparent when the wall is blended.
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, D3DCOLOR_ARGB(0, r, g, b), 1.0f, 0);
    // The terrain writes depth but no colour: it hides entities behind it without appearing in the
    // picture itself.
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    Terrain& terrain = Terrain::instance();
    if (terrain.hasPatches()) {
        terrain.minLevel = 5;
        terrain.maxLevel = 5;
    }
    terrain.draw(view, 0);
    // The level range is put back to the fixed values 0 to 5, not to whatever it was before.
    if (terrain.hasPatches()) {
        terrain.minLevel = 0;
        terrain.maxLevel = 5;
    }
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    if (view->staticEntities) {
        const plane3d& nearPlane = view->camera.worldFrustum.planes[0];
        vec3d through;
        vec3d::plus(through, view->camera.position, vec3d::scaled(through, nearPlane.normal, bounds.radius));
        view->staticEntities->renderFar(through, view->camera);
    }
}

void HorizonLod::render()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!view || !d3d || !vertexBuffer || !indexBuffer)
        return;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&wallMatrix));
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // The walls stand at the radius, so writing their depth would hide things drawn later behind
    // them, even through transparent pixels.
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Fog was applied while the picture was made; leaving it on would fog the wall twice.
    view->disableFog(false);
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3d->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    d3d->SetStreamSource(0, vertexBuffer, 0, sizeof(WallVertex));
    d3d->SetIndices(indexBuffer);
    d3d->SetTexture(1, nullptr);
    d3d->SetTexture(2, nullptr);
    for (int wall = 0; wall < kWalls; ++wall) {
        // Tested again with the current frustum, because the camera may have turned since the
        // pictures were made.
        if (!wallTargets[wall] || !wallVisible(wall, view->camera.worldFrustum, view->camera.position))
            continue;
        wallTargets[wall]->texture.bind(0);
        d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertexCount),
                                  static_cast<UINT>(6 * wall), 2);
    }
    view->enableFog();
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}
