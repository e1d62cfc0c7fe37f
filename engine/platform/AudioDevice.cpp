// The sound device: start-up, the per-frame update with the listener, and shut-down.
#include "platform/AudioDevice.h"

#include "core/Camera.h"
#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/ExceptionGuard.h"
#include "platform/Sound2D.h"
#include "platform/Sound3D.h"
#include "platform/SoundData.h"

#include <atomic>
#include <string.h>

// Opens DirectSound, keeps the listener on the camera and closes the device again when no sound
// needs it. init stores its arguments and calls openDevice; update measures how long no sound has
// held a buffer and then calls rest; acquireDevice reopens the device from the stored arguments.
// The device pointer and resting together give the state: open, resting, or neither, in which case
// sounds stay silent.
TRACE_FILE(L"platform/AudioDevice.cpp");

namespace {

HRESULT WINAPI createDevice(LPCGUID device, LPDIRECTSOUND8* result, LPUNKNOWN outer)
{
    return DirectSoundCreate8(device, result, outer);
}

// Constant-initialised, so it is valid before any static constructor runs.
std::atomic<Audio::CreateFunction> createFunction{&createDevice};

// Carries both values through the single void pointer that moveListener receives.
struct ListenerCall
{
    IDirectSound3DListener* listener;
    const Camera* camera;
};

void moveListener(void* argument)
{
    ListenerCall* call = static_cast<ListenerCall*>(argument);
    const Camera& camera = *call->camera;
    // Deferred settings wait for CommitDeferredSettings, so position and orientation take effect
    // together and the mix is recalculated once.
    call->listener->SetPosition(camera.position.x, camera.position.y, camera.position.z, DS3D_DEFERRED);
    call->listener->SetOrientation(camera.forward.x, camera.forward.y, camera.forward.z, camera.up.x, camera.up.y,
                                   camera.up.z, DS3D_DEFERRED);
    call->listener->CommitDeferredSettings();
}

} // namespace

Audio Audio::instance;

void Audio::setCreateFunction(CreateFunction create)
{
    // Takes effect at the next openDevice, including one after a rest; a device already open is
    // kept.
    createFunction.store(create ? create : &createDevice);
}

void Audio::init(int bitsPerSample, HWND owner, int deviceMode, DWORD cooperativeLevel, int sampleRate)
{
    TRACE_HERE();
    // A resting device counts as set up, so a second init changes nothing, not even the stored
    // arguments.
    if (device || resting)
        return;
    // Stored before openDevice, which reads them here and again whenever acquireDevice ends a
    // rest.
    window = owner;
    bits = bitsPerSample;
    mode = deviceMode;
    level = cooperativeLevel;
    rate = sampleRate;
    if (!openDevice())
        return;
    initialised = 1;
    active = 1;
    quiet = 0;
    lastTrim = timeGetTime();
    SoundData::createAllInitialBuffers();
}

// Each failing step releases what the earlier ones made, so the caller finds either a complete
// device or none. The flags initialised and resting are left to the caller.
bool Audio::openDevice()
{
    HRESULT result = createFunction.load()(&DSDEVID_DefaultPlayback, &device, nullptr);
    if (FAILED(result) || !device) {
        device = nullptr;
        DebugLog::write(L"Sound: no sound device (0x%08X); sounds stay silent\n", unsigned(result));
        return false;
    }
    result = device->SetCooperativeLevel(window, level);
    if (FAILED(result)) {
        DebugLog::write(L"Sound: SetCooperativeLevel failed (0x%08X); sounds stay silent\n", unsigned(result));
        releaseDevice();
        return false;
    }
    DSBUFFERDESC description;
    memset(&description, 0, sizeof(description));
    description.dwSize = sizeof(DSBUFFERDESC);
    description.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
    // The listener is queried from the primary buffer further down, which needs a buffer made with
    // 3D control.
    if (mode == 1)
        description.dwFlags |= DSBCAPS_CTRL3D;
    result = device->CreateSoundBuffer(&description, &primary, nullptr);
    if (FAILED(result) || !primary) {
        primary = nullptr;
        DebugLog::write(L"Sound: no primary buffer (0x%08X); sounds stay silent\n", unsigned(result));
        releaseDevice();
        return false;
    }
    // DirectSound lets the primary format be set only from priority level up. The bit test also
    // accepts DSSCL_EXCLUSIVE, whose value contains the priority bit.
    if (level & DSSCL_PRIORITY) {
        WAVEFORMATEX format;
        memset(&format, 0, sizeof(format));
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = DWORD(rate);
        format.wBitsPerSample = WORD(bits);
        // Bytes per stereo frame: 16 bits give 2 * 2 = 4, and at a rate of 44100 that makes 176400
        // bytes per second.
        format.nBlockAlign = WORD((bits / 8) * 2);
        format.nAvgBytesPerSec = format.nBlockAlign * DWORD(rate);
        result = primary->SetFormat(&format);
        if (FAILED(result)) {
            DebugLog::write(L"Sound: the primary format was refused (0x%08X); sounds stay silent\n", unsigned(result));
            releaseDevice();
            return false;
        }
    }
    if (mode == 1) {
        void* queried = nullptr;
        result = primary->QueryInterface(IID_IDirectSound3DListener, &queried);
        if (FAILED(result)) {
            DebugLog::write(L"Sound: no 3D listener (0x%08X); sounds stay silent\n", unsigned(result));
            releaseDevice();
            return false;
        }
        listener = static_cast<IDirectSound3DListener*>(queried);
    }
    return true;
}

