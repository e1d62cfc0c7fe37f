// Test tool: a square A8R8G8B8 render texture with depth pushed on the main view, cleared, and
// its pixels read back; for frames whose alpha matters.
#pragma once

#include "core/Vector.h"
#include "render/SwapChain.h"

#include <cstdint>
#include <functional>
#include <vector>

class RenderTexture;

class OffscreenTarget
{
public:
    // Pushes a side x side target on the view and clears it (colour, depth 1). ok() tells
    // whether it could be made.
    OffscreenTarget(D3D::Device::SwapChain* view, int side, uint32_t clearColour);
    // Pops the target.
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool ok() const { return pushed; }
    // Runs draw between BeginScene and EndScene, then reads the target; false when the target
    // was not made or cannot be read.
    bool draw(const std::function<void()>& draw);
    // Reads the target (after EndScene); false when it cannot be read.
    bool read();
    // A8R8G8B8 word of a read pixel; 0 outside.
    uint32_t pixel(int x, int y) const;
    // Pixel of a world point through the view's camera.
    uint32_t pixelAt(const vec3d& world) const;
    // Integer pixel position of a world point.
    void project(const vec3d& world, int& x, int& y) const;
    // Whether the pixel of the point or one of its eight neighbours has the colour (for lines
    // one pixel wide).
    bool colourNear(const vec3d& world, uint32_t colour) const;

private:
    D3D::Device::SwapChain* view;
    RenderTexture* texture;
    int side;
    bool pushed;
    std::vector<uint32_t> pixels;
};
