// The window's mouse on the room's objects through the grab controller.
#include "items/RoomGrab.h"

#include "items/FolderRoom.h"
#include "items/IconManagerIcon.h"
#include "items/ItemHost.h"

#include "decorations/DecoPackage.h"
#include "decorations/DecoFunctions.h"
#include "decorations/Decoration.h"
#include "decorations/FunctionManager.h"
#include "scene/Entity.h"
#include "scene/SubEntity.h"
#include "base/GlobalSettings.h"
#include "render/SwapChain.h"

namespace {

// The margin and the height of a translating grab of icons.
const float dragMargin = 0.05f;
const float translatingIconHeight = 0.6f;
// How far from the held icon a folder or program icon takes a drop.
const float dropDistance = 0.5f;

} // namespace

RoomGrab::RoomGrab(FolderRoom* owner) : room(owner) {}

// press() hands this object to the grab controller as its scene, so the controller has to drop
// that pointer before the object is gone. The controller itself may be null.
RoomGrab::~RoomGrab()
{
    if (grab)
        grab->forgetScene(this);
}

// The hit owner is an untyped address. Each object is cast to the same Entity base before
// comparing, because the address of a base part can differ from that of the object. The address is
// only compared, never read through, so one that matches no object of the room simply gives null.
BaseEntity* RoomGrab::entityOf(const void* hitOwner)
{
    for (SCList<BaseEntity>::Node* n = room->getObjects()->getHead(); n; n = n->next)
        if (static_cast<const EntityManager::Entity*>(n->element) == hitOwner)
            return n->element;
    return nullptr;
}

// Chooses the grab mode for press(): true leads to mode 0, false to mode 1. A missing decoration,
// translate box or view counts as false, so mode 1 is the fallback.
bool RoomGrab::translatesAt(Decoration* decoration, const vec3d& hitPoint)
{
    const FuncInstInterface* box =
        decoration ? decoration->getFunctions().findInstance(FunctionManager::kindBit(DecoManager::Functions::Kind::TranslateBox)) : nullptr;
    FolderWindow* window = FolderManager::windowShowing(room);
    D3D::Device::SwapChain* view = window ? window->getView() : nullptr;
    if (!box || !view)
        return false;
    return box->hitsPick(view->camera.position, hitPoint);
}

// All refusals come before the first change, so a false return leaves selection and grab as they
// were. After that the selection is settled, the controller begins with the pressed object, and
// the remaining selected icons are grabbed.
bool RoomGrab::press(const void* hitOwner, const vec3d& hitPoint)
{
    if (!grab || !room)
        return false;
    // With Shift the press scales the object instead (the decoration's own rule).
    if (GetKeyState(VK_SHIFT) < 0)
        return false;
    BaseEntity* object = entityOf(hitOwner);
    if (!object || !object->isMovable() || !object->getBody())
        return false;
    Decoration* decoration = static_cast<Decoration*>(object);
    if (decoration->isGrabRefused())
        return false;
    FolderManager::Item* item = FolderManager::Item::of(decoration->getItem());
    IconManager* icons = room->getIconManager();
    // Pressing an unselected icon makes it the whole selection, so that icons selected earlier do
    // not swing along. Pressing one that is already selected keeps the group together.
    if (item && !item->isSelected() && icons) {
        icons->unselectAll();
        item->setSelected(true, true);
    }
    grab->begin(this, object, hitPoint, translatesAt(decoration, hitPoint) ? 0 : 1);
    object->grab();
    // The other selected icons swing along in their arrangement.
    if (item && icons) {
        for (int i = 0; i < icons->getItemCount(); ++i) {
            IconManager::Icon* icon = static_cast<IconManager::Icon*>(icons->getItems()[i]);
            Decoration* body = icon->getDecoration();
            // The pressed decoration is left out because it was grabbed above.
            if (icon->isSelected() && body && body != decoration)
                body->grab();
        }
    }
    return true;
}

// The controller drops only an object held in this room, but the room's objects are let go in
// either case. The drop comes first, while the objects are still grabbed.
void RoomGrab::release()
{
    if (!grab || !room)
        return;
    if (grab->isHoldingIn(room))
        grab->drop();
    room->releaseAllObjects();
}

