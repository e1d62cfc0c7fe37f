// Writing update files for the tests.
#include "PatchWriter.h"

#include <string.h>

// Builds update files in memory and writes integers lowest byte first, whatever the machine's byte
// order. Records are gathered by hand or by diff, and build then lays out header, strips and
// blocks in that order. The record counts and the file length come from the lists, while versions
// and new size are taken as set.
void PatchWriter::putInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> PatchWriter::build() const
{
    // One strip and two blocks give 176 + 10 + 40 = 226 bytes.
    size_t size = 176 + 10 * strips.size() + 20 * blocks.size();
    std::vector<uint8_t> bytes(size);
    // The areas the reader skips carry a pattern, so a reader that looks there goes wrong.
    for (size_t i = 0; i < 176; ++i)
        bytes[i] = uint8_t(0xA5 ^ i);
    putInt32(bytes, 0, sourceVersion);
    putInt32(bytes, 16, targetVersion);
    putInt32(bytes, 32, int32_t(size));
    putInt32(bytes, 36, newSize);
    putInt32(bytes, 168, int32_t(strips.size()));
    putInt32(bytes, 172, int32_t(blocks.size()));
    size_t at = 176;
    for (const Strip& strip : strips) {
        putInt32(bytes, at, strip.source);
        putInt32(bytes, at + 4, strip.destination);
        bytes[at + 8] = uint8_t(strip.units);
        bytes[at + 9] = uint8_t(strip.units >> 8);
        at += 10;
    }
    for (const Block& block : blocks) {
        putInt32(bytes, at, block.destination);
        memcpy(&bytes[at + 4], block.bytes, 16);
        at += 20;
    }
    return bytes;
}

void PatchWriter::addStrip(int32_t source, int32_t destination, uint16_t units)
{
    strips.push_back(Strip{source, destination, units});
}

void PatchWriter::addBlock(int32_t destination, const void* bytes, int32_t count)
{
    Block block{destination, {}};
    // A short last unit keeps zeros behind its bytes, since the block starts zeroed; bytes beyond
    // 16 are dropped.
    memcpy(block.bytes, bytes, size_t(count < 16 ? count : 16));
    blocks.push_back(block);
}

PatchWriter PatchWriter::diff(const std::vector<uint8_t>& oldImage, const std::vector<uint8_t>& newImage,
                              int32_t sourceVersion, int32_t targetVersion)
{
    PatchWriter patch;
    patch.sourceVersion = sourceVersion;
    patch.targetVersion = targetVersion;
    patch.newSize = int32_t(newImage.size());
    size_t units = (newImage.size() + 15) / 16;
    for (size_t unit = 0; unit < units; ++unit) {
        size_t offset = unit * 16;
        size_t n = newImage.size() - offset < 16 ? newImage.size() - offset : 16;
        // The length test comes first, so memcmp never reads past the end of the old image.
        bool same = offset + n <= oldImage.size() && memcmp(&oldImage[offset], &newImage[offset], n) == 0;
        if (!same) {
            patch.addBlock(int32_t(offset), &newImage[offset], int32_t(n));
            continue;
        }
        Strip* last = patch.strips.empty() ? nullptr : &patch.strips.back();
        // A strip at 32 with 3 units ends at 80, so an equal unit at 80 extends it; a block in
        // between starts a new strip. At 65535 the 16-bit count would wrap to 0.
        if (last && last->units < 65535 && size_t(last->destination) + size_t(last->units) * 16 == offset)
            ++last->units;
        else
            patch.addStrip(int32_t(offset), int32_t(offset), 1);
    }
    return patch;
}
