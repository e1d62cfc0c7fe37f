// The room's preview drawn between two frames: the window shows, lays out, picks and draws
// afterwards as before it, with the menu bar at the top and at the bottom.
#include "WindowFixture.h"
#include "FrameReadBack.h"

#include "base/GlobalSettings.h"
#include "rooms/Room.h"
#include "rooms/RoomSettings.h"
#include "shell/Standby.h"

#include "render/UserInterface.h"
#include "render/UserInterfaceWidget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

bool never(Window*)
{
    return false;
}

// What a later frame and a click depend on: the camera, the render-target stack, every
// widget's place as the last draw left it, and the picks at a grid of points.
struct ViewState {
    matrix3d projection, view, viewProjection;
    int targetDepth = 0, targetWidth = 0, targetHeight = 0;
    std::vector<int> widgets;
    std::vector<uint32_t> picks;
};

bool sameMatrix(const matrix3d& a, const matrix3d& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

ViewState stateOf(D3D::Device::SwapChain* view)
{
    ViewState state;
    state.projection = view->camera.projection;
    state.view = view->camera.view;
    state.viewProjection = view->camera.viewProjection;
    state.targetDepth = view->getTargetDepth();
    state.targetWidth = view->currentTarget().width;
    state.targetHeight = view->currentTarget().height;
    if (view->userInterface)
        for (UserInterface::WidgetNode* node = view->userInterface->firstWidgetNode(); node; node = node->next) {
            UserInterface::Widget* widget = node->element;
            const UserInterface::Widget::Rect rect = widget->getRect();
            state.widgets.insert(state.widgets.end(), {widget->position.x, widget->position.y, rect.left, rect.top,
                                                       rect.right, rect.bottom});
        }
    for (float y = 0.1f; y < 1.0f; y += 0.2f)
        for (float x = 0.1f; x < 1.0f; x += 0.2f)
            state.picks.push_back(view->pickColour(x, y));
    return state;
}

class RoomPreview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedProbes = Standby::probes;
        Standby::probes.isCovered = never;
        Standby::probes.isHidden = never;
        Standby::probes.windowCanIdle = never;
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        view = window->getSwapChain();
        ASSERT_NE(nullptr, view);
        ASSERT_NE(nullptr, window->getRoom());
    }
    void TearDown() override { Standby::probes = savedProbes; }

    Window* window = nullptr;
    D3D::Device::SwapChain* view = nullptr;
    Standby::Probes savedProbes;
};

} // namespace

TEST_F(RoomPreview, LeavesTheShownFrameTheLayoutAndThePicksAsTheyWere)
{
    FileArray& preview = window->getRoom()->getSettings()->preview;
    const int savedPosition = globalSettings->menuBarPosition;
    // The menu bar at the top and at the bottom: the bottom one is placed from the height of
    // the target it is drawn into.
    for (const int position : {0, 1}) {
        SCOPED_TRACE(position ? "menu bar at the bottom" : "menu bar at the top");
        globalSettings->menuBarPosition = position;
        // Two frames, so that whatever the first one starts has settled into the second.
        window->forceRefresh();
        window->render();
        window->forceRefresh();
        window->render();
        const ViewState before = stateOf(view);
        ASSERT_FALSE(before.widgets.empty()) << "the window's menu bar and its buttons";
        Frame first;
        ASSERT_TRUE(drawFrame(view, first));
        window->forceRefresh();
        window->render();
        surface2d<Color24> shownBefore, shownAfter;
        ASSERT_TRUE(view->captureImage(shownBefore, -1, -1, false));

        preview.clear();
        window->getRoom()->getSettings()->updatePreview(32);
        ASSERT_GT(preview.size(), 0) << "the preview was made";

        // What the window shows and what a click finds until its next frame.
        ASSERT_TRUE(view->captureImage(shownAfter, -1, -1, false));
        const ViewState after = stateOf(view);
        int shownDiffer = 0;
        for (int y = 0; y < shownBefore.height; ++y)
            for (int x = 0; x < shownBefore.width; ++x) {
                const Color24 a = shownBefore.pixel(x, y), b = shownAfter.pixel(x, y);
                shownDiffer += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
            }
        EXPECT_EQ(0, shownDiffer) << "pixels of the shown frame (the back buffer) that the preview changed";
        EXPECT_TRUE(sameMatrix(before.projection, after.projection)) << "projection";
        EXPECT_TRUE(sameMatrix(before.view, after.view)) << "view";
        EXPECT_TRUE(sameMatrix(before.viewProjection, after.viewProjection)) << "view-projection";
        EXPECT_EQ(before.targetDepth, after.targetDepth);
        EXPECT_EQ(before.targetWidth, after.targetWidth);
        EXPECT_EQ(before.targetHeight, after.targetHeight);
        EXPECT_EQ(before.widgets, after.widgets) << "the widgets' places as the last frame laid them out";
        EXPECT_EQ(before.picks, after.picks);

        // The next frame.
        Frame second;
        ASSERT_TRUE(drawFrame(view, second));
        ASSERT_EQ(first.pixels.size(), second.pixels.size());
        size_t differ = 0;
        for (size_t i = 0; i < first.pixels.size(); ++i)
            differ += first.pixels[i] != second.pixels[i] ? 1 : 0;
        EXPECT_EQ(0u, differ) << "pixels of the frame after the preview that differ from the one before";
    }
    globalSettings->menuBarPosition = savedPosition;
    window->forceRefresh();
    window->render();
}
