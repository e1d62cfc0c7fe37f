// The engine's fast square root: a table lookup on the top mantissa bits, no FPU root.
#pragma once

#include <cstdint>
#include <cstring>

// Mantissa bits of the roots of 2(1 + i/32768) (entries 0..0x7FFF) and of 1 + i/32768
// (entries 0x8000..0xFFFF).
extern uint32_t g_sqrtMantissaTable[65536];
// Exact float square roots of the integers 0..32767.
extern float g_sqrtIntegerTable[32768];

// Fills both tables. Runs from the engine's first static initialiser (priority 101, EngineInit.cpp),
// so the tables are ready before any other static initialiser computes a length; calling it
// again rebuilds the same contents.
void buildSqrtTables();

// Square root of a positive normal float or 0, with the input's mantissa cut after 15 bits:
// relative error within -1.53e-5 .. +6e-8, exact for powers of 4. Negative inputs and denormals
// give meaningless values.
inline float fastSqrt(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    if (b == 0)
        return 0.0f;
    uint32_t bits = ((((b - 0x3F800000u) >> 1) + 0x3F800000u) & 0x7F800000u) | g_sqrtMantissaTable[(b >> 8) & 0xFFFFu];
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}
