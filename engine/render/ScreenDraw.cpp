// The screen quad, the alpha border, spheres, crosses and sphere rectangles.
#include "render/ScreenDraw.h"

#include "core/BoundingBox2d.h"
#include "core/BoundingSphere.h"
#include "core/CrashTrace.h"
#include "core/Material.h"
#include "core/Matrix.h"
#include "render/CoreDeviceBindings.h"
#include "render/Device.h"
#include "render/SwapChain.h"

#include <cmath>

// Draws simple shapes from stack arrays with DrawPrimitiveUP and works out the screen rectangle of
// a sphere. The border, sphere and cross switch the first texture stage to the constant texture
// factor, draw, and then write fixed values back instead of the states they found, so a caller
// with other settings has to set them again. drawScreenQuad sets only the vertex format and leaves
// texture and states to its caller. sphereScreenRect draws nothing; it projects four corners and
// takes their bounds.
TRACE_FILE(L"render/ScreenDraw.cpp");

namespace D3D {

namespace {

// Matches D3DFVF_XYZRHW, positions already in pixels. The device reads the array as raw 16-byte
// vertices, so order and size of the members must fit the format.
struct ScreenVertex
{
    float x, y, z, rhw;
};

// Position first, then the one texture coordinate pair, as D3DFVF_XYZRHW | D3DFVF_TEX1 lays them
// out.
struct TexturedScreenVertex
{
    float x, y, z, rhw;
    float u, v;
};

// The layout of D3DFVF_XYZ | D3DFVF_NORMAL, 24 bytes.
struct NormalVertex
{
    float x, y, z;
    float nx, ny, nz;
};

const float kPi = 3.14159265358979f;

} // namespace

void Device::drawScreenQuad(int width, int height, int textureWidth, int textureHeight, float z)
{
    IDirect3DDevice9* d = d3dDevice;
    if (!d)
        return;
    // Half a texel of shift: a 256 texel wide texture gives 0.5 / 256 = 0.001953125, so u runs
    // from there to 1.001953125. A size of 0 gives no shift instead of a division by zero.
    float u = textureWidth > 0 ? 0.5f / static_cast<float>(textureWidth) : 0.0f;
    float v = textureHeight > 0 ? 0.5f / static_cast<float>(textureHeight) : 0.0f;
    float right = static_cast<float>(width) + 0.5f;
    float bottom = static_cast<float>(height) + 0.5f;
    // A strip needs its corners in zigzag order; the two triangles share the edge from top right
    // to bottom left.
    TexturedScreenVertex quad[4] = {
        {-0.5f, -0.5f, z, 1.0f, u, v},
        {right, -0.5f, z, 1.0f, u + 1.0f, v},
        {-0.5f, bottom, z, 1.0f, u, v + 1.0f},
        {right, bottom, z, 1.0f, u + 1.0f, v + 1.0f},
    };
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex));
}

void fillBorderAlpha(int width, int height, int alpha)
{
    IDirect3DDevice9* d = Device::device;
    if (!d)
        return;
    // Colour and alpha both come from the texture factor, so a bound texture has no effect. With
    // depth off nothing can hide the lines, and the write mask lets only alpha through.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_ALPHA);
    // Only the low eight bits count: 128 gives 0x80000000, and 256 would give 0. The cast comes
    // before the shift to keep it unsigned.
    d->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(alpha & 0xff) << 24);
    // For a 4 x 3 target the strip runs (0, 0), (3, 0), (3, 2), (0, 2), (0, -1).
    float w = static_cast<float>(width);
    float h = static_cast<float>(height);
    // Through the border pixels' centres (Direct3D 9 puts them on whole coordinates); the last
    // line runs one pixel further, as a strip leaves out its last pixel.
    ScreenVertex strip[5] = {
        {0.0f, 0.0f, 0.0f, 1.0f},
        {w - 1.0f, 0.0f, 0.0f, 1.0f},
        {w - 1.0f, h - 1.0f, 0.0f, 1.0f},
        {0.0f, h - 1.0f, 0.0f, 1.0f},
        {0.0f, -1.0f, 0.0f, 1.0f},
    };
    d->SetFVF(D3DFVF_XYZRHW);
    d->DrawPrimitiveUP(D3DPT_LINESTRIP, 4, strip, sizeof(ScreenVertex));
    // The alpha operation stays at SELECTARG1 and reads the texture again, the same stage settings
    // that drawSphere and drawCross leave.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                  D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
}

