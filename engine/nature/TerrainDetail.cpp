// The terrain's per-patch working data: refined heights, colours, normals, and the light and
// colour blocks of the tile textures.
#include "nature/Terrain.h"

#include "nature/Way.h"
#include "render/Device.h"

#include <algorithm>
#include <cmath>

namespace {


// Writes the texels of a rectangle of the texture's level 0; false when it cannot be locked.
template<class Fill>
bool writeTexels(const StructTexture& texture, int x, int y, int width, int height, Fill fill)
{
    // An empty texture or an empty rectangle counts as a failure, and nothing is locked.
    IDirect3DTexture9* t = texture.isEmpty() ? nullptr : texture.getD3DTexture();
    if (!t || width < 1 || height < 1)
        return false;
    RECT rect = {x, y, x + width, y + height};
    D3DLOCKED_RECT locked;
    if (FAILED(t->LockRect(0, &locked, &rect, 0)))
        return false;
    for (int row = 0; row < height; ++row) {
        // pBits points at the rectangle's first texel, so rows and columns count from 0 within it.
        // Pitch is in bytes, hence the uint8_t arithmetic before the cast to 16-bit texels.
        uint16_t* line = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch);
        for (int column = 0; column < width; ++column)
            line[column] = fill(column, row);
    }
    t->UnlockRect(0);
    return true;
}

} // namespace

// Works as a whole-number square root capped at 5, which turns a squared distance into a level: 4
// to 8 give 2, 9 to 15 give 3, 25 and more give 5. Negative input gives 0.
int Terrain::levelForDistance(int v)
{
    if (v > 24)
        return 5;
    if (v > 15)
        return 4;
    if (v > 8)
        return 3;
    if (v > 3)
        return 2;
    if (v > 1)
        return 1;
    return v < 0 ? 0 : v;
}

// Lower levels are finer: own 2 beside neighbour 1 gives 2, beside neighbour 3 gives 0. A missing
// neighbour counts as the same level.
int Terrain::stitchMode(int own, int neighbour)
{
    if (neighbour < 0 || neighbour == own)
        return 1;
    return neighbour < own ? 2 : 0;
}

// Expects a patch without a detail, since the pointer is overwritten and not freed. If memory runs
// out the patch stays as it was. Only the heights are filled here; colours and normals come from
// computeColors and computeNormals.
void Terrain::initPatchDetail(Patch& patch)
{
    PatchDetail* detail = new (std::nothrow) PatchDetail();
    if (!detail)
        return;
    const int n = patchesPerSide;
    const int a = patch.index;
    detail->previousInRow = a % n != 0 ? &patches[a - 1] : nullptr;
    detail->previousRow = a - n >= 0 ? &patches[a - n] : nullptr;
    // a / n counts patches along x, while a % n counts them from the far z end backwards. For n =
    // 4 and a = 6 the origin is x = -32, z = 0, with tileU 32 and tileV 64; z is the patch's far
    // edge.
    detail->xOrigin = (a / n - n / 2) * 32;
    detail->zOrigin = (n / 2 - a % n) * 32;
    detail->tileU = static_cast<float>(32 * ((a / n) % 32));
    detail->tileV = static_cast<float>(32 * (((n - 1 - a % n) % 32) + 1));
    patch.detail = detail;
    refinePatch(a, detail->heights);
}

void Terrain::computeColors(Patch& patch)
{
    PatchDetail* d = patch.detail;
    const int n = patchesPerSide;
    // Adding 16 * n undoes the centring, which leaves 16 texels per patch; the 256-texel layers
    // therefore repeat every 16 patches.
    const int bx = (((d->xOrigin + 16 * n) / 2) & ~15) % 256;
    const int bz = (((d->zOrigin + 16 * n) / 2) & ~15) % 256;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            // Takes every second sample. Grid columns run from the far z edge to the near one, so
            // they are read backwards to make j rise with z.
            const int h = std::clamp(static_cast<int>(d->heights[2 * i][31 - 2 * j]), 0, 255);
            const RampEntry& entry = ramp[h];
            const int texel = ((bz + j) % 256) * 256 + (bx + i) % 256;
            uint16_t a = entry.layerA ? entry.layerA[texel] : 0;
            if (entry.layerB) {
                const uint16_t b = entry.layerB[texel];
                const int shifts[3] = {11, 5, 0}, masks[3] = {31, 63, 31};
                uint16_t mixed = 0;
                // Red, green and blue are mixed apart so that no channel carries into the next.
                // Weight 0 keeps layer A and 1 gives layer B; 10 and 20 at weight 0.25 give 12.5,
                // cut to 12.
                for (int c = 0; c < 3; ++c) {
                    const int ca = (a >> shifts[c]) & masks[c], cb = (b >> shifts[c]) & masks[c];
                    mixed |= static_cast<uint16_t>(static_cast<int>(ca + (cb - ca) * entry.weight) << shifts[c]);
                }
                a = mixed;
            }
            d->colours[j][i] = a;
        }
    // Must follow the ramp loop, which would otherwise overwrite the road's colours.
    if (patch.road) {
        bbox3d box;
        patchBox(patch.index, box);
        Way::instance().paintColours(&d->colours[0][0], box);
    }
}

