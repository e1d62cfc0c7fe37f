// Per-window rest logic: decides frame by frame whether the window is updated and drawn,
// and how long the main thread waits while nothing moves (active, idle, hidden).
#pragma once

#include <windows.h>

class Window;

class Standby
{
public:
    // The owner's callbacks, in slot order.
    class Interface
    {
    public:
        // A resting pass; true when something of the window keeps time on these passes (a
        // clock, a picture frame), so that they keep the idle pace.
        virtual bool onIdle() = 0;
        virtual void onState2() = 0;
        virtual void onHidden() = 0;
        // What else ends a resting wait besides a message (events signalled by a change), into
        // out (at most max); their number.
        virtual int wakeHandles(HANDLE* out, int max)
        {
            (void)out;
            (void)max;
            return 0;
        }

    protected:
        ~Interface() = default;
    };

    enum State { active = 0, idle = 1, state2 = 2, hidden = 3 };

    // The waits of one frame in milliseconds, for a number of windows.
    struct Waits
    {
        int idleWait;
        int cursorMotionWait;
        int shortWait;
        int hiddenSleep;
        int coveredSleep;
    };

    // What standby asks of the system and of its window; tests replace them.
    struct Probes
    {
        // The foreground window covers the window's monitor.
        bool (*isCovered)(Window* window);
        // The window is not visible behind maximised windows (or has no visible area).
        bool (*isHidden)(Window* window);
        // The foreground window and its rectangle: what the cover and maximised answers
        // follow (null when there is none).
        HWND (*foreground)(RECT& rect);
        // The cursor's screen position; false when it cannot be read.
        bool (*cursorPosition)(POINT& position);
        // The window under a screen point.
        HWND (*windowAt)(POINT position);
        // Sleeps of the hidden state.
        void (*sleep)(DWORD milliseconds);
        // Waits up to milliseconds; a message arriving or one of the handles signalled ends the
        // wait at once. True when the wait ended so, false when the time ran out.
        bool (*waitForMessage)(DWORD milliseconds, const HANDLE* handles, DWORD count);
        // The window's parts allow resting (room idle, nothing grabbed, menu bar built and
        // closed, no busy virtual space, no left button held over it, no camera move, no
        // room switch, no performance dialog).
        bool (*windowCanIdle)(Window* window);
        // Every entity of the window's room is at rest.
        bool (*roomAtRest)(Window* window);
        // Every room saved with a backup copy.
        void (*saveAllRooms)();
        // Every sound paused.
        void (*pauseSounds)();
        // The grab controller hears of cursor motion over the idle window.
        void (*cursorMoved)(Window* window);
        // Milliseconds of the system clock (timeGetTime).
        DWORD (*clock)();
    };
    static Probes probes;
    // The system's probes.
    static const Probes systemProbes;

    Standby(Window* window, Interface* listener);

    // First thing of the window's update; non-zero: the window is not updated this frame.
    int step();
    // True when the window does not draw in this frame.
    bool skipFrame();
    // Idle becomes active; other states stay.
    void wake();
    void requestFrame() { frameRequested = 1; }
    void requestShortWait() { shortWaitRequested = 1; }
    int getState() const { return state; }
    bool canIdle();
    // Waits up to ms while idle, keeping the message queue empty. True when the wait ended
    // because the window became active, idling is no longer allowed or a quit arrived
    // (WM_QUIT is posted again for the main loop).
    bool sleepWhileIdle(int ms);
    // As sleepWhileIdle, but a message or a signalled handle also ends the wait (false).
    bool restWhileIdle(int ms);

    // The wait table for windowCount windows (at least 1), shortened when one is active.
    static Waits chooseWaits(int windowCount, bool anyActive);
    // A window that rested still for restAfterPasses passes in a row (the cursor standing, no
    // short wait asked, nothing keeping time) waits up to restWait (shared among the windows)
    // instead of the idle wait: a message (the cursor moving over it), a changed folder or an
    // arrived picture ends that wait at once.
    static const int restAfterPasses = 2;
    static const int restWait = 3000;
    // An active window's rest check runs at every sixteenth frame, and at the next frame once
    // this long passed since the last one: slow frames (a thousand icons in a software
    // renderer) come to rest as soon as fast ones.
    static const int restCheckInterval = 250;
    // Every fourth frame the foreground window is read; the cover and maximised answers are
    // asked again when it or its rectangle changed, else at every coverRecheck-th such frame.
    static const int coverRecheck = 4;
    // The cursor's screen position as the last idle pass read it.
    POINT getCursorPosition() const { return probedCursor; }

private:
    Waits currentWaits() const;
    // The cover and maximised answers, asked again only when they may have changed.
    void checkCover();
    // The main loop's message pump (a pump of its own without one).
    static bool pumpMessages();
    void confirmIdle();
    // The cursor's position and whether it is over the window; the window under it is asked
    // only when the cursor moved.
    void probeCursor();
    void enterHidden();
    // Back to active with one more rest check at the next frame; the step's result 0.
    int becomeActive();

    int state;
    Window* window;
    Interface* listener;
    int covered;
    int hiddenFlag;
    int cursorOver;
    int frameRequested;
    int shortWaitRequested;
    int atRest;
    POINT lastCursorPosition;
    int checkCountdown;
    HWND lastForeground;
    RECT lastForegroundRect;
    int coverChecksSkipped;
    POINT probedCursor;
    // canIdle answered true when confirmedDispatch messages had been dispatched.
    int idleConfirmed;
    unsigned confirmedDispatch;
    // Resting passes in a row in which nothing asked for the idle pace.
    int stillPasses;
    // The clock at the last rest check of the active state.
    DWORD lastRestCheck;
    // The last resting pass's listener asked to keep the idle pace.
    int keepsTime;
    bool waitIdle(int ms, bool endOnArrival);
};
