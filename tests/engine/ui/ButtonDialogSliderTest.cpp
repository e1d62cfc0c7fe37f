// The push button's mouse states, the in-scene dialog's drag limits and height, and the slider's
// steps and arrow repeat, on a user-interface layer without a device.
#include "core/String.h"
#include "render/SwapChain.h"
#include "render/UIDialog.h"
#include "render/UISlider.h"
#include "render/UserInterfaceButton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A button whose hooks append their names to a log, so tests can check which hooks ran and in what
// order. The log belongs to the test and has to outlive the button.
class RecordingButton : public UserInterface::Button
{
public:
    RecordingButton(D3D::Device::SwapChain* view, std::vector<std::string>* log)
        : Button(view, 5, nullptr, String(L"OK"), nullptr, alignCentre, alignMiddle, 1.0f, 1.0f), log(log)
    {
    }
    void onLeave() override { log->push_back("leave"); }
    void onPress() override { log->push_back("press"); }
    void onRelease() override { log->push_back("release"); }
    void onHoverEnter() override { log->push_back("hoverEnter"); }

    std::vector<std::string>* log;
};

// A user-interface layer made with null pointers in place of a device, enough for layout and mouse
// handling. view owns the layer, and ui is only a borrowed pointer into it. Tests drive the
// widgets through mouse, which dispatches one position and left-button state at a given time.
class FakeLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.reset(new D3D::Device::SwapChain(D3D::Device::SwapChain::featureUserInterface, nullptr, nullptr, nullptr));
        ui = view->userInterface;
        ASSERT_NE(ui, nullptr);
    }

    void mouse(int x, int y, bool left, DWORD now = 1000) { ui->dispatch(intvec2d(x, y), left, false, true, now); }

    std::unique_ptr<D3D::Device::SwapChain> view;
    UserInterface* ui = nullptr;
};

// Starts each test with the button already pressed and the log empty, so the logs below hold only
// what the test itself causes.
class ButtonStates : public FakeLayer
{
protected:
    void SetUp() override
    {
        FakeLayer::SetUp();
        button.reset(new RecordingButton(view.get(), &log));
        button->position = intvec2d(100, 100);
        button->setSize(60, 20);
        button->show();
        button->draw();  // places the rectangle 100..160 x 100..120
        // The pointer has to hover before it presses: a button that is not hovered does not accept
        // the press.
        mouse(110, 110, false);
        mouse(110, 110, true);
        ASSERT_EQ(button->state, UserInterface::Button::statePressedInside);
        // Drops the entries made while reaching the pressed state.
        log.clear();
    }
    // The button goes first, because it was made on the view and writes to the log.
    void TearDown() override { button.reset(); }

    std::vector<std::string> log;
    std::unique_ptr<RecordingButton> button;
};

} // namespace

TEST_F(ButtonStates, DraggingOffLeavesAndReleasingOutsideDoesNotRelease)
{
    mouse(300, 300, true);
    EXPECT_EQ(button->state, UserInterface::Button::statePressedOutside);
    // Released away from the button: it returns to normal without a release entry, so dragging off
    // is a way to cancel a press.
    mouse(300, 300, false);
    EXPECT_EQ(button->state, UserInterface::Button::stateNormal);
    EXPECT_EQ(log, (std::vector<std::string>{"leave"}));
}

TEST_F(ButtonStates, ReleasingOverItReleasesThenHovers)
{
    mouse(300, 300, true);
    mouse(120, 105, true);  // back over it: pressed again, no hooks
    mouse(120, 105, false);
    EXPECT_EQ(button->state, UserInterface::Button::stateHover);
    // Coming back while still holding adds no second press entry, and the release is reported
    // before the new hover.
    EXPECT_EQ(log, (std::vector<std::string>{"leave", "release", "hoverEnter"}));
}

TEST_F(ButtonStates, LockedIgnoresTheMouseAndTakesNothing)
{
    mouse(110, 110, false);  // released over it: hovered
    log.clear();
    button->locked = 1;
    const int before = button->state;
    mouse(300, 300, true);
    mouse(300, 300, false);
    // The pointer moved away, pressed and let go, but a locked button keeps its hover state
    // instead of returning to normal.
    EXPECT_EQ(button->state, before);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(button->onHover(0), 0);
    EXPECT_FALSE(button->onLeftDown());
}

