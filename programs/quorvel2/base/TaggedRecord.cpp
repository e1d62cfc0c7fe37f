// The tagged records' fields and data blocks.
#include "base/TaggedRecord.h"

#include <new>

#include <string.h>

// Moves numbers, colours, vectors and data blocks to and from a file as little-endian bytes, put
// together by shifts so that the processor's own byte order plays no part. The wider field readers
// gather their parts in locals and assign them at the end, so a short read leaves the caller's
// value alone; readFloats fills its array as it goes. Lengths and counts are compared with
// bytesLeft before memory is taken or bytes are passed over. A failed field read does not move the
// position back.
bool writeBlob(FileArray* block, FileInterface& out)
{
    const int32_t size = block ? block->size() : 0;
    if (!TaggedRecord::writeInt(out, size))
        return false;
    return size <= 0 || out.write(block->data(), size) == size;
}

bool readBlob(FileArray& target, FileInterface& in, bool skip, bool named, int nameEncoding)
{
    if (!in.isOpen())
        return false;
    if (named) {
        String name;
        name.readFrom(in, nameEncoding);
    }
    int32_t length = 0;
    const bool counted = TaggedRecord::readInt(in, length);
    // A failed readInt leaves length at 0, so counted is what tells a missing length from a stored
    // 0.
    if (counted && length == 0)
        return true;
    // bytesLeft is measured behind the length field. With 40 bytes left, a length of 100 is
    // refused here, which also keeps a damaged length from deciding the size of the allocation
    // below.
    if (!counted || length < 0 || length > TaggedRecord::bytesLeft(in)) {
        in.seek(in.size(), SeekStart);
        return false;
    }
    if (skip)
        return in.seek(length, SeekCurrent) >= 0;

    // A file in memory is copied from its buffer; any other is read through a buffer first,
    // so that target stays untouched when the read comes short.
    const uint8_t* source = in.data();
    uint8_t* buffer = nullptr;
    if (source) {
        // The position has to be added before the seek moves it. source now points into the buffer
        // of in, so target must be a different object: it is emptied before the copy.
        source += in.tell();
        in.seek(length, SeekCurrent);
    } else {
        buffer = new (std::nothrow) uint8_t[length];
        if (!buffer)
            return false;
        if (in.read(buffer, length) != length) {
            delete[] buffer;
            return false;
        }
        source = buffer;
    }
    target.clear();
    const bool complete = target.write(source, length) == length;
    target.seek(0, SeekStart);
    // buffer is still null when the bytes came straight from memory, and delete[] on null does
    // nothing.
    delete[] buffer;
    return complete;
}

bool skipBlob(FileInterface& in)
{
    FileArray unused(1);
    // With skip set, readBlob returns before it touches target, so the array only fills the
    // parameter.
    return readBlob(unused, in, true, false, 0);
}

