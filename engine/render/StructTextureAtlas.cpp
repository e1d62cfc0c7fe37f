// Texture handles: packing textures into one atlas texture, tracked by the record's free
// rectangles.
#include "render/StructTexture.h"

#include "core/CrashTrace.h"
#include "core/Matrix.h"
#include "core/Surface.h"
#include "render/Device.h"
#include "render/TextureLevelLock.h"

#include <stdlib.h>
#include <string.h>

// Adds the picture of one texture to another that serves as an atlas, and reports through two
// matrices where texture coordinates now lie. addToAtlas first looks in the record for a free
// rectangle that is large enough and writes there. Failing that, it builds a larger texture
// holding the old atlas and the new picture, swaps it into the record and adds the leftover space
// to the free list. Only level 0 is written directly. buildMipLevels derives the smaller levels
// from it, so the locks on the atlas must be gone by then.
TRACE_FILE(L"render/StructTextureAtlas.cpp");

namespace {

// Copies the texel rows of a locked level into another locked level at (x, y); the caller
// has checked that the rows fit.
void placeRows(const TextureLevelLock& from, const TextureLevelLock& to, int x, int y)
{
    // Goes row by row because the two levels can have different pitches, so one large copy would
    // shear the picture.
    for (int row = 0; row < from.height; row++)
        memcpy(to.texel(x, y + row), from.row(row), from.rowBytes());
}

// Maps a texture's own 0..1 coordinates to its part of the atlas. A picture 64 wide at x = 256 in
// an atlas 512 wide gets scale 0.125 and offset 0.5, so u = 1 lands on 0.625. Null means the
// caller does not want the transform.
void setTransform(matrix2d* transform, float scaleU, float scaleV, float offsetU, float offsetV)
{
    if (!transform)
        return;
    *transform = matrix2d();
    transform->m11 = scaleU;
    transform->m22 = scaleV;
    transform->m31 = offsetU;
    transform->m32 = offsetV;
}

} // namespace

bool StructTexture::addToAtlas(const StructTexture& other, matrix2d* oldTransform, matrix2d* newTransform)
{
    TRACE_HERE();
    D3D::Device* device = D3D::getDevice();
    IDirect3DTexture9* atlas = record->texture;
    IDirect3DTexture9* placed = other.record->texture;
    // An atlas cannot take its own texture: growing would free what it copies from.
    if (!device->isReady() || isEmpty() || other.isEmpty() || !atlas || !placed || other.record == record)
        return false;
    D3DSURFACE_DESC a, o;
    if (FAILED(atlas->GetLevelDesc(0, &a)) || FAILED(placed->GetLevelDesc(0, &o)))
        return false;
    // Rows are copied texel for texel on both paths, so the formats must agree.
    if (a.Format != o.Format || bytesPerTexel(a.Format) == 0)
        return false;
    const int aW = int(a.Width), aH = int(a.Height), oW = int(o.Width), oH = int(o.Height);

    TextureLevelLock source(placed, 0, D3DLOCK_READONLY);
    if (!source.isLocked())
        return false;

    for (RectList::Node* n = record->freeRects.getHead(); n; n = n->next) {
        const IntRect& free = *n->element;
        if (free.x2 - free.x1 < oW || free.y2 - free.y1 < oH)
            continue;
        // Copied out first, because free refers into the list that subtract changes below.
        const int x = free.x1, y = free.y1;
        {
            // Scoped so that the atlas is unlocked before buildMipLevels locks level 0 again.
            TextureLevelLock target(atlas, 0, 0);
            if (!target.isLocked() || x < 0 || y < 0 || x + oW > target.width || y + oH > target.height)
                return false;
            placeRows(source, target, x, y);
        }
        record->freeRects.subtract(IntRect(x, y, x + oW, y + oH));
        // The atlas keeps its size and contents on this path, so oldTransform is not written.
        setTransform(newTransform, float(oW) / float(aW), float(oH) / float(aH), float(x) / float(aW),
                     float(y) / float(aH));
        buildMipLevels();
        return true;
    }

    if (o.Usage != a.Usage || o.Pool != a.Pool)
        return false;
    const DWORD levels = atlas->GetLevelCount() > placed->GetLevelCount() ? atlas->GetLevelCount()
                                                                           : placed->GetLevelCount();
    const int sideW = nextPowerOfTwo(aW + oW), sideH = nextPowerOfTwo(aH > oH ? aH : oH);
    const int stackW = nextPowerOfTwo(aW > oW ? aW : oW), stackH = nextPowerOfTwo(aH + oH);
    // Area decides, and the difference of the edges favours the squarer shape when areas tie. For
    // 512x128 against 256x256 the costs are 65920 and 65536, so the picture goes below the atlas.
    const float sideCost = float(sideW) * float(sideH) + float(abs(sideW - sideH));
    const float stackCost = float(stackW) * float(stackH) + float(abs(stackW - stackH));
    const bool sideBySide = sideCost <= stackCost;
    const int W = sideBySide ? sideW : stackW, H = sideBySide ? sideH : stackH;
    const int x = sideBySide ? aW : 0, y = sideBySide ? 0 : aH;

    // The new texture is made and filled before the old one goes, so a failure keeps the atlas.
    IDirect3DTexture9* grown = nullptr;
    if (FAILED(device->d3dDevice->CreateTexture(UINT(W), UINT(H), levels, a.Usage, a.Format, a.Pool, &grown,
                                                nullptr)) ||
        !grown)
        return false;
    bool filled = false;
    {
        TextureLevelLock old(atlas, 0, D3DLOCK_READONLY);
        TextureLevelLock target(grown, 0, 0);
        if (old.isLocked() && target.isLocked() && target.width == W && target.height == H) {
            placeRows(old, target, 0, 0);
            placeRows(source, target, x, y);
            filled = true;
        }
    }
    if (!filled) {
        grown->Release();
        return false;
    }
    // Free space gained by growing: the whole new texture minus both pictures. The old atlas stays
    // at (0, 0), so rectangles already in the record's list remain valid.
    RectList added;
    added.append(IntRect(0, 0, W, H));
    added.subtract(IntRect(0, 0, aW, aH));
    added.subtract(IntRect(x, y, x + oW, y + oH));
    for (RectList::Node* n = added.getHead(); n; n = n->next)
        record->freeRects.append(*n->element);
    added.destroy();
    {
        TextureData::Lock lock;
        record->texture = grown;
    }
    atlas->Release();
    setTransform(oldTransform, float(aW) / float(W), float(aH) / float(H), 0.0f, 0.0f);
    setTransform(newTransform, float(oW) / float(W), float(oH) / float(H), float(x) / float(W), float(y) / float(H));
    buildMipLevels();
    return true;
}
