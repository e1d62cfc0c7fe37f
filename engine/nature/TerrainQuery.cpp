// The terrain's curved refinement and its queries: height, ray, ground colour and the
// triangles for the physics kit.
#include "nature/Terrain.h"

#include "nature/Way.h"
#include "render/Device.h"
#include "scene/EntityManager.h"
#include "scene/TriangleCollision.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The value is one sixth, despite the name: half for the central difference over two samples,
// times the third that turns a slope into a Bezier control point.
const float kThird = 0.16666667f;


// Ray against triangle (both sides); true with the ray parameter in t.
bool rayTriangle(const vec3d& origin, const vec3d& direction, const vec3d& a, const vec3d& b, const vec3d& c,
                 float& t)
{
    // Solves for the barycentric coordinates u and v and the ray parameter t through cross
    // products, leaving as soon as one is out of range. t counts in lengths of direction, so t = 1
    // is the end of a segment passed as direction.
    vec3d e1, e2, p, q, s;
    vec3d::minus(e1, b, a);
    vec3d::minus(e2, c, a);
    vec3d::cross(p, direction, e2);
    float det = vec3d::dot(e1, p);
    // Near zero the ray runs parallel to the triangle or the triangle has no area. Taking the
    // absolute value lets hits from either side through.
    if (std::fabs(det) < 1e-12f)
        return false;
    float inv = 1.0f / det;
    vec3d::minus(s, origin, a);
    float u = vec3d::dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f)
        return false;
    vec3d::cross(q, s, e1);
    float v = vec3d::dot(direction, q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    t = vec3d::dot(e2, q) * inv;
    return t >= 0.0f;
}


} // namespace

// The borders count as inside, so callers must clamp the cell index they derive from a point on
// the far edge.
bool Terrain::inside(float x, float z) const
{
    const bbox3d& b = root->bounds;
    return x >= b.min.x && x <= b.max.x && z >= b.min.z && z <= b.max.z;
}

// Patches are numbered along z within a column, from high z to low: with 4 a side, patch 6 is
// column 1, row 1. The height range is that of the whole terrain, not of the patch.
void Terrain::patchBox(int a, bbox3d& box) const
{
    const int n = patchesPerSide;
    const float size = rootWidth() / static_cast<float>(n);
    const int column = a / n;
    const int row = n - 1 - a % n;
    box.min.set(root->bounds.min.x + column * size, root->bounds.min.y, root->bounds.min.z + row * size);
    box.max.set(box.min.x + size, root->bounds.max.y, box.min.z + size);
    box.updateCenter();
    box.updateRadius();
}

// Inverse of the numbering in patchBox: with 4 a side, column 1 and row 1 give 4 * 2 - 1 - 1 = 6.
// Adding the upper bound as an offset requires a terrain centred on the origin. Points outside get
// the nearest border patch.
int Terrain::patchIndexAt(float x, float z) const
{
    const int n = patchesPerSide;
    const float w = rootWidth();
    int column = std::clamp(static_cast<int>((x + root->bounds.max.x) * n / w), 0, n - 1);
    int row = std::clamp(static_cast<int>((z + root->bounds.max.z) * n / w), 0, n - 1);
    return std::clamp(n * (column + 1) - row - 1, 0, patchCount - 1);
}

