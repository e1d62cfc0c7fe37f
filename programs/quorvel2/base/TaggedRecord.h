// The program's tagged records (settings, rooms, packages, designs, caches): little-endian
// fixed-width fields, colours, vectors, counts and data blocks, each read checked against
// what the file holds.
#pragma once

#include "core/Color.h"
#include "core/FileArray.h"
#include "core/FileInterface.h"
#include "core/String.h"
#include "core/Vector.h"

#include <stdint.h>

// Writes block's size (int32) and bytes, the whole content from its start; a null or empty
// block writes the int32 0 only. False when a write came short.
bool writeBlob(FileArray* block, FileInterface& out);
// Reads one block record into target (emptied, filled and rewound), or moves past it with
// skip. named: a text record of nameEncoding before it is read and dropped. A length of 0
// reads nothing and leaves target as it was. False when the record is damaged (the length
// cut short, negative, or longer than the rest of the input): in is then left at its end,
// so the caller's next tag read fails and its record loop ends; target is untouched.
bool readBlob(FileArray& target, FileInterface& in, bool skip, bool named, int nameEncoding);
// readBlob with skip for an unnamed block, without a target.
bool skipBlob(FileInterface& in);

namespace TaggedRecord
{
    // Bytes between the position and the end; 0 when the file reports less.
    int32_t bytesLeft(FileInterface& file);

    // Little-endian values in memory.
    uint32_t loadUint32(const uint8_t* bytes);
    uint16_t loadUint16(const uint8_t* bytes);
    void storeUint32(uint8_t* bytes, uint32_t value);

    // Each read changes value only when all its bytes were there.
    bool writeInt(FileInterface& file, int32_t value);
    bool readInt(FileInterface& file, int32_t& value);
    bool writeUint16(FileInterface& file, uint16_t value);
    bool readUint16(FileInterface& file, uint16_t& value);
    bool writeFloat(FileInterface& file, float value);
    bool readFloat(FileInterface& file, float& value);
    bool writeByte(FileInterface& file, uint8_t value);
    bool readByte(FileInterface& file, uint8_t& value);

    // count floats one after another.
    bool writeFloats(FileInterface& file, const float* values, int32_t count);
    // count floats; on a short read the values read so far are kept and the rest untouched.
    bool readFloats(FileInterface& file, float* values, int32_t count);

    // Three floats x, y, z; v changes only when all 12 bytes were there.
    bool writeVec(FileInterface& file, const vec3d& v);
    bool readVec(FileInterface& file, vec3d& v);

    // Bytes blue, green, red, alpha; colour changes only when all four were there.
    bool writeColor(FileInterface& file, const Color& colour);
    bool readColor(FileInterface& file, Color& colour);
    // Bytes blue, green, red.
    bool writeColor(FileInterface& file, const Color24& colour);
    bool readColor(FileInterface& file, Color24& colour);
    // Floats red, green, blue, alpha.
    bool writeColor(FileInterface& file, const ColorValue& colour);
    bool readColor(FileInterface& file, ColorValue& colour);

    // A stored text (String::readFrom, 8-bit); text is left as it was when the read fails.
    bool readText(FileInterface& file, String& text);

    // A count read from a file: false unless 0 <= count and count * unitBytes fits in the
    // bytes left.
    bool readCount(FileInterface& file, int32_t& count, int32_t unitBytes);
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
