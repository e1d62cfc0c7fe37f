// A placed accumulation: its contents filter, its area in the world and taking icons out.
#include "functions/AccumulationInstance.h"

#include "decorations/Decoration.h"
#include "decorations/DecorationWindow.h"
#include "items/IconManagerIcon.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"

#include <new>

namespace {

// Ties a decoration's area to the icons of the room it stands in: an icon belongs to the area
// while its pile is this decoration. Opening the contents passes this object along with the room's
// folder, and accepts() and appliesToFolder() decide by that pile link and that folder what
// belongs there. takeOut() places the icons' bodies anew and clears the link.
IconManager* iconsOf(Decoration* decoration)
{
    Room* room = decoration ? decoration->getRoom() : nullptr;
    return room ? room->getIconManager() : nullptr;
}

} // namespace

DecoManager::Functions::Accumulation::Instance*
DecoManager::Functions::Accumulation::Instance::create(Accumulation& definition, Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, decoration);
}

DecoManager::Functions::Accumulation::Instance::Instance(Accumulation& owner, Decoration* body)
    : definition(owner), decoration(body)
{
}

bool DecoManager::Functions::Accumulation::Instance::onClick(EntityManager::SubEntity*, Window*)
{
    openContents();
    return true;
}

void DecoManager::Functions::Accumulation::Instance::openContents()
{
    IconManager* icons = iconsOf(decoration);
    // A manager is found only through a decoration, so this test also covers the null decoration.
    if (icons)
        decoration->openVirtualSpace(icons->getFolderId(), this, nullptr);
}

bool DecoManager::Functions::Accumulation::Instance::accepts(const ItemIDList& item, void*)
{
    IconManager* icons = iconsOf(decoration);
    // Without an icon manager the loop ends at once and the answer is false. The id alone is not
    // enough, as the same folder also has icons outside this pile.
    for (int i = 0; icons && i < icons->getItemCount(); ++i) {
        IconManager::Icon* icon = static_cast<IconManager::Icon*>(icons->getItems()[i]);
        if (icon->getPile() == decoration && ItemIDList::isEqual(icon->getId(), item))
            return true;
    }
    return false;
}

bool DecoManager::Functions::Accumulation::Instance::appliesToFolder(const FolderManager& folder)
{
    IconManager* icons = iconsOf(decoration);
    return icons && ItemIDList::isEqual(folder.getFolderId(), icons->getFolderId());
}

void DecoManager::Functions::Accumulation::Instance::getWorldBox(OrientedBox& out) const
{
    if (decoration)
        definition.areaBox.transform(out, decoration->worldMatrix);
    else
        out = definition.areaBox;
}

int DecoManager::Functions::Accumulation::Instance::takeOut(const ItemIDList* items, int count, void*)
{
    Room* room = decoration ? decoration->getRoom() : nullptr;
    IconManager* icons = iconsOf(decoration);
    if (!room || !icons)
        return 1;
    // Stays suspended for the whole loop; a return added before the matching call below would
    // leave it so.
    room->getEntityManager()->suspendDefaultTray(true);
    for (int i = 0; i < icons->getItemCount(); ++i) {
        IconManager::Icon* icon = static_cast<IconManager::Icon*>(icons->getItems()[i]);
        Decoration* body = icon->getDecoration();
        // Icons of other piles, icons without a body and icons not listed keep their place.
        if (icon->getPile() != decoration || !body || !icon->isAmong(items, count))
            continue;
        body->place(false);
        icon->setPile(nullptr);
    }
    room->getEntityManager()->suspendDefaultTray(false);
    // Comes after the loop, when the icons taken out no longer have this decoration as their pile.
    decoration->getVirtualSpace().reload();
    if (DecorationWindow* window = DecorationWindow::get(room->getWindow()))
        window->clearPlaceAtCursor();
    return 1;
}
