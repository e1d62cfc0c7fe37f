// The thumbnail cache file: keys read at load, records read and written in place while the
// program runs, the used ones kept at shut-down.
#include "workspace/Thumbs.h"

#include "core/DebugLog.h"
#include "core/File.h"
#include "core/FileArray.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"
#include "platform/ShellIcon.h"
#include "render/PictureThumbnail.h"

#include <new>
#include <string.h>
#include <vector>

// Keeps thumbnails in one file: three version bytes, a four-byte count, then fixed-size records of
// key and pixels. The keys are mirrored in memory, where an entry's index is also its record's
// slot. Load fills the keys, find and add read and write single records, and close rewrites the
// file with the records used in this run. One lock guards the file, the keys and the count
// together, while fetch ties the cache to the making of new thumbnails.
static_assert(sizeof(Thumbs::Thumb::Filename) == Thumbs::keySize, "a record's key is 528 bytes");

namespace {

const char versionText[3] = {'1', '.', '0'};

int32_t recordOffset(int index)
{
    return Thumbs::headerSize + int32_t(index) * Thumbs::recordSize;
}

} // namespace

Thumbs& Thumbs::instance()
{
    static Thumbs cache;
    return cache;
}

Thumbs::Thumbs() : file(nullptr), entries(16), count(0)
{
    InitializeCriticalSection(&lock);
    InitializeCriticalSection(&loaderLock);
}

// Closes the file without compacting it; dropping unused records takes a call to close()
// beforehand.
Thumbs::~Thumbs()
{
    if (file) {
        file->close();
        delete file;
    }
    DeleteCriticalSection(&loaderLock);
    DeleteCriticalSection(&lock);
}

// The time stamp is part of the key, so an item with a new stamp misses its old record. Clearing
// the key first keeps the bytes behind a short list defined, since the whole structure goes to
// disk. used starts at 1 so that a fresh record survives compact().
bool Thumbs::makeKey(const ItemIDList& list, const FILETIME& stamp, Thumb::Filename& key)
{
    memset(&key, 0, sizeof key);
    const int length = list.getItemBytes(key.keyData, keyCapacity);
    if (length <= 0)
        return false;
    key.keyLength = length;
    key.used = 1;
    key.stamp = stamp;
    return true;
}

// Opens the existing file and, if its header cannot be read, makes an empty one. On false there is
// no file, and find and add then fail without touching the disk.
bool Thumbs::load(const String& folder)
{
    EnterCriticalSection(&lock);
    if (file) {
        file->close();
        delete file;
        file = nullptr;
    }
    entries.freeData();
    count = 0;
    path = folder.concatText(L"Thumbs.dat");
    file = new (std::nothrow) File(path, false, true, false);
    bool readable = file && file->isOpen();
    if (readable) {
        char version[3];
        int32_t stored = 0;
        readable = file->read(version, 3) == 3 && file->read(&stored, 4) == 4;
        // The count cannot pass the whole records the file holds.
        const int32_t held = (file->size() - headerSize) / recordSize;
        // A stored count of 10 in a file that holds 7 whole records becomes 7; a negative one
        // becomes 0.
        count = stored < 0 ? 0 : (stored > held ? held : stored);
        if (readable && count != stored) {
            DebugLog::write(L"Thumbs: the count %i was cut to the %i records the file holds\r\n", int(stored),
                            int(count));
            writeCount();
        }
        for (int i = 0; readable && i < count; ++i) {
            Thumb::Filename* entry = entries.at(i);
            if (!entry || file->seek(recordOffset(i), SeekStart) != recordOffset(i) ||
                file->read(entry, keySize) != keySize) {
                // What was read before stays; the rest is not the cache's any more.
                count = i;
                writeCount();
                break;
            }
            // Marks from the last run are cleared, so a record must be found or written again in
            // this run to be kept.
            entry->used = 0;
        }
    }
    if (!readable) {
        count = 0;
        entries.freeData();
        if (file) {
            file->close();
            delete file;
        }
        file = new (std::nothrow) File(path, true, true, false);
        if (file && (!file->isOpen() || file->write(versionText, 3) != 3 || !writeCount())) {
            file->close();
            delete file;
            file = nullptr;
            DebugLog::write(L"Thumbs: the cache file cannot be made; nothing is cached\r\n");
        }
    }
    LeaveCriticalSection(&lock);
    return file != nullptr;
}

// A linear search over the keys in memory; the caller holds the lock. The length checks come
// before memcmp and keep it within the key field.
int Thumbs::indexOf(const Thumb::Filename& key) const
{
    const Thumb::Filename* keys = entries.getData();
    for (int i = 0; i < count && keys; ++i) {
        const Thumb::Filename& entry = keys[i];
        // A stored length beyond the key field never matches.
        if (entry.keyLength == key.keyLength && entry.keyLength >= 0 && entry.keyLength <= keyCapacity &&
            entry.stamp.dwLowDateTime == key.stamp.dwLowDateTime &&
            entry.stamp.dwHighDateTime == key.stamp.dwHighDateTime &&
            memcmp(entry.keyData, key.keyData, size_t(key.keyLength)) == 0)
            return i;
    }
    return -1;
}

// The count sits right behind the three version bytes.
bool Thumbs::writeCount()
{
    return file && file->seek(3, SeekStart) == 3 && file->write(&count, 4) == 4;
}

