// The camera pad: a floating panel over a window whose knob, three scroll bars and position
// buttons set the camera of the room shown there; two user positions are kept in the global
// settings.
#pragma once

#include "dialogs/Dialog.h"

#include "rooms/RoomCamera.h"

#include "core/ArrayHeap.h"
#include "core/Vector.h"
#include "platform/DialogBitmap.h"
#include "platform/DialogTemplate.h"

#include <windows.h>

#include <stdint.h>

class Window;

class Dialog::CameraControl : public Template
{
public:
    enum FadeState { shown = 0, fadingIn = 1, fadingOut = 2 };
    enum ControlId {
        defaultId = 30091,
        saveInId = 30099,
        userAId = 30097,
        userBId = 30098,
        closeId = 8,
        topBarId = 30100,
        rightBarId = 30101,
        bottomBarId = 30102
    };

    static const wchar_t className[];
    static constexpr int windowWidth = 348;
    static constexpr int windowHeight = 219;
    static constexpr int padX = 158;
    static constexpr int padY = 44;
    static constexpr int padSize = 155;
    static constexpr int padRadius = 77;
    static constexpr int knobRadius = 8;
    // Farthest distance of the knob from the centre (pad radius - knob radius - 1).
    static constexpr int knobRange = 68;
    static constexpr int valueScale = 81;
    static constexpr int shownAlpha = 190;
    static constexpr int alphaStep = 35;
    static constexpr UINT stepInterval = 25;

    // Whether the left mouse button is down (GetAsyncKeyState); tests replace it.
    static bool (*isButtonDown)();

    CameraControl();
    // A window still alive goes first (the cursor clip with it).
    ~CameraControl() override;

    // Over the window, for the camera of the room it shows; nothing when the pad is open or
    // the window shows no room.
    void open(Window* owner);
    // The windows go at once, the cursor clip is released, the registry deletes the pad at
    // the next update.
    void close(INT_PTR result) override;
    // Centred over the owner window.
    void placeOverOwner();
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Enables the buttons for the camera's position; with readCamera the bars and the knob
    // follow the camera.
    void updateControls(bool readCamera);
    // The knob to target (pad coordinates), kept within knobRange of the centre; the camera
    // follows. False when the knob stayed.
    bool moveKnob(intvec2d target);
    // An arrow key: the smallest step of 2 to 14 pixels that moves the knob.
    void nudgeKnob(int key);
    void drawKnob();

    int32_t fadeState;
    Window* owner;
    Room::Camera* camera;
    DialogTools::Bitmap padBitmap;
    ArrayHeap<unsigned char> padBackground;
    intvec2d padCentre;
    intvec2d knob;
    intvec2d cursor;
    intvec2d dragOffset;
    int32_t scrollValues[3];
    bool hovered;
    bool dragged;
    bool saveMode;
    HWND padWindow;
    // The nine buttons in table order, the "X" button, then the top, right and bottom bars.
    HWND controls[13];
    RECT clipRect;
    int32_t alpha;

private:
    void onCreate();
    void drawPad();
    void step();
    void onScroll(HWND bar, int code, int position);
    void onCommand(int id);
    void endDrag();
    // The camera's five values from the knob and the bars, recomputed; the window wakes.
    void applyValues();
};
