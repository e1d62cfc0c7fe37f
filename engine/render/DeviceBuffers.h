// Managed, write-only index and vertex buffers filled from memory.
#pragma once

#include <d3d9.h>

#include <cstdint>

namespace D3D {

// n 16-bit indices copied into a new INDEX16 buffer; null when n < 1, data is null or the buffer
// cannot be made or locked.
IDirect3DIndexBuffer9* createFilledIndexBuffer(int n, const uint16_t* data);
// n vertices of vertexSize bytes copied into a new vertex buffer of the FVF; null as above.
IDirect3DVertexBuffer9* createFilledVertexBuffer(int n, const void* data, int vertexSize, DWORD fvf);
// How many copies of an index list with highest index highest fit 16-bit indices: the copies
// asked for, fewer when copy k's offset k x (highest + 1) would pass 65535.
int repeatedIndexCopies(int highest, int copies);

} // namespace D3D