// Turns the 4 x 4 samples around a height map cell into Bezier control points. The corners are the
// samples themselves, and neighbouring cells derive their shared edge from the same samples, so
// the surface has no gaps.
void Terrain::bezierPatch(int r, int c, float K[4][4]) const
{
    const int s = heightMapSize;
    float G[4][4];
    const bool direct = r >= 1 && c >= 1 && r + 2 < s && c + 2 < s;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            int row = r - 1 + a, column = c - 1 + b;
            // Cells at the border lack neighbours, so the nearest border sample is repeated.
            if (!direct) {
                row = std::clamp(row, 0, s - 1);
                column = std::clamp(column, 0, s - 1);
            }
            G[a][b] = heights[row * s + column];
        }
    const float t = kThird;
    K[0][0] = G[1][1];
    K[0][3] = G[1][2];
    K[3][0] = G[2][1];
    K[3][3] = G[2][2];
    // Samples 0, 6 and 12 in a row give 6 + 12 / 6 = 8, a third of the way from 6 to 12, so evenly
    // rising ground stays straight.
    K[0][1] = G[1][1] + (G[1][2] - G[1][0]) * t;
    K[0][2] = G[1][2] - (G[1][3] - G[1][1]) * t;
    K[3][1] = G[2][1] + (G[2][2] - G[2][0]) * t;
    K[3][2] = G[2][2] - (G[2][3] - G[2][1]) * t;
    K[1][0] = G[1][1] + (G[2][1] - G[0][1]) * t;
    K[2][0] = G[2][1] - (G[3][1] - G[1][1]) * t;
    K[1][3] = G[1][2] + (G[2][2] - G[0][2]) * t;
    K[2][3] = G[2][2] - (G[3][2] - G[1][2]) * t;
    // The inner points use the diagonal neighbours, which moves them a third of the cell along
    // both axes at once.
    K[1][1] = G[1][1] + (G[2][2] - G[0][0]) * t;
    K[1][2] = G[1][2] + (G[2][1] - G[0][3]) * t;
    K[2][1] = G[2][1] + (G[1][2] - G[3][0]) * t;
    K[2][2] = G[2][2] + (G[1][1] - G[3][3]) * t;
}

// Height at a point given in eighths of a height map cell. Calls that stay in one cell reuse its
// control points, so the cache has to be reset whenever the height map changes.
float Terrain::evaluate(int row, int column)
{
    row = std::clamp(row, 0, 8 * (heightMapSize - 1));
    // A column may reach the map size itself; bezierPatch then repeats the last column of samples.
    column = std::clamp(column, 0, 8 * heightMapSize);
    int r = row / 8, c = column / 8;
    int pr = row % 8, pc = column % 8;
    // The last sample of a row or column is position 8 of the cell before it.
    if (r >= heightMapSize - 1 && r > 0) {
        // With 5 samples a side, row 32 is cell 4, position 0, which has no cell of its own; it
        // becomes cell 3, position 8.
        --r;
        pr += 8;
    }
    if (r != controlsCell[0] || c != controlsCell[1]) {
        bezierPatch(r, c, controlsCache);
        controlsCell[0] = r;
        controlsCell[1] = c;
    }
    // The weights lie in 16 blocks of 81, one block per control point and one entry for each of
    // the 9 x 9 positions in a cell.
    const int position = pr * 9 + pc;
    float h = 0.0f;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            h += controlsCache[i][j] * weights[(4 * j + i) * 81 + position];
    return h;
}

// Fills the 33 x 33 heights of a patch from 4 x 4 height map cells of 8 steps each. Grid rows
// follow x, while grid columns run against z, which is why readers of the grid subtract their z
// index.
void Terrain::refinePatch(int a, Grid& grid)
{
    const int n = patchesPerSide;
    const int column = a / n;
    const int row = n - 1 - a % n;
    const int cellRow = 4 * column;
    const int cellColumn = heightMapSize - 4 - 4 * row;
    for (int cr = 0; cr < 4; ++cr)
        for (int cc = 0; cc < 4; ++cc) {
            float K[4][4];
            bezierPatch(cellRow + cr, cellColumn + cc, K);
            // Each cell leaves its last line to the next cell, which writes it as position 0. Only
            // the last cell has no successor and writes position 8, reaching index 3 * 8 + 8 = 32.
            const int lastR = cr == 3 ? 8 : 7, lastC = cc == 3 ? 8 : 7;
            for (int pr = 0; pr <= lastR; ++pr)
                for (int pc = 0; pc <= lastC; ++pc) {
                    const int position = pr * 9 + pc;
                    float h = 0.0f;
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 4; ++j)
                            h += K[i][j] * weights[(4 * j + i) * 81 + position];
                    grid[cr * 8 + pr][cc * 8 + pc] = h;
                }
        }
    // Roads are cut in after the whole grid is filled. Heights read from a grid are therefore
    // already lowered, while those from evaluate are not.
    if (patches[a].road) {
        bbox3d box;
        patchBox(a, box);
        Way::instance().lowerHeights(grid, box);
    }
}

