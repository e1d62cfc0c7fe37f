// The dialog registry with recording dialogs in its slots: deferred deletion by ascending
// bit, close-all, the getter rule for a marked dialog, the open test, placement and the
// dialog-window test; close-all ends the modal resolution question.
#include "DialogsFixture.h"
#include "DialogTestTools.h"

#include "dialogs/Dialog.h"
#include "dialogs/Performance.h"
#include "base/GlobalSettings.h"
#include "shell/WindowManager.h"

#include "resources/PerformanceResources.h"

#include "platform/DialogTemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Most tests fill a local registry with dialogs that append to this shared log, so the order of
// closes, placements and deletions can be compared as one list. Closing a dialog only sets its bit
// in the registry's destroy mask; the object stays available until update deletes it, and
// obtaining it again before then withdraws the mark. The performance and resolution tests use the
// program's shared registry with real windows instead. The log outlives each test, so the fixture
// empties it before the next.
std::vector<std::string> events;

// A dialog that logs its close, placement and deletion; its close marks it in its registry.
class RecordingDialog : public Template
{
public:
    ~RecordingDialog() override { events.push_back("delete " + std::to_string(kind)); }
    // Only marks the dialog, so it must still be reachable after this returns. The registry
    // pointer has to be set by then, which put does; the result argument is ignored.
    void close(INT_PTR) override
    {
        events.push_back("close " + std::to_string(kind));
        registry->requestDestroy(Dialog::bitOf(kind));
    }
    // Reached through the placing function that put hands to obtain, not through a virtual call.
    void placeOverOwner() { events.push_back("place " + std::to_string(kind)); }

    Dialog* registry = nullptr;
    // The starting value is a placeholder until put writes the real kind, which every logged event
    // then carries.
    Dialog::Kind kind = Dialog::newRoomKind;
};

// Creates the dialog, or gets back the one already held for that kind, and then fills in the
// fields its logging needs. Null is passed on for the caller to check.
RecordingDialog* put(Dialog& registry, Dialog::Kind kind)
{
    RecordingDialog* made = registry.obtain<RecordingDialog>(kind, &Dialog::placeOver<RecordingDialog>);
    if (made) {
        made->registry = &registry;
        made->kind = kind;
    }
    return made;
}

// Must build the same text as RecordingDialog does, the word, a space and the kind's number, or
// the comparisons fail.
std::string kindEvent(const char* what, Dialog::Kind kind)
{
    return std::string(what) + " " + std::to_string(kind);
}

class DialogRegistry : public ::testing::Test
{
protected:
    void SetUp() override { events.clear(); }
};

TEST_F(DialogRegistry, OneUpdateDeletesEveryMarkedDialogByAscendingBitAndClearsUnknownBits)
{
    Dialog registry;
    // Table order is quick guide, game, guide; the bits order them game, guide, quick guide.
    for (Dialog::Kind kind : {Dialog::popupQuickGuideKind, Dialog::gameKind, Dialog::popupGuideKind})
        ASSERT_NE(nullptr, put(registry, kind));
    // The closing order, guide, game, quick guide, matches neither the table nor the bits, so the
    // deletion order below can only come from the bits.
    registry.getKind(Dialog::popupGuideKind)->close(0);
    registry.getKind(Dialog::gameKind)->close(0);
    registry.getKind(Dialog::popupQuickGuideKind)->close(0);
    // A bit of no kind and a bit of an absent kind.
    registry.requestDestroy(0x10000 | Dialog::renameBit | 0x80000000u);
    // Drops the three close events so that the list holds deletions alone.
    events.clear();

    registry.update();

    EXPECT_EQ((std::vector<std::string>{kindEvent("delete", Dialog::gameKind),
                                        kindEvent("delete", Dialog::popupGuideKind),
                                        kindEvent("delete", Dialog::popupQuickGuideKind)}),
              events);
    // Zero shows that bits without a dialog behind them were cleared too and do not linger for a
    // later update.
    EXPECT_EQ(0u, registry.getDestroyMask());
    for (Dialog::Kind kind : {Dialog::popupQuickGuideKind, Dialog::gameKind, Dialog::popupGuideKind})
        EXPECT_EQ(nullptr, registry.getKind(kind));
}

