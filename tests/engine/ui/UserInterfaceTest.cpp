// The widget list, mouse dispatch, drawing order and fades of the user-interface layer.
#include "render/SwapChain.h"
#include "render/UserInterface.h"
#include "render/UserInterfaceWidget.h"

#include "core/Timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A widget that records what the layer hands it.
class ProbeWidget : public UserInterface::Widget
{
public:
    ProbeWidget(D3D::Device::SwapChain* view, int layerValue, std::vector<std::string>* log, const char* name)
        : Widget(view, 1.0f, 2.0f), log(log), name(name)
    {
        insertAt(layerValue);
    }

    Rect getRect() override { return Rect{0, 0, 10, 10}; }
    intvec2d getSize() override { return intvec2d(10, 10); }
    bool wantsRender() override { return wanted; }
    // The answer steers the layer: true ends the press at this widget, false lets it go on to the
    // next lower one.
    bool onLeftDown() override { note("leftDown"); return takesPress; }
    void onLeftHeld() override { note("leftHeld"); }
    void onLeftUp() override { note("leftUp"); }
    // The entry carries the value received, so "hover1" proves that a widget above had already
    // added 1; the return value is what the next widget down gets.
    int onHover(int handled) override
    {
        note("hover" + std::to_string(handled));
        return handled + hoverAdds;
    }
    void onIdle(int milliseconds) override
    {
        idle = milliseconds;
        note("idle");
    }
    bool onRightDown() override { note("rightDown"); return takesPress; }
    void onRightHeld() override { note("rightHeld"); }
    void onRightUp() override { note("rightUp"); }
    int onRightHover(int value) override
    {
        note("rightHover" + std::to_string(value));
        return value + hoverAdds;
    }
    void update() override { note("update"); }
    // The base call must stay: it advances the fade, and runFrames() drives fades through this
    // override.
    void draw() override
    {
        Widget::draw();
        note("draw");
    }

    // Entries read "name:what". entries() splits at the first colon, so a widget's name must not
    // contain one.
    void note(const std::string& what) { log->push_back(name + ":" + what); }
    using Widget::insertAt;

    std::vector<std::string>* log;
    std::string name;
    bool takesPress = true;
    bool wanted = false;
    int hoverAdds = 0;
    int idle = -1;
};

class UserInterfaceLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.reset(new D3D::Device::SwapChain(D3D::Device::SwapChain::featureUserInterface, nullptr, nullptr, nullptr));
        ui = view->userInterface;
        ASSERT_NE(ui, nullptr);
    }

    // Ownership stays in widgets, in order of creation rather than layer, so widgets[0] is the
    // first one added. The pointer returned is valid until its slot is reset or cleared.
    ProbeWidget* add(int layerValue, const char* name, bool visible = true)
    {
        widgets.emplace_back(new ProbeWidget(view.get(), layerValue, &log, name));
        if (visible)
            widgets.back()->show();
        return widgets.back().get();
    }

    std::vector<int> layers() const
    {
        std::vector<int> order;
        for (UserInterface::WidgetNode* node = ui->firstWidgetNode(); node; node = node->next)
            order.push_back(node->element->layer);
        return order;
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> order;
        for (UserInterface::WidgetNode* node = ui->firstWidgetNode(); node; node = node->next)
            order.push_back(static_cast<ProbeWidget*>(node->element)->name);
        return order;
    }

    // Log entries of one kind, in order.
    std::vector<std::string> entries(const std::string& kind) const
    {
        // Matches the whole text after the colon, so "hover0" does not find "hover1", and the
        // result lists widget names in the order they were called.
        std::vector<std::string> found;
        for (const std::string& entry : log)
            if (entry.substr(entry.find(':') + 1) == kind)
                found.push_back(entry.substr(0, entry.find(':')));
        return found;
    }

    // One call is one mouse state, and the layer compares it with the call before: the same button
    // flag twice is a press and then a hold, and a following false is the release. The point (50,
    // 50) lies outside every probe's 10 x 10 rectangle, so delivery here does not depend on hit
    // testing.
    void press(bool left, bool right, bool overOwn = true, DWORD now = 1000)
    {
        ui->dispatch(intvec2d(50, 50), left, right, overOwn, now);
    }

    // Widgets are destroyed before the view, as their owners do.
    void TearDown() override { widgets.clear(); }

    std::unique_ptr<D3D::Device::SwapChain> view;
    UserInterface* ui = nullptr;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<ProbeWidget>> widgets;
};

TEST_F(UserInterfaceLayer, InsertionKeepsLayerOrderAndPutsEqualLayersAfterTheFirst)
{
    add(5, "a");
    add(7, "b");
    add(3, "c");
    add(6, "d");
    add(7, "e");
    EXPECT_EQ(layers(), (std::vector<int>{3, 5, 6, 7, 7}));
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "d", "b", "e"}));
    for (UserInterface::WidgetNode* node = ui->firstWidgetNode(); node; node = node->next)
        EXPECT_EQ(node->element->listNode, node) << "every widget knows its node";
}

