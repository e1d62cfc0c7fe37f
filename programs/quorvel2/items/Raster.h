// The placement grid of a room: its four walls and floor cut into equal cells, which cells are
// free (not covered by an object and in view), and where the next objects should go.
#pragma once

#include "core/ArrayHeap.h"
#include "core/BoundingBox.h"
#include "core/DynArray.h"
#include "core/Matrix.h"

#include <stdint.h>

// Surfaces are numbered in the room mesh's box-face order: 0 +x, 1 -x, 2 +y, 3 -y, 4 floor.
// The ceiling (5) has no cells.
class Raster
{
public:
    enum eState : uint8_t { stateFree = 0, stateTaken = 1 };

    // What the raster reads of its room: the walls, the window's view, the style packages
    // and the room's objects. The room provides it.
    class Interface
    {
    public:
        virtual ~Interface() {}
        // A wall's placement frame (box-face order): axis signs and origin as (u, v, normal),
        // the extent along u and v.
        virtual vec3d getWallAxes(int surface) = 0;
        virtual vec3d getWallOrigin(int surface) = 0;
        virtual vec2d getWallSize(int surface) = 0;
        // The view-projection matrix of the window's render view; null without one.
        virtual const matrix3d* getViewProjection() = 0;
        // The bounds of the file and of the folder style package, each turned by its package's
        // placement matrix; false when either package is missing.
        virtual bool getStyleBounds(bbox3d& file, bbox3d& folder) = 0;
        // The world bounds of the room's objects in list order into out[0..count-1], leaving
        // out selected objects and objects that stand for icons when asked.
        virtual void collectBounds(bool skipSelected, bool skipIcons, DynArray<bbox3d>& out, int& count) = 0;
    };

    // A candidate cell while searching.
    struct Field
    {
        int32_t cellIndex;
        int32_t i, j;
        float distance;
    };

    struct Surface
    {
        int32_t countU = 0, countV = 0;
        float cellU = 0.0f, cellV = 0.0f;
        // Cell (i, j) at i x countV + j.
        ArrayHeap<eState> states;
        int32_t surfaceIndex = 0;
    };

    static constexpr int kAllSurfaces = 7;

    // source: the room's side (Interface).
    explicit Raster(Interface* source);
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;

    // With a view: a new cell size, every surface laid out and updated.
    void rebuild();
    // The cell size from the larger of the two style packages, grown for the largest icon
    // scale; (0, 0) without both packages or without a view.
    vec2d computeCellSize();
    void update() { update(false, false, kAllSurfaces); }
    // The states of one surface (all with kAllSurfaces): cells out of view and cells under
    // objects are taken.
    void update(bool skipSelected, bool skipIcons, int surface);
    // The first free cell in index order: its centre into point, taken when asked; 1, or 0
    // when none is free.
    int firstFreeCell(int surface, vec3d& point, bool take);
    // The free cell nearest the point within the surface plane; 1, or 0 when none is free.
    int nearestFreeCell(int surface, const vec3d& point, vec3d& out, bool take);
    // Up to maxCount free cells nearest the point, in reading order (rows along v, then u),
    // into out[0..count-1]; the count. 0 for the ceiling or a surface without cells.
    int nearestFreeCells(int surface, const vec3d& point, int maxCount, DynArray<vec3d>& out);
    int freeCellCount(int surface) const;
    // Where the next object goes once the surface has no free cell: its cells in index order
    // again, one layer higher each round (layer from 1). 0 when the surface has no cells.
    int nextStackedCell(int surface, vec3d& point, int& layer);
    // The floor under a floor cell's centre, or the top (least z) of the highest object whose
    // bounds reach over that cell: where an object stacked on the cell lies. supported (when
    // given) tells whether that top bears the cell's centre: the floor, or a highest object
    // whose bounds hold the centre; an object reaching over a corner of the cell does not.
    float floorStackTop(const vec3d& cellCentre, bool* supported = nullptr);
    // The next floor cell (nextStackedCell's order) whose stack top bears an object at its
    // centre: its centre into point, floorStackTop into top; cells whose top would tip the
    // object over are passed. When no cell bears one, the first cell tried. 0 without cells.
    int nextFloorStack(vec3d& point, float& top);
    // The inclusive cell range a box covers on a surface; 0 when the box does not rest on it
    // (its facing side more than 0.1 from the plane) or the surface has no cells.
    int getFootprint(int surface, const bbox3d& box, intvec2d& first, intvec2d& last) const;

    void setPlacementMatrix(const matrix3d& m) { placementMatrix = m; }
    const matrix3d& getPlacementMatrix() const { return placementMatrix; }
    static float getLayoutMaxScale() { return 1.2975f; }
    const vec2d& getCellSize() const { return cellSize; }
    const Surface& getSurface(int surface) const { return surfaces[surface]; }

private:
    void layOut(Surface& surface);
    void updateSurface(Surface& surface, const DynArray<bbox3d>& bounds, int boundsCount);
    // The 3D centre of cell (i, j).
    vec3d cellCentre(const Surface& surface, int i, int j) const;
    // The surface's (u, v) of a point.
    vec2d planeCoordinates(int surface, const vec3d& point) const;
    bool isValid(int surface) const { return surface >= 0 && surface < 5; }

    Interface* source;
    matrix3d placementMatrix;
    vec2d cellSize;
    Surface surfaces[5];
    // Objects placed by nextStackedCell since the last layout.
    int32_t stackedCount = 0;
};
