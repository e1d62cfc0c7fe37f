// Format sizes, single-pixel conversion between Direct3D formats and colour gradients.
#include "core/Color.h"

// Gives pixel sizes, converts single pixels and blends along colour tables. Two numberings are in
// use: bytesPerPixel takes PixelFormatCode values, convertPixel the Direct3D numbers declared
// further down, and the two must not be mixed. Both functions answer 0 for what they do not
// handle, which for convertPixel can also be a valid black pixel. The gradient functions deal with
// empty and one-colour tables themselves and leave the choice of neighbours and weight to
// gradientPlace.
int bytesPerPixel(int formatCode)
{
    switch (formatCode) {
    case formatByte:
    case formatPalette8:
        return 1;
    case formatWord:
    case formatA1R5G5B5:
    case formatA4R4G4B4:
    case formatR5G6B5:
        return 2;
    case formatColor24:
        return 3;
    case formatFloat:
    case formatColor:
        return 4;
    case formatColorValue24:
        return 12;
    // formatNone and formatAlphaOnly32 end here as well as unknown numbers.
    default:
        return 0;
    }
}

namespace
{
    // Direct3D format numbers.
    enum {
        d3dR8G8B8 = 20,
        d3dA8R8G8B8 = 21,
        d3dX8R8G8B8 = 22,
        d3dR5G6B5 = 23,
        d3dX1R5G5B5 = 24,
        d3dA1R5G5B5 = 25,
        d3dA4R4G4B4 = 26,
        d3dX4R4G4B4 = 30,
    };

    bool is32Bit(int format) { return format == d3dA8R8G8B8 || format == d3dX8R8G8B8; }
    bool is1555(int format) { return format == d3dX1R5G5B5 || format == d3dA1R5G5B5; }

    // Bits 24 to 31 are ignored, so 24-bit and 32-bit sources share this. 0xFF8040 gives red 31,
    // green 32, blue 8, packed as 0xFC08.
    uint32_t to565(uint32_t pixel)
    {
        const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    }

    // The masks keep an out-of-range channel from spilling into its neighbours; an alpha of -1
    // becomes 255.
    uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
    {
        return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
    }
}

uint32_t convertPixel(uint32_t pixel, int destinationFormat, int alpha, int sourceFormat)
{
    if (sourceFormat == d3dR8G8B8)
        return destinationFormat == d3dR5G6B5 ? to565(pixel) : 0;

    if (is32Bit(sourceFormat)) {
        if (is32Bit(destinationFormat))
            return pixel;
        if (destinationFormat == d3dR5G6B5)
            return to565(pixel);
        if (is1555(destinationFormat)) {
            const uint32_t a = pixel >> 24, r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            // The single alpha bit is the top bit of the byte: 128 and above give 1, 127 and below
            // give 0.
            return ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        }
        return 0;
    }

    if (sourceFormat == d3dR5G6B5) {
        // Channels are widened by shifting alone, with zeros in the low bits, so full white comes
        // out as red 248, green 252, blue 248.
        const uint32_t r = (pixel >> 11) & 0x1F, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
        if (destinationFormat == d3dR8G8B8)
            return argb(255, r << 3, g << 2, b << 3);
        if (is32Bit(destinationFormat))
            return argb(static_cast<uint32_t>(alpha), r << 3, g << 2, b << 3);
        if (is1555(destinationFormat))
            return ((static_cast<uint32_t>(alpha) & 1) << 15) | (r << 10) | ((g >> 1) << 5) | b;
        return 0;
    }

    if (is1555(sourceFormat)) {
        const uint32_t r = (pixel >> 10) & 0x1F, g = (pixel >> 5) & 0x1F, b = pixel & 0x1F;
        if (is32Bit(destinationFormat))
            return argb((pixel & 0x8000) ? 255 : 0, r << 3, g << 3, b << 3);
        if (destinationFormat == d3dR5G6B5)
            return (r << 11) | ((g << 1) << 5) | b;
        return 0;
    }

    if (sourceFormat == d3dA4R4G4B4 || sourceFormat == d3dX4R4G4B4) {
        if (is32Bit(destinationFormat))
            return argb(((pixel >> 12) & 0xF) << 4, ((pixel >> 8) & 0xF) << 4, ((pixel >> 4) & 0xF) << 4,
                        (pixel & 0xF) << 4);
        return 0;
    }
    return 0;
}

namespace
{
    // Indices of the two colours around t (count of two or more) and the blend factor.
    void gradientPlace(int count, float t, int& i, int& j, float& f)
    {
        // Written as a negated test so that a NaN also becomes 0 instead of reaching the integer
        // cast.
        if (!(t > 0.0f))
            t = 0.0f;
        if (t > 1.0f)
            t = 1.0f;
        const int s = count - 1;
        i = static_cast<int>(t * s);
        if (i > s)
            i = s;
        j = i + 1 < count - 1 ? i + 1 : count - 1;
        // With five colours and t = 0.3, s is 4, i = 1, j = 2 and f = 4 * (0.3 - 0.25) = 0.2. At t
        // = 1 both indices are the last colour and f is 0.
        f = s * (t - static_cast<float>(i) / s);
    }
}

ColorValue gradientColorValue(int count, const ColorValue* colours, float t)
{
    if (count <= 0 || !colours)
        return ColorValue();
    // gradientPlace divides by count - 1, so a single colour must not get that far.
    if (count == 1)
        return colours[0];
    int i, j;
    float f;
    gradientPlace(count, t, i, j, f);
    const ColorValue& p = colours[i];
    const ColorValue& q = colours[j];
    return ColorValue::ColorValueARGB(p.a * (1.0f - f) + q.a * f, p.r * (1.0f - f) + q.r * f,
                                      p.g * (1.0f - f) + q.g * f, p.b * (1.0f - f) + q.b * f);
}

Color gradientColor(int count, const Color* colours, float t)
{
    if (count <= 0 || !colours)
        return Color();
    if (count == 1)
        return colours[0];
    int i, j;
    float f;
    gradientPlace(count, t, i, j, f);
    const Color& p = colours[i];
    const Color& q = colours[j];
    // The cast drops the fraction: halfway between 0 and 255 gives 127.
    auto blend = [f](int x, int y) { return static_cast<int>(x * (1.0f - f) + y * f); };
    return Color::ColorARGB(blend(p.a, q.a), blend(p.r, q.r), blend(p.g, q.g), blend(p.b, q.b));
}
