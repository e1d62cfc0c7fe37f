// Small jobs run one after another on a worker thread. New jobs wait in a pending list; the
// owner hands them to the worker once per frame while it is idle, and any change to the
// worker's list first stops and joins it, so no lock is needed.
#pragma once

#include "core/SCList.h"
#include "core/Thread.h"

#include <stdint.h>

class TCList : public Thread::Method
{
public:
    // A job; owned by whoever queued it, never by the list.
    class Function
    {
    public:
        virtual void run() = 0;

    protected:
        ~Function() = default;
    };

    struct Entry
    {
        Function* job;
        int32_t id;
    };

    // priority goes to the worker's start (0 normal, -1 below normal).
    explicit TCList(int priority);
    // Stops and joins a running worker, then deletes the entries (not the jobs).
    virtual ~TCList();
    TCList(const TCList&) = delete;
    TCList& operator=(const TCList&) = delete;

    // Queues job; its identifier (from 1, never reused), or 0 with nothing queued when the job
    // is null or no entry can be made.
    int32_t add(Function* job);
    // Stops and joins a started worker, then drops the first entry with the identifier from
    // both lists (the job stays). Nothing for 0.
    void remove(int32_t id);
    // Once a frame: while the worker is idle, moves the pending entries behind the active ones
    // and starts the worker when there is work.
    void flush();
    // Stops and joins the worker, then drops every entry.
    void clear();

    // Worker: runs the active jobs in order, each once, until a stop is asked between two.
    int run(Thread* thread, int parameter) override;

    bool isRunning() { return thread.hasHandle(); }
    int pendingCount() const { return *pending.getCountRef(); }
    int activeCount() const { return *active.getCountRef(); }

private:
    static void dropFirst(SCList<Entry>& list, int32_t id);

    Thread thread;
    int priority;
    SCList<Entry> pending;
    SCList<Entry> active;
    int32_t nextId;
};
