// Scalar helpers of the math code.
#include "core/Scalar.h"

#include <cstdlib>

float randomFloat()
{
    return static_cast<float>(std::rand()) * (1.0f / 32767.0f);
}

float easeOutBack(float t)
{
    const float s = 1.70158f;
    float u = t - 1.0f;
    return u * u * ((s + 1.0f) * u + s) + 1.0f;
}
