// Reading, checking and applying update files.
#include "Compare.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"

#include <string.h>

// Decodes an update file into strips and blocks, then builds the new program image from them and
// the old one. read() does the checks that need only the update file and sets valid at its very
// end; apply() refuses to work without it and adds the check against the old file's size. Both
// passes of apply() cut a strip in the same way, so what was checked is what gets copied.
TRACE_FILE(L"update/Compare.cpp");

namespace
{
    // Little-endian. Each byte is widened to unsigned first, so shifting the top byte cannot
    // overflow a signed int.
    int32_t readInt32(const uint8_t* p)
    {
        return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }

    uint16_t readUInt16(const uint8_t* p)
    {
        return uint16_t(p[0] | p[1] << 8);
    }
}

Update::Compare::Compare()
    : valid(false), sourceVersion(0), targetVersion(0), newSize(0), stripCount(0), strips(512)
{
}

void Update::Compare::clear()
{
    valid = false;
    // The strip array is not shrunk, so stripCount, not the array's own count, is the bound for
    // valid strips.
    sourceVersion = targetVersion = newSize = stripCount = 0;
    blocks.resize(0);
}

bool Update::Compare::read(const uint8_t* bytes, int32_t size)
{
    TRACE_HERE();
    clear();
    if (!bytes || size < headerSize) {
        DebugLog::write(L"Update: file of %d bytes is shorter than its header\r\n", size);
        return false;
    }
    // The length field at offset 32 is not read: the records must fill the file exactly.
    int32_t sizeField = readInt32(bytes + 36);
    int32_t s = readInt32(bytes + 168);
    int32_t b = readInt32(bytes + 172);
    // The sum is made in 64 bits, because a large count times the record size would overflow 32.
    // Two strips and three blocks need 176 + 20 + 60 = 256 bytes.
    if (s < 0 || b < 0 || int64_t(headerSize) + int64_t(stripRecordSize) * s + int64_t(blockRecordSize) * b != size) {
        DebugLog::write(L"Update: inconsistent header (%d bytes, %d strips, %d blocks)\r\n", size, s, b);
        return false;
    }
    if (sizeField <= 0 || sizeField > newSizeLimit) {
        DebugLog::write(L"Update: new size %d refused\r\n", sizeField);
        return false;
    }
    if (!strips.ensureSize(s) || !blocks.resize(b))
        return false;
    const uint8_t* record = bytes + headerSize;
    for (int32_t i = 0; i < s; ++i, record += stripRecordSize) {
        Strip& strip = *strips.at(i);
        strip.source = readInt32(record);
        strip.destination = readInt32(record + 4);
        strip.units = readUInt16(record + 8);
        // Only the start is checked here. The destination end is cut in apply(), and the source
        // end can be judged only once the old file's size is known.
        if (strip.source < 0 || strip.destination < 0 || strip.destination >= sizeField) {
            DebugLog::write(L"Update: strip %d outside the files\r\n", i);
            clear();
            return false;
        }
    }
    for (int32_t i = 0; i < b; ++i, record += blockRecordSize) {
        Block& block = *blocks.at(i);
        block.destination = readInt32(record);
        memcpy(block.bytes, record + 4, sizeof(block.bytes));
        if (block.destination < 0 || block.destination >= sizeField) {
            DebugLog::write(L"Update: block %d outside the new file\r\n", i);
            clear();
            return false;
        }
    }
    sourceVersion = readInt32(bytes);
    targetVersion = readInt32(bytes + 16);
    newSize = sizeField;
    stripCount = s;
    valid = true;
    return true;
}

bool Update::Compare::apply(const uint8_t* old, int32_t oldSize, ArrayHeap<uint8_t>& image) const
{
    TRACE_HERE();
    image.resize(0);
    if (!valid || oldSize < 0 || (!old && oldSize > 0))
        return false;
    // Checked before anything is built: every strip must read inside the old image.
    for (int32_t i = 0; i < stripCount; ++i) {
        const Strip& strip = strips.getData()[i];
        int64_t n = int64_t(strip.units) * 16;
        // With a new size of 100, one unit at destination 90 is cut from 16 to 10 bytes. read()
        // has ensured that the destination lies below newSize, so at least one byte is left.
        if (n > int64_t(newSize) - strip.destination)
            n = int64_t(newSize) - strip.destination;
        if (int64_t(strip.source) + n > oldSize) {
            DebugLog::write(L"Update: strip %d reads past the old file (%d bytes)\r\n", i, oldSize);
            return false;
        }
    }
    if (!image.resize(newSize))
        return false;
    uint8_t* buffer = image.getData();
    // Bytes that no strip or block covers stay zero.
    memset(buffer, 0, size_t(newSize));
    for (int32_t i = 0; i < stripCount; ++i) {
        const Strip& strip = strips.getData()[i];
        int32_t n = int32_t(strip.units) * 16;
        if (n > newSize - strip.destination)
            n = newSize - strip.destination;
        memcpy(buffer + strip.destination, old + strip.source, size_t(n));
    }
    // Blocks come after the strips, so where they overlap the literal bytes win.
    for (int32_t i = 0; i < blocks.getCount(); ++i) {
        const Block& block = *blocks.at(i);
        int32_t n = 16;
        if (n > newSize - block.destination)
            n = newSize - block.destination;
        memcpy(buffer + block.destination, block.bytes, size_t(n));
    }
    return true;
}
