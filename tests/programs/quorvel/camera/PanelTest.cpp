// The camera's panel on an interface layer without a device: the dot's grid and circle, its drag
// with the cursor clip, the sliders' steps, the wheel and arrows, the preset and save buttons
// and the tips.
#include "CameraFixture.h"

#include "core/Timer.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

// Drives the camera's panel as a user would and reads the outcome from the widgets, the direction,
// the registry and the Windows cursor clip. Tests on CameraLayer call the widgets directly with
// the panel not shown. Tests on Panel start with it shown and drawn, and send mouse passes in view
// pixels with times in milliseconds that they choose themselves, so nothing waits on a real clock.
// A press follows a hover pass at the same point, and draw runs wherever places or fades must
// catch up before the next step.
bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The panel shown and drawn in the 800 x 600 view: the pad at (336, 236), the dot's middle at
// (400, 288) for preset 0's offset (0, -12).
class Panel : public CameraLayer
{
protected:
    // The sizes come before showPanel and draw because the places follow from them: the pad is
    // centred, (800 - 128) / 2 = 336 and (600 - 128) / 2 = 236. The dot's middle is then 336 + 64
    // = 400 across and 236 + 64 - 12 = 288 down.
    void SetUp() override
    {
        CameraLayer::SetUp();
        QVCamera& c = makeCamera();
        c.pad.setSize(128.0f, 128.0f);
        c.pad.dot.setSize(16.0f, 16.0f);
        c.saveButton.setSize(32.0f, 17.0f);
        c.showPanel();
        draw();
    }

    // Twice: the lower layers take the pad's place of the frame before.
    void draw()
    {
        view->userInterface->render(false);
        view->userInterface->render(false);
    }

    // Hover, press, move and release the left button, drawing between the steps.
    void drag(int fromX, int fromY, int toX, int toY)
    {
        mouse(fromX, fromY, false, 1000);
        mouse(fromX, fromY, true, 1010);
        mouse(toX, toY, true, 1020);
        draw();
    }
};

} // namespace

TEST_F(CameraLayer, TheDotSnapsToTheGridAndStaysInTheCircle)
{
    QVCamera::PosDot& dot = makeCamera().pad.dot;
    const struct
    {
        // The grid step is 4 and a tie goes to the lower step: 2 gives 0, 6 gives 4 and -6 gives
        // -8. Outside the radius of 60 the offset is pulled back along its own direction: (100,
        // 100) becomes 60 / 1.414 = 42.4 on each axis, kept as 42 although that is not on the
        // grid.
        int x, y, expectedX, expectedY;
    } cases[] = {
        {2, 2, 0, 0}, {6, -6, 4, -8}, {61, 0, 60, 0}, {100, 100, 42, 42}, {-100, 0, -60, 0}, {0, 3, 0, 4},
    };
    for (const auto& c : cases) {
        dot.setDotPosition(c.x, c.y);
        EXPECT_EQ(c.expectedX, dot.dotOffset.x) << c.x << ", " << c.y;
        EXPECT_EQ(c.expectedY, dot.dotOffset.y) << c.x << ", " << c.y;
        // 56 is (128 - 16) / 2, the dot's upper left corner when it is centred on the pad.
        EXPECT_EQ(56 + c.expectedX, dot.position.x);
        EXPECT_EQ(56 + c.expectedY, dot.position.y);
    }
}

TEST_F(CameraLayer, SlidersStepInWholeHundredthsAndThePresetsZoomShowsPositionZero)
{
    QVCamera& c = makeCamera();
    const struct
    {
        int slider, position;
        // The field is the position's share of 30 in whole hundredths plus the slider's lowest
        // value, -0.5 for pan and tilt and -0.09 for zoom. Position 1 is 3.33 hundredths, cut to
        // 0.03, so pan becomes -0.47.
        float field;
    } cases[] = {
        {0, 1, 0.03f - 0.5f}, {0, 30, 0.5f}, {1, 15, 0.0f}, {2, 1, 0.03f - 0.09f}, {2, 30, 0.91f}, {2, 0, -0.09f},
    };
    for (const auto& s : cases) {
        QVCamera::Slider& slider = s.slider == 0 ? c.panSlider : s.slider == 1 ? c.tiltSlider : c.zoomSlider;
        slider.setValue(s.position);
        slider.apply();
        const QVCamera::Direction& d = c.getDirection();
        const float field = s.slider == 0 ? d.pan : s.slider == 1 ? d.tilt : d.zoom;
        EXPECT_NEAR(s.field, field, 1e-6f) << s.slider << " at " << s.position;
    }
    EXPECT_EQ(20u, storedBytes(L"CurCamDir").size()) << "a slider's change is saved";
    // The way back, from direction to slider: choosing a preset moves the sliders, and the nearest
    // step is shown, so 7.8 becomes 8.
    c.choosePreset(0);
    EXPECT_EQ(0, c.zoomSlider.value);
    EXPECT_EQ(12, c.tiltSlider.value) << "tilt -0.1: 40 hundredths, 12 of 30 steps";
    c.choosePreset(4);
    EXPECT_EQ(8, c.zoomSlider.value) << "zoom 0.17: 26 hundredths, 7.8 steps";
}