void drawSphere(const matrix3d& matrix, bool solid, Color colour)
{
    TRACE_HERE();
    IDirect3DDevice9* d = Device::device;
    if (!d)
        return;
    const int bands = 16;
    const int segments = 16;
    // Point of the unit sphere at band edge i (0..16) and segment edge j (0..16).
    auto point = [](int i, int j) {
        // theta runs from pole to pole along y, phi once around. i = 8, j = 4 makes both a quarter
        // turn and gives about (0, 0, 1). On a unit sphere about the origin the normal equals the
        // position, hence the repeated terms.
        float theta = static_cast<float>(i) * kPi / 16.0f;
        float phi = static_cast<float>(j) * kPi / 8.0f;
        return NormalVertex{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi),
                            std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
    };

    setTransform(matrix, D3DTS_WORLD);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    if (solid) {
        // 16 * 16 * 6 = 1536 vertices of 24 bytes take 36864 bytes of stack; finer bands or
        // segments raise this quickly.
        NormalVertex triangles[bands * segments * 6];
        int n = 0;
        for (int i = 0; i < bands; ++i) {
            for (int j = 0; j < segments; ++j) {
                // At the poles two of the four corners fall together, so one triangle of the patch
                // has no area there.
                NormalVertex a = point(i, j), b = point(i, j + 1), c = point(i + 1, j + 1), e = point(i + 1, j);
                // The patch as a fan a, b, c, e.
                triangles[n++] = a;
                triangles[n++] = b;
                triangles[n++] = c;
                triangles[n++] = a;
                triangles[n++] = c;
                triangles[n++] = e;
            }
        }
        setOnDevice(Material());
        // Multiplies the constant colour by the diffuse colour, which is where lighting and the
        // normals come in.
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, bands * segments * 2, triangles, sizeof(NormalVertex));
    } else {
        vec3d lines[bands * segments * 4];
        int n = 0;
        for (int i = 0; i < bands; ++i) {
            for (int j = 0; j < segments; ++j) {
                // Each patch draws just its edges at i and j; its neighbours draw the other two.
                // The last band needs no closing ring, because its lower edge is the pole.
                NormalVertex a = point(i, j), b = point(i, j + 1), c = point(i + 1, j);
                // The patch's two-segment strip c, a, b.
                lines[n++] = vec3d(c.x, c.y, c.z);
                lines[n++] = vec3d(a.x, a.y, a.z);
                lines[n++] = vec3d(a.x, a.y, a.z);
                lines[n++] = vec3d(b.x, b.y, b.z);
            }
        }
        // These vertices have no normals, so the constant colour is used unshaded.
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetFVF(D3DFVF_XYZ);
        d->DrawPrimitiveUP(D3DPT_LINELIST, bands * segments * 2, lines, sizeof(vec3d));
    }
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

void drawCross(float x, float y, Color colour, float halfLength)
{
    IDirect3DDevice9* d = Device::device;
    if (!d)
        return;
    // floor also rounds negative values down, so the cross does not jump at 0. With x = 10.7 and
    // halfLength 3, the line runs from 7 to 13 and the centre is 10.
    float left = std::floor(x - halfLength), right = std::floor(x + halfLength);
    float top = std::floor(y - halfLength), bottom = std::floor(y + halfLength);
    float cx = std::floor(x), cy = std::floor(y);
    ScreenVertex lines[4] = {
        {left, cy, 0.0f, 1.0f},
        {right, cy, 0.0f, 1.0f},
        {cx, top, 0.0f, 1.0f},
        {cx, bottom, 0.0f, 1.0f},
    };
    // Read once, so that fog is switched off and on again on the same view.
    Device::SwapChain* view = Device::currentView;
    if (view)
        view->disableFog(false);
    // An opaque colour leaves the blend state alone; any other turns blending on for the draw and
    // off afterwards.
    bool blend = colour.a != 255;
    if (blend)
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    d->SetFVF(D3DFVF_XYZRHW);
    d->DrawPrimitiveUP(D3DPT_LINELIST, 2, lines, sizeof(ScreenVertex));
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    if (blend)
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    if (view)
        view->enableFog();
}

