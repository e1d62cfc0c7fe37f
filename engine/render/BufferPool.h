// A shared vertex or index buffer cut into ranges handed out first fit; freed ranges merge with
// free neighbours, so no two free ranges are ever neighbours.
#pragma once

#include "core/SCList.h"

#include <d3d9.h>

class BufferPool
{
public:
    // A stretch of the buffer, in elements (indices or vertices).
    struct Range
    {
        int start;
        int count;
        int used;
        Range* previous;
        Range* next;
        BufferPool* pool;
    };

    // 16-bit indices in each pool of the texture projections.
    static const int kProjectionIndices = 8192;

    BufferPool() : vertexBuffer(nullptr), indexBuffer(nullptr), first(nullptr) {}
    ~BufferPool() { release(); }
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // The range list becomes one free range of the given number of elements; false when out of
    // memory or elements < 1.
    bool initRanges(int elements);
    // A managed, write-only INDEX16 buffer of the given number of indices with one free range;
    // false (pool released) when the buffer cannot be made.
    bool createIndexPool(int indices);
    // A managed, write-only vertex buffer of the given number of vertices with one free range.
    bool createVertexPool(int vertices, int vertexSize, DWORD fvf);

    // The first free range of at least n elements, cut to n; null when none fits or n < 1.
    Range* allocate(int n);
    // Gives the range back, merging it with free neighbours (the record may be deleted). A null
    // range, a range of another pool or a free range is left alone.
    void free(Range* range);
    // Releases both buffers and deletes every range record.
    void release();

    // A range of n elements from the first pool of the list that has one, else from a new
    // index pool of kProjectionIndices appended to the list. Null for n above that size or when
    // a new pool cannot be made.
    static Range* allocateFromIndexPools(SCList<BufferPool>& list, int n);
    // Releases and deletes every pool of the list.
    static void deleteList(SCList<BufferPool>& list);

    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
    Range* first;

private:
    void deleteRanges();
};
