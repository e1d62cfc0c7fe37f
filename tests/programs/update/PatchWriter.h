// Test writer of update files: byte-exact header and records, and a simple differ that
// turns one image into another with strips of equal 16-byte units and literal blocks.
#pragma once

#include <stdint.h>
#include <vector>

struct PatchWriter
{
    struct Strip
    {
        int32_t source;
        int32_t destination;
        uint16_t units;
    };
    struct Block
    {
        int32_t destination;
        uint8_t bytes[16];
    };

    int32_t sourceVersion = 0;
    int32_t targetVersion = 0;
    int32_t newSize = 0;
    std::vector<Strip> strips;
    std::vector<Block> blocks;

    // The file: 176-byte header (length field = file length, unread areas patterned),
    // 10-byte strip records, 20-byte block records, little-endian.
    std::vector<uint8_t> build() const;

    void addStrip(int32_t source, int32_t destination, uint16_t units);
    void addBlock(int32_t destination, const void* bytes, int32_t count);

    // An update file that turns oldImage into newImage: a unit that equals the old file at
    // the same offset is copied by a strip (runs of at most 65535 units), any other by a block.
    static PatchWriter diff(const std::vector<uint8_t>& oldImage, const std::vector<uint8_t>& newImage,
                            int32_t sourceVersion, int32_t targetVersion);

    static void putInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value);
};
