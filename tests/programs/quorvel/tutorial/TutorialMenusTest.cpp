// The tutorial's lessons on the menus, the selection and the camera, driven by the hooks the
// program calls, against icon stand-ins whose selection the test sets.
#include "TutorialFixture.h"

namespace {

// The hooks a one-step lesson waits for, and one that must not end it.
struct MenuCase
{
    // Passed to start() and printed with each failed check, so that a failure names the lesson it
    // belongs to.
    int number;
    const wchar_t* title;
    // Fires a hook close to the awaited one: the sibling menu, or the same menu on an icon that is
    // not the target.
    std::function<void(QVMiniTutorial&, QVEntity* first, QVEntity* other)> wrong;
    std::function<void(QVMiniTutorial&, QVEntity* first, QVEntity* other)> right;
};

} // namespace

TEST_F(Tutorial, OneStepMenuLessonsEndOnlyOnTheirOwnMenu)
{
    // Only the distances 0.5 and 5.0 tell the icons apart. The nearer one stands second in the
    // list, so a lesson that simply took the first entry would fail the target check below.
    FakeIcon nearIcon(vec3d(0.5f, 0.0f, 1.0f));
    FakeIcon farIcon(vec3d(5.0f, 0.0f, 1.0f));
    scene.list = {&farIcon, &nearIcon};
    // The two desktop rows use each other's hooks, so a lesson that took the menu and the extra
    // menu for the same event would fail one of them.
    const MenuCase cases[] = {
        {QVMiniTutorial::numberMainMenu, L"EN:MainMenuTitleA",
         [](QVMiniTutorial& t, QVEntity*, QVEntity*) { t.onDesktopMenuOpened(); },
         [](QVMiniTutorial& t, QVEntity*, QVEntity*) { t.onTrayMenuOpened(); }},
        {QVMiniTutorial::numberIconMenu, L"EN:IconMenuTitleA",
         [](QVMiniTutorial& t, QVEntity*, QVEntity* other) { t.onIconMenuOpened(other); },
         [](QVMiniTutorial& t, QVEntity* first, QVEntity*) { t.onIconMenuOpened(first); }},
        {QVMiniTutorial::numberIconExtraMenu, L"EN:IconExtraMenuTitleA",
         [](QVMiniTutorial& t, QVEntity*, QVEntity* other) { t.onIconExtraMenuOpened(other); },
         [](QVMiniTutorial& t, QVEntity* first, QVEntity*) { t.onIconExtraMenuOpened(first); }},
        {QVMiniTutorial::numberDesktopMenu, L"EN:DesktopMenuTitleA",
         [](QVMiniTutorial& t, QVEntity*, QVEntity*) { t.onDesktopExtraMenuOpened(); },
         [](QVMiniTutorial& t, QVEntity*, QVEntity*) { t.onDesktopMenuOpened(); }},
        {QVMiniTutorial::numberDesktopExtraMenu, L"EN:DesktopExtraMenuTitleA",
         [](QVMiniTutorial& t, QVEntity*, QVEntity*) { t.onDesktopMenuOpened(); },
         [](QVMiniTutorial& t, QVEntity*, QVEntity*) { t.onDesktopExtraMenuOpened(); }},
    };
    for (const MenuCase& c : cases) {
        start(c.number);
        EXPECT_EQ(shownTitle(), c.title) << c.number;
        c.wrong(*tutorial, handle(nearIcon), handle(farIcon));
        // The lesson needs time to look at the wrong event. Without the pumping the next check
        // would pass simply because nothing had been looked at yet.
        pumpFor(60);
        EXPECT_TRUE(tutorial->isLessonRunning()) << c.number;
        // Only these two lessons compare the icon that the hook passes, so only they have a target
        // to check. The wrong icon's menu must not take the target's place.
        if (c.number == QVMiniTutorial::numberIconMenu || c.number == QVMiniTutorial::numberIconExtraMenu) {
            EXPECT_EQ(tutorial->firstTarget, handle(nearIcon)) << c.number;
        }
        c.right(*tutorial, handle(nearIcon), handle(farIcon));
        EXPECT_TRUE(endedWithSuccess()) << c.number;
        // The next pass starts another lesson, so the text window of this one is put away first.
        tutorial->textWindow.hide();
    }
}