// Remembers corner heights for one block of 8 x 8 corners at one level, as a ray visits
// neighbouring cells that share corners. Another block or level empties the cache.
float Terrain::cachedCorner(int i, int k, int level, int)
{
    const int step = 8 >> level;
    const int bi = i / 8, bk = k / 8;
    if (bi != cacheBlockI || bk != cacheBlockK || level != cacheLevel) {
        cacheBlockI = bi;
        cacheBlockK = bk;
        cacheLevel = level;
        std::fill(cornerCache, cornerCache + 81, -1.0f);
    }
    // Corner i = 19 lies in block 2 at row 3. An entry of -1 means not computed yet; a real height
    // of exactly -1 would just be computed again.
    float& slot = cornerCache[(i - bi * 8) * 9 + (k - bk * 8)];
    if (slot == -1.0f)
        slot = evaluate(i * step, 8 * heightMapSize - k * step);
    return slot;
}

// Level 0 corners coincide with height map samples and are read directly; finer levels lie between
// samples and need the curved surface. The flag tells getHeight whether the road lowering is still
// to be applied.
float Terrain::cornerHeight(int i, int k, int level, int, bool& evaluated)
{
    const int s = heightMapSize;
    if (level == 0) {
        evaluated = false;
        return heights[std::min(i, s - 1) * s + std::min(s - k, s - 1)] * kSampleUnit;
    }
    evaluated = true;
    const int step = 8 >> level;
    return evaluate(i * step, 8 * s - k * step);
}

// Finds the cell at the given level and interpolates on the triangle that holds the point. Also
// leaves the slope in EntityManager::lastHitNormal. Returns -FLT_MAX outside the terrain, so
// callers must test for it.
float Terrain::getHeight(float x, float z, int level)
{
    if (!hasPatches() || !inside(x, z))
        return -FLT_MAX;
    level = std::clamp(level, 0, 3);
    const float w = rootWidth();
    // A patch has 4 cells a side at level 0 and 32 at level 3.
    const int n = patchesPerSide * (4 << level);
    const float cell = w / static_cast<float>(n);
    const float cx = (x + root->bounds.max.x) / cell;
    const float cz = (z + root->bounds.max.z) / cell;
    // A point on the far edge lies in the last cell.
    const int i = std::clamp(static_cast<int>(cx), 0, n - 1);
    const int k = std::clamp(static_cast<int>(cz), 0, n - 1);
    const float fx = cx - i, fz = cz - k;

    float A, B, C, D;
    bool evaluated = false;
    const int m = 4 << level;
    const int step = 8 >> level;
    const Patch& patch = patches[patchIndexAt(x, z)];
    if (level > 0 && patch.detail) {
        const Grid& g = patch.detail->heights;
        const int row = step * (i % m);
        // At level 2 there are 16 cells a side and a step of 2, so k = 5 gives column 2 * (16 - 5)
        // = 22, and the next corner along z is column 20.
        const int column = step * (m - k % m);
        A = g[row][column];
        B = g[row + step][column];
        C = g[row][column - step];
        D = g[row + step][column - step];
    } else {
        A = cornerHeight(i, k, level, 0, evaluated);
        B = cornerHeight(i + 1, k, level, 0, evaluated);
        C = cornerHeight(i, k + 1, level, 0, evaluated);
        D = cornerHeight(i + 1, k + 1, level, 0, evaluated);
    }
    // The cell is split along the diagonal from B to C. Replacing the corner of the other triangle
    // by B + C minus the opposite one makes the bilinear formula below exactly the plane of the
    // triangle hit.
    if (fx + fz > 1.0f)
        A = B + C - D;
    else
        D = B + C - A;
    float h = (A * (1.0f - fx) + B * fx) * (1.0f - fz) + (C * (1.0f - fx) + D * fx) * fz;
    if (evaluated)
        h = Way::instance().lowerHeight(x, z, h);
    const float vs = verticalScale();
    // Taken after the corner was replaced, so it belongs to the right triangle. It isn't
    // normalised: its y component is the cell width.
    EntityManager::lastHitNormal.set((A - B) * vs, cell, (A - C) * vs);
    return h * vs;
}

