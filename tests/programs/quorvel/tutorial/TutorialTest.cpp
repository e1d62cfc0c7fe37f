// The mini tutorial without a device: the step texts and their hand-over between threads, the
// events, the replacement of a removed target, the stored open state, and the icon lessons
// driven by hook calls against a scene of icon stand-ins whose state the test moves.
#include "TutorialFixture.h"

#include <math.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The step's letter is appended to both keys, 1 giving A and 4 giving D. Steps outside 1 to 4,
// here 5 and 0, use the bare keys.
TEST_F(Tutorial, StepKeysCarryTheStepsLetter)
{
    const struct
    {
        int step;
        const wchar_t* title;
        const wchar_t* text;
    } cases[] = {{1, L"EN:MoveIconTitleA", L"EN:MoveIconA"}, {2, L"EN:MoveIconTitleB", L"EN:MoveIconB"},
                 {3, L"EN:MoveIconTitleC", L"EN:MoveIconC"}, {4, L"EN:MoveIconTitleD", L"EN:MoveIconD"},
                 {5, L"EN:MoveIconTitle", L"EN:MoveIcon"},   {0, L"EN:MoveIconTitle", L"EN:MoveIcon"}};
    for (const auto& c : cases) {
        // Posting a step has to ask for exactly one frame, since the text only reaches the window
        // when a frame is drawn.
        const int frames = scene.frames.load();
        tutorial->setStep(L"MoveIcon", c.step);
        EXPECT_EQ(scene.frames.load(), frames + 1) << c.step;
        EXPECT_EQ(shownTitle(), c.title) << c.step;
        EXPECT_EQ(shownText(), c.text) << c.step;
    }
    // Applied once: a later frame changes nothing.
    tutorial->textWindow.setTitle(String(L"kept"));
    // The title set by hand survives another frame. Had the posted step still been pending, it
    // would have overwritten "kept".
    EXPECT_EQ(shownTitle(), L"kept");
}

TEST_F(Tutorial, APendingLetterFillsTheTextOnce)
{
    // With no prefix the looked-up text is the key itself, so the key can carry the "%c" straight
    // into the window: "Press %c now " and the letter A for step 1 become "Press q now A".
    scene.prefix = L"";
    tutorial->pendingLetter = L'q';
    tutorial->letterPending = 1;
    tutorial->setStep(L"Press %c now ", 1);
    shownTitle();
    EXPECT_EQ(shownText(), L"Press q now A");
    // Both fields are used up with the text they filled, so a later step that happens to contain
    // "%c" does not receive an old letter.
    EXPECT_EQ(tutorial->letterPending, 0);
    EXPECT_EQ(tutorial->pendingLetter, 0);
}

// One thread posts while this one applies. A title and a text taken from different posts would
// show up as a pair that belongs to neither step.
TEST_F(Tutorial, PostingAndApplyingStepsNeverMixTwoSteps)
{
    scene.prefix = L"";
    std::atomic<int> done{0};
    std::thread poster([&] {
        // Odd rounds post Alpha as step 1, even ones BetaLonger as step 2. Name, length and letter
        // all differ, so a half-written string cannot pass for a whole one.
        for (int i = 0; i < 20000; ++i)
            tutorial->setStep(i % 2 ? L"Alpha" : L"BetaLonger", i % 2 ? 1 : 2);
        done = 1;
    });
    int mixed = 0;
    int applied = 0;
    while (!done.load()) {
        // The title has to be read first, because that call applies the pending step. The text
        // read next then belongs to the same step.
        const std::wstring title = shownTitle();
        const std::wstring text = shownText();
        // Nothing has been applied yet, so there is no pair to judge.
        if (title.empty())
            continue;
        ++applied;
        const bool alpha = title == L"AlphaTitleA" && text == L"AlphaA";
        const bool beta = title == L"BetaLongerTitleB" && text == L"BetaLongerB";
        // The condition covers both names: the count grows only if the pair is neither alpha nor
        // beta.
        mixed += alpha || beta ? 0 : 1;
    }
    poster.join();
    // Without this check a run in which no step ever reached the window would pass with zero mixed
    // pairs.
    EXPECT_GT(applied, 0);
    EXPECT_EQ(mixed, 0);
}

