// The placement grid of a room: cell layout, the free and taken states, and the cell queries.
#include "items/Raster.h"


#include <algorithm>
#include <math.h>

namespace {

// The world axes that carry u, v and the surface normal, per surface (box-face order).
const int kAxes[6][3] = {{1, 2, 0}, {1, 2, 0}, {0, 2, 1}, {0, 2, 1}, {0, 1, 2}, {0, 1, 2}};
// The room's object bounds are collected in steps this large: a thousand icons take two growths,
// not sixty copies of the growing list (each stacked icon reads them all).
const int boundsStep = 512;

// An axis other than 0 or 1 reads z, so this relies on the axis numbers 0 to 2 that kAxes holds.
float component(const vec3d& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

// The source is only pointed to, so it must outlive the raster. Each surface keeps its own index
// because layOut, cellCentre and updateSurface get the Surface alone and need the number to ask
// the source for its frame. Until rebuild() has run with a view, no surface has cells and the
// queries return 0.
Raster::Raster(Interface* rasterSource) : source(rasterSource)
{
    for (int i = 0; i < 5; ++i)
        surfaces[i].surfaceIndex = i;
}

void Raster::rebuild()
{
    // Without a view the former layout, states and stacking count all stay as they were.
    if (!source->getViewProjection())
        return;
    // Must come before the loop, because layOut divides every wall by this size.
    cellSize = computeCellSize();
    for (Surface& surface : surfaces)
        layOut(surface);
    // The count is turned into a cell by the number of cells, so a count from the former layout
    // would point at unrelated cells and layers.
    stackedCount = 0;
}

vec2d Raster::computeCellSize()
{
    bbox3d file, folder;
    if (!source->getViewProjection() || !source->getStyleBounds(file, folder))
        return vec2d();
    const float grow = 1.5475f;
    // Width and depth may come from different packages, so that both kinds of icon fit one cell.
    // File 1.0 wide and folder 1.2 wide give 1.2 * 1.5475 = 1.857.
    const float width = std::max(file.getSizeX(), folder.getSizeX()) * grow;
    const float depth = std::max(file.getSizeY(), folder.getSizeY()) * grow + 0.2f;
    return vec2d(width, depth);
}

void Raster::layOut(Surface& surface)
{
    const vec2d extent = source->getWallSize(surface.surfaceIndex);
    // Cleared first, so that a wall smaller than one cell ends up without cells instead of keeping
    // its old ones.
    surface.countU = surface.countV = 0;
    surface.cellU = surface.cellV = 0.0f;
    // A zero cell size (a style package missing) leaves the surface without cells.
    if (cellSize.x > 0.0f && cellSize.y > 0.0f) {
        // Only whole cells count, and the cells are then stretched to fill the wall without a
        // rest. An extent of 10 with a cell size of 1.857 gives 5.38, hence 5 cells of 2.0 each.
        const int u = int(extent.x / cellSize.x);
        const int v = int(extent.y / cellSize.y);
        if (u > 0 && v > 0) {
            surface.countU = u;
            surface.countV = v;
            surface.cellU = extent.x / float(u);
            surface.cellV = extent.y / float(v);
        }
    }
    // Also needed when the surface has no cells, since the update resizes the state array to the
    // new counts.
    update(false, false, surface.surfaceIndex);
}

void Raster::update(bool skipSelected, bool skipIcons, int surface)
{
    // The objects are collected once and shared by the surfaces updated in this call.
    DynArray<bbox3d> bounds(boundsStep);
    int boundsCount = 0;
    source->collectBounds(skipSelected, skipIcons, bounds, boundsCount);
    for (Surface& s : surfaces)
        if (surface == kAllSurfaces || s.surfaceIndex == surface)
            updateSurface(s, bounds, boundsCount);
}

// Works in two passes: the view alone decides each cell first, then the objects turn cells to
// taken. The second pass never frees a cell, so the order of the boxes does not matter. Earlier
// marks made by a query's take are lost here unless an object now covers the cell.
void Raster::updateSurface(Surface& surface, const DynArray<bbox3d>& bounds, int boundsCount)
{
    const int cells = surface.countU * surface.countV;
    if (!surface.states.resize(cells) || cells == 0)
        return;
    const matrix3d* viewProjection = source->getViewProjection();
    for (int i = 0; i < surface.countU; ++i)
        for (int j = 0; j < surface.countV; ++j) {
            // Taken is the starting point, so without a view no cell is offered.
            eState state = stateTaken;
            if (viewProjection) {
                vec3d p = cellCentre(surface, i, j);
                p.project(*viewProjection);
                // The projected centre alone decides, with the picture spanning 0 to 1 both ways;
                // a cell whose centre is just outside is taken even if part of it shows.
                if (p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f && p.z >= 0.0f)
                    state = stateFree;
            }
            *surface.states.at(i * surface.countV + j) = state;
        }
    for (int k = 0; k < boundsCount; ++k) {
        intvec2d first, last;
        if (!getFootprint(surface.surfaceIndex, bounds.getData()[k], first, last))
            continue;
        for (int i = first.x; i <= last.x; ++i)
            for (int j = first.y; j <= last.y; ++j)
                *surface.states.at(i * surface.countV + j) = stateTaken;
    }
}

// The sign gives the direction in which cells count along a world axis. With origin 5, sign -1 and
// cell size 2, cell 1 is centred at (2 + 1) * -1 + 5 = 2. The origin is stored as (u, v, normal),
// so origin.z is the plane's position on the normal axis, which is world x for surfaces 0 and 1.
vec3d Raster::cellCentre(const Surface& surface, int i, int j) const
{
    const vec3d origin = source->getWallOrigin(surface.surfaceIndex);
    const vec3d signs = source->getWallAxes(surface.surfaceIndex);
    const float u = (i * surface.cellU + surface.cellU * 0.5f) * signs.x + origin.x;
    const float v = (j * surface.cellV + surface.cellV * 0.5f) * signs.y + origin.y;
    vec3d point;
    const int* axes = kAxes[surface.surfaceIndex];
    *vec3dComponent(point, axes[0]) = u;
    *vec3dComponent(point, axes[1]) = v;
    *vec3dComponent(point, axes[2]) = origin.z;
    return point;
}

vec2d Raster::planeCoordinates(int surface, const vec3d& point) const
{
    return vec2d(component(point, kAxes[surface][0]), component(point, kAxes[surface][1]));
}

int Raster::getFootprint(int surface, const bbox3d& box, intvec2d& first, intvec2d& last) const
{
    if (!isValid(surface) || surfaces[surface].countU == 0)
        return 0;
    const Surface& s = surfaces[surface];
    const vec3d origin = source->getWallOrigin(surface);
    const vec3d signs = source->getWallAxes(surface);
    const vec2d extent = source->getWallSize(surface);
    const int* axes = kAxes[surface];

    // With a negative normal sign the room lies on the smaller side of the plane, so the box
    // touches it with its max side.
    const float facing = signs.z < 0.0f ? component(box.max, axes[2]) : component(box.min, axes[2]);
    if (fabsf(facing - origin.z) > 0.1f)
        return 0;

    const float originUV[2] = {origin.x, origin.y};
    const float signUV[2] = {signs.x, signs.y};
    const float extentUV[2] = {extent.x, extent.y};
    const int counts[2] = {s.countU, s.countV};
    int cellStart[2], cellEnd[2];
    for (int k = 0; k < 2; ++k) {
        // Each end is drawn in by 0.15, so that a slight overlap does not take the neighbouring
        // cell. On a wall of 10 with 5 cells, a box from 1.9 to 4.1 becomes 2.05 to 3.95 and
        // covers cell 1 only, not 0 to 2.
        float start = component(box.min, axes[k]) + 0.15f;
        float end = component(box.max, axes[k]) - 0.15f;
        // On an axis that counts backwards the larger coordinate belongs to the lower cell.
        if (signUV[k] < 0.0f)
            std::swap(start, end);
        const float ends[2] = {start, end};
        int* cells[2] = {&cellStart[k], &cellEnd[k]};
        for (int e = 0; e < 2; ++e) {
            // The clamp keeps boxes that reach past the wall inside the grid; updateSurface
            // indexes the states with these numbers unchecked.
            const int cell = int(counts[k] * ((ends[e] - originUV[k]) * signUV[k] / extentUV[k]));
            *cells[e] = std::min(std::max(cell, 0), counts[k] - 1);
        }
    }
    first = intvec2d(cellStart[0], cellStart[1]);
    last = intvec2d(cellEnd[0], cellEnd[1]);
    return 1;
}

int Raster::firstFreeCell(int surface, vec3d& point, bool take)
{
    if (!isValid(surface))
        return 0;
    Surface& s = surfaces[surface];
    const int cells = s.countU * s.countV;
    for (int index = 0; index < cells; ++index) {
        eState* state = s.states.at(index);
        if (*state != stateFree)
            continue;
        // Reverses i * countV + j: with countV 4, index 6 is cell (1, 2). A surface without cells
        // never gets here, so countV is not zero.
        point = cellCentre(s, index / s.countV, index % s.countV);
        // Without this mark the next call would return the same cell until an update finds an
        // object there.
        if (take)
            *state = stateTaken;
        return 1;
    }
    return 0;
}

// Neither reads nor changes the cell states. The running count is shared by all surfaces, so calls
// for different surfaces advance each other.
int Raster::nextStackedCell(int surface, vec3d& point, int& layer)
{
    if (!isValid(surface))
        return 0;
    const Surface& s = surfaces[surface];
    const int cells = s.countU * s.countV;
    if (cells <= 0)
        return 0;
    // With 12 cells and a count of 14, this is cell 2 on layer 2.
    const int index = stackedCount % cells;
    layer = stackedCount / cells + 1;
    ++stackedCount;
    point = cellCentre(s, index / s.countV, index % s.countV);
    return 1;
}

float Raster::floorStackTop(const vec3d& cellCentre, bool* supported)
{
    const Surface& s = surfaces[4];
    DynArray<bbox3d> bounds(boundsStep);
    int count = 0;
    source->collectBounds(false, false, bounds, count);
    // A box reaching over the cell by less than a hundredth of it does not count.
    const float halfU = s.cellU * 0.49f, halfV = s.cellV * 0.49f;
    // Up is -z, so the search starts at the floor and a smaller z is higher. An object's top is
    // therefore its box's min.z.
    float top = cellCentre.z;
    for (int k = 0; k < count; ++k) {
        const bbox3d& box = bounds.getData()[k];
        if (box.max.x <= cellCentre.x - halfU || box.min.x >= cellCentre.x + halfU ||
            box.max.y <= cellCentre.y - halfV || box.min.y >= cellCentre.y + halfV)
            continue;
        top = std::min(top, box.min.z);
    }
    if (supported) {
        // Something at the top holds the centre a tenth of a cell inside its bounds, so that
        // the object's weight lies over it.
        const float margin = 0.1f * std::min(s.cellU, s.cellV);
        // Boxes whose top lies within this distance of the highest one count as level with it, and
        // any of them may bear the centre. With cells of 2 by 3 the margin is 0.2, so a bearing
        // box must reach at least 0.2 past the centre on all four sides.
        const float level = 0.01f;
        *supported = top >= cellCentre.z;
        for (int k = 0; k < count && !*supported; ++k) {
            const bbox3d& box = bounds.getData()[k];
            *supported = box.min.z <= top + level && box.min.x <= cellCentre.x - margin &&
                         box.max.x >= cellCentre.x + margin && box.min.y <= cellCentre.y - margin &&
                         box.max.y >= cellCentre.y + margin;
        }
    }
    return top;
}

// Every try collects the room's objects anew through floorStackTop, so an object just placed
// raises its stack only once it is among them.
int Raster::nextFloorStack(vec3d& point, float& top)
{
    const Surface& s = surfaces[4];
    const int cells = s.countU * s.countV;
    if (cells <= 0)
        return 0;
    int layer = 0;
    // Each try advances the shared count; the start is kept to undo that when a whole round finds
    // nothing.
    const int32_t start = stackedCount;
    vec3d firstPoint;
    float firstTop = 0.0f;
    for (int tried = 0; tried < cells; ++tried) {
        if (!nextStackedCell(4, point, layer))
            return 0;
        bool supported = false;
        top = floorStackTop(point, &supported);
        // The count now stands just after this cell, so the next call continues there and the
        // cells passed over wait for the next round.
        if (supported)
            return 1;
        if (tried == 0)
            firstPoint = point, firstTop = top;
    }
    // None bears it: the first cell tried, and the next call goes on after it.
    stackedCount = start + 1;
    point = firstPoint;
    top = firstTop;
    return 1;
}

int Raster::nearestFreeCell(int surface, const vec3d& point, vec3d& out, bool take)
{
    if (!isValid(surface))
        return 0;
    Surface& s = surfaces[surface];
    const vec2d target = planeCoordinates(surface, point);
    int best = -1;
    float bestDistance = 0.0f;
    const int cells = s.countU * s.countV;
    for (int index = 0; index < cells; ++index) {
        if (*s.states.at(index) == stateTaken)
            continue;
        const vec3d centre = cellCentre(s, index / s.countV, index % s.countV);
        const float distance = planeCoordinates(surface, centre).distanceTo(target);
        // The strict comparison lets the lower index win between equally distant cells.
        if (best < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return 0;
    out = cellCentre(s, best / s.countV, best % s.countV);
    if (take)
        *s.states.at(best) = stateTaken;
    return 1;
}

// Sorts twice: by distance to choose the cells, then by position to order them. The chosen cells
// are not marked taken, so a repeated call returns the same ones until the states change.
int Raster::nearestFreeCells(int surface, const vec3d& point, int maxCount, DynArray<vec3d>& out)
{
    if (!isValid(surface) || maxCount < 1)
        return 0;
    Surface& s = surfaces[surface];
    const vec2d target = planeCoordinates(surface, point);
    const int cells = s.countU * s.countV;
    DynArray<Field> fields(64);
    if (cells > 0 && !fields.ensureSize(cells))
        return 0;
    int n = 0;
    for (int index = 0; index < cells; ++index) {
        if (*s.states.at(index) == stateTaken)
            continue;
        Field& f = fields.getData()[n++];
        f.cellIndex = index;
        f.i = index / s.countV;
        f.j = index % s.countV;
        f.distance = planeCoordinates(surface, cellCentre(s, f.i, f.j)).distanceTo(target);
    }
    Field* begin = fields.getData();
    // A strict order: equal distances keep index order.
    std::stable_sort(begin, begin + n, [](const Field& a, const Field& b) { return a.distance < b.distance; });
    const int kept = std::min(n, maxCount);
    const int rowLength = s.countU;
    // No two cells share a key, so a plain sort is enough here. With countU 5, cell (3, 0) has key
    // 3 and comes before cell (0, 1) with key 5.
    std::sort(begin, begin + kept,
              [rowLength](const Field& a, const Field& b) { return a.j * rowLength + a.i < b.j * rowLength + b.i; });
    int written = 0;
    for (; written < kept; ++written) {
        vec3d* slot = out.at(written);
        // When the output cannot grow, the points written so far stand and the count returned
        // covers just those.
        if (!slot)
            break;
        *slot = cellCentre(s, begin[written].i, begin[written].j);
    }
    return written;
}

int Raster::freeCellCount(int surface) const
{
    if (!isValid(surface))
        return 0;
    const Surface& s = surfaces[surface];
    int free = 0;
    for (int index = 0; index < s.countU * s.countV; ++index)
        if (*s.states.at(index) == stateFree)
            ++free;
    return free;
}
