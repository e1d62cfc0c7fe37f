// Pack archive writer for the tests.
#include "PackWriter.h"

#include "core/Coding.h"

#include <stdio.h>

// Equal names are not merged: each call appends a record, and call order becomes archive order.
PackWriter& PackWriter::add(const std::string& name, const std::vector<uint8_t>& data)
{
    entries.push_back(Entry{name, data});
    return *this;
}

PackWriter& PackWriter::add(const std::string& name, const std::string& data)
{
    return add(name, std::vector<uint8_t>(data.begin(), data.end()));
}

void PackWriter::putField(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    // Grows only when the field would pass the end, so an offset equal to the size appends and a
    // smaller one overwrites in place.
    if (bytes.size() < offset + 4)
        bytes.resize(offset + 4);
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

std::vector<uint8_t> PackWriter::plain() const
{
    // The closing zero is stored too, putting the count at offset 7; one entry "ab" holding "xyz"
    // takes 7 + 4 + (4 + 2) + (4 + 3) = 24 bytes.
    std::vector<uint8_t> bytes = {'_', 'P', 'A', 'C', 'K', '_', 0};
    putField(bytes, bytes.size(), uint32_t(entries.size()));
    for (const Entry& entry : entries) {
        putField(bytes, bytes.size(), uint32_t(entry.name.size()));
        bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
        putField(bytes, bytes.size(), uint32_t(entry.data.size()));
        bytes.insert(bytes.end(), entry.data.begin(), entry.data.end());
    }
    return bytes;
}

std::vector<uint8_t> PackWriter::encode(std::vector<uint8_t> bytes)
{
    // Works on the by-value copy, so the caller's plain bytes stay unchanged.
    for (uint8_t& b : bytes)
        b = Coding::table[b];
    return bytes;
}

bool PackWriter::saveBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    bool complete = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs first so a short write still closes the file; buffered bytes may fail only here.
    return fclose(file) == 0 && complete;
}
