// Standby: the active, idle and hidden states of a window.
#include "shell/Standby.h"

#include "shell/Processing.h"
#include "shell/Window.h"
#include "shell/WindowManager.h"

#include "dialogs/Dialog.h"
#include "items/RoomGrab.h"
#include "items/VirtualSpaceManager.h"
#include "rooms/Room.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomEntityManager.h"
#include "shell/MenuBar.h"

#include "core/Timer.h"
#include "platform/OSVersion.h"
#include "platform/SoundInterface.h"

#include <limits.h>

namespace {

// Decides step by step whether a window stays active, idles or counts as hidden, so that a still
// desktop uses little processor time. step refreshes the cover flags every fourth frame, changes
// the state and spends the spare time in waits scaled by the number of windows; skipFrame then
// tells whether a frame can be left out. System queries go through the replaceable probes table. A
// confirmed idle answer is reused until Processing's count of dispatched messages changes or the
// window is woken.
bool systemIsCovered(Window* window)
{
    return window && window->getMonitor().isCoveredByForeground(window->getHandle());
}

bool systemIsHidden(Window* window)
{
    if (!window)
        return false;
    if (OSVersion::instance().isVistaOrLater()) {
        // Refreshes the collection of maximized windows before the window is tested against it.
        WinShell::collectMaximizedWindows();
        return !window->isOutsideMaximizedWindows();
    }
    return !window->hasVisibleArea();
}

HWND systemForeground(RECT& rect)
{
    const HWND window = GetForegroundWindow();
    // A missing window or a failed query gives an empty rectangle, so checkCover always compares
    // defined values.
    if (!window || !GetWindowRect(window, &rect))
        SetRectEmpty(&rect);
    return window;
}

bool systemCursorPosition(POINT& position)
{
    return GetCursorPos(&position) != 0;
}

HWND systemWindowAt(POINT position)
{
    return WindowFromPoint(position);
}

void systemSleep(DWORD milliseconds)
{
    Sleep(milliseconds);
}

bool systemWaitForMessage(DWORD milliseconds, const HANDLE* handles, DWORD count)
{
    // Everything but a timeout counts as an arrival, a failed wait included.
    return MsgWaitForMultipleObjects(count, handles, FALSE, milliseconds, QS_ALLINPUT) != WAIT_TIMEOUT;
}

bool systemWindowCanIdle(Window* window)
{
    if (!window)
        return true;
    Room* room = window->getRoom();
    if (room && !(room->getEntityManager()->noneMoving() && room->getEntityManager()->allAllowSleep()))
        return false;
    if (grab && grab->holdsObjectInRoom(room))
        return false;
    // A window without a menu does not idle either.
    if (!window->getMenu() || !window->getMenu()->isClosed())
        return false;
    if (window->getVirtualSpaceManager().isBusy())
        return false;
    // The high bit means the button is down now, so a press held over the window keeps it active.
    if ((GetAsyncKeyState(VK_LBUTTON) & 0x8000) && window->isCursorOver())
        return false;
    if (room && !room->getCamera()->hasArrived())
        return false;
    if (window->isSwitching())
        return false;
    return !(dialog && dialog->getPerformance());
}

bool systemRoomAtRest(Window* window)
{
    Room* room = window ? window->getRoom() : nullptr;
    return !room || room->getEntityManager()->noneMoving();
}

void systemSaveAllRooms()
{
    if (windowManager)
        windowManager->saveAllRooms(true);
}

void systemPauseSounds()
{
    Audio::SoundInterface::pauseAll();
}

void systemCursorMoved(Window* window)
{
    if (grab)
        hoverUnderCursor(window);
}

DWORD systemClock()
{
    return timeGetTime();
}

int windowCount()
{
    // At least 1, because callers divide by it.
    return windowManager && windowManager->getWindowCount() > 0 ? windowManager->getWindowCount() : 1;
}

int activeWindowCount()
{
    return windowManager ? windowManager->countActiveWindows() : 0;
}

} // namespace

// Filled by position, so the order must follow the members of Probes. Several entries share one
// signature, and swapping those would still compile.
const Standby::Probes Standby::systemProbes = {
    systemIsCovered,     systemIsHidden,     systemForeground,   systemCursorPosition, systemWindowAt,
    systemSleep,         systemWaitForMessage, systemWindowCanIdle, systemRoomAtRest,   systemSaveAllRooms,
    systemPauseSounds,   systemCursorMoved,    systemClock,
};

