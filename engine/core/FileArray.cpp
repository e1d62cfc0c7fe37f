// Memory file: growth in steps, seek with the in-memory rule, whole-file save through a
// temporary file, length-prefixed blocks.
#include "core/FileArray.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/File.h"
#include "core/FileSystem.h"

#include <windows.h>
#include <atomic>
#include <stdlib.h>
#include <string.h>

// Keeps a file's content in one memory block, with a position that reads and writes advance.
// Growable files enlarge the block through reserve, while fixed ones cut each write to their size.
// The ownership flag decides whether the block is freed, so code that installs a new block sets it
// too. Saving goes through a temporary disk file, and the block functions copy length-prefixed
// pieces between two open files.
TRACE_FILE(L"core/FileArray.cpp");

// Nothing is allocated until the first write. A step below 1 is raised to 1, because reserve
// divides by it.
FileArray::FileArray(int32_t growthStep)
    : buffer(nullptr), contentSize(0), position(0), capacity(0),
      growthStep(growthStep > 0 ? growthStep : 1), ownsBuffer(1), growable(1)
{
    opened = 1;
}

// A null buffer forces the size to 0, so reads and writes stop before they touch it.
FileArray::FileArray(void* buffer, uint32_t size, bool ownsBuffer)
    : buffer(static_cast<uint8_t*>(buffer)), contentSize(buffer ? size : 0), position(0),
      capacity(0), growthStep(0), ownsBuffer(ownsBuffer ? 1 : 0), growable(0)
{
    opened = 1;
}

FileArray::FileArray(FileInterface& source)
    : buffer(nullptr), contentSize(0), position(0), capacity(0), growthStep(0), ownsBuffer(1),
      growable(0)
{
    int32_t bytes = source.size();
    if (bytes > 0) {
        buffer = static_cast<uint8_t*>(malloc(size_t(bytes)));
        if (!buffer)
            return;
        int32_t got = source.read(buffer, bytes);
        contentSize = got > 0 ? uint32_t(got) : 0;
    }
    opened = 1;
}

FileArray::~FileArray()
{
    releaseBuffer();
}

// A borrowed buffer is merely forgotten. Size, position and capacity are left for the caller to
// reset.
void FileArray::releaseBuffer()
{
    if (ownsBuffer && buffer)
        free(buffer);
    buffer = nullptr;
}

int32_t FileArray::read(void* target, int32_t count)
{
    // Testing the position here keeps the unsigned subtraction below from wrapping.
    if (!target || count <= 0 || position >= contentSize)
        return 0;
    uint32_t n = contentSize - position;
    if (uint32_t(count) < n)
        n = uint32_t(count);
    memcpy(target, buffer + position, n);
    position += n;
    return int32_t(n);
}

int32_t FileArray::write(const void* source, int32_t count)
{
    if (!source || count <= 0 || position > contentSize)
        return 0;
    if (growable) {
        // The end is computed in 64 bits, so a large position plus count cannot overflow before it
        // is compared with the limit. With step 16, position 10 and count 10 the end is 20 and the
        // capacity becomes 32.
        int64_t end = int64_t(position) + count;
        if (end > 0x7fffffff || !reserve(int32_t(end))) {
            // Cut to the room there is rather than write past the buffer.
            int64_t room = int64_t(capacity) - position;
            // When growth fails at capacity 16 and position 10, a count of 10 is cut to 6.
            if (room < count)
                count = room > 0 ? int32_t(room) : 0;
        }
    } else if (uint32_t(count) > contentSize - position)
        count = int32_t(contentSize - position);
    if (count == 0)
        return 0;
    memcpy(buffer + position, source, size_t(count));
    position += uint32_t(count);
    if (growable && position > contentSize)
        contentSize = position;
    return count;
}

int32_t FileArray::seek(int32_t offset, int32_t origin)
{
    int64_t target;
    // A target outside the content, negative ones included, goes to the end: with size 10, target
    // -1 gives position 10. When the helper answers false the position stays.
    if (inMemorySeekTarget(position, contentSize, offset, origin, target))
        position = target < 0 || target > int64_t(contentSize) ? contentSize : uint32_t(target);
    return int32_t(position);
}

int32_t FileArray::close()
{
    if (ownsBuffer) {
        releaseBuffer();
        contentSize = 0;
        position = 0;
        capacity = 0;
    }
    return FileInterface::close();
}

bool FileArray::assign(FileArray& other)
{
    // The old content goes before the copy is made, so other must be a different object.
    clear();
    if (other.contentSize == 0 || !other.buffer)
        return true;
    uint8_t* block = static_cast<uint8_t*>(malloc(other.contentSize));
    if (!block)
        return false;
    memcpy(block, other.buffer, other.contentSize);
    buffer = block;
    contentSize = other.contentSize;
    ownsBuffer = 1;
    // Capacity is tracked for growable files alone; a fixed file keeps 0 here.
    if (growable)
        capacity = int32_t(contentSize);
    return true;
}

