// Fixed-width little-endian fields of the model files, read and written one at a time through
// a file. The engine runs on little-endian processors only, so a field's bytes are its value.
#pragma once

#include "core/BoundingBox.h"
#include "core/FileInterface.h"

#include <stdint.h>
#include <type_traits>

namespace ModelFields {

template<class T>
inline bool read(FileInterface& file, T& value)
{
    static_assert(std::is_arithmetic<T>::value, "fields are fixed-width numbers");
    return file.read(&value, int32_t(sizeof(T))) == int32_t(sizeof(T));
}

template<class T>
inline bool write(FileInterface& file, T value)
{
    static_assert(std::is_arithmetic<T>::value, "fields are fixed-width numbers");
    return file.write(&value, int32_t(sizeof(T))) == int32_t(sizeof(T));
}

inline bool read(FileInterface& file, vec3d& v)
{
    return read(file, v.x) && read(file, v.y) && read(file, v.z);
}

inline bool write(FileInterface& file, const vec3d& v)
{
    return write(file, v.x) && write(file, v.y) && write(file, v.z);
}

// The 44-byte box: centre, radius, radius squared, min, max.
inline bool read(FileInterface& file, bbox3d& box)
{
    return read(file, box.center) && read(file, box.radius) && read(file, box.radiusSquared) && read(file, box.min) &&
           read(file, box.max);
}

inline bool write(FileInterface& file, const bbox3d& box)
{
    return write(file, box.center) && write(file, box.radius) && write(file, box.radiusSquared) &&
           write(file, box.min) && write(file, box.max);
}

// Bytes left from the current position.
inline int64_t left(FileInterface& file)
{
    return int64_t(file.size()) - file.tell();
}

} // namespace ModelFields
