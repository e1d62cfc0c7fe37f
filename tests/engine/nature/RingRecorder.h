// Test tool: records the locks of one vertex buffer and the device's indexed draws by swapping
// the two entries of the device objects' method tables for recording ones while it lives.
#pragma once

#include <d3d9.h>

#include <vector>

class RingRecorder
{
public:
    struct Lock {
        UINT offset;
        UINT size;
        DWORD flags;
    };
    struct Draw {
        UINT vertices;
        UINT triangles;
    };

    RingRecorder(IDirect3DDevice9* device, IDirect3DVertexBuffer9* buffer);
    ~RingRecorder();
    RingRecorder(const RingRecorder&) = delete;
    RingRecorder& operator=(const RingRecorder&) = delete;

    // False when a method table could not be made writable (nothing is recorded then).
    bool isActive() const { return active; }
    void clear();

    std::vector<Lock> locks;
    std::vector<Draw> draws;

private:
    bool active;
};
