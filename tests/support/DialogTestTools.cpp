// Shared pieces of the dialog tests.
#include "DialogTestTools.h"

#include <commctrl.h>

void initCommonControls()
{
    static bool done = false;
    if (done)
        return;
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    done = true;
}

INT_PTR ProbeDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        ++initCount;
    if (handler) {
        INT_PTR result = handler(window, message, wParam, lParam);
        if (result)
            return result;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        close(LOWORD(wParam));
        return 1;
    }
    return message == WM_INITDIALOG ? 1 : 0;
}

namespace {

struct Pending
{
    std::function<bool()> condition;
    std::function<void()> action;
    std::function<void()> onTimeout;
    DWORD start;
    int timeoutMs;
};

Pending pending;

void CALLBACK onTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    // A timer whose entry was taken by an earlier one ends.
    if (!pending.condition) {
        KillTimer(nullptr, id);
        return;
    }
    const bool ready = pending.condition();
    const bool late = static_cast<int>(GetTickCount() - pending.start) > pending.timeoutMs;
    if (!ready && !late)
        return;
    KillTimer(nullptr, id);
    // An action may wait for the next dialog and so replace the pending one: it runs from a
    // copy that outlives that.
    const Pending current = std::move(pending);
    pending = Pending{};
    if (ready)
        current.action();
    else if (current.onTimeout)
        current.onTimeout();
}

} // namespace

void runWhenReady(std::function<bool()> condition, std::function<void()> action,
                  std::function<void()> onTimeout, int timeoutMs)
{
    pending = Pending{condition, action, onTimeout, GetTickCount(), timeoutMs};
    SetTimer(nullptr, 0, 10, onTimer);
}