namespace TaggedRecord
{

int32_t bytesLeft(FileInterface& file)
{
    const int32_t left = file.size() - file.tell();
    // A position behind the end would give a negative difference; 0 lets callers use the result
    // directly as an upper limit.
    return left > 0 ? left : 0;
}

uint32_t loadUint32(const uint8_t* bytes)
{
    // The lowest byte comes first: 78 56 34 12 (hex) gives 0x12345678. Each byte is widened before
    // its shift, so the top one cannot run into a sign bit.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint16_t loadUint16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

void storeUint32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}

bool writeInt(FileInterface& file, int32_t value)
{
    uint8_t bytes[4];
    storeUint32(bytes, uint32_t(value));
    return file.write(bytes, 4) == 4;
}

bool readInt(FileInterface& file, int32_t& value)
{
    uint8_t bytes[4];
    if (file.read(bytes, 4) != 4)
        return false;
    value = int32_t(loadUint32(bytes));
    return true;
}

bool writeUint16(FileInterface& file, uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    return file.write(bytes, 2) == 2;
}

bool readUint16(FileInterface& file, uint16_t& value)
{
    uint8_t bytes[2];
    if (file.read(bytes, 2) != 2)
        return false;
    value = loadUint16(bytes);
    return true;
}

bool writeFloat(FileInterface& file, float value)
{
    uint32_t bits;
    // Copying the bits keeps the exact value and avoids reading a float through an integer
    // pointer. 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
    memcpy(&bits, &value, 4);
    return writeInt(file, int32_t(bits));
}

bool readFloat(FileInterface& file, float& value)
{
    int32_t bits;
    if (!readInt(file, bits))
        return false;
    const uint32_t u = uint32_t(bits);
    memcpy(&value, &u, 4);
    return true;
}

bool writeByte(FileInterface& file, uint8_t value)
{
    return file.write(&value, 1) == 1;
}

bool readByte(FileInterface& file, uint8_t& value)
{
    return file.read(&value, 1) == 1;
}

bool writeFloats(FileInterface& file, const float* values, int32_t count)
{
    // Stops at the first short write; the floats before it stay in the file.
    for (int32_t i = 0; i < count; ++i)
        if (!writeFloat(file, values[i]))
            return false;
    return true;
}

bool readFloats(FileInterface& file, float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!readFloat(file, values[i]))
            return false;
    return true;
}

bool writeVec(FileInterface& file, const vec3d& v)
{
    return writeFloat(file, v.x) && writeFloat(file, v.y) && writeFloat(file, v.z);
}

bool readVec(FileInterface& file, vec3d& v)
{
    float x, y, z;
    if (!readFloat(file, x) || !readFloat(file, y) || !readFloat(file, z))
        return false;
    v = vec3d(x, y, z);
    return true;
}

bool writeColor(FileInterface& file, const Color& colour)
{
    const uint8_t bytes[4] = {colour.b, colour.g, colour.r, colour.a};
    return file.write(bytes, 4) == 4;
}

bool readColor(FileInterface& file, Color& colour)
{
    uint8_t bytes[4];
    if (file.read(bytes, 4) != 4)
        return false;
    colour.b = bytes[0];
    colour.g = bytes[1];
    colour.r = bytes[2];
    colour.a = bytes[3];
    return true;
}

bool writeColor(FileInterface& file, const Color24& colour)
{
    const uint8_t bytes[3] = {colour.b, colour.g, colour.r};
    return file.write(bytes, 3) == 3;
}

bool readColor(FileInterface& file, Color24& colour)
{
    uint8_t bytes[3];
    if (file.read(bytes, 3) != 3)
        return false;
    colour.b = bytes[0];
    colour.g = bytes[1];
    colour.r = bytes[2];
    return true;
}

bool writeColor(FileInterface& file, const ColorValue& colour)
{
    return writeFloat(file, colour.r) && writeFloat(file, colour.g) && writeFloat(file, colour.b) &&
           writeFloat(file, colour.a);
}

bool readColor(FileInterface& file, ColorValue& colour)
{
    float values[4];
    if (!readFloats(file, values, 4))
        return false;
    colour.r = values[0];
    colour.g = values[1];
    colour.b = values[2];
    colour.a = values[3];
    return true;
}

bool readText(FileInterface& file, String& text)
{
    String stored;
    if (!stored.readFrom(file, 0))
        return false;
    // The text is read into a local first, and the cast offers that local to the assignment as a
    // temporary, since it is not needed afterwards.
    text = static_cast<String&&>(stored);
    return true;
}

bool readCount(FileInterface& file, int32_t& count, int32_t unitBytes)
{
    int32_t value;
    // The product is formed in 64 bits: 1500000000 units of 4 bytes are 6000000000, which 32 bits
    // would wrap to 1705032704. With 100 bytes left and units of 12, a count of 8 passes (96) and
    // 9 fails (108).
    if (!readInt(file, value) || value < 0 || int64_t(value) * unitBytes > bytesLeft(file))
        return false;
    count = value;
    return true;
}

} // namespace TaggedRecord
