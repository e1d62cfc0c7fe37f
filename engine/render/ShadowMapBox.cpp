// The box pass of shadow maps: a volume from the light around an object's grown box, and,
// when another caster lies in it, a mark in the map's alpha where the box is seen.
#include "render/ShadowMap.h"

#include "core/CrashTrace.h"
#include "render/EnvMap.h"
#include "render/FrameStatistics.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"
#include "render/TextureProjLight.h"

#include <algorithm>
#include <cmath>

// Marks in a shadow map's alpha channel the part of an object's box that the light sees, once
// another caster is found between them. markBox builds the grown corners and a matching matrix,
// buildBoxVolume turns the corners into six planes, and the caster count in that volume decides
// whether anything is drawn. Then, for the flat target or each cube face, computeBoxRect finds the
// area that drawBoxMark clears and redraws. The pass needs the depth left by the map's own render,
// so it belongs after it.
TRACE_FILE(L"render/ShadowMapBox.cpp");

namespace {

// Corner order: bit 0 along the first axis, bit 1 the second, bit 2 the third.
const uint16_t kBoxIndices[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                  2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};

// Slack that keeps a corner lying on a plane from falling outside through rounding.
const float kPointTolerance = 0.001f;

// Moves the plane back along its normal until every corner lies on its inner side.
void enclose(plane3d& plane, const vec3d* corners)
{
    // Starting from the plane's own distance means it can only move outward. With distance 5 and
    // the lowest corner at 3 it goes to 2.999; with all corners at 6 or more it stays at 5.
    float lowest = plane.distance;
    for (int i = 0; i < 8; ++i)
        lowest = std::min(lowest, vec3d::dot(plane.normal, corners[i]) - kPointTolerance);
    if (lowest < plane.distance)
        plane.setNormalDistance(plane.normal, lowest);
}

} // namespace

bool ShadowMap::buildBoxVolume(const vec3d* corners, ViewFrustrum& volume) const
{
    const vec3d lightPosition = light->getPosition();
    plane3d nearPlane;
    // A spot light with a full frustum lends its own near plane. Otherwise the plane goes through
    // the light, across the third row of its local matrix.
    if (layout == layoutFlat && light->frustum.count >= 6) {
        nearPlane = light->frustum.planes[0];
    } else {
        nearPlane.setNormalPoint(light->local.getRow(3), lightPosition);
    }
    // Far plane: facing back through the corner farthest along the near normal, pushed back.
    float farthest = vec3d::dot(nearPlane.normal, corners[0]);
    for (int i = 1; i < 8; ++i)
        farthest = std::max(farthest, vec3d::dot(nearPlane.normal, corners[i]));
    // The near plane's reference point: the foot of the origin on it.
    vec3d nearPoint;
    vec3d::scaled(nearPoint, nearPlane.normal, nearPlane.distance);
    vec3d farPoint;
    vec3d::scaled(farPoint, nearPlane.normal, farthest + planeBias);
    plane3d farPlane;
    // The normal is reversed so that the inside lies toward the light. With a near plane at z = 1
    // facing +z, the farthest corner at z = 9 and planeBias 2, the far plane sits at z = 11 facing
    // -z, and the near point is 10 inside it.
    farPlane.setNormalPoint(vec3d(-nearPlane.normal.x, -nearPlane.normal.y, -nearPlane.normal.z), farPoint);

    volume.planes[0] = nearPlane;
    volume.planes[1] = farPlane;
    if (layout == layoutFlat && light->frustum.count >= 6) {
        for (int i = 2; i < 6; ++i)
            volume.planes[i] = light->frustum.planes[i];
    } else {
        // Planes through the light, across the direction to corner 0.
        vec3d axis;
        vec3d::minus(axis, corners[0], lightPosition);
        // A light sitting on corner 0 gives no direction to normalize, so the light's own row
        // stands in. The limit is a squared length, that is a distance of 1e-6.
        if (vec3d::dot(axis, axis) < 1e-12f)
            axis = light->local.getRow(3);
        axis.normalize();
        matrix3d frame;
        frame.setFrameFromDirection(axis);
        const vec3d u = frame.getRow(1), v = frame.getRow(2);
        // Planes 2 and 4 start as one plane facing both ways, and so do 3 and 5, which leaves a
        // volume without width. The enclose calls below push them apart until the box fits.
        volume.planes[2].setNormalPoint(u, lightPosition);
        volume.planes[3].setNormalPoint(v, lightPosition);
        volume.planes[4].setNormalPoint(vec3d(-u.x, -u.y, -u.z), lightPosition);
        volume.planes[5].setNormalPoint(vec3d(-v.x, -v.y, -v.z), lightPosition);
    }
    // This works on the copies in volume, so the light's own frustum is not widened.
    for (int i = 2; i < 6; ++i)
        enclose(volume.planes[i], corners);
    volume.count = 6;
    return farPlane.distanceTo(nearPoint) > 0.1f;
}

