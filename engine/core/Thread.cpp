// Worker threads on _beginthreadex: start, cooperative stop, join, and the shared entry
// that prepares every worker (OLE, random seed, crash guard) and runs its loop.
#include "core/Thread.h"

#include <windows.h>
#include <mmsystem.h>
#include <ole2.h>
#include <process.h>
#include <stdlib.h>

namespace {
uintptr_t beginThread(void* security, unsigned stackSize, unsigned(__stdcall* entry)(void*),
                      void* argument, unsigned flags, unsigned* threadId) {
    return _beginthreadex(security, stackSize, entry, argument, flags, threadId);
}

// Queued to a worker to end its alertable sleep.
void CALLBACK wakeUp(ULONG_PTR) {}

// Constant-initialised, so they are valid before any static constructor runs.
std::atomic<Thread::EntryGuard> entryGuard{nullptr};
std::atomic<Thread::CreateFunction> createFunction{&beginThread};
}

void Thread::setEntryGuard(EntryGuard guard) {
    entryGuard.store(guard);
}

void Thread::setCreateFunction(CreateFunction create) {
    createFunction.store(create != nullptr ? create : &beginThread);
}

Thread::Thread(Method* method, int parameter)
    : stopRequested(0), handle(nullptr), parameter(parameter), method(method), threadId(0) {}

Thread::~Thread() {
    if (reapFinished())
        return;
    if (GetCurrentThreadId() == threadId) {
        // Deleted by its own worker: nothing to wait for; the handle is no longer needed.
        closeHandle();
        return;
    }
    requestStop();
    WaitForSingleObject(handle, INFINITE);
    closeHandle();
}

void Thread::requestStop() {
    stopRequested.store(1);
    QueueUserAPC(wakeUp, handle, 0);
}

bool Thread::start(int priority) {
    if (!reapFinished())
        return true;
    stopRequested.store(0);
    unsigned id = 0;
    // Suspended until handle and id are stored, so the worker's first call sees them.
    uintptr_t created = createFunction.load()(nullptr, 0, &Thread::entry, this, CREATE_SUSPENDED, &id);
    if (created == 0)
        return false;
    handle = reinterpret_cast<void*>(created);
    threadId = id;
    if (priority != 0)
        SetThreadPriority(handle, priority);
    ResumeThread(handle);
    return true;
}

bool Thread::stop(bool wait, unsigned milliseconds) {
    if (reapFinished())
        return true;
    requestStop();
    if (!wait)
        return true;
    // A worker cannot join itself: report the stop as not yet done.
    if (GetCurrentThreadId() == threadId)
        return false;
    if (WaitForSingleObject(handle, milliseconds) != WAIT_OBJECT_0)
        return false;
    closeHandle();
    return true;
}

void Thread::terminate() {
    if (reapFinished() || GetCurrentThreadId() == threadId)
        return;
    requestStop();
    WaitForSingleObject(handle, INFINITE);
    closeHandle();
}

bool Thread::hasHandle() {
    return !reapFinished();
}

void Thread::sleep(unsigned milliseconds) {
    SleepEx(milliseconds, TRUE);
}

bool Thread::reapFinished() {
    if (handle != nullptr && WaitForSingleObject(handle, 0) == WAIT_OBJECT_0)
        closeHandle();
    return handle == nullptr;
}

void Thread::closeHandle() {
    CloseHandle(handle);
    handle = nullptr;
    threadId = 0;
}

void Thread::runLoop(Thread* thread) {
    // After a call of run that returns 0 the Thread is not touched again.
    while (thread->stopRequested.load() == 0) {
        if (thread->method->run(thread, thread->parameter) == 0)
            break;
    }
}

unsigned __stdcall Thread::entry(void* argument) {
    Thread* thread = static_cast<Thread*>(argument);
    HRESULT ole = OleInitialize(nullptr);
    srand(timeGetTime());
    // A worker started before the guard was set (by a static initialiser, before the entry
    // function set the crash protection up) comes under it at its next call of run.
    for (;;) {
        EntryGuard guard = entryGuard.load();
        if (guard != nullptr) {
            guard(&Thread::runLoop, thread);
            break;
        }
        if (thread->stopRequested.load() != 0 || thread->method->run(thread, thread->parameter) == 0)
            break;
    }
    if (SUCCEEDED(ole))
        OleUninitialize();
    return 0;
}
