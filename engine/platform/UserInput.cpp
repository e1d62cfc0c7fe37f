// DirectInput 8 keyboard, mouse and game pad: set-up, the per-frame poll and shut-down.
#define DIRECTINPUT_VERSION 0x0800
#include "platform/UserInput.h"

#include "core/CrashTrace.h"
#include "core/Timer.h"
#include "platform/ComRelease.h"
#include "platform/ModuleInstance.h"

#include <dinput.h>

#include <string.h>

// Creates the DirectInput devices in setUp(), turns their raw state into held, newly pressed and
// last-input values in poll(), and releases them in shutDown(). A device that could not be made
// stays null and is skipped by the poll. New presses are found by comparing each read with the
// state stored by the one before, so poll() is meant to run once per frame. The ready flags record
// only whether the first Acquire succeeded.
TRACE_FILE(L"platform/UserInput.cpp");

namespace {

// Takes the pointer by reference and nulls it, so a second call does nothing.
void releaseDevice(IDirectInputDevice8W*& device)
{
    if (device) {
        device->Unacquire();
        device->Release();
        device = nullptr;
    }
}

// The device state; after a failure the device is acquired again and read once more.
bool readState(IDirectInputDevice8W* device, void* state, DWORD size, bool withPoll)
{
    if (withPoll)
        device->Poll();
    if (SUCCEEDED(device->GetDeviceState(size, state)))
        return true;
    // Foreground devices lose their acquisition when the window is left. While it stays in the
    // background Acquire fails too, and the second read reports that.
    device->Acquire();
    return SUCCEEDED(device->GetDeviceState(size, state));
}

bool setWholeDeviceProperty(IDirectInputDevice8W* device, REFGUID property, DWORD value)
{
    DIPROPDWORD word;
    word.diph.dwSize = sizeof(DIPROPDWORD);
    word.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    // With DIPH_DEVICE the property applies to the whole device, and the object has to be 0.
    word.diph.dwObj = 0;
    word.diph.dwHow = DIPH_DEVICE;
    word.dwData = value;
    return SUCCEEDED(device->SetProperty(property, &word.diph));
}

BOOL CALLBACK firstEffect(LPCDIEFFECTINFOW info, LPVOID found)
{
    *static_cast<GUID*>(found) = info->guid;
    // Stops at the first effect type; when there is none the callback does not run and the
    // caller's GUID stays GUID_NULL.
    return DIENUM_STOP;
}

float clampUnit(float v)
{
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}

float padAxis(LONG value)
{
    // Maps 0 to -1, 32767 to 0 and 65534 to 1. The range's upper end, 65536, gives about 1.00003 *
    // 1.00003, a hair over 1, as nothing is clamped here.
    return (static_cast<float>(value) - 32767.0f) / 32767.0f;
}

} // namespace

UserInput::UserInput()
    : input(nullptr), keyboard(nullptr), mouse(nullptr), gamePad(nullptr), effectA(nullptr), effectB(nullptr),
      lastKey(-1), keyboardReady(0), lastButton(-1), mouseReady(0), wheelUp(0), wheelDown(0), padLeft(0),
      padRight(0), padUp(0), padDown(0), lastPadInput(-1), padReady(0)
{
    clearStates();
}

void UserInput::clearStates()
{
    // With the previous state cleared, a key already held at the first poll counts as going down.
    memset(previousKeys, 0, sizeof(previousKeys));
    memset(keysWentDown, 0, sizeof(keysWentDown));
    memset(previousButtons, 0, sizeof(previousButtons));
    memset(buttonsWentDown, 0, sizeof(buttonsWentDown));
    memset(padButtons, 0, sizeof(padButtons));
    wheelUp = wheelDown = 0;
    padLeft = padRight = padUp = padDown = 0;
}

bool UserInput::setUp(HWND window)
{
    TRACE_HERE();
    // Lets setUp() run again without leaking the earlier devices; it returns at once when there
    // are none.
    shutDown();
    clearStates();
    void* made = nullptr;
    if (FAILED(DirectInput8Create(programModule(), DIRECTINPUT_VERSION,
                                  IID_IDirectInput8W, &made, nullptr)) ||
        !made)
        return false;
    input = static_cast<IDirectInput8W*>(made);
    // The device results are ignored: true from setUp() means DirectInput itself is there, not
    // that each device is.
    setUpKeyboard(window);
    setUpMouse(window);
    if (SUCCEEDED(input->CreateDevice(GUID_Joystick, &gamePad, nullptr)) && gamePad)
        configureGamePad(window);
    else
        gamePad = nullptr;
    return true;
}

