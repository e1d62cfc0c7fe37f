// Batches of a ring vertex buffer shared by the particles and the insects: one lock per batch,
// DISCARD when the batch starts the ring, NOOVERWRITE otherwise.
#pragma once

#include <d3d9.h>

#include <cstdint>

// Locks batchSize vertices at ringOffset; null when the lock fails.
uint8_t* lockRingBatch(IDirect3DVertexBuffer9* buffer, int ringOffset, int batchSize, int vertexSize);
// Unlocks the batch (when locked); one holding vertices is drawn with the shared index buffer set
// on the device and the ring advanced. The next ring offset.
int flushRingBatch(IDirect3DVertexBuffer9* buffer, uint8_t* locked, int ringOffset, int batchSize, int capacity,
                   int vertexSize, int batchVertices, int batchTriangles);
