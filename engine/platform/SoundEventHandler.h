// The sound event thread: waits on the notification events of up to 32 streaming sounds and
// refills the half of a stream that its play cursor has left. Registration changes and
// refills are serialised by one lock.
#pragma once

#include "core/ArrayHeap.h"
#include "core/Thread.h"
#include "platform/AudioDevice.h"

#include <atomic>

// One registered stream: where the sound keeps its record (updated when the record moves),
// the sound, and the index of its event among the handles (1..32).
struct Audio::EventInfo
{
    EventInfo** owner;
    SoundInterface* sound;
    int index;
};

class Audio::SoundEventHandler : public Thread::Method
{
public:
    static constexpr int maximumStreams = 32;

    // The global handler, made on first use and destroyed at exit.
    static SoundEventHandler& instance();

    SoundEventHandler();
    // Stops the thread, then closes every event.
    ~SoundEventHandler();
    SoundEventHandler(const SoundEventHandler&) = delete;
    SoundEventHandler& operator=(const SoundEventHandler&) = delete;

    // Main thread. Makes the stream's event, stores the record's address in *owner and
    // starts the thread for the first stream. Null (nothing registered) when 32 streams are
    // registered or the event or the thread cannot be made.
    EventInfo* registerStream(EventInfo** owner, SoundInterface* sound);
    // Main thread. Removes the record (later records move down, their owners learn the new
    // address); the thread is stopped and joined when the last stream goes.
    void unregisterStream(EventInfo* record);
    // The event of a registered record, for its notification positions.
    HANDLE getEvent(const EventInfo* record) const;

    // Holds off refills while the caller fills a stream's halves; the lock is recursive.
    void lock() { EnterCriticalSection(&section); }
    void unlock() { LeaveCriticalSection(&section); }

    int getCount() const { return count; }
    bool isFull() const { return count >= maximumStreams; }
    // True while the event thread runs.
    bool isRunning() { return thread.hasHandle(); }

    // The thread's body: one wait, then the refill of the stream whose event fired.
    int run(Thread* thread, int parameter) override;

private:
    static constexpr int maximumRetired = 64;

    // Closes the events taken out of the handles; only while the thread is not waiting.
    void closeRetired();
    void stopThread();

    Thread thread;
    // Entry 0 the control event, entries 1..count the streams' events.
    ArrayHeap<void*> handles;
    ArrayHeap<EventInfo> records;
    int count;
    // Events of unregistered streams: the thread may still wait on them, so they are
    // closed once it has woken.
    HANDLE retired[maximumRetired];
    int retiredCount;
    std::atomic<int> stopping;
    CRITICAL_SECTION section;
};