TEST_F(Tutorial, ResetEventsClearsItsFlagsAndKeepsTheOthers)
{
    QVMiniTutorial::Events& e = tutorial->events;
    // The loops below cover just the flags listed here, so a flag added to Events needs an entry
    // here to be tested.
    std::atomic<int>* const all[] = {&e.left, &e.right, &e.shift, &e.ctrl, &e.arrowSelect, &e.pinned, &e.piled,
                                     &e.fixed, &e.iconMenuOnFirst, &e.extraMenuOnFirst, &e.extraMenuOnPile,
                                     &e.trayMenu, &e.desktopMenu, &e.desktopExtraMenu, &e.cameraAtWallpaper,
                                     &e.wastebasketFilled, &e.firstOverWastebasket, &e.wastebasketMenu,
                                     &e.dropOnSecond, &e.firstDraggedOut, &e.firstOpened, &e.secondOpened,
                                     &e.targetReplaced, &e.pileLost, &e.wallpaperRemoved, &e.cameraPreset,
                                     &e.letter, &e.skipCommand, &e.extraMenuShownOnFirst,
                                     &e.extraMenuShownOnPile};
    // These are cleared only when the caller asks for it. They can describe something that is
    // still going on, such as a key held down, which a lesson starting over must not forget.
    const std::vector<std::atomic<int>*> keys = {&e.left, &e.right, &e.shift, &e.ctrl, &e.arrowSelect, &e.pinned,
                                                 &e.letter};
    // These survive both kinds of reset.
    const std::vector<std::atomic<int>*> kept = {&e.piled, &e.dropOnSecond, &e.skipCommand};
    for (bool withKeys : {false, true}) {
        for (std::atomic<int>* flag : all)
            *flag = 1;
        tutorial->resetEvents(withKeys);
        for (size_t i = 0; i < sizeof(all) / sizeof(all[0]); ++i) {
            const bool isKey = std::find(keys.begin(), keys.end(), all[i]) != keys.end();
            const bool isKept = std::find(kept.begin(), kept.end(), all[i]) != kept.end();
            // For example, left is expected to be 1 after resetEvents(false) and 0 after
            // resetEvents(true), piled is 1 after both, and trayMenu is 0 after both.
            const int expected = isKept || (isKey && !withKeys) ? 1 : 0;
            EXPECT_EQ(all[i]->load(), expected) << "flag " << i << (withKeys ? " with keys" : "");
        }
    }
}

TEST_F(Tutorial, ARemovedTargetGivesWayToTheIconNearestTheFloorOrigin)
{
    FakeIcon target(vec3d(0.0f, 0.0f, 1.0f));
    FakeIcon distant(vec3d(9.0f, 0.0f, 1.0f));
    FakeIcon tieFirst(vec3d(2.0f, 0.0f, 1.0f));
    FakeIcon tieSecond(vec3d(0.0f, 2.0f, 1.0f));
    // The two tie icons are both 2 away from the origin, and the one listed first has to win. The
    // target is still in the list when its removal is reported, so the search has to pass over it
    // although it is the nearest.
    scene.list = {&target, &distant, &tieFirst, &tieSecond};
    // Only the number is set and no lesson thread runs. The hooks believe that a lesson is on, and
    // nothing lowers the flags before the test reads them.
    tutorial->lessonNumber = QVMiniTutorial::numberGrab;
    tutorial->firstTarget = handle(target);

    // Another icon going changes nothing.
    tutorial->onIconRemoved(handle(distant));
    EXPECT_EQ(tutorial->firstTarget, handle(target));
    EXPECT_EQ(tutorial->events.targetReplaced.load(), 0);

    tutorial->onIconRemoved(handle(target));
    EXPECT_EQ(tutorial->firstTarget, handle(tieFirst));
    EXPECT_EQ(tutorial->events.targetReplaced.load(), 1);
    scene.list = {&distant, &tieFirst, &tieSecond};

    // The second target going is replaced the same way and is not kept.
    tutorial->events.targetReplaced = 0;
    tutorial->secondTarget = handle(distant);
    tutorial->onIconRemoved(handle(distant));
    EXPECT_EQ(tutorial->secondTarget, nullptr);
    // The choice passes over the icon that is going and also the current first target, tieFirst.
    // That leaves tieSecond, so the lesson moves on to a fresh icon.
    EXPECT_EQ(tutorial->firstTarget, handle(tieSecond));
    EXPECT_EQ(tutorial->events.targetReplaced.load(), 1);

    // The last icon going leaves no target.
    scene.list = {&tieSecond};
    tutorial->onIconRemoved(handle(tieSecond));
    EXPECT_EQ(tutorial->firstTarget, nullptr);
}

