// One archive entry as a read-only file: reads are bounded by the entry and decoded.
#include "core/Pack.h"

#include "core/File.h"

Pack::File::File(const String& entryName, Pack* pack)
    : entry(nullptr), pack(pack), file(pack ? pack->file : nullptr), position(0), ownsPack(0)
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
    if (ownsPack)
        delete pack;
}

int32_t Pack::File::read(void* buffer, int32_t count)
{
    if (!buffer)
        return -1;
    if (!entry || count <= 0 || position >= entry->size)
        return 0;
    uint32_t left = entry->size - position;
    int32_t wanted = uint32_t(count) < left ? count : int32_t(left);
    // Each entry keeps its own position, so entries of one pack never share one.
    int64_t at = int64_t(entry->offset) + position;
    if (pack->filePosition != at) {
        if (file->seek(int32_t(at), SeekStart) != int32_t(at)) {
            pack->filePosition = -1;
            return 0;
        }
        pack->filePosition = at;
    }
    int32_t got = file->read(buffer, wanted);
    if (got <= 0) {
        pack->filePosition = -1;
        return 0;
    }
    pack->filePosition += got;
    decode(static_cast<uint8_t*>(buffer), got);
    position += uint32_t(got);
    return got;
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
    if (ownsPack)
        delete pack;
    pack = nullptr;
    file = nullptr;
    entry = nullptr;
    ownsPack = 0;
    opened = 0;
    return FileInterface::close();
}
