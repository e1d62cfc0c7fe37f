// The sound event thread and the registration of streams. The main thread changes the set
// of events under the lock and wakes the thread through the control event; the thread waits
// on a copy of the set and refills under the lock. An event taken out of the set is closed
// only once the thread no longer waits on it.
#include "platform/SoundEventHandler.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "platform/SoundInterface.h"

#include <string.h>

TRACE_FILE(L"platform/SoundEventHandler.cpp");

Audio::SoundEventHandler& Audio::SoundEventHandler::instance()
{
    static SoundEventHandler handler;
    return handler;
}

Audio::SoundEventHandler::SoundEventHandler()
    : thread(this, 0), handles(maximumStreams + 1), records(maximumStreams), count(0), retiredCount(0), stopping(0)
{
    InitializeCriticalSection(&section);
    for (int i = 0; i < handles.getCount(); ++i)
        *handles.at(i) = nullptr;
    for (int i = 0; i < records.getCount(); ++i)
        *records.at(i) = EventInfo{nullptr, nullptr, 0};
    for (int i = 0; i < maximumRetired; ++i)
        retired[i] = nullptr;
    // Unnamed: a named event would be shared with every other process of the engine, which
    // could take this process's wake-up (and hang the stop of its thread).
    if (handles.getCount() > 0)
        *handles.at(0) = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

Audio::SoundEventHandler::~SoundEventHandler()
{
    stopThread();
    for (int i = 0; i < handles.getCount(); ++i)
        if (*handles.at(i))
            CloseHandle(*handles.at(i));
    closeRetired();
    DeleteCriticalSection(&section);
}

HANDLE Audio::SoundEventHandler::getEvent(const EventInfo* record) const
{
    if (!record || record->index < 1 || record->index > count)
        return nullptr;
    return *handles.at(record->index);
}

Audio::EventInfo* Audio::SoundEventHandler::registerStream(EventInfo** owner, SoundInterface* sound)
{
    TRACE_HERE();
    if (handles.getCount() != maximumStreams + 1 || records.getCount() != maximumStreams || !*handles.at(0))
        return nullptr;
    lock();
    if (count >= maximumStreams) {
        unlock();
        return nullptr;
    }
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event) {
        unlock();
        return nullptr;
    }
    int index = count + 1;
    *handles.at(index) = event;
    EventInfo* record = records.at(count);
    *record = EventInfo{owner, sound, index};
    count = index;
    if (count == 1) {
        stopping.store(0);
        if (!thread.start(0)) {
            DebugLog::write(L"Sound: the sound event thread could not start\n");
            *handles.at(index) = nullptr;
            CloseHandle(event);
            *record = EventInfo{nullptr, nullptr, 0};
            count = 0;
            unlock();
            return nullptr;
        }
    }
    SetEvent(*handles.at(0));
    unlock();
    if (owner)
        *owner = record;
    return record;
}

void Audio::SoundEventHandler::unregisterStream(EventInfo* record)
{
    TRACE_HERE();
    lock();
    int index = record ? record->index : 0;
    if (index < 1 || index > count || records.at(index - 1) != record) {
        unlock();
        return;
    }
    // The thread may be waiting on the event: it is closed once the thread has woken.
    while (retiredCount >= maximumRetired) {
        unlock();
        SetEvent(*handles.at(0));
        Sleep(1);
        lock();
    }
    retired[retiredCount++] = *handles.at(index);
    *handles.at(index) = nullptr;
    for (int i = index; i < count; ++i) {
        *handles.at(i) = *handles.at(i + 1);
        *handles.at(i + 1) = nullptr;
        EventInfo* moved = records.at(i - 1);
        *moved = *records.at(i);
        moved->index = i;
        if (moved->owner)
            *moved->owner = moved;
    }
    *records.at(count - 1) = EventInfo{nullptr, nullptr, 0};
    --count;
    bool last = count == 0;
    SetEvent(*handles.at(0));
    unlock();
    if (last)
        stopThread();
}

void Audio::SoundEventHandler::stopThread()
{
    if (!thread.hasHandle())
        return;
    stopping.store(1);
    if (handles.getCount() > 0 && *handles.at(0))
        SetEvent(*handles.at(0));
    // The thread holds the lock only for a refill, so it ends without waiting on us.
    thread.stop(true, INFINITE);
    lock();
    closeRetired();
    unlock();
}

void Audio::SoundEventHandler::closeRetired()
{
    for (int i = 0; i < retiredCount; ++i) {
        CloseHandle(retired[i]);
        retired[i] = nullptr;
    }
    retiredCount = 0;
}

int Audio::SoundEventHandler::run(Thread*, int)
{
    HANDLE waitSet[maximumStreams + 1];
    lock();
    DWORD waitCount = DWORD(count + 1);
    memcpy(waitSet, handles.getData(), sizeof(HANDLE) * waitCount);
    unlock();

    DWORD result = MsgWaitForMultipleObjects(waitCount, waitSet, FALSE, INFINITE, QS_ALLEVENTS);
    if (stopping.load())
        return 0;

    lock();
    closeRetired();
    if (result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + waitCount) {
        // The records may have moved since the copy: find the event among the current ones.
        HANDLE fired = waitSet[result - WAIT_OBJECT_0];
        for (int i = 1; i <= count; ++i)
            if (*handles.at(i) == fired) {
                records.at(i - 1)->sound->refillStream();
                break;
            }
    }
    unlock();

    if (result == WAIT_OBJECT_0 + waitCount) {
        // Messages posted to this thread are not for it; drop them so the wait can block.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    } else if (result == WAIT_FAILED) {
        Sleep(15);
    }
    return 1;
}
