// Test-only terrain and road loader.
#include "TestTerrain.h"

#include "core/Resolution.h"
#include "render/Device.h"
#include "render/DeviceBuffers.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace TestTerrain {

namespace {

// Fills the global Terrain from a height function and adds roads, cameras and water for tests.
// load writes the samples, the Bernstein weights, the index tables and the patches, then builds
// the quadtree over the patches and hangs tile textures on it, and lets the terrain check the
// result before its device objects are restored. addStraightRoad reads the root's box and the
// patches, so it needs a successful load first. place, makeWaterArea and setWaves don't touch the
// terrain.
float bernstein(int i, float t)
{
    const float u = 1.0f - t;
    switch (i) {
    case 0:
        return u * u * u;
    case 1:
        return 3.0f * t * u * u;
    case 2:
        return 3.0f * t * t * u;
    default:
        return t * t * t;
    }
}

struct GridPoint
{
    int row;
    int column;
};

// Points of an edge line: the patch edge at step, from 0 to 32.
std::vector<int> edgeSteps(int step)
{
    // The step must divide 32 for the line to reach the patch corner: a step of 8 gives 0, 8, 16,
    // 24, 32.
    std::vector<int> points;
    for (int p = 0; p <= 32; p += step)
        points.push_back(p);
    return points;
}

// One level table: regular cells of step s inside, and strips along row 0 and column 0 whose
// edge points follow the stitch modes (0 coarser neighbour, 1 same, 2 finer).
void buildTable(Terrain::LevelTable& table, int level, int stitchRow, int stitchPrevious)
{
    // Level 0 has cells of 1 and level 5 a single step of 32 across the patch.
    const int s = 1 << level;
    // Maps a grid point to its vertex number, so cells and strips that meet at a point share one
    // vertex. A patch has at most 33 x 33 = 1089 points, which fits the 16-bit indices.
    std::map<std::pair<int, int>, int> indexOf;
    std::vector<GridPoint> points;
    std::vector<uint16_t> triangles;
    auto vertex = [&](int row, int column) {
        auto key = std::make_pair(row, column);
        auto found = indexOf.find(key);
        if (found != indexOf.end())
            return found->second;
        const int index = static_cast<int>(points.size());
        indexOf[key] = index;
        points.push_back({row, column});
        return index;
    };
    auto triangle = [&](GridPoint a, GridPoint b, GridPoint c) {
        // x = row, z = -column; counter-clockwise seen from above.
        const float area = float(b.row - a.row) * float(-(c.column - a.column)) -
                           float(-(b.column - a.column)) * float(c.row - a.row);
        // Three points on one line cover nothing and are dropped before they can add vertices.
        if (area == 0.0f)
            return;
        // Callers may pass corners in either order. For (0, 0), (1, 0), (1, 1) the area is -1, so
        // the last two are exchanged.
        if (area < 0.0f)
            std::swap(b, c);
        triangles.push_back(static_cast<uint16_t>(vertex(a.row, a.column)));
        triangles.push_back(static_cast<uint16_t>(vertex(b.row, b.column)));
        triangles.push_back(static_cast<uint16_t>(vertex(c.row, c.column)));
    };
    // With s = 4 the edge step is 8, 4 or 2 for modes 0, 1 and 2. The limits matter at the ends:
    // level 5 cannot go above 32, nor level 0 below 1.
    auto edgeStep = [s](int mode) { return mode == 0 ? std::min(2 * s, 32) : (mode == 2 ? std::max(s / 2, 1) : s); };
    // Cells start at s, not 0, which leaves the first band in each direction to the strips. At
    // level 5 no cell fits and the strips cover the whole patch.
    for (int r = s; r + s <= 32; r += s)
        for (int c = s; c + s <= 32; c += s) {
            triangle({r, c}, {r + s, c}, {r + s, c + s});
            triangle({r, c}, {r + s, c + s}, {r, c + s});
        }
    // Zipper between the edge line and the inner line (from the inner corner (s, s) on).
    auto strip = [&](bool alongRow, int mode) {
        std::vector<GridPoint> edge, inner;
        for (int p : edgeSteps(edgeStep(mode)))
            edge.push_back(alongRow ? GridPoint{0, p} : GridPoint{p, 0});
        for (int p = s; p <= 32; p += s)
            inner.push_back(alongRow ? GridPoint{s, p} : GridPoint{p, s});
        auto along = [alongRow](const GridPoint& g) { return alongRow ? g.column : g.row; };
        size_t i = 0, j = 0;
        while (i + 1 < edge.size() || j + 1 < inner.size()) {
            if (j + 1 >= inner.size() || (i + 1 < edge.size() && along(edge[i + 1]) <= along(inner[j + 1]))) {
                triangle(edge[i], edge[i + 1], inner[j]);
                ++i;
            } else {
                triangle(edge[i], inner[j + 1], inner[j]);
                ++j;
            }
        }
    };
    // The strips meet on the diagonal from (0, 0) to (s, s), so the corner cell is covered once,
    // half by each.
    strip(true, stitchRow);
    strip(false, stitchPrevious);

    table.vertexCount = static_cast<int32_t>(points.size());
    table.triangleCount = static_cast<int32_t>(triangles.size() / 3);
    table.layout = new Terrain::LayoutVertex[points.size()];
    for (size_t v = 0; v < points.size(); ++v)
        table.layout[v] = {points[v].row, points[v].column, static_cast<float>(points[v].row),
                           -static_cast<float>(points[v].column)};
    table.triangles = new uint16_t[triangles.size()];
    std::copy(triangles.begin(), triangles.end(), table.triangles);
    table.indexBuffer = D3D::createFilledIndexBuffer(static_cast<int>(triangles.size()), triangles.data());
}

// Builds the node for a rectangle of patches, columns along x and rows along z, and recurses into
// up to four parts. The patch size comes from t.root, which must already have its x bounds. Each
// node, not just a leaf, lists all the patches below it.
Terrain::Quadtree* buildNode(Terrain& t, int column0, int row0, int columns, int rows, float minY, float maxY)
{
    Terrain::Quadtree* node = new Terrain::Quadtree();
    const int n = t.patchesPerSide;
    const float patchSize = t.root->bounds.getSizeX() / n;
    node->patchCount = columns * rows;
    node->patches = new Terrain::Patch*[columns * rows];
    // Patches are numbered column by column, with z falling as the number rises. For n = 4, column
    // 1 holds patches 4 to 7: row 0, at the lowest z, is patch 7 and row 3 is patch 4. The centres
    // set in load follow the same order.
    int k = 0;
    for (int c = column0; c < column0 + columns; ++c)
        for (int r = row0; r < row0 + rows; ++r)
            node->patches[k++] = &t.patches[n * (c + 1) - r - 1];
    const float half = patchSize * n / 2;
    node->bounds.min.set(-half + column0 * patchSize, minY, -half + row0 * patchSize);
    node->bounds.max.set(-half + (column0 + columns) * patchSize, maxY, -half + (row0 + rows) * patchSize);
    node->bounds.updateCenter();
    node->bounds.updateRadius();
    node->leaf = columns == 1 && rows == 1;
    if (!node->leaf) {
        // Halves of odd sizes differ by one; a side of one is not split.
        const int c1 = std::max(1, columns / 2), r1 = std::max(1, rows / 2);
        int child = 0;
        for (int dc = 0; dc < 2; ++dc)
            for (int dr = 0; dr < 2; ++dr) {
                // The second part takes the remainder, so 5 columns split into 2 and 3. One column
                // gives 1 and 0, and the empty part is skipped, which keeps the children packed
                // from the front.
                const int cw = dc ? columns - c1 : c1, rh = dr ? rows - r1 : r1;
                if (cw > 0 && rh > 0)
                    node->children[child++] =
                        buildNode(t, column0 + (dc ? c1 : 0), row0 + (dr ? r1 : 0), cw, rh, minY, maxY);
            }
    }
    return node;
}

// Tile textures at the nodes of up to 32 x 32 patches, linked to their neighbours.
void attachTiles(Terrain& t, Terrain::Quadtree* root)
{
    const int n = t.patchesPerSide;
    const int side = std::min(n, 32);
    // Rounded up. A terrain of 4 patches a side gets one tile of side 4, one of 64 gets two tiles
    // of 32 across.
    const int tilesAcross = (n + side - 1) / side;
    std::vector<Terrain::TileTextures*> tiles(tilesAcross * tilesAcross, nullptr);
    const float patchSize = root->bounds.getSizeX() / n;
    std::vector<Terrain::Quadtree*> stack{root};
    while (!stack.empty()) {
        Terrain::Quadtree* node = stack.back();
        stack.pop_back();
        // Sizes come from float subtraction, so they are rounded to whole patches rather than cut
        // off.
        const int columns = static_cast<int>(node->bounds.getSizeX() / patchSize + 0.5f);
        const int rows = static_cast<int>(node->bounds.getSizeZ() / patchSize + 0.5f);
        if (columns <= side && rows <= side) {
            const int column = static_cast<int>((node->bounds.min.x - root->bounds.min.x) / patchSize + 0.5f) / side;
            const int row = static_cast<int>((node->bounds.min.z - root->bounds.min.z) / patchSize + 0.5f) / side;
            Terrain::TileTextures* tile = new Terrain::TileTextures();
            tile->patchCount = node->patchCount;
            tile->patches = new Terrain::Patch*[node->patchCount];
            // The tile has its own array of pointers, but they point at the same patches as the
            // node's.
            std::copy(node->patches, node->patches + node->patchCount, tile->patches);
            node->tiles = tile;
            tiles[column * tilesAcross + row] = tile;
            // The walk stops at the first node small enough, so nodes below it get no tile from
            // here.
            continue;
        }
        for (Terrain::Quadtree* child : node->children)
            if (child)
                stack.push_back(child);
    }
    // Neighbours are linked in a second pass because the walk may reach a tile before the one
    // beside it exists. Slots 0 and 1 are the tiles at lower and higher x, 2 and 3 those at lower
    // and higher z, null at the border.
    for (int c = 0; c < tilesAcross; ++c)
        for (int r = 0; r < tilesAcross; ++r) {
            Terrain::TileTextures* tile = tiles[c * tilesAcross + r];
            if (!tile)
                continue;
            tile->neighbours[0] = c > 0 ? tiles[(c - 1) * tilesAcross + r] : nullptr;
            tile->neighbours[1] = c + 1 < tilesAcross ? tiles[(c + 1) * tilesAcross + r] : nullptr;
            tile->neighbours[2] = r > 0 ? tiles[c * tilesAcross + r - 1] : nullptr;
            tile->neighbours[3] = r + 1 < tilesAcross ? tiles[c * tilesAcross + r + 1] : nullptr;
        }
}

} // namespace