TEST_F(Tutorial, MainMenuPointsAtTheTrayIconOnTheScreenAndFollowsIt)
{
    scene.tray = RECT{600, 700, 620, 716};
    start(QVMiniTutorial::numberMainMenu);
    // Reads the real window's rectangle, in screen coordinates. The midpoint does not depend on
    // the ring's size, so the test needs no knowledge of it.
    auto ringCentre = [&] {
        RECT rect = {};
        GetWindowRect(tutorial->pointer.getWindow(), &rect);
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    };
    // The window has to exist before it is measured, hence the order of the two conditions. The
    // tray rectangle spans 600 to 620, so its centre is x = 610; 700 to 716 gives y = 708 below.
    ASSERT_TRUE(pumpUntil([&] { return tutorial->pointer.getWindow() && ringCentre().x == 610; }));
    EXPECT_EQ(ringCentre().y, 708);
    // Not a child of the main window: screen coordinates, topmost.
    EXPECT_EQ(GetParent(tutorial->pointer.getWindow()), nullptr);
    // The tray icon moves while the lesson waits, with no hook to tell of it. The ring has to find
    // the new centre, (100 + 120) / 2 = 110 and (40 + 60) / 2 = 50, by itself.
    scene.tray = RECT{100, 40, 120, 60};
    EXPECT_TRUE(pumpUntil([&] { return ringCentre().x == 110 && ringCentre().y == 50; }));
    tutorial->onTrayMenuOpened();
    EXPECT_TRUE(endedWithSuccess());
    // The dispatcher gives the pointer back to the main window.
    EXPECT_FALSE(tutorial->pointer.isRunning());
}

