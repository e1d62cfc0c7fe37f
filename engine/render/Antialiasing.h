// The multisampling modes the chosen back-buffer and depth formats support, and the choice of a
// multisample type for the program's antialiasing setting.
#pragma once

#include <d3d9.h>

#include <cstdint>

class Antialiasing
{
public:
    // Highest sample count asked for.
    static constexpr int kMaxSamples = 16;

    Antialiasing() : nonMaskable(0), nonMaskableLevels(0), minSamples(0), maxSamples(0), supportedCounts(0) {}

    // Zeroes the record, then asks adapter 0 which modes both the back-buffer format for the
    // flag and the depth format support. Nothing more without Direct3D or a format.
    void query(bool fullScreen);
    // A non-maskable mode or a sample count exists.
    bool isAvailable() const { return nonMaskable != 0 || minSamples != 0; }
    // The multisample type for a sample count; samples is replaced by the quality to pass with
    // it. A supported count gives that count (quality 0); the non-maskable level count gives
    // D3DMULTISAMPLE_NONMASKABLE with its highest quality; anything else D3DMULTISAMPLE_NONE.
    D3DMULTISAMPLE_TYPE selectType(DWORD& samples) const;

    int nonMaskable;
    unsigned nonMaskableLevels;
    int minSamples;
    int maxSamples;
    // Bit n set when n samples passed the check.
    uint32_t supportedCounts;
};