// There are four sample steps to a patch. With the default options a step is 8 units, so row 0 is
// at -64, row 8 at 0 and row 16 at 64.
float rowX(int row, const Options& o)
{
    return -o.width / 2 + row * o.width / (4.0f * o.patchesPerSide);
}

// z falls as the column rises: with the default options s is 17, and column 9 lies at z = 0.
float columnZ(int column, const Options& o)
{
    const int s = 4 * o.patchesPerSide + 1;
    return -o.width / 2 + (s - column) * o.width / (4.0f * o.patchesPerSide);
}

bool load(const Heights& heights, const Options& o)
{
    Terrain& t = Terrain::instance();
    t.releaseAll();
    const int n = o.patchesPerSide;
    // Neighbouring patches share their border samples, hence the single extra one: 4 patches a
    // side need 17 samples, and 129 points once refined.
    const int s = 4 * n + 1;
    t.patchesPerSide = n;
    t.patchCount = n * n;
    t.heightMapSize = s;
    t.refinedSize = 32 * n + 1;
    t.heights = new uint16_t[s * s];
    // Start values that the first sample replaces. The final range, in world height, sets the
    // patch centres and the quadtree boxes.
    float low = 1e30f, high = -1e30f;
    for (int r = 0; r < s; ++r)
        for (int c = 0; c < s; ++c) {
            const uint16_t h = heights(r, c);
            t.heights[r * s + c] = h;
            low = std::min(low, h * Terrain::kSampleUnit * o.verticalScale);
            high = std::max(high, h * Terrain::kSampleUnit * o.verticalScale);
        }
    // Weights of the 16 control points of a bicubic patch at 9 x 9 positions, i running with pr
    // and j with pc. They include kSampleUnit, so raw samples can be summed directly. At pr = pc =
    // 0 only i = j = 0 has a weight, so the surface passes through the corner sample.
    t.weights = new float[16 * 81];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int pr = 0; pr <= 8; ++pr)
                for (int pc = 0; pc <= 8; ++pc)
                    t.weights[(4 * j + i) * 81 + pr * 9 + pc] =
                        bernstein(i, pr / 8.0f) * bernstein(j, pc / 8.0f) * Terrain::kSampleUnit;
    // One table for each level and pair of stitch modes, 54 in all. Level 2 with modes 1 and 0 is
    // table 2 * 9 + 1 * 3 + 0 = 21.
    for (int level = 0; level < 6; ++level)
        for (int row = 0; row < 3; ++row)
            for (int previous = 0; previous < 3; ++previous)
                buildTable(t.levelTables[level * 9 + row * 3 + previous], level, row, previous);

    // World size of one finest grid step, 1 with the default options. It scales the 0 to 32 layout
    // coordinates in x and z, while y takes only the vertical scale.
    const float unit = o.width / (32.0f * n);
    t.worldMatrix = matrix3d();
    t.worldMatrix.m11 = unit;
    t.worldMatrix.m22 = o.verticalScale;
    t.worldMatrix.m33 = unit;
    t.tileMatrix = matrix3d();
    t.tileMatrix.m11 = t.tileMatrix.m22 = 1.0f / 1024.0f;
    t.detailScale = 1.0f / 32.0f;
    t.levelDistanceFactor = o.levelDistanceFactor;
    t.minLevel = 0;
    t.maxLevel = 5;

    t.patches = new Terrain::Patch[n * n];
    const float patchSize = o.width / n;
    for (int a = 0; a < n * n; ++a) {
        Terrain::Patch& p = t.patches[a];
        p.index = a;
        // a / n is the column along x, and a % n counts down from the highest z. With the default
        // options patch 0 is centred at x = -48, z = 48.
        p.centre.set(-o.width / 2 + (a / n + 0.5f) * patchSize, (low + high) / 2,
                     -o.width / 2 + (n - 1 - a % n + 0.5f) * patchSize);
    }
    // The root's box first: the nodes below take their sizes from it.
    t.root = new Terrain::Quadtree();
    t.root->bounds.max.x = o.width / 2;
    t.root->bounds.min.x = -o.width / 2;
    // The margin of 1 above and below gives even a flat terrain a box with some height.
    Terrain::Quadtree* root = buildNode(t, 0, 0, n, n, low - 1.0f, high + 1.0f);
    // The temporary root can go only now, since buildNode read its width for every node.
    delete t.root;
    t.root = root;
    attachTiles(t, root);
    Terrain::ColorLayer* lowLayer = new Terrain::ColorLayer();
    Terrain::ColorLayer* highLayer = new Terrain::ColorLayer();
    std::fill(lowLayer->texels, lowLayer->texels + 256 * 256, o.lowColour);
    std::fill(highLayer->texels, highLayer->texels + 256 * 256, o.highColour);
    t.colorLayers.append(lowLayer);
    t.colorLayers.append(highLayer);
    // The ramp entries point into the texels of the two layers, so the layers must live as long as
    // the ramp. The blend runs from 0 at h = 0 to 1 at h = 255.
    for (int h = 0; h < 256; ++h)
        t.ramp[h] = {lowLayer->texels, highLayer->texels, h / 255.0f, 0};

    t.detailA.create(L"TestTerrainDetailA", 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    t.detailA.fill(Color::ColorARGB(255, 128, 128, 128), 0, true);
    t.detailB.create(L"TestTerrainDetailB", 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    t.detailB.fill(Color::ColorARGB(255, 0, 0, 0), 0, true);

    // The check needs all the tables above. A failure empties the terrain again, so no half-filled
    // one is left for later tests.
    if (!t.checkContent()) {
        t.releaseAll();
        return false;
    }
    t.restoreDevice();
    return true;
}

void unload()
{
    Way::instance().clear();
    Terrain::instance().releaseAll();
}

Way::Segment* addStraightRoad(Way::Style& style, float x0, float x1, float halfWidth, float step, const Color& first,
                              const Color& last)
{
    Way& way = Way::instance();
    SCList<Way::Point>* list = new SCList<Way::Point>();
    way.networks.append(list);
    Way::Point* a = new Way::Point();
    Way::Point* b = new Way::Point();
    a->colour = first;
    b->colour = last;
    list->append(a);
    list->append(b);
    Way::Segment* piece = new Way::Segment();
    // The segment belongs to the point it starts from; the second point only brings the end
    // colour.
    a->segment = piece;
    piece->style = &style;
    // The small tolerance keeps the section at x1 when repeated addition overshoots a little. The
    // step must be positive, and a length that isn't a multiple of it ends short: 0 to 20 by 8
    // gives sections at 0, 8 and 16.
    for (float x = x0; x <= x1 + 1e-3f; x += step) {
        Way::Pos* pos = piece->centreLine.at(piece->count++);
        pos->centre.set(x, 0.0f, 0.0f);
        pos->left.set(x, 0.0f, halfWidth);
        pos->right.set(x, 0.0f, -halfWidth);
        pos->normal.set(0.0f, 0.0f, -1.0f);
        pos->tangent.set(1.0f, 0.0f, 0.0f);
    }
    // The box is practically unbounded in height, so ground of any height falls within it although
    // the sections lie at y = 0.
    piece->box.min.set(x0, -1e6f, -halfWidth);
    piece->box.max.set(x1, 1e6f, halfWidth);
    piece->box.updateCenter();
    piece->box.updateRadius();
    Terrain& t = Terrain::instance();
    for (int a2 = 0; a2 < t.patchCount; ++a2) {
        bbox3d box;
        const int n = t.patchesPerSide;
        const float size = (t.root->bounds.max.x - t.root->bounds.min.x) / n;
        // Gets the patch's rectangle back from its number, in the same order as load. Only x and z
        // are compared, and a patch that merely touches the road is marked too.
        box.min.set(t.root->bounds.min.x + (a2 / n) * size, 0.0f, t.root->bounds.min.z + (n - 1 - a2 % n) * size);
        box.max.set(box.min.x + size, 0.0f, box.min.z + size);
        if (box.min.x <= x1 && box.max.x >= x0 && box.min.z <= halfWidth && box.max.z >= -halfWidth)
            t.patches[a2].road = &way;
    }
    return piece;
}

void place(D3D::Device::SwapChain* view, const vec3d& position, const vec3d& direction, const vec3d& up,
           float viewDistance, int side)
{
    Camera& camera = view->camera;
    camera.position = position;
    camera.viewDistance = viewDistance;
    // The square is stored separately, so both must change together.
    camera.viewDistanceSquared = viewDistance * viewDistance;
    camera.setOrientation(&direction, up);
    camera.update();
    const D3DPRESENT_PARAMETERS& p = view->presentParameters();
    camera.updateProjection(side > 0 ? Resolution(side, side)
                                     : Resolution(static_cast<int>(p.BackBufferWidth), static_cast<int>(p.BackBufferHeight)));
    view->makeCurrent();
}

Water::Area* makeWaterArea(float x0, float z0, float x1, float z1, float level)
{
    Water::Area* area = new Water::Area();
    area->box.min.set(x0, level - 10.0f, z0);
    area->box.max.set(x1, level + 10.0f, z1);
    area->box.updateCenter();
    area->box.updateRadius();
    area->level = level;
    // The corners go round the square, so the triangles 0, 1, 2 and 0, 2, 3 share the diagonal
    // from (x0, z0) to (x1, z1).
    const vec2d corners[4] = {vec2d(x0, z0), vec2d(x1, z0), vec2d(x1, z1), vec2d(x0, z1)};
    for (int i = 0; i < 4; ++i)
        *area->points.at(i) = corners[i];
    area->pointCount = 4;
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        *area->indices.at(i) = triangles[i];
    area->indexCount = 6;
    return area;
}

// Sets only the fields named here; the rest of the physics keeps what the caller had.
void setWaves(Water::Area::Physics& p, int n)
{
    p.macroCells = n;
    p.k1 = 3;
    p.k2 = 2;
    p.k3 = 4;
    p.k4 = 32;
    p.k5 = 2;
    p.randomShift = 4;
    // The simulated and the flat buffer are set alike, each with room for four windows.
    p.simulated.window = p.flat.window = 1024;
    p.simulated.capacity = p.flat.capacity = 4096;
    p.lightingScale = 1.0f;
    p.lightingOffset = 128.0f;
    p.colourAlphaScale = 1.0f;
    p.distanceFactor = 1e-6f;
    p.farThreshold = 1e8f;
}

} // namespace TestTerrain
