// Field-by-field little-endian bytes of the registry records (desk objects, wallpaper frames):
// both builds store the same bytes.
#pragma once

#include "core/String.h"

#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <vector>

namespace RecordBytes {

inline void putInt32(std::vector<uint8_t>& out, int32_t value)
{
    const uint32_t v = uint32_t(value);
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 24));
}

inline void putFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    putInt32(out, int32_t(bits));
}

// A text field of units UTF-16 units: at most units - 1 of the text, then zeros.
inline void putText(std::vector<uint8_t>& out, const wchar_t* text, int units)
{
    int i = 0;
    if (text)
        for (; i < units - 1 && text[i]; ++i) {
            out.push_back(uint8_t(uint16_t(text[i])));
            out.push_back(uint8_t(uint16_t(text[i]) >> 8));
        }
    for (; i < units; ++i) {
        out.push_back(0);
        out.push_back(0);
    }
}

// The name in the system code page, after its byte count.
inline void putCountedName(std::vector<uint8_t>& out, const String& name)
{
    std::vector<char> narrow;
    const int units = name.getLength();
    if (units > 0) {
        const int n = WideCharToMultiByte(CP_ACP, 0, name.getText(), units, nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            narrow.resize(size_t(n));
            WideCharToMultiByte(CP_ACP, 0, name.getText(), units, narrow.data(), n, nullptr, nullptr);
        }
    }
    putInt32(out, int32_t(narrow.size()));
    out.insert(out.end(), narrow.begin(), narrow.end());
}

// Reads fields from a buffer; past its end every field reads as zero.
struct Reader
{
    const uint8_t* at;
    int left;

    int32_t int32()
    {
        uint32_t v = 0;
        if (left >= 4)
            v = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        skip(4);
        return int32_t(v);
    }
    float real()
    {
        const uint32_t bits = uint32_t(int32());
        float value;
        memcpy(&value, &bits, 4);
        return value;
    }
    // A field of units UTF-16 units into to, whose last unit becomes the terminator.
    void text(wchar_t* to, int units)
    {
        for (int i = 0; i < units; ++i) {
            to[i] = left >= 2 ? wchar_t(uint16_t(at[0] | at[1] << 8)) : 0;
            skip(2);
        }
        to[units - 1] = 0;
    }
    uint8_t byte()
    {
        const uint8_t v = left >= 1 ? at[0] : 0;
        skip(1);
        return v;
    }
    void skip(int n)
    {
        if (n > left)
            n = left;
        at += n;
        left -= n;
    }
    // A name written by putCountedName; false when its count is negative or runs past the
    // buffer (a damaged value).
    bool countedName(String& name)
    {
        const int32_t n = int32();
        if (n < 0 || n > left)
            return false;
        if (n > 0) {
            const int units = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(at), n, nullptr, 0);
            std::vector<wchar_t> wide(size_t(units > 0 ? units : 0) + 1, 0);
            if (units > 0)
                MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(at), n, wide.data(), units);
            name = String(wide.data());
            skip(n);
        }
        return true;
    }
};

} // namespace RecordBytes
