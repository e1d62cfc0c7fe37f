// The desk objects' records, written and read byte by byte so both builds store the same bytes.
#include "deskobjects/DecorationRecord.h"

#include "platform/Registry.h"

#include <string.h>

namespace {

const wchar_t* const countValue = L"DC Count";

void putInt32(std::vector<uint8_t>& out, int32_t value)
{
    const uint32_t v = uint32_t(value);
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 24));
}

void putFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    putInt32(out, int32_t(bits));
}

// A text field of units UTF-16 units: at most units - 1 of the text, then zeros.
void putText(std::vector<uint8_t>& out, const wchar_t* text, int units)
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

// Reads from a buffer of maxBytes that is zero past the stored bytes.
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
};

} // namespace

DecorationRecord::DecorationRecord()
    : scale(0.0f), kind(0), variant(0), pot(0), standFlag(0), hasFixation(0), pinned(0), side(0)
{
    matrix.setIdentity();
    point[0] = point[1] = point[2] = 0.0f;
    memset(text1, 0, sizeof text1);
    memset(text2, 0, sizeof text2);
    colour[0] = colour[1] = colour[2] = 255;
}

std::vector<uint8_t> DecorationRecord::encode() const
{
    std::vector<uint8_t> out;
    out.reserve(maxBytes);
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
    for (const float* f = &matrix.m11; f <= &matrix.m44; ++f)
        putFloat(out, *f);
    putFloat(out, scale);
    putInt32(out, kind);
    putInt32(out, variant);
    putInt32(out, standFlag);
    putInt32(out, hasFixation);
    if (hasFixation == 1) {
        putInt32(out, pinned);
        putInt32(out, side);
        for (float f : point)
            putFloat(out, f);
    }
    if (kind == 2)
        putInt32(out, pot);
    else if (kind == 5) {
        putText(out, text1, titleUnits);
        putText(out, text2, bodyUnits);
        out.insert(out.end(), colour, colour + 3);
    } else if (kind == 11) {
        putText(out, nullptr, linkUnits1);
        putText(out, nullptr, linkUnits2);
    }
    return out;
}

bool DecorationRecord::decode(const uint8_t* bytes, int size)
{
    *this = DecorationRecord();
    Reader in{bytes, size < 0 ? 0 : (size > maxBytes ? maxBytes : size)};
    const int32_t n = in.int32();
    // The name must lie within the record; a longer count is a damaged value.
    if (n < 0 || n > in.left)
        return false;
    if (n > 0) {
        const int units = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(in.at), n, nullptr, 0);
        std::vector<wchar_t> wide(size_t(units > 0 ? units : 0) + 1, 0);
        if (units > 0)
            MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(in.at), n, wide.data(), units);
        name = String(wide.data());
        in.skip(n);
    }
    for (float* f = &matrix.m11; f <= &matrix.m44; ++f)
        *f = in.real();
    scale = in.real();
    kind = in.int32();
    variant = in.int32();
    standFlag = in.int32();
    hasFixation = in.int32();
    if (hasFixation == 1) {
        pinned = in.int32();
        side = in.int32();
        for (float& f : point)
            f = in.real();
    }
    if (kind == 2)
        pot = in.int32();
    else if (kind == 5) {
        in.text(text1, titleUnits);
        in.text(text2, bodyUnits);
        for (uint8_t& c : colour)
            c = in.byte();
    }
    return true;
}

String DecorationRecord::valueName(int index)
{
    wchar_t text[16];
    wsprintfW(text, L"DC%03i", index);
    return String(text);
}

int DecorationRecord::readCount(HKEY key)
{
    int32_t count = 0;
    if (WinShell::queryRegistryValue(key, countValue, &count, sizeof count) != sizeof count)
        return 0;
    if (count < 0)
        return 0;
    return count > maxCount ? maxCount : count;
}

void DecorationRecord::writeCount(HKEY key, int count)
{
    const int32_t value = count;
    WinShell::setRegistryValue(key, countValue, &value, sizeof value, REG_BINARY);
}

bool DecorationRecord::read(HKEY key, int index, DecorationRecord& record)
{
    record = DecorationRecord();
    if (!key)
        return false;
    std::vector<uint8_t> buffer(maxBytes, 0);
    const int size = WinShell::queryRegistryValue(key, valueName(index).getText(), buffer.data(), maxBytes);
    if (size <= 0)
        return false;
    if (!record.decode(buffer.data(), size)) {
        record = DecorationRecord();
        return false;
    }
    return true;
}

bool DecorationRecord::write(HKEY key, int index, const std::vector<uint8_t>& bytes)
{
    if (!key)
        return false;
    const String value = valueName(index);
    if (bytes.size() > size_t(maxBytes)) {
        RegDeleteValueW(key, value.getText());
        return false;
    }
    WinShell::setRegistryValue(key, value.getText(), bytes.data(), DWORD(bytes.size()), REG_BINARY);
    return true;
}

int DecorationRecord::save(HKEY key, const DecorationRecord& record)
{
    if (!key)
        return 0;
    const int count = readCount(key);
    int index = 0;
    for (int i = 1; i <= count && !index; ++i) {
        DecorationRecord stored;
        if (read(key, i, stored) && stored.name.getLength() == record.name.getLength() &&
            memcmp(stored.name.getText(), record.name.getText(), size_t(record.name.getLength()) * sizeof(wchar_t)) == 0)
            index = i;
    }
    const std::vector<uint8_t> bytes = record.encode();
    if (!index) {
        // A record that cannot be stored takes no index.
        if (count >= maxCount || bytes.size() > size_t(maxBytes))
            return 0;
        index = count + 1;
        writeCount(key, index);
    }
    return write(key, index, bytes) ? index : 0;
}

void DecorationRecord::saveAll(HKEY key, const std::vector<DecorationRecord>& records)
{
    int written = 0;
    for (const DecorationRecord& record : records)
        if (written < maxCount && write(key, written + 1, record.encode()))
            ++written;
    writeCount(key, written);
}
