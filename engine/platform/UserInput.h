// Keyboard, mouse and game pad through DirectInput 8: read once per frame, keeping for each
// device the current state, what went down since the last poll and the last input seen.
#pragma once

#include "core/Vector.h"

#include <windows.h>

#include <stdint.h>

struct IDirectInput8W;
struct IDirectInputDevice8W;
struct IDirectInputEffect;

class UserInput
{
public:
    // Every pointer and flag 0, every state byte 0, the three "last" fields -1.
    UserInput();

    UserInput(const UserInput&) = delete;
    UserInput& operator=(const UserInput&) = delete;

    // Creates DirectInput and the three devices for the window (after shutDown of an earlier
    // set-up). A device that cannot be made or configured stays absent; one that cannot be
    // acquired stays unready. False when DirectInput itself cannot be made.
    bool setUp(HWND window);
    // Configures the game pad in gamePad for the window: data format, cooperative level, the two
    // force effects (gain 0, never started), range, dead zone, saturation, Acquire. A device
    // that cannot be configured is released (gamePad null); false then.
    bool configureGamePad(HWND window);
    // Reads keyboard, mouse and game pad in that order. A device that fails twice (with an
    // Acquire between) ends the poll; the old values stay.
    void poll();
    // Unacquires and releases the devices and effects, then DirectInput. Nothing without it.
    void shutDown();

    // The state bit of a held key or button.
    static const int keyHeld = 0x80;
    // Dead zone of the game pad's axes, in hundredths of a percent.
    static const int padDeadZone = 1000;

    IDirectInput8W* input;
    IDirectInputDevice8W* keyboard;
    IDirectInputDevice8W* mouse;
    IDirectInputDevice8W* gamePad;
    IDirectInputEffect* effectA;
    IDirectInputEffect* effectB;

    // Keys held at the last poll (0/1) by DirectInput key code.
    uint8_t previousKeys[256];
    // Highest key code held at the last poll, -1 none.
    int lastKey;
    // Arrow-key axes: x right +, y up +, each -1..1.
    vec2d keyAxes;
    int keyboardReady;
    // 1 for a key held now and not at the poll before.
    uint8_t keysWentDown[256];

    uint8_t previousButtons[8];
    // Highest mouse button held; 8 wheel up, 9 wheel down, -1 none.
    int lastButton;
    // Relative movement of the last poll in DirectInput units.
    vec2d mouseMovement;
    int mouseReady;
    uint8_t buttonsWentDown[8];
    uint8_t wheelUp;
    uint8_t wheelDown;

    uint8_t padButtons[32];
    uint8_t padLeft;
    uint8_t padRight;
    uint8_t padUp;
    uint8_t padDown;
    // -1 none; 0..31 a button that went down; 32 left, 33 right, 34 up, 35 down on the hat.
    int lastPadInput;
    // X, Y, Z and rotation X, Y, Z, each about -1..1.
    vec3d padAxes;
    vec3d padRotation;
    vec3d previousPadAxes;
    vec3d previousPadRotation;
    int padReady;

private:
    void clearStates();
    bool setUpKeyboard(HWND window);
    bool setUpMouse(HWND window);
    void createEffects();
    void pollKeyboard(const uint8_t* state);
    void pollMouse(const void* state);
    void pollGamePad(const void* state);
};

// The process-wide input object.
UserInput& getUserInput();
