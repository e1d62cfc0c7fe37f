// Job list thread.
#include "interface/TCList.h"

#include <windows.h>

#include <new>

// Queues jobs and runs them in order on a worker thread. add puts entries on pending, and flush
// moves them to active and starts the worker, which empties that list. No lock guards active, so
// the other methods touch it only when the worker has ended.
TCList::TCList(int priorityArgument) : thread(this, 0), priority(priorityArgument), nextId(1) {}

TCList::~TCList()
{
    // The worker walks the active list: it ends before the entries go.
    thread.stop(true, INFINITE);
    pending.deleteAll();
    active.deleteAll();
}

int32_t TCList::add(Function* job)
{
    if (!job || nextId <= 0)
        return 0;
    Entry* entry = new (std::nothrow) Entry{job, nextId};
    if (!entry)
        return 0;
    if (!pending.append(entry)) {
        delete entry;
        return 0;
    }
    // The number advances only after a successful append; 0 is kept for failure.
    return nextId++;
}

void TCList::dropFirst(SCList<Entry>& list, int32_t id)
{
    for (SCList<Entry>::Node* node = list.getHead(); node; node = node->next)
        if (node->element->id == id) {
            node->remove(true);
            return;
        }
}

void TCList::remove(int32_t id)
{
    if (id == 0)
        return;
    // Waits for a job in progress; entries left on active run after the next flush.
    thread.stop(true, INFINITE);
    dropFirst(pending, id);
    dropFirst(active, id);
}

void TCList::flush()
{
    if (thread.hasHandle())
        return;
    while (SCList<Entry>::Node* node = pending.getHead()) {
        Entry* entry = node->element;
        // The entry stays pending when the active list cannot take it.
        if (!active.append(entry))
            break;
        // Unlinked only after the append, so the entry is never without a list.
        node->unlink();
    }
    if (active.getHead())
        thread.start(priority);
}

void TCList::clear()
{
    thread.stop(true, INFINITE);
    pending.deleteAll();
    active.deleteAll();
}

int TCList::run(Thread* worker, int)
{
    while (SCList<Entry>::Node* node = active.getHead()) {
        node->element->job->run();
        // Removed after running, so a stop leaves only unstarted jobs.
        node->remove(true);
        if (worker->isStopRequested())
            break;
    }
    return 0;
}
