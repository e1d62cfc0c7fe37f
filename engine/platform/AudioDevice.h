// The sound device: DirectSound 8 with its primary buffer and, in 3D mode, the listener
// that follows the camera. One global object, Audio::instance; the sound classes nest in it.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

class Camera;

class Audio
{
public:
    class SoundInterface;
    class Sound2D;
    class Sound3D;
    class SoundData;
    class File;
    struct EventInfo;
    class SoundEventHandler;

    // Makes the DirectSound object, with the arguments and results of DirectSoundCreate8.
    typedef HRESULT(WINAPI* CreateFunction)(LPCGUID device, LPDIRECTSOUND8* result, LPUNKNOWN outer);
    // Tests put in a failing or fake one; null restores DirectSoundCreate8.
    static void setCreateFunction(CreateFunction create);

    // The global object.
    static Audio instance;

    // Milliseconds without any sound holding a buffer before update lets the device rest.
    static constexpr unsigned defaultRestDelay = 2000;

    constexpr Audio()
        : initialised(0), active(0), device(nullptr), primary(nullptr), listener(nullptr),
          trimInterval(1000), lastTrim(0), resting(0), quiet(0), quietSince(0), restDelay(defaultRestDelay),
          window(nullptr), bits(0), mode(0), level(0), rate(0)
    {
    }
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Creates the device, sets the cooperative level, makes the primary buffer (with the
    // format bits x 2 channels x rate when level holds DSSCL_PRIORITY) and, for mode 1, the
    // 3D listener; then gives every loaded sound data its initial buffers. Nothing when the
    // device exists. A failing step is written to the debug log, releases what was made and
    // leaves the audio silent: every sound made afterwards is a null sound.
    void init(int bitsPerSample, HWND window, int mode, DWORD level, int sampleRate);
    // Nothing without a device set up by init. Off pauses every sound not exempt from pausing;
    // on resumes nothing.
    void setActive(bool flag);
    // Once per frame: the listener follows camera (null: no current view), playing sounds
    // are ticked or ended, both sound pools collected, and once per trim interval the sound
    // data give back surplus buffers; all of it only while active. Active or not, when no
    // sound has held a buffer for the rest delay the device rests (see rest).
    void update(const Camera* camera);
    // While no sound holds a buffer: every sound data gives its buffers back and the listener,
    // the primary buffer and the device are released, so nothing of the sound path runs. The
    // next buffer a sound asks for opens the device again as init made it. False (nothing
    // done) when a sound holds a buffer, or without an initialised device.
    bool rest();
    // The device, opened again first when it rests; null when that fails (written to the
    // debug log; the sound stays silent) or without init.
    IDirectSound8* acquireDevice();
    bool isResting() const { return resting != 0; }
    // Tests shorten the rest delay; defaultRestDelay is the program's.
    void setRestDelay(unsigned milliseconds) { restDelay = milliseconds; }
    // Stops every sound, frees both pools, destroys every loaded sound data, then releases
    // the listener, the primary buffer and the device. The audio is inactive afterwards.
    void shutdown();

    // A resting device keeps the mode it was opened with.
    bool is3D() const { return listener != nullptr || (resting && mode == 1); }
    bool isInitialised() const { return initialised != 0; }
    bool isActive() const { return active != 0; }
    // The device; null before init, after a failed creation and after shutdown.
    IDirectSound8* getDevice() const { return device; }
    IDirectSound3DListener* getListener() const { return listener; }

private:
    void updateListener(const Camera& camera);
    // Device, cooperative level, primary buffer (and format) and listener with the stored
    // arguments of init; false (all released) at the first failing step.
    bool openDevice();
    // Releases the listener, the primary buffer and the device; a half-made device is not
    // kept, so a later init starts afresh.
    void releaseDevice();

    int initialised;
    int active;
    IDirectSound8* device;
    IDirectSoundBuffer* primary;
    IDirectSound3DListener* listener;
    unsigned trimInterval;
    unsigned lastTrim;
    int resting;
    // Set, with the timeGetTime, when update first saw no sound holding a buffer.
    int quiet;
    unsigned quietSince;
    unsigned restDelay;
    // The arguments of init, for opening the device again after a rest.
    HWND window;
    int bits;
    int mode;
    DWORD level;
    int rate;
};
