// Finding a decoration's tray by its function kind.
#include "rooms/RoomTray.h"

#include "decorations/DecoFunctions.h"
#include "decorations/Decoration.h"
#include "decorations/FunctionManager.h"

RoomTray* RoomTray::of(Decoration* decoration)
{
    FuncInstInterface* found =
        decoration ? decoration->getFunctions().findInstance(FunctionManager::kindBit(FunctionManager::Kind::Tray))
                   : nullptr;
    // The tray kind's instances are trays.
    return static_cast<RoomTray*>(found);
}