// Tests the segment against the two triangles of one cell, split along the same diagonal as in
// getHeight. end, distance and the hit normal change only on a hit.
int Terrain::intersectCell(int i, int k, int level, const vec3d& origin, const vec3d& direction, vec3d& end,
                           float* distance)
{
    const int n = patchesPerSide * (4 << level);
    const float cell = rootWidth() / static_cast<float>(n);
    const int m = 4 << level;
    const int step = 8 >> level;
    const int px = std::min(i / m, patchesPerSide - 1);
    const int pz = std::min(k / m, patchesPerSide - 1);
    const int a = std::clamp(patchesPerSide * (px + 1) - pz - 1, 0, patchCount - 1);
    float h[4];
    if (level > 0 && patches[a].detail) {
        const Grid& g = patches[a].detail->heights;
        const int row = step * (i - px * m);
        // Same reversed column as in getHeight, with k first made local to its patch.
        const int column = step * (m - (k - pz * m));
        h[0] = g[row][column];
        h[1] = g[row + step][column];
        h[2] = g[row][column - step];
        h[3] = g[row + step][column - step];
    } else if (level > 0) {
        h[0] = cachedCorner(i, k, level, a);
        h[1] = cachedCorner(i + 1, k, level, a);
        h[2] = cachedCorner(i, k + 1, level, a);
        h[3] = cachedCorner(i + 1, k + 1, level, a);
    } else {
        bool evaluated = false;
        h[0] = cornerHeight(i, k, 0, a, evaluated);
        h[1] = cornerHeight(i + 1, k, 0, a, evaluated);
        h[2] = cornerHeight(i, k + 1, 0, a, evaluated);
        h[3] = cornerHeight(i + 1, k + 1, 0, a, evaluated);
    }
    const float vs = verticalScale();
    const float x0 = root->bounds.min.x + i * cell, z0 = root->bounds.min.z + k * cell;
    const vec3d A(x0, h[0] * vs, z0), B(x0 + cell, h[1] * vs, z0), C(x0, h[2] * vs, z0 + cell),
        D(x0 + cell, h[3] * vs, z0 + cell);
    float t = 0.0f;
    // The direction is the whole segment, so t above 1 lies past its end.
    bool hit = rayTriangle(origin, direction, B, A, C, t) && t <= 1.0f;
    if (!hit)
        hit = rayTriangle(origin, direction, B, C, D, t) && t <= 1.0f;
    if (!hit)
        return 0;
    vec3d step3;
    vec3d::scaled(step3, direction, t);
    vec3d::plus(end, origin, step3);
    // Expects the segment's length on entry: 40 with t = 0.25 becomes 10.
    if (distance)
        *distance *= t;
    vec3d ab, cb;
    vec3d::minus(ab, A, B);
    vec3d::minus(cb, C, B);
    vec3d::cross(EntityManager::lastHitNormal, ab, cb).normalize();
    return 1;
}