TEST_F(Tutorial, IconMenuStartsOverWithTheReplacementWhenItsIconGoes)
{
    FakeIcon first(vec3d(0.0f, 0.0f, 1.0f));
    FakeIcon second(vec3d(3.0f, 0.0f, 1.0f));
    scene.list = {&first, &second};
    start(QVMiniTutorial::numberIconMenu);
    // The icon leaves the list before the hook reports it, so the second icon is the only
    // candidate left.
    scene.list = {&second};
    tutorial->onIconRemoved(handle(first));
    // The hook raises this flag and the lesson lowers it. Waiting for zero makes sure that the
    // lesson has dealt with the replacement before the menu event for the new target arrives.
    ASSERT_TRUE(pumpUntil([&] { return tutorial->events.targetReplaced.load() == 0; }));
    EXPECT_TRUE(tutorial->isLessonRunning());
    EXPECT_EQ(tutorial->firstTarget, handle(second));
    tutorial->onIconMenuOpened(handle(second));
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, ChangeCamPosClosingTheMenuWithoutAPresetShowsStepOneAgain)
{
    start(QVMiniTutorial::numberChangeCamPos);
    tutorial->onDesktopExtraMenuOpened();
    ASSERT_TRUE(reachStep(2));
    EXPECT_EQ(shownTitle(), L"EN:ChangeCamPosTitleB");
    // The pointer belongs to step one, where the menu still has to be found. It goes while the
    // menu is open and has to come back once the lesson falls back to step one.
    EXPECT_TRUE(pumpUntil([&] { return !tutorial->pointer.isRunning(); }));
    // No preset was chosen while the menu was open, so the closing counts as an abandoned attempt
    // and not as the end of the lesson.
    tutorial->onDesktopExtraMenuClosed();
    ASSERT_TRUE(reachStep(1));
    EXPECT_EQ(shownTitle(), L"EN:ChangeCamPosTitleA");
    EXPECT_TRUE(pumpUntil([&] { return tutorial->pointer.getWindow() != nullptr; }));

    // The menu closes before its command sets the position: that still counts.
    tutorial->onDesktopExtraMenuOpened();
    ASSERT_TRUE(reachStep(2));
    tutorial->onDesktopExtraMenuClosed();
    tutorial->onCameraPresetChosen();
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, ChangeBinStyleShowsTheBasketAndEndsWhenItsMenuCloses)
{
    start(QVMiniTutorial::numberChangeBinStyle);
    // Starting the lesson asks the scene for the basket exactly once, so that there is something
    // to open the menu on.
    EXPECT_EQ(scene.basketShows, 1);
    // The desktop's own menu is the near miss here: the step has to stay at 1 until the
    // wastebasket's menu opens.
    tutorial->onDesktopMenuOpened();
    pumpFor(40);
    EXPECT_EQ(tutorial->stepNumber.load(), 1);
    tutorial->onWastebasketMenuOpened();
    ASSERT_TRUE(reachStep(2));
    EXPECT_EQ(shownTitle(), L"EN:ChangeBinStyleTitleB");
    // An open menu alone is not enough. The lesson stays in step 2 for as long as the menu is up,
    // and only the closing hook finishes it.
    pumpFor(40);
    EXPECT_TRUE(tutorial->isLessonRunning());
    tutorial->onWastebasketMenuClosed();
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, SelCtrlGoesBackAStepForCtrlReleasedAndToTheStartForADeselect)
{
    FakeIcon first(vec3d(0.0f, 0.0f, 1.0f));
    FakeIcon second(vec3d(2.0f, 0.0f, 1.0f));
    FakeIcon third(vec3d(6.0f, 0.0f, 1.0f));
    // The list order differs from the order by distance, 0, 2 and 6. The first target has to be
    // the icon at 0 and the second the one at 2, not the entries that happen to come first.
    scene.list = {&third, &first, &second};
    start(QVMiniTutorial::numberSelCtrl);
    EXPECT_EQ(tutorial->firstTarget, handle(first));
    // No hook reports a selection. The lesson reads the icon's state on its own passes, which is
    // why the test sets the field and then waits for the step.
    first.selected = true;
    ASSERT_TRUE(reachStep(2));
    EXPECT_EQ(shownTitle(), L"EN:SelCtrlTitleB");
    tutorial->onCtrlDown();
    ASSERT_TRUE(reachStep(3));
    EXPECT_EQ(tutorial->secondTarget, handle(second));
    // Ctrl released before the second icon: "Press Ctrl" again.
    tutorial->onCtrlUp();
    ASSERT_TRUE(reachStep(2));
    // The first icon deselected: back to the start.
    first.selected = false;
    ASSERT_TRUE(reachStep(1));
    first.selected = true;
    tutorial->onCtrlDown();
    ASSERT_TRUE(reachStep(3));
    // The first deselected in step 3 also starts over.
    first.selected = false;
    ASSERT_TRUE(reachStep(1));
    first.selected = true;
    // Ctrl is not pressed again here. Its flag outlives the start over because the key was never
    // released, so selecting the first icon is enough to get through step 2 to step 3.
    ASSERT_TRUE(reachStep(3));
    second.selected = true;
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, SelCtrlNeedsTwoIcons)
{
    FakeIcon only(vec3d(0.0f, 0.0f, 1.0f));
    scene.list = {&only};
    // The start itself succeeds even with too few icons. The lesson finds out afterwards and
    // changes its number to the "no icons" one, so the test waits for that number instead of a
    // step.
    ASSERT_TRUE(tutorial->startLessonNumber(QVMiniTutorial::numberSelCtrl));
    ASSERT_TRUE(pumpUntil([&] {
        return tutorial->lessonNumber.load() == QVMiniTutorial::numberNoIcons && tutorial->textWindow.isVisible();
    }));
    tutorial->textWindow.hide();
    EXPECT_TRUE(lessonEnds());
}