void ShadowMap::computeBoxRect(const vec3d* corners, const matrix3d& viewProjection)
{
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 8; ++i) {
        const vec3d& p = corners[i];
        const matrix3d& m = viewProjection;
        float w = p.x * m.m14 + p.y * m.m24 + p.z * m.m34 + m.m44;
        // Keeps the division defined for a corner level with the light.
        if (std::fabs(w) < 1e-6f)
            w = 1e-6f;
        // Clip space -1..1 becomes pixels 0..sizeF: at size 256, x = 0 lands on 128. y is flipped
        // because pixel rows count downward, so y = 1 lands on 0.
        const float x = ((p.x * m.m11 + p.y * m.m21 + p.z * m.m31 + m.m41) / w + 1.0f) * 0.5f * sizeF;
        const float y = (1.0f - ((p.x * m.m12 + p.y * m.m22 + p.z * m.m32 + m.m42) / w + 1.0f) * 0.5f) * sizeF;
        // The first corner seeds all four limits; otherwise the initial zeros would stretch the
        // rectangle to the map's corner.
        if (i == 0 || x < minX)
            minX = x;
        if (i == 0 || x > maxX)
            maxX = x;
        if (i == 0 || y < minY)
            minY = y;
        if (i == 0 || y > maxY)
            maxY = y;
    }
    // Top left, top right, bottom left, bottom right is the order in which a triangle strip covers
    // the rectangle with two triangles.
    const float xs[4] = {minX, maxX, minX, maxX}, ys[4] = {minY, minY, maxY, maxY};
    for (int i = 0; i < 4; ++i) {
        boxRect[i].x = xs[i];
        boxRect[i].y = ys[i];
        boxRect[i].z = 0.0f;
        boxRect[i].rhw = 1.0f;
    }
}

void ShadowMap::drawBoxMark(const matrix3d& faceViewMatrix)
{
    IDirect3DDevice9* device = D3D::Device::device;
    D3D::Device* engine = D3D::getDevice();
    engine->pushView(&faceViewMatrix);
    // Depth and colour writes are held back so that the casters' picture survives and later boxes
    // meet the same depth.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_ALPHA);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    // Factor 0 makes the rectangle write alpha 0 over the area around the box. Its corners are
    // already in pixels, so the view and projection do not affect it.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
    device->SetFVF(D3DFVF_XYZRHW);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, boxRect, sizeof(RectVertex));
    // Now the box itself writes alpha 255 where it passes the depth test. Pixels hidden behind a
    // caster keep the 0 from the rectangle.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000);
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&boxMatrix));
    // The box of edge 2 around the origin, placed by boxMatrix.
    vec3d cube[8];
    for (int i = 0; i < 8; ++i)
        cube[i].set((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    device->SetFVF(D3DFVF_XYZ);
    // With culling off the winding of the faces does not matter, even if a world matrix mirrors
    // the box.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    if (SUCCEEDED(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 8, 12, kBoxIndices, D3DFMT_INDEX16, cube,
                                                 sizeof(vec3d))))
        D3D::FrameStatistics::add(12);
    device->SetRenderState(D3DRS_CULLMODE, DWORD(engine->defaultCullMode));
    // 15 is the sum of the four channel bits 1, 2, 4 and 8. The texture factor stays at opaque
    // black and stage 0's alpha operation at SELECTARG1.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    engine->popView();
}

