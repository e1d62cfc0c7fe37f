// An animated ring over everything at a point of a window: a layered, click-through tool window
// of its own, created, animated and destroyed on a worker thread.
#pragma once

#include "core/String.h"
#include "core/Thread.h"
#include "core/Vector.h"

#include <windows.h>

#include <atomic>

class ScreenPointer : public Thread::Method
{
public:
    // Nothing is created until the thread starts (thread.start). position is in owner's
    // client coordinates; colour as RGB.
    ScreenPointer(HWND owner, const intvec2d& position, int size, int penWidth, COLORREF colour, bool topmost,
                  bool child);
    // stop.
    ~ScreenPointer();
    ScreenPointer(const ScreenPointer&) = delete;
    ScreenPointer& operator=(const ScreenPointer&) = delete;

    void setOwner(HWND window) { owner = window; }
    void setTopmost(bool flag) { topmost = flag ? 1 : 0; }
    // Centres the ring on (x, y) of the owner's client area; before the window exists the point
    // becomes the start position.
    void moveTo(int x, int y);
    void show(bool flag);
    // Has the worker destroy the window, then waits for the thread; returns at once when it
    // never started. Messages sent to the calling thread meanwhile are answered. The class name
    // is free again afterwards.
    void stop();

    // One step of the worker: create the window, destroy it on request, or pump its messages
    // and wait for the next one or the 30 ms tick. 0 once the window is gone.
    int run(Thread* thread, int parameter) override;

    HWND getWindow() const { return window.load(); }
    bool isRunning() const { return running.load() != 0; }
    float getPhase() const { return phase; }

    Thread thread;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool createWindow();

    HWND owner;
    std::atomic<HWND> window;
    String className;
    std::atomic<int> running;
    HPEN pen;
    float phase;
    intvec2d position;
    int size;
    int penWidth;
    COLORREF colour;
    std::atomic<int> topmost;
    int child;
};