TEST_F(Tutorial, SelArrowEndsOnAnArrowSelectionThatMovedAway)
{
    // The icon nearest the icons' centre (2, 0) is the lesson's.
    FakeIcon left(vec3d(0.0f, 0.0f, 1.0f));
    FakeIcon middle(vec3d(2.2f, 0.0f, 1.0f));
    FakeIcon right(vec3d(3.8f, 0.0f, 1.0f));
    // The centre lies at (0 + 2.2 + 3.8) / 3 = 2.0. The distances to it are 2.0, 0.2 and 1.8, so
    // the middle icon wins, although the left one is nearest to the floor origin.
    scene.list = {&left, &middle, &right};
    start(QVMiniTutorial::numberSelArrow);
    EXPECT_EQ(tutorial->firstTarget, handle(middle));
    middle.selected = true;
    ASSERT_TRUE(reachStep(2));
    // A click elsewhere deselects it without an arrow: start over.
    middle.selected = false;
    ASSERT_TRUE(reachStep(1));
    middle.selected = true;
    ASSERT_TRUE(reachStep(2));
    // The arrow key moves the selection: the lesson's icon is no longer selected.
    middle.selected = false;
    right.selected = true;
    // The arrow event is what separates this from the click above: in both cases the lesson's icon
    // loses its selection, but only with the arrow flag does that count as success.
    tutorial->onArrowKeySelect();
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, SelLetterShowsTheLowerCaseLetterAndWantsItTyped)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    // The capital Q has to be shown and awaited as q, the lower-case form of the name's first
    // letter.
    icon.name = L"Quarterly Report.txt";
    scene.list = {&icon};
    // The scene puts this prefix before the text key, so the looked-up text is "%c|SelLetterA" and
    // the window has to show "q|SelLetterA".
    scene.prefix = L"%c|";
    ASSERT_TRUE(tutorial->startLessonNumber(QVMiniTutorial::numberSelLetter));
    ASSERT_TRUE(reachOpenStep(1));
    // Called for its effect and not for its result: it lets the posted step reach the window, so
    // that shownText reads the new text.
    shownTitle();
    EXPECT_EQ(shownText(), L"q|SelLetterA");
    // A language change keeps the letter.
    scene.prefix = L"%c!";
    tutorial->refreshTexts();
    shownTitle();
    EXPECT_EQ(shownText(), L"q!SelLetterA");
    // A pack's text is no format: other conversions show as they are, the letter takes "%c".
    scene.prefix = L"%s 100%% %c|";
    // A printf-style call would look for an argument for "%s" and shrink "%%" to one sign. Both
    // have to come through untouched, with only "%c" replaced.
    tutorial->refreshTexts();
    shownTitle();
    EXPECT_EQ(shownText(), L"%s 100%% q|SelLetterA");
    scene.prefix = L"%c|";

    // Another letter, or the letter without the selection, does nothing.
    tutorial->onLetterTyped(L'r');
    icon.selected = true;
    pumpFor(60);
    EXPECT_TRUE(tutorial->isLessonRunning());
    // The selection goes before the right letter is typed, so that this half tests the letter
    // alone.
    icon.selected = false;
    tutorial->onLetterTyped(L'q');
    pumpFor(60);
    EXPECT_TRUE(tutorial->isLessonRunning());
    // The letter typed earlier is still remembered, so selecting the icon afterwards completes the
    // pair. The order of the two does not matter.
    icon.selected = true;
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, SelLassoReleasedEarlyClearsTheSelectionAndStartsAgain)
{
    FakeIcon a(vec3d(0.0f, 0.0f, 1.0f));
    FakeIcon b(vec3d(2.0f, 0.0f, 1.0f));
    scene.list = {&a, &b};
    // A selection left over from before the lesson would count towards the lasso, so starting has
    // to clear it.
    b.selected = true;
    start(QVMiniTutorial::numberSelLasso);
    EXPECT_FALSE(b.selected);
    tutorial->onLeftButtonDown();
    ASSERT_TRUE(reachStep(2));
    a.selected = true;
    tutorial->onLeftButtonUp();
    ASSERT_TRUE(reachOpenStep(1));
    // The step number can be seen before the selection has been cleared, so the test waits for the
    // clearing instead of checking it at once.
    EXPECT_TRUE(pumpUntil([&] { return !a.selected; }));
    tutorial->onLeftButtonDown();
    ASSERT_TRUE(reachStep(2));
    a.selected = true;
    pumpFor(60);
    EXPECT_EQ(tutorial->stepNumber.load(), 2);
    // Both icons are now selected and the button is still down: the lesson ends on the full
    // selection, without waiting for the release.
    b.selected = true;
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, PileExtraMenuPilesThreePracticeFilesAndDropsTheNextCaptionCommandOnce)
{
    // The user's icon sits at the origin, where other lessons would pick it as their target. This
    // lesson must leave it out and pile only the files it made itself.
    FakeIcon user(vec3d(0.0f, 0.0f, 1.0f));
    scene.list = {&user};
    start(QVMiniTutorial::numberPileExtraMenu);
    ASSERT_EQ(scene.piled.size(), 3u);
    EXPECT_EQ(desktopItems().size(), 3u);
    // rfind with position 0 can only match at the start, so the result 0 means that the path
    // begins with the desktop folder and the practice file's name.
    for (QVEntity* member : scene.piled)
        EXPECT_EQ(fake(member).path.rfind(scene.desktop + L"\\Test file (", 0), 0u);
    // Until the menu opens the flag is raised again on every pass.
    EXPECT_TRUE(pumpUntil([&] { return tutorial->events.skipCommand.load() == 1; }));
    // Taking the flag returns it and lowers it. The next line shows that the lesson raises it
    // again, so one stray caption command does not use up the skip meant for the pile's menu.
    EXPECT_EQ(tutorial->takeSkipCommand(), 1);
    EXPECT_TRUE(pumpUntil([&] { return tutorial->events.skipCommand.load() == 1; }));
    // The same menu on an icon outside the pile is no success.
    tutorial->onIconExtraMenuOpened(handle(user));
    pumpFor(40);
    EXPECT_TRUE(tutorial->isLessonRunning());
    tutorial->onIconExtraMenuOpened(scene.piled[2]);
    // The fading text window shows that the lesson has seen the right menu, so the checks after it
    // do test the wait for the closing and not a lesson that has yet to notice.
    ASSERT_TRUE(pumpUntil([&] { return tutorial->textWindow.fadeState == UserInterface::Widget::fadeOutState; }));
    // The member's menu is still open: its icon must stay.
    pumpFor(80);
    EXPECT_EQ(desktopItems().size(), 3u);
    EXPECT_TRUE(tutorial->isLessonRunning());
    tutorial->onIconExtraMenuClosed();
    ASSERT_TRUE(endedWithSuccess());
    EXPECT_TRUE(desktopItems().empty());
    // Exactly one skip outlives the lesson: the first call gets it and the second finds nothing.
    EXPECT_EQ(tutorial->takeSkipCommand(), 1);
    EXPECT_EQ(tutorial->takeSkipCommand(), 0);
}

