// A resource of the program's own module, read in place (read-only).
#pragma once

#include "core/FileInterface.h"

class Resource : public FileInterface
{
public:
    // Finds, loads and locks the resource of the numeric id and type (a wide type name or a
    // numeric type made with MAKEINTRESOURCEW) in the program's module. isOpen() tells
    // whether it was found. The name texts stay empty.
    Resource(uint16_t id, const wchar_t* type);

    // -1 for a null buffer; else min(count, size - position) bytes.
    int32_t read(void* buffer, int32_t count) override;
    // From the end, offset 0 is the last byte. The position is clamped (as unsigned) to at
    // most size - 1 (no clamp when the resource is empty). The new position.
    int32_t seek(int32_t offset, int32_t origin) override;
    int32_t tell() override { return int32_t(position); }
    int32_t size() override { return int32_t(resourceSize); }
    // The locked resource bytes; null when not open.
    const uint8_t* data() override { return bytes; }
    // Forgets the resource (module resources need no freeing), then the base close.
    int32_t close() override;

private:
    void* resourceHandle;
    void* loadedHandle;
    const uint8_t* bytes;
    uint32_t resourceSize;
    uint32_t position;
};
