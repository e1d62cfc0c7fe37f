// The editor on the test window's view: wheel zoom, the orbit's pitch limit, Ctrl moving the
// orbit point, picking on a plain click, the tool sets and the mouse capture.
#include "EditorTargets.h"

#include "RenderViewFixture.h"

#include "platform/UserInput.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives an Editor through the shared user input, the thread's key states and mouse messages, then
// checks its zoom, angles, tools and camera. The base SetUp has to run first because the editor is
// built on its view, and the editor is deleted before the base TearDown. Input outlives a test, so
// TearDown puts keys, wheel and movement back to rest.
class EditorView : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it is checked here before
        // the view is used. The editor then stays null, which TearDown may delete.
        if (IsSkipped())
            return;
        setKey(VK_CONTROL, false);
        setKey(VK_LBUTTON, false);
        editor = new Editor(view, &client, 1.0f, Editor::toolMove | Editor::toolScale | Editor::toolRotate);
    }
    void TearDown() override
    {
        delete editor;
        editor = nullptr;
        setKey(VK_CONTROL, false);
        setKey(VK_LBUTTON, false);
        UserInput& input = getUserInput();
        input.mouseMovement.set(0, 0);
        input.wheelUp = input.wheelDown = 0;
        RenderViewFixture::TearDown();
    }

    static void setKey(int key, bool down)
    {
        // The whole table is read and written back so that the other keys keep their state. The
        // high bit, 0x80, marks a key as down.
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[key] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    }

    // Shows the window and puts the cursor at its centre; false when the cursor cannot be put
    // there or another window covers that point.
    bool cursorOverWindow()
    {
        ShowWindow(window, SW_SHOWNORMAL);
        // Topmost keeps ordinary windows from covering the centre. The flags make the call ignore
        // the zero position and size.
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        RECT r;
        GetWindowRect(window, &r);
        POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        SetCursorPos(centre.x, centre.y);
        POINT at;
        return GetCursorPos(&at) && at.x == centre.x && at.y == centre.y && WindowFromPoint(at) == window;
    }

    bool cursorOutsideWindow()
    {
        RECT r;
        GetWindowRect(window, &r);
        SetCursorPos(r.right + 40, r.bottom + 40);
        POINT at;
        // Fails if the cursor was held at the screen's right edge, which happens when the window
        // leaves less than 40 pixels there.
        return GetCursorPos(&at) && at.x == r.right + 40;
    }

    CountingClient client;
    Editor* editor = nullptr;
};

} // namespace

TEST_F(EditorView, WheelZoomStaysWithinItsRangeAndSetsTheCameraDistance)
{
    if (!cursorOverWindow())
        GTEST_SKIP() << "the cursor cannot be placed over the test window on this display";
    UserInput& input = getUserInput();
    // The rows run in order on the same editor: wheel down goes to the upper limit 50, then wheel
    // up goes from there to the lower limit 1.
    const struct {
        int up, down;
        float expected;
    } cases[] = {{0, 1, 50.0f}, {1, 0, 1.0f}};
    for (const auto& c : cases) {
        input.wheelUp = static_cast<uint8_t>(c.up);
        input.wheelDown = static_cast<uint8_t>(c.down);
        for (int frame = 0; frame < 200; ++frame)
            editor->update();
        EXPECT_FLOAT_EQ(c.expected, editor->getZoom());
        // The camera's distance is the square of the zoom: 2500 at zoom 50 and 1 at zoom 1, each
        // within one percent.
        EXPECT_NEAR(c.expected * c.expected, vec3d::distance(view->camera.position, editor->getViewTarget()),
                    1e-2f * c.expected * c.expected);
    }
    input.wheelUp = 0;
    input.wheelDown = 1;
    editor->update();
    // The last row left the zoom at 1, so a single update with one wheel step down gives 1.3.
    EXPECT_NEAR(1.3f, editor->getZoom(), 1e-5f);
}