TEST_F(Tutorial, HooksRecordNothingWithoutALesson)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    scene.list = {&icon};
    // The target is set on purpose: the hooks below then have a matching icon, and only the
    // missing lesson number can keep them from recording.
    tutorial->firstTarget = handle(icon);
    tutorial->onLeftButtonDown();
    tutorial->onShiftDown();
    tutorial->onIconExtraMenuOpened(handle(icon));
    tutorial->onIconRemoved(handle(icon));
    EXPECT_EQ(tutorial->events.left.load(), 0);
    EXPECT_EQ(tutorial->events.shift.load(), 0);
    EXPECT_EQ(tutorial->events.extraMenuOnFirst.load(), 0);
    EXPECT_EQ(tutorial->firstTarget, handle(icon));

    // During a lesson a press over a widget of the scene is not the user's press on the room.
    tutorial->lessonNumber = QVMiniTutorial::numberGrab;
    scene.overWidget = true;
    tutorial->onLeftButtonDown();
    EXPECT_EQ(tutorial->events.left.load(), 0);
    scene.overWidget = false;
    tutorial->onLeftButtonDown();
    EXPECT_EQ(tutorial->events.left.load(), 1);
    tutorial->onIconExtraMenuOpened(handle(icon));
    EXPECT_EQ(tutorial->events.extraMenuOnFirst.load(), 1);
    // The number was set by hand, so no lesson will put it back.
    tutorial->lessonNumber = 0;
}

TEST_F(Tutorial, WaitForIconFindsTheExactPathOrGivesUpAfterTenTries)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    icon.path = L"C:\\Users\\me\\Desktop\\Note.txt";
    scene.list = {&icon};
    EXPECT_EQ(tutorial->waitForIcon(String(L"C:\\Users\\me\\Desktop\\Note.txt")), handle(icon));
    const DWORD start = GetTickCount();
    // Only the case of one letter differs. The comparison is exact, so this counts as another file
    // and the call blocks until its tries are used up.
    EXPECT_EQ(tutorial->waitForIcon(String(L"C:\\Users\\me\\Desktop\\note.txt")), nullptr);
    const DWORD took = GetTickCount() - start;
    // Only a lower bound is checked, as a busy machine may take longer. The unsigned subtraction
    // stays right even if the tick count wraps in between.
    EXPECT_GE(took, 2400u);
}