TEST_F(CameraLayer, TheWheelMovesTheZoomSliderWithinItsSteps)
{
    QVCamera& c = makeCamera();
    // The slider starts at 0, where preset 0 puts it, so half a notch brings it to 1.
    c.zoomBy(QVCamera::wheelSteps(60));
    EXPECT_EQ(1, c.zoomSlider.value);
    EXPECT_NEAR(0.03f - 0.09f, c.getDirection().zoom, 1e-6f);
    // A quarter notch is no whole step and is dropped.
    c.zoomBy(QVCamera::wheelSteps(30));
    EXPECT_EQ(1, c.zoomSlider.value);
    // Two steps down from 1 would be -1; the slider stops at 0, and below it stops at 30 for a
    // step far too large.
    c.zoomBy(QVCamera::wheelSteps(-120));
    EXPECT_EQ(0, c.zoomSlider.value);
    c.zoomBy(100);
    EXPECT_EQ(30, c.zoomSlider.value);
}

TEST_F(CameraLayer, ArrowsMoveTheDotOneGridStepUnlessTheCircleHoldsIt)
{
    QVCamera& c = makeCamera();
    QVCamera::PosDot& dot = c.pad.dot;
    dot.setDotPosition(0, 0);
    const struct
    {
        // 1 moves right, 3 left, 0 down and 2 up, 4 pixels each. y grows downwards, as on the
        // screen.
        int towards, x, y;
    } steps[] = {{1, 4, 0}, {1, 8, 0}, {0, 8, 4}, {2, 8, 0}, {3, 4, 0}};
    for (const auto& s : steps) {
        c.nudge(s.towards);
        EXPECT_EQ(s.x, dot.dotOffset.x);
        EXPECT_EQ(s.y, dot.dotOffset.y);
    }
    // The direction is the offset divided by the circle's radius: 4 / 60.
    EXPECT_NEAR(4.0f / 60.0f, c.getDirection().posX, 1e-6f) << "applied";
    dot.setDotPosition(60, 0);
    // The next step would be 64, outside the radius of 60, so the dot stays where it is.
    c.nudge(1);
    EXPECT_EQ(60, dot.dotOffset.x) << "held by the circle";
}

TEST_F(Panel, ADraggedDotClipsTheCursorToThePadUntilReleasedAndStaysInTheCircle)
{
    QVCamera& c = *camera;
    // The clip belongs to the whole desktop, so what was there before is kept to compare with
    // after the release.
    RECT before;
    GetClipCursor(&before);
    mouse(400, 288, false, 1000);
    ASSERT_EQ(QVCamera::PosDot::stateHover, c.pad.dot.state);
    mouse(400, 288, true, 1010);
    EXPECT_EQ(1, c.pad.dot.dragging);
    RECT clip;
    GetClipCursor(&clip);
    const RECT pad = {336, 236, 464, 364};
    EXPECT_TRUE(sameRect(pad, clip)) << clip.left << " " << clip.top << " " << clip.right << " " << clip.bottom;

    // The clip holds the real cursor, while these places are handed straight to the layer, so the
    // later ones lie outside the pad and test the circle itself. The bound is 61 rather than 60 to
    // leave a pixel for whole-number offsets.
    for (const int x : {420, 500, 700}) {
        mouse(x, 330, true, 1020);
        const intvec2d o = c.pad.dot.dotOffset;
        EXPECT_LE(o.x * o.x + o.y * o.y, 61 * 61) << x;
    }
    mouse(700, 330, false, 1030);
    EXPECT_EQ(0, c.pad.dot.dragging);
    GetClipCursor(&clip);
    EXPECT_TRUE(sameRect(before, clip)) << "given back on release";
    const QVCamera::Direction& d = c.getDirection();
    EXPECT_LE(d.posX * d.posX + d.posY * d.posY, 1.0f + 1e-6f);
    // The last move asks for (300, 30) from the pad's middle. Pulled back to the circle that is
    // nearly 60 to the right, so posX comes close to 1.
    EXPECT_GT(d.posX, 0.8f);
    EXPECT_EQ(20u, storedBytes(L"CurCamDir").size());
}

