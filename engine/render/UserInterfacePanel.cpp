// Textured screen panels and screen lines.
#include "render/UserInterfacePanel.h"

#include "core/BoundingBox2d.h"
#include "core/CrashTrace.h"
#include "render/DebugDraw.h"
#include "render/ScreenDraw.h"
#include "render/SwapChain.h"

#include <math.h>

// Places one texture as a pre-transformed quad on the screen and tests the mouse against the
// rectangle it last drew. Panel::draw steps the fade, applies the parent's place, alpha and
// visibility, works out the corners and brackets the draw call with Shader::begin and Shader::end.
// It leaves screenRect and textureOrigin behind, and getRect, getSize and isOpaqueAt read these,
// so they describe the previous draw and an empty rectangle before the first one. drawScreenLine
// is separate but uses the same texture stage 0, so both sides put back the states that the other
// relies on.
TRACE_FILE(L"render/UserInterfacePanel.cpp");

namespace {

// Nearest integer; a fraction of exactly 0.5 goes down.
float roundHalfDown(float v)
{
    // 2.5 gives ceil(2.0) = 2 and 2.6 gives ceil(2.1) = 3, so a panel lying exactly between two
    // pixels lands on the lower one.
    return ceilf(v - 0.5f);
}

// The field order must match the vertex format set in draw (XYZRHW, then one texture coordinate
// pair), because the device reads the array by that format with this struct's size as the stride.
struct PanelVertex
{
    float x, y, z, rhw;
    float u, v;
};

} // namespace

UserInterface::Panel::Shader::Shader() : blend(0), filter(D3DTEXF_LINEAR)
{
    addressU[0] = D3DTADDRESS_CLAMP;
    addressV[0] = D3DTADDRESS_CLAMP;
}

UserInterface::Panel::Shader::~Shader() {}

// The panel's colour, with its faded alpha, reaches the stage through the texture factor, as the
// vertices carry no colour. The colour operation and the first arguments are not set here: the
// result relies on modulate and texture, which drawScreenLine restores after use.
void UserInterface::Panel::Shader::begin(const Color& colour)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, static_cast<DWORD>(filter));
    device->SetSamplerState(0, D3DSAMP_MINFILTER, static_cast<DWORD>(filter));
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, static_cast<DWORD>(addressU[0]));
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, static_cast<DWORD>(addressV[0]));
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
    textures[0].bind(0);
}

// Goes back to fixed defaults, not to the states found by begin, so a caller with other sampler or
// blend settings must set them again after a panel is drawn.
void UserInterface::Panel::Shader::end()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

UserInterface::Panel::Panel(D3D::Device::SwapChain* swapChainArgument, Shader* shaderArgument, int layerArgument,
                            float targetAlphaArgument, float fadeSpeedArgument)
    : Widget(swapChainArgument, targetAlphaArgument, fadeSpeedArgument), shader(shaderArgument), showFrame(0),
      width(0.0f), height(0.0f), parent(nullptr)
{
    // A shader passed in is only pointed to, so it must outlive the panel.
    if (!shader)
        shader = &ownShader;
    crop = {0.0f, 0.0f, 0.0f, 0.0f};
    screenRect = {0, 0, 0, 0};
    D3DSURFACE_DESC desc = shader->textures[0].getLevelDesc(0);
    width = static_cast<float>(desc.Width);
    height = static_cast<float>(desc.Height);
    // Linked last, when size, crop and rectangle are set, so the layer's list does not receive a
    // half-prepared panel.
    insertAt(layerArgument);
}

UserInterface::Widget::Rect UserInterface::Panel::getRect()
{
    return screenRect;
}

intvec2d UserInterface::Panel::getSize()
{
    // This is the drawn size after cropping and rounding, not width and height; a call to setSize
    // shows here after the next draw.
    return intvec2d(screenRect.right - screenRect.left, screenRect.bottom - screenRect.top);
}

