// A file in memory: a growable buffer that writers fill before writing it out in one piece,
// or a fixed view of bytes that readers parse without touching the disk.
#pragma once

#include "core/FileInterface.h"

class FileArray : public FileInterface
{
public:
    // Empty and growable; the capacity grows in whole multiples of growthStep (at least 1).
    explicit FileArray(int32_t growthStep);
    // A fixed memory file over size bytes of buffer (not growable, position 0). With
    // ownsBuffer the buffer comes from malloc and is freed by close and clear.
    FileArray(void* buffer, uint32_t size, bool ownsBuffer);
    // A fixed copy of source's content: source.size() bytes read from its current position
    // (no seek). Not open when the bytes cannot be allocated.
    explicit FileArray(FileInterface& source);
    FileArray(FileArray& source) : FileArray(static_cast<FileInterface&>(source)) {}
    // Frees an owned buffer still held.
    ~FileArray() override;

    // Copies min(count, size - position) bytes; 0 when none.
    int32_t read(void* buffer, int32_t count) override;
    // Growable: the buffer grows to hold the bytes (when it cannot, the count is cut to the
    // room left). Fixed: the count is cut to size - position. The number of bytes written.
    int32_t write(const void* buffer, int32_t count) override;
    // From the end, offset 0 is the last byte (size - 1 - offset). The position is clamped
    // (as unsigned) to at most the size. The new position.
    int32_t seek(int32_t offset, int32_t origin) override;
    int32_t tell() override { return int32_t(position); }
    int32_t size() override { return int32_t(contentSize); }
    const uint8_t* data() override { return buffer; }
    // An owning memory file is emptied; one over a caller's bytes is left as it is. Then
    // the base close.
    int32_t close() override;

    // The content, writable; null while empty.
    uint8_t* getBuffer() { return buffer; }
    // Bytes allocated (0 for a buffer handed in or copied in).
    int32_t getCapacity() const { return capacity; }

    // Empties this file, then copies other's content into a new owned buffer (nothing is
    // allocated for an empty other). growthStep and growable stay. False when out of memory
    // (the file is then empty).
    bool assign(FileArray& other);
    // Empties this file, then copies source whole (seek 0, read all) into a new owned buffer.
    // False when out of memory or the read came short (the bytes read are kept).
    bool assignFromFile(FileInterface& source);
    // Frees an owned buffer; buffer, size, position and capacity become 0.
    void clear();
    // Growable only: makes room for at least bytes (whole growth steps). True when the room
    // is there; false (nothing changed) when the buffer cannot be enlarged or the file is
    // fixed.
    bool reserve(int32_t bytes);
    // Writes the content to path through a temporary file in the same folder, which replaces
    // the target only after a complete, checked write; a failed write leaves the old file.
    // A read-only target, a folder and an archive path are refused. The position is 0
    // afterwards. True when the target holds the content.
    bool saveToFile(const String& path);

    // Length-prefixed blocks: a 32-bit little-endian length, then the bytes.
    // When source is open: reads one block and puts its bytes into target (seek 0, write,
    // seek 0). A length that is negative or larger than the bytes left in source leaves the
    // target untouched. True when a block was copied.
    static bool loadBlock(FileInterface& source, FileInterface& target);
    // When target is open: writes source's whole content (from position 0) as one block.
    // True when the length and all bytes were written.
    static bool saveBlock(FileInterface& source, FileInterface& target);

private:
    void releaseBuffer();

    uint8_t* buffer;
    uint32_t contentSize;
    uint32_t position;
    int32_t capacity;
    int32_t growthStep;
    int32_t ownsBuffer;
    int32_t growable;
};
