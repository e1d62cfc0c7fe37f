// The wallpaper waiting: after the waiting time with the cursor still the room's camera flies to
// the fly-target frame (mode 2, entered by waiting) and the first motion brings it back to where
// it came from; no flight while the setting is off, a game runs, a button is held, the window is
// not active or there is no frame. A frame focused by hand keeps its view on motion.
#include "CameraFixture.h"

#include "workspace/TutorialHooks.h"
#include "workspace/Wallpaper.h"
#include "workspace/Workspace.h"

#include "PhysicsScene.h"
#include "programs/quorvel/QuietWorkspaceHost.h"

#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct WaitingHost : QuietWorkspaceHost
{
    bool wallpaperWaitingOn() override { return on; }
    int wallpaperWaitingSeconds() override { return seconds; }
    bool viewWindowActive() override { return active; }
    bool gameRunning() override { return game; }

    bool on = true;
    int seconds = 2;
    bool active = true;
    bool game = false;
};

SHORT heldButtons = 0;
SHORT WINAPI buttons(int key)
{
    return key == VK_LBUTTON || key == VK_RBUTTON ? heldButtons : 0;
}

struct FocusRecorder : TutorialHooks
{
    void onWallpaperFocused(Wallpaper* wallpaper) override { focused.push_back(wallpaper); }
    void onWallpaperUnfocused() override { ++unfocused; }
    std::vector<Wallpaper*> focused;
    int unfocused = 0;
};

class WallpaperWaiting : public CameraLayer
{
protected:
    void SetUp() override
    {
        CameraLayer::SetUp();
        heldButtons = 0;
        savedButtons = Workspace::buttonState;
        Workspace::buttonState = buttons;
        scene.scene.physics = &scene.manager;
        QVEntity::placement = nullptr;
        QVEntity::roomBox.min = vec3d(-10.0f, -10.0f, -1.9f);
        QVEntity::roomBox.max = vec3d(10.0f, 10.0f, 8.1f);
        QVEntity::roomBox.updateCenter();
        room.reset(new Workspace);
        room->host = &host;
        room->camera = &makeCamera();
        room->hookWallpapers();
        GetCursorPos(&cursor);
    }

    void TearDown() override
    {
        frame.reset();
        room->camera = nullptr;
        room.reset();
        Workspace::buttonState = savedButtons;
        SetCursorPos(cursor.x, cursor.y);
        scene.scene.physics = nullptr;
        CameraLayer::TearDown();
    }

    // The fly-target frame on the +y wall: 2 wide, 1.5 high, its face towards the room.
    Wallpaper& hangFrame()
    {
        frame.reset(new Wallpaper(&scene.scene, ItemIDList(), 2, String(L"Frame"), key));
        frame->setFlyTarget(true);
        matrix3d m;
        m.setIdentity();
        m.setAxes(vec3d(2.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, -1.5f), vec3d(0.0f, 1.0f, 0.0f), vec3d(1.0f, 9.0f, 3.0f));
        frame->worldMatrix = m;
        return *frame;
    }

    // Frames with the cursor still, one each `step` milliseconds up to `until`.
    void stillUntil(DWORD until, DWORD step = 250)
    {
        for (; now < until; now += step)
            room->waitForWallpaper(now);
        now = until;
        room->waitForWallpaper(now);
    }

    // The cursor moved a few pixels and one frame later.
    void moveCursor()
    {
        POINT at;
        GetCursorPos(&at);
        SetCursorPos(at.x + (at.x > 100 ? -7 : 7), at.y + 3);
        now += 20;
        room->waitForWallpaper(now);
    }

    WaitingHost host;
    PhysicsScene scene{64, 8};
    std::unique_ptr<Workspace> room;
    std::unique_ptr<Wallpaper> frame;
    SHORT(WINAPI* savedButtons)(int) = nullptr;
    POINT cursor = {0, 0};
    DWORD now = 50000;
};

