// Texture handles: one texture drawn over another with its alpha, the mean colour of a
// texture and resizing a texture in place (the icon and picture operations of the desk).
#include "render/StructTexture.h"

#include "core/Color.h"
#include "core/CrashTrace.h"
#include "core/Surface.h"
#include "render/Device.h"
#include "render/TextureLevelLock.h"

#include <string.h>

// Alpha-blends one A8R8G8B8 texture onto another, averages a texture's colour and rescales a
// texture, working on the texels through level locks. blend treats each mip level on its own,
// using the source's matching level, while resize fills level 0 and leaves the rest to
// buildMipLevels. resize swaps the texture inside the record, so handles sharing that record see
// the new one. Unsuitable input leaves the texture as it was, and average then returns a default
// Color.
TRACE_FILE(L"render/StructTextureBlend.cpp");

namespace {

// Null counts as not ARGB, so callers can pass a record's texture untested. X8R8G8B8 is refused
// too: its fourth byte is not alpha, which the loops here rely on.
bool isArgb(IDirect3DTexture9* texture)
{
    D3DSURFACE_DESC desc;
    return texture && SUCCEEDED(texture->GetLevelDesc(0, &desc)) && desc.Format == D3DFMT_A8R8G8B8;
}

// One level pair; false when a lock failed or the source does not fit.
bool blendLevel(IDirect3DTexture9* destination, IDirect3DTexture9* source, UINT level, int alpha, bool sameSize,
                float fx, float fy)
{
    TextureLevelLock to(destination, level, 0);
    if (!to.isLocked() || to.bytes != 4)
        return false;
    // The same texture on both sides cannot be locked twice: copy its level first.
    TextureLevelLock from(source == destination ? nullptr : source, level, D3DLOCK_READONLY);
    const bool self = source == destination;
    if (!self && (!from.isLocked() || from.bytes != 4))
        return false;
    const int width = self ? to.width : from.width;
    const int height = self ? to.height : from.height;
    if (width > to.width || height > to.height || (sameSize && (width != to.width || height != to.height)))
        return false;
    // fx and fy place the source within the spare room: 0 is left or top, 1 is right or bottom. A
    // source 64 wide in a level 256 wide with fx = 0.5 starts at 96, and one level down at 48, so
    // the levels stay aligned.
    const int x0 = static_cast<int>(fx * static_cast<float>(to.width - width));
    const int y0 = static_cast<int>(fy * static_cast<float>(to.height - height));
    // Catches factors outside 0..1, which would put the source beyond the level's edge.
    if (x0 < 0 || y0 < 0 || x0 + width > to.width || y0 + height > to.height)
        return false;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint8_t* d = to.texel(x0 + x, y0 + y);
            uint8_t s[4];
            // Taken as a copy because with the same texture on both sides the offsets are 0 and d
            // is this very texel, overwritten below.
            memcpy(s, self ? to.texel(x, y) : from.texel(x, y), 4);
            const int sa = s[3];
            // The shift divides by 256 rather than 255. Source 200 with alpha 128 over 100 gives
            // (25600 + 12700) >> 8 = 149.
            for (int c = 0; c < 3; c++)
                d[c] = static_cast<uint8_t>((s[c] * sa + d[c] * (255 - sa)) >> 8);
            // An alpha of -1 blends the source's own alpha in; other values replace it as the
            // target, still weighted by sa. Over a clear texel with sa = 128, -1 stores 64 and 255
            // stores 127.
            const int a = alpha == -1 ? sa : alpha;
            d[3] = static_cast<uint8_t>((a * sa + d[3] * (255 - sa)) >> 8);
        }
    }
    return true;
}

} // namespace

StructTexture& StructTexture::blend(StructTexture& destination, const StructTexture& source, int alpha,
                                    bool sameSize, float fx, float fy)
{
    TRACE_HERE();
    IDirect3DTexture9* to = destination.record->texture;
    IDirect3DTexture9* from = source.record->texture;
    if (destination.isEmpty() || source.isEmpty() || !isArgb(to) || !isArgb(from))
        return destination;
    D3DSURFACE_DESC d, s;
    if (FAILED(to->GetLevelDesc(0, &d)) || FAILED(from->GetLevelDesc(0, &s)))
        return destination;
    // An overlay that does not fit at every level would be written outside the target.
    if (s.Width > d.Width || s.Height > d.Height || from->GetLevelCount() < to->GetLevelCount())
        return destination;
    if (sameSize && (s.Width != d.Width || s.Height != d.Height))
        return destination;
    // Stops at the first level that fails; levels blended before it keep their new texels.
    for (UINT level = 0; level < to->GetLevelCount(); level++)
        if (!blendLevel(to, from, level, alpha, sameSize, fx, fy))
            break;
    return destination;
}