bool Audio::rest()
{
    TRACE_HERE();
    // initialised and active keep their values through a rest, so setActive goes on working and
    // the next sound can wake the device.
    if (!initialised || !device || SoundInterface::anyHoldsBuffer())
        return false;
    // The data's buffers belong to the device: it closes only once they are all released.
    SoundData::releaseAllBuffers();
    releaseDevice();
    resting = 1;
    quiet = 0;
    return true;
}

IDirectSound8* Audio::acquireDevice()
{
    // Returns null when nothing is open and nothing rests, as before init or after shutdown.
    // Unlike init, reopening does not hand out the initial buffers again.
    if (device || !resting)
        return device;
    TRACE_HERE();
    // A failed opening leaves the device resting: the next sound tries again.
    if (openDevice())
        resting = 0;
    return device;
}

void Audio::setActive(bool flag)
{
    // After a shut-down or a failed start there is no device to play on.
    if (!initialised || (!device && !resting))
        return;
    active = flag ? 1 : 0;
    if (!flag)
        SoundInterface::pauseAll();
}

// The caller must have checked that listener is not null, as update does.
void Audio::updateListener(const Camera& camera)
{
    ListenerCall call{listener, &camera};
    // A fault inside the driver costs this frame's listener update, not the program.
    ExceptionGuard::call(&moveListener, &call, nullptr, nullptr);
}

void Audio::update(const Camera* camera)
{
    TRACE_HERE();
    const unsigned now = timeGetTime();
    if (active) {
        if (listener && camera)
            updateListener(*camera);
        SoundInterface::updateAll();
        // The unsigned difference stays right when timeGetTime wraps to 0 after about 49.7 days:
        // from 4294967196 to 400 it gives 500, still below an interval of 1000.
        if (int(now - lastTrim) >= int(trimInterval)) {
            lastTrim = now;
            SoundData::trimAllBuffers();
        }
    }
    // Switched off, the audio rests as well: no sound can start until it is switched on.
    if (!device || SoundInterface::anyHoldsBuffer()) {
        quiet = 0;
        return;
    }
    // Only the first quiet frame sets the time. With a delay of 2000 and quiet first seen at
    // 10000, the device rests at the first update from 12000 on; a sound found holding a buffer in
    // between starts the count afresh.
    if (!quiet) {
        quiet = 1;
        quietSince = now;
    }
    if (int(now - quietSince) >= int(restDelay))
        rest();
}

void Audio::shutdown()
{
    TRACE_HERE();
    // Sounds give their buffers and streams back while the data and the device exist.
    SoundInterface::detachAll();
    MemoryFactory<Sound2D, 16>::freeAll();
    MemoryFactory<Sound3D, 16>::freeAll();
    SoundData::destroyAll();
    releaseDevice();
    active = 0;
    // With resting cleared, acquireDevice returns null from here on instead of reopening the
    // device.
    resting = 0;
    quiet = 0;
}

// Releases in the reverse order of creation. The null checks let it serve a half-opened device,
// and clearing the pointers makes a second call harmless.
void Audio::releaseDevice()
{
    if (listener)
        listener->Release();
    listener = nullptr;
    if (primary)
        primary->Release();
    primary = nullptr;
    if (device)
        device->Release();
    device = nullptr;
}
