// The design manager as the shell drives it: no designs here.
#pragma once

class Design
{
public:
    // Scans the design folders and loads the design packages.
    void loadDesigns() {}
};

extern Design* design;
