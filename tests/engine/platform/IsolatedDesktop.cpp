// Running test code on a desktop of the test program's own.
#include "IsolatedDesktop.h"

#include <string>

namespace IsolatedDesktop {

namespace {

// One thread for the program's life: a thread that ends takes its desktop handle with it.
struct Worker
{
    // run sets jobReady and workerLoop waits for it; jobDone goes the other way. Both are
    // auto-reset, so one wait uses up one signal.
    HANDLE jobReady = nullptr;
    HANDLE jobDone = nullptr;
    // Borrowed from run's caller: the pointer stays valid because run does not return before
    // jobDone.
    const std::function<void()>* job = nullptr;
    bool attached = false;
};

DWORD WINAPI workerLoop(void* parameter)
{
    auto worker = static_cast<Worker*>(parameter);
    // The process id keeps test programs running side by side on different desktops.
    const std::wstring name = L"QuorvelTest" + std::to_wstring(GetCurrentProcessId());
    const HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    // SetThreadDesktop fails once the thread owns a window, so this comes before any job.
    worker->attached = desktop && SetThreadDesktop(desktop);
    // Signalled on failure too, or startWorker would wait forever.
    SetEvent(worker->jobDone);
    if (!worker->attached)
        return 0;
    for (;;) {
        // Messages sent to the thread's windows are answered while it waits.
        if (MsgWaitForMultipleObjects(1, &worker->jobReady, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) {
            (*worker->job)();
            SetEvent(worker->jobDone);
        }
        MSG msg;
        // The queue is emptied before the next wait, which wakes only for newly arrived messages.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

Worker* startWorker()
{
    static Worker* worker = [] {
        auto made = new Worker;
        made->jobReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        made->jobDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        const HANDLE thread = CreateThread(nullptr, 0, workerLoop, made, 0, nullptr);
        if (thread) {
            WaitForSingleObject(made->jobDone, INFINITE);
            CloseHandle(thread);
        }
        return made;
    }();
    return worker;
}

} // namespace

bool run(const std::function<void()>& body)
{
    Worker* worker = startWorker();
    if (!worker->attached)
        return false;
    // There is one job slot, so calls must not overlap, and body must not call run itself: the
    // worker would wait for a signal only it can give.
    worker->job = &body;
    SetEvent(worker->jobReady);
    WaitForSingleObject(worker->jobDone, INFINITE);
    return true;
}

HWND liveShellWindow()
{
    const HWND shell = GetShellWindow();
    return shell && IsWindow(shell) ? shell : nullptr;
}

bool waitUntilNoShellWindow(DWORD timeoutMs)
{
    const DWORD started = GetTickCount();
    while (liveShellWindow()) {
        // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (GetTickCount() - started >= timeoutMs)
            return false;
        Sleep(100);
    }
    return true;
}

} // namespace IsolatedDesktop
