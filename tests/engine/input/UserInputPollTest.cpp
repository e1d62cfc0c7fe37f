// Polling keyboard, mouse and game pad through fake devices: what went down, the last input,
// the key axes, the wheel, the hat, and a device lost during a poll.
#include "FakeInputDevice.h"

#include "core/Timer.h"
#include "platform/UserInput.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

// Holds one UserInput and three fakes. A test plugs in just the devices it needs with the use
// functions, writes their state bytes, calls poll and checks the fields of input.
class UserInputPoll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The frame factor is shared by the whole program, so it is saved here and put back in
        // TearDown. At 1.0 one poll halves a released key axis.
        savedFactor = Timer::frameFactor.load();
        Timer::frameFactor = 1.0f;
        initFakeInputDevice(&keyboard);
        initFakeInputDevice(&mouse);
        initFakeInputDevice(&pad);
        // The zeros left by initFakeInputDevice would mean axes at their negative limit and a hat
        // pushed up. This puts the pad at rest: axes at the middle value 32767 and the hat
        // centred.
        setPadState([](DIJOYSTATE& s) {
            s.lX = s.lY = s.lZ = s.lRx = s.lRy = s.lRz = 32767;
            s.rgdwPOV[0] = 0xFFFFFFFF;
        });
    }
    void TearDown() override
    {
        Timer::frameFactor = savedFactor;
        // Members are destroyed in reverse order, so input outlives the fakes. Clearing the
        // pointers keeps it from reaching them after they are gone.
        input.keyboard = input.mouse = input.gamePad = nullptr;
    }

    void useKeyboard() { input.keyboard = fakeDevice(&keyboard); }
    void useMouse() { input.mouse = fakeDevice(&mouse); }
    void useGamePad() { input.gamePad = fakeDevice(&pad); }

    // DirectInput marks a held key or button with the high bit of its byte. The code indexes the
    // 256-byte state directly and must stay below 256.
    void holdKey(int code, bool held) { keyboard.state[code] = held ? 0x80 : 0; }

    // Copies the state out, changes it and copies it back, so fields the change does not set keep
    // their values. A button pressed by one call stays held through later ones until a call clears
    // it.
    template <class Change>
    void setMouseState(Change change)
    {
        DIMOUSESTATE2 state;
        memcpy(&state, mouse.state, sizeof(state));
        change(state);
        memcpy(mouse.state, &state, sizeof(state));
    }
    template <class Change>
    void setPadState(Change change)
    {
        DIJOYSTATE state;
        memcpy(&state, pad.state, sizeof(state));
        change(state);
        memcpy(pad.state, &state, sizeof(state));
    }

    UserInput input;
    FakeInputDevice keyboard;
    FakeInputDevice mouse;
    FakeInputDevice pad;
    float savedFactor = 1.0f;
};

} // namespace

TEST(UserInputStart, EverythingIsEmptyAndTheLastInputsAreNone)
{
    UserInput input;
    EXPECT_EQ(nullptr, input.input);
    EXPECT_EQ(nullptr, input.keyboard);
    EXPECT_EQ(-1, input.lastKey);
    EXPECT_EQ(-1, input.lastButton);
    EXPECT_EQ(-1, input.lastPadInput);
    EXPECT_EQ(0, input.keyboardReady + input.mouseReady + input.padReady);
    // Without devices a poll and a shut-down do nothing.
    input.poll();
    input.shutDown();
    EXPECT_EQ(-1, input.lastKey);
}

TEST_F(UserInputPoll, ReadsTheStandardStateSizes)
{
    useKeyboard();
    useMouse();
    useGamePad();
    input.poll();
    // 256 is one byte for each key code. 20 is DIMOUSESTATE2, three LONGs and eight buttons. 80 is
    // DIJOYSTATE: six axes, two sliders, four hats and 32 buttons, or 24 + 8 + 16 + 32.
    EXPECT_EQ(256u, keyboard.lastReadSize);
    EXPECT_EQ(20u, mouse.lastReadSize);
    EXPECT_EQ(80u, pad.lastReadSize);
    EXPECT_EQ(1, mouse.pollCalls);
    EXPECT_EQ(1, pad.pollCalls);
}

