// The desk objects' share of the workspace's layout.
#include "deskobjects/DeskObjectsLayout.h"

#include "deskobjects/Decoration.h"
#include "deskobjects/Wastebasket.h"

// Passes the workspace's save and snapshot calls on to the decorations and the wastebasket.
void DeskObjectsLayout::save()
{
    if (recordsLoaded && Decoration::key)
        Decoration::saveAll();
    if (wastebasket)
        wastebasket->writeLayout();
}

bool DeskObjectsLayout::writeSnapshot(FileInterface& file)
{
    // No wastebasket counts as a successful write, while readSnapshot answers false without one.
    return !wastebasket || wastebasket->writeToSnapshot(file);
}

bool DeskObjectsLayout::readSnapshot(FileInterface& file)
{
    return wastebasket && wastebasket->readFromSnapshot(file);
}
