// The animated sky dome of a render view; follows the direction of the view's light.
#pragma once

#include "core/Vector.h"

class AnimatedSky {
public:
    // The direction the sun follows (the view light's direction).
    const vec3d* sunDirection;
    // Elevation angle of the sun direction divided by 90 degrees, -1 to 1.
    float sunElevation;
    // 0 after construction.
    float distance;

    explicit AnimatedSky(const vec3d* lightDirection);

    // sunElevation from the sun direction; the sky's update calls it every frame.
    void refreshElevation();
};