TEST_F(UserInterfaceLayer, SetLayerMovesTheWidgetAndLeavesItAloneWhenUnchanged)
{
    add(1, "a");
    ProbeWidget* b = add(2, "b");
    add(3, "c");
    UserInterface::WidgetNode* node = b->listNode;
    b->setLayer(2);
    EXPECT_EQ(b->listNode, node);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    b->setLayer(9);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c", "b"}));
    b->setLayer(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(UserInterfaceLayer, DestroyedWidgetLeavesTheList)
{
    add(1, "a");
    add(2, "b");
    // Destroys only the widget; its empty slot stays. The destructor has to unlink the node, or
    // the walk in names() and the press below would reach freed memory.
    widgets[0].reset();
    EXPECT_EQ(names(), (std::vector<std::string>{"b"}));
    press(true, false);
    EXPECT_EQ(entries("leftDown"), (std::vector<std::string>{"b"}));
}

TEST_F(UserInterfaceLayer, PressGoesToTheHighestLayerThatTakesIt)
{
    add(1, "low");
    ProbeWidget* high = add(2, "high");
    press(true, false);
    EXPECT_EQ(entries("leftDown"), (std::vector<std::string>{"high"}));

    log.clear();
    // The release is needed: without it the next call would count as a hold and no second leftDown
    // would come.
    press(false, false);
    high->takesPress = false;
    press(true, false);
    EXPECT_EQ(entries("leftDown"), (std::vector<std::string>{"high", "low"}));
}

// Releases run from the highest layer down and skip the visibility check, so a widget hidden in
// the middle of a press can still end it.
TEST_F(UserInterfaceLayer, ReleaseReachesHiddenWidgetsButPressDoesNot)
{
    add(1, "shown");
    add(2, "hidden", false);
    press(true, false);
    EXPECT_EQ(entries("leftDown"), (std::vector<std::string>{"shown"}));
    press(false, false);
    EXPECT_EQ(entries("leftUp"), (std::vector<std::string>{"hidden", "shown"}));
}

TEST_F(UserInterfaceLayer, HoldGoesToEveryWidgetWhileOverTheOwnWindow)
{
    add(1, "a");
    add(2, "b", false);
    press(true, false);
    log.clear();
    press(true, false);
    EXPECT_EQ(entries("leftHeld"), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(entries("leftDown").empty());
}

TEST_F(UserInterfaceLayer, ButtonOverAnotherWindowDeliversNeitherPressNorHold)
{
    add(1, "a");
    press(true, true, false);
    press(true, true, false);
    for (const char* kind : {"leftDown", "leftHeld", "rightDown", "rightHeld"})
        EXPECT_TRUE(entries(kind).empty()) << kind;
    // The press was still seen: letting go over the other window is a release.
    press(false, false, false);
    EXPECT_EQ(entries("leftUp"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(entries("rightUp"), (std::vector<std::string>{"a"}));
}

// The widget high gets 0 and returns 0 + 1, the hidden one on layer 2 is passed over, and low gets
// 1. Its own 5 would go to a widget below, of which there is none.
TEST_F(UserInterfaceLayer, HoverChainsTheHandledValueDownTheLayers)
{
    ProbeWidget* low = add(1, "low");
    ProbeWidget* high = add(3, "high");
    add(2, "hidden", false);
    high->hoverAdds = 1;
    low->hoverAdds = 5;
    press(false, false);
    EXPECT_EQ(entries("hover0"), (std::vector<std::string>{"high"}));
    EXPECT_EQ(entries("hover1"), (std::vector<std::string>{"low"}));
    EXPECT_EQ(entries("rightHover0"), (std::vector<std::string>{"high"}));
    EXPECT_EQ(entries("rightHover1"), (std::vector<std::string>{"low"}));
    EXPECT_EQ(entries("idle"), (std::vector<std::string>{"high", "low"}));
}

TEST_F(UserInterfaceLayer, RightButtonPressHoldAndRelease)
{
    add(1, "low");
    add(2, "high");
    press(false, true);
    EXPECT_EQ(entries("rightDown"), (std::vector<std::string>{"high"}));
    press(false, true);
    EXPECT_EQ(entries("rightHeld"), (std::vector<std::string>{"high", "low"}));
    press(false, false);
    EXPECT_EQ(entries("rightUp"), (std::vector<std::string>{"high", "low"}));
    EXPECT_TRUE(entries("leftDown").empty());
}

// The limit holds per axis: (2, 2) is about 2.8 pixels away and still counts as resting, while 3
// on either axis restarts the count. Resting from 1000 to 1500 gives 500.
TEST_F(UserInterfaceLayer, IdleTimeRestartsOnlyWhenTheMouseMovesMoreThanTwoPixels)
{
    struct Case
    {
        int dx, dy;
        int idle;
    };
    const Case cases[] = {{2, 0, 500}, {0, -2, 500}, {2, 2, 500}, {3, 0, 0}, {0, -3, 0}};
    for (const Case& c : cases) {
        ProbeWidget* w = add(1, "w");
        UserInterface fresh(view.get());
        w->setLayer(1);
        // A widget has a single listNode, so it leaves the view's list before it joins another.
        ui->removeWidget(w);
        fresh.insertWidget(w);
        fresh.dispatch(intvec2d(40, 40), false, false, true, 1000);
        fresh.dispatch(intvec2d(40 + c.dx, 40 + c.dy), false, false, true, 1500);
        EXPECT_EQ(w->idle, c.idle) << c.dx << "," << c.dy;
        // The widget lives until TearDown() while fresh ends with this pass, so it must not stay
        // in that list.
        fresh.removeWidget(w);
    }
}

TEST_F(UserInterfaceLayer, UpdateReachesVisibleWidgetsInListOrder)
{
    add(2, "b");
    add(1, "a");
    add(3, "hidden", false);
    press(false, false);
    EXPECT_EQ(entries("update"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(UserInterfaceLayer, RenderDrawsVisibleWidgetsLowestFirstAndOnlyWantedOnRequest)
{
    ProbeWidget* top = add(3, "top");
    add(1, "bottom");
    add(2, "hidden", false);
    ui->render(false);
    EXPECT_EQ(entries("draw"), (std::vector<std::string>{"bottom", "top"}));

    log.clear();
    top->wanted = true;
    ui->render(true);
    EXPECT_EQ(entries("draw"), (std::vector<std::string>{"top"}));

    log.clear();
    ui->hidden = 1;
    ui->render(false);
    EXPECT_TRUE(entries("draw").empty());
}

// Draws the widget once a frame of the given length until the time has passed.
void runFrames(UserInterface::Widget& widget, float frameSeconds, int frames)
{
    // A global that keeps this value after the call; the fade in Widget::draw() advances by it
    // rather than by real time.
    Timer::frameSeconds = frameSeconds;
    for (int i = 0; i < frames; ++i)
        widget.draw();
}

// A fade adds 2 per second by default: two frames of 0.1 s give 0.4, and 0.4 x 255 = 102. Five
// frames reach 1, which ends the fade with state 0.
TEST_F(UserInterfaceLayer, FadeInRisesToTheTargetInHalfASecondAndStays)
{
    ProbeWidget* w = add(1, "w", false);
    w->colour.a = 0;
    w->fadeIn();
    EXPECT_TRUE(w->isVisible());
    runFrames(*w, 0.1f, 2);
    EXPECT_EQ(w->getAlpha(), 102);
    EXPECT_EQ(ui->changed, 1);
    runFrames(*w, 0.1f, 3);
    EXPECT_EQ(w->getAlpha(), 255);
    EXPECT_EQ(w->fadeState, 0);
    ui->changed = 0;
    runFrames(*w, 0.1f, 3);
    EXPECT_EQ(w->getAlpha(), 255);
    EXPECT_EQ(ui->changed, 0) << "no fade, no change";
}

// Ten frames are far more than the 0.25 s the rise takes, so overshoot would show. 0.5 x 255 =
// 127.5 is cut to 127.
TEST_F(UserInterfaceLayer, FadeInStopsAtALowerTarget)
{
    widgets.emplace_back(new ProbeWidget(view.get(), 1, &log, "w"));
    ProbeWidget* w = widgets.back().get();
    w->targetAlpha = 0.5f;
    w->colour.a = 0;
    w->fadeIn();
    runFrames(*w, 0.1f, 10);
    EXPECT_EQ(w->getAlpha(), 127);
}

// A new widget already has alpha 255, which is why the other fade-in tests first set colour.a to
// 0.
TEST_F(UserInterfaceLayer, FadeInOfANewWidgetOnlyShowsIt)
{
    ProbeWidget* w = add(1, "w", false);
    w->fadeIn();
    runFrames(*w, 0.1f, 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->getAlpha(), 255);
}

// Each frame takes off 4 x 0.0625 = 0.25: after three, 0.25 is left, 63.75 cut to 63, and the
// fourth reaches 0, hides the widget and ends the fade. These numbers are exact in binary, so no
// rounding delays the end by a frame.
TEST_F(UserInterfaceLayer, FadeOutHidesAfterAQuarterSecondAtSpeedFour)
{
    ProbeWidget* w = add(1, "w");
    w->fadeSpeed = 4.0f;
    w->fadeOut();
    runFrames(*w, 0.0625f, 3);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->getAlpha(), 63);
    runFrames(*w, 0.0625f, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->getAlpha(), 0);
    EXPECT_EQ(w->fadeState, 0);
}

} // namespace
