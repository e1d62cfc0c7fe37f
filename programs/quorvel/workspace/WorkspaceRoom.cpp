// What a drag asks of the workspace, and the stand-in placement of new icons.
#include "workspace/Workspace.h"

#include "workspace/Icon.h"

#include <stdlib.h>

class Workspace::StandInPlacement : public QVEntity::Placement
{
public:
    explicit StandInPlacement(Workspace& owner) : workspace(owner) {}

    // Cells of about 1 x 1 over the floor, column by column, each from max y down; the last
    // cell takes every further object.
    vec3d nextGridCell() override
    {
        const bbox3d& inner = workspace.surface.getInnerBox();
        const float width = inner.max.x - inner.min.x, depth = inner.max.y - inner.min.y;
        const int columns = int(width) > 0 ? int(width) : 1;
        const int rows = int(depth) > 0 ? int(depth) : 1;
        int cell = workspace.gridCount++;
        if (cell >= columns * rows)
            cell = columns * rows - 1;
        const float cellX = width / float(columns), cellY = depth / float(rows);
        const int column = cell / rows, row = cell % rows;
        return vec3d(float(column) * cellX + inner.min.x + cellX / 2.0f,
                     inner.max.y - float(row) * cellY - cellY / 2.0f, inner.max.z);
    }

    // Above the taken-in point, every further object 0.22 higher and up to half a unit aside.
    vec3d nextStackPosition() override
    {
        const vec3d& point = workspace.surface.takenInPoint;
        const int count = ++workspace.stackCount;
        float rx = 0.0f, ry = 0.0f;
        if (count != 1) {
            rx = float(rand()) / 32767.0f - 0.5f;
            ry = float(rand()) / 32767.0f - 0.5f;
        }
        return vec3d(point.x - rx, point.y - ry, point.z - float(count - 1) * 0.22f);
    }

private:
    Workspace& workspace;
};

void Workspace::mouseRay(vec3d& origin, vec3d& direction)
{
    origin = rayOrigin;
    direction = rayDirection;
}

float Workspace::floorZ()
{
    return surface.getInnerBox().max.z;
}

void Workspace::dropCandidates(std::vector<QVEntity*>& out)
{
    for (QVEntity* object : icons)
        if (object->isIcon() && !object->isGrabbed() && !object->isPinned())
            out.push_back(object);
}

int Workspace::dropKindOf(QVEntity* target)
{
    return target && target->isIcon() ? static_cast<Icon*>(target)->dropKind(nullptr, nullptr) : 0;
}

void Workspace::dropOn(QVEntity*, int)
{
    // The jobs that carry the icons into a folder, and the opening with a program, come with
    // the icon's own operations.
}

void Workspace::startPlacement()
{
    if (!placement)
        placement = new StandInPlacement(*this);
    QVEntity::placement = placement;
    QVEntity::roomBox = surface.getInnerBox();
    QVEntity::shadowReceiver = &surface;
    GrabEntity::state.room = this;
}

void Workspace::stopPlacement()
{
    if (QVEntity::placement == placement)
        QVEntity::placement = nullptr;
    if (QVEntity::shadowReceiver == &surface)
        QVEntity::shadowReceiver = nullptr;
    if (GrabEntity::state.room == this)
        GrabEntity::state.room = nullptr;
    delete placement;
    placement = nullptr;
}