TEST_F(EditorView, OrbitTurnsWithTheMouseAndPitchStopsShortOfTheVertical)
{
    if (!cursorOverWindow())
        GTEST_SKIP() << "the cursor cannot be placed over the test window on this display";
    editor->onMouseMessage(WM_RBUTTONDOWN);
    ASSERT_TRUE(editor->isOrbiting());
    UserInput& input = getUserInput();
    // A movement of 1000 is far more than the pitch range holds, so the result is the limit
    // itself.
    input.mouseMovement.set(10, 1000);
    editor->update();
    EXPECT_FLOAT_EQ(133.0f, editor->getYaw());
    EXPECT_FLOAT_EQ(89.9f, editor->getPitch());
    input.mouseMovement.set(0, -2000);
    editor->update();
    EXPECT_FLOAT_EQ(-89.9f, editor->getPitch());
    // Camera above the target looking down, at the zoom's square.
    EXPECT_GT(view->camera.position.y, 8.99f);
    editor->onMouseMessage(WM_RBUTTONUP);
    EXPECT_FALSE(editor->isOrbiting());
}

TEST_F(EditorView, CaptureFailsWithTheCursorOutsideThePreview)
{
    if (!cursorOutsideWindow())
        GTEST_SKIP() << "the cursor cannot be placed on this display";
    RECT before, after;
    // The clip rectangle belongs to the whole desktop, so it is compared with its earlier value
    // and not with a fixed one.
    GetClipCursor(&before);
    editor->onMouseMessage(WM_RBUTTONDOWN);
    EXPECT_FALSE(editor->isOrbiting());
    // The cursor was not clipped to its point.
    GetClipCursor(&after);
    EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(EditorView, CtrlHandsTheMoveHandleToTheOrbitPointAndBack)
{
    MoveTarget object;
    editor->getMoveHandle().setTarget(&object);
    setKey(VK_CONTROL, true);
    editor->update();
    // Compares addresses: the handle works on the editor's own view target, not on a copy.
    EXPECT_EQ(&editor->getViewTarget(), editor->getMoveHandle().getTarget());
    // The handle now moves the point the camera orbits.
    editor->getMoveHandle().getTarget()->setPosition(vec3d(1, 2, 3));
    // The camera follows the new orbit point in update. It keeps its distance of 9 from that
    // point.
    editor->update();
    vec3d offset;
    vec3d::minus(offset, view->camera.position, vec3d(1, 2, 3));
    EXPECT_NEAR(9.0f, offset.length(), 1e-3f);
    setKey(VK_CONTROL, false);
    editor->update();
    EXPECT_EQ(&object, editor->getMoveHandle().getTarget());
}

TEST_F(EditorView, PlainLeftClickPicksOnce)
{
    editor->update();
    editor->onMouseMessage(WM_LBUTTONDOWN);
    editor->onMouseMessage(WM_LBUTTONUP);
    // The press and the release give one pick together, not one each.
    EXPECT_EQ(1, client.picks);
    EXPECT_EQ(0, client.done);
}

TEST_F(EditorView, ToggleSwitchesBetweenMoveAndScaleAndRotationOnlyWhenRotationIsAllowed)
{
    // Without rotation both toggles leave 3. With it the first toggle gives 4 and the second
    // returns to 3.
    const struct {
        int allowed;
        int afterOne, afterTwo;
    } cases[] = {
        {Editor::toolMove | Editor::toolScale, 3, 3},
        {Editor::toolMove | Editor::toolScale | Editor::toolRotate, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allowed);
        editor->setAllowedTools(c.allowed);
        // Without the reset the second row would start from the tools the first row left.
        editor->resetTools();
        editor->toggleTools();
        EXPECT_EQ(c.afterOne, editor->getCurrentTools());
        editor->toggleTools();
        EXPECT_EQ(c.afterTwo, editor->getCurrentTools());
    }
    // This toggle selects 4 again, so taking rotation away has to change the current tools back to
    // 3.
    editor->toggleTools();
    editor->setAllowedTools(Editor::toolMove | Editor::toolScale);
    EXPECT_EQ(3, editor->getCurrentTools());
}