TEST_F(Tutorial, TheOpenStateIsFourBytesAndMissingMeansOpen)
{
    // Gives the stored number, -1 for a value that is not four bytes long, and -2 if there is
    // none, so the three cases cannot be confused with the states 0 and 1.
    auto stored = [&](DWORD& type, DWORD& size) {
        BYTE data[16] = {};
        // The size goes in as the room in the buffer and comes back as the length of the value, so
        // it has to be set again before each query.
        size = sizeof(data);
        const LONG result = RegQueryValueExW(scene.key, L"MiniTutorial", nullptr, &type, data, &size);
        int value = -1;
        if (result == ERROR_SUCCESS && size == 4)
            memcpy(&value, data, 4);
        return result == ERROR_SUCCESS ? value : -2;
    };
    DWORD type = 0, size = 0;
    EXPECT_EQ(stored(type, size), -2);
    EXPECT_EQ(tutorial->loadOpenState(), 1);
    // With false the stored state decides, and a missing one means open. With true, further down,
    // the panel opens whatever is stored, and 1 is written.
    tutorial->open(false);
    EXPECT_TRUE(tutorial->isVisible());

    tutorial->hide();
    EXPECT_FALSE(tutorial->isVisible());
    EXPECT_EQ(stored(type, size), 0);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(size, 4u);
    tutorial->open(false);
    EXPECT_FALSE(tutorial->isVisible());

    tutorial->open(true);
    EXPECT_TRUE(tutorial->isVisible());
    EXPECT_EQ(stored(type, size), 1);
    tutorial->hide();
    // A value of another size reads as open.
    const BYTE two[2] = {0, 0};
    RegSetValueExW(scene.key, L"MiniTutorial", 0, REG_BINARY, two, 2);
    // Read as a number, the two zero bytes would mean closed. The wrong size makes the value count
    // as missing, which gives 1.
    EXPECT_EQ(tutorial->loadOpenState(), 1);
}

TEST_F(Tutorial, DraggingAgainstTheRightEdgeLeavesSevenPixelsInside)
{
    ASSERT_NE(view->userInterface, nullptr);
    const int windowWidth = view->currentTarget().width;
    tutorial->position = intvec2d(20, 20);
    // The geometry has to follow the position set by hand, or the press below would be tested
    // against the old title strip.
    tutorial->buildGeometry();
    view->userInterface->mouse = intvec2d(30, 30);
    ASSERT_TRUE(tutorial->onLeftDown());
    // The press at (30, 30) took hold 10 pixels into a panel at (20, 20). The new x would be
    // windowWidth + 190 and is limited to windowWidth - 7, while y is 40 - 10 = 30 without a
    // limit.
    view->userInterface->mouse = intvec2d(windowWidth + 200, 40);
    tutorial->onLeftHeld();
    EXPECT_EQ(tutorial->position.x, windowWidth - 7);
    EXPECT_EQ(tutorial->position.y, 30);
    EXPECT_EQ(tutorial->titleRect.left, windowWidth - 7);
    view->userInterface->mouse = intvec2d(-500, 40);
    tutorial->onLeftHeld();
    // On the left the limit applies to the panel's right edge: the mouse asks for x = -510, but 7
    // pixels of the panel's width have to stay in view.
    EXPECT_EQ(tutorial->position.x + tutorial->width, 7);
    tutorial->onLeftUp();
    // Released: moving the mouse no longer moves the panel; a press below the title strip is
    // not taken.
    view->userInterface->mouse = intvec2d(100, 100);
    tutorial->onLeftHeld();
    EXPECT_EQ(tutorial->position.x + tutorial->width, 7);
    EXPECT_FALSE(tutorial->onLeftDown());
}

