// The least room: its key, its rest clock and its colour.
#include "workspace/Workspace.h"

#include "platform/Registry.h"
#include "render/Device.h"

#include <mmsystem.h>

Workspace::Workspace()
    : menuClicks(0), heldClicks(0), layoutSaves(0), frames(0), key(WinShell::openProgramKey(L"Quorvel", false, HKEY_CURRENT_USER)),
      firstRun(0), ready(0), lastMotion(motionClock())
{
    if (!key) {
        key = WinShell::openProgramKey(L"Quorvel", true, HKEY_CURRENT_USER);
        firstRun = 1;
    }
}

Workspace::~Workspace()
{
    WinShell::closeRegistryKey(key);
}

DWORD Workspace::motionClock()
{
    return timeGetTime();
}

bool Workspace::setup()
{
    ready = 1;
    lastMotion = motionClock();
    return true;
}

void Workspace::free()
{
    ready = 0;
}

int Workspace::updateFrame(int, DWORD)
{
    // Nothing of the least room moves: its rest clock runs from the set-up and the last click.
    ++frames;
    return 1;
}

void Workspace::rightClick(int held)
{
    if (held)
        ++heldClicks;
    else
        ++menuClicks;
}

void Workspace::saveLayout()
{
    ++layoutSaves;
}

void Workspace::renderBegin()
{
    D3D::Device* device = D3D::getDevice();
    if (device && device->d3dDevice)
        device->d3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, roomColour, 1.0f, 0);
}