// Clips the segment from rayOrigin to end to the terrain and walks its cells in order, so the
// first hit is the nearest. On a hit end moves to the hit point; on a miss it stays, though
// distance may already hold the clipped length.
int Terrain::intersectRay(const vec3d& rayOrigin, vec3d& end, float* distance, unsigned level)
{
    if (!hasPatches())
        return 0;
    const int l = static_cast<int>(std::min(level, 3u));
    const bbox3d& b = root->bounds;
    if ((rayOrigin.x < b.min.x && end.x < b.min.x) || (rayOrigin.x > b.max.x && end.x > b.max.x) ||
        (rayOrigin.z < b.min.z && end.z < b.min.z) || (rayOrigin.z > b.max.z && end.z > b.max.z))
        return 0;
    // The segment clipped to the rectangle in the ground plane.
    vec3d direction;
    vec3d::minus(direction, end, rayOrigin);
    float t0 = 0.0f, t1 = 1.0f;
    const float starts[2] = {rayOrigin.x, rayOrigin.z};
    const float deltas[2] = {direction.x, direction.z};
    const float lows[2] = {b.min.x, b.min.z};
    const float highs[2] = {b.max.x, b.max.z};
    for (int axis = 0; axis < 2; ++axis) {
        // A segment parallel to this axis's borders can't cross them, and one lying outside was
        // already rejected above.
        if (deltas[axis] == 0.0f)
            continue;
        float ta = (lows[axis] - starts[axis]) / deltas[axis];
        float tb = (highs[axis] - starts[axis]) / deltas[axis];
        if (ta > tb)
            std::swap(ta, tb);
        // Starting at -50 with a delta of 100 and borders at 0 and 200, the crossings are 0.5 and
        // 2.5, so the kept part is 0.5 to 1.
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 > t1)
        return 0;
    vec3d origin, clippedEnd, offset;
    vec3d::plus(origin, rayOrigin, vec3d::scaled(offset, direction, t0));
    vec3d::plus(clippedEnd, rayOrigin, vec3d::scaled(offset, direction, t1));
    vec3d segment;
    vec3d::minus(segment, clippedEnd, origin);
    float length = segment.length();
    if (distance)
        *distance = length;

    const int n = patchesPerSide * (4 << l);
    const float cell = rootWidth() / static_cast<float>(n);
    const float sx = (origin.x - b.min.x) / cell, sz = (origin.z - b.min.z) / cell;
    const float ex = (clippedEnd.x - b.min.x) / cell, ez = (clippedEnd.z - b.min.z) / cell;
    const float dx = ex - sx, dz = ez - sz;
    int i = std::clamp(static_cast<int>(sx), 0, n - 1), k = std::clamp(static_cast<int>(sz), 0, n - 1);
    const int lastI = std::clamp(static_cast<int>(ex), 0, n - 1), lastK = std::clamp(static_cast<int>(ez), 0, n - 1);
    float hitDistance = length;
    vec3d hitEnd;
    // A walk across the grid takes at most about n steps along each axis, so this bound ends the
    // loop even if rounding makes it miss the last cell.
    for (int guard = 0; guard <= 2 * n + 2; ++guard) {
        hitDistance = length;
        if (intersectCell(i, k, l, origin, segment, hitEnd, &hitDistance)) {
            end = hitEnd;
            // Measured from the caller's origin, also when the segment was clipped.
            if (distance)
                *distance = vec3d::distance(rayOrigin, hitEnd);
            return 1;
        }
        // A vertical segment starts in its last cell, so it ends here before both exit parameters
        // below would be FLT_MAX.
        if (i == lastI && k == lastK)
            break;
        // Leave the cell through the side the ray crosses first (bounds widened a little).
        const float tx = dx > 0.0f ? (i + 1 + 0.001f - sx) / dx : (dx < 0.0f ? (i - 0.001f - sx) / dx : FLT_MAX);
        // From 2.25 in cell 2 with a dz of 4, the exit is at (3.001 - 2.25) / 4, about 0.188 of
        // the segment.
        const float tz = dz > 0.0f ? (k + 1 + 0.001f - sz) / dz : (dz < 0.0f ? (k - 0.001f - sz) / dz : FLT_MAX);
        if (tx < tz)
            i += dx > 0.0f ? 1 : -1;
        else
            k += dz > 0.0f ? 1 : -1;
        if (i < 0 || k < 0 || i >= n || k >= n)
            break;
    }
    return 0;
}

