// Batches of a ring vertex buffer: locking and drawing one batch.
#include "nature/RingBatch.h"

#include "render/Device.h"
#include "render/FrameStatistics.h"

// Hands out a vertex buffer one batch at a time: the caller locks at its offset, writes, flushes
// with its counts and keeps the returned offset for the next lock. The capacity must be a multiple
// of batchSize, or the last lock would run past the end.
uint8_t* lockRingBatch(IDirect3DVertexBuffer9* buffer, int ringOffset, int batchSize, int vertexSize)
{
    void* locked = nullptr;
    // NOOVERWRITE promises to leave the vertices of earlier draws alone, so the device need not
    // wait for them.
    DWORD flags = ringOffset == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    if (FAILED(buffer->Lock(static_cast<UINT>(ringOffset * vertexSize), static_cast<UINT>(batchSize * vertexSize),
                            &locked, flags)))
        return nullptr;
    return static_cast<uint8_t*>(locked);
}

int flushRingBatch(IDirect3DVertexBuffer9* buffer, uint8_t* locked, int ringOffset, int batchSize, int capacity,
                   int vertexSize, int batchVertices, int batchTriangles)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (locked)
        buffer->Unlock();
    if (batchVertices == 0 || !d3d)
        return ringOffset;
    // The stream itself starts at the batch, so indices count from 0 in every batch.
    d3d->SetStreamSource(0, buffer, static_cast<UINT>(ringOffset * vertexSize), static_cast<UINT>(vertexSize));
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(batchSize), 0,
                              static_cast<UINT>(batchTriangles));
    D3D::FrameStatistics::add(batchTriangles);
    ringOffset += batchSize;
    // With batches of 1024 in 4096, offset 3072 is followed by 0, where the next lock discards.
    return ringOffset >= capacity ? 0 : ringOffset;
}
