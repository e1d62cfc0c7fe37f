// Late read-back of the visibility test: the pick target of each test is copied into one of a
// ring of system-memory surfaces and read once an event query says the GPU has finished the
// copy, one or two frames later, so the test never waits for the GPU.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

namespace D3D {

class PickReadBack
{
public:
    // Tests in flight at most; a start that finds the ring full waits for the oldest.
    static constexpr int kRingSize = 3;

    PickReadBack() = default;
    PickReadBack(const PickReadBack&) = delete;
    PickReadBack& operator=(const PickReadBack&) = delete;
    ~PickReadBack() { release(); }

    // Starts reading target back for points at the pick pixels (x, y pairs; x -1 for a point
    // already hidden): a point is hidden when its pixel is not marker. False when no copy or
    // query can be made; nothing is then in flight for this test.
    bool start(IDirect3DDevice9* device, IDirect3DSurface9* target, const int* pixels, int count, uint32_t marker);
    // Reads the finished tests (with wait, every test in flight), keeping the newest's result.
    void collect(bool wait);
    // Hidden flags (0 or 1) of the newest finished test's points; empty before the first.
    // resultCount is -1 before any result.
    int resultCount() const { return hasResult ? int(result.size()) : -1; }
    const std::vector<uint8_t>& resultHidden() const { return result; }
    int testsInFlight() const { return inFlight; }
    // Releases the surfaces and queries and forgets the result.
    void release();

private:
    struct Slot
    {
        IDirect3DSurface9* surface = nullptr;
        IDirect3DQuery9* done = nullptr;
        std::vector<int> pixels;
        uint32_t marker = 0;
    };

    bool finished(Slot& slot);
    // Reads the oldest test into the result (unless skip) and drops it.
    void read(bool skip);

    Slot ring[kRingSize];
    int oldest = 0;
    int inFlight = 0;
    bool hasResult = false;
    std::vector<uint8_t> result;
};

} // namespace D3D
