// The room's host the quorvel tests and the icon-frame benchmark give a workspace of their
// own: no system icons, no themes, throws go into folders, the loop never wakes; a test
// overrides what it watches.
#pragma once

#include "workspace/Workspace.h"

struct QuietWorkspaceHost : Workspace::Host
{
    void systemIcons(int32_t out[8]) override
    {
        for (int i = 0; i < 8; ++i)
            out[i] = 0;
    }
    bool rereadSystemIcons() override { return false; }
    bool takeTheme(const String&) override { return false; }
    String themesFolder() override { return String(); }
    bool throwsIntoFolders() override { return true; }
    void setCursor(int) override {}
    void wakeLoop() override {}
    bool loopIsActive() override { return false; }
};
