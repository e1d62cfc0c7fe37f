// The DirectSound stand-in: device, buffers, notifications, 3D buffers and listener.
#include "FakeDirectSound.h"

#include <algorithm>
#include <string.h>

namespace fakesound {

// The device createDevice hands out; while it is null, createDevice answers that there is no
// driver.
FakeDevice* currentDevice = nullptr;

HRESULT WINAPI createDevice(LPCGUID, LPDIRECTSOUND8* result, LPUNKNOWN)
{
    if (!currentDevice)
        return DSERR_NODRIVER;
    // The caller gets its own reference and has to release it.
    currentDevice->AddRef();
    *result = currentDevice;
    return DS_OK;
}

// Has the signature of createDevice, so it can take its place where a start without a sound device
// is to be tested.
HRESULT WINAPI failDevice(LPCGUID, LPDIRECTSOUND8* result, LPUNKNOWN)
{
    *result = nullptr;
    return DSERR_NODRIVER;
}

namespace {

// IDirectSoundNotify of one buffer.
class FakeNotify : public IDirectSoundNotify
{
public:
    // Holding a reference keeps the buffer alive for as long as this interface exists, even after
    // the buffer's other users have released it.
    explicit FakeNotify(FakeBuffer* owner) : owner(owner) { owner->AddRef(); }
    virtual ~FakeNotify() { owner->Release(); }

    STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return ++references; }
    STDMETHOD_(ULONG, Release)() override
    {
        // The count is kept in a local because the object no longer exists after the delete.
        ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(SetNotificationPositions)(DWORD count, LPCDSBPOSITIONNOTIFY positions) override;

private:
    FakeBuffer* owner;
    // Starts at 1, the reference of whoever asked the buffer for this interface.
    std::atomic<ULONG> references{1};
};

// IDirectSound3DBuffer of one buffer; the values land in the buffer.
class Fake3DBuffer : public IDirectSound3DBuffer
{
public:
    // The object keeps no 3D values of its own; they stay readable in the buffer after this
    // interface is released.
    explicit Fake3DBuffer(FakeBuffer* owner) : owner(owner) { owner->AddRef(); }
    virtual ~Fake3DBuffer() { owner->Release(); }

    STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return ++references; }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(GetAllParameters)(LPDS3DBUFFER) override { return E_NOTIMPL; }
    STDMETHOD(GetConeAngles)(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetConeOrientation)(LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(GetConeOutsideVolume)(LPLONG) override { return E_NOTIMPL; }
    STDMETHOD(GetMaxDistance)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetMinDistance)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetMode)(LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetPosition)(LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(GetVelocity)(LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(SetAllParameters)(LPCDS3DBUFFER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetConeAngles)(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetConeOrientation)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetConeOutsideVolume)(LONG, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetMaxDistance)(D3DVALUE value, DWORD) override
    {
        // The apply argument is ignored: the value lands at once, even for a deferred call.
        owner->maximumDistance = value;
        return DS_OK;
    }
    STDMETHOD(SetMinDistance)(D3DVALUE value, DWORD) override
    {
        owner->minimumDistance = value;
        return DS_OK;
    }
    STDMETHOD(SetMode)(DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetPosition)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) override
    {
        owner->position[0] = x;
        owner->position[1] = y;
        owner->position[2] = z;
        return DS_OK;
    }
    STDMETHOD(SetVelocity)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }

private:
    FakeBuffer* owner;
    std::atomic<ULONG> references{1};
};

} // namespace

HRESULT FakeNotify::SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions)
{
    // As in DirectSound, positions can be set only while the buffer is stopped, so they must come
    // before Play.
    if (owner->isPlaying())
        return DSERR_INVALIDCALL;
    owner->setNotifications(count, positions);
    return DS_OK;
}

// The memory comes in shared so that a duplicate can use the samples of its original. The flags
// are kept because the queries and setters check them later.
FakeBuffer::FakeBuffer(FakeDevice* device, const DSBUFFERDESC& description, std::shared_ptr<std::vector<uint8_t>> memory)
    : volume(0), frequency(0), playCursor(0), lockCount(0), positionReads(0), stopCount(0), lost(false), position{0, 0, 0},
      minimumDistance(0), maximumDistance(0), format{}, device(device), references(1), flags(description.dwFlags),
      memory(std::move(memory)), playing(false), looping(false)
{
    // A description may come without a format, as for the primary buffer; the format then stays
    // zeroed. Only the WAVEFORMATEX itself is copied, not extra bytes behind it.
    if (description.lpwfxFormat)
        format = *description.lpwfxFormat;
}

