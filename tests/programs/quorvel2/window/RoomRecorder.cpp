// The recording room of the window tests.
#include "WindowFixture.h"

#include <cstdio>

// Records the calls a window makes to its room as lines of text, in the order they arrive, so that
// a test can compare whole sequences. It installs itself as the window's room hooks for its
// lifetime and puts the previous ones back at the end, so nested recorders must be destroyed in
// reverse order.
RoomRecorder::RoomRecorder() : faceCost(0), previous(Window::roomHooks)
{
    Window::roomHooks = this;
}

RoomRecorder::~RoomRecorder()
{
    Window::roomHooks = previous;
}

void RoomRecorder::render(Room*, bool full, bool shadows)
{
    char text[32];
    // Both flags are written as 0 or 1: a full render without shadows reads "render 1 0".
    snprintf(text, sizeof(text), "render %d %d", full ? 1 : 0, shadows ? 1 : 0);
    calls.push_back(text);
}

void RoomRecorder::renderEnvMapFace(Room*, D3D::Device::SwapChain*)
{
    calls.push_back("face");
    // Moves the test clock on, so that drawing a face seems to take faceCost.
    TestClock::now += faceCost;
}

void RoomRecorder::setPhysicsMode(Room*, int mode)
{
    calls.push_back("physics " + std::to_string(mode));
}

void RoomRecorder::relayout(Room*)
{
    calls.push_back("relayout");
}

void RoomRecorder::adaptAspect(Room*, float aspect)
{
    char text[32];
    // Rounded to three decimals, so 16:9 reads "aspect 1.778".
    snprintf(text, sizeof(text), "aspect %.3f", aspect);
    calls.push_back(text);
}

void RoomRecorder::meshDeviceLost(Room*)
{
    calls.push_back("mesh lost");
}

void RoomRecorder::meshDeviceRestored(Room*)
{
    calls.push_back("mesh restored");
}

void RoomRecorder::updateCamera(Room*)
{
    calls.push_back("camera");
}

void RoomRecorder::updateFrame(Room*)
{
    calls.push_back("room frame");
}

void RoomRecorder::showLensFlare(Room*, bool on)
{
    calls.push_back(on ? "flare on" : "flare off");
}

std::vector<std::string> RoomRecorder::take()
{
    // The swap leaves calls empty, so the next take() returns only what came after this one.
    std::vector<std::string> result;
    result.swap(calls);
    return result;
}

std::vector<std::string> RoomRecorder::only(const std::vector<std::string>& calls, const std::string& prefix)
{
    std::vector<std::string> result;
    // The prefix "mesh" keeps "mesh lost" and "mesh restored"; an empty prefix keeps everything.
    for (const std::string& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0)
            result.push_back(call);
    return result;
}
