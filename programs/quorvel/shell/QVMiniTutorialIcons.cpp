// The tutorial's lessons on handling icons: move, turn, lift, scale, the fly command, pin, pile,
// arrange and fix. Each points at its icon, shows one step at a time and polls the hooks' flags
// and the icon's state (read on the main thread) until the user did what the step asks.
#include "shell/QVMiniTutorial.h"

#include <math.h>

namespace {

// Left squared to save the root, so limits must be squares too: the lessons' 0.1 is a distance of
// about 0.32.
float distanceSquared(const vec3d& a, const vec3d& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

// A vector of length zero is returned unchanged, which avoids a division by zero.
vec3d normalised(const vec3d& v)
{
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? vec3d(v.x / length, v.y / length, v.z / length) : v;
}

float dot(const vec3d& a, const vec3d& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// Collects all values in one main-thread call under the lock, so they belong to the same moment.
// Fields of an absent target keep their defaults; hasFirst and hasSecond tell whether they can be
// used.
QVMiniTutorial::Snapshot QVMiniTutorial::snapshot()
{
    Snapshot s;
    onMain([&] {
        std::lock_guard<std::mutex> guard(lock);
        if (firstTarget) {
            OrientedBox box;
            scene->boundsOf(firstTarget, box);
            s.hasFirst = true;
            s.centre = box.center;
            s.axis = box.axis1;
            vec3d one, five;
            box.getCorner(one, 1);
            box.getCorner(five, 5);
            // Takes whichever of the two corners has the smaller z, then shifts it by 0.1 along
            // axis1 and back by 0.1 along axis2. With the corner at (2, 3, 0) and axes along x and
            // y, the pointer aims at (2.1, 2.9, 0).
            const vec3d& low = one.z < five.z ? one : five;
            s.corner = vec3d(low.x + 0.1f * box.axis1.x - 0.1f * box.axis2.x,
                             low.y + 0.1f * box.axis1.y - 0.1f * box.axis2.y,
                             low.z + 0.1f * box.axis1.z - 0.1f * box.axis2.z);
            s.selected = scene->isSelected(firstTarget);
            s.scale = scene->scaleOf(firstTarget);
        }
        if (secondTarget) {
            s.hasSecond = true;
            s.secondCentre = scene->positionOf(secondTarget);
        }
        s.selectedCount = scene->selectedCount();
        s.selectedIcons = scene->selectedIconCount();
    });
    return s;
}

// Lessons ask this after a wait, even one that did not watch the window, because the thread may
// have been told to stop or the text window closed in the meantime.
bool QVMiniTutorial::mustEnd()
{
    return !isLessonThreadRunning() || !textWindowShown();
}

void QVMiniTutorial::point(const vec3d& at)
{
    const intvec2d p = screenPointOf(at);
    pointer.moveTo(p.x, p.y);
}

void QVMiniTutorial::openTextWindow()
{
    onMain([this] {
        textWindow.open();
        scene->wakeLoop();
    });
}

void QVMiniTutorial::fadeTextWindow()
{
    onMain([this] {
        textWindow.fadeOut();
        scene->wakeLoop();
    });
}

// Polls until done holds, and reports why it stopped. The order matters: an ending lesson comes
// before a replaced target, and that before done, so success is not reported for an icon that was
// replaced. The predicate runs on the calling thread with a copied snapshot, outside the lock.
QVMiniTutorial::WaitEnd QVMiniTutorial::wait(const std::function<bool(const Snapshot&)>& done, PointAt at,
                                             bool watchWindow, bool watchReplaced)
{
    for (;;) {
        if (!isLessonThreadRunning() || (watchWindow && !textWindowShown()))
            return waitEnded;
        if (watchReplaced && events.targetReplaced)
            return waitReplaced;
        const Snapshot s = snapshot();
        if (done(s))
            return waitHeld;
        // Aiming again on each poll keeps the pointer on an icon that moves. With pointNothing, or
        // without the target, it stays where it is.
        if (at == pointCentre && s.hasFirst)
            point(s.centre);
        else if (at == pointCorner && s.hasFirst)
            point(s.corner);
        else if (at == pointSecond && s.hasSecond)
            point(s.secondCentre);
        Sleep(pollMilliseconds);
    }
}

// Picks the icon the lesson is about and stores it as firstTarget under the lock. With no icon on
// the scene it shows the notice and returns false, and the lesson ends before its text window
// opens.
bool QVMiniTutorial::takeLessonIcon()
{
    QVEntity* icon = nearestOtherIcon(0.0f, 0.0f);
    if (!icon) {
        showNoIconsFound();
        return false;
    }
    onMain([&] {
        std::lock_guard<std::mutex> guard(lock);
        firstTarget = icon;
    });
    return true;
}

void QVMiniTutorial::lessonMoveIcon()
{
    if (!takeLessonIcon())
        return;
    for (;;) {
        // Read again on each pass, so a failed try that already moved the icon does not count
        // towards the next one.
        const vec3d start = snapshot().centre;
        pointer.thread.start(0);
        setStep(L"MoveIcon", 1);
        openTextWindow();
        const WaitEnd first = wait([this](const Snapshot& s) { return s.selected && events.left; }, pointCentre, true);
        if (first == waitEnded || mustEnd())
            return;
        if (first == waitHeld) {
            pointer.stop();
            setStep(L"MoveIcon", 2);
            // Ends on release or after a move of about 0.32: 0.3 gives 0.09 and goes on, 0.4 gives
            // 0.16 and is enough. The window is not watched during the drag, so mustEnd follows.
            wait([&](const Snapshot& s) { return !events.left || distanceSquared(s.centre, start) >= 0.1f; },
                 pointNothing, false);
            if (mustEnd())
                return;
            // The wait has two ways to end, and the button tells them apart: still held means the
            // distance was reached, released means the user let go too early and starts over.
            if (events.left && !events.targetReplaced) {
                fadeTextWindow();
                return;
            }
        }
        resetEvents(false);
    }
}

void QVMiniTutorial::lessonRotateIcon()
{
    if (!takeLessonIcon())
        return;
    for (;;) {
        const vec3d startAxis = normalised(snapshot().axis);
        pointer.thread.start(0);
        setStep(L"RotateIcon", 1);
        openTextWindow();
        const WaitEnd first = wait([this](const Snapshot& s) { return s.selected && events.left; }, pointCorner, true);
        if (first == waitEnded || mustEnd())
            return;
        if (first == waitHeld) {
            pointer.stop();
            setStep(L"RotateIcon", 2);
            // Both axes have length 1, so the dot product is the cosine of the turn. Below 0.9
            // means more than about 26 degrees: 20 degrees gives 0.94 and goes on, 30 gives 0.87
            // and ends the step.
            wait([&](const Snapshot& s) { return !events.left || dot(startAxis, normalised(s.axis)) < 0.9f; },
                 pointNothing, false);
            if (mustEnd())
                return;
            if (events.left && !events.targetReplaced) {
                fadeTextWindow();
                return;
            }
        }
        resetEvents(false);
    }
}

void QVMiniTutorial::lessonLiftIcon()
{
    if (!takeLessonIcon())
        return;
    for (;;) {
        const vec3d start = snapshot().centre;
        pointer.thread.start(0);
        setStep(L"LiftIcon", 1);
        openTextWindow();
        const WaitEnd first = wait([this](const Snapshot& s) { return s.selected && events.left; }, pointCorner, true);
        if (first == waitEnded || mustEnd())
            return;
        if (first == waitHeld) {
            pointer.stop();
            setStep(L"LiftIcon", 2);
            // Step 2 asks for the right button while the left stays down. If the left is still
            // held afterwards, it was the right button that ended the wait.
            wait([this](const Snapshot&) { return !events.left || events.right; }, pointNothing, false);
            if (mustEnd())
                return;
            if (events.left && !events.targetReplaced) {
                setStep(L"LiftIcon", 3);
                wait([&](const Snapshot& s) {
                    return !events.left || !events.right || distanceSquared(s.centre, start) >= 0.1f;
                }, pointNothing, false);
                if (mustEnd())
                    return;
                // Both buttons still down means the distance ended the wait; letting go of either
                // sends the user back to step 1.
                if (events.left && events.right && !events.targetReplaced) {
                    fadeTextWindow();
                    return;
                }
            }
        }
        resetEvents(true);
    }
}

void QVMiniTutorial::lessonScaleIcon()
{
    if (!takeLessonIcon())
        return;
    for (;;) {
        const float startScale = snapshot().scale;
        pointer.thread.start(0);
        setStep(L"ScaleIcon", 1);
        openTextWindow();
        const WaitEnd first = wait([this](const Snapshot&) { return events.shift || events.left; }, pointCentre, true);
        if (first == waitEnded || mustEnd())
            return;
        if (first == waitHeld && events.left) {
            // The mouse button came before Shift, which is the wrong order for this lesson. The
            // code waits for its release before starting over; otherwise the held button would end
            // step 1 again at once.
            wait([this](const Snapshot&) { return !events.left; }, pointCentre, true);
            if (mustEnd())
                return;
        } else if (first == waitHeld) {
            const Snapshot now = snapshot();
            // The next wait does not move the pointer, so it is put on the icon once here.
            if (now.hasFirst)
                point(now.centre);
            setStep(L"ScaleIcon", 2);
            wait([this](const Snapshot& s) { return !events.shift || (s.selected && events.left); }, pointNothing,
                 true);
            if (mustEnd())
                return;
            if (events.shift && !events.targetReplaced) {
                pointer.stop();
                setStep(L"ScaleIcon", 3);
                wait([&](const Snapshot& s) {
                    // A change in either direction counts: from 1.0, both 1.2 and 0.8 are enough,
                    // while 1.05 is not.
                    return fabsf(s.scale - startScale) >= 0.1f || !events.shift || !events.left;
                }, pointNothing, false);
                if (mustEnd())
                    return;
                if (events.left && events.shift && !events.targetReplaced) {
                    fadeTextWindow();
                    return;
                }
            }
        }
        resetEvents(false);
    }
}

// which: 0 the fly command, 1 pin, 2 pile.
void QVMiniTutorial::lessonShiftTarget(const wchar_t* key, int which)
{
    if (!takeLessonIcon())
        return;
    pointer.thread.start(0);
    // The outer loop gets the icon selected. The inner one repeats the Shift steps as long as it
    // stays selected, so letting go of Shift costs only those steps, while a lost selection or a
    // replaced icon leads back to step 1.
    for (;;) {
        const Snapshot s = snapshot();
        if (s.hasFirst)
            point(s.centre);
        pointer.show(true);
        setStep(key, 1);
        openTextWindow();
        WaitEnd end = wait([](const Snapshot& now) { return now.selected; }, pointCentre, true);
        if (end == waitEnded || mustEnd())
            return;
        bool over = false;
        while (end == waitHeld && !over) {
            setStep(key, 2);
            pointer.show(false);
            end = wait([this](const Snapshot& now) { return !now.selected || events.shift; }, pointNothing, true);
            if (end == waitEnded || mustEnd())
                return;
            if (end == waitReplaced || !snapshot().selected)
                break;
            setStep(key, 3);
            PointAt at = pointNothing;
            if (which == 2) {
                QVEntity* other = nearestOtherIcon(0.0f, 0.0f);
                onMain([&] {
                    std::lock_guard<std::mutex> guard(lock);
                    // The second icon is stored as a target so that wait can follow it through
                    // pointSecond. The other two variants aim once at a fixed spot and need no
                    // tracking.
                    secondTarget = other;
                });
                at = pointSecond;
            } else {
                vec3d spot;
                const vec3d nearPoint = which == 0 ? floorPoint() : wallPoint();
                onMain([&] {
                    spot = which == 0 ? scene->freeSpot(nearPoint, 0, 1.5f, 1.3f, 0.0f)
                                      : scene->freeSpot(nearPoint, 1, 5.5f, 1.3f, 0.0f);
                });
                point(spot);
            }
            pointer.show(true);
            // Losing the selection or Shift ends the wait as a failure, sorted out below. The fly
            // command needs just the left button; pin and pile also need their own flag to be set.
            end = wait([this, which](const Snapshot& now) {
                if (!now.selected || !events.shift)
                    return true;
                if (which == 0)
                    return events.left != 0;
                return events.left && (which == 1 ? events.pinned : events.piled);
            }, at, true);
            if (end == waitEnded || mustEnd())
                return;
            if (end == waitReplaced || !snapshot().selected)
                break;
            // The selection was checked just above, so Shift still being held means the goal ended
            // the wait. Otherwise step 2 is shown again.
            if (events.shift) {
                fadeTextWindow();
                return;
            }
            resetEvents(false);
        }
        resetEvents(false);
    }
}

void QVMiniTutorial::lessonFlyCommand()
{
    lessonShiftTarget(L"FlyCommand", 0);
}

void QVMiniTutorial::lessonPin()
{
    lessonShiftTarget(L"Pin", 1);
}

void QVMiniTutorial::lessonPile()
{
    lessonShiftTarget(L"Pile", 2);
}

void QVMiniTutorial::lessonArrange()
{
    int count = 0;
    // Arranging needs at least two icons; with fewer the lesson shows the notice and ends.
    onMain([&] { count = static_cast<int>(scene->icons().size()); });
    if (count < 2) {
        showNoIconsFound();
        return;
    }
    pointer.thread.start(0);
    for (;;) {
        // Starts each pass without a selection, so that the more than one icon asked for in step 2
        // come from this drag and not from an earlier one.
        onMain([this] { scene->clearSelection(); });
        const vec3d centre = iconsCentre();
        vec3d spot;
        onMain([&] { spot = scene->freeSpot(centre, 0, 1.5f, 1.3f, 0.0f); });
        point(spot);
        pointer.show(true);
        setStep(L"Arrange", 1);
        openTextWindow();
        wait([this](const Snapshot&) { return events.left != 0; }, pointNothing, true, false);
        if (mustEnd())
            return;
        pointer.show(false);
        setStep(L"Arrange", 2);
        wait([this](const Snapshot& s) { return !events.left || s.selectedIcons > 1; }, pointNothing, true, false);
        if (mustEnd())
            return;
        // The button must still be down when the second icon joins the selection; a release
        // noticed here starts the pass over.
        if (!events.left) {
            resetEvents(false);
            continue;
        }
        // Repeats steps 3 and 4 while the selection lasts. Letting go of Shift returns to step 3;
        // a selection of fewer than two goes back to drawing a new one.
        for (;;) {
            setStep(L"Arrange", 3);
            pointer.show(false);
            // The snapshot is taken after the wait has ended, so the test below uses the state at
            // that time and not the one the wait last saw.
            const Snapshot held =
                [&] {
                    wait([this](const Snapshot& s) { return s.selectedCount < 2 || events.shift; }, pointNothing, true,
                         false);
                    return snapshot();
                }();
            if (mustEnd())
                return;
            if (held.selectedCount < 2)
                break;
            setStep(L"Arrange", 4);
            const vec3d floor = floorPoint();
            onMain([&] { spot = scene->freeSpot(floor, 0, 1.5f, 3.0f, 0.0f); });
            point(spot);
            pointer.show(true);
            wait([this](const Snapshot& s) { return s.selectedIcons < 2 || !events.shift || events.right; },
                 pointNothing, true, false);
            if (mustEnd())
                return;
            if (snapshot().selectedIcons <= 1)
                break;
            // The selection has just been checked, so with Shift still down it was the right
            // button that ended the wait, and the lesson is done.
            if (events.shift) {
                fadeTextWindow();
                return;
            }
            resetEvents(false);
        }
        resetEvents(false);
    }
}

void QVMiniTutorial::lessonFix()
{
    if (!takeLessonIcon())
        return;
    for (;;) {
        setStep(L"Fix", 1);
        openTextWindow();
        wait([this](const Snapshot&) { return events.shift != 0; }, pointNothing, true, false);
        if (mustEnd())
            return;
        // The pointer starts only now, because step 1 asks for a key and has nothing on the scene
        // to point at.
        pointer.thread.start(0);
        for (;;) {
            setStep(L"Fix", 2);
            const WaitEnd second =
                wait([this](const Snapshot&) { return !events.shift || events.extraMenuOnFirst; }, pointCentre, true);
            if (second == waitEnded || mustEnd())
                return;
            if (second == waitReplaced || !events.shift)
                break;
            setStep(L"Fix", 3);
            // Replacement is not watched here, so the wait ends only on the menu closing, the fix
            // or the lesson's end; a replaced icon is caught by the test after it.
            wait([this](const Snapshot&) { return !events.extraMenuOnFirst || events.fixed; }, pointCentre, true,
                 false);
            if (mustEnd())
                return;
            readKeyStates();
            // Once the icon is fixed, letting go of Shift no longer matters. Without the fix it
            // leads back to step 1, as does a replaced icon.
            if ((!events.shift && !events.fixed) || events.targetReplaced)
                break;
            if (events.extraMenuOnFirst || events.fixed) {
                fadeTextWindow();
                return;
            }
            // The menu was closed without fixing while Shift stayed down, so only the menu step is
            // repeated.
            resetEvents(false);
        }
        resetEvents(false);
    }
}
