// The sky object of a render view: keeps the sky centred on the current camera and draws, behind
// everything, the view's sky box, dome, stars, sun disc and cloud layers in that order.
#pragma once

#include "core/Matrix.h"
#include "render/Device.h"

class Sky {
public:
    // The object's own matrix: identity rotation, translation at the camera. Kept first: the sun
    // reads its translation as the centre of the disc, glow and flare.
    matrix3d world;
    // The world transform of the sky's draw: world, or for one render the mirrored camera
    // matrix of the water's sky mask, which points it back afterwards.
    const matrix3d* matrixPointer;
    D3D::Device::SwapChain* view;

    // Identity matrix, the pointer at it.
    explicit Sky(D3D::Device::SwapChain* owner);
    Sky(const Sky&) = delete;
    Sky& operator=(const Sky&) = delete;

    // The dome's and the cloud layers' updates, then the matrix moves to the current view's
    // camera.
    void update();
    // The sky parts with fog, depth writes and the depth test off; they are switched back on
    // afterwards (fog as the view uses it).
    void render();
};