TEST_F(ButtonStates, PressOnlyWhenHoveredAndTakenHoverDropsIt)
{
    mouse(110, 110, false);
    log.clear();
    // The pointer is still over the button, so the argument alone makes it drop the hover. The
    // result stays 1, which tells the widgets below that the pointer is taken.
    EXPECT_EQ(button->onHover(1), 1);  // a widget above holds the pointer
    EXPECT_EQ(button->state, UserInterface::Button::stateNormal);
    EXPECT_EQ(log, (std::vector<std::string>{"leave"}));
    // The hover is gone, so the button refuses the press even though the pointer is over it.
    EXPECT_FALSE(button->onLeftDown());
}

TEST_F(FakeLayer, DialogDragsStopWithSevenPixelsOfTitleVisible)
{
    UserInterface::UIDialog dialog(view.get(), 100, 100, intvec2d(200, 120), 11.0f, 10, String(L"T"), nullptr,
                                   Color::ColorARGB(200, 100, 100, 100), Color::ColorARGB(200, 50, 50, 50),
                                   Color::ColorARGB(255, 255, 255, 255), 1.0f, 1.0f);
    dialog.show();
    struct Case
    {
        int toX, toY, x, y;
    };
    // The pointer holds the title 50 pixels right of and 10 below the dialog's corner.
    for (const Case& c : {Case{-1000, 150, 7 - 200, 140}, Case{150, -1000, 100, -18}, Case{5000, 150, 640 - 7, 140},
                          Case{150, 5000, 100, 480 - 7}, Case{200, 200, 150, 190}}) {
        // Put back for each case, since the previous drag left the dialog elsewhere and the
        // pointer must find the title again.
        dialog.setPosition(100, 100);
        mouse(150, 110, false);
        mouse(150, 110, true);  // on the title bar
        ASSERT_EQ(dialog.dragging, 1);
        mouse(c.toX, c.toY, true);
        EXPECT_EQ(dialog.position.x, c.x) << c.toX << "," << c.toY;
        EXPECT_EQ(dialog.position.y, c.y) << c.toX << "," << c.toY;
        mouse(c.toX, c.toY, false);
        EXPECT_EQ(dialog.dragging, 0);
    }
    // The client area takes the hover but starts no drag.
    dialog.setPosition(100, 100);
    // 80 pixels below the dialog's top edge: inside its 120 pixels but under the title bar.
    mouse(150, 180, false);
    EXPECT_EQ(dialog.onHover(0), 1);
    mouse(150, 180, true);
    EXPECT_EQ(dialog.dragging, 0);
}

TEST_F(FakeLayer, TextDialogHeightFollowsItsTextAndCloseActsOnRelease)
{
    UserInterface::TextDialog dialog(view.get(), 50, 50, 11.0f, 10, String(L"Title"), nullptr,
                                     Color::ColorARGB(200, 100, 100, 100), Color::ColorARGB(255, 255, 255, 255), 1.0f,
                                     1.0f, 220, Color::ColorARGB(200, 50, 50, 50));
    dialog.setText(String(L""));
    // Setting the text recomputes the height as a fixed 38 pixels plus the height of the body
    // text, which is asked for here because it depends on the font. The width stays as given.
    EXPECT_EQ(dialog.size.y, 38 + static_cast<int>(dialog.body.getHeight()));
    EXPECT_EQ(dialog.size.x, 220);
    // Relative to the dialog: 182 from its left edge, so the button moves along when the dialog is
    // dragged.
    EXPECT_EQ(dialog.closeButton.position.x, 220 - 38);

    dialog.open();
    EXPECT_EQ(dialog.fadeState, UserInterface::Widget::fadeInState);
    UserInterface::Button& close = dialog.closeButton;
    // Sized, shown and drawn by hand, because draw places the rectangle that getRect returns and
    // the mouse is tested against.
    close.setSize(28, 15);
    close.show();
    close.draw();
    const UserInterface::Widget::Rect r = close.getRect();
    mouse(r.left + 3, r.top + 3, false);
    mouse(r.left + 3, r.top + 3, true);
    // A press alone must not close, so that the user can still drag off the button and change
    // their mind.
    EXPECT_NE(dialog.fadeState, UserInterface::Widget::fadeOutState);  // not on press
    mouse(r.left + 3, r.top + 3, false);
    EXPECT_EQ(dialog.fadeState, UserInterface::Widget::fadeOutState);
}

