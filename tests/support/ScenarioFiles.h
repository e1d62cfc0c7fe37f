// Readers of what the program leaves behind, written from the file layouts alone: the room file
// (and its registry copy) with its entity records, the thumbnail cache, and 24-bit BMP pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One stored entity record (tag 7 of the room file).
struct EntityRecord
{
    std::string name, category, itemName;
    // Text 4: an item's file name as stored (a tray's default mesh).
    std::string itemName2;
    // The function instances' fields: texts 9 and 10, colour 11 (blue, green, red), value 13,
    // options 16 and 17.
    std::string text, text2;
    uint8_t colour[3] = {};
    float matrix[16] = {};
    float scale = 0.0f;
    int32_t flags = 0;
    int32_t value = 0;
    uint8_t option = 0, option2 = 0;

    float x() const { return matrix[12]; }
    float y() const { return matrix[13]; }
    float z() const { return matrix[14]; }
};

struct RoomFile
{
    std::string windowName, name, folder, designName;
    int32_t active = 0;
    std::vector<EntityRecord> records;
    int32_t trayBindings = 0;
    // The tray bindings: item, tray identifier, slot mesh.
    struct Binding
    {
        std::string item, tray, slot;
    };
    std::vector<Binding> bindings;
    float cameraPreset[5] = {};

    // Reads a "v1.2" room file strictly: the digest over the bytes from offset 36, format 22,
    // the preview block, tags 1 to 21 each once in ascending order with their payloads, every
    // entity record with tags 1 to 19 in order, the end tag as the last four bytes. False with
    // why set at the first departure.
    bool parse(const std::vector<uint8_t>& bytes, std::string& why);
    // The records bound to a desktop item (a non-empty item name).
    std::vector<const EntityRecord*> itemRecords() const;
    const EntityRecord* findItem(const std::string& itemName) const;
};

// Puts an entity record (its tags 1 to 19 and 0) first into a valid room file's list and
// renews the digest; false (with why) when the file does not parse.
bool insertRecord(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& record, std::string& why);

// One entry of the thumbnail cache.
struct ThumbnailEntry
{
    std::vector<uint8_t> idBytes;
    int32_t width = 0, height = 0;
    uint32_t lastWriteLow = 0, lastWriteHigh = 0;
    int32_t useCount = 0;
    // width x height blue, green, red, alpha quadruples, bottom row first.
    std::vector<uint8_t> pixels;
};

// Reads "thumbs2.dat" strictly as written: tag 1 and the version first, then tags 2 to 6 per
// entry, then tag 0 as the last four bytes. False with why set otherwise.
bool parseThumbnailCache(const std::vector<uint8_t>& bytes, float& version, std::vector<ThumbnailEntry>& entries,
                         std::string& why);

// The 32 lower-case hexadecimal characters of the MD5 of the bytes, computed by the system's
// cryptography provider; empty when it is not available.
std::string md5Hex(const uint8_t* data, size_t size);

// A picture of 0xRRGGBB pixels, top row first.
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * width + x] : ~0u;
    }
    // A bottom-up 24-bit BMP file; false for anything else.
    bool readBmp(const std::vector<uint8_t>& bytes);
    // Writes a bottom-up 24-bit BMP file.
    bool writeBmp(const std::wstring& path) const;
};