bool UserInput::setUpKeyboard(HWND window)
{
    if (FAILED(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr)) || !keyboard) {
        keyboard = nullptr;
        return false;
    }
    // The format has to be set before Acquire; this one delivers the 256 bytes, one per key code,
    // that poll() reads.
    if (FAILED(keyboard->SetDataFormat(&c_dfDIKeyboard)) ||
        FAILED(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND))) {
        releaseDevice(keyboard);
        return false;
    }
    // The device is kept on failure, because readState() tries to acquire it again on a later
    // poll.
    if (FAILED(keyboard->Acquire()))
        return false;
    keyboardReady = 1;
    return true;
}

bool UserInput::setUpMouse(HWND window)
{
    if (FAILED(input->CreateDevice(GUID_SysMouse, &mouse, nullptr)) || !mouse) {
        mouse = nullptr;
        return false;
    }
    // DIMOUSESTATE2 carries eight buttons, which the loop in pollMouse() relies on. The buffer
    // size can only be set while the device is not acquired.
    if (FAILED(mouse->SetDataFormat(&c_dfDIMouse2)) ||
        FAILED(mouse->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)) ||
        !setWholeDeviceProperty(mouse, DIPROP_BUFFERSIZE, 16)) {
        releaseDevice(mouse);
        return false;
    }
    if (FAILED(mouse->Acquire()))
        return false;
    mouseReady = 1;
    return true;
}

bool UserInput::configureGamePad(HWND window)
{
    TRACE_HERE();
    if (!gamePad)
        return false;
    // Exclusive access is tried first because force feedback requires it; otherwise the pad is
    // shared and still delivers its input.
    bool configured = SUCCEEDED(gamePad->SetDataFormat(&c_dfDIJoystick)) &&
                      (SUCCEEDED(gamePad->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND)) ||
                       SUCCEEDED(gamePad->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)));
    if (configured) {
        createEffects();
        // The range 0 to 65536 puts the centre at 32768, which padAxis() turns into about 0. Dead
        // zone and saturation count in ten-thousandths, so a saturation of 9000 reports the limit
        // from 90% of the travel.
        DIPROPRANGE range;
        range.diph.dwSize = sizeof(DIPROPRANGE);
        range.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        range.diph.dwObj = 0;
        range.diph.dwHow = DIPH_DEVICE;
        range.lMin = 0;
        range.lMax = 65536;
        // Saturation and Acquire only once the dead zone is accepted.
        configured = SUCCEEDED(gamePad->SetProperty(DIPROP_RANGE, &range.diph)) &&
                     setWholeDeviceProperty(gamePad, DIPROP_DEADZONE, padDeadZone) &&
                     setWholeDeviceProperty(gamePad, DIPROP_SATURATION, 9000);
    }
    // A pad that is only partly configured is dropped completely, effects first, and its null
    // pointer makes poll() skip it.
    if (!configured) {
        releaseCom(effectA);
        releaseCom(effectB);
        releaseDevice(gamePad);
        return false;
    }
    if (FAILED(gamePad->Acquire()))
        return false;
    padReady = 1;
    return true;
}

// Two effects of the first periodic type, for feedback the pad can give later: gain 0 and not
// started, so they do nothing until a caller sets them going.
void UserInput::createEffects()
{
    DIDEVCAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.dwSize = sizeof(caps);
    // A pad without force feedback is still usable; the effect pointers just stay null.
    if (FAILED(gamePad->GetCapabilities(&caps)) || !(caps.dwFlags & DIDC_FORCEFEEDBACK))
        return;
    GUID type = GUID_NULL;
    if (FAILED(gamePad->EnumEffects(firstEffect, &type, DIEFT_PERIODIC)) || type == GUID_NULL)
        return;

    DIPERIODIC periodic;
    periodic.dwMagnitude = 100000;
    periodic.lOffset = 0;
    periodic.dwPhase = 0;
    periodic.dwPeriod = 100000;
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG directions[2] = {0, 0};

    DIEFFECT effect;
    memset(&effect, 0, sizeof(effect));
    effect.dwSize = sizeof(DIEFFECT);
    // The axes are named by their offsets in DIJOYSTATE, so the data format has to be set before
    // the effects are created.
    effect.dwFlags = DIEFF_OBJECTOFFSETS | DIEFF_CARTESIAN;
    // Times are in microseconds: 0.1 s, the same as the period, so one run is one full wave.
    effect.dwDuration = 100000;
    effect.dwSamplePeriod = 0;
    effect.dwGain = 0;
    effect.dwTriggerButton = DIEB_NOTRIGGER;
    effect.dwTriggerRepeatInterval = 0;
    effect.rgdwAxes = axes;
    effect.rglDirection = directions;
    effect.lpEnvelope = nullptr;
    effect.cbTypeSpecificParams = sizeof(DIPERIODIC);
    effect.lpvTypeSpecificParams = &periodic;

    effect.cAxes = 2;
    if (FAILED(gamePad->CreateEffect(type, &effect, &effectA, nullptr)))
        effectA = nullptr;
    // The same record is reused with only its first axis, X; effectB is tried even when effectA
    // failed.
    effect.cAxes = 1;
    if (FAILED(gamePad->CreateEffect(type, &effect, &effectB, nullptr)))
        effectB = nullptr;
}

