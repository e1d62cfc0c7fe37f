// The virtual space's drops and paste: a tray's or pile's space moves its items between trays,
// piles and the room instead of moving files.
#include "items/VirtualSpace.h"

#include "items/FolderRoom.h"
#include "items/IconManagerIcon.h"

#include "core/ArrayHeap.h"
#include "platform/Clipboard.h"
#include "platform/DialogMenu.h"

// A null filter means a plain folder, whose files the base moves. Otherwise the drop target
// decides: the room takes the items out of filterValue, another space pulls them in through
// takeFrom, and no target puts them into this tray's own slot. A target of another kind changes
// nothing, yet the result is still true.
bool VirtualSpace::moveItems(Array<ItemIDList>& ids, Array<String>& targets, const ItemIDList& parent)
{
    if (!filter)
        return FolderManager::moveItems(ids, targets, parent);
    FolderManager* target = getDropTarget();
    if (target && target->isRoomFolder()) {
        filter->takeOut(ids.getData(), ids.getCount(), filterValue);
    } else if (target && target->isVirtualSpace()) {
        if (!isSameFolder(*target))
            return FolderManager::moveItems(ids, targets, parent);
        static_cast<VirtualSpace*>(target)->takeFrom(*this, ids);
        // takeFrom has reloaded the receiving space; this one has to refresh its own list.
        reload();
    } else if (!target && filter->isTray() && filterValue) {
        filter->dropInto(ids.getData(), ids.getCount(), filterValue);
        reload();
    }
    VirtualSpaceManager::link->forgetSelection(manager->getWindow());
    return true;
}

// Reassigns room icons, not files: an icon moves when its id is in ids and it still sits in the
// source's slot or pile. Nothing changes unless the receiver is a tray.
void VirtualSpace::takeFrom(const VirtualSpace& source, Array<ItemIDList>& ids)
{
    IconManager* icons = getRoom() ? getRoom()->getIconManager() : nullptr;
    if (!filter || !filter->isTray() || !source.filter || !icons)
        return;
    const bool fromTray = source.filter->isTray();
    Decoration* pile = source.filter->isAccumulation() ? source.filter->getDecoration() : nullptr;
    for (int i = 0; i < icons->getItemCount(); ++i) {
        IconManager::Icon* icon = IconManager::Icon::of(icons->getItems()[i]);
        if (!icon || !icon->isAmong(ids.getData(), ids.getCount()))
            continue;
        if (fromTray && icon->getTraySlot() == source.filterValue) {
            icon->setTraySlot(static_cast<EntityManager::SubEntity*>(filterValue), IconManager::PlaceAnywhere);
        } else if (pile && icon->getPile() == pile) {
            // The icon leaves its pile before it takes the slot, so it is not held by both.
            icon->setPile(nullptr);
            icon->setTraySlot(static_cast<EntityManager::SubEntity*>(filterValue), IconManager::PlaceAnywhere);
        }
    }
    reload();
    if (fromTray)
        VirtualSpaceManager::link->deleteEmptyPiles(manager->getWindow());
}

void VirtualSpace::runCommand(int commandId)
{
    const bool paste = commandId == DialogMenu::pasteKey || commandId == commandPaste;
    if (paste && filter && filter->isTray() && filterValue) {
        const int effect = Clipboard::readDropEffect();
        // -1 has every bit set and would pass the move test, so it is ruled out first. A copy goes
        // on to the base.
        if (effect != -1 && (effect & DROPEFFECT_MOVE)) {
            ArrayHeap<ItemIDList> ids;
            Clipboard::readShellItems(ids);
            filter->dropInto(ids.getData(), ids.getCount(), filterValue);
            reload();
            return;
        }
    }
    FolderManager::runCommand(commandId);
}
