// The settings of a room as the shell uses them: the name of its window's monitor, saving.
#pragma once

#include "rooms/Room.h"

#include "core/String.h"

class Room::Settings
{
public:
    explicit Settings(const String& name) : windowName(name) {}

    // Writes the room file (nothing to write for an empty room).
    void save(int force);
    // Copies the room file into the backup folder.
    void backup();

    // The monitor's device name.
    String windowName;
};
