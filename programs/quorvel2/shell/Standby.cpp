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

namespace {

bool systemIsCovered(Window* window)
{
    return window && window->getMonitor().isCoveredByForeground(window->getHandle());
}

bool systemIsHidden(Window* window)
{
    if (!window)
        return false;
    if (OSVersion::instance().isVistaOrLater()) {
        WinShell::collectMaximizedWindows();
        return !window->isOutsideMaximizedWindows();
    }
    return !window->hasVisibleArea();
}

HWND systemCursorWindow(POINT& position)
{
    if (!GetCursorPos(&position))
        return nullptr;
    return WindowFromPoint(position);
}

void systemSleep(DWORD milliseconds)
{
    Sleep(milliseconds);
}

void systemWaitForMessage(DWORD milliseconds)
{
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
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
    if (!window->getMenu() || !window->getMenu()->isClosed())
        return false;
    if (window->getVirtualSpaceManager().isBusy())
        return false;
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

int windowCount()
{
    return windowManager && windowManager->getWindowCount() > 0 ? windowManager->getWindowCount() : 1;
}

int activeWindowCount()
{
    return windowManager ? windowManager->countActiveWindows() : 0;
}

} // namespace

const Standby::Probes Standby::systemProbes = {
    systemIsCovered,      systemIsHidden,   systemCursorWindow, systemSleep,
    systemWaitForMessage, systemWindowCanIdle, systemRoomAtRest, systemSaveAllRooms,
    systemPauseSounds,    systemCursorMoved,
};

Standby::Probes Standby::probes = Standby::systemProbes;

Standby::Standby(Window* owner, Interface* callbacks)
    : state(active), window(owner), listener(callbacks), covered(0), hiddenFlag(0), cursorOver(0), frameRequested(0),
      shortWaitRequested(0), atRest(0), lastCursorPosition{0, 0}, checkCountdown(0)
{
}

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
    checkCountdown = 1;
    return 0;
}

void Standby::enterHidden()
{
    state = hidden;
    probes.pauseSounds();
}

int Standby::step()
{
    const int frame = Timer::frameCounter.load();
    if ((frame & 3) == 3) {
        covered = probes.isCovered(window) ? 1 : 0;
        hiddenFlag = probes.isHidden(window) ? 1 : 0;
    }
    switch (state) {
    case active: {
        if (covered || hiddenFlag) {
            enterHidden();
            return 1;
        }
        bool check = false;
        if ((frame & 15) == 15) {
            check = true;
            if (canIdle())
                state = idle;
        } else if (checkCountdown > 0) {
            --checkCountdown;
            check = true;
        }
        if (check) {
            const int rest = probes.roomAtRest(window) ? 1 : 0;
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
        POINT position = {0, 0};
        const HWND under = probes.cursorWindow(position);
        cursorOver = window && under == window->getHandle() ? 1 : 0;
        if (cursorOver && (position.x != lastCursorPosition.x || position.y != lastCursorPosition.y)) {
            wait = waits.cursorMotionWait;
            lastCursorPosition = position;
            probes.cursorMoved(window);
            frameRequested = 1;
        }
        if (covered || hiddenFlag) {
            enterHidden();
            return 1;
        }
        if (shortWaitRequested) {
            shortWaitRequested = 0;
            if (wait > waits.shortWait)
                wait = waits.shortWait;
        }
        if (sleepWhileIdle(wait))
            return becomeActive();
        if (listener)
            listener->onIdle();
        return 1;
    }
    case state2:
        if (listener)
            listener->onState2();
        return 1;
    default: {
        const Waits waits = currentWaits();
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
        frameRequested = 0;
        return false;
    }
    return true;
}

void Standby::wake()
{
    if (state == idle)
        state = active;
}

bool Standby::canIdle()
{
    return probes.windowCanIdle(window);
}

bool Standby::sleepWhileIdle(int ms)
{
    // One message wait for the whole time instead of 10 ms slices: a message ends it at once,
    // and a resting program costs less of the processor.
    const DWORD start = timeGetTime();
    for (;;) {
        if (state == active)
            return true;
        if (state == idle) {
            Processing local;
            if (!(processing ? processing : &local)->pumpMessages()) {
                PostQuitMessage(0);
                return true;
            }
            if (!canIdle())
                return true;
        }
        const int32_t left = ms - clockDifference(timeGetTime(), start);
        if (left <= 0)
            return false;
        probes.waitForMessage(DWORD(left));
        // A wait that ran out leaves the queue to the main loop's next pumping.
        if (clockDifference(timeGetTime(), start) >= ms)
            return false;
    }
}
