// Pictures decoded through the system's imaging codecs into 32-bit pixels, for the layouts
// that D3DX misreads (palettes and grey levels of fewer than eight bits per pixel, sixteen
// bits per channel).
#pragma once

#include <stdint.h>

namespace PictureCodec
{
    // Decoded pixels: width x height, rows top first, each pixel blue, green, red, alpha.
    class Pixels
    {
    public:
        Pixels() : width(0), height(0), bgra(nullptr) {}
        ~Pixels();
        Pixels(const Pixels&) = delete;
        Pixels& operator=(const Pixels&) = delete;

        int width;
        int height;
        uint8_t* bgra;
    };

    // Largest width or height decoded (the largest texture edge of Direct3D 9).
    const int maxEdge = 8192;

    // Decodes the picture file into out when the codecs read it and (with onlyMisread) its
    // layout is one that D3DX misreads; false otherwise, out then empty.
    bool decodeFile(const wchar_t* path, Pixels& out, bool onlyMisread);
    // The same for a picture file's bytes in memory.
    bool decodeMemory(const void* bytes, uint32_t size, Pixels& out, bool onlyMisread);
    // The picture's width and height as the codecs read them; false (0, 0) when they cannot.
    bool getFileSize(const wchar_t* path, int& width, int& height);
    bool getMemorySize(const void* bytes, uint32_t size, int& width, int& height);
}
