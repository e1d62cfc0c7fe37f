// Frosted glass: the view without its interface, blurred every n-th frame.
#include "render/MilkGlass.h"

#include "core/CrashTrace.h"
#include "render/GpuSmooth.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"

#include <new>

// Renders a view into a private texture and blurs the result. create makes the texture and sets
// the blur up for the same size, and must come before update, which draws nothing without the
// texture. On a refresh, update renders the view and the owner's part into the texture, then blurs
// it. The blur is allocated without exceptions and may be null, so the methods test for it.
TRACE_FILE(L"render/MilkGlass.cpp");

UserInterface::MilkGlass::MilkGlass()
    : renderTexture(nullptr), blur(new (std::nothrow) GpuSmooth(D3DFMT_A16B16G16R16F)), frameCounter(0)
{
}

UserInterface::MilkGlass::~MilkGlass()
{
    delete blur;
    RenderTexture::remove(renderTexture, &RenderTexture::getList());
}

void UserInterface::MilkGlass::create(int width, int height)
{
    TRACE_HERE();
    // The texture is never shared: one of another size is replaced rather than kept.
    if (renderTexture && (size.x != width || size.y != height))
        renderTexture = RenderTexture::remove(renderTexture, &RenderTexture::getList());
    size.x = width;
    size.y = height;
    if (!renderTexture)
        renderTexture = RenderTexture::acquire(-1, width, &RenderTexture::getList(), height, D3DFMT_A8R8G8B8, false,
                                               true);
    // Runs even for an unchanged size, which also brings back the buffers after release.
    if (blur)
        blur->setup(size, 0, 0, D3DTEXF_POINT, 1.5f, -1, -1);
}

void UserInterface::MilkGlass::update(D3D::Device::SwapChain& view, Method* method, int n)
{
    TRACE_HERE();
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!renderTexture || !d3d)
        return;
    if (n < 1)
        n = 1;
    // The counter grows on skipped calls too: n = 3 refreshes at 0, 3, 6.
    int frame = frameCounter++;
    if (frame % n != 0)
        return;
    if (view.pushRenderTexture(renderTexture, renderTexture->depthSurface)) {
        d3d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        view.render(1, false, false, 0, 1, true, true, true, true);
        if (method) {
            d3d->BeginScene();
            method->renderBehindGlass();
            d3d->EndScene();
        }
        view.popRenderTarget();
    }
    // The texture is off the target stack by now and can be sampled.
    if (blur) {
        d3d->BeginScene();
        blur->apply(renderTexture->getTexture(), 0, false, false, 0, view);
        d3d->EndScene();
    }
}

const StructTexture* UserInterface::MilkGlass::resultTexture() const
{
    return blur ? blur->resultTexture() : nullptr;
}

void UserInterface::MilkGlass::release()
{
    if (blur)
        blur->release();
}