void UserInput::poll()
{
    if (keyboard) {
        uint8_t keys[256];
        // A failed read ends the whole poll: the devices after it are not read this frame and keep
        // their earlier values.
        if (!readState(keyboard, keys, sizeof(keys), false))
            return;
        pollKeyboard(keys);
    }
    if (mouse) {
        DIMOUSESTATE2 state;
        if (!readState(mouse, &state, sizeof(state), true))
            return;
        pollMouse(&state);
    }
    if (gamePad) {
        DIJOYSTATE state;
        if (!readState(gamePad, &state, sizeof(state), true))
            return;
        pollGamePad(&state);
    }
}

void UserInput::pollKeyboard(const uint8_t* keys)
{
    // A held arrow drives its axis to the limit; a released one decays by half a factor step.
    float factor = Timer::frameFactor.load();
    auto count = [keys](int code) { return (keys[code] & keyHeld) ? 128.0f : 0.0f; };
    // The 128 outweighs any old value: at factor 1, x = -1 with right held gives -1 + 0.5 + 128 =
    // 127.5, clamped to 1. After release x goes 1, 0.5, 0.25. Opposite arrows held together
    // cancel, leaving only the decay.
    keyAxes.x = clampUnit(keyAxes.x - keyAxes.x * 0.5f * factor + count(DIK_RIGHT) - count(DIK_LEFT));
    keyAxes.y = clampUnit(keyAxes.y - keyAxes.y * 0.5f * factor + count(DIK_UP) - count(DIK_DOWN));

    lastKey = -1;
    for (int code = 0; code < 256; ++code) {
        bool held = (keys[code] & keyHeld) != 0;
        // Codes rise through the loop, so with several keys held the highest code wins, not the
        // newest press.
        if (held)
            lastKey = code;
        // Compares with the previous poll, so it has to come before the stored state is
        // overwritten; a key held on is reported only once.
        keysWentDown[code] = held && !previousKeys[code];
        previousKeys[code] = held;
    }
}

void UserInput::pollMouse(const void* data)
{
    const DIMOUSESTATE2& state = *static_cast<const DIMOUSESTATE2*>(data);
    lastButton = -1;
    for (int button = 0; button < 8; ++button) {
        bool held = (state.rgbButtons[button] & keyHeld) != 0;
        if (held)
            lastButton = button;
        buttonsWentDown[button] = held && !previousButtons[button];
        previousButtons[button] = held;
    }
    // Mouse axes are relative by default: this is movement since the last read, not a position.
    mouseMovement.set(static_cast<float>(state.lX), static_cast<float>(state.lY));
    wheelUp = state.lZ > 0;
    wheelDown = state.lZ < 0;
    // Wheel turns take the numbers after the buttons 0 to 7 and override a held button.
    if (wheelUp)
        lastButton = 8;
    else if (wheelDown)
        lastButton = 9;
}

void UserInput::pollGamePad(const void* data)
{
    const DIJOYSTATE& state = *static_cast<const DIJOYSTATE*>(data);
    // Saved before the new values overwrite them, so two successive polls can be compared.
    previousPadAxes = padAxes;
    previousPadRotation = padRotation;
    padAxes.set(padAxis(state.lX), padAxis(state.lY), padAxis(state.lZ));
    padRotation.set(padAxis(state.lRx), padAxis(state.lRy), padAxis(state.lRz));

    // The hat reports hundredths of a degree clockwise from up. Only the four exact directions
    // count: a diagonal such as 4500 sets none, nor does a centred hat.
    DWORD hat = state.rgdwPOV[0];
    padLeft = hat == 27000;
    padRight = hat == 9000;
    padUp = hat == 0;
    padDown = hat == 18000;
    // Directions are numbered after the buttons 0 to 31 and are reported as long as the hat is
    // held.
    lastPadInput = padLeft ? 32 : padRight ? 33 : padUp ? 34 : padDown ? 35 : -1;

    for (int button = 0; button < 32; ++button) {
        bool held = (state.rgbButtons[button] & keyHeld) != 0;
        // Unlike lastKey, only a new press counts, and it overrides the hat; padButtons still
        // holds the previous poll here. A button merely held on leaves the value alone.
        if (held && !padButtons[button])
            lastPadInput = button;
        padButtons[button] = held;
    }
}

void UserInput::shutDown()
{
    TRACE_HERE();
    if (!input)
        return;
    // The effects belong to the game pad: released before it.
    releaseCom(effectA);
    releaseCom(effectB);
    releaseDevice(keyboard);
    releaseDevice(mouse);
    releaseDevice(gamePad);
    // Released last, after the devices created through it.
    releaseCom(input);
    keyboardReady = mouseReady = padReady = 0;
}

UserInput& getUserInput()
{
    // Constructed on the first call; later calls share the same object.
    static UserInput userInput;
    return userInput;
}