TEST_F(Tutorial, GrabEndsOnlyWhenTheSelectedIconIsHeldAndMoved)
{
    FakeIcon icon(vec3d(1.0f, 1.0f, 1.0f));
    FakeIcon other(vec3d(6.0f, 6.0f, 1.0f));
    // The nearer icon comes second, so the target check shows that distance decides and not the
    // list order.
    scene.list = {&other, &icon};
    start(QVMiniTutorial::numberGrab);
    EXPECT_EQ(tutorial->firstTarget, handle(icon));
    EXPECT_EQ(shownTitle(), L"EN:MoveIconTitleA");
    EXPECT_TRUE(tutorial->isArmed());

    // A press that does not select the icon keeps step 1.
    tutorial->onLeftButtonDown();
    pumpFor(60);
    EXPECT_EQ(tutorial->stepNumber.load(), 1);
    // The button is still down from the press above, so the selection is the only thing missing
    // for step 2.
    icon.selected = true;
    ASSERT_TRUE(reachStep(2));
    EXPECT_EQ(shownTitle(), L"EN:MoveIconTitleB");

    // Less than 0.1 squared keeps step 2.
    icon.centre = vec3d(1.3f, 1.0f, 1.0f);
    // The icon has moved 0.3, and 0.3 squared is 0.09, just under the limit. At 1.4 below it has
    // moved 0.4, which gives 0.16 and ends the lesson.
    pumpFor(60);
    EXPECT_TRUE(tutorial->isLessonRunning());
    icon.centre = vec3d(1.4f, 1.0f, 1.0f);
    EXPECT_TRUE(endedWithSuccess());
    EXPECT_FALSE(tutorial->isArmed());
    // A finished lesson keeps no pointer to an icon, since that icon may be gone before the next
    // lesson starts.
    EXPECT_EQ(tutorial->firstTarget, nullptr);
    EXPECT_EQ(tutorial->stepNumber.load(), -1);
}

