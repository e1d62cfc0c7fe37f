// The desk objects' share of the workspace's layout: their records and the wastebasket's place
// saved with the icons, and the wastebasket's block of a snapshot file.
#pragma once

#include "workspace/Workspace.h"

class Wastebasket;

class DeskObjectsLayout final : public Workspace::DeskLayout
{
public:
    // "DC Count" and "DC%03i" (once the records were loaded), "Wastebasket" and
    // "Wastebasket Size".
    void save() override;
    // The wastebasket's world matrix; nothing without a wastebasket.
    bool writeSnapshot(FileInterface& file) override;
    bool readSnapshot(FileInterface& file) override;

    // The room's wastebasket; null while there is none.
    Wastebasket* wastebasket = nullptr;
    // The records were loaded: before that a save would drop them.
    bool recordsLoaded = false;
};
