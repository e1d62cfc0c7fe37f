// The engine's own block image codec: a 5-byte header, then independent 8 x 8 blocks, each a
// per-channel minimum and bit-packed residuals (optionally delta-coded, optionally with low
// bits dropped). Encoder in ImageCompress.cpp, decoder in ImageDecompress.cpp.
#pragma once

#include <stdint.h>

struct BlockImageInfo
{
    // Pixels; multiples of 8 from 8 to maxSide.
    int32_t width;
    int32_t height;
    // 1 to 3 each.
    int32_t channels;
    int32_t bytesPerChannel;
    // 0 to 5; 5 keeps every bit. The header stores 5 - quality as the loss (3 bits), so a
    // decoded stream may report down to -2.
    int32_t quality;

    static const int32_t maxSide = 16376;
    static const int32_t headerSize = 5;
};

// Encodes pixels (row-major, channels x bytesPerChannel bytes a pixel, channel c at byte
// c x bytesPerChannel, each value little-endian). Returns 1 with outBytes a new buffer of
// outSize bytes (the caller frees it with free()); 0 with outBytes null and outSize 0 when
// pixels is null, a side is not a multiple of 8 in range, channels or bytesPerChannel is not
// 1 to 3, quality is not 0 to 5, the pixel data exceeds 2^31 - 1 bytes, or memory runs out.
int compressBlockImage(const BlockImageInfo& info, const uint8_t* pixels, uint8_t*& outBytes,
                       int32_t& outSize);

// Decodes streamLength bytes of stream. Returns 1 with info filled from the header and
// outPixels a new buffer of width x height x channels x bytesPerChannel bytes (the caller
// frees it with free()). Returns 0 with outPixels null and info unchanged when the stream
// is null, shorter than its header and blocks demand, or invalid (reserved bits set, a field
// out of range, an unknown block mode), or memory runs out. Bytes after the last block are
// ignored.
int decompressBlockImage(BlockImageInfo& info, uint8_t*& outPixels, const uint8_t* stream,
                         int32_t streamLength);
