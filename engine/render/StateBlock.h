// A recorded pair of Direct3D state blocks: setBlock sets a material's states, saveBlock captures
// and brings back the values they had before. Recordings that set the same states to the same
// values share one pair (the device holds a whole state copy per block, about 50 KB).
#pragma once

#include <d3d9.h>

class StateBlock
{
public:
    // The owner's shader callback: sets the states the blocks cover.
    typedef void (*Callback)(void* data);

    StateBlock() : saveBlock(nullptr), setBlock(nullptr), coverage(0), shared(nullptr) {}
    ~StateBlock() { release(); }
    StateBlock(const StateBlock&) = delete;
    StateBlock& operator=(const StateBlock&) = delete;

    // Releases both blocks, then records the callback twice, into setBlock and into saveBlock.
    // False (both blocks null) without a device or when a recording fails.
    bool record(Callback callback, void* data);
    // Captures the current values into saveBlock, then applies setBlock; nothing unless both exist.
    void begin();
    // Applies saveBlock (the values before begin); nothing without it.
    void end();
    // Releases both blocks (default pool: the reset records them again); a shared pair ends with
    // its last user.
    void release();

    bool isRecorded() const { return saveBlock && setBlock; }
    // Whether another recording holds the same pair.
    bool sharesWith(const StateBlock& other) const { return shared && shared == other.shared; }

    // A batch of draws that change no state between one block's end and the next one's begin.
    // In it, a block's end leaves its states until the next draw: when the next block covers
    // the same states, it only applies its set block (the values before the first one are
    // still held for the restore), else, and at the batch's end, the held values come back
    // first. Every draw sees the states it would see without the batch, and the batch's end
    // leaves the device as it would be without it.
    static void beginBatch();
    static void endBatch();
    // Brings back the held values now: before a draw that needs the states of before.
    static void restoreHeld();

    IDirect3DStateBlock9* saveBlock;
    IDirect3DStateBlock9* setBlock;

    // A pair held by every recording of the same calls with the same values.
    struct Shared;

private:
    // The states the blocks cover: equal for blocks that cover the same states, 0 when unknown.
    int coverage;
    // The pair when it can be shared: null for a recording like no other.
    Shared* shared;
};
