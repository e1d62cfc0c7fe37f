// Texture handles: two textures combined side by side into a new one, with the transforms
// that move each source's texture coordinates into its part.
#include "render/StructTexture.h"

#include "core/CrashTrace.h"
#include "core/Matrix.h"
#include "core/String.h"
#include "render/Device.h"
#include "render/TextureLevelLock.h"

#include <string.h>

TRACE_FILE(L"render/StructTextureCombine.cpp");

namespace {

void setTransform(matrix2d* transform, float scaleU, float scaleV, float offsetU)
{
    if (!transform)
        return;
    *transform = matrix2d();
    transform->m11 = scaleU;
    transform->m22 = scaleV;
    transform->m31 = offsetU;
}

// Copies the rows of a locked level into another locked level from column x on.
void placeRows(const TextureLevelLock& from, const TextureLevelLock& to, int x)
{
    for (int row = 0; row < from.height; row++)
        memcpy(to.texel(x, row), from.row(row), from.rowBytes());
}

// Fills the combined level: zero everywhere, then both sources. False when a lock failed.
bool fillCombined(IDirect3DTexture9* combined, IDirect3DTexture9* left, IDirect3DTexture9* right, int leftWidth)
{
    TextureLevelLock to(combined, 0, 0);
    if (!to.isLocked())
        return false;
    for (int row = 0; row < to.height; row++)
        memset(to.row(row), 0, to.rowBytes());
    {
        TextureLevelLock from(left, 0, D3DLOCK_READONLY);
        if (!from.isLocked())
            return false;
        placeRows(from, to, 0);
        // The same texture on both sides cannot be locked twice.
        if (left == right) {
            placeRows(from, to, leftWidth);
            return true;
        }
    }
    TextureLevelLock from(right, 0, D3DLOCK_READONLY);
    if (!from.isLocked())
        return false;
    placeRows(from, to, leftWidth);
    return true;
}

} // namespace

bool StructTexture::combineSideBySide(const StructTexture& left, const StructTexture& right, matrix2d* leftTransform,
                                      matrix2d* rightTransform)
{
    TRACE_HERE();
    D3D::Device* device = D3D::getDevice();
    IDirect3DTexture9* leftTexture = left.record->texture;
    IDirect3DTexture9* rightTexture = right.record->texture;
    if (!device->isReady() || left.isEmpty() || right.isEmpty() || !leftTexture || !rightTexture)
        return false;
    D3DSURFACE_DESC l, r;
    if (FAILED(leftTexture->GetLevelDesc(0, &l)) || FAILED(rightTexture->GetLevelDesc(0, &r)))
        return false;
    // Rows are copied texel for texel, so the formats must agree.
    if (l.Format != r.Format || bytesPerTexel(l.Format) == 0)
        return false;
    const int64_t width = int64_t(l.Width) + int64_t(r.Width);
    const int64_t height = l.Height > r.Height ? l.Height : r.Height;
    if (l.Width == 0 || r.Width == 0 || height == 0 || width > maxCombinedEdge || height > maxCombinedEdge)
        return false;

    // A record of our own: either source may be this handle's record.
    TextureData* created = TextureData::createRegistered();
    if (!created)
        return false;
    bool filled = false;
    if (SUCCEEDED(device->d3dDevice->CreateTexture(UINT(width), UINT(height), 0, 0, l.Format, D3DPOOL_MANAGED,
                                                   &created->texture, nullptr)) &&
        created->texture)
        filled = fillCombined(created->texture, leftTexture, rightTexture, int(l.Width));
    if (!filled) {
        TextureData::destroy(created);
        return false;
    }
    if (!attachNew(created, String(L"")))
        return false;
    buildMipLevels();
    setTransform(leftTransform, float(l.Width) / float(width), float(l.Height) / float(height), 0.0f);
    setTransform(rightTransform, float(r.Width) / float(width), float(r.Height) / float(height),
                 float(l.Width) / float(width));
    return true;
}
