// Module resources as read-only memory files.
#include "core/Resource.h"

#include <windows.h>
#include <string.h>

// Serves a module resource as a file by copying out of the memory that LockResource returns. The
// constructor must find, load and lock in this order; a failure leaves size 0, so read with a
// valid buffer gives 0 bytes. read and seek share position, which close resets.
Resource::Resource(uint16_t id, const wchar_t* type)
    : resourceHandle(nullptr), loadedHandle(nullptr), bytes(nullptr), resourceSize(0),
      position(0)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!found)
        return;
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded)
        return;
    resourceHandle = found;
    loadedHandle = loaded;
    bytes = static_cast<const uint8_t*>(LockResource(loaded));
    resourceSize = bytes ? SizeofResource(module, found) : 0;
    opened = bytes ? 1 : 0;
}

int32_t Resource::read(void* buffer, int32_t count)
{
    if (!buffer)
        return -1;
    if (count <= 0 || position >= resourceSize)
        return 0;
    // Cannot wrap, because position is below resourceSize here.
    uint32_t n = resourceSize - position;
    if (uint32_t(count) < n)
        n = uint32_t(count);
    memcpy(buffer, bytes + position, n);
    position += n;
    return int32_t(n);
}

int32_t Resource::seek(int32_t offset, int32_t origin)
{
    int64_t target;
    if (inMemorySeekTarget(position, resourceSize, offset, origin, target)) {
        // A target before the start also goes to the last byte: in 10 bytes, -1 becomes 9. Only
        // read can move position to the end itself.
        if (resourceSize > 0 && (target < 0 || target > int64_t(resourceSize) - 1))
            target = resourceSize - 1;
        position = uint32_t(target);
    }
    return int32_t(position);
}

int32_t Resource::close()
{
    resourceHandle = nullptr;
    loadedHandle = nullptr;
    bytes = nullptr;
    resourceSize = 0;
    position = 0;
    opened = 0;
    return FileInterface::close();
}