// Moves every grabbed object one frame along, measures the tallest of them, and only then lets the
// controller drag with that height.
void RoomGrab::frameUpdate()
{
    if (!grab || !grab->isHoldingIn(room))
        return;
    const bbox3d& box = getRoomBox();
    float height = 0.0f;
    bool icons = false;
    for (SCList<BaseEntity>::Node* n = room->getObjects()->getHead(); n; n = n->next) {
        BaseEntity* object = n->element;
        if (!object->isGrabbed())
            continue;
        // Must precede getBounds, so that the height is taken from the object as it stands in this
        // frame.
        object->follow(box);
        bbox3d bounds;
        object->getBounds(bounds);
        if (bounds.max.z - bounds.min.z > height)
            height = bounds.max.z - bounds.min.z;
        icons = icons || object->hasItem();
    }
    // One grabbed icon is enough for the fixed height to replace the measured one in mode 0.
    // Objects 0.4 and 0.9 high give 0.9 in mode 1, but 0.6 here when one of them has an item.
    if (grab->getMode() == 0 && icons)
        height = translatingIconHeight;
    grab->drag(dragMargin, height);
}

bool RoomGrab::getCursor(Grab::Cursor& cursor)
{
    // The window's cursor record, refreshed at the start of its frame.
    FolderWindow* window = FolderManager::windowShowing(room);
    D3D::Device::SwapChain* view = window ? window->getView() : nullptr;
    // Set before the view is checked, so that the early return still reports the cursor as
    // outside; the other fields are then left unwritten.
    cursor.overWindow = 0;
    if (!view)
        return false;
    const ::Cursor& state = *window->getCursor(false);
    cursor.overWindow = state.overWindow ? 1 : 0;
    cursor.dragStarted = window->isDragging() ? 1 : 0;
    cursor.rayStart = view->camera.position;
    cursor.rayDirection = state.pickDirection;
    return cursor.overWindow != 0;
}

const bbox3d& RoomGrab::getRoomBox()
{
    return room->getRoomBox();
}

float RoomGrab::getFloorZ()
{
    // The floor is the room box's largest z (-z is up).
    return getRoomBox().max.z;
}

// Collects the bounds of the objects that can lift others: the package must ask for it, the object
// must not be pinned and it must have a body. The held object is left out, since it would
// otherwise be lifted by itself.
int RoomGrab::getLifters(const Grab::Interface* held, DynArray<bbox3d>& boxes)
{
    int count = 0;
    for (SCList<BaseEntity>::Node* n = room->getObjects()->getHead(); n; n = n->next) {
        Decoration* object = static_cast<Decoration*>(n->element);
        if (static_cast<const Grab::Interface*>(object) == held || !object->getDecoPackage())
            continue;
        if (!object->getDecoPackage()->getFunctions().AutoLiftObjs || object->getFunctions().getPin())
            continue;
        if (!object->getBody() || !object->getBody()->hasBody())
            continue;
        // Icons lift nothing, except the system items.
        FolderManager::Item* item = FolderManager::Item::of(object->getItem());
        if (item && !item->isSystemItem())
            continue;
        bbox3d* slot = boxes.at(count);
        // If the array cannot grow, the boxes gathered so far are still returned.
        if (!slot)
            break;
        object->getBounds(*slot);
        ++count;
    }
    return count;
}

// Only a held icon that is not a system item can find a target, and only while the throwIntoFolder
// setting is on. The returned body is what dropOnto() later receives.
Grab::Interface* RoomGrab::findDropTarget(Grab::Interface* held)
{
    Decoration* decoration = static_cast<Decoration*>(static_cast<BaseEntity*>(held));
    FolderManager::Item* item = FolderManager::Item::of(decoration->getItem());
    IconManager* icons = room->getIconManager();
    if (!item || !icons || item->isSystemItem() || !globalSettings || !globalSettings->throwIntoFolder)
        return nullptr;
    bbox3d box;
    decoration->getBounds(box);
    // Only x and y count, so the height at which the icon is carried does not affect the choice. A
    // box from (1, 2) to (3, 3) searches around (2, 2.5).
    vec2d centre(0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y));
    IconManager::Icon* target = icons->findNearestIcon(centre, static_cast<IconManager::Icon*>(item), dropDistance);
    Decoration* body = target ? target->getDecoration() : nullptr;
    // The recycle bin's basket takes what is let go over it itself (its glow is the sign): as a
    // drop target its glow would end at the release before the basket saw the drop.
    if (body && body->hasFunction(FunctionManager::kindBit(DecoManager::Functions::RecycleBin)))
        return nullptr;
    return body;
}

