// A copy of some bytes whose last byte sits just before an inaccessible page, so that a read
// past the end faults at once instead of going unnoticed.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string.h>

class GuardedBytes
{
public:
    GuardedBytes(const uint8_t* bytes, size_t size) : length(size)
    {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        size_t page = system.dwPageSize;
        size_t dataPages = size / page + 1;
        base = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (base == nullptr)
            return;
        DWORD previous = 0;
        VirtualProtect(base + dataPages * page, page, PAGE_NOACCESS, &previous);
        start = base + dataPages * page - size;
        if (size > 0)
            memcpy(start, bytes, size);
    }
    ~GuardedBytes()
    {
        if (base != nullptr)
            VirtualFree(base, 0, MEM_RELEASE);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    // Null when the pages could not be had.
    const uint8_t* data() const { return start; }
    int32_t size() const { return int32_t(length); }

private:
    uint8_t* base = nullptr;
    uint8_t* start = nullptr;
    size_t length;
};
