// The decoration manager as the shell drives it: no decorations here.
#pragma once

class DecoManager
{
public:
    // Scans the decoration folder and loads the decoration packages.
    void loadDecorations() {}
};

extern DecoManager* decoManager;
