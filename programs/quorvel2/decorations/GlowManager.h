// The glow highlights of a window: none here.
#pragma once

class Window;

class GlowManager
{
public:
    explicit GlowManager(Window*) {}

    // Frees the highlight targets.
    void release() {}
    // Draws the highlights over the scene.
    void draw() {}
    // Renders the highlighted objects into the glow targets.
    void renderTargets() {}
};
