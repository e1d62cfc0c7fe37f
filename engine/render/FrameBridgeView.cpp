// The read-back of a presented frame into the frame bridge's section.
#include "render/FrameBridgeView.h"

#include "render/Device.h"

#include <cstring>

namespace D3D {

namespace {

// A surface made for the description that no longer matches is released; true when surface
// matches now.
bool fits(IDirect3DSurface9*& surface, const D3DSURFACE_DESC& wanted)
{
    if (!surface)
        return false;
    D3DSURFACE_DESC desc;
    if (SUCCEEDED(surface->GetDesc(&desc)) && desc.Width == wanted.Width && desc.Height == wanted.Height &&
        desc.Format == wanted.Format)
        return true;
    releaseInterface(&surface);
    return false;
}

} // namespace

HRESULT FrameBridgeView::present(IDirect3DDevice9* device, IDirect3DSwapChain9* swapChain, HWND window)
{
    const HWND host = FrameBridge::hostOf(window);
    if (!host || !device || !swapChain) {
        sender.close();
        return S_FALSE;
    }
    IDirect3DSurface9* backBuffer = nullptr;
    HRESULT result = swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (FAILED(result))
        return result;
    D3DSURFACE_DESC desc;
    result = backBuffer->GetDesc(&desc);
    // The section holds 32-bit pixels: other formats present plainly.
    if (SUCCEEDED(result) && desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) {
        backBuffer->Release();
        sender.close();
        return S_FALSE;
    }
    IDirect3DSurface9* source = backBuffer;
    if (SUCCEEDED(result) && desc.MultiSampleType != D3DMULTISAMPLE_NONE) {
        if (!fits(resolved, desc))
            result = device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                &resolved, nullptr);
        if (SUCCEEDED(result))
            result = device->StretchRect(backBuffer, nullptr, resolved, nullptr, D3DTEXF_NONE);
        source = resolved;
    }
    if (SUCCEEDED(result) && !fits(readBack, desc))
        result = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                     &readBack, nullptr);
    if (SUCCEEDED(result))
        result = device->GetRenderTargetData(source, readBack);
    backBuffer->Release();
    if (FAILED(result))
        return result;

    D3DLOCKED_RECT locked;
    result = readBack->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(result))
        return result;
    if (uint8_t* rows = sender.beginFrame(window, int(desc.Width), int(desc.Height))) {
        const size_t rowBytes = size_t(desc.Width) * 4;
        const uint8_t* from = static_cast<const uint8_t*>(locked.pBits);
        if (size_t(locked.Pitch) == rowBytes && sender.stride() == rowBytes) {
            std::memcpy(rows, from, rowBytes * desc.Height);
        } else {
            for (UINT y = 0; y < desc.Height; ++y)
                std::memcpy(rows + size_t(y) * sender.stride(), from + ptrdiff_t(y) * locked.Pitch, rowBytes);
        }
        sender.endFrame(host);
    }
    readBack->UnlockRect();
    return D3D_OK;
}

bool FrameBridgeView::repaint(HWND window)
{
    const HWND host = FrameBridge::hostOf(window);
    return host && sender.repaint(host);
}

void FrameBridgeView::releaseDevice()
{
    releaseInterface(&resolved);
    releaseInterface(&readBack);
}

} // namespace D3D