TEST_F(UserInputPoll, KeyGoesDownOnlyAtTheFirstPollItIsHeld)
{
    useKeyboard();
    holdKey(DIK_A, true);
    holdKey(DIK_SPACE, true);
    input.poll();
    EXPECT_EQ(1, input.keysWentDown[DIK_A]);
    EXPECT_EQ(1, input.keysWentDown[DIK_SPACE]);
    EXPECT_EQ(DIK_SPACE, input.lastKey) << "the highest held code";
    EXPECT_EQ(1, input.previousKeys[DIK_A]);

    input.poll();
    EXPECT_EQ(0, input.keysWentDown[DIK_A]);
    // lastKey follows the keys that are held, not those that just went down, so it survives the
    // second poll while keysWentDown is cleared.
    EXPECT_EQ(DIK_SPACE, input.lastKey);

    holdKey(DIK_A, false);
    holdKey(DIK_SPACE, false);
    input.poll();
    EXPECT_EQ(0, input.previousKeys[DIK_A]);
    EXPECT_EQ(-1, input.lastKey);
    holdKey(DIK_A, true);
    input.poll();
    EXPECT_EQ(1, input.keysWentDown[DIK_A]);
    EXPECT_EQ(DIK_A, input.lastKey);
}

TEST_F(UserInputPoll, HeldArrowDrivesItsAxisToTheLimitAndAReleasedOneHalves)
{
    useKeyboard();
    holdKey(DIK_RIGHT, true);
    holdKey(DIK_DOWN, true);
    input.poll();
    // A single poll takes the axis all the way to its limit. Right is positive x and down is
    // negative y.
    EXPECT_FLOAT_EQ(1.0f, input.keyAxes.x);
    EXPECT_FLOAT_EQ(-1.0f, input.keyAxes.y);

    holdKey(DIK_RIGHT, false);
    holdKey(DIK_DOWN, false);
    const float halves[] = {0.5f, 0.25f, 0.125f};
    for (float expected : halves) {
        input.poll();
        EXPECT_FLOAT_EQ(expected, input.keyAxes.x);
        EXPECT_FLOAT_EQ(-expected, input.keyAxes.y);
    }

    // Both arrows of an axis cancel out; the axis only decays.
    holdKey(DIK_LEFT, true);
    holdKey(DIK_RIGHT, true);
    input.poll();
    // The axis stood at 0.125 after the loop, and one more halving gives 0.0625.
    EXPECT_FLOAT_EQ(0.0625f, input.keyAxes.x);
    holdKey(DIK_RIGHT, false);
    holdKey(DIK_UP, true);
    input.poll();
    // The new direction does not have to work off the remaining 0.0625: x jumps to the opposite
    // limit in one poll.
    EXPECT_FLOAT_EQ(-1.0f, input.keyAxes.x);
    EXPECT_FLOAT_EQ(1.0f, input.keyAxes.y);
}

TEST_F(UserInputPoll, TimeFactorScalesTheDecay)
{
    useKeyboard();
    holdKey(DIK_RIGHT, true);
    input.poll();
    holdKey(DIK_RIGHT, false);
    Timer::frameFactor = 0.5f;
    input.poll();
    // The factor scales the loss linearly: a full frame takes away 0.5, half a frame 0.25, which
    // leaves 0.75. Raising 0.5 to the power of the factor would give about 0.71 instead.
    EXPECT_FLOAT_EQ(0.75f, input.keyAxes.x);
}

