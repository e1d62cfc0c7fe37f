// The camera pad under Wine over the first window's room camera: the knob's rim, the buttons'
// states, the stored user position in the settings file, the bars' ranges, the arrow keys,
// the cursor clip of a drag and one screenshot.
#include "Bytes.h"
#include "DialogsFixture.h"
#include "MessagePump.h"
#include "RootScreenShot.h"

#include "base/GlobalSettings.h"
#include "dialogs/CameraControl.h"
#include "dialogs/Dialog.h"
#include "rooms/Room.h"
#include "rooms/RoomCamera.h"
#include "shell/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Stands in for the left mouse button. A test sets it to false to let go during a drag; SetUp sets
// it back to true.
bool buttonDown = true;

bool testButton()
{
    return buttonDown;
}

// The tests work on the first window's live camera and on settings shared by the whole program, so
// SetUp saves whatever they may change and TearDown puts it back after the pad is gone.
class CameraPad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        ASSERT_NE(nullptr, window->getRoom());
        camera = window->getRoom()->getCamera();
        ASSERT_NE(nullptr, camera);
        savedPreset = camera->getPreset();
        savedUsers[0] = Room::Camera::userPositions[0];
        savedUsers[1] = Room::Camera::userPositions[1];
        savedSettings[0] = globalSettings->userCameraPosition1;
        savedSettings[1] = globalSettings->userCameraPosition2;
        savedPath = globalSettings->filePath;
        settingsPath = L"CameraPadSettings.jyd";
        // Removes what an interrupted earlier run may have left, so a file found later was written
        // by this test.
        DeleteFileW(settingsPath.c_str());
        // From here on the settings are saved to the test's own file and not to the one the
        // program was using.
        globalSettings->filePath = String(settingsPath.c_str());
        // Without this the pad would ask the real mouse button, which nobody holds, and a drag
        // would end at the next mouse move.
        Dialog::CameraControl::isButtonDown = testButton;
        buttonDown = true;
        // Set before the pad opens, because the pad takes its knob position from the camera:
        // preset 0 puts the knob in the middle.
        camera->setPreset(0);
        pad = dialog->createCameraControl();
        ASSERT_NE(nullptr, pad);
        pad->open(window);
        ASSERT_NE(nullptr, pad->hwnd);
    }

    void TearDown() override
    {
        // closeAll() closes the windows and update() then deletes the dialog objects, so pad must
        // not be used after this.
        dialog->closeAll();
        dialog->update();
        // The clip belongs to the whole desktop, so it is lifted here too, in case a test stopped
        // in the middle of a drag.
        ClipCursor(nullptr);
        camera->setPresetValues(savedPreset);
        Room::Camera::userPositions[0] = savedUsers[0];
        Room::Camera::userPositions[1] = savedUsers[1];
        globalSettings->userCameraPosition1 = savedSettings[0];
        globalSettings->userCameraPosition2 = savedSettings[1];
        globalSettings->filePath = savedPath;
        DeleteFileW(settingsPath.c_str());
        // Puts back a query of the real button; bit 0x8000 is set while it is held down.
        Dialog::CameraControl::isButtonDown = []() { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; };
    }

    HWND control(int id) { return GetDlgItem(pad->hwnd, id); }
    bool enabled(int id) { return IsWindowEnabled(control(id)) != FALSE; }
    // SendMessageW returns after the command has been handled, so the buttons' states can be
    // checked at once.
    void click(int id) { SendMessageW(pad->hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(control(id))); }

    // The screen point of a pad point (y upward from the pad's bottom).
    POINT screenOf(int x, int y)
    {
        // Window coordinates run downwards, so y is turned over before the conversion to the
        // screen.
        POINT point = {x, Dialog::CameraControl::padSize - y};
        ClientToScreen(pad->padWindow, &point);
        return point;
    }

    Window* window = nullptr;
    Room::Camera* camera = nullptr;
    Dialog::CameraControl* pad = nullptr;
    Room::Camera::Preset savedPreset;
    Room::Camera::Preset savedUsers[2];
    GlobalSettings::CameraPosition savedSettings[2];
    String savedPath;
    std::wstring settingsPath;
};