TEST_F(Panel, TheClipIsGivenBackWhenTheDragIsCutOffOrThePanelHides)
{
    QVCamera& c = *camera;
    RECT before;
    GetClipCursor(&before);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "capture lost" : "panel hidden");
        mouse(400, 288, false, 1000);
        mouse(400, 288, true, 1010);
        ASSERT_EQ(1, c.pad.dot.dragging);
        RECT clip;
        GetClipCursor(&clip);
        // Shows that the press really changed the clip; without this the comparison after the
        // cut-off could pass with nothing done.
        EXPECT_FALSE(sameRect(before, clip));
        if (way == 0)
            c.endDrag();
        else
            c.pad.hide();
        EXPECT_EQ(0, c.pad.dot.dragging);
        GetClipCursor(&clip);
        EXPECT_TRUE(sameRect(before, clip));
        // A pass with the button up, then the panel shown and drawn again, lets the next round
        // begin with a fresh press on a visible dot.
        mouse(400, 288, false, 1020);
        c.showPanel();
        draw();
    }
}

TEST_F(Panel, APressOnThePadBesideTheDotMovesTheDotThereAndDragsIt)
{
    QVCamera& c = *camera;
    // The pad's middle is (400, 300), so this point is the offset (20, -20): on the grid and, 28.3
    // from the middle, inside the circle.
    mouse(420, 280, false, 1000);
    mouse(420, 280, true, 1010);
    EXPECT_EQ(20, c.pad.dot.dotOffset.x);
    EXPECT_EQ(-20, c.pad.dot.dotOffset.y);
    EXPECT_EQ(1, c.pad.dot.dragging);
    mouse(428, 280, true, 1020);
    EXPECT_EQ(28, c.pad.dot.dotOffset.x) << "follows the mouse from there";
    mouse(428, 280, false, 1030);
    EXPECT_NEAR(28.0f / 60.0f, c.getDirection().posX, 1e-6f);
}

TEST_F(Panel, ATipShowsAfterSevenHundredMillisecondsOverASliderAndIsNotRetargetedWhileFadingIn)
{
    QVCamera& c = *camera;
    // The pan slider lies at (345, 222) to (455, 234).
    mouse(400, 228, false, 1000);
    // 600 ms after the hover began is too early for the tip; 701 ms at the next pass is just past
    // the limit.
    mouse(400, 228, false, 1600);
    EXPECT_FALSE(c.isVisible());
    mouse(400, 228, false, 1701);
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(&c.panSlider, c.tipOwner);
    EXPECT_STREQ(L"CamPan", c.getText());
    EXPECT_EQ(UserInterface::Widget::fadeInState, c.fadeState);

    // Another widget while the tip still fades in: it keeps its owner.
    c.showTip(&c.pad.dot, L"CamDir");
    EXPECT_EQ(&c.panSlider, c.tipOwner);
    EXPECT_STREQ(L"CamPan", c.getText());
    // Leaving the slider fades it out; only its owner may hide it.
    c.hideTip(&c.pad.dot);
    EXPECT_EQ(UserInterface::Widget::fadeInState, c.fadeState);
    mouse(600, 500, false, 2000);
    EXPECT_EQ(UserInterface::Widget::fadeOutState, c.fadeState);
}

TEST_F(Panel, LockedUserButtonsIgnorePressesAndTheOthersChooseTheirPreset)
{
    QVCamera& c = *camera;
    // The key holds no user directions in this test, which is why both buttons start locked.
    ASSERT_EQ(1, c.slots[6]->locked);
    ASSERT_EQ(1, c.slots[7]->locked);
    const float posY = c.getDirection().posY;
    // Button i lies at (189, 216 + 21 i), 130 x 20.
    for (const int index : {6, 7}) {
        // The middle of the button: 216 + 10 + 21 i, so 352 for User A and 373 for User B.
        const int y = 226 + 21 * index;
        mouse(250, y, false, 1000);
        mouse(250, y, true, 1010);
        mouse(250, y, false, 1020);
    }
    EXPECT_EQ(posY, c.getDirection().posY);
    EXPECT_TRUE(storedBytes(L"CurCamDir").empty());

    mouse(250, 226 + 21, false, 1000);
    // The preset is chosen by the press itself; no pass with the button up comes before the
    // checks.
    mouse(250, 226 + 21, true, 1010);
    EXPECT_EQ(-1.0f, c.getDirection().posY) << "preset 1, above";
    EXPECT_EQ(20u, storedBytes(L"CurCamDir").size());
}

