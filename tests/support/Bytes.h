// Test tool: little-endian records built field by field, and a memory file over them.
#pragma once

#include "core/FileArray.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

struct Bytes {
    std::vector<uint8_t> v;

    Bytes& u8(uint8_t x)
    {
        v.push_back(x);
        return *this;
    }
    Bytes& u16(uint16_t x) { return u8(uint8_t(x)).u8(uint8_t(x >> 8)); }
    Bytes& i32(int32_t x)
    {
        uint32_t u = uint32_t(x);
        return u8(uint8_t(u)).u8(uint8_t(u >> 8)).u8(uint8_t(u >> 16)).u8(uint8_t(u >> 24));
    }
    Bytes& f32(float x)
    {
        uint32_t u;
        memcpy(&u, &x, 4);
        return i32(int32_t(u));
    }
    Bytes& vec(float x, float y, float z) { return f32(x).f32(y).f32(z); }
    // A stored 8-bit text: count, then the bytes.
    Bytes& str(const std::string& s)
    {
        i32(int32_t(s.size()));
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& other)
    {
        v.insert(v.end(), other.begin(), other.end());
        return *this;
    }
    Bytes& raw(const Bytes& other) { return raw(other.v); }
    // A data block: its length, then the bytes.
    Bytes& block(const std::vector<uint8_t>& data) { return i32(int32_t(data.size())).raw(data); }
};

// The bytes a memory file holds.
inline std::vector<uint8_t> contentOf(FileArray& file)
{
    const uint8_t* p = file.getBuffer();
    return p ? std::vector<uint8_t>(p, p + file.size()) : std::vector<uint8_t>();
}

// A fixed memory file over the bytes (which must outlive it).
inline FileArray viewOf(std::vector<uint8_t>& bytes)
{
    return FileArray(bytes.data(), uint32_t(bytes.size()), false);
}