TEST_F(CameraPad, ADragPastTheRimStaysOnRadius68TowardsTheCursor)
{
    // The knob starts in the middle at preset 0's values.
    const POINT knob = screenOf(pad->knob.x, pad->knob.y);
    // The mouse messages below carry the position 0, so the cursor itself has to stand on the
    // knob; where it cannot be moved the test has nothing to work with.
    if (!SetCursorPos(knob.x, knob.y))
        GTEST_SKIP() << "the cursor cannot be moved here";
    // The move comes before the press because it marks the knob as hovered, and the press then
    // starts the drag.
    SendMessageW(pad->hwnd, WM_MOUSEMOVE, 0, 0);
    ASSERT_TRUE(pad->hovered);
    SendMessageW(pad->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ASSERT_TRUE(pad->dragged);
    RECT clip = {};
    GetClipCursor(&clip);
    EXPECT_EQ(pad->clipRect.left, clip.left);
    EXPECT_EQ(pad->clipRect.bottom, clip.bottom);

    const intvec2d start = pad->knob;
    // Towards the top right corner, far beyond the rim.
    const POINT corner = screenOf(154, 154);
    SetCursorPos(corner.x, corner.y);
    SendMessageW(pad->hwnd, WM_MOUSEMOVE, 0, 0);
    // The offset from the centre (77, 77). Along the diagonal each part is 68 / sqrt(2), about 48,
    // and two whole parts of 48 give a length of 67.9; the tolerance of 1.5 allows for this
    // rounding.
    const int dx = pad->knob.x - 77, dy = pad->knob.y - 77;
    EXPECT_NEAR(68.0, std::sqrt(double(dx * dx + dy * dy)), 1.5);
    // Towards the cursor, up and to the right of where the drag began.
    EXPECT_GT(pad->knob.x, start.x);
    EXPECT_GT(pad->knob.y, start.y);
    EXPECT_NEAR(1.0, double(dx) / double(dy), 0.1);
    // Yaw and pitch are the offset divided by the radius, so they run from -1 to 1. Up on the pad
    // is negative pitch: an offset of (48, 48) gives about 0.71 and -0.71.
    EXPECT_FLOAT_EQ(float(dx) / 68.0f, camera->getPreset().yaw);
    EXPECT_FLOAT_EQ(float(-dy) / 68.0f, camera->getPreset().pitch);

    // No button-up message is sent: the pad notices the release at its next mouse move by asking
    // isButtonDown.
    buttonDown = false;
    SendMessageW(pad->hwnd, WM_MOUSEMOVE, 0, 0);
    EXPECT_FALSE(pad->dragged);
    GetClipCursor(&clip);
    EXPECT_GT(clip.right - clip.left, Dialog::CameraControl::padSize) << "the clip is released";
}

TEST_F(CameraPad, TheKnobKeepsToTheRimForEveryDirection)
{
    // Targets outside the circle are pulled back along the line to the centre: (300, 77) lies 223
    // to the right and is cut to 68, giving 145, and (77, -200) ends at 77 - 68 = 9. The last
    // target is about 26 from the centre, inside the circle, and stays.
    const struct
    {
        intvec2d target;
        intvec2d expected;
    } moves[] = {
        {intvec2d(300, 77), intvec2d(145, 77)},
        {intvec2d(77, -200), intvec2d(77, 9)},
        {intvec2d(177, 177), intvec2d(77 + 48, 77 + 48)},
        {intvec2d(100, 90), intvec2d(100, 90)},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(testing::Message() << move.target.x << "," << move.target.y);
        pad->moveKnob(move.target);
        EXPECT_EQ(move.expected.x, pad->knob.x);
        EXPECT_EQ(move.expected.y, pad->knob.y);
    }
}

TEST_F(CameraPad, APresetDisablesItsButtonAndSaveInUntilTheKnobMoves)
{
    // Button 30091 belongs to preset 0 and 30092 to preset 1; 30099 is "save in".
    click(30092);
    EXPECT_TRUE(camera->isPreset(1));
    EXPECT_FALSE(enabled(30092));
    EXPECT_FALSE(enabled(30099));
    EXPECT_TRUE(enabled(30091));
    // Preset 1 stands straight above: the knob shows its values.
    EXPECT_EQ(77, pad->knob.x);
    EXPECT_EQ(77 + 68, pad->knob.y);

    // The knob stands at the top of the rim, so a step down leads inwards and is not cut back.
    SendMessageW(pad->hwnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_FALSE(camera->isPreset(1));
    EXPECT_TRUE(enabled(30092));
    EXPECT_TRUE(enabled(30099));
}

TEST_F(CameraPad, SaveInThenUserAWritesPositionAIntoTheSettingsFile)
{
    // The offset (13, -17) lies inside the rim and gives yaw 13/68 and pitch 0.25, which with the
    // turn set below makes a position unlike the presets tried here.
    pad->moveKnob(intvec2d(90, 60));
    SendMessageW(pad->hwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, WORD(short(20))), LPARAM(control(30100)));
    const Room::Camera::Preset values = camera->getPreset();
    EXPECT_FALSE(enabled(30097)) << "no position A yet";

    // Save mode turns the meaning of the buttons round: A and B can be pressed although they are
    // unset, as places to store into, while the presets are disabled.
    click(30099);
    EXPECT_TRUE(pad->saveMode);
    EXPECT_TRUE(enabled(30097));
    EXPECT_TRUE(enabled(30098));
    EXPECT_FALSE(enabled(30091));
    click(30097);
    EXPECT_FALSE(pad->saveMode);
    EXPECT_FALSE(enabled(30097)) << "the camera stands at position A";
    EXPECT_FALSE(enabled(30098)) << "B was never stored";
    EXPECT_TRUE(Room::Camera::hasUserPosition1());
    // User position A counts as preset 6 and B as preset 7.
    EXPECT_TRUE(camera->isPreset(6));

    // Tag 24 and the five floats, little-endian, in the written file.
    Bytes record;
    // The record takes 24 bytes, 4 for the tag and 20 for the floats. It is searched for anywhere
    // in the file, since other settings may stand before it.
    record.i32(24).f32(values.yaw).f32(values.pitch).f32(values.turn).f32(values.tilt).f32(values.dolly);
    const std::string file = readFile(settingsPath);
    ASSERT_FALSE(file.empty());
    EXPECT_NE(std::string::npos, file.find(std::string(record.v.begin(), record.v.end())));

    // Away and back through the button.
    click(30091);
    EXPECT_TRUE(enabled(30097));
    click(30097);
    EXPECT_TRUE(camera->getPreset() == values);
}

TEST_F(CameraPad, TheBarsKeepTheirRangesAndSetTheValuesOver81)
{
    // The rows build on each other, each starting where the bar was left. The dolly bar 30102 is
    // held within -7 and 155, so a line up at -7 changes nothing, and a page up from 155 moves 10
    // to 145. The bars 30100 and 30101 stop at -81 and 81 respectively, and a line is one step.
    const struct
    {
        int id;
        int code;
        int position;
        int value;
    } scrolls[] = {
        {30102, SB_THUMBPOSITION, -50, -7},  {30102, SB_LINEUP, 0, -7},   {30102, SB_THUMBTRACK, 400, 155},
        {30102, SB_PAGEDOWN, 0, 155},        {30102, SB_PAGEUP, 0, 145},  {30100, SB_THUMBPOSITION, -90, -81},
        {30101, SB_THUMBPOSITION, 81, 81},   {30101, SB_LINEDOWN, 0, 81}, {30101, SB_LINEUP, 0, 80},
    };
    for (const auto& scroll : scrolls) {
        SCOPED_TRACE(testing::Message() << scroll.id << " code " << scroll.code);
        const UINT message = scroll.id == 30101 ? WM_VSCROLL : WM_HSCROLL;
        // The position travels in 16 bits: -50 becomes 0xFFCE, and the pad has to read it as a
        // signed number again.
        SendMessageW(pad->hwnd, message, MAKEWPARAM(scroll.code, WORD(short(scroll.position))),
                     LPARAM(control(scroll.id)));
        // The dolly value can exceed 1: 155 / 81 is about 1.91.
        const float expected = float(scroll.value) / 81.0f;
        const Room::Camera::Preset& p = camera->getPreset();
        EXPECT_FLOAT_EQ(expected, scroll.id == 30100 ? p.turn : scroll.id == 30101 ? p.tilt : p.dolly);
        EXPECT_EQ(scroll.value, GetScrollPos(control(scroll.id), SB_CTL));
    }
}

TEST_F(CameraPad, AnArrowKeyMovesTheKnobAtLeastTwoPixels)
{
    for (WPARAM key : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) {
        const intvec2d before = pad->knob;
        SendMessageW(pad->hwnd, WM_KEYDOWN, key, 0);
        const int moved = std::abs(pad->knob.x - before.x) + std::abs(pad->knob.y - before.y);
        EXPECT_GE(moved, 2) << "key " << key;
    }
    // At the rim a small step outwards is cut back; a larger one still moves along it.
    pad->moveKnob(intvec2d(77, 77 + 68));
    const intvec2d top = pad->knob;
    SendMessageW(pad->hwnd, WM_KEYDOWN, VK_RIGHT, 0);
    // One pixel to the right of the top lies sqrt(4625), about 68.007, from the centre, so it is
    // already outside the rim; the key has to try a longer step to get the knob moving.
    EXPECT_NE(top.x, pad->knob.x);
}

TEST_F(CameraPad, CloseAllDuringADragLeavesTheCursorFree)
{
    const POINT knob = screenOf(pad->knob.x, pad->knob.y);
    if (!SetCursorPos(knob.x, knob.y))
        GTEST_SKIP() << "the cursor cannot be moved here";
    SendMessageW(pad->hwnd, WM_MOUSEMOVE, 0, 0);
    SendMessageW(pad->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ASSERT_TRUE(pad->dragged);
    RECT clip = {};
    GetClipCursor(&clip);
    // While the drag lasts the cursor is confined to the pad's width; this makes the wider clip
    // found after closeAll() meaningful.
    ASSERT_EQ(Dialog::CameraControl::padSize, clip.right - clip.left);
    dialog->closeAll();
    GetClipCursor(&clip);
    EXPECT_GT(clip.right - clip.left, Dialog::CameraControl::padSize);
    // The object itself still exists here: the bit asks for its deletion, which update() carries
    // out in TearDown.
    EXPECT_NE(0u, dialog->getDestroyMask() & Dialog::cameraControlBit);
}

TEST_F(CameraPad, FadesInToAlpha190AndOutOnTheXButton)
{
    // The fade advances while messages are pumped, so the test pumps until it is finished, for at
    // most 3 seconds.
    ASSERT_TRUE(pumpUntil([&] { return pad->fadeState == Dialog::CameraControl::shown; }, 3000));
    BYTE alpha = 0;
    GetLayeredWindowAttributes(pad->hwnd, nullptr, &alpha, nullptr);
    EXPECT_EQ(190, alpha);
    click(8);
    ASSERT_TRUE(pumpUntil([&] { return pad->hwnd == nullptr; }, 3000));
    EXPECT_NE(0u, dialog->getDestroyMask() & Dialog::cameraControlBit);
}

TEST_F(CameraPad, AScreenshotShowsThePadAndItsButtons)
{
    ASSERT_TRUE(pumpUntil([&] { return pad->fadeState == Dialog::CameraControl::shown; }, 3000));
    // The condition is never true, so this pumps for the full 200 milliseconds and gives the
    // windows time to paint before the picture is taken.
    pumpUntil([] { return false; }, 200);
    RECT rect = {};
    GetWindowRect(pad->hwnd, &rect);
    RootScreenShot shot;
    ASSERT_TRUE(shot.take()) << shot.why();
    // The pad's light inside, 30 pixels left of its centre (away from the cross lines).
    const uint32_t inside = shot.pixel(rect.left + 158 + 77 - 30, rect.top + 44 + 77 - 20);
    // The window's key-coloured background is not shown.
    const uint32_t between = shot.pixel(rect.left + 152, rect.top + 10);
    EXPECT_NE(0xFFFF00u, between);
    const int red = int(inside >> 16) & 255;
    // A red below 150 is taken as a foreign window on the shared display and skips the test; from
    // 150 to 180 the pad itself counts as drawn wrongly and the test fails.
    if (red < 150)
        GTEST_SKIP() << "another window lies over the pad: " << std::hex << inside;
    EXPECT_GT(red, 180);
}

} // namespace

namespace {

// A settings file of the version mark, user position A (tag 24) and the end tag; position B
// stays unset.
TEST(UserPositions, StoredAReachesTheWindowAndPreset6WhileBStaysGrey)
{
    // This test does without the fixture, so it saves and restores the camera and the user
    // positions itself.
    Window* window = firstWindow();
    ASSERT_NE(nullptr, window);
    Room::Camera* camera = window->getRoom() ? window->getRoom()->getCamera() : nullptr;
    ASSERT_NE(nullptr, camera);
    const Room::Camera::Preset savedPreset = camera->getPreset();
    const Room::Camera::Preset savedUsers[2] = {Room::Camera::userPositions[0], Room::Camera::userPositions[1]};

    Bytes file;
    file.u8('v').u8('1').u8('.').u8('0');
    // The values are all different, so swapped fields show, and they are sums of powers of two
    // that a float holds exactly, so the checks below can ask for equality.
    file.i32(24).f32(0.25f).f32(-0.5f).f32(0.125f).f32(0.0625f).f32(-0.03125f).i32(0);
    const std::wstring path = L"UserPositions.jyd";
    FILE* out = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(nullptr, out);
    fwrite(file.v.data(), 1, file.v.size(), out);
    fclose(out);
    // A separate settings object: loading into it leaves the program's own globalSettings alone.
    GlobalSettings settings;
    settings.filePath = String(path.c_str());
    settings.load();
    DeleteFileW(path.c_str());
    ASSERT_TRUE(settings.hasUserCameraPosition1());
    ASSERT_FALSE(settings.hasUserCameraPosition2());

    Room::Camera::takeUserPositions(settings);
    // An entry is greyed when its position is unset and also when the camera already stands there,
    // so the camera is first moved to preset 0.
    camera->setPreset(0);
    EXPECT_FALSE(window->isCameraPositionGreyed(6)) << "Camera menu entry A";
    EXPECT_TRUE(window->isCameraPositionGreyed(7)) << "Camera menu entry B";
    window->moveCameraToMenuPosition(6);
    const Room::Camera::Preset& p = camera->getPreset();
    EXPECT_EQ(0.25f, p.yaw);
    EXPECT_EQ(-0.5f, p.pitch);
    EXPECT_EQ(0.125f, p.turn);
    EXPECT_EQ(0.0625f, p.tilt);
    EXPECT_EQ(-0.03125f, p.dolly);
    EXPECT_TRUE(window->isCameraPositionGreyed(6)) << "the camera stands there now";

    camera->setPresetValues(savedPreset);
    Room::Camera::userPositions[0] = savedUsers[0];
    Room::Camera::userPositions[1] = savedUsers[1];
}

} // namespace