TEST_F(WallpaperWaiting, AfterTheWaitingTimeTheCameraFramesTheFlyTargetAndMotionReturnsIt)
{
    const struct {
        int startMode;
        int returnMode;
    } cases[] = {
        {QVCamera::modeNormal, QVCamera::modeNormal},
        {QVCamera::modeSide, QVCamera::modeSide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startMode);
        Wallpaper& target = hangFrame();
        QVCamera& cam = *camera;
        cam.setMode(c.startMode, 0);
        room->waitForWallpaper(now);
        // 2 s are not yet more than the waiting time.
        stillUntil(now + 2000);
        EXPECT_EQ(c.startMode, cam.getMode());
        stillUntil(now + 20);
        ASSERT_EQ(QVCamera::modeWallpaper, cam.getMode());
        EXPECT_EQ(1, cam.getModeValue());
        EXPECT_EQ(&target, Wallpaper::focused);

        // The flight's target looks straight at the frame's middle along its face's normal,
        // from where the frame's 2 x 1.5 just fills the 800 x 600 view.
        const matrix3d aim = cam.getModeMatrix();
        EXPECT_NEAR(1.0f, aim.m41, 1e-4f);
        EXPECT_NEAR(3.0f, aim.m43, 1e-4f);
        EXPECT_NEAR(1.0f, aim.m32, 1e-4f);
        EXPECT_NEAR(1.0f, aim.m11, 1e-4f);
        const float halfY = tanf(view->camera.fieldOfView * 3.14159265f / 360.0f);
        const float fill = std::max(1.0f / (halfY / 0.75f), 0.75f / halfY);
        EXPECT_NEAR(9.0f - fill, aim.m42, 0.02f);

        // Still longer: the camera stays on the frame.
        stillUntil(now + 5000);
        EXPECT_EQ(QVCamera::modeWallpaper, cam.getMode());

        moveCursor();
        EXPECT_EQ(c.returnMode, cam.getMode());
        EXPECT_EQ(0u, room->getIdleTime());
        // The return mode was handed out once.
        EXPECT_EQ(QVCamera::modeNormal, cam.takeReturnMode());
        cam.setMode(QVCamera::modeNormal, 0);
        frame.reset();
    }
}

TEST_F(WallpaperWaiting, NoFlightWhileWaitingIsOffAGameRunsAButtonIsHeldOrTheWindowIsInactive)
{
    hangFrame();
    const struct {
        const char* what;
        bool on;
        bool game;
        bool active;
        SHORT held;
        bool idleCounts;
    } cases[] = {
        {"setting off", false, false, true, 0, true},
        {"game running", true, true, true, 0, true},
        {"left button held", true, false, true, SHORT(0x8000), false},
        {"window inactive", true, false, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.on = c.on;
        host.game = c.game;
        host.active = c.active;
        heldButtons = c.held;
        moveCursor();
        stillUntil(now + 6000);
        EXPECT_EQ(QVCamera::modeNormal, camera->getMode());
        EXPECT_EQ(c.idleCounts, room->getIdleTime() >= 6000u) << room->getIdleTime();
    }
    // Back to the usual state the same stillness flies at once.
    host.on = true;
    host.game = false;
    host.active = true;
    heldButtons = 0;
    stillUntil(now + 2100);
    EXPECT_EQ(QVCamera::modeWallpaper, camera->getMode());
}

TEST_F(WallpaperWaiting, WithoutAFlyTargetTheIdleClockStartsAgain)
{
    // No frame at all, then a frame that is not the fly target.
    for (int withFrame = 0; withFrame < 2; ++withFrame) {
        SCOPED_TRACE(withFrame);
        if (withFrame) {
            hangFrame();
            frame->setFlyTarget(false);
        }
        moveCursor();
        stillUntil(now + 2000);
        EXPECT_EQ(2000u, room->getIdleTime());
        stillUntil(now + 250);
        EXPECT_EQ(0u, room->getIdleTime());
        EXPECT_EQ(QVCamera::modeNormal, camera->getMode());
    }
}

TEST_F(WallpaperWaiting, AFrameFocusedByHandKeepsItsViewOnMotionAndTellsTheTutorial)
{
    Wallpaper& target = hangFrame();
    FocusRecorder recorder;
    TutorialHooks::current = &recorder;
    camera->setMode(QVCamera::modeSide, 0);
    Wallpaper::focus(&target, false);
    TutorialHooks::current = nullptr;
    EXPECT_EQ(QVCamera::modeWallpaper, camera->getMode());
    EXPECT_EQ(0, camera->getModeValue());
    EXPECT_EQ(std::vector<Wallpaper*>{&target}, recorder.focused);
    moveCursor();
    stillUntil(now + 3000);
    moveCursor();
    EXPECT_EQ(QVCamera::modeWallpaper, camera->getMode());
    // Leaving goes back to the side view the focus started from.
    EXPECT_EQ(QVCamera::modeSide, camera->takeReturnMode());
}

} // namespace