FakeBuffer::~FakeBuffer()
{
    // Takes the buffer off the device's list, so the device must still exist here. forget locks
    // the device's mutex, which is not recursive: the last Release must not happen while that lock
    // is held.
    device->forget(this);
}

std::vector<uint8_t> FakeBuffer::bytes(int offset, int count) const
{
    // The range must lie inside the memory; it does not wrap round the end as Lock does.
    return std::vector<uint8_t>(memory->begin() + offset, memory->begin() + offset + count);
}

// Plays the moment when playback reaches a notification position: moves the cursor and sets the
// event registered for that offset. Gives false when no event is registered there; of several
// entries with the same offset the last one counts.
bool FakeBuffer::signal(DWORD offset, DWORD cursor)
{
    HANDLE event = nullptr;
    {
        std::lock_guard<std::mutex> guard(notifyLock);
        for (const DSBPOSITIONNOTIFY& n : notifications)
            if (n.dwOffset == offset)
                event = n.hEventNotify;
    }
    if (!event)
        return false;
    // The cursor moves before the event is set, so a thread woken by it already reads the new
    // position.
    playCursor.store(cursor);
    return SetEvent(event) != 0;
}

void FakeBuffer::setNotifications(DWORD count, LPCDSBPOSITIONNOTIFY positions)
{
    std::lock_guard<std::mutex> guard(notifyLock);
    // The new list replaces the old one, so a count of 0 clears it.
    notifications.assign(positions, positions + count);
}

std::vector<DSBPOSITIONNOTIFY> FakeBuffer::getNotifications() const
{
    std::lock_guard<std::mutex> guard(notifyLock);
    return notifications;
}

