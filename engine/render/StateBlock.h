// A recorded pair of Direct3D state blocks: setBlock sets a material's states, saveBlock captures
// and brings back the values they had before.
#pragma once

#include <d3d9.h>

class StateBlock
{
public:
    // The owner's shader callback: sets the states the blocks cover.
    typedef void (*Callback)(void* data);

    StateBlock() : saveBlock(nullptr), setBlock(nullptr) {}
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
    // Releases both blocks (default pool: the reset records them again).
    void release();

    bool isRecorded() const { return saveBlock && setBlock; }

    IDirect3DStateBlock9* saveBlock;
    IDirect3DStateBlock9* setBlock;
};
