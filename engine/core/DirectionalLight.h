// The one directional light of a render view, and the tracker with which a self-lit object
// notices that the view light moved or changed colour.
#pragma once

#include "core/Vector.h"

struct DirectionalLight {
    // From the scene towards the light.
    vec3d direction;
    // Colours as r, g, b, a floats.
    float diffuse[4];
    float ambient[4];
    float specular[4];

    DirectionalLight() { setDefaults(); }

    // Direction (1, 0, 0); diffuse 1; ambient 0.6 and specular 0.7 with alpha 1.
    void setDefaults();
};

// A copy of the view light with thresholds drawn at random, so that objects watching a slowly
// changing light take it over at different moments.
struct LightTracker {
    vec3d direction;
    float diffuse[4];
    float ambient[4];
    float directionThreshold;
    float colorThreshold;

    // Zero light; thresholds divided by quality (higher quality follows smaller changes).
    explicit LightTracker(float quality);

    // Takes over the direction, the diffuse and the ambient colour of the current view light
    // where they moved beyond the thresholds (the specular colour is not tracked); true when
    // anything was taken over.
    bool update(const DirectionalLight& current);
};
