// The previous desktop's one room, in its least form: the program's registry key with the
// first-run flag, set-up and tear-down, the frame with its rest clock and physics, the mouse
// handlers, and the room surface with a stand-in for the user camera.
#pragma once

#include "core/String.h"
#include "core/Timer.h"
#include "render/SwapChain.h"

#include <windows.h>

#include <stdint.h>

class QVCamera;

class Workspace : public D3D::Device::SwapChainInterface
{
public:
    // The room: its faces, look, lights, slabs and geometry (workspace/Surface.h).
    class Surface;

    // The selection's drawing kind: 0 lasso, 1 box.
    struct Selection
    {
        static int type;
        static void setType(int kind) { type = kind; }
        static int getType() { return type; }
    };

    // Where new objects arrive on the floor, in percent of its usable width and depth.
    struct TakenInPoint
    {
        static int x;
        static int y;
        static void setPosition(int percentX, int percentY)
        {
            x = percentX;
            y = percentY;
        }
    };

    // The colour cleared behind the room (A8R8G8B8).
    static const uint32_t roomColour = 0xFF000000u;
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

    // Ready to draw; false when it could not be set up. The room is built in the device's main
    // view, whose physics starts with the room's gravity.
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
    // A snapshot file: "v1.0", the icon count and the icons' layout records. False when it
    // could not be written.
    bool saveSnapshot(const String& path);
    // The layout of a snapshot file taken over; 0 when it cannot be opened.
    int loadSnapshot(const String& path);
    // The desktop folder's items read again (F5).
    void refresh() { ++refreshes; }
    // The light's colour (A8R8G8B8) and its second colour at intensity percent.
    void setLightColour(uint32_t colour, int intensity, int quiet);
    // Mode 0 to 2: the fixed directions; 3: the two angles (horizontal, vertical; degrees),
    // kept without them.
    void setLightDirection(int mode, const uint16_t* angles, int quiet);

    // The room drawn behind everything, with its mirror and lights.
    void renderBegin() override;
    // The room rebuilt for the view's new shape (a window's new size resets the device).
    void afterReset() override;

    // What the mouse handlers saw (the tests read them).
    int menuClicks;
    int heldClicks;
    int layoutSaves;
    int frames;
    int refreshes;
    int snapshotLoads;
    Surface& surface;
    uint32_t lightColour;
    int lightIntensity;
    int lightMode;
    uint16_t lightAngles[2];

    // The engine's frame timer: the frame factor of every eased motion and fade.
    Timer frameTimer;

    // ---- The user camera (the main object's): one step of its flight each frame.
    QVCamera* camera;
    // The camera stands at its target with its flight complete.
    int cameraAtRest;
    void advanceCamera();
    // The camera flies or its panel is shown (the panel's widgets want frames).
    bool isCameraBusy() const;

private:
    static DWORD motionClock();
    // The surface's taken-in point from the percentages of TakenInPoint.
    void placeTakenInPoint();

    HKEY key;
    int firstRun;
    int ready;
    DWORD lastMotion;
};

#include "workspace/Surface.h"
