// The thumbnail cache Thumbs.dat: 64 x 64 thumbnails of the desktop's files kept across runs,
// found by the item's identifier bytes and the file's last-write time. The file stays open
// while the program runs; at shut-down it keeps only the thumbnails asked for in this run.
//
// Layout, little-endian: "1.0" (3 bytes), the record count (int32), then records of 16912
// bytes at 7 + i x 16912: key data (512 bytes), key length (int32), used flag (int32, written
// as 1), the file's FILETIME (low, then high), 64 x 64 A8R8G8B8 pixels, bottom row first.
#pragma once

#include "core/Color.h"
#include "core/DynArray.h"
#include "core/String.h"
#include "core/Surface.h"

#include <windows.h>

#include <stdint.h>

class File;
class ItemIDList;

class Thumbs
{
public:
    static const int edge = 64;
    static const int keyCapacity = 512;
    static const int32_t headerSize = 7;
    static const int32_t keySize = 528;
    static const int32_t pixelBytes = edge * edge * 4;
    static const int32_t recordSize = keySize + pixelBytes;

    struct Thumb
    {
        // A record's key, also its entry in memory.
        struct Filename
        {
            uint8_t keyData[keyCapacity];
            int32_t keyLength;
            int32_t used;
            FILETIME stamp;
        };
    };

    // An icon's thumbnail: 64 x 64 when filled, empty otherwise.
    class Image : public surface1d<Color>
    {
    public:
        Image() : cacheSlot(-1), inUse(0) {}

        // Fills the image of the item (list relative to the desktop folder, its file's stamp):
        // from the cache when useCache; else, when extract, from the shell's thumbnail, failing
        // that from the picture file at sourcePath (sourceList its absolute list), and a made
        // thumbnail goes into the cache when useCache. An image that holds pixels already is
        // left as it is: freeData empties it and keeps its cache slot, so a new thumbnail of a
        // changed file goes over its old record. True when the image holds pixels.
        bool fetch(const ItemIDList& list, const FILETIME& stamp, bool useCache, bool extract,
                   const ItemIDList& sourceList, const String& sourcePath);

        // The record this image was last read from or written to; -1 for none.
        int32_t cacheSlot;
        // Set by the icon while it shows the image.
        int32_t inUse;
    };

    // The program's one cache.
    static Thumbs& instance();

    Thumbs();
    // Closes a file still open, without compacting it.
    ~Thumbs();
    Thumbs(const Thumbs&) = delete;
    Thumbs& operator=(const Thumbs&) = delete;

    // Opens folder + "Thumbs.dat" and reads its keys, or creates it with the 7 header bytes.
    // A count beyond the records the file holds is cut to them. False when the file can be
    // neither opened nor created: the cache then keeps nothing.
    bool load(const String& folder);
    // On a hit the image becomes the record's pixels, its cache slot the record, and the
    // record counts as used. False for a miss, an item whose key passes 512 bytes, or no file.
    bool find(const ItemIDList& list, const FILETIME& stamp, Image& image);
    // Stores a filled image under the item's key: over the record of the same key, else over
    // the image's own record (an older version of the file), else as a new record. False when
    // nothing was stored (empty image, a key above 512 bytes, no file, a failed write).
    bool add(const ItemIDList& list, const FILETIME& stamp, Image& image);
    // Rewrites the file with the records used in this run (through a temporary file, so a
    // failed write keeps the old one) and forgets the entries.
    void close();

    // The index of the first entry with the key's length, stamp and bytes; -1 when none.
    int indexOf(const Thumb::Filename& key) const;
    // The record count; the path of the open cache (empty before load).
    int32_t getCount() const { return count; }
    const String& getPath() const { return path; }
    bool isOpen() const { return file != nullptr; }

    // The key of an item: false when it has no identifier bytes or more than 512.
    static bool makeKey(const ItemIDList& list, const FILETIME& stamp, Thumb::Filename& key);

private:
    // Writes the count at offset 3; false when it could not be written.
    bool writeCount();
    // The whole record index into buffer (recordSize bytes); false when it cannot be read.
    bool readRecord(uint8_t* buffer, int index);
    void compact();

    String path;
    File* file;
    DynArray<Thumb::Filename> entries;
    int32_t count;
    // Finds and adds come from the main thread and the icon worker: one at a time.
    CRITICAL_SECTION lock;
    // Held while the picture loader runs (one load at a time).
    CRITICAL_SECTION loaderLock;
};
