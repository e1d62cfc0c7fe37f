// Fixed-width fields of the tagged records in room files and entity records: 32-bit
// little-endian integers and floats, single bytes, read and written one field at a time.
#pragma once

#include "core/FileInterface.h"

#include <stdint.h>

namespace RecordFields {

inline bool writeInt32(FileInterface& file, int32_t value) { return file.write(&value, 4) == 4; }
// The read functions leave value untouched when the bytes run out.
inline bool readInt32(FileInterface& file, int32_t& value)
{
    int32_t stored;
    if (file.read(&stored, 4) != 4)
        return false;
    value = stored;
    return true;
}
inline bool writeFloat(FileInterface& file, float value) { return file.write(&value, 4) == 4; }
inline bool readFloat(FileInterface& file, float& value)
{
    float stored;
    if (file.read(&stored, 4) != 4)
        return false;
    value = stored;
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
    for (int32_t i = 0; i < count; ++i) {
        float value;
        if (!readFloat(file, value))
            return false;
        values[i] = value;
    }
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

// Bytes left between the position and the end of the file.
inline int32_t bytesLeft(FileInterface& file)
{
    int32_t left = file.size() - file.tell();
    return left > 0 ? left : 0;
}

} // namespace RecordFields