TEST_F(UserInputPoll, MouseButtonsMovementAndWheel)
{
    useMouse();
    setMouseState([](DIMOUSESTATE2& s) {
        s.lX = 12;
        s.lY = -7;
        s.rgbButtons[0] = 0x80;
        s.rgbButtons[2] = 0x80;
    });
    input.poll();
    EXPECT_EQ(1, input.buttonsWentDown[0]);
    EXPECT_EQ(1, input.buttonsWentDown[2]);
    EXPECT_EQ(2, input.lastButton);
    EXPECT_FLOAT_EQ(12.0f, input.mouseMovement.x);
    EXPECT_FLOAT_EQ(-7.0f, input.mouseMovement.y);
    input.poll();
    EXPECT_EQ(0, input.buttonsWentDown[0]);

    struct Case { LONG wheel; int lastButton; int up; int down; };
    // The wheel is reported as buttons 8 and 9, just past the eight real ones, and wins over a
    // held button. With the wheel at rest lastButton falls back to 2, which is still held from the
    // first poll. That case comes last to show that both wheel flags are cleared again.
    const Case cases[] = {
        {120, 8, 1, 0},
        {-120, 9, 0, 1},
        {0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        setMouseState([&](DIMOUSESTATE2& s) { s.lZ = c.wheel; });
        input.poll();
        EXPECT_EQ(c.lastButton, input.lastButton) << "wheel " << c.wheel;
        EXPECT_EQ(c.up, input.wheelUp) << "wheel " << c.wheel;
        EXPECT_EQ(c.down, input.wheelDown) << "wheel " << c.wheel;
    }
}

TEST_F(UserInputPoll, PadAxesMapAroundTheMiddleAndKeepThePreviousOnes)
{
    useGamePad();
    // An axis value maps to (value - 32767) / 32767, so 0 gives -1 and 65534 gives 1. 49150 gives
    // 16383 / 32767, slightly under 0.5, hence the tolerance below.
    setPadState([](DIJOYSTATE& s) {
        s.lX = 0;
        s.lY = 65534;
        s.lZ = 32767;
        s.lRx = 49150;
    });
    input.poll();
    EXPECT_FLOAT_EQ(-1.0f, input.padAxes.x);
    EXPECT_FLOAT_EQ(1.0f, input.padAxes.y);
    EXPECT_FLOAT_EQ(0.0f, input.padAxes.z);
    EXPECT_NEAR(0.5f, input.padRotation.x, 1e-4f);
    EXPECT_FLOAT_EQ(0.0f, input.previousPadAxes.x);

    // Only lX changes here. The previous values must therefore come from the first poll: -1 for x
    // and about 0.5 for the rotation.
    setPadState([](DIJOYSTATE& s) { s.lX = 32767; });
    input.poll();
    EXPECT_FLOAT_EQ(-1.0f, input.previousPadAxes.x);
    EXPECT_NEAR(0.5f, input.previousPadRotation.x, 1e-4f);
    EXPECT_FLOAT_EQ(0.0f, input.padAxes.x);
}

TEST_F(UserInputPoll, HatDirectionsAndTheLastPadInput)
{
    useGamePad();
    struct Case { DWORD hat; int left, right, up, down; int last; };
    // The hat is given in hundredths of a degree, clockwise from up. Codes 32 to 35 follow the
    // pad's 32 buttons, numbered 0 to 31. A diagonal such as 4500 matches no direction and leaves
    // -1, like the centred hat.
    const Case cases[] = {
        {27000, 1, 0, 0, 0, 32}, {9000, 0, 1, 0, 0, 33}, {0, 0, 0, 1, 0, 34},
        {18000, 0, 0, 0, 1, 35}, {4500, 0, 0, 0, 0, -1}, {0xFFFFFFFF, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        setPadState([&](DIJOYSTATE& s) { s.rgdwPOV[0] = c.hat; });
        input.poll();
        EXPECT_EQ(c.left, input.padLeft) << c.hat;
        EXPECT_EQ(c.right, input.padRight) << c.hat;
        EXPECT_EQ(c.up, input.padUp) << c.hat;
        EXPECT_EQ(c.down, input.padDown) << c.hat;
        EXPECT_EQ(c.last, input.lastPadInput) << c.hat;
    }
}

TEST_F(UserInputPoll, HatHeldRightReportsEveryPollUntilAButtonGoesDown)
{
    useGamePad();
    setPadState([](DIJOYSTATE& s) { s.rgdwPOV[0] = 9000; });
    input.poll();
    input.poll();
    EXPECT_EQ(33, input.lastPadInput);
    // Both buttons go down in the same poll while the hat is still held right. The higher button
    // wins over the lower one and over the hat.
    setPadState([](DIJOYSTATE& s) {
        s.rgbButtons[3] = 0x80;
        s.rgbButtons[5] = 0x80;
    });
    input.poll();
    EXPECT_EQ(5, input.lastPadInput) << "the last button that went down";
    EXPECT_EQ(1, input.padButtons[3]);
    // Still held: the hat counts again.
    input.poll();
    // Unlike lastKey, lastPadInput takes a button only in the poll where it goes down.
    EXPECT_EQ(33, input.lastPadInput);
}

TEST_F(UserInputPoll, LostDeviceIsAcquiredAgainOnce)
{
    useKeyboard();
    keyboard.failingReads = 1;
    holdKey(DIK_A, true);
    input.poll();
    // The first read fails, the device is acquired, and the second read succeeds: one acquire and
    // two reads within a single poll.
    EXPECT_EQ(1, keyboard.acquireCalls);
    EXPECT_EQ(2, keyboard.readCalls);
    EXPECT_EQ(DIK_A, input.lastKey);
}

// A second failed read ends the whole poll: later devices are not read and the old values stay.
TEST_F(UserInputPoll, DeviceThatStaysLostEndsThePollAndKeepsTheOldValues)
{
    useKeyboard();
    useMouse();
    useGamePad();
    holdKey(DIK_A, true);
    setMouseState([](DIMOUSESTATE2& s) { s.lX = 5; });
    // Sets the old values that the cases look for: key A held and a mouse movement of 5.
    input.poll();

    struct Case { FakeInputDevice* failing; int keyboardReads; int mouseReads; int padReads; };
    // Devices are read in the order keyboard, mouse, pad. Those before the failing one are read
    // once, the failing one twice, and those after it not at all.
    Case cases[] = {
        {&keyboard, 2, 0, 0},
        {&mouse, 1, 2, 0},
        {&pad, 1, 1, 2},
    };
    for (Case& c : cases) {
        // The poll at the end of each case also counts reads, so the counters start again here.
        keyboard.readCalls = mouse.readCalls = pad.readCalls = 0;
        // The new state differs from the old one, no key and a movement of 9, so a value that was
        // kept can be told from one that was read.
        holdKey(DIK_A, false);
        setMouseState([](DIMOUSESTATE2& s) { s.lX = 9; });
        // Two failures use up both the first read and the retry. The counter is then back at zero,
        // so the poll at the end of the case succeeds.
        c.failing->failingReads = 2;
        input.poll();
        EXPECT_EQ(c.keyboardReads, keyboard.readCalls);
        EXPECT_EQ(c.mouseReads, mouse.readCalls);
        EXPECT_EQ(c.padReads, pad.readCalls);
        if (c.failing == &keyboard) {
            EXPECT_EQ(DIK_A, input.lastKey) << "old keyboard values stay";
            EXPECT_FLOAT_EQ(5.0f, input.mouseMovement.x) << "mouse not read";
        }
        if (c.failing == &mouse) {
            // The keyboard was read before the mouse failed, so the release of A has already taken
            // effect.
            EXPECT_EQ(-1, input.lastKey);
            EXPECT_FLOAT_EQ(5.0f, input.mouseMovement.x) << "old mouse values stay";
        }
        // Brings back key A and the movement of 5, so the next case starts from the same old
        // values.
        holdKey(DIK_A, true);
        setMouseState([](DIMOUSESTATE2& s) { s.lX = 5; });
        input.poll();
    }
}
