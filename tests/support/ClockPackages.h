// Test tool: clock decoration packages built in code and written through the package writer:
// an analog clock (a face and three hands) and a digital one (a face), optionally with an
// alarm sound of their own.
#pragma once

#include "core/String.h"

#include <cstdint>
#include <vector>

namespace ClockPackages
{
    // The hands' mesh names, hour first.
    extern const wchar_t* const handNames[3];

    // The package of that title (category "Clock") with its clock definition: analog with the
    // three hands, or digital. A non-empty ownSound is the alarm's WAV sound of its own.
    // False when it could not be written to path.
    bool write(const String& path, bool digital, const std::vector<uint8_t>& ownSound = {});
    // A short 8-bit mono WAV file of samples bytes of a square tone whose period (in samples)
    // tells sounds apart.
    std::vector<uint8_t> wavSound(int samples, int period);
}