TEST_F(Tutorial, GrabStartsOverWhenTheButtonIsReleasedInStepTwo)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    scene.list = {&icon};
    start(QVMiniTutorial::numberGrab);
    icon.selected = true;
    tutorial->onLeftButtonDown();
    ASSERT_TRUE(reachStep(2));
    tutorial->onLeftButtonUp();
    ASSERT_TRUE(reachStep(1));
    // The icon is still selected, so pressing the button again is enough to return to step 2.
    tutorial->onLeftButtonDown();
    ASSERT_TRUE(reachStep(2));
    icon.centre = vec3d(0.2f, 0.0f, 1.0f);
    // A move of 0.2 gives 0.04 when squared, too little. The 0.5 below gives 0.25, which is past
    // the limit of 0.1.
    pumpFor(60);
    EXPECT_TRUE(tutorial->isLessonRunning());
    icon.centre = vec3d(0.5f, 0.0f, 1.0f);
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, RotateNeedsTheAxisToTurnPastADotOfNineTenths)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    scene.list = {&icon};
    start(QVMiniTutorial::numberRotate);
    icon.selected = true;
    tutorial->onLeftButtonDown();
    ASSERT_TRUE(reachStep(2));
    // The second component keeps the axis at unit length, so its dot with a starting axis along x
    // is simply the first component. 0.9001 is just short of enough, and 0.85 below is past the
    // limit.
    icon.axis = vec3d(0.9001f, sqrtf(1.0f - 0.9001f * 0.9001f), 0.0f);
    pumpFor(80);
    EXPECT_TRUE(tutorial->isLessonRunning());
    icon.axis = vec3d(0.85f, sqrtf(1.0f - 0.85f * 0.85f), 0.0f);
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, LiftWantsTheLeftButtonFirstThenBoth)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    scene.list = {&icon};
    start(QVMiniTutorial::numberLift);
    icon.selected = true;
    // The right button alone does not count, even with the icon selected: step 2 wants the left
    // button first.
    tutorial->onRightButtonDown();
    pumpFor(60);
    EXPECT_EQ(tutorial->stepNumber.load(), 1);
    tutorial->onRightButtonUp();
    tutorial->onLeftButtonDown();
    ASSERT_TRUE(reachStep(2));
    // Releasing the left button in step 2 starts over and clears the key flags.
    tutorial->onShiftDown();
    tutorial->onLeftButtonUp();
    ASSERT_TRUE(reachStep(1));
    EXPECT_EQ(tutorial->events.shift.load(), 0);
    tutorial->onLeftButtonDown();
    ASSERT_TRUE(reachStep(2));
    tutorial->onRightButtonDown();
    ASSERT_TRUE(reachStep(3));
    // Only the third coordinate changes, from 1.0 to 0.5, so a decrease is enough to finish the
    // lesson.
    icon.centre = vec3d(0.0f, 0.0f, 0.5f);
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, ScaleWantsShiftBeforeTheButtonAndAChangeOfATenth)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    scene.list = {&icon};
    start(QVMiniTutorial::numberScale);
    // The button before Shift: starts over once released.
    tutorial->onLeftButtonDown();
    pumpFor(40);
    tutorial->onShiftDown();
    pumpFor(40);
    EXPECT_EQ(tutorial->stepNumber.load(), 1);
    // Shift is still held, so once the button is up the lesson can go straight on to step 2
    // without a new key press.
    tutorial->onLeftButtonUp();
    ASSERT_TRUE(reachStep(2));
    icon.selected = true;
    tutorial->onLeftButtonDown();
    ASSERT_TRUE(reachStep(3));
    // With a starting scale of 1, this is a change of 0.05 and stays below the tenth. 1.15 is a
    // change of 0.15 and passes it.
    icon.scale = 1.05f;
    pumpFor(80);
    EXPECT_TRUE(tutorial->isLessonRunning());
    icon.scale = 1.15f;
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, FlyCommandReleasingShiftGoesBackToStepTwo)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    scene.list = {&icon};
    start(QVMiniTutorial::numberFlyCommand);
    icon.selected = true;
    ASSERT_TRUE(reachStep(2));
    tutorial->onShiftDown();
    ASSERT_TRUE(reachStep(3));
    tutorial->onShiftUp();
    // The icon is still selected, so the lesson goes back only one step, to the wait for Shift.
    ASSERT_TRUE(reachStep(2));
    pumpFor(60);
    EXPECT_EQ(tutorial->stepNumber.load(), 2);
    tutorial->onShiftDown();
    ASSERT_TRUE(reachStep(3));
    // Deselecting starts over.
    icon.selected = false;
    ASSERT_TRUE(reachStep(1));
    icon.selected = true;
    // Shift has stayed down through the start over, so selecting the icon again leads on to step 3
    // by itself.
    ASSERT_TRUE(reachStep(3));
    tutorial->onLeftButtonDown();
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, PinAndPileDoNotEndWithoutTheirEvent)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    FakeIcon other(vec3d(4.0f, 0.0f, 1.0f));
    scene.list = {&icon, &other};
    for (int number : {QVMiniTutorial::numberPin, QVMiniTutorial::numberPile}) {
        icon.selected = false;
        // The flag is cleared directly, because a hook called between two lessons records nothing.
        tutorial->events.left = 0;
        start(number);
        icon.selected = true;
        tutorial->onShiftDown();
        ASSERT_TRUE(reachStep(3)) << number;
        if (number == QVMiniTutorial::numberPile) {
            // Piling needs an icon to drop onto, so this lesson also picks a second target, the
            // only other icon there is.
            EXPECT_TRUE(pumpUntil([&] { return tutorial->secondTarget == handle(other); }));
        }
        tutorial->onLeftButtonDown();
        pumpFor(80);
        // The button press is part of the gesture but no proof of it. Without the pinned or piled
        // event the lesson stays in step 3.
        EXPECT_EQ(tutorial->stepNumber.load(), 3) << number;
        tutorial->onLeftButtonUp();
        tutorial->textWindow.hide();
        ASSERT_TRUE(lessonEnds()) << number;
    }
}

TEST_F(Tutorial, ArrangeWantsTwoIconsInTheLasso)
{
    FakeIcon a(vec3d(0.0f, 0.0f, 1.0f));
    FakeIcon b(vec3d(2.0f, 0.0f, 1.0f));
    scene.list = {&a, &b};
    a.selected = true;
    start(QVMiniTutorial::numberArrange);
    // The attempt began with an empty selection.
    EXPECT_FALSE(a.selected);
    tutorial->onLeftButtonDown();
    ASSERT_TRUE(reachStep(2));
    // One selected icon is not enough to arrange, so the step has to stay at 2 until the second
    // one joins.
    a.selected = true;
    pumpFor(80);
    EXPECT_EQ(tutorial->stepNumber.load(), 2);
    b.selected = true;
    ASSERT_TRUE(reachStep(3));
    tutorial->onShiftDown();
    ASSERT_TRUE(reachStep(4));
    tutorial->onRightButtonDown();
    EXPECT_TRUE(endedWithSuccess());
}

