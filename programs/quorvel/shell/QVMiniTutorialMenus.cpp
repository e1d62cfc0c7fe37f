// The tutorial's lessons on the menus, the selection and the camera: each shows its step,
// points at what to handle and polls the hooks' flags until the user did what it asks.
#include "shell/QVMiniTutorial.h"

#include <wctype.h>

// ---- Shared pieces of the lessons

bool QVMiniTutorial::waitUntil(const std::function<bool()>& done, const std::function<void()>& pass)
{
    // Each pass tests for the end first, then done, then runs pass and sleeps pollMilliseconds. A
    // lesson told to stop therefore gets false even when the user has just finished the step, and
    // callers take false as the sign to give the step up.
    for (;;) {
        if (mustEnd())
            return false;
        if (done())
            return true;
        if (pass)
            pass();
        Sleep(pollMilliseconds);
    }
}

QVEntity* QVMiniTutorial::target(int which)
{
    QVEntity* result = nullptr;
    onMain([&] {
        // The lock is taken inside the step, not around onMain. A lesson thread that held it while
        // waiting for the main thread would block for good if the main thread wanted the same
        // lock.
        std::lock_guard<std::mutex> guard(lock);
        result = which ? secondTarget : firstTarget;
    });
    return result;
}

void QVMiniTutorial::setTarget(int which, QVEntity* icon)
{
    onMain([&] {
        std::lock_guard<std::mutex> guard(lock);
        (which ? secondTarget : firstTarget) = icon;
    });
}

bool QVMiniTutorial::targetSelected(int which)
{
    bool selected = false;
    onMain([&] {
        std::lock_guard<std::mutex> guard(lock);
        QVEntity* icon = which ? secondTarget : firstTarget;
        // An empty slot counts as not selected. The null test and the query share one locked step,
        // so no other holder of the lock can change the slot between them.
        selected = icon && scene->isSelected(icon);
    });
    return selected;
}

bool QVMiniTutorial::pointAtTarget(int which)
{
    bool found = false;
    intvec2d at(0, 0);
    onMain([&] {
        std::lock_guard<std::mutex> guard(lock);
        QVEntity* icon = which ? secondTarget : firstTarget;
        if (icon) {
            found = true;
            // The icon's place is projected anew on each call, so a lesson that calls this from
            // its pass callback keeps the pointer on an icon that moves.
            at = scene->project(scene->positionOf(icon));
        }
    });
    if (found)
        pointer.moveTo(at.x, at.y);
    return found;
}

vec3d QVMiniTutorial::freeSpotNear(const vec3d& nearPoint)
{
    vec3d spot = nearPoint;
    onMain([&] { spot = scene->freeSpot(nearPoint, 0, 1.5f, 1.3f, 0.0f); });
    return spot;
}

// ---- The menus

