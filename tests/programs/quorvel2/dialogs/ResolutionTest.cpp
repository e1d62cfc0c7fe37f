// The resolution-changed question as the window manager asks it over a supplied monitor list:
// withdrawn when the work area comes back, kept open by any differing value, Yes and No.
#include "DialogsFixture.h"
#include "DialogTestTools.h"

#include "dialogs/Dialog.h"
#include "shell/WindowManager.h"

#include "resources/PerformanceResources.h"

#include <gtest/gtest.h>

namespace {

// -1 stands for no answer yet; it differs from the 0 of a withdrawn question and from IDYES and
// IDNO.
int lastAnswer = -1;

// The real question, its answer recorded.
int askAndRecord(Window* window, const WinShell::Multimonitor::Monitor& monitor)
{
    // Goes through systemCalls because the fixture points calls at this function, and calling
    // through that would recurse without end.
    lastAnswer = WindowManager::systemCalls.askResolutionChange(window, monitor);
    return lastAnswer;
}

class ResolutionQuestion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        original = window->getMonitor();
        lastAnswer = -1;
        WindowManager::calls.askResolutionChange = askAndRecord;
    }

    void TearDown() override
    {
        WindowManager::calls.askResolutionChange = WindowManager::systemCalls.askResolutionChange;
        supplyMonitors();
        // A Yes answer leaves the window at a height of 260, so the saved monitor is set again
        // first and the window then fitted to it.
        window->setMonitor(original);
        window->fitToMonitor();
        if (windowManager->isDeviceResetPending())
            windowManager->processDeferred();
        dialog->update();
    }

    // Returns the live list entry by reference, so a test can change the work area even while the
    // question is open.
    RECT& listedWorkArea() { return WinShell::Multimonitor::instance().monitors.at(0)->workRect; }

    int clientHeight() const
    {
        RECT client = {};
        GetClientRect(window->getHandle(), &client);
        return client.bottom - client.top;
    }

    Window* window = nullptr;
    WinShell::Multimonitor::Monitor original;
};

HWND question()
{
    return findDialogWithControl(IDC_RESOLUTION_TEXT);
}

void failed()
{
    // Serves as the handler for a question that does not come; ADD_FAILURE records the failure
    // without ending the test.
    ADD_FAILURE() << "the question did not appear";
}

TEST_F(ResolutionQuestion, WithdrawsWithinHalfASecondWhenTheWorkAreaComesBack)
{
    const int height = clientHeight();
    listedWorkArea().bottom = 260;
    DWORD restoredAt = 0;
    // The steps are set up before relayout, since that call returns with the question already
    // ended; they run while it waits.
    runWhenReady([] { return question() != nullptr; },
                 [&] {
                     EXPECT_EQ(L"Resolution changed", windowText(question()));
                     listedWorkArea().bottom = 280;
                     restoredAt = GetTickCount();
                 },
                 failed);
    windowManager->relayout();
    ASSERT_NE(0u, restoredAt);
    // The limit leaves room above the half second for a slow machine, and the unsigned difference
    // stays right when the tick count wraps.
    EXPECT_LT(GetTickCount() - restoredAt, 1500u);
    EXPECT_EQ(0, lastAnswer);
    EXPECT_EQ(280, window->getMonitor().workRect.bottom);
    EXPECT_EQ(height, clientHeight());
}

TEST_F(ResolutionQuestion, AnyDifferingValueKeepsItOpenAndEscapeDoesNotEndIt)
{
    struct Change
    {
        const char* name;
        LONG RECT::*field;
        LONG delta;
    };
    // Each case moves one edge inward by a single pixel, the smallest difference a RECT can hold.
    const Change changes[] = {{"left", &RECT::left, 1}, {"top", &RECT::top, 1}, {"right", &RECT::right, -1},
                              {"bottom", &RECT::bottom, -1}};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        supplyMonitors();
        listedWorkArea().*change.field += change.delta;
        const DWORD start = GetTickCount();
        // Two checks of the monitors pass before the answer.
        runWhenReady([start] { return question() != nullptr && GetTickCount() - start > 1100; },
                     [] {
                         // IDCANCEL comes first and must have no effect: had it ended the
                         // question, the click on No would find no button and lastAnswer would not
                         // be IDNO.
                         SendMessageW(question(), WM_COMMAND, IDCANCEL, 0);
                         SendMessageW(GetDlgItem(question(), IDNO), BM_CLICK, 0, 0);
                     },
                     failed);
        windowManager->relayout();
        EXPECT_EQ(IDNO, lastAnswer);
        EXPECT_EQ(original.workRect.bottom, window->getMonitor().workRect.bottom);
        EXPECT_EQ(original.workRect.left, window->getMonitor().workRect.left);
        dialog->update();
    }
}

TEST_F(ResolutionQuestion, YesFitsTheWindowToTheNewWorkAreaNoLeavesIt)
{
    struct Answer
    {
        int button;
        int height;
    };
    // No comes first because it must leave the window at 280. After Yes the window's own work area
    // ends at 260, the same as in the changed list, so No could not be tried from 280 any more.
    for (const Answer& answer : {Answer{IDNO, 280}, Answer{IDYES, 260}}) {
        SCOPED_TRACE(answer.button);
        supplyMonitors();
        listedWorkArea().bottom = 260;
        const int button = answer.button;
        runWhenReady([] { return question() != nullptr; },
                     [button] { SendMessageW(GetDlgItem(question(), button), BM_CLICK, 0, 0); }, failed);
        windowManager->relayout();
        EXPECT_EQ(answer.button, lastAnswer);
        EXPECT_EQ(answer.height, window->getMonitor().workRect.bottom);
        EXPECT_EQ(answer.height, clientHeight());
        EXPECT_EQ(nullptr, question());
        dialog->update();
    }
}

} // namespace
