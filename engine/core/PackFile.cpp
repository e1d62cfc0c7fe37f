// One archive entry as a read-only file: reads are bounded by the entry and decoded.
#include "core/Pack.h"

#include "core/File.h"

#include <new>
#include <string.h>

namespace
{
    // Reads at least this long go straight to the caller's buffer.
    const uint32_t readAheadSize = 64 * 1024;
}

// Scans the directory in file order, so of duplicate names the first wins. entry points into the
// cached directory and file is the pack's own handle; neither is owned here. A null entry is the
// closed state that the other methods test for.
Pack::File::File(const String& entryName, Pack* pack)
    : entry(nullptr), pack(pack), file(pack ? pack->file : nullptr), position(0), ownsPack(0),
      ahead(nullptr), aheadStart(0), aheadLength(0)
{
    if (!pack || !pack->isOpen() || !pack->directory)
        return;
    for (SCList<PackEntry>::Node* node = pack->directory->entries.getHead(); node;
         node = node->next) {
        if (stringsEqual(node->element->name, entryName)) {
            entry = node->element;
            opened = 1;
            return;
        }
    }
}

Pack::File::~File()
{
    delete[] ahead;
    if (ownsPack)
        delete pack;
}

// Serves bytes from the read-ahead block, refills it, or reads directly. In a 100000-byte entry, a
// first read of 100 loads 65536 bytes; a following read of 70000 copies the remaining 65436,
// refills with the last 34464 and copies 4564 of them.
int32_t Pack::File::read(void* buffer, int32_t count)
{
    if (!buffer)
        return -1;
    if (!entry || count <= 0 || position >= entry->size)
        return 0;
    uint32_t left = entry->size - position;
    uint32_t wanted = uint32_t(count) < left ? uint32_t(count) : left;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < wanted) {
        // The first comparison must come first: the unsigned subtraction would wrap for a position
        // before the block.
        if (position >= aheadStart && position - aheadStart < aheadLength) {
            uint32_t offset = position - aheadStart;
            uint32_t n = aheadLength - offset;
            if (n > wanted - done)
                n = wanted - done;
            memcpy(out + done, ahead + offset, n);
            done += n;
            position += n;
            continue;
        }
        // When the block cannot be allocated or filled, the direct read below still gets a try.
        if (wanted - done < readAheadSize && fillAhead())
            continue;
        int32_t got = readStored(out + done, wanted - done);
        if (got <= 0)
            break;
        done += uint32_t(got);
        position += uint32_t(got);
        // A direct read is not repeated, so a short one gives the caller a short count.
        break;
    }
    return int32_t(done);
}

// Leaves position alone; read advances it, and fillAhead relies on it to mark the block's start.
int32_t Pack::File::readStored(uint8_t* buffer, uint32_t count)
{
    // Each entry keeps its own position, so entries of one pack never share one.
    int64_t at = int64_t(entry->offset) + position;
    if (pack->filePosition != at) {
        if (file->seek(int32_t(at), SeekStart) != int32_t(at)) {
            pack->filePosition = -1;
            return 0;
        }
        pack->filePosition = at;
    }
    int32_t got = file->read(buffer, int32_t(count));
    if (got <= 0) {
        // After a failure the handle's place is unknown, so the next read by any entry of this
        // pack must seek.
        pack->filePosition = -1;
        return 0;
    }
    pack->filePosition += got;
    decode(buffer, got);
    return got;
}

bool Pack::File::fillAhead()
{
    if (!ahead)
        ahead = new (std::nothrow) uint8_t[readAheadSize];
    if (!ahead)
        return false;
    uint32_t left = entry->size - position;
    // The buffer is about to be overwritten, so its old range must stop matching even if the read
    // fails.
    aheadLength = 0;
    int32_t got = readStored(ahead, left < readAheadSize ? left : readAheadSize);
    if (got <= 0)
        return false;
    aheadStart = position;
    aheadLength = uint32_t(got);
    return true;
}

int32_t Pack::File::seek(int32_t offset, int32_t origin)
{
    if (!entry)
        return 0;
    int64_t target;
    if (!inMemorySeekTarget(position, entry->size, offset, origin, target))
        return 0;
    if (target < 0)
        target = 0;
    if (target > int64_t(entry->size))
        target = entry->size;
    // position may equal the size, where read returns 0. The block is kept, so seeking back into
    // it costs no file access.
    position = uint32_t(target);
    return int32_t(position);
}

int32_t Pack::File::tell()
{
    return entry ? int32_t(position) : 0;
}

int32_t Pack::File::size()
{
    return entry ? int32_t(entry->size) : 0;
}

int32_t Pack::File::close()
{
    delete[] ahead;
    ahead = nullptr;
    aheadLength = 0;
    if (ownsPack)
        delete pack;
    // Cleared so that later calls see a closed entry and the destructor deletes nothing twice.
    pack = nullptr;
    file = nullptr;
    entry = nullptr;
    ownsPack = 0;
    opened = 0;
    return FileInterface::close();
}