void sphereScreenRect(const vec3d* corners, const matrix3d& viewProjection, const bsphere3d& sphere, bbox2d& out)
{
    vec3d made[4];
    if (!corners) {
        matrix3d inverseView;
        const matrix3d* view = getDevice()->getView();
        if (view)
            inverseView.setInverseOf(*view);
        // With row vectors, the fourth row of the inverse view matrix holds the eye's position.
        vec3d eye = inverseView.getRow(4);
        vec3d sight;
        vec3d::minus(sight, sphere.center, eye);
        sight.normalize();
        vec3d u, v;
        // u and v span the plane across the line of sight: sight along z gives u along x and v
        // along y. Looking straight up or down makes the product with the y axis zero, so the x
        // axis takes its place.
        vec3d::cross(u, vec3d(0.0f, 1.0f, 0.0f), sight);
        if (u.isZero())
            vec3d::cross(u, vec3d(1.0f, 0.0f, 0.0f), sight);
        u.normalize();
        vec3d::cross(v, sight, u);
        v.normalize();
        // Scaled only now, because v is built from the unit-length u.
        u.scale(sphere.radius);
        v.scale(sphere.radius);
        // Bit 0 of k picks the sign of u and bit 1 that of v: k = 0 is +u +v, k = 3 is -u -v. The
        // square has sides of twice the radius.
        for (int k = 0; k < 4; ++k) {
            made[k] = sphere.center;
            made[k].addAssign((k & 1) ? vec3d(-u.x, -u.y, -u.z) : u);
            made[k].addAssign((k & 2) ? vec3d(-v.x, -v.y, -v.z) : v);
        }
        corners = made;
    }
    for (int k = 0; k < 4; ++k) {
        const vec3d& p = corners[k];
        // The point is a row vector with an implied fourth component of 1; the projected depth is
        // not needed.
        float x = p.x * viewProjection.m11 + p.y * viewProjection.m21 + p.z * viewProjection.m31 + viewProjection.m41;
        float y = p.x * viewProjection.m12 + p.y * viewProjection.m22 + p.z * viewProjection.m32 + viewProjection.m42;
        float w = p.x * viewProjection.m14 + p.y * viewProjection.m24 + p.z * viewProjection.m34 + viewProjection.m44;
        if (w == 0.0f)
            w = 1e-6f;
        // Maps -1..1 to 0..1 and turns y over: x / w = 0.5 gives 0.75, y / w = 0.5 gives 0.25.
        // Nothing is clamped, so corners off the screen give values outside 0..1.
        float sx = (x / w + 1.0f) * 0.5f;
        float sy = 1.0f - (y / w + 1.0f) * 0.5f;
        // The first corner sets both bounds, so whatever out held before has no influence.
        if (k == 0) {
            out.min = vec2d(sx, sy);
            out.max = vec2d(sx, sy);
        } else {
            if (sx < out.min.x)
                out.min.x = sx;
            if (sy < out.min.y)
                out.min.y = sy;
            if (sx > out.max.x)
                out.max.x = sx;
            if (sy > out.max.y)
                out.max.y = sy;
        }
    }
    // The middle of the rectangle, which under perspective need not be the projected centre of the
    // sphere.
    out.center = vec2d((out.min.x + out.max.x) * 0.5f, (out.min.y + out.max.y) * 0.5f);
}

} // namespace D3D
