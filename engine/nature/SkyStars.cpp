// The star points of a render view's sky.
#include "nature/SkyStars.h"

#include "render/Device.h"
#include "render/FrameStatistics.h"

// The stars own the reference a loader put into vertexBuffer, so it is given up with them; copying
// is deleted so that no second object releases it again.
SkyStars::~SkyStars()
{
    D3D::releaseInterface(&vertexBuffer);
}

void SkyStars::render(float domeBrightness)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d || !vertexBuffer)
        return;
    // Falls linearly from 255 at brightness 0 to 0 at 0.5: brightness 0.25 gives 127.5, stored as
    // 127. The clamp must come before the cast, as an out-of-range float has no defined uint8_t
    // value.
    float a = (0.5f - domeBrightness) * 2.0f * 255.0f;
    a = a < 0.0f ? 0.0f : (a > 255.0f ? 255.0f : a);
    alpha = static_cast<uint8_t>(a);
    if (alpha == 0)
        return;

    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR, (static_cast<DWORD>(alpha) << 24) | 0x00FFFFFFu);
    // This mode also sets the destination factor, to one minus source alpha, so D3DRS_DESTBLEND
    // needs no value before the draw.
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE,
                        D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
    d3d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    d3d->SetStreamSource(0, vertexBuffer, 0, kVertexSize);
    d3d->DrawPrimitive(D3DPT_POINTLIST, 0, static_cast<UINT>(pointCount));
    D3D::FrameStatistics::add(pointCount);

    // Puts back fixed values, not those found on entry; the texture factor, vertex format and
    // stream stay as set above.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
}
