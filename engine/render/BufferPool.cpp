// First-fit ranges of a shared buffer.
#include "render/BufferPool.h"

#include "core/CrashTrace.h"
#include "render/Device.h"

#include <new>

// Hands out pieces of one Direct3D buffer by keeping a linked list of ranges in buffer order. A
// create call makes the buffer and one free range over it; allocate splits free ranges and free
// joins them again. The ranges cover the buffer without holes or overlap, and each split or merge
// must keep that. release ends the life of every range, so holders must drop their pointers first.
TRACE_FILE(L"render/BufferPool.cpp");

bool BufferPool::initRanges(int elements)
{
    deleteRanges();
    if (elements < 1)
        return false;
    first = new (std::nothrow) Range{0, elements, 0, nullptr, nullptr, this};
    return first != nullptr;
}

bool BufferPool::createIndexPool(int indices)
{
    TRACE_HERE();
    release();
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || indices < 1)
        return false;
    // Two bytes for each 16-bit index.
    if (FAILED(device->CreateIndexBuffer(static_cast<UINT>(indices) * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                         D3DPOOL_MANAGED, &indexBuffer, nullptr))) {
        indexBuffer = nullptr;
        return false;
    }
    // Without its first range the buffer could never be handed out, so it is given up too.
    if (!initRanges(indices)) {
        release();
        return false;
    }
    return true;
}

bool BufferPool::createVertexPool(int vertices, int vertexSize, DWORD fvf)
{
    TRACE_HERE();
    release();
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || vertices < 1 || vertexSize < 1)
        return false;
    if (FAILED(device->CreateVertexBuffer(static_cast<UINT>(vertices) * static_cast<UINT>(vertexSize),
                                          D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vertexBuffer, nullptr))) {
        vertexBuffer = nullptr;
        return false;
    }
    if (!initRanges(vertices)) {
        release();
        return false;
    }
    return true;
}

BufferPool::Range* BufferPool::allocate(int n)
{
    if (n < 1)
        return nullptr;
    for (Range* range = first; range; range = range->next) {
        if (range->used || range->count < n)
            continue;
        if (range->count == n) {
            range->used = 1;
            return range;
        }
        // The new record takes the front and the old one keeps the rest: n = 100 from a free range
        // at 0 of 8192 gives a used range at 0 of 100 and a free one at 100 of 8092. Nothing has
        // been changed yet if memory runs out here.
        Range* taken = new (std::nothrow) Range{range->start, n, 1, range->previous, range, this};
        if (!taken)
            return nullptr;
        if (range->previous)
            range->previous->next = taken;
        else
            first = taken;
        range->previous = taken;
        range->start += n;
        range->count -= n;
        return taken;
    }
    return nullptr;
}

void BufferPool::free(Range* range)
{
    // The check reads the record itself, so a pointer whose record was deleted by an earlier merge
    // must not be passed in.
    if (!range || range->pool != this || !range->used)
        return;
    Range* previous = range->previous;
    Range* next = range->next;
    bool previousFree = previous && !previous->used;
    bool nextFree = next && !next->used;
    // Both neighbours join the previous record. Free 0 to 9, freed 10 to 14 and free 15 to 19
    // become one range at 0 of 20, and two records are deleted.
    if (previousFree && nextFree) {
        previous->count += range->count + next->count;
        previous->next = next->next;
        if (next->next)
            next->next->previous = previous;
        delete next;
    } else if (previousFree) {
        previous->count += range->count;
        previous->next = next;
        if (next)
            next->previous = previous;
    } else if (nextFree) {
        // The following record grows backwards over the freed one, so its start moves as well as
        // its count.
        next->start = range->start;
        next->count += range->count;
        next->previous = previous;
        if (previous)
            previous->next = next;
        else
            first = next;
    } else {
        range->used = 0;
        return;
    }
    delete range;
}

void BufferPool::release()
{
    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
    deleteRanges();
}

void BufferPool::deleteRanges()
{
    Range* range = first;
    first = nullptr;
    while (range) {
        Range* next = range->next;
        delete range;
        range = next;
    }
}

BufferPool::Range* BufferPool::allocateFromIndexPools(SCList<BufferPool>& list, int n)
{
    // A larger request would fit no pool, yet each call would append another one.
    if (n < 1 || n > kProjectionIndices)
        return nullptr;
    for (SCList<BufferPool>::Node* node = list.getHead(); node; node = node->next) {
        if (Range* range = node->element->allocate(n))
            return range;
    }
    BufferPool* pool = new (std::nothrow) BufferPool;
    if (!pool)
        return nullptr;
    // Until the append succeeds the pool belongs to this function, so either failure deletes it.
    if (!pool->createIndexPool(kProjectionIndices) || !list.append(pool)) {
        delete pool;
        return nullptr;
    }
    return pool->allocate(n);
}

void BufferPool::deleteList(SCList<BufferPool>& list)
{
    list.clear(true);
}
