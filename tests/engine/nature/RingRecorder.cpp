// Test tool: swaps the vertex buffer's Lock and the device's DrawIndexedPrimitive entries in
// their method tables (shared by every object of the type) and puts them back afterwards.
#include "RingRecorder.h"

namespace {

// Slots in the method tables of IDirect3DVertexBuffer9 and IDirect3DDevice9.
const int kLockSlot = 11;
const int kDrawIndexedSlot = 82;

typedef HRESULT(STDMETHODCALLTYPE* LockCall)(IDirect3DVertexBuffer9*, UINT, UINT, void**, DWORD);
typedef HRESULT(STDMETHODCALLTYPE* DrawCall)(IDirect3DDevice9*, D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT);

RingRecorder* recorder = nullptr;
IDirect3DVertexBuffer9* watched = nullptr;
IDirect3DDevice9* watchedDevice = nullptr;
LockCall originalLock = nullptr;
DrawCall originalDraw = nullptr;

HRESULT STDMETHODCALLTYPE recordLock(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, void** data, DWORD flags)
{
    if (buffer == watched && recorder)
        recorder->locks.push_back({offset, size, flags});
    return originalLock(buffer, offset, size, data, flags);
}

HRESULT STDMETHODCALLTYPE recordDraw(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, INT base, UINT minIndex,
                                     UINT vertices, UINT start, UINT triangles)
{
    if (recorder)
        recorder->draws.push_back({vertices, triangles});
    return originalDraw(device, type, base, minIndex, vertices, start, triangles);
}

// Writes value into slot of the object's method table; the previous entry, null on failure.
void* swapSlot(void* object, int slot, void* value)
{
    void** table = *static_cast<void***>(object);
    DWORD old = 0;
    if (!VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &old))
        return nullptr;
    void* previous = table[slot];
    table[slot] = value;
    VirtualProtect(&table[slot], sizeof(void*), old, &old);
    FlushInstructionCache(GetCurrentProcess(), &table[slot], sizeof(void*));
    return previous;
}

} // namespace

RingRecorder::RingRecorder(IDirect3DDevice9* device, IDirect3DVertexBuffer9* buffer) : active(false)
{
    if (!device || !buffer || recorder)
        return;
    void* lock = swapSlot(buffer, kLockSlot, reinterpret_cast<void*>(&recordLock));
    if (!lock)
        return;
    void* draw = swapSlot(device, kDrawIndexedSlot, reinterpret_cast<void*>(&recordDraw));
    if (!draw) {
        swapSlot(buffer, kLockSlot, lock);
        return;
    }
    originalLock = reinterpret_cast<LockCall>(lock);
    originalDraw = reinterpret_cast<DrawCall>(draw);
    watched = buffer;
    watchedDevice = device;
    recorder = this;
    active = true;
}

RingRecorder::~RingRecorder()
{
    if (!active)
        return;
    swapSlot(watched, kLockSlot, reinterpret_cast<void*>(originalLock));
    swapSlot(watchedDevice, kDrawIndexedSlot, reinterpret_cast<void*>(originalDraw));
    recorder = nullptr;
    watched = nullptr;
    watchedDevice = nullptr;
}

void RingRecorder::clear()
{
    locks.clear();
    draws.clear();
}