void UserInterface::Panel::setSize(float newWidth, float newHeight)
{
    // The texture is stretched to this size. A later setTexture replaces it with the texture's own
    // size, so call setSize afterwards.
    width = newWidth;
    height = newHeight;
}

void UserInterface::Panel::setTexture(const StructTexture* texture)
{
    if (!texture)
        return;
    // The texture goes into the shader, so other panels drawing through the same shader show it
    // too, while only this panel's size follows.
    shader->textures[0].assign(*texture);
    const D3DSURFACE_DESC desc = texture->getLevelDesc(0);
    width = static_cast<float>(desc.Width);
    height = static_cast<float>(desc.Height);
}

bool UserInterface::Panel::isMouseThrough()
{
    if (!userInterface)
        return true;
    return !isOpaqueAt(userInterface->mouse.y, userInterface->mouse.x);
}

bool UserInterface::Panel::isOpaqueAt(int y, int x)
{
    if (x < screenRect.left || x > screenRect.right || y < screenRect.top || y > screenRect.bottom)
        return false;
    const StructTexture& texture = shader->textures[0];
    D3DSURFACE_DESC desc = texture.getLevelDesc(0);
    IDirect3DTexture9* d3dTexture = texture.getD3DTexture();
    // Must precede the clamping below: a width of 0 would clamp tx to -1.
    if (desc.Width == 0 || desc.Height == 0 || !d3dTexture)
        return true;
    D3DLOCKED_RECT locked;
    if (FAILED(d3dTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return true;
    // Measured from where the uncropped texture would begin. With anchor 0.5, width 64 and a
    // quarter cropped off both sides, the drawn left edge is at px - 16 and the origin at px - 32,
    // so tx is 16, the first texel shown.
    int tx = x - textureOrigin.x;
    int ty = y - textureOrigin.y;
    // The right and bottom edges count as inside, so x can lie one past the last texel: 64 on a
    // 64-wide texture becomes 63.
    tx = tx < 0 ? 0 : (tx >= static_cast<int>(desc.Width) ? static_cast<int>(desc.Width) - 1 : tx);
    ty = ty < 0 ? 0 : (ty >= static_cast<int>(desc.Height) ? static_cast<int>(desc.Height) - 1 : ty);
    bool opaque = true;
    // Alpha is the fourth byte of a four-byte texel; with other texel sizes the whole rectangle
    // counts as opaque.
    if (StructTexture::bytesPerTexel(desc.Format) == 4) {
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(ty) * locked.Pitch;
        opaque = row[tx * 4 + 3] != 0;
    }
    d3dTexture->UnlockRect(0);
    return opaque;
}

void UserInterface::Panel::draw()
{
    TRACE_HERE();
    fadeStep();
    // Runs after the fade step, so the parent's alpha and visibility override the panel's own
    // fade. The position is restored at the end, otherwise the parent's offset would add up from
    // frame to frame.
    if (parent) {
        savedPosition = position;
        Rect parentRect = parent->getRect();
        position.x += parentRect.left;
        position.y += parentRect.top;
        colour.a = parent->colour.a;
        visible = parent->visible;
    }

    auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    // Opposite crops are summed: 0.25 left and 0.25 right leave half the width, and a sum of 1 or
    // more leaves nothing.
    const float fx = 1.0f - clamp01(crop.left + crop.right);
    const float fy = 1.0f - clamp01(crop.top + crop.bottom);
    const float drawnWidth = fx * width;
    const float drawnHeight = fy * height;
    const float px = static_cast<float>(position.x);
    const float py = static_cast<float>(position.y);
    // Direct3D 9 puts pixel centres at whole coordinates, so edges lie on halves to map texels
    // onto pixels one to one. For px 100, anchor 0 and width 64, left is 99.5 and right is 163 +
    // 0.5 = 163.5.
    const float left = roundHalfDown(px - anchor.x * drawnWidth) - 0.5f;
    const float top = roundHalfDown(py - anchor.y * drawnHeight) - 0.5f;
    const float right = roundHalfDown(left + drawnWidth) + 0.5f;
    const float bottom = roundHalfDown(top + drawnHeight) + 0.5f;
    textureOrigin = intvec2d(static_cast<int>(px - anchor.x * width), static_cast<int>(py - anchor.y * height));
    drawnOrigin = intvec2d(static_cast<int>(left), static_cast<int>(top));

    // Texture corners: the crop rectangle about its centre, through the stage-0 transform
    // (rows 1 and 2 the axes, row 3 the translation of 2-D coordinates).
    const matrix3d& m = shader->textureMatrices[0];
    // With crop.left 0.25 and crop.right 0 the centre is 0.625 and the half extent 0.375, so u
    // runs from 0.25 to 1. The matrix turns and scales the half extents only, so the texture
    // rotates about the centre of the crop; the translation then moves that centre.
    vec2d c((1.0f - crop.right + crop.left) / 2.0f, (1.0f - crop.bottom + crop.top) / 2.0f);
    const float su = c.x - crop.left;
    const float sv = c.y - crop.top;
    const vec2d hu(su * m.m11, su * m.m12);
    const vec2d hv(sv * m.m21, sv * m.m22);
    c.x += m.m31;
    c.y += m.m32;

    PanelVertex vertices[4] = {
        {left, top, 0.0f, 1.0f, c.x - hu.x - hv.x, c.y - hu.y - hv.y},
        {right, top, 0.0f, 1.0f, c.x + hu.x - hv.x, c.y + hu.y - hv.y},
        {right, bottom, 0.0f, 1.0f, c.x + hu.x + hv.x, c.y + hu.y + hv.y},
        {left, bottom, 0.0f, 1.0f, c.x - hu.x + hv.x, c.y - hu.y + hv.y},
    };
    IDirect3DDevice9* device = D3D::Device::device;
    if (device) {
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
        shader->begin(colour);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(PanelVertex));
        shader->end();
    }
    // Adding 0.5 undoes the pixel offset and gives whole numbers: 99.5 and 163.5 become 100 and
    // 164, a width of 64. This runs without a device too, so mouse tests keep following the panel.
    screenRect = {static_cast<int>(left + 0.5f), static_cast<int>(top + 0.5f), static_cast<int>(right + 0.5f),
                  static_cast<int>(bottom + 0.5f)};

    if (device && showMarker)
        D3D::drawCross(px, py, Color::ColorARGB(255, 255, 255, 255), 10.0f);
    if (device && showFrame) {
        bbox2d frame;
        frame.setCorners(static_cast<float>(screenRect.left), static_cast<float>(screenRect.top),
                         static_cast<float>(screenRect.right), static_cast<float>(screenRect.bottom));
        D3D::drawRectangle2d(frame, false, Color::ColorARGB(255, 255, 255, 255), Color(), true, 0.0f);
    }
    if (parent)
        position = savedPosition;
}

ScreenLine::ScreenLine()
{
    points[0] = {0.0f, 0.0f, 0.0f, 0.0f};
    points[1] = {0.0f, 0.0f, 0.0f, 0.0f};
}

ScreenLine::ScreenLine(const vec2d& from, const vec2d& to)
{
    points[0] = {from.x, from.y, 0.0f, 0.0f};
    points[1] = {to.x, to.y, 0.0f, 0.0f};
}

void drawScreenLine(const ScreenLine& line, const Color& colour)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    D3D::Device::SwapChain* view = D3D::Device::currentView;
    if (view)
        view->disableFog(false);
    // The line has no texture, so colour and alpha both come from the texture factor. The alpha
    // operation is left as it stands; Shader::end leaves it at select-first, which picks the
    // factor's alpha.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, colour.a != 255 ? TRUE : FALSE);
    device->SetFVF(D3DFVF_XYZRHW);
    device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line.points, sizeof(ScreenLine::Vertex));
    // Panel::Shader::begin does not set these three, so without this the next panel would be drawn
    // in the flat factor colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    if (view)
        view->enableFog();
}
