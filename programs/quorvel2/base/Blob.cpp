// Block records of the tagged-record files.
#include "base/Blob.h"

#include "core/FileArray.h"
#include "core/String.h"

#include <stdint.h>

// Stores a byte block as a four-byte length, lowest byte first, and the bytes after it. Reading
// checks the length against the rest of the input before anything is allocated.
void writeBlob(FileArray* block, FileInterface& out)
{
    const int32_t size = block ? block->size() : 0;
    // A size of 300 goes out as 2C 01 00 00, whatever the byte order of the machine.
    uint8_t bytes[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    out.write(bytes, 4);
    if (size > 0)
        out.write(block->data(), size);
}

bool readBlob(FileArray& target, FileInterface& in, bool skip, bool named, int nameEncoding)
{
    if (!in.isOpen())
        return false;
    if (named) {
        String name;
        name.readFrom(in, nameEncoding);
    }
    uint8_t bytes[4];
    int32_t length = 0;
    if (in.read(bytes, 4) == 4)
        length = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                         uint32_t(bytes[3]) << 24);
    // An empty record succeeds without touching target, so earlier contents stay there.
    if (length == 0)
        return true;
    const int32_t left = in.size() - in.tell();
    if (length < 0 || length > left) {
        in.seek(in.size(), SeekStart);
        return false;
    }
    if (skip) {
        in.seek(length, SeekCurrent);
        return true;
    }
    // The bytes go through a buffer so that a short read leaves target as it was.
    uint8_t* buffer = new uint8_t[length];
    const bool complete = in.read(buffer, length) == length;
    if (complete) {
        target.clear();
        target.write(buffer, length);
        target.seek(0, SeekStart);
    }
    delete[] buffer;
    return complete;
}
