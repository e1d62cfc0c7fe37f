// A read position in the bytes of a model file: little-endian fields and blocks, each checked
// against the bytes that are really there. A read past the end gives zeros and marks the
// cursor failed.
#pragma once

#include "core/Vector.h"

#include <stdint.h>
#include <string.h>

class ModelCursor
{
public:
    ModelCursor(const uint8_t* bytes, uint32_t size) : data(bytes), length(size), offset(0), failed(false) {}

    bool ok() const { return !failed; }
    uint32_t tell() const { return offset; }
    uint32_t left() const { return length - offset; }
    // True when count more bytes are there.
    bool has(uint64_t count) const { return count <= left(); }

    // The next count bytes, or null (failed) when they are not all there.
    const uint8_t* block(uint64_t count)
    {
        if (!has(count)) {
            failed = true;
            offset = length;
            return nullptr;
        }
        const uint8_t* p = data + offset;
        offset += uint32_t(count);
        return p;
    }
    bool skip(uint64_t count) { return block(count) != nullptr; }

    template<class T>
    T get()
    {
        T value = T();
        if (const uint8_t* p = block(sizeof(T)))
            memcpy(&value, p, sizeof(T));
        return value;
    }
    uint8_t u8() { return get<uint8_t>(); }
    uint16_t u16() { return get<uint16_t>(); }
    int16_t s16() { return get<int16_t>(); }
    uint32_t u32() { return get<uint32_t>(); }
    int32_t s32() { return get<int32_t>(); }
    float f32() { return get<float>(); }
    vec3d vec()
    {
        float x = f32(), y = f32();
        return vec3d(x, y, f32());
    }

private:
    const uint8_t* data;
    uint32_t length;
    uint32_t offset;
    bool failed;
};
