// Immediate-mode debug drawings from user memory.
#include "render/DebugDraw.h"

#include "core/BoundingBox.h"
#include "core/BoundingBox2d.h"
#include "core/CrashTrace.h"
#include "core/LineSegment.h"
#include "core/Material.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/ViewFrustrum.h"
#include "render/CoreDeviceBindings.h"
#include "render/Device.h"
#include "render/SwapChain.h"

// Shapes are worked out on the CPU as small stack arrays and handed to the device's user-memory
// draw calls, so there is no buffer to release or rebuild around a device reset. Both box types
// reduce to eight corners, which go through one edge routine or one solid routine; segments,
// arrows and crosses meet in drawLines. Colour comes from the texture factor, not the vertices.
// Stage-0 states go back to fixed values rather than to those found, so a caller with other
// settings must set them again.
TRACE_FILE(L"render/DebugDraw.cpp");

namespace D3D {

namespace {

struct NormalVertex
{
    vec3d position;
    vec3d normal;
};

struct ScreenVertex
{
    float x, y, z, rhw;
};

// Twelve index pairs. Corners joined by an edge differ in one bit of their number (1 and 5 are 001
// and 101), so the tables depend on the numbering that getCorners uses.
const uint16_t kEdgeIndices[24] = {0, 1, 1, 3, 3, 2, 2, 0, 1, 5, 0, 4, 2, 6, 3, 7, 5, 4, 4, 6, 6, 7, 7, 5};

// Faces by corner, in drawing order, and their normals.
const int kFaceCorners[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 6, 2}, {1, 5, 3, 7}, {1, 0, 5, 4}, {2, 3, 6, 7}};
// Row by row these go with the faces above. Corners 0, 2, 4 and 6, with bit 0 clear, form the +x
// face; bit 1 clear means +y and bit 2 clear +z.
const float kFaceNormals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};

// Colour and alpha from the texture factor; blending when the colour is not opaque.
void beginFactorColour(IDirect3DDevice9* d, Color colour, bool blend)
{
    d->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    // Written for opaque colours too, so that blending left on by earlier code is switched off:
    // alpha 255 writes FALSE, 254 TRUE.
    if (blend)
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, colour.a != 255 ? TRUE : FALSE);
}