void QVMiniTutorial::lessonMainMenu()
{
    // Screen coordinates, above every window: the tray lies outside the main window.
    pointer.setOwner(nullptr);
    pointer.setTopmost(true);
    auto follow = [this] {
        RECT rect = {0, 0, 0, 0};
        // Read again on each pass, so the pointer follows a tray that moves. The centre is the
        // mean of the edges: left 1800 and right 1824 give x 1812.
        onMain([&] { rect = scene->trayRect(); });
        pointer.moveTo((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    };
    follow();
    pointer.thread.start(0);
    setStep(L"MainMenu", 1);
    openTextWindow();
    if (waitUntil([this] { return events.trayMenu != 0; }, follow))
        fadeTextWindow();
}

void QVMiniTutorial::lessonIconMenu()
{
    setTarget(0, nearestOtherIcon(0.0f, 0.0f));
    pointer.thread.start(0);
    for (;;) {
        setStep(L"IconMenu", 1);
        openTextWindow();
        // Besides success the wait ends when the target was replaced, because step 1 then has to
        // be shown again.
        if (!waitUntil([this] { return events.iconMenuOnFirst || events.targetReplaced; },
                       [this] { pointAtTarget(0); }))
            return;
        if (events.iconMenuOnFirst) {
            fadeTextWindow();
            return;
        }
        // Without this reset targetReplaced would stay set, the next wait would end at once and
        // the loop would reopen the text without a pause.
        resetEvents(false);
    }
}

void QVMiniTutorial::lessonIconExtraMenu()
{
    setTarget(0, nearestOtherIcon(0.0f, 0.0f));
    pointer.thread.start(0);
    setStep(L"IconExtraMenu", 1);
    openTextWindow();
    if (waitUntil([this] { return events.extraMenuShownOnFirst != 0; }, [this] { pointAtTarget(0); }))
        fadeTextWindow();
}

void QVMiniTutorial::lessonPileExtraMenu()
{
    bool finished = false;
    {
        // The block sets the pile's lifetime: on the normal path its destructor runs at the
        // closing brace, after the shared pointers were cleared and before desktopChanged is
        // called.
        TestPile pile(*this);
        if (!createTestPile(pile)) {
            fadeTextWindow();
            return;
        }
        pointer.thread.start(0);
        setStep(L"PileExtraMenu", 1);
        openTextWindow();
        finished = waitUntil(
            [this] {
                // Set again on each poll and before the flag is read, so that it is already 1 when
                // the menu's event is noticed. It stays 1 after success and is cleared at the end
                // only if the lesson was broken off.
                events.skipCommand = 1;
                return events.extraMenuShownOnPile != 0;
            },
            [this] {
                bool found = false;
                intvec2d at(0, 0);
                onMain([&] {
                    std::lock_guard<std::mutex> guard(lock);
                    if (pileSet && pileMembers[1]) {
                        found = true;
                        at = scene->project(scene->positionOf(pileMembers[1]));
                    }
                });
                if (found)
                    pointer.moveTo(at.x, at.y);
            });
        // The files go only once the member's menu has closed: their icons must not be freed
        // while the menu of one of them is still open.
        if (finished) {
            fadeTextWindow();
            // The second condition keeps a stopped lesson from waiting for a menu that the user
            // leaves open.
            while (events.extraMenuOnPile && isLessonThreadRunning())
                Sleep(pollMilliseconds);
        }
        // The pile's files go before the lesson ends; the lesson pile must not outlive them.
        onMain([this] {
            // The pointers are cleared while the pile still exists, so that no reader who takes
            // the lock finds icons whose files are about to go.
            std::lock_guard<std::mutex> guard(lock);
            pileMembers[0] = pileMembers[1] = pileMembers[2] = nullptr;
            pileSet = 0;
        });
    }
    onMain([this] { scene->desktopChanged(); });
    // After its own event the menu's next caption command (30015 or 30019) is dropped once.
    if (!finished)
        events.skipCommand = 0;
}

void QVMiniTutorial::lessonFloorMenu(const wchar_t* key, const std::atomic<int>& flag)
{
    const vec3d spot = freeSpotNear(floorPoint());
    point(spot);
    pointer.thread.start(0);
    setStep(key, 1);
    openTextWindow();
    if (waitUntil([&flag] { return flag.load() != 0; }))
        fadeTextWindow();
}

void QVMiniTutorial::lessonDesktopMenu()
{
    lessonFloorMenu(L"DesktopMenu", events.desktopMenu);
}

void QVMiniTutorial::lessonDesktopExtraMenu()
{
    lessonFloorMenu(L"DesktopExtraMenu", events.desktopExtraMenu);
}

void QVMiniTutorial::lessonChangeBinStyle()
{
    onMain([this] { scene->showWastebasket(); });
    pointer.thread.start(0);
    setStep(L"ChangeBinStyle", 1);
    openTextWindow();
    if (waitUntil([this] { return events.wastebasketMenu != 0; },
                  [this] {
                      vec3d at;
                      bool shown = false;
                      onMain([&] { shown = scene->wastebasketPosition(at); });
                      if (shown)
                          point(at);
                  })) {
        setStep(L"ChangeBinStyle", 2);
        pointer.stop();
        // The same flag serves both steps: non-zero ended step 1, and its return to 0 ends step 2.
        // The result is not needed, because the fade below follows in either case.
        waitUntil([this] { return events.wastebasketMenu == 0; });
    }
    fadeTextWindow();
}

void QVMiniTutorial::lessonChangeCamPos()
{
    for (;;) {
        point(freeSpotNear(floorPoint()));
        pointer.thread.start(0);
        setStep(L"ChangeCamPos", 1);
        openTextWindow();
        if (!waitUntil([this] { return events.desktopExtraMenu != 0; }))
            return;
        setStep(L"ChangeCamPos", 2);
        pointer.stop();
        if (!waitUntil([this] { return !events.desktopExtraMenu || events.cameraPreset; }))
            return;
        // The menu closes before the window handles its command: a chosen position arrives
        // a moment after the close.
        for (int pass = 0; pass < 8 && !events.desktopExtraMenu && !events.cameraPreset; ++pass)
            Sleep(pollMilliseconds);
        // Both flags still 0 after the eight extra passes means that the menu was closed without a
        // choice, and the loop starts again at step 1.
        if (events.desktopExtraMenu || events.cameraPreset) {
            // The extra passes above sleep without testing for the end, so it is tested here
            // before the text is touched.
            if (mustEnd())
                return;
            fadeTextWindow();
            return;
        }
    }
}

// ---- The selection

void QVMiniTutorial::lessonSelCtrl()
{
    int count = 0;
    onMain([&] { count = static_cast<int>(scene->icons().size()); });
    // Two icons are needed: the second is selected with Ctrl.
    QVEntity* first = count >= 2 ? nearestOtherIcon(0.0f, 0.0f) : nullptr;
    if (!first) {
        showNoIconsFound();
        return;
    }
    setTarget(0, first);
    pointer.thread.start(0);
    // The outer loop starts at step A and is repeated when the first icon is replaced or loses its
    // selection. The inner loop covers steps B and C and is repeated when only Ctrl was released.
    for (;;) {
        if (!target(0)) {
            showNoIconsFound();
            return;
        }
        // Step A
        pointAtTarget(0);
        pointer.show(true);
        setStep(L"SelCtrl", 1);
        openTextWindow();
        if (!waitUntil([this] { return events.targetReplaced || targetSelected(0); }, [this] { pointAtTarget(0); }))
            return;
        if (events.targetReplaced) {
            resetEvents(false);
            continue;
        }
        for (;;) {
            // Step B
            pointer.show(false);
            setStep(L"SelCtrl", 2);
            openTextWindow();
            if (!waitUntil([this] { return events.targetReplaced || !targetSelected(0) || events.ctrl; }))
                return;
            if (events.targetReplaced || !targetSelected(0))
                break;
            // Step C
            setTarget(1, nearestOtherIcon(0.0f, 0.0f));
            setStep(L"SelCtrl", 3);
            pointAtTarget(1);
            pointer.show(true);
            if (!waitUntil(
                    [this] {
                        return events.targetReplaced || !targetSelected(0) || !events.ctrl || targetSelected(1);
                    },
                    [this] { pointAtTarget(1); }))
                return;
            if (events.targetReplaced || !targetSelected(0))
                break;
            // The first icon is still selected here. With Ctrl still down, the wait's remaining
            // reason is the second icon's selection, which completes the lesson.
            if (events.ctrl) {
                fadeTextWindow();
                return;
            }
            // Ctrl was let go too early. Step A still holds, so only steps B and C are repeated.
            resetEvents(false);
        }
        resetEvents(false);
    }
}

void QVMiniTutorial::lessonSelArrow()
{
    const vec3d centre = iconsCentre();
    QVEntity* first = nearestOtherIcon(centre.x, centre.y);
    if (!first) {
        showNoIconsFound();
        return;
    }
    setTarget(0, first);
    pointer.thread.start(0);
    for (;;) {
        setStep(L"SelArrow", 1);
        openTextWindow();
        if (!waitUntil([this] { return events.targetReplaced || targetSelected(0); }, [this] { pointAtTarget(0); }))
            return;
        if (events.targetReplaced) {
            resetEvents(false);
            continue;
        }
        setStep(L"SelArrow", 2);
        openTextWindow();
        if (!waitUntil([this] { return events.targetReplaced || !targetSelected(0) || events.arrowSelect; },
                       [this] { pointAtTarget(0); }))
            return;
        // The arrow flag is read after the selection: one key press sets both on the main thread.
        const bool selected = targetSelected(0);
        // The selection may leave the icon if an arrow key moved it: selected false with
        // arrowSelect 1 ends the lesson, selected false with arrowSelect 0 goes back to step 1.
        if (events.targetReplaced || (!selected && !events.arrowSelect)) {
            resetEvents(false);
            continue;
        }
        fadeTextWindow();
        onMain([this] { scene->wakeLoop(); });
        return;
    }
}

void QVMiniTutorial::lessonSelLetter()
{
    const vec3d centre = iconsCentre();
    QVEntity* first = nearestOtherIcon(centre.x, centre.y);
    if (!first) {
        showNoIconsFound();
        return;
    }
    setTarget(0, first);
    pointer.thread.start(0);
    for (;;) {
        wchar_t letter = 0;
        onMain([&] {
            std::lock_guard<std::mutex> guard(lock);
            if (firstTarget) {
                const String name = scene->itemName(firstTarget);
                // Lower case makes the comparison below independent of capitals in the name:
                // "Readme" gives r. events.letter must hold the lower-case letter too for a match.
                letter = name.isEmpty() ? 0 : wchar_t(towlower(wint_t(name.getText()[0])));
            }
        });
        // Zero covers both an empty slot and an empty name; neither leaves a letter to ask for.
        if (!letter) {
            showNoIconsFound();
            return;
        }
        // A letter typed before this attempt does not count.
        events.letter = 0;
        setStep(L"SelLetter", 1, letter);
        openTextWindow();
        if (!waitUntil(
                [this, letter] {
                    // Both are needed: the letter alone may have selected another icon with the
                    // same initial, and a click alone selects without typing.
                    return events.targetReplaced || (events.letter == letter && targetSelected(0));
                },
                [this] { pointAtTarget(0); }))
            return;
        if (events.targetReplaced) {
            resetEvents(false);
            continue;
        }
        fadeTextWindow();
        onMain([this] { scene->wakeLoop(); });
        return;
    }
}

void QVMiniTutorial::lessonSelLasso()
{
    int count = 0;
    onMain([&] { count = static_cast<int>(scene->icons().size()); });
    if (count < 2) {
        showNoIconsFound();
        return;
    }
    for (;;) {
        // Icons left selected from before would count towards the two that step 2 waits for and
        // could end it as soon as the button goes down.
        onMain([this] { scene->clearSelection(); });
        point(freeSpotNear(iconsCentre()));
        pointer.thread.start(0);
        setStep(L"SelLasso", 1);
        openTextWindow();
        if (!waitUntil([this] { return events.left != 0; }))
            return;
        setStep(L"SelLasso", 2);
        pointer.stop();
        if (!waitUntil([this] {
                if (!events.left)
                    return true;
                int selected = 0;
                onMain([&] { selected = scene->selectedCount(); });
                return selected > 1;
            }))
            return;
        // The button still held means that the wait ended on the count of selected icons. Released
        // first, the round is repeated with the selection cleared.
        if (events.left) {
            fadeTextWindow();
            return;
        }
        resetEvents(false);
    }
}