TEST_F(Tutorial, PileExtraMenuClosedMidwayKeepsNoSkipAndNoFiles)
{
    start(QVMiniTutorial::numberPileExtraMenu);
    tutorial->textWindow.hide();
    ASSERT_TRUE(lessonEnds());
    // A skip left behind by an abandoned lesson would swallow a later command that has nothing to
    // do with it, so the flag has to be withdrawn along with the files.
    EXPECT_EQ(tutorial->takeSkipCommand(), 0);
    EXPECT_TRUE(desktopItems().empty());
}

// A menu opened and shut again before the lesson's next look (a quick hand, a slow machine)
// still ends the lesson; the pile's files go once the menu is shut.
TEST_F(Tutorial, ExtraMenusShutBeforeTheLessonLooksStillEndTheirLessons)
{
    FakeIcon nearIcon(vec3d(0.5f, 0.0f, 1.0f));
    scene.list = {&nearIcon};
    start(QVMiniTutorial::numberIconExtraMenu);
    ASSERT_EQ(tutorial->firstTarget, handle(nearIcon));
    tutorial->onIconExtraMenuOpened(handle(nearIcon));
    // Nothing is pumped between the two hooks, so the closing must not wipe out the record of the
    // opening.
    tutorial->onIconExtraMenuClosed();
    EXPECT_TRUE(endedWithSuccess()) << "icon extra menu";
    tutorial->textWindow.hide();

    // The pile lesson brings its own icons, so it has to run with an empty scene.
    scene.list.clear();
    start(QVMiniTutorial::numberPileExtraMenu);
    ASSERT_EQ(scene.piled.size(), 3u);
    EXPECT_TRUE(pumpUntil([&] { return tutorial->events.skipCommand.load() == 1; }));
    tutorial->onIconExtraMenuOpened(scene.piled[1]);
    tutorial->onIconExtraMenuClosed();
    EXPECT_TRUE(endedWithSuccess()) << "pile extra menu";
    EXPECT_TRUE(desktopItems().empty());
}