namespace {

// The time fakeClock returns. It is a global because the slider's clock is a plain function
// pointer, which cannot carry state of its own.
DWORD fakeNow = 0;
DWORD fakeClock()
{
    return fakeNow;
}

// A slider with its track at (100, 100). One colour serves for all eight colour arguments, since
// these tests look at positions and states and not at pixels.
std::unique_ptr<UserInterface::UISlider> makeSlider(D3D::Device::SwapChain* view, int width, int height, int steps)
{
    const Color c = Color::ColorARGB(255, 128, 128, 128);
    return std::unique_ptr<UserInterface::UISlider>(new UserInterface::UISlider(
        view, 100, 100, width, height, 3, 0, 100, steps, c, c, c, c, c, c, c, c, 1.0f, 1.0f));
}

} // namespace

TEST_F(FakeLayer, SliderThumbLengthFollowsTheStepCount)
{
    struct Case
    {
        int steps, thumb;
    };
    // Track 100 - 2 = 98; each step: thumb += trunc((thumb - 10) / 88 * -10), truncated towards
    // zero: 98, 88, 88 - 8 = 80, 80 - 7 = 73.
    for (const Case& c : {Case{0, 98}, Case{1, 88}, Case{2, 80}, Case{3, 73}}) {
        auto slider = makeSlider(view.get(), 100, 12, c.steps);
        EXPECT_EQ(slider->thumbLength, c.thumb) << c.steps;
        // The travel is what the thumb leaves free of the 98-pixel track: 0 without steps, 10 with
        // one step, 25 with three.
        EXPECT_EQ(slider->travel, 98 - c.thumb);
    }
    // Taller than wide makes the slider vertical, and its length then follows the height by the
    // same rule: one step gives 88 again.
    auto vertical = makeSlider(view.get(), 12, 100, 1);
    EXPECT_EQ(vertical->vertical, 1);
    EXPECT_EQ(vertical->thumbLength, 88);
}

TEST_F(FakeLayer, SliderWithoutStepsOrTravelStaysStill)
{
    // Width 100 has room but no steps. Widths 12 and 6 have four steps but tracks of only 10 and 4
    // pixels, which leave the thumb no room to move. Both situations must avoid dividing by zero
    // and keep the offset at 0.
    for (int width : {100, 12, 6}) {
        auto slider = makeSlider(view.get(), width, 4, width == 100 ? 0 : 4);
        slider->show();
        slider->setValue(3);
        EXPECT_EQ(slider->thumbOffset, 0);
        slider->setFromRange(70.0f);
        EXPECT_EQ(slider->thumbOffset, 0);
        mouse(97, 102, false);  // the first arrow
        mouse(97, 102, true);
        mouse(97, 102, false);
        EXPECT_EQ(slider->thumbOffset, 0) << width;
        EXPECT_EQ(slider->value, 0);
    }
}

