// Scalar helpers of the math code.
#include "core/Scalar.h"

#include <cstdlib>

// Float expressions must round each step to float on every target (SSE arithmetic, as the
// 64-bit build does), or values written to files differ between builds.
#if defined(__FLT_EVAL_METHOD__)
static_assert(__FLT_EVAL_METHOD__ == 0, "floats must be computed without excess precision");
#endif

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

int Scalar::round(float x)
{
    const float low = std::floor(x);
    return static_cast<int>(x - low > 0.5f ? low + 1.0f : low);
}