bool Thumbs::readRecord(uint8_t* buffer, int index)
{
    return file && index >= 0 && index < count && file->seek(recordOffset(index), SeekStart) == recordOffset(index) &&
           file->read(buffer, recordSize) == recordSize;
}

bool Thumbs::find(const ItemIDList& list, const FILETIME& stamp, Image& image)
{
    Thumb::Filename key;
    if (!makeKey(list, stamp, key))
        return false;
    EnterCriticalSection(&lock);
    bool found = false;
    const int index = file ? indexOf(key) : -1;
    std::vector<uint8_t> record(static_cast<size_t>(recordSize));
    if (index >= 0 && readRecord(record.data(), index)) {
        image.allocate(edge, edge);
        if (image.pixels) {
            memcpy(image.pixels, record.data() + keySize, size_t(pixelBytes));
            // Remembering the slot lets a later add of this image under a new key replace the
            // record instead of appending one.
            image.cacheSlot = index;
            entries.at(index)->used = 1;
            found = true;
        }
    }
    LeaveCriticalSection(&lock);
    return found;
}

// Takes only images of edge by edge pixels, since each record has the same size. A matching key
// wins, then the image's own slot, then the end: with 12 records, slot 5 is rewritten, while slot
// -1 appends at 12 and makes the count 13.
bool Thumbs::add(const ItemIDList& list, const FILETIME& stamp, Image& image)
{
    if (!image.pixels || image.width != edge || image.height != edge)
        return false;
    Thumb::Filename key;
    if (!makeKey(list, stamp, key))
        return false;
    EnterCriticalSection(&lock);
    bool stored = false;
    if (file) {
        int index = indexOf(key);
        // A record of this image's older key is overwritten; a slot the file lacks is not.
        if (index < 0)
            index = image.cacheSlot >= 0 && image.cacheSlot < count ? image.cacheSlot : count;
        std::vector<uint8_t> record(static_cast<size_t>(recordSize));
        memcpy(record.data(), &key, size_t(keySize));
        memcpy(record.data() + keySize, image.pixels, size_t(pixelBytes));
        Thumb::Filename* entry = entries.at(index);
        if (entry && file->seek(recordOffset(index), SeekStart) == recordOffset(index) &&
            file->write(record.data(), recordSize) == recordSize) {
            *entry = key;
            const int32_t before = count;
            if (index == count)
                ++count;
            // The count is written after the record, so the header does not announce a record that
            // failed to be written. If the count itself fails, the old value returns and an
            // appended entry lies beyond it, unseen by searches.
            if (writeCount()) {
                image.cacheSlot = index;
                stored = true;
            } else {
                count = before;
            }
        }
        if (!stored)
            DebugLog::write(L"Thumbs: a thumbnail could not be written\r\n");
    }
    LeaveCriticalSection(&lock);
    return stored;
}

// Builds the new file in memory, with the caller holding the lock. Afterwards file is null, so the
// cache stays off until the next load.
void Thumbs::compact()
{
    if (!file)
        return;
    std::vector<int> kept;
    for (int i = 0; i < count; ++i)
        if (entries.at(i)->used)
            kept.push_back(i);
    FileArray content(headerSize + int32_t(kept.size()) * recordSize);
    int32_t written = 0;
    content.write(versionText, 3);
    // A zero holds the place of the count; it is overwritten below, once it is known how many
    // records could be read and copied.
    content.write(&written, 4);
    std::vector<uint8_t> record(static_cast<size_t>(recordSize));
    for (int index : kept)
        if (readRecord(record.data(), index) && content.write(record.data(), recordSize) == recordSize)
            ++written;
    content.seek(3, SeekStart);
    content.write(&written, 4);
    // The records are read from this file, so it can close only after the copying, and it must
    // close before the same path is written.
    file->close();
    delete file;
    file = nullptr;
    if (!content.saveToFile(path))
        DebugLog::write(L"Thumbs: the cache file could not be rewritten; the old one stays\r\n");
}

void Thumbs::close()
{
    EnterCriticalSection(&lock);
    compact();
    entries.freeData();
    count = 0;
    LeaveCriticalSection(&lock);
}

// Tries the cache, then the shell's thumbnail, then the picture at sourcePath. With extract false
// only the cache is asked, and with useCache false nothing is looked up or stored. An image that
// already has pixels is not made again.
bool Thumbs::Image::fetch(const ItemIDList& list, const FILETIME& stamp, bool useCache, bool extract,
                          const ItemIDList& sourceList, const String& sourcePath)
{
    Thumbs& cache = Thumbs::instance();
    if (useCache)
        cache.find(list, stamp, *this);
    if (pixels || !extract)
        return pixels != nullptr;
    ShellFolder desktop;
    const SIZE size = {edge, edge};
    bool made = desktop.reset() && WinShell::extractThumbnail(desktop, list, size, *this, true);
    if (!made && !sourcePath.isEmpty())
        made = PictureThumbnail::make(sourcePath, sourceList.isEmpty() ? nullptr : &sourceList, edge, *this,
                                      &cache.loaderLock);
    // The result of add is ignored: a thumbnail that cannot be stored is still good for this
    // image.
    if (made && useCache)
        cache.add(list, stamp, *this);
    return pixels != nullptr;
}
