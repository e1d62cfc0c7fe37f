// The room's projections on walls and floor: per projection the frustum cut with each wall,
// clipped to the wall's outline, drawn over the wall's own texture.
#include "rooms/RoomMesh.h"

#include "render/CoreDeviceBindings.h"
#include "render/SwapChain.h"
#include "render/TextureProjLight.h"

#include <algorithm>

namespace {

// The outward planes (surface order) that bound each wall.
const int kNeighbours[5][4] = {{2, 3, 4, 5}, {2, 3, 4, 5}, {0, 1, 4, 5}, {0, 1, 4, 5}, {0, 1, 3, 2}};

// Turns a projection into a light only when isLight() vouches for the downcast; callers read null
// as "not a light" and take the plain path.
LightProj* asLight(TextureProj* projection)
{
    return projection->isLight() ? static_cast<LightProj*>(projection) : nullptr;
}

// Null gives false, so a plain projection is handled like a spot light: one frustum serves all
// five walls.
bool isOmnidirectional(const LightProj* light)
{
    return light && light->kind != TextureProj::kindSpot;
}

// The wall texture's own coordinate of a point (surface order).
void wallTexCoords(int wall, const vec3d& p, const bbox3d& b, float& u, float& v)
{
    // These sizes are divisors, so the room box must have a non-zero extent on every axis.
    const float sx = b.max.x - b.min.x, sy = b.max.y - b.min.y, sz = b.max.z - b.min.z;
    // Walls 0 and 2 run against their axis, the others along it. With y from 0 to 20 and p.y at 5,
    // wall 0 gets u = 0.75 and wall 1 gets 0.25. The default case covers walls 3 and 4.
    switch (wall) {
    case 0: u = (b.max.y - p.y) / sy; break;
    case 1: u = (p.y - b.min.y) / sy; break;
    case 2: u = (b.max.x - p.x) / sx; break;
    default: u = (p.x - b.min.x) / sx; break;
    }
    // Wall 4 lies flat, so v comes from y, falling from 1 at min.y to 0 at max.y; the upright
    // walls take their height, 0 at min.z.
    v = wall == 4 ? (b.max.y - p.y) / sy : (p.z - b.min.z) / sz;
}

} // namespace

Room::Mesh::TexProjInfo::TexProjInfo(TextureProj* p) : projection(p), indices(32), indexCount(0) {}

// Rebuilds all five polygons from nothing. Each build appends to the shared points and indices, so
// both counts must be reset before the loop or old geometry would be drawn again.
void Room::Mesh::TexProjInfo::update(const Mesh& mesh)
{
    const LightProj* light = asLight(projection);
    // Turns a distance into alpha steps: an inverseRange of 0.02 gives 5.1 per unit. Zero for a
    // plain projection keeps its vertices at full alpha.
    const float fade = light ? 255.0f * light->inverseRange : 0.0f;
    const bool orthographic = projection->projection.isOrthographic();
    shared.count = 0;
    indexCount = 0;
    for (int w = 0; w < 5; ++w) {
        polys[w].wall = w;
        polys[w].build(*this, mesh, fade, orthographic);
    }
}

