// Shared pieces of the dialog tests: common controls, a dialog whose handler a test sets,
// and a timer that acts inside a modal loop.
#pragma once

#include "MessagePump.h"

#include "platform/DialogTemplate.h"

#include <functional>

#include <windows.h>

// Registers the trackbar, tab and tooltip classes once.
void initCommonControls();

// A Template whose dialogProc is the test's handler; closes on IDOK / IDCANCEL.
class ProbeDialog : public Template
{
public:
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> handler;
    int initCount = 0;
};

// Runs action on the calling thread's message loop (also inside a modal loop) once the
// condition holds; gives up after timeoutMs and then runs onTimeout instead.
void runWhenReady(std::function<bool()> condition, std::function<void()> action,
                  std::function<void()> onTimeout, int timeoutMs = 5000);

