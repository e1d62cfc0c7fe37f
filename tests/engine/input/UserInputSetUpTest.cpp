// Setting up and shutting down DirectInput: the real devices under Wine, and the game pad's
// configuration and force effects against a fake device.
#include "FakeInputDevice.h"

#include "platform/ModuleInstance.h"
#include "platform/UserInput.h"

#include <gtest/gtest.h>

namespace {

// The window is brought to the front because a DirectInput device with foreground access can be
// acquired only while its window is the foreground one. Null means creation failed; otherwise the
// caller must destroy the window.
HWND makeInputWindow()
{
    HWND window = CreateWindowExW(0, L"STATIC", L"input test", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window)
        SetForegroundWindow(window);
    return window;
}

// A null result lets the caller skip its test where DirectInput cannot be created. On success the
// caller owns the reference.
IDirectInput8W* makeDirectInput()
{
    void* made = nullptr;
    if (FAILED(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W, &made,
                                  nullptr)))
        return nullptr;
    return static_cast<IDirectInput8W*>(made);
}

// The fake pad is put straight into the input object, so configureGamePad can run without setUp
// and without a window.
class GamePadSetUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initFakeInputDevice(&pad);
        input.gamePad = fakeDevice(&pad);
    }
    void TearDown() override
    {
        // Effects that a test left in place are released here, which brings their counts down
        // before the check below.
        if (input.effectA)
            input.effectA->Release();
        if (input.effectB)
            input.effectB->Release();
        input.effectA = input.effectB = nullptr;
        // pad is declared after input and so is destroyed before it. Clearing the pointers keeps
        // input from holding addresses inside a fake that is already gone.
        input.gamePad = nullptr;
        // Runs after each test of the fixture, so an effect reference leaked by configureGamePad
        // shows up whatever the test itself was checking.
        for (int i = 0; i < pad.effectCount; ++i)
            EXPECT_EQ(0, pad.effects[i].references);
    }

    UserInput input;
    FakeInputDevice pad;
};

} // namespace

TEST(UserInputDevices, KeyboardAndMouseAreCreatedForAWindow)
{
    // Filled in only while still null, so a value set elsewhere in the test program is kept.
    if (!moduleInstance)
        moduleInstance = GetModuleHandleW(nullptr);
    HWND window = makeInputWindow();
    ASSERT_NE(nullptr, window);
    UserInput input;
    if (!input.setUp(window)) {
        // GTEST_SKIP returns from the test at once, so the window has to be destroyed first.
        DestroyWindow(window);
        GTEST_SKIP() << "DirectInput8Create failed under this Wine";
    }
    EXPECT_NE(nullptr, input.input);
    EXPECT_NE(nullptr, input.keyboard);
    EXPECT_NE(nullptr, input.mouse);
    // No game pad is attached here.
    EXPECT_EQ(nullptr, input.gamePad);
    EXPECT_EQ(0, input.padReady);
    input.poll();

    input.shutDown();
    EXPECT_EQ(nullptr, input.input);
    EXPECT_EQ(nullptr, input.keyboard);
    EXPECT_EQ(nullptr, input.mouse);
    EXPECT_EQ(0, input.keyboardReady + input.mouseReady);
    // Shutting down again, with the pointers already null, must do no harm.
    input.shutDown();

    // A second set-up after a shut-down works the same.
    EXPECT_TRUE(input.setUp(window));
    EXPECT_NE(nullptr, input.keyboard);
    input.shutDown();
    DestroyWindow(window);
}

TEST(UserInputDevices, ShutDownUnacquiresAndReleasesEveryDeviceAndEffect)
{
    IDirectInput8W* directInput = makeDirectInput();
    if (!directInput)
        GTEST_SKIP() << "DirectInput8Create failed under this Wine";
    FakeInputDevice keyboard, mouse, pad;
    initFakeInputDevice(&keyboard);
    initFakeInputDevice(&mouse);
    initFakeInputDevice(&pad);
    // Force feedback with one periodic type makes configureGamePad create both effects, which
    // gives shutDown something to release.
    pad.forceFeedback = 1;
    pad.periodicEffects = 1;

    UserInput input;
    input.input = directInput;
    input.keyboard = fakeDevice(&keyboard);
    input.mouse = fakeDevice(&mouse);
    input.gamePad = fakeDevice(&pad);
    ASSERT_TRUE(input.configureGamePad(nullptr));
    ASSERT_EQ(2, pad.effectCount);

    input.shutDown();
    EXPECT_EQ(nullptr, input.input);
    EXPECT_EQ(nullptr, input.gamePad);
    EXPECT_EQ(nullptr, input.effectA);
    EXPECT_EQ(nullptr, input.effectB);
    EXPECT_EQ(0, input.padReady);
    // The keyboard and mouse were never configured here, yet each is unacquired exactly once, like
    // the pad.
    for (FakeInputDevice* device : {&keyboard, &mouse, &pad}) {
        EXPECT_EQ(1, device->unacquireCalls);
        EXPECT_EQ(0, device->references);
    }
    // The effect records are stored inside the fake pad, so their counts can still be read after
    // the release.
    EXPECT_EQ(0, pad.effects[0].references);
    EXPECT_EQ(0, pad.effects[1].references);
}