Color StructTexture::average(const StructTexture& texture)
{
    TRACE_HERE();
    Color result;
    IDirect3DTexture9* d3dTexture = texture.record->texture;
    if (texture.isEmpty() || !isArgb(d3dTexture))
        return result;
    TextureLevelLock level(d3dTexture, 0, D3DLOCK_READONLY);
    if (!level.isLocked() || level.bytes != 4 || level.width <= 0 || level.height <= 0)
        return result;
    // Each channel is summed on its own, so the colour of a transparent texel counts as much as
    // that of an opaque one.
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    for (int y = 0; y < level.height; y++) {
        const uint8_t* row = level.row(y);
        for (int x = 0; x < level.width; x++)
            for (int c = 0; c < 4; c++)
                sum[c] += row[x * 4 + c] / 255.0;
    }
    const double scale = 1.0 / (double(level.width) * double(level.height));
    uint8_t bytes[4];
    for (int c = 0; c < 4; c++) {
        // The cast cuts off fractions, so the tiny addition keeps a mean of exactly 100 from
        // becoming 99 through rounding error in the sums.
        int value = static_cast<int>(sum[c] * scale * 255.0 + 1e-9);
        bytes[c] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
    // A8R8G8B8 texels lie in memory as blue, green, red, alpha.
    result.b = bytes[0];
    result.g = bytes[1];
    result.r = bytes[2];
    result.a = bytes[3];
    return result;
}

StructTexture& StructTexture::resize(StructTexture& texture, int width, int height)
{
    TRACE_HERE();
    D3D::Device* device = D3D::getDevice();
    IDirect3DTexture9* old = texture.record->texture;
    if (!device->isReady() || texture.isEmpty() || !isArgb(old) || width <= 0 || height <= 0)
        return texture;
    D3DSURFACE_DESC desc;
    if (FAILED(old->GetLevelDesc(0, &desc)) || (int(desc.Width) == width && int(desc.Height) == height))
        return texture;
    surface2d<Color> image(int(desc.Width), int(desc.Height));
    if (!image.columns)
        return texture;
    {
        TextureLevelLock from(old, 0, D3DLOCK_READONLY);
        if (!from.isLocked() || from.bytes != 4)
            return texture;
        for (int y = 0; y < from.height; y++)
            for (int x = 0; x < from.width; x++)
                memcpy(&image.columns[x][y], from.texel(x, y), 4);
    }
    // The new texture first: when it cannot be made the old one stays.
    IDirect3DTexture9* created = nullptr;
    // A single-level texture stays single-level. Otherwise 0 asks Direct3D for the full chain,
    // which buildMipLevels fills at the end.
    const UINT levels = old->GetLevelCount() == 1 ? 1 : 0;
    if (FAILED(device->d3dDevice->CreateTexture(UINT(width), UINT(height), levels, desc.Usage, desc.Format, desc.Pool,
                                                &created, nullptr)) || !created)
        return texture;
    {
        TextureLevelLock to(created, 0, 0);
        if (!to.isLocked() || to.bytes != 4) {
            created->Release();
            return texture;
        }
        for (int y = 0; y < height; y++) {
            image.v = static_cast<float>(y) / static_cast<float>(height);
            for (int x = 0; x < width; x++) {
                // x / width stays below 1: at width 128, x = 64 samples at u = 0.5 and the last
                // column at about 0.992.
                image.u = static_cast<float>(x) / static_cast<float>(width);
                memcpy(to.texel(x, y), &image.sampleBilinear(), 4);
            }
        }
    }
    {
        TextureData::Lock lock;
        texture.record->texture = created;
    }
    // Released only after the record points to the new texture, so the record does not hold a
    // released pointer in between.
    old->Release();
    texture.buildMipLevels();
    return texture;
}
