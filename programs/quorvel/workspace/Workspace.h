// The previous desktop's one room, in its least form: the program's registry key with the
// first-run flag, set-up and tear-down, the frame with its rest clock, the mouse handlers and
// a room drawn in one colour.
#pragma once

#include "render/SwapChain.h"

#include <windows.h>

#include <stdint.h>

class Workspace : public D3D::Device::SwapChainInterface
{
public:
    // The room's colour (A8R8G8B8).
    static const uint32_t roomColour = 0xFF3A5F7Fu;
    // The room rests this long after its set-up or a click before the loop may go idle.
    static const DWORD restDelay = 1500;

    // Opens HKEY_CURRENT_USER\Software\Quorvel, or creates it and notes the first run.
    Workspace();
    ~Workspace() override;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    HKEY getKey() const { return key; }
    // The key was created by this run.
    bool isFirstRun() const { return firstRun != 0; }

    // Ready to draw; false when it could not be set up.
    bool setup();
    // Nothing drawn any more.
    void free();
    // One frame (physics: with physics and animation). 0 ends the program's loop.
    int updateFrame(int physics, DWORD now);
    // restDelay has passed since the last frame with physics.
    bool isAtRest(DWORD now) const { return int32_t(now - lastMotion) >= int32_t(restDelay); }
    // Set up and not freed.
    bool isReady() const { return ready != 0; }
    bool hasRoomSurface() const { return ready != 0; }
    // Nothing is held by the mouse, no work runs, no area is drawn.
    bool isHeldAndMoved() const { return false; }
    bool hasWork() const { return false; }
    bool isAreaBeingDrawn() const { return false; }

    // The right button's click: a short one opens the context menu, a held one runs the held
    // action.
    void rightClick(int held);
    void rightButtonDown() {}
    void rightButtonUp() {}
    void leftButtonDown() { lastMotion = motionClock(); }
    void leftButtonUp() {}
    void leftDoubleClick() {}
    // The layout written to the registry.
    void saveLayout();

    // The room's colour cleared into the target.
    void renderBegin() override;

    // What the mouse handlers saw (the tests read them).
    int menuClicks;
    int heldClicks;
    int layoutSaves;
    int frames;

private:
    static DWORD motionClock();

    HKEY key;
    int firstRun;
    int ready;
    DWORD lastMotion;
};
