// The camera's input through the main window's procedure: the desktop menu's camera commands,
// the wheel and the arrows only while the panel is shown, Esc, and the cursor clip given back
// when the window loses the mouse.
#include "ShellFixture.h"

#include "shell/QVMiniTutorial.h"
#include "shell/Quorvel.h"
#include "workspace/QVCamera.h"

namespace {

// Drives the camera only by messages sent to the main window, so each test also covers the way
// from the window's procedure to the camera. SetUp hangs one camera on both the program and its
// workspace, with a fixed view size of 800 x 600.
class CameraInput : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(makeWindow());
        quorvel->tutorial = new QVMiniTutorial(nullptr, QVMiniTutorial::programScene());
        // The window's commands wait for the end of the start, which is never run here, so the
        // flag is set by hand.
        quorvel->ready = 1;
        window = quorvel->getWindow();
        QVCamera::viewSizeOverride = intvec2d(800, 600);
        quorvel->workspace.surface.createFor(nullptr, 1920, 1080);
        camera = new QVCamera(nullptr, &quorvel->workspace.surface, quorvel->workspace.getKey());
        quorvel->camera = camera;
        quorvel->workspace.camera = camera;
    }

    // The delta travels as a signed 16-bit value in the high word: -60 goes out as 0xFFC4.
    // SendMessageW returns only after the procedure has handled it, so the effect can be checked
    // at once.
    void wheel(int delta) { SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(delta))), 0); }

    HWND window = nullptr;
    QVCamera* camera = nullptr;
};

} // namespace

TEST_F(CameraInput, TheWheelAndTheArrowsSteerTheCameraOnlyWhileThePanelIsShown)
{
    const int zoom = camera->zoomSlider.value;
    const intvec2d dot = camera->pad.dot.dotOffset;
    wheel(120);
    SendMessageW(window, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(zoom, camera->zoomSlider.value);
    EXPECT_EQ(dot.x, camera->pad.dot.dotOffset.x);

    SendMessageW(window, WM_COMMAND, 30026, 0);
    ASSERT_TRUE(camera->isPanelShown());
    wheel(120);
    // A full notch of 120 moves the slider by 2 and half a notch back by 1, so the second check
    // expects one above the start.
    EXPECT_EQ(zoom + 2, camera->zoomSlider.value);
    wheel(-60);
    EXPECT_EQ(zoom + 1, camera->zoomSlider.value);
    const struct
    {
        WPARAM key;
        int dx, dy;
    } arrows[] = {{VK_RIGHT, 4, 0}, {VK_DOWN, 0, 4}, {VK_LEFT, -4, 0}, {VK_UP, 0, -4}};
    for (const auto& arrow : arrows) {
        // Read again in each round because the steps add up; after all four arrows the dot is back
        // where it began.
        const intvec2d before = camera->pad.dot.dotOffset;
        SendMessageW(window, WM_KEYDOWN, arrow.key, 0);
        EXPECT_EQ(before.x + arrow.dx, camera->pad.dot.dotOffset.x) << arrow.key;
        EXPECT_EQ(before.y + arrow.dy, camera->pad.dot.dotOffset.y) << arrow.key;
    }
}

TEST_F(CameraInput, TheMenusCameraEntriesChooseThePresetsAndKeepThemAcrossARestart)
{
    SendMessageW(window, WM_COMMAND, 30028, 0);
    EXPECT_EQ(-1.0f, camera->getDirection().posY) << "Above";
    SendMessageW(window, WM_COMMAND, 30031, 0);
    EXPECT_FLOAT_EQ(-0.66f, camera->getDirection().posX) << "Down left";

    // A new camera on the same key starts where this one stopped.
    QVCamera again(nullptr, &quorvel->workspace.surface, quorvel->workspace.getKey());
    // These are the values of the last preset chosen. The first camera is still alive, so the
    // choice was stored when the command ran, not when a camera was destroyed.
    EXPECT_FLOAT_EQ(-0.66f, again.getDirection().posX);
    EXPECT_FLOAT_EQ(0.533f, again.getDirection().posY);
    EXPECT_FLOAT_EQ(0.17f, again.getDirection().zoom);
}

TEST_F(CameraInput, EscReturnsFromAFocusToTheReturnMode)
{
    camera->setMode(4, 0);
    // Called while mode 4 is set. The first Esc then leads from 3 to 4, although 1 was the mode
    // just before 3; the second leads from 4 to 1.
    camera->keepSideReturn();
    camera->setMode(1, 0);
    camera->setMode(3, 0);
    SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(4, camera->getMode());
    SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(1, camera->getMode());
}

TEST_F(CameraInput, LosingTheMouseEndsADotDragAndGivesTheClipBack)
{
    const UINT messages[] = {WM_CAPTURECHANGED, WM_KILLFOCUS, WM_ACTIVATEAPP};
    RECT before;
    GetClipCursor(&before);
    for (const UINT message : messages) {
        SCOPED_TRACE(message);
        QVCamera::PosDot& dot = camera->pad.dot;
        dot.dragging = 1;
        // No real press started this drag, so the rectangle to be given back is filled in by hand.
        dot.savedClip = before;
        const RECT pad = {300, 200, 428, 328};
        ClipCursor(&pad);
        SendMessageW(window, message, 0, 0);
        EXPECT_EQ(0, dot.dragging);
        RECT clip;
        GetClipCursor(&clip);
        EXPECT_EQ(before.left, clip.left);
        EXPECT_EQ(before.right, clip.right);
        EXPECT_EQ(before.bottom, clip.bottom);
    }
    // The clip belongs to the whole desktop, so the cursor is freed even when a round above
    // failed.
    ClipCursor(nullptr);
}
