// Multisampling modes of adapter 0 for the chosen formats.
#include "render/Antialiasing.h"

#include "core/CrashTrace.h"
#include "render/DirectGraphics.h"

// Asks Direct3D which multisample modes work for the back-buffer and depth formats, and turns a
// requested sample count into a type and quality. query fills the public record and selectType
// only reads it, so query must run first and again when the full-screen flag changes. With a
// record still at zero, selectType answers D3DMULTISAMPLE_NONE.
TRACE_FILE(L"render/Antialiasing.cpp");

void Antialiasing::query(bool fullScreen)
{
    TRACE_HERE();
    nonMaskable = 0;
    nonMaskableLevels = 0;
    minSamples = 0;
    maxSamples = 0;
    supportedCounts = 0;
    IDirect3D9* direct3D = DirectGraphics::instance().direct3D;
    if (!direct3D)
        return;
    D3D::Device* device = D3D::getDevice();
    D3DFORMAT backBuffer = device->chooseBackBufferFormat(fullScreen);
    D3DFORMAT depth = device->chooseDepthFormat();
    if (backBuffer == D3DFMT_UNKNOWN || depth == D3DFMT_UNKNOWN)
        return;
    const BOOL windowed = fullScreen ? FALSE : TRUE;
    DWORD levels = 0;
    DWORD depthLevels = 0;
    if (SUCCEEDED(direct3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, backBuffer, windowed,
                                                       D3DMULTISAMPLE_NONMASKABLE, &levels)) &&
        SUCCEEDED(direct3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, depth, windowed,
                                                       D3DMULTISAMPLE_NONMASKABLE, &depthLevels))) {
        nonMaskable = 1;
        nonMaskableLevels = depthLevels;
    }
    // Types from 2 up have the value of their sample count, so the count is cast directly; value 1
    // is D3DMULTISAMPLE_NONMASKABLE.
    for (int count = 2; count <= kMaxSamples; ++count) {
        D3DMULTISAMPLE_TYPE type = static_cast<D3DMULTISAMPLE_TYPE>(count);
        if (SUCCEEDED(direct3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, backBuffer, windowed,
                                                           type, nullptr)) &&
            SUCCEEDED(direct3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, depth, windowed, type,
                                                           nullptr))) {
            // If only 4 and 8 pass, the range is 2 to 8 and supportedCounts is 0x110; a request
            // for 6 then fails the bit test in selectType.
            minSamples = 2;
            maxSamples = count;
            supportedCounts |= 1u << count;
        }
    }
}

D3DMULTISAMPLE_TYPE Antialiasing::selectType(DWORD& samples) const
{
    const DWORD requested = samples;
    samples = 0;
    // A count inside the range that did not pass its own check would fail the device's creation.
    if (minSamples != 0 && requested >= static_cast<DWORD>(minSamples) && requested <= static_cast<DWORD>(maxSamples) &&
        (supportedCounts & (1u << requested)))
        return static_cast<D3DMULTISAMPLE_TYPE>(requested);
    if (nonMaskable && nonMaskableLevels > 0 && requested == nonMaskableLevels) {
        // Quality runs from 0 to the level count minus 1, so 8 levels give quality 7.
        samples = nonMaskableLevels - 1;
        return D3DMULTISAMPLE_NONMASKABLE;
    }
    return D3DMULTISAMPLE_NONE;
}