// Cuts the frustum with the wall plane, clips the result and stores it twice: as shared indexed
// points for plain projections and as full vertices for lights. An early return leaves count at 0,
// and the drawing code then skips the wall.
void Room::Mesh::TexProjInfo::Poly::build(TexProjInfo& info, const Mesh& mesh, float fade, bool orthographic)
{
    clip.count = 0;
    count = 0;
    const LightProj* light = asLight(info.projection);
    const plane3d& wallPlane = mesh.getInwardPlane(wall);
    plane3d fadePlane;
    const plane3d* back;
    // Such a light has no single direction, so each wall gets its own frustum: a frame at the
    // light facing the wall is inverted into a view matrix and multiplied by the light's
    // projection. The matrix stays in the polygon because drawLightProjection needs it again.
    if (isOmnidirectional(light)) {
        vec3d out;
        vec3d::negated(out, wallPlane.normal);
        lightPosition = light->getPosition();
        matrix3d placement;
        placement.setFrameFromDirection(out);
        placement.m41 = lightPosition.x;
        placement.m42 = lightPosition.y;
        placement.m43 = lightPosition.z;
        matrix.setRigidInverse(placement);
        matrix3d viewProjection;
        viewProjection.multiply(matrix, light->projection);
        ViewFrustrum::extractFromMatrix(viewProjection, frustum);
        // This plane runs through the light parallel to the wall, so every point of the wall has
        // the same distance and fades alike.
        fadePlane.set(out, lightPosition);
        back = &frustum.planes[1];
    } else {
        frustum = info.projection->frustum;
        // Plane 0 serves both as the clip limit and as the start of the fade, so alpha varies over
        // a wall that is not parallel to it.
        fadePlane = frustum.planes[0];
        back = &frustum.planes[0];
    }
    if (!ViewFrustrum::intersectPlane(frustum, wallPlane, clip, orthographic))
        return;
    // The outward planes below cut away what lies beyond the walls; the frustum plane faces the
    // other way and must be flipped to keep the part in front of it.
    clip.clipByPlane(back->flipped(), 0);
    for (int k = 0; k < 4; ++k)
        clip.clipByPlane(mesh.getOutwardPlane(kNeighbours[wall][k]), 0);
    if (clip.count < 1)
        return;

    // Taken before this wall's points are appended, so the fan's indices start at its own first
    // point. If the walls so far gave 4 points, this fan starts at index 4.
    const int base = info.shared.count;
    int position = info.indexCount;
    buildFan(position, info.indices, clip.count, base);
    info.indexCount = position;
    vec3d normal;
    vec3d::negated(normal, wallPlane.normal);
    const bbox3d& box = mesh.getBoundingBox();
    for (int i = 0; i < clip.count; ++i) {
        const vec3d& p = clip.points.getData()[i];
        Vertex* vertex = vertices.at(i);
        // The vertex, the shared point and the polygon's own point are stored in step; when one
        // cannot be stored, the copying stops.
        if (!vertex || !info.shared.append(p) || !append(p))
            break;
        vertex->position = p;
        vertex->normal = normal;
        // At a fade of 5.1 a point 10 units away gets 51, hence alpha 204. Beyond the range the
        // clamp gives 255 and alpha 0; behind the plane it gives 0 and alpha 255.
        const float faded = std::min(255.0f, std::max(0.0f, fadePlane.distanceTo(p) * fade));
        vertex->diffuse = Color::ColorARGB(int(255.0f - faded), 0, 0, 0);
        wallTexCoords(wall, p, box, vertex->u, vertex->v);
    }
}

// The list takes the new entry over only when append succeeds, otherwise it is deleted here. No
// polygons are cut yet; renderTexProjs does that when the projection is marked as changed.
void Room::Mesh::addTexProj(TextureProj* projection)
{
    TexProjInfo* info = new (std::nothrow) TexProjInfo(projection);
    if (info && !projections.append(info))
        delete info;
}

void Room::Mesh::removeTexProj(TextureProj* projection)
{
    // Projections are matched by pointer. The loop must end after the removal, since node may not
    // be used again; a projection added twice loses one entry per call.
    for (auto* node = projections.getHead(); node; node = node->next)
        if (node->element->projection == projection) {
            node->remove(true);
            return;
        }
}

void Room::Mesh::renderTexProjs(D3D::Device::SwapChain* renderView, const matrix3d& viewMatrix)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    for (auto* node = projections.getHead(); node; node = node->next) {
        TexProjInfo& info = *node->element;
        TextureProj* projection = info.projection;
        if (projection->disabled)
            continue;
        LightProj* light = asLight(projection);
        // The shadow map has to be ready before drawLightProjection binds its result, and it is
        // rendered before the states are captured for this projection.
        if (light)
            light->shadowMap.render(renderView);
        // Capture() saves the current values of the block's states before sharedApply overwrites
        // them; applying sharedCapture after the draw brings them back.
        if (TextureProj::sharedCapture && TextureProj::sharedApply) {
            TextureProj::sharedCapture->Capture();
            TextureProj::sharedApply->Apply();
        }
        if (projection->changed)
            info.update(*this);
        matrix3d identity;
        D3D::setTransform(identity, D3DTS_WORLD);
        // The polygons lie exactly in the wall planes, where a depth test would flicker, so they
        // rely on being drawn after the walls. Without culling, the winding left by the clipping
        // does not matter.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        if (light) {
            // Lights draw wall by wall because each wall brings its own texture. Other projections
            // need only positions, so all walls go out in one indexed call, with three indices to
            // a triangle.
            drawLightProjection(info, viewMatrix);
        } else if (info.indexCount >= 3) {
            projection->updateMatrix(identity);
            projection->apply();
            device->SetFVF(D3DFVF_XYZ);
            device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(info.shared.count), UINT(info.indexCount / 3),
                                           info.indices.getData(), D3DFMT_INDEX16, info.shared.points.getData(),
                                           sizeof(vec3d));
            projection->restoreStates();
        }
        if (TextureProj::sharedCapture)
            TextureProj::sharedCapture->Apply();
        // These are fixed values, not the ones found on entry, so callers must expect depth
        // testing, depth writes and CCW culling to be on afterwards.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    }
}