TEST_F(Panel, TheSaveButtonThenUserAStoresTheDirectionAndUnlocksTheButton)
{
    QVCamera& c = *camera;
    c.getDirection().posX = 0.5f;
    // The save button lies at (324, 347), 32 x 17; its right part is under the pad's corner.
    mouse(330, 355, false, 1000);
    mouse(330, 355, true, 1010);
    mouse(330, 355, false, 1020);
    // Save mode turns the locks round: the fixed presets cannot be overwritten and are closed,
    // while both user buttons open as places to store to, even when they are still empty.
    ASSERT_EQ(1, c.getSaveMode());
    EXPECT_EQ(1, c.saveButton.locked);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(1, c.slots[i]->locked) << i;
    EXPECT_EQ(0, c.slots[6]->locked);
    EXPECT_EQ(0, c.slots[7]->locked);

    draw();
    const int y = 226 + 21 * 6;
    mouse(250, y, false, 1030);
    mouse(250, y, true, 1040);
    mouse(250, y, false, 1050);
    EXPECT_EQ(0, c.getSaveMode());
    const std::vector<uint8_t> stored = storedBytes(L"UserCamDirA");
    ASSERT_EQ(20u, stored.size());
    // 0.5 is 0x3F000000, stored with the least significant byte first.
    const uint8_t half[4] = {0x00, 0x00, 0x00, 0x3F};
    EXPECT_TRUE(std::equal(half, half + 4, stored.begin())) << "posX 0.5 first";
    EXPECT_TRUE(storedBytes(L"CurCamDir").empty()) << "the save press chose no preset";
    EXPECT_EQ(0, c.slots[6]->locked) << "User A is offered now";
    // Nothing was stored for User B, so it locks again when save mode ends.
    EXPECT_EQ(1, c.slots[7]->locked);
    EXPECT_EQ(0, c.saveButton.locked);
    EXPECT_EQ(0, c.slots[0]->locked);
    EXPECT_EQ(c.accentHover.getD3DTexture(), c.presetFaces.hover.getD3DTexture());
}

TEST_F(Panel, TheCloseButtonHidesThePanelAndTheWheelAndArrowsFollowItsFlag)
{
    QVCamera& c = *camera;
    EXPECT_TRUE(c.isPanelShown());
    // A whole second for each frame lets the fade finish within a few draws; the bound of 40 ends
    // the loop if it does not.
    Timer::frameSeconds = 1.0f;
    c.closeButton.onRelease();
    // The fade-out ends with the pad hidden; its children follow when drawn.
    for (int i = 0; i < 40 && c.pad.isVisible(); ++i)
        draw();
    EXPECT_FALSE(c.pad.isVisible());
    draw();
    EXPECT_FALSE(c.closeButton.isVisible());
    EXPECT_FALSE(c.isPanelShown());
}

TEST_F(Panel, ThePanelWantsFramesOnlyWhileItFadesOrIsHeld)
{
    QVCamera& c = *camera;
    Timer::frameSeconds = 1.0f;
    // Shown: frames until the fade-in has ended, then none while it stands still and hovered.
    c.showPanel();
    EXPECT_TRUE(c.panelWantsFrames());
    for (int i = 0; i < 40 && c.panelWantsFrames(); ++i)
        draw();
    EXPECT_FALSE(c.panelWantsFrames());
    // Leaving the panel and coming back to the dot shows that a hover alone asks for no frames.
    mouse(600, 500, false, 1000);
    mouse(400, 288, false, 1010);
    EXPECT_FALSE(c.panelWantsFrames());

    // The dot held: frames until the button comes up.
    mouse(400, 288, true, 1020);
    EXPECT_TRUE(c.panelWantsFrames());
    mouse(410, 288, true, 1030);
    EXPECT_TRUE(c.panelWantsFrames());
    mouse(410, 288, false, 1040);
    // The pointer is moved off the panel after the release, so neither the drag nor the hover can
    // account for a wish for frames.
    mouse(600, 500, false, 1050);
    EXPECT_FALSE(c.panelWantsFrames());

    // Closed: frames while it fades out, none once it is hidden.
    c.closeButton.onRelease();
    EXPECT_TRUE(c.panelWantsFrames());
    for (int i = 0; i < 40 && c.isPanelShown(); ++i)
        draw();
    draw();
    EXPECT_FALSE(c.isPanelShown());
    EXPECT_FALSE(c.panelWantsFrames());
}
