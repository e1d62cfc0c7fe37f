// Test tool: render-target read-back and small source textures.
#include "EffectReadBack.h"

#include "core/String.h"
#include "render/Device.h"
#include "render/StructTexture.h"

#include <cmath>

namespace {

// Splits the half into sign, five exponent bits and ten mantissa bits. For 0x3800 the exponent is
// 14 and the mantissa 0, giving 1024 x 2^(14 - 25) = 0.5.
float halfToFloat(uint16_t h)
{
    int exponent = (h >> 10) & 0x1F;
    int mantissa = h & 0x3FF;
    float value;
    // Subnormals and zero have no implied leading bit, hence no added 1024. Exponent 31, infinity
    // or NaN, becomes the largest finite half, so toByte can still convert the product to int.
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = 65504.0f;
    else
        value = std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
    return (h & 0x8000) ? -value : value;
}

int toByte(float v)
{
    // Clamping comes after rounding because float targets can hold values outside 0..1; 0.5 gives
    // 128, 1.5 gives 255.
    int b = static_cast<int>(v * 255.0f + 0.5f);
    return b < 0 ? 0 : (b > 255 ? 255 : b);
}

} // namespace

std::vector<Rgba> readRenderTarget(const StructTexture& texture, int& width, int& height)
{
    std::vector<Rgba> pixels;
    IDirect3DDevice9* device = D3D::Device::device;
    IDirect3DTexture9* d3dTexture = texture.isEmpty() ? nullptr : texture.getD3DTexture();
    IDirect3DSurface9* surface = nullptr;
    // Leaving here keeps width and height as the caller set them; a later failure returns no
    // pixels but has already written the size.
    if (!device || !d3dTexture || FAILED(d3dTexture->GetSurfaceLevel(0, &surface)))
        return pixels;
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    width = static_cast<int>(desc.Width);
    height = static_cast<int>(desc.Height);
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData copies into a system-memory surface of the same size and format, so both
    // come from the target's own description.
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(surface, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (UINT y = 0; y < desc.Height; ++y) {
                // Rows are stepped by Pitch, which may exceed the bytes of one row.
                const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
                for (UINT x = 0; x < desc.Width; ++x) {
                    Rgba p{0, 0, 0, 0};
                    if (desc.Format == D3DFMT_A8R8G8B8) {
                        const uint8_t* t = row + x * 4;
                        // A8R8G8B8 lies in memory as B, G, R, A; the float format below is already
                        // in R, G, B, A order.
                        p = Rgba{t[2], t[1], t[0], t[3]};
                    } else if (desc.Format == D3DFMT_A16B16G16R16F) {
                        const uint16_t* t = reinterpret_cast<const uint16_t*>(row + x * 8);
                        p = Rgba{toByte(halfToFloat(t[0])), toByte(halfToFloat(t[1])), toByte(halfToFloat(t[2])),
                                 toByte(halfToFloat(t[3]))};
                    }
                    pixels.push_back(p);
                }
            }
            copy->UnlockRect();
        }
    }
    if (copy)
        copy->Release();
    surface->Release();
    // Other formats were filled with zero pixels above; clearing them keeps black from passing for
    // a real read.
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_A16B16G16R16F)
        pixels.clear();
    return pixels;
}

void makeTexture(StructTexture& texture, int width, int height, uint32_t (*colourAt)(int x, int y))
{
    texture.create(String(L"EffectSource"), width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // A failed create or lock returns silently, so a caller that depends on the texture has to
    // check isEmpty itself.
    if (texture.isEmpty())
        return;
    D3DLOCKED_RECT locked;
    if (FAILED(texture.getD3DTexture()->LockRect(0, &locked, nullptr, 0)))
        return;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < width; ++x)
            row[x] = colourAt(x, y);
    }
    texture.getD3DTexture()->UnlockRect(0);
}