// Lit ground colour at a point, with the share of direct sunlight in the alpha. Without a detailed
// patch there it returns mid grey and sets found to 0, so callers can tell it from real ground.
Color Terrain::getColor(float x, float z, int* found)
{
    if (found)
        *found = 0;
    Color grey = Color::ColorARGB(255, 127, 127, 127);
    if (!hasPatches())
        return grey;
    static DynArray<Quadtree*> stack(32);
    Quadtree** first = stack.at(0);
    if (!first)
        return grey;
    *first = root;
    int depth = 1;
    const Quadtree* leaf = nullptr;
    while (depth > 0 && !leaf) {
        Quadtree* node = *stack.at(--depth);
        const bbox3d& b = node->bounds;
        // The borders are excluded, so a point exactly on the line between two leaves finds none
        // and gets grey.
        if (!(x > b.min.x && x < b.max.x && z > b.min.z && z < b.max.z))
            continue;
        if (node->leaf) {
            leaf = node;
            break;
        }
        for (Quadtree* child : node->children) {
            Quadtree** slot = child ? stack.at(depth) : nullptr;
            if (slot) {
                *slot = child;
                ++depth;
            }
        }
    }
    if (!leaf || leaf->patchCount < 1 || !leaf->patches[0]->detail)
        return grey;
    const PatchDetail& detail = *leaf->patches[0]->detail;
    const bbox3d& b = leaf->bounds;
    // A patch holds 16 x 16 colours and normals; the clamp keeps rounding at the border inside the
    // arrays.
    const int cx = std::clamp(static_cast<int>(16.0f * (x - b.min.x) / b.getSizeX()), 0, 15);
    const int cz = std::clamp(static_cast<int>(16.0f * (z - b.min.z) / b.getSizeZ()), 0, 15);
    float diffuse[3], ambient[3];
    const DirectionalLight& sun = litColours(diffuse, ambient);
    const float d = std::max(0.0f, vec3d::dot(detail.normals[cz][cx], sun.direction));
    const uint16_t c = detail.colours[cz][cx];
    // Expands the 5-6-5 colour to the range 0 to 255: green 32 becomes 32 * 255 / 63, about 129.5.
    const float channels[3] = {((c >> 11) & 31) * 255.0f / 31.0f, ((c >> 5) & 63) * 255.0f / 63.0f,
                               (c & 31) * 255.0f / 31.0f};
    int out[3];
    // Blends from the ambient colour at d = 0 to the diffuse one at d = 1, then multiplies by the
    // ground colour.
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = std::clamp(static_cast<int>((ambient[ch] + (diffuse[ch] - ambient[ch]) * d) * channels[ch]), 0, 255);
    if (found)
        *found = 1;
    return Color::ColorARGB(static_cast<int>(d * 255.0f), out[0], out[1], out[2]);
}

// Returns the 33 x 33 heights of a patch, from its detail if it has any, else from a small cache.
// The caller doesn't own the pointer and should finish with it before the next call, which may
// refill the same entry.
float* Terrain::refinedGridFor(int a)
{
    if (patches[a].detail)
        return &patches[a].detail->heights[0][0];
    CollisionGrid* oldest = nullptr;
    for (SCList<CollisionGrid>::Node* node = collisionCache.getHead(); node; node = node->next) {
        if (node->element->patchIndex == a)
            return &node->element->heights[0][0];
        // The signed difference keeps the order right when the clock wraps around. The time is
        // that of filling, so a hit doesn't make an entry younger.
        if (!oldest || static_cast<int32_t>(node->element->fillTime - oldest->fillTime) < 0)
            oldest = node->element;
    }
    CollisionGrid* entry = nullptr;
    if (*collisionCache.getCountRef() < kCacheSize) {
        entry = new (std::nothrow) CollisionGrid();
        if (entry && !collisionCache.append(entry)) {
            delete entry;
            entry = nullptr;
        }
    }
    // The cache is full or couldn't grow, so the entry filled longest ago is overwritten. Null is
    // returned only if there is none at all.
    if (!entry)
        entry = oldest;
    if (!entry)
        return nullptr;
    refinePatch(a, entry->heights);
    entry->patchIndex = a;
    entry->fillTime = clock();
    return &entry->heights[0][0];
}