void ShadowMap::markBox(const BoxObject& object, D3D::Device::SwapChain* view)
{
    TRACE_HERE();
    IDirect3DDevice9* device = D3D::Device::device;
    if (mode == modeOff || !device || !light || !view)
        return;
    const OrientedBox& box = object.box;
    const float h1 = box.half1 + boxBias, h2 = box.half2 + boxBias, h3 = box.half3 + boxBias;
    vec3d corners[8];
    // The bits of i follow the same axis order as the unit box in drawBoxMark: corner 5 is +h1,
    // -h2, +h3.
    for (int i = 0; i < 8; ++i) {
        vec3d p = box.center;
        vec3d step;
        p.addAssign(vec3d::scaled(step, box.axis1, (i & 1) ? h1 : -h1));
        p.addAssign(vec3d::scaled(step, box.axis2, (i & 2) ? h2 : -h2));
        p.addAssign(vec3d::scaled(step, box.axis3, (i & 4) ? h3 : -h3));
        if (object.world)
            p.transformBy(*object.world);
        corners[i] = p;
    }
    // The rows are the grown half axes and the centre, so unit corner (1, -1, 1) lands on centre +
    // axis1 * h1 - axis2 * h2 + axis3 * h3, the same point as corners[5] before the world matrix.
    // Both must grow by the same amounts, or the rectangle would not fit the box.
    boxMatrix.set(box.axis1.x * h1, box.axis1.y * h1, box.axis1.z * h1, 0, box.axis2.x * h2, box.axis2.y * h2,
                  box.axis2.z * h2, 0, box.axis3.x * h3, box.axis3.y * h3, box.axis3.z * h3, 0, box.center.x,
                  box.center.y, box.center.z, 1);
    if (object.world)
        boxMatrix.multiplyAssign(*object.world);

    ViewFrustrum volume;
    // The count is skipped when the volume is too shallow. The last argument is null because
    // movement does not matter here.
    boxShadowed = buildBoxVolume(corners, volume)
                  && sceneCalls.countCasters(view, volume, object.world ? nullptr : object.entity, nullptr) > 0;
    if (!boxShadowed)
        return;
    D3D::Device* engine = D3D::getDevice();
    if (layout == layoutCube) {
        for (int face = 0; face < 6; ++face) {
            IDirect3DSurface9* target = cubeFace(face);
            if (!target)
                continue;
            const matrix3d faceMatrix = faceView(face);
            // Pairs the face with the depth surface its casters were drawn into, so the box is
            // tested against them.
            if (view->pushRenderTarget(target, depthSurfaces[face])) {
                engine->pushProjection(&EnvMap::cubeProjection());
                matrix3d viewProjection;
                // The view comes first in the product because points are multiplied as rows from
                // the left.
                computeBoxRect(corners, viewProjection.multiply(faceMatrix, EnvMap::cubeProjection()));
                drawBoxMark(faceMatrix);
                engine->popProjection();
                view->popRenderTarget();
            }
            target->Release();
        }
    } else if (renderTexture && view->pushRenderTexture(renderTexture, depthSurfaces[0])) {
        engine->pushProjection(&light->projection);
        matrix3d viewProjection;
        computeBoxRect(corners, viewProjection.multiply(light->view, light->projection));
        drawBoxMark(light->view);
        engine->popProjection();
        view->popRenderTarget();
    }
}
