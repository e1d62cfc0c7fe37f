// Worker thread: calls its Method's run again and again on its own Windows thread
// until run returns 0 or a stop is requested. start, stop, terminate and hasHandle are
// called by the owner's thread.
#pragma once

#include <atomic>
#include <cstdint>

class Thread {
public:
    // The body of a worker; owners usually derive from it and embed a Thread.
    class Method {
    public:
        Method() = default;
        // One unit of work; non-zero asks for another call, zero ends the thread.
        virtual int run(Thread* thread, int parameter) = 0;

    protected:
        ~Method() = default;
    };

    // Wraps the loop of every worker, e.g. to guard it against crashes: the guard calls
    // body(thread) once and returns when it ends. Set once at start-up; null runs the
    // loop unguarded. A worker already running unguarded moves under a guard set later
    // at its next call of run.
    typedef void (*EntryGuard)(void (*body)(Thread* thread), Thread* thread);
    static void setEntryGuard(EntryGuard guard);

    // Creates the Windows thread, with the arguments and results of _beginthreadex (0 is
    // failure). Tests put in a failing one; null restores _beginthreadex.
    typedef uintptr_t (*CreateFunction)(void* security, unsigned stackSize,
                                        unsigned(__stdcall* entry)(void*), void* argument,
                                        unsigned flags, unsigned* threadId);
    static void setCreateFunction(CreateFunction create);

    Thread(Method* method, int parameter);
    // Owners stop their thread first; a worker still running is waited for here, so it
    // never outlives its Thread.
    virtual ~Thread();

    // Starts the worker unless one is running. priority 0 keeps the normal priority, else
    // it goes to SetThreadPriority. True when a worker runs; false when none could be
    // created.
    bool start(int priority);
    // Asks the worker to stop after its current call of run. True when no worker runs,
    // when wait is false, or when the worker ended within the milliseconds (it is then
    // joined and its handle closed); false when the wait timed out, or when the worker
    // itself asks to wait for its own end.
    bool stop(bool wait, unsigned milliseconds);
    // Stops the worker and waits for it without a time limit: a worker is never killed
    // while it runs. Callers use it after a stop whose wait timed out.
    void terminate();
    // True while a worker was started and has not ended.
    bool hasHandle();
    // True once a stop was asked for (read by the worker, or by code it runs).
    bool isStopRequested() const { return stopRequested.load() != 0; }
    // Alertable wait used by workers between steps; a stop request ends it at once.
    static void sleep(unsigned milliseconds);

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

private:
    static unsigned __stdcall entry(void* argument);
    static void runLoop(Thread* thread);
    // Closes the handle of a worker that has ended; true when none is left.
    bool reapFinished();
    void closeHandle();
    // Sets the stop flag and wakes a worker waiting in sleep.
    void requestStop();

    std::atomic<int> stopRequested;
    void* handle;
    int parameter;
    Method* method;
    unsigned threadId;
};
