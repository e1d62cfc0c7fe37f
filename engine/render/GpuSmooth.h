// The two-pass Gaussian blur on the graphics card: additive, weighted, shifted copies of a
// texture, horizontally into an intermediate target, then vertically into the result.
// Main thread only.
#pragma once

#include "core/Vector.h"
#include "render/Device.h"
#include "render/StructTexture.h"

#include <d3d9.h>

#include <cstdint>

class RenderTexture;

class GpuSmooth
{
public:
    // Weights the kernel holds at most.
    static constexpr int kMaxWeights = 256;
    // Largest sigma whose kernel fits (radius 127).
    static constexpr float kMaxSigma = 31.75f;
    // Bytes of one vertex: x, y, z, rhw, diffuse, u, v.
    static constexpr int kVertexBytes = 28;

    // The blur targets take the format (A8R8G8B8 at set-up without float render targets).
    explicit GpuSmooth(D3DFORMAT format);
    // release; a mode-1 set-up's reset steps are removed.
    ~GpuSmooth();
    GpuSmooth(const GpuSmooth&) = delete;
    GpuSmooth& operator=(const GpuSmooth&) = delete;

    // Targets of width x height (mode 0: a 2-D result; mode 1: one face of a cube of edge
    // width), the kernel for sigma, and the tap quads of both passes. A target or buffer that
    // cannot be made leaves the blur drawing nothing.
    void setup(const intvec2d& size, int mode, int blendMode, int filter, float sigma, int resultKey,
               int intermediateKey);
    // Blurs source into the result (mode 1: into the cube face) through view's target stack;
    // fillAlpha sets the result's alpha to 255, border writes borderAlpha into its outer pixels.
    // Nothing without an intermediate target, or in mode 0 without a result target.
    void apply(const StructTexture* source, int face, bool fillAlpha, bool border, int borderAlpha,
               D3D::Device::SwapChain& view);
    // One pass (0 horizontal, 1 vertical) of the bound texture onto the current target.
    void drawPass(int pass);
    // The result target's texture (mode 0) or the cube (mode 1); null when there is none.
    const StructTexture* resultTexture() const;
    // Binds the result to the stage; no texture when there is none.
    void bindResult(DWORD stage) const;
    // The result into texture (same size and format); false when nothing was copied.
    bool copyResultTo(StructTexture& texture) const;
    // Releases the cube and both buffers and zeroes the counts; the render textures stay shared.
    void release();

    // Gaussian weights for sigma into kernel (sigma limited to kMaxSigma); a radius below 1
    // leaves the kernel unchanged.
    void makeKernel(float sigma);
    // The 8-bit taps of count weights into bytes (at most count): zero bytes dropped, one tap of
    // 255 when none is left. The number of taps.
    static int makeTaps(const float* weights, int count, uint8_t* bytes);

    // The taps of the last set-up, in drawing order.
    int getTapCount() const { return tapCount; }
    const uint8_t* getTapBytes() const { return tapBytes; }

    int mode;
    int blendMode;
    D3DFORMAT format;
    int filter;
    RenderTexture* intermediate;
    RenderTexture* result;
    StructTexture cubeResult;
    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
    int vertexCount;
    int indexCount;
    vec2d size;
    float kernel[kMaxWeights];
    int radius;

private:
    void createCube();
    // Reset steps for the cube, added by a mode-1 set-up.
    void hook();
    void unhook();
    // Removes the targets made with key -1 (never shared) from the list.
    void dropUnsharedTargets();
    static void releaseForReset(void* data);
    static void restoreAfterReset(void* data);

    int tapCount;
    uint8_t tapBytes[kMaxWeights];
    int hooked;
    int ownsIntermediate;
    int ownsResult;
};
