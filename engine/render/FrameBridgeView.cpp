// The read-back of presented frames into the frame bridge's section, through a ring of
// system-memory copies read once the GPU has finished them.
#include "render/FrameBridgeView.h"

#include "render/Device.h"

#include <cstring>
#include <vector>

namespace D3D {

namespace {

// A surface made for the description that no longer matches is released; true when surface
// matches now.
bool fits(IDirect3DSurface9*& surface, const D3DSURFACE_DESC& wanted)
{
    if (!surface)
        return false;
    D3DSURFACE_DESC desc;
    if (SUCCEEDED(surface->GetDesc(&desc)) && desc.Width == wanted.Width && desc.Height == wanted.Height &&
        desc.Format == wanted.Format)
        return true;
    releaseInterface(&surface);
    return false;
}

// Period of the timer that hands over frames left in a ring, and the ticks after which it stops
// waiting for the GPU to say it is done.
const UINT kTimerMilliseconds = 8;
const int kPatientTicks = 12;

struct TimerEntry
{
    UINT_PTR id;
    FrameBridgeView* view;
};

// The armed timers and their views (a thread timer carries no user data).
std::vector<TimerEntry>& timers()
{
    static std::vector<TimerEntry> list;
    return list;
}

} // namespace

HRESULT FrameBridgeView::present(IDirect3DDevice9* device, IDirect3DSwapChain9* swapChain, HWND window)
{
    const HWND host = FrameBridge::hostOf(window);
    if (!host || !device || !swapChain) {
        // The frames in flight have nowhere to go any more.
        while (inFlight > 0)
            handOver(true);
        disarmTimer();
        sender.close();
        return S_FALSE;
    }
    IDirect3DSurface9* backBuffer = nullptr;
    HRESULT result = swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (FAILED(result))
        return result;
    D3DSURFACE_DESC desc;
    result = backBuffer->GetDesc(&desc);
    // The section holds 32-bit pixels: other formats present plainly.
    if (SUCCEEDED(result) && desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) {
        backBuffer->Release();
        while (inFlight > 0)
            handOver(true);
        disarmTimer();
        sender.close();
        return S_FALSE;
    }
    IDirect3DSurface9* source = backBuffer;
    if (SUCCEEDED(result) && desc.MultiSampleType != D3DMULTISAMPLE_NONE) {
        if (!fits(resolved, desc))
            result = device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                &resolved, nullptr);
        if (SUCCEEDED(result))
            result = device->StretchRect(backBuffer, nullptr, resolved, nullptr, D3DTEXF_NONE);
        source = resolved;
    }
    // A full ring: the oldest frame is waited for.
    if (SUCCEEDED(result) && inFlight == kRingSize)
        handOver(false);
    Slot& slot = ring[(oldest + inFlight) % kRingSize];
    if (SUCCEEDED(result) && !fits(slot.surface, desc))
        result = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                     &slot.surface, nullptr);
    if (SUCCEEDED(result) && !slot.done && FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &slot.done)))
        slot.done = nullptr;
    if (SUCCEEDED(result))
        result = device->GetRenderTargetData(source, slot.surface);
    backBuffer->Release();
    if (FAILED(result))
        return result;
    if (slot.done)
        slot.done->Issue(D3DISSUE_END);
    slot.window = window;
    slot.width = desc.Width;
    slot.height = desc.Height;
    ++inFlight;
    timerTicks = 0;
    // Without a query nothing tells when the copy is done: it is read at once.
    if (deliver(!slot.done))
        armTimer();
    else
        disarmTimer();
    return D3D_OK;
}

bool FrameBridgeView::finished(Slot& slot)
{
    // A lost device answers with an error: the lock then fails and the frame is dropped.
    return !slot.done || slot.done->GetData(nullptr, 0, D3DGETDATA_FLUSH) != S_FALSE;
}

bool FrameBridgeView::deliver(bool wait)
{
    while (inFlight > 0) {
        if (!wait && !finished(ring[oldest]))
            break;
        // The queries finish in order: a frame followed by a finished one would never be seen.
        const bool superseded = inFlight > 1 && (wait || finished(ring[(oldest + 1) % kRingSize]));
        handOver(superseded);
    }
    return inFlight > 0;
}

void FrameBridgeView::handOver(bool skip)
{
    if (inFlight < 1)
        return;
    Slot& slot = ring[oldest];
    oldest = (oldest + 1) % kRingSize;
    --inFlight;
    const HWND host = skip ? nullptr : FrameBridge::hostOf(slot.window);
    if (!host || !slot.surface)
        return;
    D3DLOCKED_RECT locked;
    if (FAILED(slot.surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return;
    if (uint8_t* rows = sender.beginFrame(slot.window, int(slot.width), int(slot.height))) {
        const size_t rowBytes = size_t(slot.width) * 4;
        const uint8_t* from = static_cast<const uint8_t*>(locked.pBits);
        if (size_t(locked.Pitch) == rowBytes && sender.stride() == rowBytes) {
            std::memcpy(rows, from, rowBytes * slot.height);
        } else {
            for (UINT y = 0; y < slot.height; ++y)
                std::memcpy(rows + size_t(y) * sender.stride(), from + ptrdiff_t(y) * locked.Pitch, rowBytes);
        }
        sender.endFrame(host);
    }
    slot.surface->UnlockRect();
}

bool FrameBridgeView::repaint(HWND window)
{
    deliver(true);
    disarmTimer();
    const HWND host = FrameBridge::hostOf(window);
    return host && sender.repaint(host);
}

void FrameBridgeView::armTimer()
{
    if (timer)
        return;
    timer = SetTimer(nullptr, 0, kTimerMilliseconds, onTimer);
    if (timer)
        timers().push_back(TimerEntry{timer, this});
}

void FrameBridgeView::disarmTimer()
{
    if (!timer)
        return;
    KillTimer(nullptr, timer);
    std::vector<TimerEntry>& list = timers();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == timer) {
            list.erase(list.begin() + ptrdiff_t(i));
            break;
        }
    timer = 0;
}

void CALLBACK FrameBridgeView::onTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    FrameBridgeView* view = nullptr;
    for (const TimerEntry& entry : timers())
        if (entry.id == id)
            view = entry.view;
    if (!view) {
        KillTimer(nullptr, id);
        return;
    }
    ++view->timerTicks;
    if (!view->deliver(view->timerTicks >= kPatientTicks))
        view->disarmTimer();
}

void FrameBridgeView::releaseDevice()
{
    deliver(true);
    disarmTimer();
    releaseInterface(&resolved);
    for (Slot& slot : ring) {
        releaseInterface(&slot.surface);
        releaseInterface(&slot.done);
    }
    oldest = 0;
}

} // namespace D3D
