// Little-endian fields of the tagged records (packages, rooms, entity records): 32-bit integers, floats, vectors,
// single bytes and counted data blocks, each checked against what the file holds.
#pragma once

#include "core/FileArray.h"
#include "core/FileInterface.h"
#include "core/String.h"
#include "core/Vector.h"

#include <stdint.h>
#include <string.h>

namespace TaggedRecord
{
    // Bytes between the position and the end; 0 when the file reports less.
    inline int32_t bytesLeft(FileInterface& file)
    {
        int32_t left = file.size() - file.tell();
        return left > 0 ? left : 0;
    }

    inline bool writeInt(FileInterface& file, int32_t value)
    {
        uint32_t v = uint32_t(value);
        uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return file.write(bytes, 4) == 4;
    }

    inline bool readInt(FileInterface& file, int32_t& value)
    {
        uint8_t bytes[4];
        if (file.read(bytes, 4) != 4)
            return false;
        value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                        uint32_t(bytes[3]) << 24);
        return true;
    }

    inline bool writeFloat(FileInterface& file, float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return writeInt(file, int32_t(bits));
    }

    inline bool readFloat(FileInterface& file, float& value)
    {
        int32_t bits;
        if (!readInt(file, bits))
            return false;
        uint32_t u = uint32_t(bits);
        memcpy(&value, &u, 4);
        return true;
    }

    // count floats one after another.
    inline bool writeFloats(FileInterface& file, const float* values, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            if (!writeFloat(file, values[i]))
                return false;
        return true;
    }

    // count floats; on a short read the values read so far are kept and the rest untouched.
    inline bool readFloats(FileInterface& file, float* values, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            if (!readFloat(file, values[i]))
                return false;
        return true;
    }

    // A stored text (String::readFrom, 8-bit); text is left as it was when the read fails.
    inline bool readText(FileInterface& file, String& text)
    {
        String stored;
        if (!stored.readFrom(file, 0))
            return false;
        text = static_cast<String&&>(stored);
        return true;
    }

    inline bool writeVec(FileInterface& file, const vec3d& v)
    {
        return writeFloat(file, v.x) && writeFloat(file, v.y) && writeFloat(file, v.z);
    }

    // All three or nothing: v is changed only when 12 bytes were there.
    inline bool readVec(FileInterface& file, vec3d& v)
    {
        float x, y, z;
        if (!readFloat(file, x) || !readFloat(file, y) || !readFloat(file, z))
            return false;
        v = vec3d(x, y, z);
        return true;
    }

    inline bool writeByte(FileInterface& file, uint8_t value) { return file.write(&value, 1) == 1; }
    inline bool readByte(FileInterface& file, uint8_t& value) { return file.read(&value, 1) == 1; }

    // A count read from a file: false unless 0 <= count and count * unitBytes fits in the
    // bytes left.
    inline bool readCount(FileInterface& file, int32_t& count, int32_t unitBytes)
    {
        int32_t value;
        if (!readInt(file, value) || value < 0 || int64_t(value) * unitBytes > bytesLeft(file))
            return false;
        count = value;
        return true;
    }

    // A data block (int32 length, then the bytes) into target, which is emptied first and
    // rewound afterwards. False for a negative length or one past the bytes left.
    inline bool readBlock(FileInterface& file, FileArray& target)
    {
        target.clear();
        int32_t length;
        if (!readCount(file, length, 1))
            return false;
        if (length == 0)
            return true;
        if (!target.reserve(length))
            return false;
        const uint8_t* data = file.data();
        if (data) {
            bool ok = target.write(data + file.tell(), length) == length;
            file.seek(length, SeekCurrent);
            target.seek(0, SeekStart);
            return ok;
        }
        uint8_t chunk[4096];
        while (length > 0) {
            int32_t n = length < int32_t(sizeof chunk) ? length : int32_t(sizeof chunk);
            if (file.read(chunk, n) != n || target.write(chunk, n) != n)
                return false;
            length -= n;
        }
        target.seek(0, SeekStart);
        return true;
    }

    // Passes over a data block; false when its length is not within the bytes left.
    inline bool skipBlock(FileInterface& file)
    {
        int32_t length;
        if (!readCount(file, length, 1))
            return false;
        return length == 0 || file.seek(length, SeekCurrent) >= 0;
    }

    // The whole content of source (from its start) as one block.
    inline bool writeBlock(FileInterface& file, FileArray& source)
    {
        int32_t length = source.size();
        if (!writeInt(file, length))
            return false;
        return length == 0 || file.write(source.getBuffer(), length) == length;
    }
}

namespace TaggedRecord
{
    // Reads tags until 0 or the end of the data and hands each other tag to field, which
    // reads its value and answers whether that worked (a tag without a meaning reads
    // nothing and answers true). 1 at tag 0, 0 at the end of the data, -1 when a value
    // failed.
    template<class Field>
    int readTagLoop(FileInterface& file, Field field)
    {
        int32_t tag;
        while (readInt(file, tag)) {
            if (tag == 0)
                return 1;
            if (!field(tag))
                return -1;
        }
        return 0;
    }

    // readTagLoop: true at tag 0; false when a value failed or the record ended without
    // its tag 0.
    template<class Field>
    bool readTags(FileInterface& file, Field field)
    {
        return readTagLoop(file, field) == 1;
    }
}
