// View light defaults and the light change tracker.
#include "core/DirectionalLight.h"

#include "core/Scalar.h"

#include <cmath>
#include <cstdlib>

namespace {

void setColor(float* c, float r, float g, float b, float a)
{
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

// Copies all four components when r, g and b moved by more than the threshold together.
bool takeColor(float* mine, const float* current, float threshold)
{
    float change = std::fabs(mine[0] - current[0]) + std::fabs(mine[1] - current[1]) + std::fabs(mine[2] - current[2]);
    // The three differences are summed: 0.03 in each channel makes 0.09 and passes a threshold of
    // 0.08. A rejected change leaves mine as it was, so slow drift adds up until it is taken.
    // Alpha is copied but does not count.
    if (!(threshold < change))
        return false;
    for (int i = 0; i < 4; ++i)
        mine[i] = current[i];
    return true;
}

}

void DirectionalLight::setDefaults()
{
    direction.set(1.0f, 0.0f, 0.0f);
    setColor(diffuse, 1.0f, 1.0f, 1.0f, 1.0f);
    setColor(ambient, 0.6f, 0.6f, 0.6f, 1.0f);
    setColor(specular, 0.7f, 0.7f, 0.7f, 1.0f);
}

LightTracker::LightTracker(float quality)
{
    setColor(diffuse, 0.0f, 0.0f, 0.0f, 0.0f);
    setColor(ambient, 0.0f, 0.0f, 0.0f, 0.0f);
    int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
    directionThreshold = static_cast<float>(r1 + r2 + r3) * 5e-11f / quality;
    // quality divides both thresholds and must not be zero. A random value of 0.5 with quality 2
    // gives 0.082 / 2 = 0.041.
    colorThreshold = (randomFloat() * 0.04f + 0.062f) / quality;
}

bool LightTracker::update(const DirectionalLight& current)
{
    bool changed = false;
    // For unit vectors this is one minus the cosine of the angle between them: 0 when they agree,
    // 1 at a right angle.
    if (directionThreshold < 1.0f - vec3d::dot(direction, current.direction)) {
        direction = current.direction;
        changed = true;
    }
    if (takeColor(diffuse, current.diffuse, colorThreshold))
        changed = true;
    if (takeColor(ambient, current.ambient, colorThreshold))
        changed = true;
    return changed;
}