TEST_F(FakeLayer, SliderArrowRepeatsAfter400MsThenEvery50)
{
    // The clock is shared by all sliders, so it is saved here and restored at the end. The checks
    // in this test are EXPECTs, which do not return early, so the restoring line is reached; an
    // ASSERT added here could leave the fake clock in place.
    DWORD (*const saved)() = UserInterface::UISlider::clock;
    UserInterface::UISlider::clock = fakeClock;
    auto slider = makeSlider(view.get(), 200, 12, 10);
    slider->show();
    slider->setValue(0);
    // A tenth of the travel, rounded up. If the travel were 75, this would be (75 + 9) / 10 = 8.
    const int step = (slider->travel + 9) / 10;
    fakeNow = 10000;
    const int arrowX = 300 + 6;  // right of the track, on the second arrow
    mouse(arrowX, 106, false);
    mouse(arrowX, 106, true, fakeNow);
    // The press itself moves one step at once; the repeat starts later.
    EXPECT_EQ(slider->thumbOffset, step);
    EXPECT_EQ(slider->value, 1);
    struct Tick
    {
        DWORD at;
        int steps;
    };
    // Both waits must be exceeded, not just reached. At 10400 exactly 400 ms have passed and
    // nothing moves; 10401 gives the second step. 10450 is only 49 ms after that, 10452 is 51 ms
    // and gives the third, and 10503 is another 51 ms and gives the fourth.
    for (const Tick& t : {Tick{10400, 1}, Tick{10401, 2}, Tick{10450, 2}, Tick{10452, 3}, Tick{10503, 4}}) {
        fakeNow = t.at;
        mouse(arrowX, 106, true, fakeNow);
        // Steps are rounded up, so their sum could pass the end of the track; the offset is held
        // at the travel.
        EXPECT_EQ(slider->thumbOffset, std::min(t.steps * step, slider->travel)) << t.at;
    }
    mouse(arrowX, 106, false);
    EXPECT_EQ(slider->repeating, 0);
    // Letting go puts the thumb where its value belongs. With a travel of 75, four rounded steps
    // reach 32, while value 4 belongs at 30.
    EXPECT_EQ(slider->thumbOffset, static_cast<int>(static_cast<float>(slider->travel) / 10 * slider->value));

    // The first arrow at value 0 keeps the thumb at 0.
    slider->setValue(0);
    mouse(100 - 6, 106, false);
    mouse(100 - 6, 106, true, fakeNow);
    EXPECT_EQ(slider->thumbOffset, 0);
    mouse(100 - 6, 106, false);
    UserInterface::UISlider::clock = saved;
}

TEST_F(FakeLayer, SliderDragClampsAndRoundsHalvesDown)
{
    auto slider = makeSlider(view.get(), 102, 12, 4);  // track 100, travel 100 - thumb
    slider->show();
    slider->setValue(0);
    // Three pixels into the thumb, which is at offset 0. Later positions are given relative to
    // this grip, so moving by n pixels asks for offset n.
    const int thumbX = 100 + 3;
    mouse(thumbX, 106, false);
    mouse(thumbX, 106, true);
    ASSERT_EQ(slider->pressed, 1);
    mouse(thumbX - 50, 106, true);
    EXPECT_EQ(slider->thumbOffset, 0);
    mouse(thumbX + 500, 106, true);
    EXPECT_EQ(slider->thumbOffset, slider->travel);
    EXPECT_EQ(slider->value, 4);
    // Exactly half a step: rounds down.
    const float perStep = static_cast<float>(slider->travel) / 4;
    const float half = perStep * 1.5f;
    // The mouse has whole pixels only, so the exact half can be tested only when it falls on one;
    // otherwise the check is left out.
    if (half == static_cast<float>(static_cast<int>(half))) {
        mouse(thumbX + static_cast<int>(half), 106, true);
        EXPECT_EQ(slider->value, 1);
    }
    mouse(thumbX + static_cast<int>(perStep * 2.6f), 106, true);
    // 2.6 steps is past the middle between 2 and 3, so it rounds up.
    EXPECT_EQ(slider->value, 3);
    // Releasing far away from the slider still ends the drag, and the thumb snaps to its step
    // without following the pointer to (0, 0).
    mouse(0, 0, false);
    EXPECT_EQ(slider->thumbOffset, static_cast<int>(perStep * 3));
}

TEST_F(FakeLayer, SliderHoverIsDroppedUnderATakenPointer)
{
    auto slider = makeSlider(view.get(), 100, 12, 4);
    slider->show();
    // No event is dispatched here: layout places the parts, and the pointer is set directly on the
    // layer so that onHover can be called alone.
    slider->layout();
    ui->mouse = intvec2d(103, 106);
    EXPECT_EQ(slider->onHover(0), 1);
    EXPECT_EQ(slider->thumbState, UserInterface::UISlider::partHover);
    // The pointer has not moved. The argument says that a widget above has it, so the thumb loses
    // its hover while the result still reports the pointer as taken.
    EXPECT_EQ(slider->onHover(1), 1);
    EXPECT_EQ(slider->thumbState, UserInterface::UISlider::partNormal);
}