TEST_F(GamePadSetUp, ConfiguresTheStandardFormatRangeDeadZoneAndSaturation)
{
    ASSERT_TRUE(input.configureGamePad(nullptr));
    EXPECT_EQ(&c_dfDIJoystick, pad.dataFormat);
    // A single call means that the exclusive request was accepted and no second attempt followed.
    ASSERT_EQ(1, pad.cooperativeCalls);
    EXPECT_EQ(static_cast<DWORD>(DISCL_EXCLUSIVE | DISCL_FOREGROUND), pad.cooperativeFlags[0]);
    // With a range of 0 to 65536 the axis rests at 32768.
    EXPECT_EQ(0, pad.rangeMin);
    EXPECT_EQ(65536, pad.rangeMax);
    EXPECT_EQ(static_cast<DWORD>(UserInput::padDeadZone), pad.deadZone);
    // DirectInput counts saturation in ten-thousandths of the travel from the centre, so 9000
    // makes the axis report its extreme at 90 percent of the way.
    EXPECT_EQ(9000u, pad.saturation);
    EXPECT_EQ(1, pad.acquireCalls);
    EXPECT_EQ(1, input.padReady);
    // Without force feedback there are no effects.
    EXPECT_EQ(0, pad.effectCount);
    EXPECT_EQ(nullptr, input.effectA);
}

TEST_F(GamePadSetUp, FallsBackToSharedUseWhenExclusiveIsRefused)
{
    pad.refuseExclusive = 1;
    ASSERT_TRUE(input.configureGamePad(nullptr));
    // Index 0 holds the refused exclusive request and index 1 the shared one that replaced it.
    ASSERT_EQ(2, pad.cooperativeCalls);
    EXPECT_EQ(static_cast<DWORD>(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), pad.cooperativeFlags[1]);
    EXPECT_EQ(1, input.padReady);
}

TEST_F(GamePadSetUp, ForceEffectsAreSilentAndNeverStarted)
{
    pad.forceFeedback = 1;
    // Three types are on offer, yet two effects are made and both use the same type.
    pad.periodicEffects = 3;
    ASSERT_TRUE(input.configureGamePad(nullptr));
    ASSERT_EQ(2, pad.effectCount);
    ASSERT_NE(nullptr, input.effectA);
    ASSERT_NE(nullptr, input.effectB);
    for (int i = 0; i < 2; ++i) {
        const FakeEffect& e = pad.effects[i];
        // Both of the first periodic type reported.
        EXPECT_EQ(0x35, e.type.Data4[7]);
        // Object offsets name the axes by their place in the joystick data format, which is why
        // the axes are compared with DIJOFS_X and DIJOFS_Y below.
        EXPECT_EQ(static_cast<DWORD>(DIEFF_OBJECTOFFSETS | DIEFF_CARTESIAN), e.flags);
        // DirectInput times are in microseconds: 100000 is a tenth of a second, and the equal
        // period below makes that one full wave.
        EXPECT_EQ(100000u, e.duration);
        EXPECT_EQ(0u, e.samplePeriod);
        // A gain of 0 scales the output to nothing, whatever the magnitude.
        EXPECT_EQ(0u, e.gain);
        EXPECT_EQ(static_cast<DWORD>(DIEB_NOTRIGGER), e.triggerButton);
        EXPECT_EQ(0, e.withEnvelope);
        EXPECT_EQ(100000u, e.periodic.dwMagnitude);
        EXPECT_EQ(0, e.periodic.lOffset);
        EXPECT_EQ(0u, e.periodic.dwPhase);
        EXPECT_EQ(100000u, e.periodic.dwPeriod);
        EXPECT_EQ(0, e.directions[0]);
        EXPECT_EQ(0, e.startCalls);
    }
    // The two effects differ in their axes: the first drives X and Y, the second X alone.
    EXPECT_EQ(2u, pad.effects[0].axisCount);
    EXPECT_EQ(static_cast<DWORD>(DIJOFS_X), pad.effects[0].axes[0]);
    EXPECT_EQ(static_cast<DWORD>(DIJOFS_Y), pad.effects[0].axes[1]);
    EXPECT_EQ(1u, pad.effects[1].axisCount);
    EXPECT_EQ(static_cast<DWORD>(DIJOFS_X), pad.effects[1].axes[0]);
}

TEST_F(GamePadSetUp, ForceFeedbackWithoutPeriodicEffectsMakesNoEffects)
{
    pad.forceFeedback = 1;
    pad.periodicEffects = 0;
    ASSERT_TRUE(input.configureGamePad(nullptr));
    EXPECT_EQ(0, pad.effectCount);
    EXPECT_EQ(1, input.padReady);
}

TEST_F(GamePadSetUp, RefusedDeadZoneReleasesThePadAndItsEffects)
{
    pad.forceFeedback = 1;
    pad.periodicEffects = 1;
    pad.deadZoneResult = DIERR_INVALIDPARAM;
    EXPECT_FALSE(input.configureGamePad(nullptr));
    // Neither saturation nor acquisition is tried once the dead zone is refused.
    EXPECT_EQ(0, pad.saturationCalls);
    EXPECT_EQ(0, pad.acquireCalls);
    EXPECT_EQ(nullptr, input.gamePad);
    // With effectA already null, TearDown has nothing to release for it, so its reference check
    // relies on configureGamePad having done so.
    EXPECT_EQ(nullptr, input.effectA);
    EXPECT_EQ(0, pad.references);
    EXPECT_EQ(0, input.padReady);
}

TEST_F(GamePadSetUp, PadThatCannotBeAcquiredStaysButIsNotReady)
{
    pad.acquireResult = DIERR_OTHERAPPHASPRIO;
    // False is returned here as well, but the pad is kept, so a caller must look at gamePad to
    // tell this case from a refused property.
    EXPECT_FALSE(input.configureGamePad(nullptr));
    EXPECT_EQ(fakeDevice(&pad), input.gamePad);
    EXPECT_EQ(0, input.padReady);
}
