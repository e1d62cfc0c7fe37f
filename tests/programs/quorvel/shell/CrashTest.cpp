// Crashes under the program's crash protection: on the main thread and on a worker the shell's
// icons and the wallpaper come back; a worker's crash ends the loop through the quit flag.
#include "ShellFixture.h"

#include "shell/Quorvel.h"

#include "core/CrashProtection.h"
#include "core/Thread.h"

#include <atomic>
#include <functional>
#include <thread>

namespace {

// The pointer itself is volatile, so the compiler cannot know that it is null, and the write
// through it is volatile, so it is not dropped. The fault therefore really happens at run time.
volatile int* volatile nullTarget = nullptr;
std::atomic<int> crashBoxes{0};
// Set after Quorvel::afterCrash has returned, not while the message box is up.
std::atomic<int> iconsShownAtTheBox{0};
std::wstring wallpaperAtTheBox;
// A copy of the fixture's listView for afterCrash, which is a plain function and cannot reach the
// fixture.
HWND watchedListView = nullptr;

// Answers No at once, so no crash message waits for a user, and counts the calls so that the tests
// can require exactly one.
int WINAPI crashBox(HWND, const wchar_t*, const wchar_t*, UINT)
{
    ++crashBoxes;
    return IDNO;
}

int noUpload()
{
    return 0;
}

// The desktop as the crash handling left it, seen when the handling is over.
void afterCrash()
{
    Quorvel::afterCrash();
    iconsShownAtTheBox = IsWindowVisible(watchedListView) ? 1 : 0;
    wallpaperAtTheBox = currentWallpaper();
}

// The volatile read fetches the field anew on every call, as the probe thread polls it while the
// main thread runs the loop.
int loopState()
{
    return reinterpret_cast<volatile int&>(quorvel->loopState);
}

// The loop runs its rounds: idle, or asleep while another window covers the desktop.
bool loopRuns()
{
    return quorvel->ready && (loopState() == Quorvel::loopIdle || loopState() == Quorvel::loopAsleep);
}

// The run told to end when the probe gave up waiting, so that a failed wait fails the test
// instead of leaving the program's loop running.
void endRun()
{
    // Waits up to 10 seconds for the window to exist, since a message posted to a null handle
    // would land in the probe's own queue.
    for (int i = 0; i < 100 && !IsWindow(quorvel->getWindow()); ++i)
        Sleep(100);
    PostMessageW(quorvel->getWindow(), WM_COMMAND, Quorvel::commandExit, 0);
}

bool waitFor(const std::function<bool()>& condition, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(10);
    }
    return true;
}

class FaultingWorker : public Thread::Method
{
public:
    int run(Thread*, int) override
    {
        *nullTarget = 1;
        return 0;
    }
};

// Only WM_USER faults, so the window can be created and destroyed normally around the run.
LRESULT CALLBACK faultingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER)
        *nullTarget = 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

class Crash : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The globals outlive a test, so each one starts them afresh.
        crashBoxes = 0;
        iconsShownAtTheBox = 0;
        wallpaperAtTheBox.clear();
        watchedListView = listView;
        CrashProtection::setup(L"Quorvel", L"1.81 Standard", L"user", L"secret", nullptr, afterCrash, noUpload);
        CrashProtection::setMessageBox(crashBox);
        Quorvel::shellSearchTries = 40;
    }
    void TearDown() override
    {
        CrashProtection::setMessageBox(nullptr);
        ShellTest::TearDown();
    }
};

struct ProgramRun
{
    // Keeps -2 when the run is cut short, because runProgram stores a result only after run
    // returns.
    int result = -2;
};

void runProgram(void* argument)
{
    static_cast<ProgramRun*>(argument)->result = quorvel->run(GetModuleHandleW(nullptr), L"", SW_SHOWNORMAL);
}

} // namespace

TEST_F(Crash, AWorkersCrashGivesTheDesktopBackAndEndsTheLoop)
{
    UserWallpaper user;
    FaultingWorker faulting;
    Thread worker(&faulting, 0);
    bool idle = false;
    // The main thread is held by runGuarded until the loop ends, so another thread has to wait for
    // the loop and set off the crash.
    std::thread probe([&] {
        idle = waitFor(loopRuns, 60000);
        if (idle)
            worker.start(THREAD_PRIORITY_NORMAL);
        else
            endRun();
    });
    ProgramRun run;
    const bool normal = CrashProtection::runGuarded(runProgram, &run);
    // Joined before idle is read and before an assertion can leave the test: destroying a thread
    // that is still joinable ends the process.
    probe.join();

    ASSERT_TRUE(idle);
    EXPECT_TRUE(normal) << "the main thread ended normally";
    EXPECT_EQ(0, run.result);
    EXPECT_EQ(1, crashBoxes.load()) << "the crash message";
    EXPECT_EQ(1, iconsShownAtTheBox.load()) << "the icons back from the crash callback";
    EXPECT_EQ(user.path, wallpaperAtTheBox);
    EXPECT_TRUE(quorvel->isQuitRequested());
    EXPECT_TRUE(IsWindowVisible(listView));
}

TEST_F(Crash, AMainThreadCrashGivesTheDesktopBack)
{
    UserWallpaper user;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = faultingProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuorvelFaultingWindow";
    RegisterClassW(&windowClass);
    // Created on the thread that will run the loop, so the message posted by the probe is
    // dispatched there and the fault hits the main thread.
    const HWND faulting = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                          windowClass.hInstance, nullptr);
    ASSERT_TRUE(faulting);
    bool idle = false;
    bool hiddenBefore = false;
    std::thread probe([&] {
        idle = waitFor(loopRuns, 60000);
        // Taken before the fault, as icons visible at the end would prove nothing had they never
        // been hidden.
        hiddenBefore = !IsWindowVisible(listView);
        if (idle)
            PostMessageW(faulting, WM_USER, 0, 0);
        else
            endRun();
    });
    ProgramRun run;
    const bool normal = CrashProtection::runGuarded(runProgram, &run);
    probe.join();
    // A window can be destroyed only by its own thread, and its class unregistered only once the
    // window is gone.
    DestroyWindow(faulting);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);

    ASSERT_TRUE(idle);
    EXPECT_TRUE(hiddenBefore);
    EXPECT_FALSE(normal) << "the crash ended the run";
    EXPECT_EQ(1, crashBoxes.load());
    EXPECT_EQ(1, iconsShownAtTheBox.load());
    EXPECT_EQ(user.path, wallpaperAtTheBox);
    EXPECT_TRUE(IsWindowVisible(listView));
}
