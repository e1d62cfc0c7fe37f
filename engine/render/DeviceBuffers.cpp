// Filled and repeated buffers.
#include "render/DeviceBuffers.h"

#include "core/CrashTrace.h"
#include "render/Device.h"

#include <cstring>

// Copies index and vertex data from memory into new Direct3D 9 buffers. Each creator checks its
// input, creates the buffer, locks it, writes, unlocks and hands the caller a reference to
// release. The repeated variant first asks repeatedIndexCopies how many copies 16-bit indices
// allow. The managed pool keeps its contents across a device Reset, so these buffers need no reset
// hook.
TRACE_FILE(L"render/DeviceBuffers.cpp");

namespace D3D {

IDirect3DIndexBuffer9* createFilledIndexBuffer(int n, const uint16_t* data)
{
    TRACE_HERE();
    if (!Device::device || n < 1 || !data)
        return nullptr;
    UINT bytes = static_cast<UINT>(n) * 2;
    IDirect3DIndexBuffer9* buffer = nullptr;
    if (FAILED(Device::device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer,
                                                 nullptr)))
        return nullptr;
    void* target = nullptr;
    // Offset 0 and size 0 lock the whole buffer. On failure the buffer is released here, since the
    // caller only gets null.
    if (FAILED(buffer->Lock(0, 0, &target, 0)) || !target) {
        buffer->Release();
        return nullptr;
    }
    std::memcpy(target, data, bytes);
    buffer->Unlock();
    return buffer;
}

IDirect3DVertexBuffer9* createFilledVertexBuffer(int n, const void* data, int vertexSize, DWORD fvf)
{
    TRACE_HERE();
    if (!Device::device || n < 1 || !data || vertexSize < 1)
        return nullptr;
    UINT bytes = static_cast<UINT>(n) * static_cast<UINT>(vertexSize);
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(Device::device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &buffer, nullptr)))
        return nullptr;
    void* target = nullptr;
    if (FAILED(buffer->Lock(0, 0, &target, 0)) || !target) {
        buffer->Release();
        return nullptr;
    }
    std::memcpy(target, data, bytes);
    buffer->Unlock();
    return buffer;
}

int repeatedIndexCopies(int highest, int copies)
{
    if (highest < 0 || highest > 0xffff || copies < 1)
        return 0;
    // Each copy takes up highest + 1 of the 65536 index values: highest 9999 gives 65536 / 10000 =
    // 6 copies, the last ending at 59999.
    int fitting = 0x10000 / (highest + 1);
    return copies < fitting ? copies : fitting;
}

IDirect3DIndexBuffer9* Device::createRepeatedIndexBuffer(const uint16_t* indices, int count, int copies)
{
    TRACE_HERE();
    if (!d3dDevice || !indices || count < 1)
        return nullptr;
    int highest = 0;
    for (int i = 0; i < count; ++i)
        if (indices[i] > highest)
            highest = indices[i];
    // The number may shrink here without the caller being told; repeatedIndexCopies with the same
    // highest index gives it.
    copies = repeatedIndexCopies(highest, copies);
    if (copies < 1)
        return nullptr;
    UINT bytes = static_cast<UINT>(copies) * static_cast<UINT>(count) * 2;
    IDirect3DIndexBuffer9* buffer = nullptr;
    if (FAILED(d3dDevice->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer,
                                            nullptr)))
        return nullptr;
    void* locked = nullptr;
    if (FAILED(buffer->Lock(0, 0, &locked, 0)) || !locked) {
        buffer->Release();
        return nullptr;
    }
    uint16_t* target = static_cast<uint16_t*>(locked);
    for (int k = 0; k < copies; ++k) {
        // Indices 0 1 2 2 1 3 have highest 3, so copy 1 becomes 4 5 6 6 5 7. The vertices must lie
        // in blocks of highest + 1 to match.
        int offset = k * (highest + 1);
        for (int i = 0; i < count; ++i)
            *target++ = static_cast<uint16_t>(indices[i] + offset);
    }
    buffer->Unlock();
    return buffer;
}

} // namespace D3D