TEST_F(DialogRegistry, CloseAllClosesEachOnceInTableOrderAndTheNextUpdateDeletesThem)
{
    Dialog registry;
    // With nothing held, closing all must log nothing.
    registry.closeAll();
    EXPECT_TRUE(events.empty());

    for (int kind = 0; kind < Dialog::kindCount; ++kind)
        ASSERT_NE(nullptr, put(registry, Dialog::Kind(kind)));
    registry.closeAll();
    std::vector<std::string> closes;
    for (int kind = 0; kind < Dialog::kindCount; ++kind)
        closes.push_back(kindEvent("close", Dialog::Kind(kind)));
    EXPECT_EQ(closes, events);
    // Closing leaves every dialog in its slot; only the update below removes them.
    for (int kind = 0; kind < Dialog::kindCount; ++kind)
        EXPECT_NE(nullptr, registry.getKind(Dialog::Kind(kind)));

    events.clear();
    registry.update();
    EXPECT_EQ(size_t(Dialog::kindCount), events.size());
    // Ascending bits: 0x80 (performance) is deleted before 0x100 (camera pad), the resolution
    // question (0x200000) before the web popup (0x400000), which goes last.
    EXPECT_EQ(kindEvent("delete", Dialog::newRoomKind), events.front());
    EXPECT_EQ(kindEvent("delete", Dialog::resolutionChangedKind), events[events.size() - 2]);
    EXPECT_EQ(kindEvent("delete", Dialog::popupAdvertKind), events.back());
    for (int kind = 0; kind < Dialog::kindCount; ++kind)
        EXPECT_EQ(nullptr, registry.getKind(Dialog::Kind(kind)));
}

TEST_F(DialogRegistry, AGetterBetweenCloseAndUpdateHandsOutTheSameDialogWhichSurvivesTheUpdate)
{
    Dialog registry;
    RecordingDialog* first = put(registry, Dialog::infoKind);
    ASSERT_NE(nullptr, first);
    first->close(0);
    EXPECT_EQ(Dialog::infoBit, registry.getDestroyMask());

    // Obtaining the kind again returns the same object and takes its bit out of the mask, so the
    // update has nothing to delete.
    EXPECT_EQ(first, put(registry, Dialog::infoKind));
    EXPECT_EQ(0u, registry.getDestroyMask());
    registry.update();
    EXPECT_EQ(first, registry.getKind(Dialog::infoKind));
    // A single close event and no deletion.
    EXPECT_EQ(std::vector<std::string>{kindEvent("close", Dialog::infoKind)}, events);
}

TEST_F(DialogRegistry, AReopenedPerformanceDialogKeepsItsWindowThroughTheUpdate)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    // Set before the dialog opens, so settings written to this path land in the temporary folder.
    globalSettings->filePath = String(folder).concatText(L"registry_settings.jyd");
    Dialog::Performance* performance = dialog->createPerformance();
    ASSERT_NE(nullptr, performance);
    performance->open(firstWindow());
    ASSERT_NE(nullptr, performance->hwnd);
    performance->close();

    // Reopened within the same frame, it is not deleted under its new window.
    EXPECT_EQ(performance, dialog->createPerformance());
    performance->open(firstWindow());
    dialog->update();
    EXPECT_EQ(performance, dialog->getPerformance());
    ASSERT_NE(nullptr, performance->hwnd);
    // Asks the system as well, since a handle kept from a destroyed window would still pass the
    // null check.
    EXPECT_TRUE(IsWindow(performance->hwnd));

    // Closed without reopening, the dialog does go. This also leaves the shared registry without
    // it for later tests.
    performance->close();
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getKind(Dialog::performanceKind));
}

TEST_F(DialogRegistry, AnyOpenCountsEveryKindButTheSliderAndComboBoxAndThePopupsOnlyWhenAsked)
{
    struct Case
    {
        Dialog::Kind kind;
        // The expected result of isAnyOpen(true); the next field is that of isAnyOpen(false).
        bool ignoringPopups;
        bool withPopups;
    };
    std::vector<Case> cases;
    // Every kind starts as counted both ways, and the loop below takes out the exceptions, so a
    // newly added kind is expected to count.
    for (int kind = 0; kind < Dialog::kindCount; ++kind)
        cases.push_back({Dialog::Kind(kind), true, true});
    for (Case& entry : cases) {
        if (entry.kind == Dialog::sliderKind || entry.kind == Dialog::comboBoxKind)
            entry.ignoringPopups = entry.withPopups = false;
        // These three count only when popups are asked for. The popup guide is not among them: it
        // counts even when popups are ignored.
        if (entry.kind == Dialog::popupInfoKind || entry.kind == Dialog::popupQuickGuideKind ||
            entry.kind == Dialog::popupAdvertKind)
            entry.ignoringPopups = false;
    }
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.kind);
        // A fresh registry for each kind, so the answer depends on that one dialog alone.
        Dialog registry;
        EXPECT_FALSE(registry.isAnyOpen(false));
        ASSERT_NE(nullptr, put(registry, entry.kind));
        EXPECT_EQ(entry.ignoringPopups, registry.isAnyOpen(true));
        EXPECT_EQ(entry.withPopups, registry.isAnyOpen(false));
    }
}

