// A DirectSound stand-in behind the real COM interfaces: buffers are plain memory whose play
// cursor and playing state the test sets, and whose notification events the test signals,
// so the sound state machine and the streaming run deterministically.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace fakesound {

class FakeDevice;

class FakeBuffer : public IDirectSoundBuffer8
{
public:
    // The sample memory comes in as a shared_ptr, so a buffer and its duplicates can hold the same
    // bytes, as DirectSound duplicates do, and the memory lasts until the last holder is gone.
    FakeBuffer(FakeDevice* device, const DSBUFFERDESC& description, std::shared_ptr<std::vector<uint8_t>> memory);
    virtual ~FakeBuffer();

    // Test side.
    bool isPrimary() const { return (flags & DSBCAPS_PRIMARYBUFFER) != 0; }
    DWORD getFlags() const { return flags; }
    std::vector<uint8_t> bytes(int offset, int count) const;
    int getSize() const { return int(memory->size()); }
    // Only stores the value. No event is raised, unlike signal, so streaming code that waits for a
    // notification doesn't wake.
    void setCursor(DWORD cursor) { playCursor.store(cursor); }
    // As if the buffer played to its end.
    void finish() { playing.store(false); }
    // Moves the cursor into the half after offset and signals the event set for offset.
    // False when no notification sits there.
    bool signal(DWORD offset, DWORD cursor);
    // Events set by SetNotificationPositions.
    std::vector<DSBPOSITIONNOTIFY> getNotifications() const;
    void setNotifications(DWORD count, LPCDSBPOSITIONNOTIFY positions);
    bool isPlaying() const { return playing.load(); }
    bool isLooping() const { return looping.load(); }

