// The radio station list as the shell drives it: nothing to fetch here.
#pragma once

class StationsManager
{
public:
    // Per-frame work.
    void update() {}
};

extern StationsManager* stationsManager;
