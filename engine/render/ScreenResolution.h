// The distinct display sizes of adapter 0, sorted by width, then height.
#pragma once

#include "core/ArrayHeap.h"
#include "core/Vector.h"

struct IDirect3D9;

class ScreenResolution
{
public:
    ScreenResolution() : count(0) {}
    ScreenResolution(const ScreenResolution&) = delete;
    ScreenResolution& operator=(const ScreenResolution&) = delete;

    // Reads every X8R8G8B8 mode of adapter 0 (refresh rates ignored). Empty without Direct3D.
    void refresh(IDirect3D9* direct3D);
    // The list of the distinct sizes among n, sorted ascending by width, then height.
    void setModes(const intvec2d* sizes, int n);
    // The listed size with the smallest |dw| + |dh| below 1024 (the first wins ties); the smallest
    // mode when none is that close; (0, 0) for an empty list.
    intvec2d nearest(const intvec2d& size) const;
    void clear();

    int getCount() const { return count; }
    const intvec2d& at(int index) const { return *modes.at(index); }

    ArrayHeap<intvec2d> modes;
    int count;
};