bool FileArray::assignFromFile(FileInterface& source)
{
    clear();
    int32_t bytes = source.size();
    if (bytes <= 0)
        return true;
    uint8_t* block = static_cast<uint8_t*>(malloc(size_t(bytes)));
    if (!block)
        return false;
    source.seek(0, SeekStart);
    int32_t got = source.read(block, bytes);
    buffer = block;
    contentSize = got > 0 ? uint32_t(got) : 0;
    ownsBuffer = 1;
    // After a short read the block is still bytes long, so the capacity can exceed the content
    // size.
    if (growable)
        capacity = bytes;
    return got == bytes;
}

void FileArray::clear()
{
    releaseBuffer();
    contentSize = 0;
    position = 0;
    capacity = 0;
}

bool FileArray::reserve(int32_t bytes)
{
    if (!growable)
        return false;
    if (bytes <= capacity)
        return true;
    // Rounds up to whole steps: 20 bytes with step 16 give 2 steps, so 32 bytes. If rounding
    // passes the 32-bit limit, the exact size is used.
    int64_t steps = (int64_t(bytes) + growthStep - 1) / growthStep;
    int64_t wanted = steps * growthStep;
    if (wanted > 0x7fffffff)
        wanted = bytes;
    uint8_t* block = static_cast<uint8_t*>(malloc(size_t(wanted)));
    if (!block)
        return false;
    uint32_t kept = contentSize < uint32_t(wanted) ? contentSize : uint32_t(wanted);
    if (buffer && kept)
        memcpy(block, buffer, kept);
    // The old block is released after the copy, and not at all when malloc fails, so a failed
    // growth keeps the content.
    releaseBuffer();
    buffer = block;
    ownsBuffer = 1;
    capacity = int32_t(wanted);
    return true;
}

namespace
{
    // A name beside the target, unique in this process: "<path>.<pid>-<n>.tmp".
    String temporaryPathFor(const String& path)
    {
        // The process id separates processes; the atomic counter gives concurrent calls in one
        // process different names.
        static std::atomic<unsigned> counter{0};
        String suffix;
        suffix.format(L".%lu-%u.tmp", GetCurrentProcessId(), counter.fetch_add(1));
        return path.concatString(suffix);
    }
}

bool FileArray::saveToFile(const String& path)
{
    TRACE_HERE();
    position = 0;
    // Archive entries cannot be written.
    if (path.isEmpty() || path.findCStr(FileSystem::packMarker, 0) >= 0)
        return false;
    // A read-only target stays as it is, as when it is opened for writing.
    DWORD attributes = GetFileAttributesW(path.getText());
    // INVALID_FILE_ATTRIBUTES has every bit set, so it must be excluded before the flags are
    // tested; otherwise a missing target would be refused.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    String temporary = temporaryPathFor(path);
    File file(temporary, true, true, false);
    if (!file.isOpen())
        return false;
    int32_t bytes = int32_t(contentSize);
    bool complete = file.write(buffer, bytes) == bytes || bytes == 0;
    // The commit stands on the left so that it runs even after a short write, and it must succeed
    // before the target is replaced.
    complete = file.commit() && complete;
    // The runtime opens files without delete sharing, so the handle must be closed before the
    // temporary file can be renamed or deleted.
    file.close();
    if (complete && FileSystem::replaceFile(temporary, path))
        return true;
    DeleteFileW(temporary.getText());
    return false;
}

bool FileArray::loadBlock(FileInterface& source, FileInterface& target)
{
    if (!source.isOpen())
        return false;
    uint8_t prefix[4];
    if (source.read(prefix, 4) != 4)
        return false;
    // Bytes 2C 01 00 00 give 300, whatever the byte order of the machine.
    int32_t length = int32_t(uint32_t(prefix[0]) | uint32_t(prefix[1]) << 8 |
                             uint32_t(prefix[2]) << 16 | uint32_t(prefix[3]) << 24);
    int64_t left = int64_t(source.size()) - source.tell();
    // Checked before allocating, so a damaged length cannot ask for more memory than the source
    // has bytes left.
    if (length < 0 || length > left) {
        DebugLog::write(L"FileArray: block length %d with %d bytes left\n", length, int(left));
        return false;
    }
    // At least one byte is requested, because malloc(0) may answer null and look like a failure.
    uint8_t* bytes = static_cast<uint8_t*>(malloc(length > 0 ? size_t(length) : 1));
    if (!bytes)
        return false;
    int32_t got = source.read(bytes, length);
    if (got != length) {
        free(bytes);
        return false;
    }
    target.seek(0, SeekStart);
    target.write(bytes, length);
    target.seek(0, SeekStart);
    free(bytes);
    return true;
}

bool FileArray::saveBlock(FileInterface& source, FileInterface& target)
{
    if (!target.isOpen())
        return false;
    int32_t bytes = source.size();
    if (bytes < 0)
        bytes = 0;
    uint8_t* block = static_cast<uint8_t*>(malloc(bytes > 0 ? size_t(bytes) : 1));
    if (!block)
        return false;
    source.seek(0, SeekStart);
    int32_t got = source.read(block, bytes);
    if (got < 0)
        got = 0;
    // The prefix holds the count actually read, so a short read still leaves a well-formed block,
    // although the result is false.
    uint8_t prefix[4] = {uint8_t(got), uint8_t(got >> 8), uint8_t(got >> 16), uint8_t(got >> 24)};
    bool complete = target.write(prefix, 4) == 4;
    complete = (got == 0 || target.write(block, got) == got) && complete;
    free(block);
    return complete && got == bytes;
}
