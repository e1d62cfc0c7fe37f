// One update file: strips of 16-byte units copied from the old program file and blocks of
// 16 literal bytes, which together make the new program file. Everything is checked when
// the file is read, so applying it never reads or writes outside the images.
#pragma once

#include "Update.h"

#include "core/ArrayHeap.h"
#include "core/DynArray.h"

#include <stdint.h>

class Update::Compare
{
public:
    static const int32_t headerSize = 176;
    static const int32_t stripRecordSize = 10;
    static const int32_t blockRecordSize = 20;
    // Largest program file the updater builds.
    static const int32_t newSizeLimit = 0x20000000;

    struct Strip
    {
        int32_t source;
        int32_t destination;
        // Length in 16-byte units.
        uint16_t units;
    };

    struct Block
    {
        uint8_t bytes[16];
        int32_t destination;
    };

    Compare();
    Compare(const Compare&) = delete;
    Compare& operator=(const Compare&) = delete;

    // Reads an update file of size bytes. False (and nothing kept) when the file is shorter
    // than its header, its length field (offset 32) differs from size, a count is negative,
    // the records do not fill the file exactly, the new size is not in 1..newSizeLimit, or
    // a strip or block starts outside the new file.
    bool read(const uint8_t* bytes, int32_t size);

    // Builds the new image (newSize bytes, zero-filled first) from oldSize bytes of old:
    // strips in file order, then blocks, each cut at the end of the new file. False (image
    // empty) when nothing was read, a strip's source range leaves the old image, or memory
    // runs out.
    bool apply(const uint8_t* old, int32_t oldSize, ArrayHeap<uint8_t>& image) const;

    bool isRead() const { return valid; }
    int32_t getSourceVersion() const { return sourceVersion; }
    int32_t getTargetVersion() const { return targetVersion; }
    int32_t getNewSize() const { return newSize; }
    int32_t getStripCount() const { return stripCount; }
    int32_t getBlockCount() const { return blocks.getCount(); }
    // Capacity of the strip array: the strip count rounded up to whole 512-entry steps.
    int32_t getStripCapacity() const { return strips.getCount(); }
    const Strip* getStrip(int32_t index) const { return strips.getData() + index; }
    const Block* getBlock(int32_t index) const { return blocks.at(index); }

private:
    void clear();

    bool valid;
    int32_t sourceVersion;
    int32_t targetVersion;
    int32_t newSize;
    int32_t stripCount;
    DynArray<Strip> strips;
    ArrayHeap<Block> blocks;
};
