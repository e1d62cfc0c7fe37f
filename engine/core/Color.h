// Colour and pixel value types, their run-time format codes, the conversion of single pixels
// between Direct3D formats and colour gradients.
#pragma once

#include <stdint.h>

// Format codes naming a pixel type at run time (bytesPerPixel gives their sizes).
enum PixelFormatCode : int {
    formatNone = 0,
    formatByte = 1,          // unsigned char: grey or index
    formatWord = 2,          // unsigned short
    formatFloat = 3,
    formatPalette8 = 4,      // Image only: 8-bit indices into a palette
    formatA1R5G5B5 = 5,
    formatA4R4G4B4 = 6,
    formatR5G6B5 = 7,
    formatColor24 = 8,
    formatColor = 9,
    formatAlphaOnly32 = 10,  // BMP writer only: 32-bit pixels of which the alpha byte is used
    formatColorValue24 = 11,
};

// Bytes of one pixel of a format code; 0 for codes that name no pixel type.
int bytesPerPixel(int formatCode);

// Blue, green, red, alpha in memory: as a little-endian word, Direct3D's A8R8G8B8 (D3DCOLOR).
struct Color {
    uint8_t b, g, r, a;

    // Transparent black.
    Color() : b(0), g(0), r(0), a(0) {}

    // Each argument's low 8 bits become one byte.
    static Color ColorARGB(int alpha, int red, int green, int blue)
    {
        Color c;
        return c.setARGB(alpha, red, green, blue);
    }
    Color& setARGB(int alpha, int red, int green, int blue)
    {
        a = static_cast<uint8_t>(alpha);
        r = static_cast<uint8_t>(red);
        g = static_cast<uint8_t>(green);
        b = static_cast<uint8_t>(blue);
        return *this;
    }
    // The D3DCOLOR word 0xAARRGGBB.
    uint32_t toARGB() const
    {
        return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
               (static_cast<uint32_t>(g) << 8) | b;
    }
    static Color fromARGB(uint32_t argb)
    {
        return ColorARGB(static_cast<int>(argb >> 24), static_cast<int>(argb >> 16),
                         static_cast<int>(argb >> 8), static_cast<int>(argb));
    }
    // The same four bytes in argument order red, green, blue, alpha.
    Color& setRGBA(int red, int green, int blue, int alpha) { return setARGB(alpha, red, green, blue); }
    // Per-channel sum, each channel at most 255.
    Color addSaturated(const Color& other) const
    {
        return ColorARGB(saturate(a + other.a), saturate(r + other.r), saturate(g + other.g), saturate(b + other.b));
    }

    bool operator==(const Color& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }

private:
    static int saturate(int value) { return value > 255 ? 255 : value; }
};

// Blue, green, red in memory.
struct Color24 {
    uint8_t b, g, r;

    Color24() : b(0), g(0), r(0) {}
    Color24(int red, int green, int blue)
        : b(static_cast<uint8_t>(blue)), g(static_cast<uint8_t>(green)), r(static_cast<uint8_t>(red))
    {
    }

    bool operator==(const Color24& o) const { return b == o.b && g == o.g && r == o.r; }
    bool operator!=(const Color24& o) const { return !(*this == o); }
};

// Bit 15 alpha, bits 10-14 red, 5-9 green, 0-4 blue.
struct ColorA1R5G5B5 {
    uint16_t word;

    ColorA1R5G5B5() : word(0) {}
    explicit ColorA1R5G5B5(uint16_t word) : word(word) {}
    // Alpha from its top bit; each colour channel keeps its top five bits.
    static ColorA1R5G5B5 fromColor(const Color& c)
    {
        return ColorA1R5G5B5(static_cast<uint16_t>(((c.a >> 7) << 15) | ((c.r >> 3) << 10) |
                                                   ((c.g >> 3) << 5) | (c.b >> 3)));
    }

    bool operator==(const ColorA1R5G5B5& o) const { return word == o.word; }
    bool operator!=(const ColorA1R5G5B5& o) const { return word != o.word; }
};

// Bits 12-15 alpha, 8-11 red, 4-7 green, 0-3 blue.
struct ColorA4R4G4B4 {
    uint16_t word;

    ColorA4R4G4B4() : word(0) {}
    explicit ColorA4R4G4B4(uint16_t word) : word(word) {}

    bool operator==(const ColorA4R4G4B4& o) const { return word == o.word; }
    bool operator!=(const ColorA4R4G4B4& o) const { return word != o.word; }
};

// Bits 11-15 red, 5-10 green, 0-4 blue.
struct ColorR5G6B5 {
    uint16_t word;

    ColorR5G6B5() : word(0) {}
    explicit ColorR5G6B5(uint16_t word) : word(word) {}

    bool operator==(const ColorR5G6B5& o) const { return word == o.word; }
    bool operator!=(const ColorR5G6B5& o) const { return word != o.word; }
};

// Four floats red, green, blue, alpha (D3DCOLORVALUE order), nominally 0 to 1.
struct ColorValue {
    float r, g, b, a;

    ColorValue() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}

    static ColorValue ColorValueARGB(float alpha, float red, float green, float blue)
    {
        ColorValue c;
        c.r = red;
        c.g = green;
        c.b = blue;
        c.a = alpha;
        return c;
    }
    // Each byte divided by 255.
    static ColorValue ColorValueFromColor(const Color& c)
    {
        return ColorValueARGB(c.a / 255.0f, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
    }
    // All four channels multiplied by f.
    ColorValue scaled(float f) const { return ColorValueARGB(a * f, r * f, g * f, b * f); }
};

// Three floats red, green, blue.
struct ColorValue24 {
    float r, g, b;

    ColorValue24() : r(0.0f), g(0.0f), b(0.0f) {}
};

// Format code of a pixel type: the empty trait base of every surface.
template<class T> struct enumFormat {
    static constexpr int formatCode() { return formatNone; }
};
template<> struct enumFormat<unsigned char> {
    static constexpr int formatCode() { return formatByte; }
};
template<> struct enumFormat<unsigned short> {
    static constexpr int formatCode() { return formatWord; }
};
template<> struct enumFormat<float> {
    static constexpr int formatCode() { return formatFloat; }
};
template<> struct enumFormat<ColorA1R5G5B5> {
    static constexpr int formatCode() { return formatA1R5G5B5; }
};
template<> struct enumFormat<ColorA4R4G4B4> {
    static constexpr int formatCode() { return formatA4R4G4B4; }
};
template<> struct enumFormat<ColorR5G6B5> {
    static constexpr int formatCode() { return formatR5G6B5; }
};
template<> struct enumFormat<Color24> {
    static constexpr int formatCode() { return formatColor24; }
};
template<> struct enumFormat<Color> {
    static constexpr int formatCode() { return formatColor; }
};
template<> struct enumFormat<ColorValue24> {
    static constexpr int formatCode() { return formatColorValue24; }
};

// Converts one pixel between Direct3D formats (20 R8G8B8, 21 A8R8G8B8, 22 X8R8G8B8,
// 23 R5G6B5, 24 X1R5G5B5, 25 A1R5G5B5, 26 A4R4G4B4, 30 X4R4G4B4). The result is a 32-bit
// value or a 16-bit word in the low bits; alpha is used where the source has none (from
// R5G6B5). 0 for a pair of formats not handled.
uint32_t convertPixel(uint32_t pixel, int destinationFormat, int alpha, int sourceFormat);

// Colour at t (limited to [0, 1]) along count colours spaced evenly; all zero for none.
ColorValue gradientColorValue(int count, const ColorValue* colours, float t);
Color gradientColor(int count, const Color* colours, float t);
