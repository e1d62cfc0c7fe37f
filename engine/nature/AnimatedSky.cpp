// The animated sky dome.
#include "nature/AnimatedSky.h"

#include <cmath>

AnimatedSky::AnimatedSky(const vec3d* lightDirection) : sunDirection(lightDirection), sunElevation(0.0f), distance(0.0f)
{
    refreshElevation();
}

void AnimatedSky::refreshElevation()
{
    if (!sunDirection)
        return;
    float length = sunDirection->length();
    if (length <= 0.0f)
        return;
    float s = sunDirection->y / length;
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    // asin in radians over pi/2 is the angle over 90 degrees.
    sunElevation = std::asin(s) / 1.5707964f;
}
