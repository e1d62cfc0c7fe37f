// The window tests' read-back of a view's main pass: drawn into a render texture of the view's
// size and copied to memory.
#pragma once

#include "render/RenderTexture.h"
#include "render/SwapChain.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Holds a frame in memory as 32-bit ARGB pixels, row after row without padding, and fills it from
// a view. drawFrame renders the main pass into an off-screen target, copies that to a
// system-memory surface and from there into the pixels. The readers index with y * width + x and
// check no bounds, so they may be used once drawFrame has returned true, and for points inside the
// frame.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    int blue(int x, int y) const { return int(pixels[size_t(y * width + x)] & 0xFF); }
    int brightest(int x, int y) const
    {
        const uint32_t p = pixels[size_t(y * width + x)];
        return std::max({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
    }
};

// The view's main pass drawn into a render texture of its size and read back.
inline bool drawFrame(D3D::Device::SwapChain* view, Frame& frame)
{
    IDirect3DDevice9* device = D3D::Device::device;
    const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
    frame.width = int(parameters.BackBufferWidth);
    frame.height = int(parameters.BackBufferHeight);
    RenderTexture* target = RenderTexture::acquire(61, frame.width, &RenderTexture::getList(), frame.height,
                                                   D3DFMT_A8R8G8B8, false, true);
    if (!device || !target)
        return false;
    view->makeCurrent();
    if (!view->pushRenderTexture(target, nullptr))
        return false;
    // Opaque black and a fresh depth buffer keep earlier contents of the texture out of the
    // result.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
    view->render(1, true, false, 0, 0, true, true, true, true);
    view->popRenderTarget();
    IDirect3DSurface9* copy = nullptr;
    bool read = false;
    // GetRenderTargetData copies into system memory and wants the target's own size and format, so
    // both are repeated here.
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(UINT(frame.width), UINT(frame.height), D3DFMT_A8R8G8B8,
                                                      D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(target->targetSurface, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            frame.pixels.resize(size_t(frame.width * frame.height));
            // Rows are copied singly because the surface's pitch may exceed width * 4 bytes.
            for (int y = 0; y < frame.height; ++y)
                std::memcpy(&frame.pixels[size_t(y * frame.width)],
                            static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch, size_t(frame.width) * 4);
            copy->UnlockRect();
            read = true;
        }
    }
    if (copy)
        copy->Release();
    RenderTexture::remove(target, &RenderTexture::getList());
    return read;
}