void Room::Mesh::drawLightProjection(TexProjInfo& info, const matrix3d& viewMatrix)
{
    IDirect3DDevice9* device = D3D::Device::device;
    LightProj* light = static_cast<LightProj*>(info.projection);
    const bool omni = isOmnidirectional(light);
    matrix3d identity;
    device->SetFVF(kFvf);
    // The qualified call runs the base version even if LightProj overrides it. For the other kinds
    // the matrix depends on the wall and is set in the loop below.
    if (!omni)
        light->TextureProj::updateMatrix(identity);
    light->apply();

    const float i = light->intensity;
    // Up to 0.5 the wall texture, tinted by the light's colour, is scaled by alpha over three
    // stages. Above that, a fourth stage is needed to blend towards the light's own picture, which
    // moves the shadow lookup from stage 2 to 3.
    const bool low = i <= 0.5f;
    const DWORD s = low ? 2 : 3;
    const D3DTRANSFORMSTATETYPE shadowTransform = D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + s);
    const bool shadowed = light->shadowMap.getMode() != ShadowMap::modeOff;
    light->shadowMap.bindResult(s);
    if (omni) {
        light->shadowMap.setCubeLookupTransform(shadowTransform, viewMatrix);
        // A cube map is looked up by direction and needs no divide; the spot's flat map needs the
        // projective divide by the fourth coordinate.
        device->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4);
    } else {
        D3D::setTransform(light->appliedMatrix, shadowTransform);
        device->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
    }
    // The lookup coordinates are generated from the camera-space position, so the stage's matrix
    // must start from camera space, not world space.
    device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // With shadows off, the stage passes the alpha of the stage before through, so the texture
    // bound there has no effect.
    const DWORD shadowAlpha = shadowed ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
    const Color& c = light->colour;
    if (low) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(2, D3DTSS_ALPHAOP, shadowAlpha);
        // Intensity 0 to 0.5 fills the alpha byte: 0.25 gives 127, 0.5 gives 255.
        device->SetRenderState(D3DRS_TEXTUREFACTOR, Color::ColorARGB(uint8_t(i * 510.0f), c.r, c.g, c.b).toARGB());
    } else {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(3, D3DTSS_ALPHAOP, shadowAlpha);
        // The factor's alpha weighs the wall texture against the light's picture and falls as
        // intensity rises: 0.57 gives 255 - 35 = 220, and 1.0 gives 0, the picture alone.
        device->SetRenderState(D3DRS_TEXTUREFACTOR,
                               Color::ColorARGB(255 - uint8_t((i - 0.5f) * 510.0f), c.r, c.g, c.b).toARGB());
    }
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);

    for (int k = 0; k < 5; ++k) {
        TexProjInfo::Poly& poly = info.polys[k];
        if (omni) {
            matrix3d placement, inverseView, stage;
            // Inverting the matrix kept by build() gives back the light's frame for this wall,
            // from which the light's texture matrix is made.
            placement.setRigidInverse(poly.matrix);
            light->updateMatrixFrom(placement, identity);
            inverseView.setInverseOf(viewMatrix);
            // Goes from camera space back to world space first, then into the light's texture
            // space; the order of the factors matters.
            stage.multiply(inverseView, light->textureMatrix);
            D3D::setTransform(stage, D3DTS_TEXTURE0);
        }
        const Surface& surface = surfaces[k];
        surface.applySampler(1);
        surface.texture.bind(1);
        D3D::setTransform(surface.textureMatrix, D3DTS_TEXTURE1);
        // A fan of n points holds n - 2 triangles, so fewer than 3 points draw nothing.
        if (poly.count > 2)
            device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, UINT(poly.count - 2), poly.vertices.getData(), sizeof(Vertex));
    }

    device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    light->restoreStates();

    // Puts the stages back to fixed values. Stages 2 and 3 are both reset because either may have
    // held the shadow map; a state newly set above needs its reset here too.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 2);
    device->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(2, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 3);
    device->SetTextureStageState(3, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(3, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(3, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    for (DWORD stage = 0; stage < 4; ++stage)
        device->SetTexture(stage, nullptr);
}