HRESULT FakeBuffer::QueryInterface(REFIID riid, void** object)
{
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectSoundBuffer) ||
        IsEqualIID(riid, IID_IDirectSoundBuffer8)) {
        AddRef();
        *object = this;
        return S_OK;
    }
    // Refused for the primary buffer, for one created without the notify flag, and when the test
    // sets withoutNotify. The new object starts with the caller's reference, so no AddRef is
    // needed here.
    if (IsEqualIID(riid, IID_IDirectSoundNotify) && !isPrimary() && (flags & DSBCAPS_CTRLPOSITIONNOTIFY) &&
        !device->withoutNotify) {
        *object = static_cast<IDirectSoundNotify*>(new FakeNotify(this));
        return S_OK;
    }
    if (IsEqualIID(riid, IID_IDirectSound3DBuffer) && !isPrimary() && (flags & DSBCAPS_CTRL3D)) {
        *object = static_cast<IDirectSound3DBuffer*>(new Fake3DBuffer(this));
        return S_OK;
    }
    // The listener belongs to the device and is reached only through a primary buffer with 3D
    // control, so a change made through it is seen in device->listener.
    if (IsEqualIID(riid, IID_IDirectSound3DListener) && isPrimary() && (flags & DSBCAPS_CTRL3D)) {
        device->listener.AddRef();
        *object = static_cast<IDirectSound3DListener*>(&device->listener);
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG FakeBuffer::AddRef()
{
    return ++references;
}

ULONG FakeBuffer::Release()
{
    ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT FakeBuffer::GetCaps(LPDSBCAPS caps)
{
    caps->dwFlags = flags;
    caps->dwBufferBytes = DWORD(memory->size());
    return DS_OK;
}

HRESULT FakeBuffer::GetCurrentPosition(LPDWORD play, LPDWORD write)
{
    ++positionReads;
    if (play)
        *play = playCursor.load();
    // Both cursors report the same value. Time does not move it; signal and SetCurrentPosition do.
    if (write)
        *write = playCursor.load();
    return DS_OK;
}

HRESULT FakeBuffer::GetVolume(LPLONG value)
{
    *value = volume.load();
    return DS_OK;
}

HRESULT FakeBuffer::GetFrequency(LPDWORD value)
{
    *value = frequency.load();
    return DS_OK;
}

HRESULT FakeBuffer::GetStatus(LPDWORD status)
{
    DWORD s = 0;
    if (playing.load())
        s |= DSBSTATUS_PLAYING;
    // Stop leaves the looping flag as it was, so looping is reported only together with playing.
    if (playing.load() && looping.load())
        s |= DSBSTATUS_LOOPING;
    if (lost.load())
        s |= DSBSTATUS_BUFFERLOST;
    *status = s;
    return DS_OK;
}

HRESULT FakeBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID* second,
                         LPDWORD secondBytes, DWORD)
{
    DWORD size = DWORD(memory->size());
    // A lost buffer refuses every lock until Restore clears the flag.
    if (lost.load())
        return DSERR_BUFFERLOST;
    // An offset equal to the size is refused, while a length equal to the size is allowed and
    // locks the whole buffer.
    if (offset >= size || bytes > size)
        return DSERR_INVALIDPARAM;
    ++lockCount;
    // A range past the end wraps to the start: with a size of 1000, offset 900 and 300 bytes, the
    // first part has 100 bytes and the second 200 from the beginning. Without a wrap the second
    // part is null with 0 bytes.
    DWORD head = std::min(bytes, size - offset);
    *first = memory->data() + offset;
    *firstBytes = head;
    if (second)
        *second = head < bytes ? memory->data() : nullptr;
    if (secondBytes)
        *secondBytes = bytes - head;
    return DS_OK;
}

HRESULT FakeBuffer::Play(DWORD, DWORD, DWORD playFlags)
{
    // Looping is stored first, so a thread that sees the buffer playing also sees the right loop
    // flag.
    looping.store((playFlags & DSBPLAY_LOOPING) != 0);
    playing.store(true);
    return DS_OK;
}

HRESULT FakeBuffer::SetCurrentPosition(DWORD newPosition)
{
    playCursor.store(newPosition);
    return DS_OK;
}

HRESULT FakeBuffer::SetFormat(LPCWAVEFORMATEX newFormat)
{
    // Only the primary buffer takes a new format. It is recorded in the device, where it outlives
    // the buffer.
    if (!isPrimary())
        return DSERR_INVALIDCALL;
    device->primaryFormat = *newFormat;
    return DS_OK;
}

HRESULT FakeBuffer::SetVolume(LONG value)
{
    // The control must have been asked for when the buffer was created; otherwise the value stays
    // unchanged.
    if (!(flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    volume.store(value);
    return DS_OK;
}

HRESULT FakeBuffer::SetFrequency(DWORD value)
{
    if (!(flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL is 0 and lies below the minimum of 100, so it needs its own exception.
    // It is stored as 0, and GetFrequency then gives 0, not the format's rate.
    if (value != DSBFREQUENCY_ORIGINAL && (value < DSBFREQUENCY_MIN || value > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    frequency.store(value);
    return DS_OK;
}

HRESULT FakeBuffer::Stop()
{
    // Counts each call, also on a buffer that is already stopped. The cursor stays where it was.
    ++stopCount;
    playing.store(false);
    return DS_OK;
}

HRESULT FakeBuffer::Restore()
{
    // The memory is not touched, so the old samples are still there after a restore.
    lost.store(false);
    return DS_OK;
}

HRESULT FakeListener::QueryInterface(REFIID, void** object)
{
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeListener::SetOrientation(D3DVALUE xf, D3DVALUE yf, D3DVALUE zf, D3DVALUE xt, D3DVALUE yt, D3DVALUE zt,
                                     DWORD apply)
{
    front[0] = xf;
    front[1] = yf;
    front[2] = zf;
    top[0] = xt;
    top[1] = yt;
    top[2] = zt;
    // The vectors change at once even for a deferred call; the count only shows that the caller
    // asked for deferral.
    if (apply == DS3D_DEFERRED)
        ++deferredCalls;
    return DS_OK;
}

HRESULT FakeListener::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply)
{
    position[0] = x;
    position[1] = y;
    position[2] = z;
    if (apply == DS3D_DEFERRED)
        ++deferredCalls;
    return DS_OK;
}

HRESULT FakeListener::CommitDeferredSettings()
{
    // Nothing is left to apply here, so the commit is just counted, for comparison with
    // deferredCalls.
    ++commits;
    return DS_OK;
}

// Starts at 0, unlike a buffer: the first createDevice brings the count to 1.
FakeDevice::FakeDevice() : references(0) {}

FakeDevice::~FakeDevice() = default;

// Gives a copy of the list in order of creation, duplicates included. The pointers carry no
// reference and hold only until their buffer's last release.
std::vector<FakeBuffer*> FakeDevice::secondaryBuffers() const
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<FakeBuffer*> result;
    for (FakeBuffer* b : buffers)
        if (!b->isPrimary())
            result.push_back(b);
    return result;
}

int FakeDevice::liveBufferCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    // Includes the primary buffer, so it reaches 0 only when that is released as well.
    return int(buffers.size());
}

FakeBuffer* FakeDevice::newestBuffer() const
{
    // secondaryBuffers takes the lock itself; locking here too would block for good on the same
    // mutex.
    std::vector<FakeBuffer*> all = secondaryBuffers();
    return all.empty() ? nullptr : all.back();
}

void FakeDevice::forget(FakeBuffer* buffer)
{
    std::lock_guard<std::mutex> guard(lock);
    buffers.erase(std::remove(buffers.begin(), buffers.end(), buffer), buffers.end());
}

HRESULT FakeDevice::QueryInterface(REFIID riid, void** object)
{
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectSound) || IsEqualIID(riid, IID_IDirectSound8)) {
        AddRef();
        *object = this;
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT FakeDevice::CreateSoundBuffer(LPCDSBUFFERDESC description, LPLPDIRECTSOUNDBUFFER result, IUnknown*)
{
    *result = nullptr;
    bool primary = (description->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
    // The size and format rules and failBufferCreation apply to secondary buffers only, so the
    // primary can still be created while the others fail.
    if (!primary && (failBufferCreation || description->dwBufferBytes < DSBSIZE_MIN ||
                     description->dwBufferBytes > DSBSIZE_MAX || !description->lpwfxFormat))
        return DSERR_INVALIDPARAM;
    // As DirectSound: 3D buffers are mono.
    if (!primary && (description->dwFlags & DSBCAPS_CTRL3D) && description->lpwfxFormat->nChannels != 1)
        return DSERR_INVALIDPARAM;
    // DirectSound wants a size of 0 for a primary buffer, so it gets a fixed one here.
    size_t bytes = primary ? 4096 : description->dwBufferBytes;
    // Fresh buffers hold noise, so a test sees every byte that was not written.
    auto memory = std::make_shared<std::vector<uint8_t>>(bytes, uint8_t(0xA5));
    // The buffer's first reference goes to the caller; the device's list holds none, so the
    // caller's last Release destroys it.
    FakeBuffer* buffer = new FakeBuffer(this, *description, memory);
    {
        std::lock_guard<std::mutex> guard(lock);
        buffers.push_back(buffer);
    }
    *result = reinterpret_cast<IDirectSoundBuffer*>(static_cast<IDirectSoundBuffer8*>(buffer));
    return DS_OK;
}

HRESULT FakeDevice::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPLPDIRECTSOUNDBUFFER result)
{
    *result = nullptr;
    if (failDuplication)
        return DSERR_OUTOFMEMORY;
    // Undoes the casts of CreateSoundBuffer in reverse order, so the original must be a buffer
    // made by this device.
    FakeBuffer* source = static_cast<FakeBuffer*>(reinterpret_cast<IDirectSoundBuffer8*>(original));
    // The size stays 0 because the constructor ignores it; GetCaps and Lock take it from the
    // shared memory.
    DSBUFFERDESC description = {};
    description.dwSize = sizeof(description);
    description.dwFlags = source->flags;
    description.lpwfxFormat = &source->format;
    // The copy shares the samples, so a write through either buffer shows in both, and they
    // outlive the original's release. Cursor, volume, frequency and play state start afresh.
    FakeBuffer* copy = new FakeBuffer(this, description, source->memory);
    {
        std::lock_guard<std::mutex> guard(lock);
        buffers.push_back(copy);
    }
    *result = reinterpret_cast<IDirectSoundBuffer*>(static_cast<IDirectSoundBuffer8*>(copy));
    return DS_OK;
}

HRESULT FakeDevice::SetCooperativeLevel(HWND hwnd, DWORD newLevel)
{
    // Window and level are only recorded for the test to read.
    window = hwnd;
    level = newLevel;
    return DS_OK;
}

} // namespace fakesound
