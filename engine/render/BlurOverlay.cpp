// The glow overlay: overlay pass, blur, and the darkened additive copy over the view.
#include "render/BlurOverlay.h"

#include "core/CrashTrace.h"
#include "render/GpuSmooth.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"

#include <new>

// Draws a view's overlay pass into a square texture, blurs it and adds the darkened result to the
// view's current target. create makes the target and the blur and must succeed before render does
// anything; isReady is the gate between them. The target comes from the shared render-texture list
// and is only pointed to, while the blur is owned and deleted here. render leaves the device in
// fixed states, not in those it found.
TRACE_FILE(L"render/BlurOverlay.cpp");

BlurOverlay::~BlurOverlay()
{
    releaseBlur();
}

void BlurOverlay::create(int size, int brightnessArgument, int strengthArgument)
{
    TRACE_HERE();
    if (size < 1) {
        releaseBlur();
        // Only the pointer is dropped, as the texture belongs to the shared list.
        renderTexture = nullptr;
        return;
    }
    // An existing target or blur is kept whatever the new size; switching off with a size below 1
    // first makes the next call build both anew.
    if (!renderTexture)
        renderTexture = RenderTexture::acquire(kTextureKey, size, &RenderTexture::getList(), size, D3DFMT_A8R8G8B8,
                                               false, true);
    if (!blur) {
        blur = new (std::nothrow) GpuSmooth(D3DFMT_A16B16G16R16F);
        if (blur) {
            intvec2d blurSize;
            blurSize.x = size;
            blurSize.y = size;
            blur->setup(blurSize, 0, 0, D3DTEXF_POINT, 1.5f, kResultKey, kIntermediateKey);
        }
    }
    brightness = brightnessArgument;
    strength = strengthArgument;
}

bool BlurOverlay::isReady() const
{
    // The blur object can exist without a result, and render reads the result's description
    // without a further check.
    return renderTexture && blur && blur->resultTexture() != nullptr;
}

template<class View>
void BlurOverlay::render(typename View::Interface* viewInterface, View& view)
{
    TRACE_HERE();
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d || !viewInterface || !isReady())
        return;
    // Read before the push, while the current target is still the view's and not the overlay
    // texture.
    const int width = view.currentTarget().width;
    const int height = view.currentTarget().height;
    if (view.pushRenderTexture(renderTexture, renderTexture->depthSurface)) {
        viewInterface->renderForOverlay();
        view.popRenderTarget();
    }
    blur->apply(renderTexture->getTexture(), 0, false, false, 0, view);

    blur->bindResult(0);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    // Stage 1 subtracts the factor's colour from the blurred texel and clamps at 0. Brightness 215
    // gives dark = 40, so a channel of 200 becomes 160 and one of 30 becomes 0: only bright parts
    // are left to glow.
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SUBTRACT);
    d3d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    d3d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    const int dark = 255 - brightness;
    // The factor's alpha carries the strength and becomes the source alpha of the blend. The masks
    // keep each value in its byte but wrap it, so brightness and strength must lie in 0 to 255.
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(strength & 0xFF, dark & 0xFF, dark & 0xFF, dark & 0xFF));
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    view.disableFog(false);

    const D3DSURFACE_DESC desc = blur->resultTexture()->getLevelDesc(0);
    D3D::getDevice()->drawScreenQuad(width, height, static_cast<int>(desc.Width), static_cast<int>(desc.Height),
                                     0.0f);

    // From here the states go back to set values, not saved ones; a caller that needs others must
    // set them again.
    view.enableFog();
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // The result is drawn into again by the next blur, and Direct3D does not allow a texture to be
    // sampled while it is the render target.
    d3d->SetTexture(0, nullptr);
}

// The template's body is visible only here, so this instantiation is what other sources link to;
// another View type needs its own line.
template void BlurOverlay::render<D3D::Device::SwapChain>(D3D::Device::SwapChain::Interface*,
                                                         D3D::Device::SwapChain&);

void BlurOverlay::releaseBlur()
{
    delete blur;
    blur = nullptr;
}