// The whole selection is dropped, not just the held icon; press() has made sure that the held icon
// belongs to it.
void RoomGrab::dropOnto(Grab::Interface* target)
{
    Decoration* decoration = static_cast<Decoration*>(static_cast<BaseEntity*>(target));
    IconManager* icons = room->getIconManager();
    if (icons && decoration->getItem())
        icons->dropSelectedOn(FolderManager::Item::of(decoration->getItem()));
}

void RoomGrab::showGrabCursor()
{
    ItemHost::instance->setCursor(3);
}

void hoverUnderCursor(Window* programWindow)
{
    if (!grab)
        return;
    // Cleared before any check, so that every early return leaves no object hovered.
    grab->setHovered(nullptr);
    FolderWindow* window = programWindow ? ItemHost::instance->folderSideOf(programWindow) : nullptr;
    FolderRoom* room = window ? window->getRoom() : nullptr;
    D3D::Device::SwapChain* view = window ? window->getView() : nullptr;
    const ::Cursor* pointer = window ? window->getCursor(false) : nullptr;
    if (!room || !view || !pointer)
        return;
    IconManager* icons = room->getIconManager();
    const ::Cursor& cursor = *pointer;
    bool free = !window->isLeftButtonDown() && globalSettings && globalSettings->dynMouseCursor && cursor.overWindow;
    // The input handlers are asked only when the other conditions hold, because an offer lets them
    // act on the hover. When one takes it, the room's objects hear nothing.
    if (free)
        free = !window->offerHover();
    if (!free) {
        window->hideTooltip(icons);
        return;
    }
    const vec3d& eye = view->camera.position;
    // The far end of the pick lies viewDistance along the cursor's direction from the eye: at
    // distance 100, eye (0, 0, -2) and direction (0, 1, 0) give (0, 100, -2).
    vec3d end;
    vec3d::scaled(end, cursor.pickDirection, view->camera.viewDistance);
    end.addAssign(eye);
    // The object under the cursor hears the hover.
    const void* owner = nullptr;
    // A hit ends the function, so the cursor shape and the help tooltip below are only for empty
    // places. If the hit entity is not one of the room's objects, nothing is hovered and the
    // tooltip is hidden.
    if (window->pickObject(eye, end, owner)) {
        if (SCList<BaseEntity>* objects = room->getObjects())
            for (SCList<BaseEntity>::Node* n = objects->getHead(); n; n = n->next)
                if (static_cast<const EntityManager::Entity*>(n->element) == owner)
                    grab->setHovered(n->element);
        Decoration* decoration = static_cast<Decoration*>(grab->getHovered());
        // Over a tray the tooltip is left as it is; over anything else it goes.
        if (!decoration || !decoration->hasFunction(FunctionManager::kindBit(DecoManager::Functions::Tray)))
            window->hideTooltip(icons);
        return;
    }
    bool selected = false, moving = false;
    for (int i = 0; icons && i < icons->getItemCount(); ++i) {
        IconManager::Icon* icon = static_cast<IconManager::Icon*>(icons->getItems()[i]);
        if (!icon->isSelected())
            continue;
        selected = true;
        Decoration* body = icon->getDecoration();
        // One selected icon with an active task is enough to hold the help tooltip back.
        moving = moving || (body && body->getFunctions().getTask() && body->getFunctions().getTask()->isActive());
    }
    window->hideCursorTooltip(nullptr);
    const int surface = room->surfaceAlong(eye, cursor.pickDirection);
    // globalSettings needs no check here, since a null one has already ended the function through
    // free.
    if (selected && !moving && globalSettings->beginnerHelpTooltips)
        window->showTooltip(icons);
    else
        window->hideTooltip(icons);
    // Cursor 7 needs a selection, Shift held down and a surface other than 4, the floor in the
    // raster's numbering; otherwise the arrow is restored.
    ItemHost::instance->setCursor(surface != 4 && GetKeyState(VK_SHIFT) < 0 && selected ? 7 : 1);
}