// Row and column may lie outside the patch's grid, as computeNormals needs a border of three.
// Inside, the stored heights are used; outside, the curved surface is evaluated and lowered by the
// road if this patch has one.
float Terrain::sampleRefinedHeight(Patch& patch, int row, int column)
{
    if (row >= 0 && row < kGrid && column >= 0 && column < kGrid)
        return patch.detail->heights[row][column];
    const int n = patchesPerSide;
    const int px = patch.index / n, pz = n - 1 - patch.index % n;
    // Eight refined columns make one height-map cell, so each step of pz moves the column by 32.
    // With heightMapSize 17, pz 0 starts at column 104 and pz 1 at 72.
    float h = evaluate(32 * px + row, 8 * (heightMapSize - 4 - 4 * pz) + column);
    if (patch.road) {
        const float unit = rootWidth() / static_cast<float>(32 * n);
        const float x = root->bounds.min.x + (32 * px + row) * unit;
        const float z = root->bounds.min.z + (32 * (pz + 1) - column) * unit;
        h = Way::instance().lowerHeight(x, z, h);
    }
    return h;
}

void Terrain::computeNormals(Patch& patch)
{
    // Holds the 33 x 33 grid plus three samples on each side, so index 3 is grid position 0. Being
    // static, it is shared by all calls, which must not overlap.
    static float samples[39][39];
    for (int r = 0; r < 39; ++r)
        for (int c = 0; c < 39; ++c)
            samples[r][c] = sampleRefinedHeight(patch, r - 3, c - 3);
    // 7 x 7 sums around every second sample: i along x, j along z (columns from the far end).
    float sums[17][17];
    // There are 17 sums for 16 normals because each normal needs the next sum along x and z. The
    // outermost centre is index 35, whose window ends at 38, the last sample.
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 17; ++j) {
            const int row = 2 * i + 3, column = 32 - 2 * j + 3;
            float s = 0.0f;
            for (int dr = -3; dr <= 3; ++dr)
                for (int dc = -3; dc <= 3; ++dc)
                    s += samples[row + dr][column + dc];
            sums[i][j] = s;
        }
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            // Ground rising along x tilts the normal towards negative x, and likewise for z. Equal
            // sums give straight up; a rise of one height unit per step changes the sum by 49 and
            // gives about (-0.58, 0.81, 0).
            vec3d normal(sums[i][j] - sums[i + 1][j], 68.6f, sums[i][j] - sums[i][j + 1]);
            patch.detail->normals[j][i] = normal.normalize();
        }
}

void Terrain::writeBlock(Patch& patch, TileTextures* tiles, bool light, const uint16_t* block)
{
    if (!tiles)
        return;
    StructTexture& own = light ? tiles->light : tiles->colour;
    if (own.isEmpty())
        return;
    const PatchDetail* d = patch.detail;
    const int n = patchesPerSide;
    // A tile holds 32 patches of 16 texels per side: the patch at x position 33 gives 528, which
    // wraps to column 16.
    const int column0 = ((8 * n + d->xOrigin / 2) % kTileTexels) & ~15;
    const int row0 = ((8 * n + d->zOrigin / 2 - 16) % kTileTexels) & ~15;
    // The first texel column or row belongs to the previous tile where one exists.
    const int skipColumn = column0 == 0 && tiles->neighbours[0] ? 1 : 0;
    const int skipRow = row0 == 0 && tiles->neighbours[2] ? 1 : 0;
    // The offsets in the lambda keep the other texels in place when the first column or row is
    // skipped.
    writeTexels(own, column0 + skipColumn, row0 + skipRow, 16 - skipColumn, 16 - skipRow,
                [&](int x, int y) { return block[(y + skipRow) * 16 + x + skipColumn]; });
    // The last patch of a tile copies its final column into column 0 of the next tile, the one
    // skipped above, so both tiles hold the same texels at the seam. Rows along z work alike.
    TileTextures* nextX = tiles->neighbours[1];
    if (column0 == kTileTexels - 16 && nextX)
        writeTexels(light ? nextX->light : nextX->colour, 0, row0, 1, 16,
                    [&](int, int y) { return block[y * 16 + 15]; });
    TileTextures* nextZ = tiles->neighbours[3];
    if (row0 == kTileTexels - 16 && nextZ)
        writeTexels(light ? nextZ->light : nextZ->colour, column0, 0, 16, 1,
                    [&](int x, int) { return block[15 * 16 + x]; });
}

// Needs the normals from computeNormals. Each channel runs from ambient at d = 0 to diffuse at d =
// 1 in four bits, with d itself in alpha: ambient 0.3, diffuse 1 and d = 0.5 give 0.65 * 15 =
// 9.75, stored as 9, and alpha 7.
void Terrain::writeLightTile(Patch& patch, TileTextures* tiles)
{
    float diffuse[3], ambient[3];
    const DirectionalLight& sun = litColours(diffuse, ambient);
    uint16_t block[16 * 16];
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x) {
            const float d = std::max(0.0f, vec3d::dot(patch.detail->normals[z][x], sun.direction));
            int channels[3];
            for (int c = 0; c < 3; ++c)
                channels[c] = std::clamp(static_cast<int>((ambient[c] + (diffuse[c] - ambient[c]) * d) * 15.0f), 0, 15);
            const int alpha = std::clamp(static_cast<int>(d * 15.0f), 0, 15);
            block[z * 16 + x] = static_cast<uint16_t>((alpha << 12) | (channels[0] << 8) | (channels[1] << 4) | channels[2]);
        }
    writeBlock(patch, tiles, true, block);
}

// Run computeColors first; its [z][x] array is contiguous and already has the row order writeBlock
// expects.
void Terrain::writeColorTile(Patch& patch, TileTextures* tiles)
{
    writeBlock(patch, tiles, false, &patch.detail->colours[0][0]);
}