TEST_F(WallpaperWaiting, SpaceShowsTheFlyTargetWithTheKeystrokeOnAndReturnsFromItsView)
{
    FocusRecorder heard;
    TutorialHooks::current = &heard;
    QVCamera& cam = *camera;
    // Without a frame, or while a game runs, Space does nothing.
    EXPECT_FALSE(room->wallpaperKey(true, false));
    Wallpaper& target = hangFrame();
    EXPECT_FALSE(room->wallpaperKey(true, true));
    // With the keystroke off it does nothing in the room's view either.
    EXPECT_FALSE(room->wallpaperKey(false, false));
    EXPECT_EQ(QVCamera::modeNormal, cam.getMode());

    const struct {
        int startMode;
        bool keystroke;
    } cases[] = {{QVCamera::modeNormal, true}, {QVCamera::modeSide, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startMode);
        cam.setMode(c.startMode, 0);
        heard.focused.clear();
        heard.unfocused = 0;
        ASSERT_TRUE(room->wallpaperKey(c.keystroke, false));
        EXPECT_EQ(QVCamera::modeWallpaper, cam.getMode());
        EXPECT_EQ(&target, Wallpaper::focused);
        EXPECT_EQ(std::vector<Wallpaper*>{&target}, heard.focused);
        // In the wallpaper view Space returns, even with the keystroke off, and the idle
        // clock starts again.
        stillUntil(now + 1000);
        ASSERT_TRUE(room->wallpaperKey(false, false));
        EXPECT_EQ(c.startMode, cam.getMode());
        EXPECT_EQ(nullptr, Wallpaper::focused);
        EXPECT_EQ(1, heard.unfocused);
        EXPECT_EQ(0u, room->getIdleTime());
    }
    cam.setMode(QVCamera::modeNormal, 0);
    TutorialHooks::current = nullptr;
}

TEST_F(WallpaperWaiting, AFrameGoneFromItsViewSendsTheCameraToItsReturnMode)
{
    const struct {
        const char* what;
        int startMode;
        bool flyTarget;
        bool byWaiting;
    } cases[] = {
        {"from the normal view", QVCamera::modeNormal, true, false},
        {"from a side view", QVCamera::modeSide, true, false},
        {"from a side view, not the fly target", QVCamera::modeSide, false, false},
        {"entered by waiting from a side view", QVCamera::modeSide, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hangFrame();
        frame->setFlyTarget(c.flyTarget);
        camera->setMode(c.startMode, 0);
        if (c.byWaiting) {
            moveCursor();
            stillUntil(now + 2100);
            ASSERT_EQ(1, camera->getModeValue());
        } else {
            Wallpaper::focus(frame.get(), false);
        }
        ASSERT_EQ(QVCamera::modeWallpaper, camera->getMode());
        frame.reset();
        EXPECT_EQ(c.startMode, camera->getMode());
        EXPECT_EQ(nullptr, Wallpaper::focused);
        EXPECT_EQ(QVCamera::modeNormal, camera->takeReturnMode()) << "the return mode was handed out";
        camera->setMode(QVCamera::modeNormal, 0);
    }
}

TEST_F(WallpaperWaiting, AnotherFrameGoingLeavesTheViewAndItsReturnMode)
{
    Wallpaper& shown = hangFrame();
    std::unique_ptr<Wallpaper> other(new Wallpaper(&scene.scene, ItemIDList(), 2, String(L"Other"), key));
    camera->setMode(QVCamera::modeSide, 0);
    Wallpaper::focus(&shown, false);
    ASSERT_EQ(QVCamera::modeWallpaper, camera->getMode());
    other.reset();
    EXPECT_EQ(QVCamera::modeWallpaper, camera->getMode());
    EXPECT_EQ(&shown, Wallpaper::focused);
    EXPECT_EQ(QVCamera::modeSide, camera->takeReturnMode());
}
