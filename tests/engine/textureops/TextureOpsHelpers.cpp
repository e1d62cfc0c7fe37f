// Test tool: textures of known pixels.
#include "TextureOpsHelpers.h"

#include "core/String.h"

#include <string.h>

// Creates managed textures with given texels on level 0 and reads levels back for comparison.
// Lower levels stay unwritten, and the vector must hold at least width x height values.
bool makeTexture(StructTexture& texture, int width, int height, UINT levels, const std::vector<uint32_t>& pixels,
                 D3DFORMAT format, const wchar_t* name)
{
    texture.create(String(name), width, height, levels, 0, format, D3DPOOL_MANAGED);
    IDirect3DTexture9* d3d = texture.getD3DTexture();
    D3DLOCKED_RECT locked;
    if (texture.isEmpty() || !d3d || FAILED(d3d->LockRect(0, &locked, nullptr, 0)))
        return false;
    const int bytes = StructTexture::bytesPerTexel(format);
    // Rows are stepped by the pitch, which may exceed width x bytes. For formats under 32 bits,
    // memcpy takes the low bytes of each value, so callers pass texels already in the format.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes,
                   &pixels[size_t(y) * size_t(width) + size_t(x)], size_t(bytes));
    d3d->UnlockRect(0);
    return true;
}

std::vector<uint32_t> filled(int width, int height, uint32_t value)
{
    return std::vector<uint32_t>(size_t(width) * size_t(height), value);
}

std::vector<uint32_t> pixelsOf(const StructTexture& texture, UINT level)
{
    return TextureTestDevice::readPixels(texture.getD3DTexture(), level);
}
