// The glow overlay: a blurred, darkened copy of a view's overlay pass drawn additively over the
// view, so bright parts glow. The device holds one for all views; previews hold their own.
#pragma once

class RenderTexture;
class GpuSmooth;

class BlurOverlay
{
public:
    // Render-texture key of the overlay pass, and of the blur's result and intermediate targets.
    static constexpr int kTextureKey = 16;
    static constexpr int kResultKey = 32;
    static constexpr int kIntermediateKey = 33;

    BlurOverlay() : renderTexture(nullptr), blur(nullptr), brightness(215), strength(255) {}
    // Deletes the blur.
    ~BlurOverlay();
    BlurOverlay(const BlurOverlay&) = delete;
    BlurOverlay& operator=(const BlurOverlay&) = delete;

    // A size below 1 switches the overlay off (the blur is deleted, the render texture stays
    // shared). Otherwise makes the size x size overlay target (key 16, with depth) and the blur
    // when missing, and stores brightness and strength. Without the target it stays not ready.
    void create(int size, int brightness, int strength);
    // The target and the blur exist and the blur has its result.
    bool isReady() const;
    // Renders the interface's overlay pass into the target, blurs it and adds it, darkened by
    // 255 - brightness and weighted strength / 255, over the view's current target. Nothing
    // without an interface or while not ready. View is D3D::Device::SwapChain (a template only
    // because the device's header includes this one before the view is declared).
    template<class View>
    void render(typename View::Interface* viewInterface, View& view);
    void releaseBlur();

    RenderTexture* renderTexture;
    // Owned.
    GpuSmooth* blur;
    int brightness;
    int strength;
};