TEST_F(Tutorial, LessonsWithoutEnoughIconsShowNoIconsFound)
{
    for (int number : {QVMiniTutorial::numberGrab, QVMiniTutorial::numberArrange}) {
        FakeIcon single(vec3d(0.0f, 0.0f, 1.0f));
        scene.list.clear();
        // Grab gets an empty scene, while Arrange gets one icon, which is one too few for it.
        if (number == QVMiniTutorial::numberArrange)
            scene.list = {&single};
        ASSERT_TRUE(tutorial->startLessonNumber(number));
        ASSERT_TRUE(pumpUntil([&] {
            return tutorial->lessonNumber.load() == QVMiniTutorial::numberNoIcons && tutorial->textWindow.isVisible();
        }));
        EXPECT_EQ(shownTitle(), L"EN:NoIconsFoundTitleA") << number;
        EXPECT_EQ(shownText(), L"EN:NoIconsFoundA") << number;
        tutorial->textWindow.hide();
        // The lesson has to be over before the next pass, as a new one is refused while another is
        // running.
        ASSERT_TRUE(lessonEnds());
    }
}

TEST_F(Tutorial, ALessonClosedMidwayLeavesNothingArmed)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    scene.list = {&icon};
    start(QVMiniTutorial::numberGrab);
    // The pointer window has to be there before the lesson is cut short, or the check that it is
    // gone would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return tutorial->pointer.getWindow() != nullptr; }));
    // The user closes the text window.
    tutorial->textWindow.hide();
    ASSERT_TRUE(lessonEnds());
    EXPECT_FALSE(tutorial->isArmed());
    EXPECT_EQ(tutorial->firstTarget, nullptr);
    EXPECT_EQ(tutorial->stepNumber.load(), -1);
    EXPECT_EQ(tutorial->pointer.getWindow(), nullptr);
    tutorial->onLeftButtonDown();
    EXPECT_EQ(tutorial->events.left.load(), 0);
    // The next lesson starts again.
    icon.selected = false;
    start(QVMiniTutorial::numberGrab);
    // The checks follow without any pumping, so the lesson has to be stopped and cleaned up by the
    // time this call returns.
    tutorial->stopLessonThread();
    EXPECT_FALSE(tutorial->isLessonRunning());
    EXPECT_FALSE(tutorial->isArmed());
}

TEST_F(Tutorial, ALeafPressedDuringALessonStartsNothing)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    scene.list = {&icon};
    start(QVMiniTutorial::numberGrab);
    MenuItem* rotate = tutorial->slots[8];
    ASSERT_NE(rotate, nullptr);
    // Makes sure that the slot still holds the Rotate lesson. If the menu were rearranged, the
    // press below could test something else.
    ASSERT_EQ(std::wstring(rotate->name.getText()), L"Rotate");
    rotate->onPress();
    pumpFor(60);
    EXPECT_EQ(tutorial->lessonNumber.load(), QVMiniTutorial::numberGrab);
    // The refusal holds for a direct start as well as for a press in the menu, and the caller
    // learns of it from the result.
    EXPECT_FALSE(tutorial->startLessonNumber(QVMiniTutorial::numberScale));
}

