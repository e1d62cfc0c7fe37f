// Tables of the fast square root.
#include "core/FastSqrt.h"

#include <cmath>

uint32_t g_sqrtMantissaTable[65536];
float g_sqrtIntegerTable[32768];

void buildSqrtTables()
{
    for (uint32_t i = 0; i < 32768; ++i) {
        uint32_t bits = (i | 0x3F8000u) << 8;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        float root = std::sqrt(v);
        std::memcpy(&bits, &root, sizeof bits);
        g_sqrtMantissaTable[0x8000u + i] = bits & 0x7FFFFFu;

        bits = (i | 0x400000u) << 8;
        std::memcpy(&v, &bits, sizeof v);
        root = std::sqrt(v);
        std::memcpy(&bits, &root, sizeof bits);
        g_sqrtMantissaTable[i] = bits & 0x7FFFFFu;
    }
    for (int n = 0; n < 32768; ++n)
        g_sqrtIntegerTable[n] = std::sqrt(static_cast<float>(n));
}

// The tables are built by the engine's first static initialiser (EngineInit.cpp); this reference
// links it in wherever the tables are used.
extern char engineInitAnchor;
__attribute__((used)) static char* const sqrtTablesStartup = &engineInitAnchor;
