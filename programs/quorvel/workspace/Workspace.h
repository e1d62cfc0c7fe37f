// The previous desktop's one room, in its least form: the program's registry key with the
// first-run flag, set-up and tear-down, the frame with its rest clock, the mouse handlers, a
// room drawn in one colour, and the look the settings and the theme hand it (held, not drawn).
#pragma once

#include "core/String.h"
#include "render/SwapChain.h"

#include <windows.h>

#include <stdint.h>

class Workspace : public D3D::Device::SwapChainInterface
{
public:
    // The room's six faces (0 right wall, 1 left wall, 2 back wall, 3 front wall, 4 floor,
    // 5 ceiling), their material and pictures, the reflection, shadows and lights.
    class Surface
    {
    public:
        static const int faceCount = 6;

        Surface();

        // Index 0 to 8 (8: the user's pictures); nothing when unchanged and force is 0.
        void setMaterial(int index, int force);
        int getMaterial() const { return material; }
        void setFaceFile(int face, const String& file);
        const String& getFaceFile(int face) const { return faceFiles[face]; }
        void setFaceTiling(int face, int count);
        int getFaceTiling(int face) const { return faceTiling[face]; }
        // Material 8 and no empty picture file.
        bool hasAllFaceFiles() const;
        // The user's pictures are read again at the next draw.
        void markFaceFilesChanged() { faceFilesChanged = 1; }
        void setReflection(int percent) { reflection = percent; }
        int getReflection() const { return reflection; }
        void setShadow(int value) { shadow = value; }
        void setCornerLighting(int percent, int force);
        void setTakenInLight(int on) { takenInLight = on; }

        int material;
        String faceFiles[faceCount];
        int faceTiling[faceCount];
        int faceFilesChanged;
        int reflection;
        int shadow;
        int cornerLighting;
        int takenInLight;
    };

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

    // The room's colour cleared into the target.
    void renderBegin() override;

    // What the mouse handlers saw (the tests read them).
    int menuClicks;
    int heldClicks;
    int layoutSaves;
    int frames;
    int refreshes;
    int snapshotLoads;
    Surface surface;
    uint32_t lightColour;
    int lightIntensity;
    int lightMode;
    uint16_t lightAngles[2];

private:
    static DWORD motionClock();

    HKEY key;
    int firstRun;
    int ready;
    DWORD lastMotion;
};
