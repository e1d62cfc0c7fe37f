// Byte substitution of pack archives: a stored byte b stands for inverse[b], where inverse is
// the inverse of one fixed permutation of the byte values (inverse[table[i]] = i).
#pragma once

#include <stdint.h>

class Coding
{
public:
    // The fixed permutation (256 entries): a writer stores table[b] for every byte b.
    static const uint8_t* const table;
    // Its inverse (256 entries).
    static const uint8_t* const inverse;

    // Replaces each of count bytes b by inverse[b], in place.
    static void decode(uint8_t* bytes, int32_t count);};
