// Test tool: an off-screen render target with alpha on the main view.
#include "OffscreenTarget.h"
#include "DeviceWindow.h"

#include "render/RenderTexture.h"

// When no texture can be had or the view refuses it, pushed stays false: ok() reports it, draw()
// runs nothing and the destructor leaves the view's targets alone.
OffscreenTarget::OffscreenTarget(D3D::Device::SwapChain* owner, int size, uint32_t clearColour)
    : view(owner), texture(nullptr), side(size), pushed(false)
{
    texture = RenderTexture::acquire(-1, side, nullptr, side, D3DFMT_A8R8G8B8, false, true);
    if (!texture || !view->pushRenderTexture(texture, nullptr))
        return;
    pushed = true;
    D3D::Device::device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0);
}

OffscreenTarget::~OffscreenTarget()
{
    // The pop must match a successful push, otherwise it would take away a target this object
    // never set. It comes before the texture is given up, so the view is no longer drawing into
    // it.
    if (pushed)
        view->popRenderTarget();
    RenderTexture::remove(texture, nullptr);
}

bool OffscreenTarget::draw(const std::function<void()>& draw)
{
    if (!pushed)
        return false;
    D3D::Device::device->BeginScene();
    draw();
    D3D::Device::device->EndScene();
    return read();
}

bool OffscreenTarget::read()
{
    pixels = readRenderTarget(D3D::Device::device);
    return static_cast<int>(pixels.size()) == side * side;
}

uint32_t OffscreenTarget::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= side || y >= side || pixels.empty())
        return 0;
    // Pixels lie row by row: with side 64, the pixel (3, 2) is word 2 * 64 + 3 = 131.
    return pixels[static_cast<size_t>(y * side + x)];
}

void OffscreenTarget::project(const vec3d& world, int& x, int& y) const
{
    vec3d p = world;
    p.projectToScreen(view->camera.viewProjection, intvec2d(side, side));
    // The cast drops the fraction, so 10.7 falls in pixel 10.
    x = static_cast<int>(p.x);
    y = static_cast<int>(p.y);
}

uint32_t OffscreenTarget::pixelAt(const vec3d& world) const
{
    int x = 0, y = 0;
    project(world, x, y);
    return pixel(x, y);
}

bool OffscreenTarget::colourNear(const vec3d& world, uint32_t colour) const
{
    int x = 0, y = 0;
    project(world, x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (pixel(x + dx, y + dy) == colour)
                return true;
    return false;
}