// Back to texture colour times diffuse and texture alpha, blending off.
void endFactorColour(IDirect3DDevice9* d)
{
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// Colour from the texture factor, no alpha operation (segments, arrows, crosses, frustums).
void beginLineColour(IDirect3DDevice9* d, Color colour)
{
    d->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Neither this nor beginLineColour writes COLORARG2, so the modulate restored here relies on the
// D3DTA_DIFFUSE that setDefaultStates put there.
void endLineColour(IDirect3DDevice9* d)
{
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

void fogOff()
{
    if (Device::currentView)
        Device::currentView->disableFog(false);
}

void fogBack()
{
    if (Device::currentView)
        Device::currentView->enableFog();
}

// With lightingOff, lighting ends at TRUE whatever it was before, so a caller that had it off must
// turn it off again.
void drawCornerEdges(const vec3d corners[8], Color colour, bool lightingOff)
{
    IDirect3DDevice9* d = Device::device;
    if (!d)
        return;
    fogOff();
    if (lightingOff)
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
    beginFactorColour(d, colour, true);
    d->SetFVF(D3DFVF_XYZ);
    // This call leaves stream 0 and the index buffer unset on the device, so later code must bind
    // its own buffers before drawing from them.
    d->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 8, 12, kEdgeIndices, D3DFMT_INDEX16, corners, sizeof(vec3d));
    endFactorColour(d);
    if (lightingOff)
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
    fogBack();
}

// Uses 24 vertices rather than 8 because three faces meet at a corner and each needs its own
// normal there.
void drawCornerSolid(const vec3d corners[8], Color colour)
{
    IDirect3DDevice9* d = Device::device;
    if (!d)
        return;
    NormalVertex vertices[24];
    uint16_t indices[36];
    for (int face = 0; face < 6; ++face) {
        for (int k = 0; k < 4; ++k) {
            vertices[face * 4 + k].position = corners[kFaceCorners[face][k]];
            vertices[face * 4 + k].normal = vec3d(kFaceNormals[face][0], kFaceNormals[face][1], kFaceNormals[face][2]);
        }
        uint16_t base = static_cast<uint16_t>(face * 4);
        // Two triangles of the same winding share a diagonal. Face 2 has base 8 and yields 8, 9,
        // 10 and 9, 11, 10.
        const uint16_t order[6] = {0, 1, 2, 1, 3, 2};
        for (int k = 0; k < 6; ++k)
            indices[face * 6 + k] = static_cast<uint16_t>(base + order[k]);
    }
    fogOff();
    setOnDevice(Material());
    beginFactorColour(d, colour, true);
    // Must follow beginFactorColour, which selects the factor alone: modulating with diffuse
    // brings in the lighting, while alpha still comes from the factor.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 24, 12, indices, D3DFMT_INDEX16, vertices, sizeof(NormalVertex));
    endFactorColour(d);
    fogBack();
}

void drawLines(const vec3d* points, int lineCount, Color colour)
{
    IDirect3DDevice9* d = Device::device;
    if (!d)
        return;
    beginLineColour(d, colour);
    d->SetFVF(D3DFVF_XYZ);
    d->DrawPrimitiveUP(D3DPT_LINELIST, static_cast<UINT>(lineCount), points, sizeof(vec3d));
    endLineColour(d);
}

} // namespace

void drawEdges(const OrientedBox& box, Color colour)
{
    vec3d corners[8];
    box.getCorners(corners);
    drawCornerEdges(corners, colour, false);
}

void drawEdges(const bbox3d& box, Color colour)
{
    vec3d corners[8];
    box.getCorners(corners);
    drawCornerEdges(corners, colour, true);
}

void drawSolid(const OrientedBox& box, Color colour)
{
    vec3d corners[8];
    box.getCorners(corners);
    drawCornerSolid(corners, colour);
}

void drawSolid(const bbox3d& box, Color colour)
{
    vec3d corners[8];
    box.getCorners(corners);
    drawCornerSolid(corners, colour);
}

void draw(const LineSegment& segment, Color colour)
{
    vec3d points[2] = {segment.start, segment.end};
    drawLines(points, 1, colour);
}

// The shaft uses the direction unnormalised, so its own length scales the arrow. Direction (0, 0,
// 2) with length 3 from the origin gives the tip (0, 0, 6) and h = 0.3 x 3 x 2 = 1.8; the head
// lines end at z = 4.2, 1.8 away from the axis.
void drawArrow(const vec3d& direction, const vec3d& start, float length, Color colour)
{
    if (direction.isZero() || !Device::device)
        return;
    float directionLength = direction.length();
    vec3d tip;
    vec3d::scaled(tip, direction, length);
    tip.addAssign(start);
    vec3d n = direction;
    n.normalize();
    vec3d side1, side2;
    vec3d::cross(side1, vec3d(0.43301287f, 0.43301287f, 0.43301287f), n);
    side1.normalize();
    // Needs no normalising: side1 and n are unit vectors at right angles, so their cross product
    // has length 1 too.
    vec3d::cross(side2, side1, n);
    float h = 0.3f * length * directionLength;
    vec3d back;
    vec3d::scaled(back, n, -h);
    vec3d points[10];
    points[0] = start;
    points[1] = tip;
    const vec3d sides[4] = {side2, side1, vec3d(-side2.x, -side2.y, -side2.z), vec3d(-side1.x, -side1.y, -side1.z)};
    for (int k = 0; k < 4; ++k) {
        points[2 + k * 2] = tip;
        vec3d end;
        vec3d::scaled(end, sides[k], h);
        end.addAssign(tip).addAssign(back);
        points[3 + k * 2] = end;
    }
    // The points are already in world coordinates. The identity stays set afterwards, so a caller
    // with its own world transform has to set it again.
    setTransform(matrix3d(), D3DTS_WORLD);
    drawLines(points, 5, colour);
}

void drawAxisCross(const vec3d& point, Color colour, float size)
{
    vec3d points[6] = {
        vec3d(point.x - size, point.y, point.z), vec3d(point.x + size, point.y, point.z),
        vec3d(point.x, point.y - size, point.z), vec3d(point.x, point.y + size, point.z),
        vec3d(point.x, point.y, point.z - size), vec3d(point.x, point.y, point.z + size),
    };
    drawLines(points, 3, colour);
}

void drawRectangle2d(const bbox2d& box, bool fill, Color outlineColour, Color fillColour, bool outline, float z)
{
    IDirect3DDevice9* d = Device::device;
    if (!d)
        return;
    d->SetFVF(D3DFVF_XYZRHW);
    // ALPHAOP is not set here: the factor's alpha is used because the stage is expected to be at
    // D3DTOP_SELECTARG1, as setDefaultStates leaves it.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    if (fill) {
        ScreenVertex quad[4] = {
            {box.min.x, box.min.y, z, 1.0f},
            {box.max.x, box.min.y, z, 1.0f},
            {box.min.x, box.max.y, z, 1.0f},
            {box.max.x, box.max.y, z, 1.0f},
        };
        d->SetRenderState(D3DRS_TEXTUREFACTOR, fillColour.toARGB());
        if (fillColour.a != 255)
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    }
    if (outline) {
        ScreenVertex strip[5] = {
            {box.min.x, box.min.y, z, 1.0f},
            {box.max.x, box.min.y, z, 1.0f},
            {box.max.x, box.max.y, z, 1.0f},
            {box.min.x, box.max.y, z, 1.0f},
            {box.min.x, box.min.y, z, 1.0f},
        };
        d->SetRenderState(D3DRS_TEXTUREFACTOR, outlineColour.toARGB());
        // Blending turned on for a translucent fill is still on here. With the default blend
        // factors an outline of alpha 255 is unchanged by it: source weight 1, target weight 0.
        if (outlineColour.a != 255)
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->DrawPrimitiveUP(D3DPT_LINESTRIP, 4, strip, sizeof(ScreenVertex));
    }
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// Expects the near plane, the far plane, then the side planes in order around the frustum, because
// neighbours in the array are intersected to find the corners. At least three sides are needed,
// hence the minimum of 5.
void draw(const ViewFrustrum& frustum, Color colour)
{
    TRACE_HERE();
    IDirect3DDevice9* d = Device::device;
    if (!d || frustum.count < 5)
        return;
    const plane3d& nearPlane = frustum.planes[0];
    const plane3d& farPlane = frustum.planes[1];
    int sides = frustum.count - 2;
    d->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetFVF(D3DFVF_XYZ);
    // Side plane i, between neighbours b and a, adds one long, one near and one far edge. With
    // four sides, k = 3 wraps to planes 5, 2 and 3, and the passes give 4 x 3 = 12 edges without
    // repeats.
    for (int k = 0; k < sides; ++k) {
        const plane3d& b = frustum.planes[2 + k];
        const plane3d& i = frustum.planes[2 + (k + 1) % sides];
        const plane3d& a = frustum.planes[2 + (k + 2) % sides];
        vec3d nearBI, farBI, nearIA, farIA;
        bool ok = intersectThreePlanes(nearBI, nearPlane, b, i) && intersectThreePlanes(farBI, farPlane, b, i) &&
                  intersectThreePlanes(nearIA, nearPlane, i, a) && intersectThreePlanes(farIA, farPlane, i, a);
        // Planes that do not meet in one point, such as parallel ones, cost this side's three
        // lines; the other sides are still drawn.
        if (!ok)
            continue;
        vec3d lines[6] = {nearBI, farBI, nearBI, nearIA, farIA, farBI};
        d->DrawPrimitiveUP(D3DPT_LINELIST, 3, lines, sizeof(vec3d));
    }
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

} // namespace D3D
