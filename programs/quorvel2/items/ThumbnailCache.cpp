// The thumbnail cache file "thumbs2.dat": tagged records, little-endian. Tag 1 the program
// version (float32); per entry tag 2 (512 identifier bytes, int32 length), 3 (int32 width,
// height), 4 (last-write time, low then high uint32), 5 (int32 use count), 6 (width x height
// pixels of 4 bytes B, G, R, A, bottom row first); tag 0 ends the file.
#include "items/FileImageManager.h"

#include "base/TaggedRecord.h"

#include "core/DebugLog.h"
#include "core/File.h"
#include "core/FileArray.h"
#include "platform/ItemIDList.h"

#include <string.h>

using namespace TaggedRecord;

namespace {

enum Tag : int32_t { TagEnd = 0, TagVersion, TagId, TagSize, TagTime, TagUseCount, TagPixels };

// An entry is dropped after this many runs without serving an item.
const int32_t maxUseCount = 9;

bool isComplete(const FileImageManager::CacheEntry& entry)
{
    return entry.pixels.pixels && entry.pixels.width == entry.width && entry.pixels.height == entry.height &&
           entry.width >= 1 && entry.width <= FileImageManager::maxCacheEdge && entry.height >= 1 &&
           entry.height <= FileImageManager::maxCacheEdge;
}

} // namespace

FileImageManager::CacheEntry::CacheEntry() : idLength(0), width(0), height(0), lastWrite{0, 0}, useCount(0)
{
    memset(idBytes, 0, sizeof idBytes);
}

int FileImageManager::gatherIdBytes(const ItemIDList& id, uint8_t* buffer)
{
    uint8_t bytes[ItemIDList::cloneLimit];
    int length = id.getItemBytes(bytes, int(sizeof bytes));
    if (length <= 0 || length > idCapacity)
        return -1;
    memset(buffer, 0, idCapacity);
    memcpy(buffer, bytes, size_t(length));
    return length;
}

std::string FileImageManager::cacheKey(const uint8_t* bytes, int length, const FILETIME& lastWrite)
{
    std::string key(reinterpret_cast<const char*>(bytes), size_t(length));
    // A file item ends with the offset of its extension block (counted from the item's size
    // field, two bytes before these bytes); the block starts with its own size, which runs to
    // the item's end, and holds the last-access date and time at its bytes 12 to 15.
    if (length >= 4) {
        const int block = loadUint16(bytes + length - 2) - 2;
        if (block >= 0 && block + 18 <= length && loadUint16(bytes + block) == length - block)
            key.replace(size_t(block + 12), 4, 4, '\0');
    }
    key.append(reinterpret_cast<const char*>(&lastWrite.dwLowDateTime), 4);
    key.append(reinterpret_cast<const char*>(&lastWrite.dwHighDateTime), 4);
    return key;
}

void FileImageManager::indexEntry(CacheEntry* entry)
{
    if (isComplete(*entry))
        cacheIndex.emplace(cacheKey(entry->idBytes, entry->idLength, entry->lastWrite), entry);
}

FileImageManager::CacheEntry* FileImageManager::findCacheEntry(const ItemIDList& id, const FILETIME& lastWrite)
{
    uint8_t bytes[idCapacity];
    int length = gatherIdBytes(id, bytes);
    if (length < 0)
        return nullptr;
    auto found = cacheIndex.find(cacheKey(bytes, length, lastWrite));
    return found == cacheIndex.end() ? nullptr : found->second;
}

bool FileImageManager::writeCache(FileInterface& file)
{
    bool ok = writeInt(file, TagVersion) && writeFloat(file, versionNumber);
    for (SCList<CacheEntry>::Node* node = cache.getHead(); ok && node; node = node->next) {
        CacheEntry& entry = *node->element;
        // Entries that aged out, and incomplete ones of a damaged file, are left out.
        if (entry.useCount >= maxUseCount || !isComplete(entry))
            continue;
        int32_t pixelBytes = entry.width * entry.height * 4;
        ok = writeInt(file, TagId) && file.write(entry.idBytes, idCapacity) == idCapacity &&
             writeInt(file, entry.idLength) && writeInt(file, TagSize) && writeInt(file, entry.width) &&
             writeInt(file, entry.height) && writeInt(file, TagTime) &&
             writeInt(file, int32_t(entry.lastWrite.dwLowDateTime)) &&
             writeInt(file, int32_t(entry.lastWrite.dwHighDateTime)) && writeInt(file, TagUseCount) &&
             writeInt(file, entry.useCount) && writeInt(file, TagPixels) &&
             file.write(entry.pixels.pixels, pixelBytes) == pixelBytes;
    }
    return ok && writeInt(file, TagEnd);
}

bool FileImageManager::writeCache()
{
    if (cachePath.isEmpty() || running.load())
        return false;
    FileArray content(1 << 16);
    if (!writeCache(content) || !content.saveToFile(cachePath)) {
        DebugLog::write(L"FileImageManager: the thumbnail cache could not be written");
        return false;
    }
    return true;
}

void FileImageManager::readCache(FileInterface& file)
{
    cache.deleteAll();
    cacheIndex.clear();
    CacheEntry* entry = nullptr;
    int32_t tag = 0;
    bool damaged = false;
    while (readInt(file, tag) && tag != TagEnd) {
        // Records of an entry need the entry that tag 2 started.
        if (tag >= TagSize && tag <= TagPixels && !entry) {
            damaged = true;
            break;
        }
        if (tag == TagVersion) {
            float version = 0.0f;
            if (!readFloat(file, version) || !(version == versionNumber))
                break;
        } else if (tag == TagId) {
            entry = new (std::nothrow) CacheEntry;
            if (!entry || !cache.append(entry)) {
                delete entry;
                entry = nullptr;
                break;
            }
            if (file.read(entry->idBytes, idCapacity) != idCapacity || !readInt(file, entry->idLength))
                break;
            if (entry->idLength < 0 || entry->idLength > idCapacity) {
                damaged = true;
                break;
            }
        } else if (tag == TagSize) {
            if (!readInt(file, entry->width) || !readInt(file, entry->height))
                break;
            if (entry->width < 1 || entry->width > maxCacheEdge || entry->height < 1 ||
                entry->height > maxCacheEdge) {
                damaged = true;
                break;
            }
        } else if (tag == TagTime) {
            int32_t low = 0, high = 0;
            if (!readInt(file, low) || !readInt(file, high))
                break;
            entry->lastWrite.dwLowDateTime = DWORD(uint32_t(low));
            entry->lastWrite.dwHighDateTime = DWORD(uint32_t(high));
        } else if (tag == TagUseCount) {
            if (!readInt(file, entry->useCount))
                break;
            entry->useCount += 1;
        } else if (tag == TagPixels) {
            if (entry->width < 1 || entry->height < 1) {
                damaged = true;
                break;
            }
            entry->pixels.allocate(entry->width, entry->height);
            int32_t bytes = entry->width * entry->height * 4;
            if (!entry->pixels.pixels || file.read(entry->pixels.pixels, bytes) != bytes) {
                entry->pixels.freeData();
                break;
            }
        }
    }
    if (damaged)
        DebugLog::write(L"FileImageManager: the thumbnail cache is damaged; reading stopped");
    for (SCList<CacheEntry>::Node* node = cache.getHead(); node; node = node->next)
        indexEntry(node->element);
}

bool FileImageManager::readCache()
{
    if (cachePath.isEmpty())
        return false;
    File file(cachePath, false, true, true);
    if (!file.isOpen())
        return false;
    readCache(file);
    file.close();
    return true;
}
