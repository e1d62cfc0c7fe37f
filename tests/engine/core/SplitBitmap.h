// Test helper: a small 24-bit BMP file in memory, for design surfaces and textures.
#pragma once

#include <stdint.h>
#include <vector>

// A 24-bit BMP of 16 x 16 texels: the left half left, the right half right (0xRRGGBB).
inline std::vector<uint8_t> splitBitmap(uint32_t left, uint32_t right)
{
    const int edge = 16, rowBytes = edge * 3, imageBytes = rowBytes * edge;
    std::vector<uint8_t> file(54 + imageBytes, 0);
    auto put32 = [&](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            file[size_t(at + k)] = uint8_t(v >> (8 * k));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, edge);
    put32(22, edge);
    file[26] = 1;
    file[28] = 24;
    put32(34, imageBytes);
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x) {
            const uint32_t c = x < edge / 2 ? left : right;
            uint8_t* texel = &file[size_t(54 + y * rowBytes + x * 3)];
            texel[0] = uint8_t(c);
            texel[1] = uint8_t(c >> 8);
            texel[2] = uint8_t(c >> 16);
        }
    return file;
}
