// Frosted glass: a blurred picture of the view behind the program's menus and panels, refreshed
// every n-th frame.
#pragma once

#include "core/Vector.h"
#include "render/UserInterface.h"

class GpuSmooth;
class RenderTexture;

class UserInterface::MilkGlass
{
public:
    // The owner draws what lies behind the glass besides the scene.
    class Method
    {
    public:
        virtual ~Method() {}
        virtual void renderBehindGlass() = 0;
    };

    // No render texture; the blur is made for A16B16G16R16F.
    MilkGlass();
    // Destroys the blur.
    ~MilkGlass();
    MilkGlass(const MilkGlass&) = delete;
    MilkGlass& operator=(const MilkGlass&) = delete;

    // Stores the size, makes the unshared render texture (with depth) when missing and sets the
    // blur up for that size.
    void create(int width, int height);
    // On every n-th call (the first included): renders the view without interface and overlay,
    // then method's render (when given), into the render texture, and blurs it. Nothing without
    // the render texture; n below 1 counts as 1.
    void update(D3D::Device::SwapChain& view, Method* method, int n);
    // The blurred picture; null before the first refresh could be made.
    const StructTexture* resultTexture() const;
    // Releases the blur's buffers.
    void release();

    RenderTexture* renderTexture;
    GpuSmooth* blur;
    intvec2d size;
    int frameCounter;
};
