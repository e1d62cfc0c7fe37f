// The sky of a render view: a world matrix that follows the current view's eye every frame, and
// the drawing of the sky box, the dome and the horizon.
#pragma once

#include "core/Matrix.h"
#include "render/Device.h"

class Sky {
public:
    // Kept first: the sun reads its translation as the centre of the disc, glow and flare.
    matrix3d world;
    D3D::Device::SwapChain* view;

    // Identity world matrix.
    explicit Sky(D3D::Device::SwapChain* owner);

    // Moves the world matrix to the current view's eye and refreshes the view's animated sky.
    void update();
    // Draws the view's sky box, dome, horizon band and horizon list (step 3 of the view's
    // render); a view without them draws nothing.
    void render();
};
