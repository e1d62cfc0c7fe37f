// What a drag and the taken-in point ask of the workspace.
#include "workspace/Workspace.h"

#include "workspace/Icon.h"

#include "render/Device.h"

#include <stdlib.h>

// Answers what dragging and dropping need to know about the room, and carries out the drops.
// startPlacement publishes this workspace through static pointers that the objects, jobs and grabs
// share, and stopPlacement withdraws them. A drag takes its targets from dropCandidates, has them
// classified by dropKindOf, and hands the chosen one with its kind to dropOn. The context point is
// kept as a ray of its own, so later mouse movement does not change it.
void Workspace::mouseRay(vec3d& origin, vec3d& direction)
{
    origin = rayOrigin;
    direction = rayDirection;
}

// The floor is the face with the largest z, so points above it have smaller z values.
float Workspace::floorZ()
{
    return surface.getInnerBox().max.z;
}

// On false, both outputs keep the caller's values.
bool Workspace::wastebasketPlace(vec3d& position, float& height)
{
    if (!wastebasket || wastebasket->hidden)
        return false;
    position = vec3d(wastebasket->worldMatrix.m41, wastebasket->worldMatrix.m42, wastebasket->worldMatrix.m43);
    height = wastebasket->worldBox.max.z - wastebasket->worldBox.min.z;
    return true;
}

// Appends to the list without emptying it. Grabbed icons are left out, so an icon being dragged is
// not offered as its own target.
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

void Workspace::dropOn(QVEntity* target, int kind)
{
    // The selected icons fly into a folder, or a program starts with their quoted paths.
    if (!target || !target->isIcon())
        return;
    // The kind came from an earlier query, so the target is asked again, this time also for the
    // program's item list.
    if (kind == 2) {
        ItemIDList program;
        if (static_cast<Icon*>(target)->dropKind(&program, nullptr) != 2 || program.isEmpty())
            return;
        program.open(programArguments(target), false);
        return;
    }
    if (kind != 1)
        return;
    const String folder = static_cast<Icon*>(target)->getPath();
    if (folder.isEmpty())
        return;
    std::vector<QVEntity*> selection;
    for (QVEntity* object : icons)
        if (object != target && object->isIcon() && object->isSelected() && object->getJob())
            selection.push_back(object);
    // The axes are normalised because a world matrix can carry a scale as well as a rotation.
    const matrix3d& m = target->worldMatrix;
    const vec3d destination(m.m41, m.m42, m.m43);
    vec3d normal = m.getRow(3), up = m.getRow(2);
    normal.normalize();
    up.normalize();
    for (QVEntity* object : selection)
        object->getJob()->start(&selection, destination, normal, up, 0, 0, nullptr, 7, vec3d(), 1, 0.0001f, 0, 1,
                                folder);
    lastMotion = motionClock();
}

// Two selected files give "C:\a.txt" "C:\b c.txt" with a space after each closing quote. The
// target is skipped, so the program does not receive its own path.
String Workspace::programArguments(QVEntity* target) const
{
    String arguments;
    for (QVEntity* object : icons) {
        if (object == target || !object->isIcon() || !object->isSelected())
            continue;
        const String file = static_cast<Icon*>(object)->getPath();
        if (!file.isEmpty())
            arguments = arguments.concatChar(L'"').concatString(file).concatText(L"\" ");
    }
    return arguments;
}

void Workspace::tickObjects()
{
    // An object may leave the list while it ticks (a shell change): a copy is walked.
    const std::vector<QVEntity*> objects(icons);
    for (QVEntity* object : objects)
        object->tick();
    // The flag is cleared before the refresh, so a request raised during it survives until the
    // next tick.
    if (Job::refreshRequested) {
        Job::refreshRequested = 0;
        refresh(true);
    }
}

void Workspace::realignFixations()
{
    for (QVEntity* object : icons)
        if (Fixation* fixation = object->getFixation())
            fixation->realign();
}

void Workspace::startPlacement()
{
    TakenInPoint& point = TakenInPoint::instance();
    point.setRoom(this);
    QVEntity::placement = &point;
    Job::batch = this;
    QVEntity::roomBox = surface.getInnerBox();
    QVEntity::shadowReceiver = &surface;
    GrabEntity::state.room = this;
}

// The static pointers are cleared only while they still refer to this workspace, so one that has
// taken them over keeps them. The point's room is reset in any case.
void Workspace::stopPlacement()
{
    TakenInPoint& point = TakenInPoint::instance();
    if (QVEntity::placement == &point)
        QVEntity::placement = nullptr;
    point.setRoom(nullptr);
    if (Job::batch == this)
        Job::batch = nullptr;
    if (QVEntity::shadowReceiver == &surface)
        QVEntity::shadowReceiver = nullptr;
    if (GrabEntity::state.room == this)
        GrabEntity::state.room = nullptr;
}

void Workspace::storeContextPoint(int x, int y)
{
    D3D::Device* device = D3D::getDevice();
    D3D::Device::SwapChain* view = device ? device->getMainSwapChain() : nullptr;
    // Without a view no pixel can be turned into a ray, so the current mouse ray stands in.
    if (!view) {
        contextOrigin = rayOrigin;
        contextDirection = rayDirection;
        hasContextRay = 1;
        return;
    }
    const D3D::Device::SwapChain::RenderTarget& target = view->currentTarget();
    contextDirection.setPickDirectionFromPixel(x, y, target.width, target.height, view->camera.projection,
                                               view->camera.view);
    contextOrigin = view->camera.position;
    hasContextRay = 1;
}

bool Workspace::contextRay(vec3d& origin, vec3d& direction)
{
    if (!hasContextRay)
        return false;
    origin = contextOrigin;
    direction = contextDirection;
    return true;
}

bool Workspace::hitSide(const vec3d& origin, const vec3d& direction, vec3d& hit, int& side)
{
    return surface.hitTest(origin, direction, &hit, nullptr, nullptr, &side, nullptr);
}

vec3d Workspace::keepInside(const bbox3d& box)
{
    return surface.keepInside(box, 0, 0);
}

// Only the translation is replaced in the body's transform, so the object keeps its orientation.
// The body is stopped after the move, and the object is synchronised last, from the new place.
void Workspace::putBack(QVEntity* object, bool random)
{
    if (!object || !object->physics)
        return;
    const vec3d position = TakenInPoint::instance().nextDropPosition(random);
    matrix3d m;
    object->physics->getTransform(m);
    m.m41 = position.x;
    m.m42 = position.y;
    m.m43 = position.z;
    object->physics->setActive(true);
    object->physics->setTransform(m);
    object->physics->stop();
    object->physics->wake();
    object->physics->forceSync = 1;
    object->physics->syncFromBody();
}
