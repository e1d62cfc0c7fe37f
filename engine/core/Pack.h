// Pack archives: one file on disk holding many named entries, stored byte-substituted
// (Coding). Read-only. The directory of each archive path is read once and kept in a
// process-wide cache.
//
// Layout (after decoding; integers 32-bit unsigned little-endian): the magic "_PACK_" and a
// zero byte, the entry count N, then N records of name length L, L name bytes (ANSI code
// page, no terminator), data size S and S data bytes, without gaps.
#pragma once

#include "core/Coding.h"
#include "core/FileInterface.h"
#include "core/FolderInterface.h"
#include "core/SCList.h"

class File;

// One entry of an archive.
struct PackEntry
{
    String name;
    // Position of the entry's data in the archive.
    uint32_t offset;
    // Bytes of data (S).
    uint32_t size;
};

// The directory of one archive path, shared through the cache.
struct PackDirectory
{
    // The archive path exactly as it was opened.
    String archivePath;
    // In file order.
    SCList<PackEntry> entries;
};

class Pack : public FolderInterface, public Coding
{
public:
    // One entry, read through its pack's archive file.
    class File : public FileInterface
    {
    public:
        // Finds the first entry of that exact name (case matters); isOpen() tells whether it
        // was found. A closed pack gives a closed entry.
        File(const String& entryName, Pack* pack);
        // Deletes an owned pack still held.
        ~File() override;

        // -1 for a null buffer; else at most up to the entry's end, decoded.
        int32_t read(void* buffer, int32_t count) override;
        // From the end, offset 0 is the entry's last byte. The position is clamped to the
        // entry (0 to size); any other origin answers 0 and does nothing. The new position.
        int32_t seek(int32_t offset, int32_t origin) override;
        // Position within the entry.
        int32_t tell() override;
        // The entry's size S.
        int32_t size() override;
        // Deletes the pack when the entry owns it, then the base close.
        int32_t close() override;

        // With flag set, close (or destruction) deletes the pack.
        void setOwnsPack(bool flag) { ownsPack = flag ? 1 : 0; }

    private:
        // Reads up to count stored bytes at the position from the archive and decodes them;
        // 0 on failure.
        int32_t readStored(uint8_t* buffer, uint32_t count);
        // Fills the read-ahead block from the position; false when it cannot.
        bool fillAhead();

        const PackEntry* entry;
        Pack* pack;
        ::File* file;
        // Position within the entry; the archive file is placed there before a read.
        uint32_t position;
        int32_t ownsPack;
        // Decoded bytes of the entry from aheadStart on, so small reads cost no system call;
        // allocated on the first small read.
        uint8_t* ahead;
        uint32_t aheadStart;
        uint32_t aheadLength;
    };

    // Opens the archive read-only and takes its directory from the cache or reads it.
    // isOpen() tells the outcome: false when the path holds no ".pack", the file cannot be
    // opened, the magic differs, or the directory does not fit the file (counts, lengths or
    // sizes beyond its end). With create set the pack stays closed and the file is not
    // touched (archives cannot be written).
    Pack(const String& archivePath, bool create);
    // Closes and deletes the archive file; the directory stays in the cache.
    ~Pack() override;

    // Does nothing (the archive file lives as long as the pack).
    void close() override;

    // The pack's directory; null while not open.
    const PackDirectory* getDirectory() const { return directory; }

    // Appends a directory to the cache, which then owns it; when out of memory the directory
    // is deleted and false returned.
    static bool cacheDirectory(PackDirectory* directory);
    // Deletes every cached directory (device release, process exit); no pack may be open.
    static void clearCache();

private:
    // Reads and checks the directory from the archive file; null when it is not a valid
    // archive.
    PackDirectory* readDirectory(const String& archivePath);

    ::File* file;
    PackDirectory* directory;
    // Where the archive file stands after the last entry read; -1 when unknown. Entries
    // seek only when it is elsewhere (a seek costs a system call).
    int64_t filePosition;
};
