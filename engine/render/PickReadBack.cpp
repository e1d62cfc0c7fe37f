// The visibility test's read-back, one or two frames late.
#include "render/PickReadBack.h"

#include "render/Device.h"

namespace D3D {

// Copies pick targets to system memory through a ring of slots and turns each copy into hidden
// flags once its event query is done. start fills the slot behind the newest test, collect polls
// from the oldest on, and read takes the oldest off the ring and compares its pixels with the
// marker. oldest and inFlight alone say which slots are in use; surfaces and queries stay in their
// slots for reuse.
bool PickReadBack::start(IDirect3DDevice9* device, IDirect3DSurface9* target, const int* pixels, int count,
                         uint32_t marker)
{
    if (!device || !target || count < 0)
        return false;
    D3DSURFACE_DESC desc;
    if (FAILED(target->GetDesc(&desc)))
        return false;
    // With oldest 1 and inFlight 3, read leaves 2 and 2, so the new test takes slot (2 + 2) % 3 =
    // 1, the one just freed.
    if (inFlight == kRingSize)
        read(false);
    Slot& slot = ring[(oldest + inFlight) % kRingSize];
    if (slot.surface) {
        D3DSURFACE_DESC own;
        if (FAILED(slot.surface->GetDesc(&own)) || own.Width != desc.Width || own.Height != desc.Height ||
            own.Format != desc.Format)
            releaseInterface(&slot.surface);
    }
    if (!slot.surface && FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                                    D3DPOOL_SYSTEMMEM, &slot.surface, nullptr)))
        slot.surface = nullptr;
    if (!slot.done && FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &slot.done)))
        slot.done = nullptr;
    if (!slot.surface || !slot.done || FAILED(device->GetRenderTargetData(target, slot.surface)))
        return false;
    // Issued after the copy, so that its completion covers the copy.
    slot.done->Issue(D3DISSUE_END);
    slot.pixels.assign(pixels, pixels + 2 * count);
    slot.marker = marker;
    ++inFlight;
    return true;
}

bool PickReadBack::finished(Slot& slot)
{
    // A lost device answers with an error: the lock then fails.
    return slot.done->GetData(nullptr, 0, D3DGETDATA_FLUSH) != S_FALSE;
}

void PickReadBack::collect(bool wait)
{
    while (inFlight > 0) {
        if (!wait && !finished(ring[oldest]))
            break;
        // The queries finish in order: only the newest finished result is kept.
        const bool superseded = inFlight > 1 && (wait || finished(ring[(oldest + 1) % kRingSize]));
        read(superseded);
    }
}

void PickReadBack::read(bool skip)
{
    // The slot leaves the ring before anything can fail: a failed lock loses this test, but
    // collect's loop still ends and the previous result stays.
    Slot& slot = ring[oldest];
    oldest = (oldest + 1) % kRingSize;
    --inFlight;
    if (skip)
        return;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (FAILED(slot.surface->GetDesc(&desc)) || FAILED(slot.surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return;
    const size_t count = slot.pixels.size() / 2;
    // Points start as hidden, so those outside the surface keep 1.
    result.assign(count, 1);
    for (size_t i = 0; i < count; ++i) {
        const int x = slot.pixels[2 * i], y = slot.pixels[2 * i + 1];
        if (x < 0 || y < 0 || UINT(x) >= desc.Width || UINT(y) >= desc.Height)
            continue;
        // Texels are compared as whole 32-bit values, which needs a four-byte format.
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch;
        result[i] = reinterpret_cast<const uint32_t*>(row)[x] == slot.marker ? 0 : 1;
    }
    slot.surface->UnlockRect();
    hasResult = true;
}

void PickReadBack::release()
{
    for (Slot& slot : ring) {
        releaseInterface(&slot.surface);
        releaseInterface(&slot.done);
        slot.pixels.clear();
    }
    oldest = 0;
    inFlight = 0;
    hasResult = false;
    result.clear();
}

} // namespace D3D