Standby::Probes Standby::probes = Standby::systemProbes;

// The starting values force the first probes: coverChecksSkipped begins at its limit, and no real
// cursor position is expected to equal INT_MIN.
Standby::Standby(Window* owner, Interface* callbacks)
    : state(active), window(owner), listener(callbacks), covered(0), hiddenFlag(0), cursorOver(0), frameRequested(0),
      shortWaitRequested(0), atRest(0), lastCursorPosition{0, 0}, checkCountdown(0), lastForeground(nullptr),
      lastForegroundRect{0, 0, 0, 0}, coverChecksSkipped(coverRecheck), probedCursor{INT_MIN, INT_MIN},
      idleConfirmed(0), confirmedDispatch(0), stillPasses(0), lastRestCheck(probes.clock()), keepsTime(0)
{
}

// Shares the waits among the windows with integer division. Two windows with one active get 5, 3,
// 3, 1 and 15; two without an active one get 50, 37, 37, 15 and 150. A single window gets the long
// waits either way.
Standby::Waits Standby::chooseWaits(int count, bool anyActive)
{
    const int n = count < 1 ? 1 : count;
    if (n > 1 && anyActive)
        return {10 / n, 7 / n, 7 / n, 3 / n, 30 / n};
    return {100 / n, 75 / n, 75 / n, 30 / n, 300 / n};
}

Standby::Waits Standby::currentWaits() const
{
    return chooseWaits(windowCount(), activeWindowCount() > 0);
}

int Standby::becomeActive()
{
    state = active;
    stillPasses = 0;
    idleConfirmed = 0;
    // Makes the next active step check the room's rest without waiting for the regular interval.
    checkCountdown = 1;
    return 0;
}

void Standby::checkCover()
{
    RECT rect = {0, 0, 0, 0};
    const HWND front = probes.foreground(rect);
    // The cover probes run only when the foreground window or its rectangle changed, or after
    // coverRecheck unchanged calls.
    const bool changed = front != lastForeground || !EqualRect(&rect, &lastForegroundRect);
    if (!changed && ++coverChecksSkipped < coverRecheck)
        return;
    lastForeground = front;
    lastForegroundRect = rect;
    coverChecksSkipped = 0;
    covered = probes.isCovered(window) ? 1 : 0;
    hiddenFlag = probes.isHidden(window) ? 1 : 0;
}

void Standby::probeCursor()
{
    POINT position = {0, 0};
    if (!probes.cursorPosition(position) || (position.x == probedCursor.x && position.y == probedCursor.y))
        return;
    probedCursor = position;
    const HWND under = probes.windowAt(position);
    // Reached only after the cursor moved, so the flag keeps its last value while the cursor
    // stands still.
    cursorOver = window && under == window->getHandle() ? 1 : 0;
}

void Standby::enterHidden()
{
    state = hidden;
    probes.pauseSounds();
}

