// The menu bar: its size and centring, when it slides in and out, which presses it takes, and
// its frosted pieces in captured frames.
#include "MenuBarFixture.h"
#include "TestPackage.h"

#include "base/GlobalSettings.h"
#include "dialogs/Dialog.h"
#include "shell/WindowSwitch.h"

#include "rooms/RoomCamera.h"

#include "core/Language.h"
#include "platform/DialogTemplate.h"

#include <algorithm>

namespace {

// The aliases give one fixture several suite names, grouping the tests by subject while they share
// its device. Layout tests compare the bar's rectangle with its label widths, opening tests step
// the fake clock and cursor and read state and progress, press tests call the bar's handlers
// directly, and frame tests read back drawn pixels. Tests that open the bar first run a frame with
// the cursor outside, then point at the bar's edge. The last test needs no window: it calls the
// dialog probe saved before the fixture replaced it.
typedef MenuBarFixture MenuBarLayout;
typedef MenuBarFixture MenuBarOpening;
typedef MenuBarFixture MenuBarPresses;
typedef MenuBarFixture MenuBarFrame;

TEST_F(MenuBarLayout, FiftyFourHighAndTwoHundredThirtyPlusLabelsWideCentred)
{
    float labels = 0.0f;
    for (int i = 0; i < Window::Menu::buttonCount; ++i) {
        EXPECT_GT(button(i)->width, 0.0f) << "button " << i;
        labels += button(i)->width;
    }
    const vec2d size = menu()->getBarSize();
    EXPECT_FLOAT_EQ(size.y, 54.0f);
    EXPECT_FLOAT_EQ(size.x, 230.0f + labels);
    const UserInterface::Widget::Rect r = menu()->getRect();
    // With labels 400 wide in total the bar is 630 wide, so in a view of 900 its left edge is 450
    // - 315 = 135. Both conversions to int truncate, and the test has to truncate in the same
    // places to agree for fractional widths.
    EXPECT_EQ(r.left, (width >> 1) - int(size.x * 0.5f));
    EXPECT_EQ(r.right - r.left, int(size.x));
    EXPECT_EQ(r.bottom - r.top, 54);
}

TEST_F(MenuBarLayout, ALanguageChangeRelabelsAndCentresAnew)
{
    // The current language's "Room" text, changed in the store as a new language would.
    Language* language = Language::instance();
    ASSERT_NE(language, nullptr);
    const Language::NationalLanguage* current = language->getLanguage(language->getCurrent());
    ASSERT_NE(current, nullptr);
    Language::Entry* room = nullptr;
    for (SCList<Language::Entry>::Node* node = current->entries.getHead(); node && !room; node = node->next)
        if (stringsEqual(node->element->key, String(L"Room")))
            room = node->element;
    ASSERT_NE(room, nullptr);
    // The assertions that can leave the test come before the text is changed, so an early exit
    // cannot leave the altered label in the shared language store.
    const String before = room->value;
    const float oldWidth = button(0)->width;
    const float oldBar = menu()->getBarSize().x;
    const int oldNext = button(1)->position.x;
    room->value = String(L"A much longer room label");
    window->refreshMenuTexts();
    // Put back as soon as the labels have been rebuilt; the checks below read the buttons, not the
    // store.
    room->value = before;

    EXPECT_STREQ(button(0)->getText(), L"A much longer room label");
    EXPECT_TRUE(button(0)->isVisible());
    const float grown = button(0)->width - oldWidth;
    EXPECT_GT(grown, 0.0f);
    EXPECT_FLOAT_EQ(menu()->getBarSize().x, oldBar + grown);
    const UserInterface::Widget::Rect r = menu()->getRect();
    EXPECT_EQ(r.left, (width >> 1) - int(menu()->getBarSize().x * 0.5f)) << "centred with its new width";
    EXPECT_EQ(r.right - r.left, int(menu()->getBarSize().x));
    // The label is expected to move by the full growth although the bar's left edge moves back by
    // half of it. The pixel of tolerance covers the whole-number position against a fractional
    // width.
    EXPECT_NEAR(button(1)->position.x - oldNext, grown, 1.0f) << "the next label moved right";
}

TEST_F(MenuBarOpening, HiddenBarReachesTwoRowsAtTheTopAndFourAtTheBottom)
{
    struct Case
    {
        bool bottom;
        int rowFromEdge;
        int xFromLeftEdge;
        bool opens;
    };
    // The cases stand on both sides of each limit. At the top rows 0 and 1 open the bar and row 2
    // does not; at the bottom rows 0 to 3 do and row 4 does not. Column 0 is still on the bar,
    // column -1 just beside it.
    const Case cases[] = {
        {false, 0, 10, true},  {false, 1, 10, true},  {false, 2, 10, false}, {false, 0, -1, false},
        {false, 0, 0, true},   {true, 0, 10, true},   {true, 3, 10, true},   {true, 4, 10, false},
        {true, 2, -1, false},
    };
    for (const Case& c : cases) {
        // A new window for each case, so that a bar opened by the case before cannot count for
        // this one.
        makeWindow(c.bottom);
        frame();
        // Rows are counted inwards from the bar's edge: in a view 300 high, row 4 at the bottom is
        // y = 295.
        const int y = c.bottom ? height - 1 - c.rowFromEdge : c.rowFromEdge;
        fake.cursor = intvec2d(menu()->getRect().left + c.xFromLeftEdge, y);
        frame();
        // One frame is too short to slide out fully, so isOpen() has to be true already while the
        // bar is opening.
        EXPECT_EQ(menu()->isOpen(), c.opens) << (c.bottom ? "bottom" : "top") << " row " << c.rowFromEdge << " x "
                                             << c.xFromLeftEdge;
    }
}

TEST_F(MenuBarOpening, LeavingClosesOnlyAfterTheGrace)
{
    frame();
    pointAtBar(0);
    openBar();
    ASSERT_EQ(menu()->getState(), Window::Menu::stateOpen);
    fake.cursor = intvec2d(width / 2, height - 20);
    // The state turns to closing in the frame that notices the cursor has left, but the progress
    // must hold at 1 until the grace is over.
    frame(1);
    const DWORD left = fake.now;
    EXPECT_EQ(menu()->getState(), Window::Menu::stateClosing);
    // The steps of 30 ms end at exactly 690 ms with the bar still fully out. The next frame, at
    // 720 ms, must show it moving, so the grace has to end between the two.
    while (fake.now - left < 690) {
        frame(30);
        EXPECT_FLOAT_EQ(menu()->getProgress(), 1.0f) << fake.now - left << " ms after leaving";
    }
    frame(30);
    EXPECT_LT(menu()->getProgress(), 1.0f);
    for (int i = 0; i < 40 && !menu()->isClosed(); ++i)
        frame();
    EXPECT_TRUE(menu()->isClosed());
    EXPECT_EQ(menu()->getLastShown(), 0u);
}

TEST_F(MenuBarOpening, ReturningCursorReopensFromItsProgress)
{
    frame();
    pointAtBar(0);
    openBar();
    fake.cursor = intvec2d(width / 2, height - 20);
    frame();
    // 30 frames of 30 ms are 900 ms: past the grace, but not long enough to slide in fully. The
    // two assertions below make sure the bar was caught half way.
    for (int i = 0; i < 30; ++i)
        frame();
    const float before = menu()->getProgress();
    ASSERT_GT(before, 0.0f);
    ASSERT_LT(before, 1.0f);
    // Row 5 is out of reach for a hidden bar, which answers to its two outer rows, but a bar that
    // is still partly out takes the cursor there.
    pointAtBar(5);
    frame();
    EXPECT_EQ(menu()->getState(), Window::Menu::stateOpening);
    // One opening step is 0.07 at frame factor 1. It is added to the progress reached, so a bar at
    // 0.51 goes to 0.58 and does not start again from 0.
    EXPECT_NEAR(menu()->getProgress(), before + 0.07f, 1e-5f);
}

TEST_F(MenuBarOpening, AfterACommandItStaysShutUntilSlidOut)
{
    frame();
    pointAtBar(0);
    openBar();
    ASSERT_EQ(menu()->getState(), Window::Menu::stateOpen);
    pointAtBar(5);
    // Closes the bar as a command does, with the cursor left on it; without the block the next
    // frame would open it again.
    menu()->close(true);
    bool reopened = false;
    int frames = 0;
    while (!menu()->isClosed() && frames++ < 200) {
        frame();
        // Remembers an opening state seen in any frame, since the bar could reopen and still be
        // closed when the loop ends.
        reopened = reopened || menu()->getState() == Window::Menu::stateOpening;
    }
    EXPECT_TRUE(menu()->isClosed());
    EXPECT_FALSE(reopened) << "the cursor stayed over the bar";
    // Back to the outermost row, because the hidden bar would not notice row 5.
    pointAtBar(0);
    frame();
    EXPECT_TRUE(menu()->isOpen()) << "once out, the bar opens again";
}

TEST_F(MenuBarOpening, StaysShutWhileSomethingElseHoldsTheWindow)
{
    // Declared outside the loop because the design change is given its address; the following
    // round replaces that window while the design still exists.
    TestPackage design(String(L"Blue"));
    enum Blocker { notOver, hidden, dialog, selection, switching, following };
    for (int blocker = notOver; blocker <= following; ++blocker) {
        makeWindow(false);
        // The camera's mode is set before the first frame, so that the bar is blocked from the
        // start.
        if (blocker == following)
            showRoom()->getCamera()->setMode(3, nullptr);
        frame();
        // Each round turns exactly one condition against the bar and leaves the others as they are
        // when it may open. That way a failure names the blocker that was ignored.
        fake.overWindow = blocker != notOver;
        fake.cursorShowing = blocker != hidden;
        fake.dialogOpen = blocker == dialog;
        fake.selection = blocker == selection;
        if (blocker == switching) {
            ASSERT_TRUE(window->changeDesign(&design));
        }
        pointAtBar(0);
        for (int i = 0; i < 5; ++i)
            frame();
        EXPECT_TRUE(menu()->isClosed()) << "blocker " << blocker;
        // Clears the blockers but keeps the clock running on, so time does not jump back for the
        // next window.
        fake = Fake{fake.now, fake.cursor, true, true, false, false};
    }
}

TEST_F(MenuBarPresses, LeftPressIsTakenWhileOpeningOrOpenOnly)
{
    EXPECT_FALSE(menu()->onLeftButtonDown()) << "closed";
    EXPECT_FALSE(menu()->onContextMenu()) << "closed";
    frame();
    pointAtBar(0);
    frame();
    ASSERT_EQ(menu()->getState(), Window::Menu::stateOpening);
    // No frame follows, so the bar has not noticed the move and is still opening. The press must
    // be taken although no button lies under the cursor.
    fake.cursor = intvec2d(width / 2, height - 20);
    EXPECT_TRUE(menu()->onLeftButtonDown()) << "opening, nothing under the cursor";
    EXPECT_TRUE(menu()->onContextMenu()) << "opening";
    pointAtBar(0);
    openBar();
    fake.cursor = intvec2d(width / 2, height - 20);
    EXPECT_TRUE(menu()->onLeftButtonDown()) << "open, nothing under the cursor";
    // This frame notices that the cursor has left. From here on presses are refused, although the
    // bar is still fully out during its grace.
    frame();
    ASSERT_EQ(menu()->getState(), Window::Menu::stateClosing);
    EXPECT_FALSE(menu()->onLeftButtonDown()) << "closing";
    EXPECT_FALSE(menu()->onContextMenu()) << "closing";
}

TEST_F(MenuBarPresses, ReleaseWhileClosingBlocksReopening)
{
    frame();
    pointAtBar(0);
    openBar();
    menu()->onLeftButtonUp();
    EXPECT_FALSE(menu()->isBlocked()) << "open";
    fake.cursor = intvec2d(width / 2, height - 20);
    frame();
    // The same call that did nothing while the bar was open sets the block now that it is closing.
    menu()->onLeftButtonUp();
    EXPECT_TRUE(menu()->isBlocked()) << "closing";
}

// The expected colour of a piece texel c (alpha 255) mixed at 45/255 into the milk glass g.
int mixed(int c, int g)
{
    // The weights 45 and 210 add up to 255. Over black glass a white texel gives 255 * 45 / 255 =
    // 45 and a grey one of 150 gives 6750 / 255 = 26, rounded down.
    return (c * 45 + g * 210) / 255;
}

TEST_F(MenuBarFrame, PiecesAreMixedIntoTheMilkGlassAndMirroredAtTheBottom)
{
    // Without a room the window clears its view to black, so the blurred glass is black.
    const int glassR = 0, glassG = 0, glassB = 0;
    for (const bool bottom : {false, true}) {
        makeWindow(bottom);
        frame();
        pointAtBar(bottom ? height - 1 : 0);
        openBar();
        // The glass is brought up to date after the bar has opened, and frame(0) then draws with
        // it without moving the clock.
        window->getMilkGlass().update(*view, nullptr, 1);
        ASSERT_NE(window->getMilkGlass().resultTexture(), nullptr);
        frame(0);
        const std::vector<uint32_t> pixels = readTarget();
        ASSERT_FALSE(pixels.empty());
        const UserInterface::Widget::Rect r = menu()->getRect();
        // The screen row of the first of 64 texture rows: -20 at the top and, in a view 300 high,
        // 253 at the bottom. Part of the texture therefore lies off the screen at either edge.
        const int barTop = bottom ? height - 47 : -20;
        // Inside the middle piece left of the first label: a white texel.
        const int middleX = r.left + 32 + 2;
        const int row = bottom ? height - 30 : 30;
        EXPECT_TRUE(colourNear(pixel(pixels, middleX, row), mixed(255, glassR), mixed(255, glassG), mixed(255, glassB),
                               4))
            << (bottom ? "bottom" : "top");
        // The left cap's first two columns are transparent; so are the mirrored right cap's last two.
        EXPECT_EQ(pixel(pixels, r.left + 1, row), 0u) << "left cap edge";
        EXPECT_NE(pixel(pixels, r.left + 5, row), 0u);
        EXPECT_EQ(pixel(pixels, r.right - 1, row), 0u) << "right cap mirrored";
        EXPECT_NE(pixel(pixels, r.right - 5, row), 0u);
        // The divider's grey line (texture rows 20 to 55) seen at texture row 46: screen row
        // barTop + 46 on top, barTop + 63 - 46 mirrored at the bottom.
        const int dividerX = r.left + 32 + int(button(0)->width) + 10;
        // In a view 300 high this is row 253 + 17 = 270 at the bottom and -20 + 46 = 26 at the
        // top.
        const int lineRow = bottom ? barTop + 63 - 46 : barTop + 46;
        const int otherRow = bottom ? barTop + 46 : barTop + 63 - 46;
        auto lineAt = [&](int y) {
            bool found = false;
            // Six columns are searched because the label's width is cut to a whole number; the
            // line has to show in one of them.
            for (int x = dividerX + 5; x <= dividerX + 10; ++x)
                found = found || colourNear(pixel(pixels, x, y), mixed(150, glassR), mixed(150, glassG),
                                            mixed(150, glassB), 4);
            return found;
        };
        EXPECT_TRUE(lineAt(lineRow)) << (bottom ? "bottom" : "top") << " line at row " << lineRow;
        // At the top the other row is -20 + 17 = -3 and is skipped. At the bottom it is 299, where
        // the mirrored texture shows its row 17, outside the line; an unmirrored one would show
        // row 46 there, inside it.
        if (otherRow >= 0 && otherRow < height) {
            EXPECT_FALSE(lineAt(otherRow)) << (bottom ? "bottom" : "top") << " no line at row " << otherRow;
        }
    }
}

TEST_F(MenuBarFrame, LabelsShowTheirGlyphsNotFilledCells)
{
    const std::vector<uint32_t> pixels = openBarOverGlass();
    ASSERT_FALSE(pixels.empty());
    for (int i = 0; i < Window::Menu::buttonCount; ++i) {
        const UserInterface::Widget::Rect r = button(i)->getRect();
        int lit = 0, total = 0;
        // The rectangle is clipped to the view, so that pixel() is not asked for rows or columns
        // outside the image.
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, height); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, width); ++x, ++total)
                lit += ((pixel(pixels, x, y) >> 16) & 0xff) > 150;
        ASSERT_GT(total, 0) << "button " << i;
        EXPECT_GT(lit, 0) << "button " << i << ": the label shows";
        EXPECT_LT(lit, total * 3 / 4) << "button " << i << ": strokes on glass, not white cells";
    }
}