    // Each value is atomic by itself, so a test can read or set it while another thread uses the
    // buffer. Two reads in a row are not one snapshot.
    std::atomic<LONG> volume;
    std::atomic<DWORD> frequency;
    std::atomic<DWORD> playCursor;
    std::atomic<int> lockCount;
    std::atomic<int> positionReads;
    std::atomic<int> stopCount;
    std::atomic<bool> lost;
    // 3D state set through IDirectSound3DBuffer.
    float position[3];
    // The 3D values and the format are plain members, so read them only when no other thread can
    // be setting them.
    float minimumDistance;
    float maximumDistance;
    WAVEFORMATEX format;

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    // IDirectSoundBuffer8
    STDMETHOD(GetCaps)(LPDSBCAPS caps) override;
    STDMETHOD(GetCurrentPosition)(LPDWORD play, LPDWORD write) override;
    STDMETHOD(GetFormat)(LPWAVEFORMATEX, DWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetVolume)(LPLONG value) override;
    STDMETHOD(GetPan)(LPLONG) override { return E_NOTIMPL; }
    STDMETHOD(GetFrequency)(LPDWORD value) override;
    STDMETHOD(GetStatus)(LPDWORD status) override;
    STDMETHOD(Initialize)(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return DSERR_ALREADYINITIALIZED; }
    // A range may wrap past the end, hence two pointer and length pairs: 400 bytes from offset 800
    // of a 1000-byte buffer are 200 at the end and 200 at the start.
    STDMETHOD(Lock)(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID* second,
                    LPDWORD secondBytes, DWORD flags) override;
    STDMETHOD(Play)(DWORD, DWORD, DWORD flags) override;
    STDMETHOD(SetCurrentPosition)(DWORD position) override;
    STDMETHOD(SetFormat)(LPCWAVEFORMATEX format) override;
    STDMETHOD(SetVolume)(LONG value) override;
    STDMETHOD(SetPan)(LONG) override { return E_NOTIMPL; }
    STDMETHOD(SetFrequency)(DWORD value) override;
    STDMETHOD(Stop)() override;
    STDMETHOD(Unlock)(LPVOID, DWORD, LPVOID, DWORD) override { return DS_OK; }
    STDMETHOD(Restore)() override;
    STDMETHOD(SetFX)(DWORD, LPDSEFFECTDESC, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(AcquireResources)(DWORD, DWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetObjectInPath)(REFGUID, DWORD, REFGUID, LPVOID*) override { return E_NOTIMPL; }

    FakeDevice* const device;

private:
    friend class FakeDevice;

    std::atomic<ULONG> references;
    DWORD flags;
    std::shared_ptr<std::vector<uint8_t>> memory;
    // finish clears this flag but leaves looping alone, so isLooping can still be true for a
    // buffer that has stopped.
    std::atomic<bool> playing;
    std::atomic<bool> looping;
    // Mutable so that const getNotifications can lock it too.
    mutable std::mutex notifyLock;
    std::vector<DSBPOSITIONNOTIFY> notifications;
};

class FakeListener : public IDirectSound3DListener
{
public:
    float position[3] = {0, 0, 0};
    float front[3] = {0, 0, 0};
    float top[3] = {0, 0, 0};
    int deferredCalls = 0;
    int commits = 0;

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override { return ++references; }
    // Never deletes: the listener is a member of FakeDevice and goes away with it. The count only
    // records what callers did.
    STDMETHOD_(ULONG, Release)() override { return --references; }
    STDMETHOD(GetAllParameters)(LPDS3DLISTENER) override { return E_NOTIMPL; }
    STDMETHOD(GetDistanceFactor)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetDopplerFactor)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetOrientation)(LPD3DVECTOR, LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(GetPosition)(LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(GetRolloffFactor)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetVelocity)(LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(SetAllParameters)(LPCDS3DLISTENER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetDistanceFactor)(D3DVALUE, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetDopplerFactor)(D3DVALUE, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetOrientation)(D3DVALUE xf, D3DVALUE yf, D3DVALUE zf, D3DVALUE xt, D3DVALUE yt, D3DVALUE zt,
                              DWORD apply) override;
    STDMETHOD(SetPosition)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    STDMETHOD(SetRolloffFactor)(D3DVALUE, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetVelocity)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(CommitDeferredSettings)() override;

    int references = 0;
};

class FakeDevice : public IDirectSound8
{
public:
    FakeDevice();
    virtual ~FakeDevice();

    // Test side.
    bool failBufferCreation = false;
    bool failDuplication = false;
    bool withoutNotify = false;
    HWND window = nullptr;
    DWORD level = 0;
    WAVEFORMATEX primaryFormat = {};
    FakeListener listener;
    // Live secondary buffers, oldest first.
    std::vector<FakeBuffer*> secondaryBuffers() const;
    int liveBufferCount() const;
    ULONG referenceCount() const { return references.load(); }
    // The newest secondary buffer, or null.
    FakeBuffer* newestBuffer() const;

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override { return ++references; }
    // A count of 0 deletes nothing, so the test keeps the device and can check referenceCount
    // after the code under test has let go.
    STDMETHOD_(ULONG, Release)() override { return --references; }
    // IDirectSound8
    STDMETHOD(CreateSoundBuffer)(LPCDSBUFFERDESC description, LPLPDIRECTSOUNDBUFFER result, IUnknown*) override;
    STDMETHOD(GetCaps)(LPDSCAPS) override { return E_NOTIMPL; }
    STDMETHOD(DuplicateSoundBuffer)(LPDIRECTSOUNDBUFFER original, LPLPDIRECTSOUNDBUFFER result) override;
    STDMETHOD(SetCooperativeLevel)(HWND hwnd, DWORD newLevel) override;
    STDMETHOD(Compact)() override { return DS_OK; }
    STDMETHOD(GetSpeakerConfig)(LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetSpeakerConfig)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Initialize)(LPCGUID) override { return DSERR_ALREADYINITIALIZED; }
    STDMETHOD(VerifyCertification)(LPDWORD) override { return E_NOTIMPL; }

private:
    friend class FakeBuffer;
    // The list holds plain pointers, so a buffer that is destroyed has to be taken off it, or the
    // queries above would return a dangling one.
    void forget(FakeBuffer* buffer);

    std::atomic<ULONG> references;
    mutable std::mutex lock;
    std::vector<FakeBuffer*> buffers;
};

// The device handed out by createDevice; set by the test before Audio::init.
extern FakeDevice* currentDevice;
// For Audio::setCreateFunction: hands out currentDevice.
HRESULT WINAPI createDevice(LPCGUID guid, LPDIRECTSOUND8* result, LPUNKNOWN outer);
// For Audio::setCreateFunction: no device, as on a machine without sound.
HRESULT WINAPI failDevice(LPCGUID guid, LPDIRECTSOUND8* result, LPUNKNOWN outer);

// Polls condition every millisecond for up to milliseconds; true once it holds.
template<class Condition>
bool waitFor(Condition condition, int milliseconds = 5000)
{
    // Counts rounds, not clock time. Sleep(1) can take longer than a millisecond, so a failing
    // wait can last well beyond the number given.
    for (int waited = 0; waited < milliseconds; ++waited) {
        if (condition())
            return true;
        Sleep(1);
    }
    // One more look after the last sleep catches a condition that came true during it. With
    // milliseconds at 0 this is the one check, and nothing sleeps.
    return condition();
}

} // namespace fakesound
