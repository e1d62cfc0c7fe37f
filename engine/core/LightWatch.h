// A watch on the view light: fires when the light moved or changed colour beyond thresholds
// drawn at random, so that many watchers of a slowly changing light fire on different frames.
#pragma once

#include "core/DirectionalLight.h"

struct LightWatch : LightTracker {
    // Zero light; both thresholds divided by factor.
    explicit LightWatch(float factor) : LightTracker(factor) {}

    // True, with the whole light stored, when it changed beyond a threshold since the last firing.
    bool hasChanged(const DirectionalLight& current)
    {
        if (!update(current))
            return false;
        direction = current.direction;
        for (int i = 0; i < 4; ++i) {
            diffuse[i] = current.diffuse[i];
            ambient[i] = current.ambient[i];
        }
        return true;
    }

    // The next test fires whatever the light.
    void clear()
    {
        direction.setZero();
        for (int i = 0; i < 4; ++i)
            diffuse[i] = 0.0f;
    }
};
