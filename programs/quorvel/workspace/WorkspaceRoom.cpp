// What a drag asks of the workspace, and the stand-in placement of new icons.
#include "workspace/Workspace.h"

#include "workspace/Icon.h"

class Workspace::StandInPlacement : public QVEntity::Placement
{
public:
    explicit StandInPlacement(Workspace& owner) : workspace(owner) {}

    vec3d nextGridCell() override
    {
        const bbox3d& inner = workspace.surface.getInnerBox();
        int columns = int(inner.max.x - inner.min.x) - 1;
        if (columns < 1)
            columns = 1;
        const int cell = workspace.gridCount++;
        return vec3d(inner.min.x + 1.0f + float(cell % columns), inner.min.y + 1.0f + float(cell / columns),
                     inner.max.z - 0.5f);
    }

    vec3d nextStackPosition() override
    {
        const vec3d& point = workspace.surface.takenInPoint;
        return vec3d(point.x, point.y, point.z - 0.5f - 0.22f * float(workspace.stackCount++));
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
