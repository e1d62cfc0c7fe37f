// Test tools of the window tests: the program's windows over the desktop stand-in (two
// supplied monitors, a window on each, the test clock) and a recording room.
#pragma once

#include "ProgramWindows.h"

#include "shell/Window.h"

#include <windows.h>

#include <string>
#include <vector>

// Records the room calls of the frame as text: "render 1 1", "overlay" ... in order.
class RoomRecorder : public Window::RoomHooks
{
public:
    RoomRecorder();
    ~RoomRecorder() override;
    void render(Room* room, bool full, bool shadows) override;
    void renderEnvMapFace(Room* room, D3D::Device::SwapChain* view) override;
    void setPhysicsMode(Room* room, int mode) override;
    void adaptAspect(Room* room, float aspect) override;
    void relayout(Room* room) override;
    void meshDeviceLost(Room* room) override;
    void meshDeviceRestored(Room* room) override;
    void updateCamera(Room* room) override;
    void updateFrame(Room* room) override;
    void showLensFlare(Room* room, bool on) override;

    // The calls so far, then cleared.
    std::vector<std::string> take();
    // Only the calls that start with prefix.
    static std::vector<std::string> only(const std::vector<std::string>& calls, const std::string& prefix);

    std::vector<std::string> calls;
    // Milliseconds the test clock moves on while an environment-map face draws.
    DWORD faceCost;

private:
    Window::RoomHooks* previous;
};
