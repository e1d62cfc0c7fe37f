// Screen modes of adapter 0.
#include "render/ScreenResolution.h"

#include "core/CrashTrace.h"

#include <d3d9.h>

#include <algorithm>
#include <cstdlib>

// Keeps a duplicate-free, sorted list of display sizes and finds the listed size closest to a
// wanted one. refresh gathers the adapter's modes in a scratch array and passes them to setModes,
// which filters and sorts them; nearest only reads the outcome. modes and count change together,
// since count bounds the loops that index modes.
TRACE_FILE(L"render/ScreenResolution.cpp");

void ScreenResolution::refresh(IDirect3D9* direct3D)
{
    TRACE_HERE();
    clear();
    if (!direct3D)
        return;
    int available = static_cast<int>(direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8));
    if (available <= 0)
        return;
    ArrayHeap<intvec2d> raw(available);
    if (raw.getCount() != available)
        return;
    // n advances only for modes that were read, so a failed index leaves no gap.
    int n = 0;
    for (int i = 0; i < available; ++i) {
        D3DDISPLAYMODE mode;
        if (FAILED(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, static_cast<UINT>(i), &mode)))
            continue;
        *raw.at(n++) = intvec2d(static_cast<int>(mode.Width), static_cast<int>(mode.Height));
    }
    setModes(raw.getData(), n);
}

void ScreenResolution::setModes(const intvec2d* sizes, int n)
{
    // sizes must not point into modes, which is emptied here before sizes is read.
    clear();
    if (!sizes || n <= 0 || !modes.resize(n))
        return;
    for (int i = 0; i < n; ++i) {
        bool listed = false;
        for (int j = 0; j < count && !listed; ++j)
            listed = modes.at(j)->x == sizes[i].x && modes.at(j)->y == sizes[i].y;
        if (!listed)
            *modes.at(count++) = sizes[i];
    }
    modes.resize(count);
    std::sort(modes.getData(), modes.getData() + count, [](const intvec2d& a, const intvec2d& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
}

intvec2d ScreenResolution::nearest(const intvec2d& size) const
{
    if (count <= 0)
        return intvec2d();
    int best = -1;
    int bestDistance = 1024;
    for (int i = 0; i < count; ++i) {
        const intvec2d& mode = *modes.at(i);
        // For 1000x700, 800x600 scores 200 + 100 = 300 and 1024x768 scores 24 + 68 = 92, so the
        // latter wins.
        int distance = std::abs(mode.x - size.x) + std::abs(mode.y - size.y);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return *modes.at(best >= 0 ? best : 0);
}

void ScreenResolution::clear()
{
    modes.resize(0);
    count = 0;
}
