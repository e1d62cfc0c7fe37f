// The whole start-up, the main loop's states under probes, and the shut-down: a program run
// inside the test process while a probe thread watches it and finally chooses Exit.
#include "ShellFixture.h"

#include "shell/Quorvel.h"
#include "shell/Settings.h"

#include "render/UIFont.h"

#include <atomic>
#include <functional>
#include <thread>

namespace {

int loopState()
{
    return reinterpret_cast<volatile int&>(quorvel->loopState);
}

// Polls the condition every 10 ms; false after the time.
bool waitFor(const std::function<bool()>& condition, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(10);
    }
    return true;
}

// A visible, maximised top-level window of the probe's thread in front of everything.
class CoveringWindow
{
public:
    CoveringWindow()
    {
        window = CreateWindowExW(WS_EX_TOPMOST, L"Static", L"Cover", WS_POPUP | WS_VISIBLE, 0, 0,
                                 GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                 nullptr, nullptr);
        ShowWindow(window, SW_MAXIMIZE);
        SetForegroundWindow(window);
    }
    ~CoveringWindow() { DestroyWindow(window); }
    HWND window;
};

// What the probe saw.
struct Seen
{
    bool ready = false;
    bool idleAfterRest = false;
    DWORD idleAfter = 0;
    bool fontsDiffer = false;
    float version = 0.0f;
    bool iconsHidden = false;
    bool asleepWhenCovered = false;
    DWORD asleepAfter = 0;
    bool awakeAfterCover = false;
};

} // namespace

TEST_F(ShellTest, LoopRestsSleepsWhenCoveredAndEndsOnExit)
{
    Quorvel::shellSearchTries = 40;
    // An older version's value, which the set-up reads before it stores its own.
    const uint8_t older[4] = {0x9a, 0x99, 0xd9, 0x3f};
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Quorvel", L"Version", REG_BINARY, older, 4);
    Seen seen;
    std::thread probe([&] {
        seen.ready = waitFor([] { return quorvel->ready != 0 && IsWindow(quorvel->getWindow()); }, 60000);
        if (!seen.ready)
            return;
        const DWORD start = GetTickCount();
        seen.idleAfterRest = waitFor([] { return loopState() == Quorvel::loopIdle; }, 30000);
        seen.idleAfter = GetTickCount() - start;
        seen.version = quorvel->readStoredVersion();
        seen.fontsDiffer = quorvel->getFont(0) && quorvel->getFont(1) && quorvel->getFont(0) != quorvel->getFont(1);
        seen.iconsHidden = !IsWindowVisible(listView);
        {
            CoveringWindow cover;
            const DWORD covered = GetTickCount();
            seen.asleepWhenCovered = waitFor(
                [&] {
                    MSG message;
                    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                        DispatchMessageW(&message);
                    return loopState() == Quorvel::loopAsleep;
                },
                3000);
            seen.asleepAfter = GetTickCount() - covered;
        }
        seen.awakeAfterCover = waitFor([] { return loopState() != Quorvel::loopAsleep; }, 10000);
        PostMessageW(quorvel->getWindow(), WM_COMMAND, Quorvel::commandExit, 0);
    });
    const int result = quorvel->run(GetModuleHandleW(nullptr), L"", SW_SHOWNORMAL);
    probe.join();

    ASSERT_TRUE(seen.ready) << "the program's window came";
    EXPECT_TRUE(seen.idleAfterRest);
    EXPECT_LE(1400u, seen.idleAfter) << "the room rests 1.5 s before the loop goes idle";
    EXPECT_TRUE(seen.fontsDiffer) << "two fonts, the second with flag 4";
    EXPECT_EQ(1.81f, seen.version) << "stored once the set-up is over";
    EXPECT_TRUE(seen.iconsHidden);
    EXPECT_TRUE(seen.asleepWhenCovered);
    EXPECT_GT(1000u, seen.asleepAfter) << "the visibility timer runs every 500 ms";
    EXPECT_TRUE(seen.awakeAfterCover);
    EXPECT_EQ(0, result);
    EXPECT_TRUE(IsWindowVisible(listView)) << "the icons come back";
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(ShellTest, AShellRestartRecreatesTheWindowUnderTheNewShellWindow)
{
    struct
    {
        bool ready = false;
        bool restarted = false;
        bool recreated = false;
        bool iconsHiddenAgain = false;
        bool idleAgain = false;
        HWND oldWindow = nullptr;
        HWND newWindow = nullptr;
    } seen;
    std::atomic<bool> ended{false};
    std::thread probe([&] {
        seen.ready = waitFor([] { return loopState() == Quorvel::loopIdle && quorvel->ready; }, 60000);
        if (!seen.ready)
            return;
        seen.oldWindow = quorvel->getWindow();
        stopStandIn();
        seen.restarted = startStandIn();
        if (!seen.restarted)
            return;
        const HWND view = standIn->shellView();
        seen.recreated = waitFor(
            [&] {
                const HWND window = quorvel->getWindow();
                return quorvel->ready && quorvel->getShellWindow() == view && IsWindow(window) &&
                       GetParent(window) == view;
            },
            30000);
        seen.newWindow = quorvel->getWindow();
        seen.iconsHiddenAgain = waitFor([] { return !IsWindowVisible(listView); }, 30000);
        seen.idleAgain = waitFor([] { return loopState() == Quorvel::loopIdle; }, 30000);
        // The exit goes to each window the program shows until the loop ends: one posted while
        // the window is being made again would be lost and leave the loop waiting.
        HWND told = nullptr;
        for (int i = 0; i < 240 && !ended.load(); ++i) {
            const HWND window = quorvel->getWindow();
            if (window != told && IsWindow(window) && PostMessageW(window, WM_COMMAND, Quorvel::commandExit, 0))
                told = window;
            Sleep(250);
        }
    });
    const int result = quorvel->run(GetModuleHandleW(nullptr), L"", SW_SHOWNORMAL);
    ended = true;
    probe.join();

    ASSERT_TRUE(seen.ready);
    ASSERT_TRUE(seen.restarted);
    EXPECT_TRUE(seen.recreated) << "a new window under the new shell view";
    EXPECT_NE(seen.oldWindow, seen.newWindow);
    EXPECT_TRUE(seen.iconsHiddenAgain);
    EXPECT_TRUE(seen.idleAgain) << "the loop carries on without a restart";
    EXPECT_EQ(0, result);
    EXPECT_TRUE(IsWindowVisible(listView));
}

TEST_F(ShellTest, AQuitPostedWhileTheShellWasGoneIsDroppedByTheRecreation)
{
    ASSERT_TRUE(makeWindow());
    quorvel->ready = 1;
    const HWND oldWindow = quorvel->getWindow();
    stopStandIn();
    // A message reaching the window procedure while the shell's window is gone posts WM_QUIT,
    // which brings the loop to the re-creation; left queued it would end the loop afterwards.
    quorvel->handleMessage(oldWindow, WM_NULL, 0, 0);
    ASSERT_TRUE(startStandIn());
    ASSERT_TRUE(quorvel->recreateWindow());
    EXPECT_EQ(standIn->shellView(), GetParent(quorvel->getWindow()));
    MSG message;
    bool quit = false;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            quit = true;
        else
            DispatchMessageW(&message);
    }
    EXPECT_FALSE(quit) << "the loop goes on under the new shell window";
}
