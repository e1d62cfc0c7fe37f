// The base of every sound: a state machine (stopped, playing, paused) over one DirectSound
// secondary buffer that it borrows from its sound data while it plays, and the process-wide
// registry of sounds that the per-frame update walks.
#pragma once

#include "core/SCList.h"
#include "platform/AudioDevice.h"

class Audio::SoundInterface
{
public:
    enum State
    {
        Stopped = 0,
        Playing = 1,
        Paused = 2,
    };

    // Volumes at or below this are not heard: the sound pauses and gives up its buffer.
    static constexpr float audibleVolume = 0.0125f;

    // Both register the sound: volume 1, frequency factor 1, stopped.
    SoundInterface();
    explicit SoundInterface(SoundData* data);
    // Nothing for a null sound; else stops and leaves the registry.
    virtual ~SoundInterface();
    SoundInterface(const SoundInterface&) = delete;
    SoundInterface& operator=(const SoundInterface&) = delete;

    // Resets the sound onto data: volume and frequency factor 1, stopped, no loop, no auto
    // release. Only for stopped sounds (a held buffer is not given back).
    virtual void attach(SoundData* data);
    // Starts a stopped or paused sound when its data loaded and the audio is active; a
    // sound too quiet to hear waits paused. An auto-release sound that cannot start goes
    // back to its pool.
    virtual void play(bool loop);
    // Stores max(factor, 0) and sends factor x the data's sample rate (0: the buffer's own).
    virtual SoundInterface* setFrequencyFactor(float factor);
    // Stores the volume clamped to 0..1 and sends it; above audibleVolume the sound
    // resumes, else it pauses.
    virtual SoundInterface* setVolume(float volume);
    virtual bool is2D() const { return false; }
    virtual bool is3D() const { return false; }
    // Pooled sounds go back to their pool; nothing here.
    virtual void release() {}
    // Borrows a buffer from the data and prepares it (a stream is filled and registered);
    // 1 on success, 0 when none could be had.
    virtual int createBuffer();
    // Plays the held buffer, looping or once.
    virtual void startBuffer(bool looping);
    // Per-frame work of a playing sound.
    virtual void tick() {}
    // Unregisters a stream and gives the buffer back to the data.
    virtual void releaseBuffer();

    // playing -> paused: the play cursor is kept and the buffer given back.
    void pause();
    // paused -> playing once a buffer is had; streams always play looping.
    void resume();
    // -> stopped, the buffer given back.
    void stop();
    SoundInterface* setPauseExempt(bool flag);

    // Pause, or resume, every registered sound not exempt from pausing, in registry order.
    static void pauseAll();
    static void resumeAll();
    // Ticks the sounds still playing, ends those whose buffer stopped, collects the pools.
    static void updateAll();
    // True when a registered sound holds a buffer (it plays, or a stream is registered).
    static bool anyHoldsBuffer();
    // Stops every registered sound and detaches it from its data and from the registry,
    // which is left empty; the sounds themselves stay (shut-down).
    static void detachAll();
    // Stops and detaches every registered sound playing data (the data is going away).
    static void detachAllFrom(SoundData* data);

    // Push the stored factor or volume to the held buffer; nothing without one or while the
    // audio is inactive.
    void applyFrequency();
    void applyVolume();

    // The buffer volume for a volume: -10000 + trunc(10000 x fastSqrt(clamp(v, 0, 1))), in
    // hundredths of a decibel.
    static LONG volumeToAttenuation(float volume);

    // Streaming, on the sound event thread when the stream's event fired: refills the half
    // the play cursor has left, or ends the stream after its last data played.
    void refillStream();

    State getState() const { return State(state); }
    SoundData* getData() const { return data; }
    IDirectSoundBuffer8* getBuffer() const { return buffer; }
    float getVolume() const { return volume; }
    float getFrequencyFactor() const { return frequencyFactor; }
    bool isLooping() const { return loop != 0; }
    bool isAutoRelease() const { return autoRelease != 0; }
    bool isNull() const { return null != 0; }
    bool isPauseExempt() const { return pauseExempt != 0; }
    // The stream's record in the sound event handler; null while none is registered.
    const EventInfo* getStreamRegistration() const { return streamRegistration; }
    int getHalfStart(int half) const { return halfStart[half & 1]; }
    int getRefillHalf() const { return refillHalf; }
    int getStreamPosition() const { return streamPosition; }
    // Sounds in the registry.
    static int getRegisteredCount();

protected:
    // A pooled T attached to data (released automatically when it ends), or T's null
    // sound when none can be made (defined in SoundPool.h).
    template<class T> static T* createPooled(SoundData* data);

    struct NullTag {};
    // A null sound: not registered, every operation returns at once.
    explicit SoundInterface(NullTag);

    // Stream end steps: the last data lie in the half ahead, then silence lies ahead, then
    // the buffer was stopped.
    enum EndOfData
    {
        StreamGoesOn = 0,
        LastDataAhead = 1,
        SilenceAhead = 2,
        StreamStopped = 3,
    };

    // The streaming branch of createBuffer: fills both halves and registers for the two
    // notifications; false when 32 streams play already or registration failed.
    bool startStream();
    void resetStreamFields();
    // The stream was stopped after its last data (or a decoder error) played.
    bool hasStreamStopped();

    SoundData* data;
    EventInfo* streamRegistration;
    SCList<SoundInterface>::Node* registryNode;
    IDirectSoundBuffer8* buffer;
    int state;
    int loop;
    int pauseExempt;
    int halfStart[2];
    int refillHalf;
    int lastHalf;
    int streamPosition;
    float volume;
    float frequencyFactor;
    DWORD savedCursor;
    int endOfData;
    int autoRelease;
    int null;

private:
    void registerSelf();
};