TEST_F(DialogRegistry, PlaceAllPlacesInTableOrderWithoutTheSliderComboBoxAndRoomManager)
{
    Dialog registry;
    for (int kind = 0; kind < Dialog::kindCount; ++kind)
        ASSERT_NE(nullptr, put(registry, Dialog::Kind(kind)));
    registry.placeAll();
    std::vector<std::string> expected;
    // These three were given a placing function like the rest, so their absence from the log is
    // the registry's choice.
    for (int kind = 0; kind < Dialog::kindCount; ++kind)
        if (kind != Dialog::sliderKind && kind != Dialog::comboBoxKind && kind != Dialog::roomManagerKind)
            expected.push_back(kindEvent("place", Dialog::Kind(kind)));
    EXPECT_EQ(expected, events);
}

TEST_F(DialogRegistry, DialogWindowIsTheMainWindowOfAHeldDialog)
{
    Dialog registry;
    RecordingDialog* held = put(registry, Dialog::renameKind);
    ASSERT_NE(nullptr, held);
    held->hwnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(registry.isDialogWindow(held->hwnd));
    EXPECT_FALSE(registry.isDialogWindow(other));
    // Null must not match, although most slots here hold no dialog.
    EXPECT_FALSE(registry.isDialogWindow(nullptr));
    DestroyWindow(held->hwnd);
    DestroyWindow(other);
    // The test destroyed the window itself, so the dialog must not keep its handle.
    held->hwnd = nullptr;
}

// -1 means that no answer has been recorded yet.
int lastAnswer = -1;

int askAndRecord(Window* window, const WinShell::Multimonitor::Monitor& monitor)
{
    // Goes through systemCalls because calls now points at this function and would recurse.
    lastAnswer = WindowManager::systemCalls.askResolutionChange(window, monitor);
    return lastAnswer;
}

TEST_F(DialogRegistry, CloseAllEndsTheOpenResolutionQuestionsLoopAndTheUpdateDeletesIt)
{
    Window* window = firstWindow();
    ASSERT_NE(nullptr, window);
    // A copy, so it keeps the values while the monitor list is changed below.
    const WinShell::Multimonitor::Monitor original = window->getMonitor();
    WindowManager::calls.askResolutionChange = askAndRecord;
    lastAnswer = -1;
    // Shrinking the first monitor's work area is what makes the relayout below ask its question.
    WinShell::Multimonitor::instance().monitors.at(0)->workRect.bottom = 260;
    bool closed = false;
    // Has to be set up before relayout, which does not return while the question is open. The
    // action runs inside the question's own message loop.
    runWhenReady([] { return findDialogWithControl(IDC_RESOLUTION_TEXT) != nullptr; },
                 [&] {
                     dialog->closeAll();
                     closed = true;
                 },
                 [] { ADD_FAILURE() << "the question did not appear"; });
    windowManager->relayout();

    EXPECT_TRUE(closed);
    EXPECT_EQ(0, lastAnswer);
    EXPECT_EQ(nullptr, findDialogWithControl(IDC_RESOLUTION_TEXT));
    // The window is gone but the dialog object remains, because closing only marked it. The update
    // then deletes it.
    EXPECT_NE(nullptr, dialog->getKind(Dialog::resolutionChangedKind));
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getKind(Dialog::resolutionChangedKind));

    // The hook, the monitors and the window's placement are shared with other tests, so all are
    // put back. The monitor list comes before the window that is fitted to it, and a device reset
    // this leaves pending is carried out here.
    WindowManager::calls.askResolutionChange = WindowManager::systemCalls.askResolutionChange;
    supplyMonitors();
    window->setMonitor(original);
    window->fitToMonitor();
    if (windowManager->isDeviceResetPending())
        windowManager->processDeferred();
}

} // namespace