TEST_F(Tutorial, ALanguageChangeShowsTheRunningStepAndTheCaptionsAnew)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    scene.list = {&icon};
    start(QVMiniTutorial::numberGrab);
    icon.selected = true;
    tutorial->onLeftButtonDown();
    ASSERT_TRUE(reachStep(2));
    EXPECT_EQ(shownTitle(), L"EN:MoveIconTitleB");
    scene.prefix = L"DE:";
    // The texts are looked up anew from the keys of the running step, so the lesson stays in step
    // 2 and only the words change.
    tutorial->refreshTexts();
    EXPECT_EQ(shownTitle(), L"DE:MoveIconTitleB");
    EXPECT_EQ(shownText(), L"DE:MoveIconB");
    EXPECT_EQ(std::wstring(tutorial->title.getText()), L"DE:MiniTutorial");
    EXPECT_EQ(std::wstring(tutorial->slots[5]->caption.getText()), L"DE:UserManual");
    EXPECT_EQ(std::wstring(tutorial->slots[7]->caption.getText()), L"DE:Grab");
}

TEST_F(Tutorial, TheMenuOffersOnlyTheLessonsThatHaveAnItem)
{
    const int empty[] = {3, 11, 12, 13, 14, 15, 19, 33, 34};
    for (int slot = 0; slot < QVMiniTutorial::slotCount; ++slot) {
        // The comparison works both ways: an item in a slot listed as empty fails, and so does a
        // missing item anywhere else.
        const bool shouldBeEmpty = std::find(std::begin(empty), std::end(empty), slot) != std::end(empty);
        EXPECT_EQ(tutorial->slots[slot] == nullptr, shouldBeEmpty) << slot;
    }
    // Leaves carry the dispatcher's names where they differ from their captions.
    EXPECT_EQ(std::wstring(tutorial->slots[5]->name.getText()), L"UserManuel");
    EXPECT_EQ(std::wstring(tutorial->slots[32]->name.getText()), L"ThrowIntoFolder");
}

TEST_F(Tutorial, TheStartVariableRunsItsLessonAtTheFirstOpenOnly)
{
    FakeIcon icon(vec3d(0.0f, 0.0f, 1.0f));
    scene.list = {&icon};
    // Without the variable no lesson starts by itself.
    tutorial->open(false);
    pumpFor(60);
    EXPECT_FALSE(tutorial->isLessonRunning());

    // The old tutorial is destroyed before the new one is built, so that two never share the view
    // and the scene.
    tutorial.reset();
    SetEnvironmentVariableW(QVMiniTutorial::startVariable, L"6");
    tutorial.reset(new QVMiniTutorial(view.get(), &scene));
    // A null value removes the variable, so later tests do not inherit it. The lesson still starts
    // below, which shows that the constructor has already read the number.
    SetEnvironmentVariableW(QVMiniTutorial::startVariable, nullptr);
    pumpFor(60);
    EXPECT_FALSE(tutorial->isLessonRunning());
    tutorial->open(false);
    ASSERT_TRUE(reachOpenStep(1));
    EXPECT_EQ(tutorial->lessonNumber.load(), QVMiniTutorial::numberFlyCommand);
    EXPECT_EQ(shownTitle(), L"EN:FlyCommandTitleA");
    tutorial->textWindow.hide();
    ASSERT_TRUE(lessonEnds());
    // The number is used up by the first open, so even a forced open starts no lesson now.
    tutorial->open(true);
    pumpFor(60);
    EXPECT_FALSE(tutorial->isLessonRunning());
}

TEST_F(Tutorial, TheCloseButtonFadesThePanelOutWithFramesComing)
{
    tutorial->open(true);
    ASSERT_TRUE(tutorial->isVisible());
    const int wakes = scene.wakes;
    tutorial->closeButton.onRelease();
    // Releasing the button only starts the fade. The panel and its button fade together, so
    // neither is left on the screen without the other.
    EXPECT_EQ(tutorial->fadeState, UserInterface::Widget::fadeOutState);
    EXPECT_EQ(tutorial->closeButton.fadeState, UserInterface::Widget::fadeOutState);
    // A fade moves on only while frames are drawn, so the release has to wake the scene at least
    // once.
    EXPECT_GT(scene.wakes, wakes);
}
