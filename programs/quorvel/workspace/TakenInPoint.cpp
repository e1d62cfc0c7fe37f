// The floor grid, the stack at the taken-in point and the drop point under the cursor.
#include "workspace/TakenInPoint.h"

#include <stdlib.h>

// Picks positions for new objects from three sources: grid cells, the stack at a fixed point and a
// drop point under the cursor. A new room box or cell size recomputes the grid and then the point.
// For a drop, the request comes first, computeDropPoint then fills the place, and the next stack
// placement consumes the request; without a request computeDropPoint does nothing.
const float TakenInPoint::pointHeight = 6.5f;
const float TakenInPoint::stackStep = 0.22f;

TakenInPoint& TakenInPoint::instance()
{
    static TakenInPoint one;
    return one;
}

TakenInPoint::TakenInPoint()
    : columns(1), rows(1), cell{0, 0}, wantedCell{1.0f, 1.0f}, actualCell{1.0f, 1.0f}, stackCount(0),
      dropRequested(0), percent{70, 65}, room(nullptr)
{
}

void TakenInPoint::setRoomBox(const bbox3d& box)
{
    roomBox = box;
    recomputeGrid();
}

void TakenInPoint::setCellSize(float x, float y)
{
    wantedCell[0] = x;
    wantedCell[1] = y;
    recomputeGrid();
}

void TakenInPoint::recomputeGrid()
{
    const float sizeX = roomBox.max.x - roomBox.min.x, sizeY = roomBox.max.y - roomBox.min.y;
    // A room smaller than one cell still has that one cell.
    columns = wantedCell[0] > 0.0f ? int32_t(sizeX / wantedCell[0]) : 1;
    rows = wantedCell[1] > 0.0f ? int32_t(sizeY / wantedCell[1]) : 1;
    if (columns < 1)
        columns = 1;
    if (rows < 1)
        rows = 1;
    // The cells stretch to fill the floor: 10 units with a wanted size of 3 give 3 columns of
    // 3.33.
    actualCell[0] = sizeX / float(columns);
    actualCell[1] = sizeY / float(rows);
    if (cell[0] >= columns || cell[1] >= rows) {
        cell[0] = columns - 1;
        cell[1] = rows - 1;
    }
    setPoint(percent[0], percent[1]);
}

void TakenInPoint::setPoint(int percentX, int percentY)
{
    percent[0] = percentX;
    percent[1] = percentY;
    const float margin = 0.5f;
    const float sizeX = roomBox.max.x - roomBox.min.x, sizeY = roomBox.max.y - roomBox.min.y;
    // For x from -10 to 10 and 70 percent this is 19 * 0.7 - 10 + 0.5 = 3.8.
    point.x = (sizeX - 2.0f * margin) * float(percentX) * 0.01f + roomBox.min.x + margin;
    point.y = (sizeY - 2.0f * margin) * float(percentY) * 0.01f + roomBox.min.y + margin;
    point.z = pointHeight;
}

void TakenInPoint::restartGrid()
{
    cell[0] = 0;
    cell[1] = 0;
}

void TakenInPoint::computeDropPoint(const vec3d& halfSize)
{
    if (!dropRequested)
        return;
    // Without the floor under the cursor the drop starts at the regular point, not at an
    // earlier drop's place.
    dropPoint = point;
    if (!room)
        return;
    vec3d origin, direction, hit;
    int side = -1;
    if (!room->contextRay(origin, direction) || !room->hitSide(origin, direction, hit, side) || side != 4)
        return;
    // z grows downwards, so this lifts the box's centre 2 above the floor.
    hit.z -= 2.0f;
    bbox3d box;
    box.min = vec3d(hit.x - halfSize.x, hit.y - halfSize.y, hit.z - halfSize.z);
    box.max = vec3d(hit.x + halfSize.x, hit.y + halfSize.y, hit.z + halfSize.z);
    // The centre has to follow the new corners, as keepInside returns a moved centre.
    box.updateCenter();
    dropPoint = room->keepInside(box);
}

void TakenInPoint::computeDropPoint(QVEntity& object)
{
    if (!dropRequested)
        return;
    // An object without a main piece counts as a cube of side 1. Aspect stretches x and y but not
    // z.
    vec3d half(0.5f, 0.5f, 0.5f);
    if (object.mainPiece) {
        const vec3d& size = object.mainPiece->size;
        half = vec3d(size.x * object.scale * object.aspect[0] * 0.5f, size.y * object.scale * object.aspect[1] * 0.5f,
                     size.z * object.scale * 0.5f);
    }
    computeDropPoint(half);
}

vec3d TakenInPoint::cellPosition(int column, int row)
{
    // This branch is not a plain query: it raises the stack count and can use up a drop request.
    if (column == -1 && row == -1)
        return nextDropPosition(true);
    return vec3d(float(column) * actualCell[0] + roomBox.min.x + actualCell[0] / 2.0f,
                 roomBox.max.y - float(row) * actualCell[1] - actualCell[1] / 2.0f, roomBox.max.z);
}

vec3d TakenInPoint::nextGridPosition()
{
    const vec3d position = cellPosition(cell[0], cell[1]);
    // In a 2 by 2 grid the cells come as (0,0), (0,1), (1,0), (1,1), and then (1,1) again and
    // again.
    if (++cell[1] >= rows) {
        ++cell[0];
        cell[1] = 0;
    }
    if (cell[0] >= columns) {
        cell[0] = columns - 1;
        cell[1] = rows - 1;
    }
    return position;
}

vec3d TakenInPoint::placementBase()
{
    if (dropRequested) {
        dropRequested = 0;
        return dropPoint;
    }
    return point;
}

vec3d TakenInPoint::nextDropPosition(bool random)
{
    // Counts from 1, so the first object sits exactly on the base; the third is 2 * 0.22 = 0.44
    // higher, which means a smaller z.
    const int count = ++stackCount;
    float rx = 0.0f, ry = 0.0f;
    if (random && count != 1) {
        // 32767 is the largest rand() value of the Windows C runtime, so the shift runs from -0.5
        // to 0.5.
        rx = float(rand()) / 32767.0f - 0.5f;
        ry = float(rand()) / 32767.0f - 0.5f;
    }
    const vec3d base = placementBase();
    return vec3d(base.x - rx, base.y - ry, base.z - float(count - 1) * stackStep);
}

vec3d TakenInPoint::linkPosition(int style)
{
    const bbox3d& box = QVEntity::roomBox;
    if (style == 0)
        return vec3d(-1.5f, box.max.y - 0.03f, 6.6f);
    if (style == 1)
        return vec3d(3.5f, box.max.y - 0.03f, 6.1f);
    return vec3d(box.max.x - 0.11f, 1.0f, box.max.z - 0.7f);
}

vec3d TakenInPoint::boardPosition()
{
    return vec3d(1.0f, QVEntity::roomBox.max.y - 0.03f, 5.82f);
}
