// Test tools of the window tests: the program's singletons over the desktop stand-in with two
// supplied monitors and a window on each, a recording room, a recording web popup and clock.
#pragma once

#include "shell/Window.h"

#include <windows.h>

#include <string>
#include <vector>

// The two supplied monitors: 400 x 300 each, side by side, a 20-pixel bar at the bottom.
extern const wchar_t* const firstMonitor;
extern const wchar_t* const secondMonitor;
// Fills the process-wide monitor list with the two monitors (only the first when onlyFirst).
void supplyMonitors(bool onlyFirst);

// The program windows made by the environment, on the first and the second monitor.
Window* firstWindow();
Window* secondWindow();

// A clock the test sets; Window::clock and WindowManager's clock read it.
struct TestClock
{
    static DWORD now;
    static DWORD read() { return now; }
};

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
