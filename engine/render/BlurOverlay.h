// The device's glow overlay record: a blurred, darkened copy of a view's overlay pass drawn
// additively over the view.
#pragma once

class RenderTexture;
class GpuSmooth;

struct BlurOverlay
{
    RenderTexture* renderTexture;
    // Owned.
    GpuSmooth* blur;
    int brightness;
    int strength;

    BlurOverlay() : renderTexture(nullptr), blur(nullptr), brightness(215), strength(255) {}
};
