// Where new objects enter the room: a cell of a floor grid, a stack above the taken-in point
// (a user setting in percent of the floor), or the floor under the cursor where a menu was
// opened or files were dropped. One instance for the process.
#pragma once

#include "workspace/QVEntity.h"

#include "core/BoundingBox.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <stdint.h>

class TakenInPoint : public QVEntity::Placement
{
public:
    // What the drop point needs of the room: the floor met by a ray, and a box pushed back
    // inside the walls.
    class Room
    {
    public:
        virtual ~Room() {}
        // The ray from the camera through the last context point; false without a camera.
        virtual bool contextRay(vec3d& origin, vec3d& direction) = 0;
        // The nearest side met along the ray from inside: its number (4 the floor) and point.
        virtual bool hitSide(const vec3d& origin, const vec3d& direction, vec3d& hit, int& side) = 0;
        // The box's centre moved so that the box lies inside the room.
        virtual vec3d keepInside(const bbox3d& box) = 0;
    };

    static TakenInPoint& instance();

    TakenInPoint();

    // The room's box (z down: the floor is max z); the grid and the point follow it.
    void setRoomBox(const bbox3d& box);
    const bbox3d& getRoomBox() const { return roomBox; }
    void setRoom(Room* room) { this->room = room; }
    // Stores the wanted cell size and recomputes the grid.
    void setCellSize(float x, float y);
    // Columns and rows from the floor and the wanted cell size, then the point again from the
    // stored percentages.
    void recomputeGrid();
    // The point at these percentages of the floor, 0.5 inside the walls, at z 6.5.
    void setPoint(int percentX, int percentY);
    void restartGrid();
    void restartStack() { stackCount = 0; }
    // The next placement starts at the drop point.
    void requestDrop() { dropRequested = 1; }
    bool isDropRequested() const { return dropRequested != 0; }
    // While a drop is requested: the floor under the context point, 2 up, with a box of
    // halfSize around it kept inside the room; the regular point when the ray misses the floor.
    void computeDropPoint(const vec3d& halfSize);
    // The current cell's position; then the next cell (column by column, each from max y
    // down); the last cell keeps every further object.
    vec3d nextGridPosition();
    // Cell (-1, -1): a stacking position with randomness.
    vec3d cellPosition(int column, int row);
    // The drop point once when one was requested (the request cleared), else the point.
    vec3d placementBase();
    // The base lifted 0.22 for every earlier object of the stack; from the second object on
    // moved by up to 0.5 in x and y when random.
    vec3d nextDropPosition(bool random);

    // ---- QVEntity::Placement
    void computeDropPoint(QVEntity& object) override;
    vec3d nextGridCell() override { return nextGridPosition(); }
    vec3d nextStackPosition() override { return nextDropPosition(true); }
    matrix3d storedMatrix() override { return stored; }
    // The web-link panels' presets (0 the web page, 1 the clips, 2 the side wall) and the
    // picture board's, on the walls of the room's box (QVEntity::roomBox).
    vec3d linkPosition(int style) override;
    vec3d boardPosition() override;

    vec3d point;
    vec3d dropPoint;
    int32_t columns;
    int32_t rows;
    int32_t cell[2];
    float wantedCell[2];
    float actualCell[2];
    int32_t stackCount;
    int32_t dropRequested;
    matrix3d stored;
    // The "TakenInPoint" setting.
    int32_t percent[2];

    static const float pointHeight;
    static const float stackStep;

private:
    bbox3d roomBox;
    Room* room;
};