// Appends the terrain triangles near the query box to the shared lists of TriangleCollision. The
// counts are continued, not reset, so triangles already there are kept.
void Terrain::buildCollisionTriangles()
{
    if (!hasPatches())
        return;
    const bbox3d& box = TriangleCollision::queryBox;
    const int n = patchesPerSide;
    const float w = rootWidth();
    const float size = w / static_cast<float>(n);
    const float half = root->bounds.max.x;
    // floor, unlike a cast, turns positions just left of the terrain into -1, so a box wholly
    // outside is recognised by the test below.
    const float c0 = std::floor((box.min.x + half) / size), c1 = std::floor((box.max.x + half) / size);
    const float r0 = std::floor((box.min.z + half) / size), r1 = std::floor((box.max.z + half) / size);
    if (c1 < 0.0f || r1 < 0.0f || c0 >= n || r0 >= n)
        return;
    const float vs = verticalScale();
    const float u = 32.0f / size;
    for (int column = std::max(0, static_cast<int>(c0)); column <= std::min(n - 1, static_cast<int>(c1)); ++column)
        for (int row = std::max(0, static_cast<int>(r0)); row <= std::min(n - 1, static_cast<int>(r1)); ++row) {
            const int a = std::clamp(n * (column + 1) - row - 1, 0, patchCount - 1);
            const float* grid = refinedGridFor(a);
            if (!grid)
                continue;
            const float x0 = column * size - w / 2, z0 = row * size - w / 2;
            const int k0 = std::max(0, static_cast<int>((box.min.x - x0) * u));
            const float kc = std::ceil((box.max.x - x0) * u);
            // k1 is exclusive and at most 33. With 0.5 samples per unit, a local range of 10 to 21
            // gives k0 = 5 and k1 = 12: samples 5 to 11 cover 10 to 22.
            const int k1 = kc < 0.0f ? 1 : std::min(33, static_cast<int>(kc) + 1);
            const int j0 = std::max(0, static_cast<int>((box.min.z - z0) * u));
            const float jc = std::ceil((box.max.z - z0) * u);
            const int j1 = jc < 0.0f ? 1 : std::min(33, static_cast<int>(jc) + 1);
            if (k0 >= k1 || j0 >= j1)
                continue;
            // Grid columns run against z, as refinePatch fills them.
            auto sample = [grid](int k, int j) { return grid[k * kGrid + 32 - j]; };
            // Brings the box's lower side into grid units, so the samples can be compared without
            // scaling each one.
            const float floor = box.min.y / vs;
            if (floor > sample(k0, j0) && floor > sample(k1 - 1, j0) && floor > sample(k0, j1 - 1) &&
                floor > sample(k1 - 1, j1 - 1))
                continue;
            const int across = k1 - k0;
            const int base = TriangleCollision::vertexCount;
            const int squares = (across - 1) * (j1 - j0 - 1);
            // Reserved before anything is written, so the entries below can be used without null
            // checks. On failure the patches finished so far stay in the lists with matching
            // counts.
            if (!TriangleCollision::vertices.ensureSize(base + across * (j1 - j0)) ||
                !TriangleCollision::triangles.ensureSize(TriangleCollision::triangleCount + 2 * squares) ||
                !TriangleCollision::candidates.ensureSize(TriangleCollision::triangleCount + 2 * squares))
                return;
            for (int j = j0; j < j1; ++j)
                for (int k = k0; k < k1; ++k)
                    TriangleCollision::vertices.at(TriangleCollision::vertexCount++)
                        ->set(x0 + k * size / 32.0f, sample(k, j) * vs, z0 + j * size / 32.0f);
            // Must match the order in which the vertices were just added: all k of one j, then the
            // next j.
            auto index = [&](int k, int j) { return base + (j - j0) * across + (k - k0); };
            for (int j = j0; j + 1 < j1; ++j)
                for (int k = k0; k + 1 < k1; ++k) {
                    // Split along the diagonal from (k + 1, j) to (k, j + 1) like the cells in
                    // getHeight, so at level 3 both describe the same surface.
                    const int corners[2][3] = {{index(k + 1, j), index(k, j), index(k, j + 1)},
                                               {index(k + 1, j), index(k, j + 1), index(k + 1, j + 1)}};
                    for (const auto& c : corners) {
                        // The candidate entry at the same position holds this triangle's own
                        // number, so both lists have to grow together.
                        PhysicsKit::Triangle* t = TriangleCollision::triangles.at(TriangleCollision::triangleCount);
                        t->indices[0] = c[0];
                        t->indices[1] = c[1];
                        t->indices[2] = c[2];
                        *TriangleCollision::candidates.at(TriangleCollision::triangleCount) =
                            TriangleCollision::triangleCount;
                        ++TriangleCollision::triangleCount;
                    }
                }
        }
}