int Standby::step()
{
    const int frame = Timer::frameCounter.load();
    if ((frame & 3) == 3)
        checkCover();
    switch (state) {
    case active: {
        if (covered || hiddenFlag) {
            enterHidden();
            return 1;
        }
        bool check = false;
        const DWORD now = probes.clock();
        // True on frames 15, 31, 47 and so on; the clock test keeps the checks coming when frames
        // are slow.
        if ((frame & 15) == 15 || clockDifference(now, lastRestCheck) >= restCheckInterval) {
            check = true;
            lastRestCheck = now;
            if (canIdle()) {
                state = idle;
                confirmIdle();
            }
        } else if (checkCountdown > 0) {
            --checkCountdown;
            check = true;
        }
        if (check) {
            const int rest = probes.roomAtRest(window) ? 1 : 0;
            // Saves only on the change from moving to resting. atRest starts at 0, so a room
            // already at rest is saved at the first check.
            if (rest != atRest) {
                atRest = rest;
                if (rest)
                    probes.saveAllRooms();
            }
        }
        return 0;
    }
    case idle: {
        const Waits waits = currentWaits();
        int wait = waits.idleWait;
        probeCursor();
        const POINT position = probedCursor;
        // keepsTime is the listener's answer from the previous idle pass; while it is set, the
        // passes never add up to a long rest.
        bool still = !keepsTime;
        if (cursorOver && (position.x != lastCursorPosition.x || position.y != lastCursorPosition.y)) {
            wait = waits.cursorMotionWait;
            lastCursorPosition = position;
            probes.cursorMoved(window);
            // Lets skipFrame pass one frame although the window stays idle.
            frameRequested = 1;
            still = false;
        }
        if (covered || hiddenFlag) {
            enterHidden();
            return 1;
        }
        if (shortWaitRequested) {
            shortWaitRequested = 0;
            still = false;
            if (wait > waits.shortWait)
                wait = waits.shortWait;
        }
        stillPasses = still ? stillPasses + 1 : 0;
        const bool rest = stillPasses > restAfterPasses;
        // After more than restAfterPasses still passes the longer rest wait replaces the short
        // one. True from either means the window must draw again.
        if (rest ? restWhileIdle(restWait / windowCount()) : sleepWhileIdle(wait))
            return becomeActive();
        if (listener)
            keepsTime = listener->onIdle() ? 1 : 0;
        return 1;
    }
    case state2:
        if (listener)
            listener->onState2();
        return 1;
    default: {
        const Waits waits = currentWaits();
        // Hidden ends here, once checkCover has cleared both flags; wake does not change this
        // state.
        if (covered)
            probes.sleep(DWORD(waits.coveredSleep));
        else if (hiddenFlag)
            probes.sleep(DWORD(waits.hiddenSleep));
        else
            return becomeActive();
        if (listener)
            listener->onHidden();
        return 1;
    }
    }
}

bool Standby::skipFrame()
{
    if (state == active)
        return false;
    if (state == idle && (frameRequested || shortWaitRequested)) {
        // Only this request is used up here; shortWaitRequested stays set until step has shortened
        // its wait.
        frameRequested = 0;
        return false;
    }
    return true;
}

void Standby::wake()
{
    idleConfirmed = 0;
    stillPasses = 0;
    // waitIdle tests the state on every turn, so a wake from a dispatched message ends its wait.
    if (state == idle)
        state = active;
}

bool Standby::canIdle()
{
    return probes.windowCanIdle(window);
}

void Standby::confirmIdle()
{
    idleConfirmed = 1;
    confirmedDispatch = Processing::getDispatchedCount();
}

bool Standby::pumpMessages()
{
    if (processing)
        return processing->pumpMessages();
    // The dispatched count is static, so messages pumped by this temporary object are counted too.
    Processing local;
    return local.pumpMessages();
}

bool Standby::sleepWhileIdle(int ms)
{
    return waitIdle(ms, false);
}

bool Standby::restWhileIdle(int ms)
{
    return waitIdle(ms, true);
}

// Returns true when the window must become active and false when the pass is over.
bool Standby::waitIdle(int ms, bool endOnArrival)
{
    // One message wait for the whole time instead of 10 ms slices: a message ends it at once,
    // and a resting program costs less of the processor.
    const DWORD start = timeGetTime();
    // At rest, whatever ended the wait is pumped and checked once; then the pass goes on.
    bool arrived = false;
    for (;;) {
        if (state == active)
            return true;
        if (state == idle) {
            if (!pumpMessages()) {
                // The pump has already taken WM_QUIT off the queue; posting it again lets the main
                // loop see it.
                PostQuitMessage(0);
                return true;
            }
            // Nothing moves while the window rests, so the answer (a walk over every object
            // of the room) changes only through a message; a wake turns the state active.
            if (!idleConfirmed || Processing::getDispatchedCount() != confirmedDispatch) {
                if (!canIdle())
                    return true;
                confirmIdle();
            }
        }
        // Only the rest of the time is waited for: after 30 of 100 ms, 70 remain.
        const int32_t left = ms - clockDifference(timeGetTime(), start);
        if (left <= 0 || arrived)
            return false;
        HANDLE handles[8];
        // Up to eight listener handles can end the wait as well; with none, only messages do.
        const int count = listener ? listener->wakeHandles(handles, 8) : 0;
        arrived = probes.waitForMessage(DWORD(left), handles, DWORD(count)) && endOnArrival;
        // A wait that ran out leaves the queue to the main loop's next pumping.
        if (clockDifference(timeGetTime(), start) >= ms)
            return false;
    }
}