TEST_F(MenuBarFrame, HiddenBarShowsOnlyItsEdge)
{
    for (const bool bottom : {false, true}) {
        makeWindow(bottom);
        frame();
        frame(0);
        const std::vector<uint32_t> pixels = readTarget();
        ASSERT_FALSE(pixels.empty());
        const int x = menu()->getRect().left + 40;
        const int edge = bottom ? height - 1 : 0;
        const int step = bottom ? -1 : 1;
        // A strip of the bar stays visible when it is hidden: row 5 from the edge is drawn and row
        // 16 is still the cleared black. Column 40 lies beyond the left cap, which is 32 wide.
        EXPECT_NE(pixel(pixels, x, edge + 5 * step), 0u) << (bottom ? "bottom" : "top");
        EXPECT_EQ(pixel(pixels, x, edge + 16 * step), 0u) << (bottom ? "bottom" : "top");
    }
}

// The bar's own dialog check, as the program sets it up (the fixture replaces the probes).
bool (*const programDialogProbe)() = Window::Menu::probes.blockingDialogOpen;

TEST(MenuBarProbes, AnOpenDialogKeepsTheBarClosedButThePopupsDoNot)
{
    Dialog* const saved = dialog;
    {
        Dialog registry;
        // The probe looks at the global registry, so a local one stands in for it and the
        // program's pointer is put back at the end.
        dialog = &registry;
        EXPECT_FALSE(programDialogProbe());
        registry.obtain<Template>(Dialog::popupInfoKind, nullptr);
        registry.obtain<Template>(Dialog::popupQuickGuideKind, nullptr);
        registry.obtain<Template>(Dialog::sliderKind, nullptr);
        EXPECT_FALSE(programDialogProbe());
        // The three popups are still registered, so this shows that one blocking dialog among them
        // is enough.
        registry.obtain<Template>(Dialog::performanceKind, nullptr);
        EXPECT_TRUE(programDialogProbe());
    }
    dialog = saved;
}

} // namespace
