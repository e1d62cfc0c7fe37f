// Test tool: builds pack archives byte-exact to their layout, and lets a test tamper with the
// plain (decoded) bytes before they are substituted, to make corrupt archives.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

class PackWriter
{
public:
    // Appends an entry (name bytes as stored, in the ANSI code page).
    PackWriter& add(const std::string& name, const std::vector<uint8_t>& data);
    PackWriter& add(const std::string& name, const std::string& data);

    // The archive before substitution: magic, count, records.
    std::vector<uint8_t> plain() const;
    // The archive as stored.
    std::vector<uint8_t> encoded() const { return encode(plain()); }
    // Writes the stored archive to a file; false when it cannot be written.
    bool save(const std::wstring& path) const { return saveBytes(path, encoded()); }

    // Substitutes every byte through the archive table.
    static std::vector<uint8_t> encode(std::vector<uint8_t> bytes);
    // Puts a 32-bit little-endian value into plain bytes at offset.
    static void putField(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
    // Writes bytes to a file as they are.
    static bool saveBytes(const std::wstring& path, const std::vector<uint8_t>& bytes);

private:
    struct Entry
    {
        std::string name;
        std::vector<uint8_t> data;
    };
    std::vector<Entry> entries;
};
