// The least room: its key, its rest clock, its colour and the look it holds.
#include "workspace/Workspace.h"

#include "core/FileArray.h"
#include "core/FileSystem.h"
#include "platform/Registry.h"
#include "render/Device.h"

#include <mmsystem.h>

int Workspace::Selection::type = 0;
int Workspace::TakenInPoint::x = 70;
int Workspace::TakenInPoint::y = 65;

Workspace::Surface::Surface()
    : material(0), faceTiling{1, 1, 1, 1, 1, 1}, faceFilesChanged(0), reflection(19), shadow(1), cornerLighting(75),
      takenInLight(0)
{
}

void Workspace::Surface::setMaterial(int index, int force)
{
    if (index == material && !force)
        return;
    material = index;
}

void Workspace::Surface::setFaceFile(int face, const String& file)
{
    if (face >= 0 && face < faceCount)
        faceFiles[face] = file;
}

void Workspace::Surface::setFaceTiling(int face, int count)
{
    if (face >= 0 && face < faceCount)
        faceTiling[face] = count;
}

bool Workspace::Surface::hasAllFaceFiles() const
{
    if (material != 8)
        return false;
    for (const String& file : faceFiles)
        if (file.isEmpty())
            return false;
    return true;
}

void Workspace::Surface::setCornerLighting(int percent, int)
{
    cornerLighting = percent;
}

Workspace::Workspace()
    : menuClicks(0), heldClicks(0), layoutSaves(0), frames(0), refreshes(0), snapshotLoads(0), lightColour(0xFFFFFFFFu), lightIntensity(70),
      lightMode(1), lightAngles{30, 45}, key(WinShell::openProgramKey(L"Quorvel", false, HKEY_CURRENT_USER)),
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

void Workspace::setLightColour(uint32_t colour, int intensity, int)
{
    lightColour = colour;
    lightIntensity = intensity;
}

void Workspace::setLightDirection(int mode, const uint16_t* angles, int)
{
    if (mode < 0 || mode > 3)
        return;
    lightMode = mode;
    if (mode == 3 && angles) {
        lightAngles[0] = angles[0];
        lightAngles[1] = angles[1];
    }
}

bool Workspace::saveSnapshot(const String& path)
{
    // The least room holds no icons: the version and a count of 0.
    static const uint8_t bytes[8] = {'v', '1', '.', '0', 0, 0, 0, 0};
    FileArray file(16);
    return file.write(bytes, sizeof bytes) == int32_t(sizeof bytes) && file.saveToFile(path);
}

int Workspace::loadSnapshot(const String& path)
{
    FileInterface* file = FileSystem::open(path, false, true, true);
    const bool opened = file->isOpen();
    file->close();
    if (!opened)
        return 0;
    ++snapshotLoads;
    lastMotion = motionClock();
    return 1;
}

void Workspace::renderBegin()
{
    D3D::Device* device = D3D::getDevice();
    if (device && device->d3dDevice)
        device->d3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, roomColour, 1.0f, 0);
}
