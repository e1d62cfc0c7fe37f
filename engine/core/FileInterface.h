// The one abstract file every reader and writer goes through, and the name records of
// files and folders. Kinds: File (disk), Resource (own module), FileArray (memory) and
// Pack::File (an archive entry).
#pragma once

#include "core/String.h"

#include <stdint.h>

// Name parts of a file: a plain record.
struct FileInfo
{
    FileInfo();

    // Text after the last '/' (or failing that the last '\\'); the whole path without either.
    String name;
    // The 8.3 alternative name (folder listings only).
    String shortName;
    // The path as given up to its last separator, then '\\' (empty for a bare name).
    String folder;
    // The absolute path up to its last separator, then '\\'.
    String absoluteFolder;
    // Size in bytes (an open disk file: its length when it was opened).
    int32_t size;
    // 1 when the entry has the hidden attribute (folder listings only).
    int32_t hidden;
    // 1 when the entry has the system attribute (folder listings only).
    int32_t system;

    const String& getAbsoluteFolder() const { return absoluteFolder; }
    // Fills name, folder and absoluteFolder from a path; shortName is left alone.
    void setFromPath(const String& path);
};

// Name parts of a folder: FileInfo without the size.
struct FolderInfo
{
    FolderInfo();

    String name;
    String shortName;
    String folder;
    String absoluteFolder;
    int32_t hidden;
    int32_t system;

    const String& getAbsoluteFolder() const { return absoluteFolder; }
};

// Origin codes of seek.
enum SeekOrigin : int32_t
{
    SeekStart = 0,
    SeekCurrent = 1,
    // The disk file counts from after its last byte; the in-memory kinds (memory files,
    // resources, archive entries) count back from the last byte: offset 0 is the last byte.
    SeekEnd = 2,
};

// Target of a seek in an in-memory file of size bytes, before the kind's own clamping;
// false for an unknown origin.
inline bool inMemorySeekTarget(uint32_t position, uint32_t size, int32_t offset, int32_t origin, int64_t& target)
{
    switch (origin) {
    case SeekStart: target = offset; return true;
    case SeekCurrent: target = int64_t(position) + offset; return true;
    case SeekEnd: target = int64_t(size) - 1 - offset; return true;
    default: return false;
    }
}

// Abstract file. An object from FileSystem::open has selfDelete set and ends with close();
// an object a caller constructs itself is closed by its owner, then destroyed.
// The FileInfo field `size` is hidden by the operation size(); reach it as FileInfo::size.
class FileInterface : public FileInfo
{
public:
    FileInterface();
    virtual ~FileInterface();
    FileInterface(const FileInterface&) = delete;
    FileInterface& operator=(const FileInterface&) = delete;

    // Copies up to count bytes from the current position into buffer and advances;
    // the number of bytes copied.
    virtual int32_t read(void* buffer, int32_t count) = 0;
    // Writes up to count bytes at the current position; the number written, -1 when the
    // kind is not writable (the default).
    virtual int32_t write(const void* buffer, int32_t count);
    // origin: SeekStart, SeekCurrent or SeekEnd (see SeekEnd); the new position.
    virtual int32_t seek(int32_t offset, int32_t origin) = 0;
    // The current position.
    virtual int32_t tell() = 0;
    // The size in bytes.
    virtual int32_t size() = 0;
    // The whole content in memory, or null (the default) when the kind does not hold it.
    virtual const uint8_t* data();
    // Releases what the kind holds; then deletes the object when selfDelete is set (the
    // caller must not touch it afterwards). Returns 0.
    virtual int32_t close();

    // Set when the file was opened and can be used; test it after every open.
    bool isOpen() const { return opened != 0; }
    // Sets selfDelete; returns this object.
    FileInterface* setSelfDelete(bool flag);

protected:
    int32_t opened;
    int32_t selfDelete;
};

// Text encodings told by a byte-order mark.
enum TextEncoding : int32_t
{
    TextEncodingBytes = 0,   // no mark: 8-bit bytes
    TextEncodingUtf16 = 1,   // FF FE: UTF-16 little-endian
    TextEncodingUtf8 = 2,    // EF BB BF: UTF-8
};

// Reads up to 3 bytes from the current position. FF FE: seeks to 2 and returns 1;
// EF BB BF: seeks to 3 and returns 2; otherwise (a file of fewer than 3 bytes included)
// seeks to 0 and returns 0.
int32_t detectTextEncoding(FileInterface& file);
