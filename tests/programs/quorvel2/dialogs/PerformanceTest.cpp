// The performance dialog, opened over a program window and driven through its controls and
// timer messages: presets, modes, check boxes, antialiasing and device resets, the shadows of
// every window's lights, the detection and the settings file written on closing.
#include "DialogsFixture.h"
#include "DialogTestTools.h"

#include "dialogs/Dialog.h"
#include "dialogs/Performance.h"
#include "base/GlobalSettings.h"
#include "shell/Processing.h"
#include "shell/WindowManager.h"

#include "resources/PerformanceResources.h"
#include "rooms/Room.h"
#include "rooms/RoomMesh.h"

#include "core/Timer.h"
#include "render/Antialiasing.h"
#include "render/Device.h"
#include "render/SwapChain.h"
#include "render/TextureProjLight.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Sample counts 2, 4, 8 ... up to this one pass the fake device's check; 0: none.
int fakeLargestCount = 0;

// Takes the place of the device query. With fakeLargestCount at 8 it gives minSamples 2,
// maxSamples 8 and bits 2, 4 and 8 set (0x114). With 0 the loop never runs and the
// default-constructed value stays.
void fakeModes(Antialiasing& modes)
{
    modes = Antialiasing();
    for (int count = 2; count <= fakeLargestCount; count *= 2) {
        modes.minSamples = 2;
        modes.maxSamples = count;
        modes.supportedCounts |= 1u << count;
    }
}

std::wstring testFile(const wchar_t* name)
{
    // GetTempPathW ends the folder with a backslash, so the name can follow directly.
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

std::wstring sourcePath(const char* relative)
{
    const std::string narrow = std::string(QUORVEL_TEST_SOURCE_DIR) + "/" + relative;
    // Each char is widened on its own, which is right for ASCII paths only.
    return std::wstring(narrow.begin(), narrow.end());
}

class PerformanceDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        *globalSettings = GlobalSettings();
        // The path is set after the defaults, since assigning a whole GlobalSettings would
        // overwrite it.
        settingsPath = testFile(L"perf_settings.jyd");
        globalSettings->filePath = String(settingsPath.c_str());
        // Tests read this file to prove that nothing has been written yet, so one left by an
        // earlier run must go.
        DeleteFileW(settingsPath.c_str());
        fakeLargestCount = 0;
        // Both hooks are static and outlive the dialog. They are set before open() and put back in
        // TearDown.
        Dialog::Performance::queryMultisampling = fakeModes;
        Dialog::Performance::clock = TestClock::read;
    }

    void TearDown() override
    {
        // A test may have opened no dialog, or have closed it already, in which case hwnd is null.
        if (performance && performance->hwnd)
            performance->close();
        dialog->update();
        Dialog::Performance::queryMultisampling = savedQuery;
        Dialog::Performance::clock = savedClock;
        // A reference, so the two writes change the device's own record. They come before the
        // pending reset is carried out, because a preset may have left a count there that only
        // fakeModes offered.
        D3D::Device::PresentSettings& record = D3D::getDevice()->presentSettings;
        record.multiSampleType = D3DMULTISAMPLE_NONE;
        record.multiSampleQuality = 0;
        // A reset left pending would reach the next test, where measure() requires that there is
        // none.
        if (windowManager->isDeviceResetPending())
            windowManager->processDeferred();
        DeleteFileW(settingsPath.c_str());
    }

    // Can be called again within one test: a dialog still open is closed first. It returns void
    // because the ASSERT macros need that.
    void open()
    {
        if (performance && performance->hwnd)
            performance->close();
        dialog->update();
        performance = dialog->createPerformance();
        ASSERT_NE(nullptr, performance);
        performance->open(firstWindow());
        // A copy of the handle, so that tests can still ask IsWindow about it after the dialog has
        // closed.
        hwnd = performance->hwnd;
        ASSERT_NE(nullptr, hwnd);
        ASSERT_EQ(performance, dialog->getPerformance());
    }

    HWND item(int id) const { return GetDlgItem(hwnd, id); }
    // BM_CLICK is sent, not posted, so the dialog has handled the click when this returns.
    void click(int id) const { SendMessageW(item(id), BM_CLICK, 0, 0); }
    bool checked(int id) const { return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool enabled(int id) const { return IsWindowEnabled(item(id)) != 0; }
    std::wstring text(int id) const { return windowText(item(id)); }

    // Moves a trackbar as a drag would: the new position, then its notification.
    void moveTrackbar(int id, int position) const
    {
        // The notification is made by hand, so the dialog takes over the new position at once and
        // the test need not wait for the control to be painted.
        SendMessageW(item(id), TBM_SETPOS, TRUE, position);
        NMHDR header = {item(id), static_cast<UINT_PTR>(id), static_cast<UINT>(NM_CUSTOMDRAW)};
        SendMessageW(hwnd, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
    }

    std::wstring comboSelection() const
    {
        HWND combo = item(IDC_PERF_ANTIALIASING);
        const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        // A text that no entry has, so a lost selection shows up in the failed comparison.
        if (index == CB_ERR)
            return L"(none)";
        // CB_GETLBTEXT does not check the buffer's size; entries such as "16x FSAA" are far
        // shorter than 64 characters.
        wchar_t entry[64] = {};
        SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(entry));
        return entry;
    }

    void chooseComboEntry(int index) const
    {
        HWND combo = item(IDC_PERF_ANTIALIASING);
        // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE command has to follow by
        // hand.
        SendMessageW(combo, CB_SETCURSEL, index, 0);
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_PERF_ANTIALIASING, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    }

    // One measurement of fps frames per second: the wait for the device, then its end.
    void measure(int fps)
    {
        // Timer 2 does not start a measurement while a reset is pending, so the steps below would
        // measure nothing.
        ASSERT_FALSE(windowManager->isDeviceResetPending());
        TestClock::now += 10;
        // Only the difference counts, the 5000 is arbitrary: for 50 fps the counter goes from 5000
        // to 5050 while the clock advances 1000 ms.
        Timer::frameCounter = 5000;
        SendMessageW(hwnd, WM_TIMER, 2, 0);
        // Proves that the wait ended at this very moment; otherwise the 1000 ms below would not be
        // the measured span.
        ASSERT_EQ(TestClock::now, performance->measureStartTime);
        TestClock::now += 1000;
        Timer::frameCounter += fps;
        SendMessageW(hwnd, WM_TIMER, 1, 0);
    }

    Dialog::Performance* performance = nullptr;
    HWND hwnd = nullptr;
    std::wstring settingsPath;
    // Member initialisers run when the fixture is constructed, before SetUp replaces the hooks, so
    // these two hold the real functions.
    void (*const savedQuery)(Antialiasing&) = Dialog::Performance::queryMultisampling;
    DWORD (*const savedClock)() = Dialog::Performance::clock;
};

// The presets as the dialog offers them; antialiasing for largest counts 16, 2 and 0.
struct Preset
{
    int shadow, bloom, reflection, shadowOnObjects;
    int antialiasing[3];
};

// The index is the level. The sample count is the largest count whole, halved or quartered in
// integer division: level 1 halves it (16 to 8, 2 to 1), level 6 quarters it (16 to 4, 2 to 0),
// and levels 2, 9 and 10 take it whole.
const Preset presetTable[11] = {
    {0, 0, 0, 0, {0, 0, 0}},  {0, 0, 1, 0, {8, 1, 0}},  {0, 1, 1, 0, {16, 2, 0}}, {1, 0, 1, 0, {0, 0, 0}},
    {2, 0, 1, 0, {0, 0, 0}},  {2, 0, 1, 0, {8, 1, 0}},  {2, 0, 1, 0, {4, 0, 0}},  {2, 1, 1, 0, {4, 0, 0}},
    {2, 1, 1, 0, {8, 1, 0}},  {3, 1, 1, 0, {16, 2, 0}}, {3, 1, 1, 1, {16, 2, 0}},
};

TEST_F(PerformanceDialog, PresetsSetTheFiveSettingsForEachLargestSampleCount)
{
    const int largest[3] = {16, 2, 0};
    // "Off" and one entry for each power of two: 16 gives Off, 2, 4, 8 and 16, which is five; 0
    // leaves "Off" alone.
    const int entries[3] = {5, 2, 1};
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(largest[column]);
        // Set before open(), so that the new dialog fills its list from this count.
        fakeLargestCount = largest[column];
        globalSettings->antialiasing = 0;
        open();
        EXPECT_EQ(largest[column], performance->maxSamples);
        EXPECT_EQ(entries[column], SendMessageW(item(IDC_PERF_ANTIALIASING), CB_GETCOUNT, 0, 0));
        // Lives outside the level loop because a level may leave the entry as it was. With a
        // largest count of 2, level 5 asks for one sample and the "Off" of level 4 stays.
        std::wstring selection = L"Off";
        EXPECT_EQ(selection, comboSelection());
        for (int level = 0; level <= 10; ++level) {
            SCOPED_TRACE(level);
            const Preset& preset = presetTable[level];
            performance->applyLevel(level);
            EXPECT_EQ(level, globalSettings->framerate);
            EXPECT_EQ(preset.shadow, globalSettings->shadow);
            EXPECT_EQ(preset.bloom, globalSettings->bloom);
            EXPECT_EQ(preset.reflection, globalSettings->reflection);
            EXPECT_EQ(preset.shadowOnObjects, globalSettings->shadowOnObjects);
            const int samples = preset.antialiasing[column];
            EXPECT_EQ(samples, globalSettings->antialiasing);
            // A count without an entry (1 with a largest count of 2) keeps the selection.
            if (samples == 0)
                selection = L"Off";
            else if (samples >= 2)
                selection = std::to_wstring(samples) + L"x FSAA";
            EXPECT_EQ(selection, comboSelection());
            EXPECT_EQ(preset.shadow, SendMessageW(item(IDC_PERF_SHADOW), TBM_GETPOS, 0, 0));
            EXPECT_EQ(preset.bloom != 0, checked(IDC_PERF_BLOOM));
            EXPECT_EQ(preset.reflection != 0, checked(IDC_PERF_REFLECTION));
            EXPECT_EQ(preset.shadowOnObjects != 0, checked(IDC_PERF_SHADOW_ON_OBJECTS));
        }
    }
    // A stored level outside 0..10 has no preset.
    globalSettings->framerate = 11;
    // Level 10 left 10 and 3 here, and treating -1 as level 0 would write 0 to both, so 11 and 1
    // survive only if nothing is applied.
    globalSettings->shadow = 1;
    performance->applyLevel(-1);
    EXPECT_EQ(11, globalSettings->framerate);
    EXPECT_EQ(1, globalSettings->shadow);
}

TEST_F(PerformanceDialog, QualitySliderAppliesThePresetOfItsPosition)
{
    // Level 5 halves the largest count, so 8 must give the 4 samples expected below.
    fakeLargestCount = 8;
    open();
    moveTrackbar(IDC_PERF_QUALITY, 5);
    EXPECT_EQ(5, globalSettings->framerate);
    EXPECT_EQ(2, globalSettings->shadow);
    EXPECT_EQ(4, globalSettings->antialiasing);
    EXPECT_EQ(L"4x FSAA", comboSelection());
    EXPECT_EQ(L"Soft", text(IDC_PERF_SHADOW_NAME));
}

TEST_F(PerformanceDialog, ModesEnableTheirControlsAndApplyNothing)
{
    globalSettings->performanceMode = 0;
    open();
    const int automatic[] = {IDC_PERF_DETECT, IDC_PERF_FASTER, IDC_PERF_BETTER, IDC_PERF_QUALITY};
    const int custom[] = {IDC_PERF_SHADOW_LABEL,       IDC_PERF_SHADOW, IDC_PERF_SHADOW_NAME,
                          IDC_PERF_ANTIALIASING_LABEL, IDC_PERF_ANTIALIASING, IDC_PERF_BLOOM,
                          IDC_PERF_REFLECTION,         IDC_PERF_SHADOW_ON_OBJECTS};
    // Both are copies, taken before the first click, so the comparisons at the end see every
    // change made in between.
    const GlobalSettings before = *globalSettings;
    const D3D::Device::PresentSettings record = D3D::getDevice()->presentSettings;
    // The first pass clicks nothing and checks the state after opening; the next two switch to
    // custom and back.
    for (int mode : {0, 1, 0}) {
        SCOPED_TRACE(mode);
        if (mode != globalSettings->performanceMode)
            click(mode == 1 ? IDC_PERF_CUSTOM : IDC_PERF_AUTOMATIC);
        EXPECT_EQ(mode, globalSettings->performanceMode);
        EXPECT_EQ(mode == 0, checked(IDC_PERF_AUTOMATIC));
        EXPECT_EQ(mode == 1, checked(IDC_PERF_CUSTOM));
        for (int id : automatic)
            EXPECT_EQ(mode == 0, enabled(id)) << id;
        for (int id : custom)
            EXPECT_EQ(mode == 1, enabled(id)) << id;
    }
    EXPECT_EQ(before.framerate, globalSettings->framerate);
    EXPECT_EQ(before.shadow, globalSettings->shadow);
    EXPECT_EQ(before.antialiasing, globalSettings->antialiasing);
    EXPECT_EQ(before.bloom, globalSettings->bloom);
    EXPECT_EQ(before.reflection, globalSettings->reflection);
    EXPECT_EQ(before.shadowOnObjects, globalSettings->shadowOnObjects);
    EXPECT_EQ(record.multiSampleType, D3D::getDevice()->presentSettings.multiSampleType);
    EXPECT_FALSE(windowManager->isDeviceResetPending());
}

TEST_F(PerformanceDialog, TextsComeFromTheLanguageAndTheMeterShowsTheFrameRate)
{
    open();
    EXPECT_EQ(L"Performance", windowText(hwnd));
    EXPECT_EQ(L"Detect", text(IDC_PERF_DETECT));
    EXPECT_EQ(L"Shadow on objects", text(IDC_PERF_SHADOW_ON_OBJECTS));
    // This is the name of slider position 3, so the default shadow setting is the softest one.
    EXPECT_EQ(L"Very soft", text(IDC_PERF_SHADOW_NAME));
    Timer::framesPerSecond = 37;
    // Timer 0 refreshes the meter; timers 1 and 2 belong to the measurement.
    SendMessageW(hwnd, WM_TIMER, 0, 0);
    EXPECT_EQ(L"37", text(IDC_PERF_FRAMERATE));
}

TEST_F(PerformanceDialog, EachCheckBoxChangesItsSetting)
{
    struct Box
    {
        int id;
        // A pointer to member lets one loop check three different fields.
        int32_t GlobalSettings::*field;
    };
    const Box boxes[] = {{IDC_PERF_BLOOM, &GlobalSettings::bloom},
                         {IDC_PERF_REFLECTION, &GlobalSettings::reflection},
                         {IDC_PERF_SHADOW_ON_OBJECTS, &GlobalSettings::shadowOnObjects}};
    // The check boxes are enabled in custom mode only.
    globalSettings->performanceMode = 1;
    open();
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.id);
        // The defaults need not be equal, so each box is compared with its own start: the first
        // click must invert it, the second restore it.
        const int32_t start = globalSettings->*box.field;
        click(box.id);
        EXPECT_EQ(start == 0 ? 1 : 0, globalSettings->*box.field);
        EXPECT_EQ(start == 0, checked(box.id));
        click(box.id);
        EXPECT_EQ(start, globalSettings->*box.field);
    }
}

TEST_F(PerformanceDialog, ShadowSliderSwitchesEveryWindowsLightShadows)
{
    globalSettings->performanceMode = 1;
    std::vector<LightProj*> added;
    for (Window* window : {firstWindow(), secondWindow()}) {
        ASSERT_NE(nullptr, window->getRoom());
        ASSERT_NE(nullptr, window->getRoom()->getMesh());
        // The test owns the light: the mesh only lists it until the end of the test, where it is
        // removed and deleted.
        LightProj* light = new LightProj(0, -1, 0.0f);
        window->getRoom()->getMesh()->addTexProj(light);
        added.push_back(light);
    }
    open();
    struct Step
    {
        int shadow;
        int mode;
        float softness;
        const wchar_t* name;
    };
    // Each step differs from the one before it, and the first from the default 3, so every move is
    // a real change. Steps 0 and 1 share softness 0 and are told apart by the mode alone.
    const Step steps[] = {{0, 0, 0.0f, L"None"}, {3, 2, 1.9f, L"Very soft"}, {2, 2, 1.0f, L"Soft"}, {1, 2, 0.0f, L"Normal"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shadow);
        moveTrackbar(IDC_PERF_SHADOW, step.shadow);
        EXPECT_EQ(step.shadow, globalSettings->shadow);
        EXPECT_EQ(step.name, text(IDC_PERF_SHADOW_NAME));
        int lights = 0;
        for (Window* window : {firstWindow(), secondWindow()})
            for (auto* node = window->getRoom()->getMesh()->getTexProjList().getHead(); node; node = node->next) {
                // The list may hold projections that are no lights; the cast below is valid only
                // for those that are.
                if (!node->element->projection->isLight())
                    continue;
                const ShadowMap& map = static_cast<LightProj*>(node->element->projection)->shadowMap;
                EXPECT_EQ(step.mode, map.getMode());
                EXPECT_FLOAT_EQ(step.softness, map.smoothing);
                ++lights;
            }
        // At least the two lights added above; the rooms may have lights of their own, which must
        // follow the slider too.
        EXPECT_GE(lights, 2);
    }
    for (size_t i = 0; i < added.size(); ++i) {
        Window* window = i == 0 ? firstWindow() : secondWindow();
        // Removed before it is deleted, or the mesh would keep a pointer to a dead light. The
        // index matches the window order in which the lights were added.
        window->getRoom()->getMesh()->removeTexProj(added[i]);
        delete added[i];
    }
}

TEST_F(PerformanceDialog, AntialiasingChangeResetsTheDeviceOnceForEveryWindow)
{
    // Here the device is really reset, so the count has to be one it supports: the real query
    // replaces the fake one before open().
    Dialog::Performance::queryMultisampling = savedQuery;
    globalSettings->performanceMode = 1;
    globalSettings->antialiasing = 0;
    open();
    if (SendMessageW(item(IDC_PERF_ANTIALIASING), CB_GETCOUNT, 0, 0) < 2)
        GTEST_SKIP() << "the device offers no multisampling";
    const std::wstring entry = [this] {
        wchar_t text[64] = {};
        SendMessageW(item(IDC_PERF_ANTIALIASING), CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
        return std::wstring(text);
    }();
    // _wtoi stops at the first character that is no digit, so "4x FSAA" gives 4.
    const int samples = _wtoi(entry.c_str());
    ASSERT_GE(samples, 2);

    // The setting and the device's record change at once; the windows' swap chains follow only
    // when processDeferred carries out the reset.
    chooseComboEntry(1);
    EXPECT_EQ(samples, globalSettings->antialiasing);
    EXPECT_EQ(samples, static_cast<int>(D3D::getDevice()->presentSettings.multiSampleType));
    EXPECT_TRUE(windowManager->isDeviceResetPending());
    windowManager->processDeferred();
    EXPECT_FALSE(windowManager->isDeviceResetPending());
    for (Window* window : {firstWindow(), secondWindow()})
        EXPECT_EQ(samples, static_cast<int>(window->getSwapChain()->presentParameters().MultiSampleType));

    // The same count again asks for nothing.
    chooseComboEntry(1);
    EXPECT_FALSE(windowManager->isDeviceResetPending());

    chooseComboEntry(0);
    EXPECT_EQ(0, globalSettings->antialiasing);
    EXPECT_TRUE(windowManager->isDeviceResetPending());
    windowManager->processDeferred();
    for (Window* window : {firstWindow(), secondWindow()})
        EXPECT_EQ(D3DMULTISAMPLE_NONE, window->getSwapChain()->presentParameters().MultiSampleType);
}

TEST_F(PerformanceDialog, EveryWayOfClosingWritesTheSettingsFile)
{
    // The defaults as Python's struct wrote them; this test changes bloom (tag 15) to 0 and
    // the mode (tag 18) to 1.
    std::string expected = readFile(sourcePath("../shell/GlobalSettingsDefaults.jyd"));
    // Guards the two writes below: a file that cannot be read gives an empty string, and offsets
    // 120 and 144 would lie outside it.
    ASSERT_EQ(318u, expected.size());
    expected[120] = 0;
    expected[144] = 1;
    enum Way { okButton, cancelCommand, closeBox };
    for (Way way : {okButton, cancelCommand, closeBox}) {
        SCOPED_TRACE(way);
        *globalSettings = GlobalSettings();
        // Needed in every pass, because the assignment above has also reset the path.
        globalSettings->filePath = String(settingsPath.c_str());
        DeleteFileW(settingsPath.c_str());
        open();
        click(IDC_PERF_CUSTOM);
        click(IDC_PERF_BLOOM);
        // The clicks change the settings in memory only; the file must not exist until the dialog
        // closes.
        EXPECT_EQ(std::string(), readFile(settingsPath));
        if (way == okButton)
            click(IDOK);
        else if (way == cancelCommand)
            SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
        else
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        // The close box's Cancel command is posted.
        pumpMessages();
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(nullptr, dialog->getPerformance());
        EXPECT_EQ(expected, readFile(settingsPath));
    }
}

TEST_F(PerformanceDialog, CloseAllClosesAndSavesAndTheNextOpeningMakesANewDialog)
{
    open();
    click(IDC_PERF_CUSTOM);
    dialog->closeAll();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(readFile(settingsPath).empty());
    // The same order as in open(): update() runs after the closing and before a new dialog is
    // asked for.
    dialog->update();
    // Stored in the member so that TearDown closes this second dialog, while hwnd still names the
    // first one.
    performance = dialog->createPerformance();
    performance->open(firstWindow());
    EXPECT_TRUE(IsWindow(performance->hwnd));
    // The largest count is 0 here, so "Off" is the only entry and the new dialog has filled its
    // list just once.
    EXPECT_EQ(1, SendMessageW(GetDlgItem(performance->hwnd, IDC_PERF_ANTIALIASING), CB_GETCOUNT, 0, 0));
}

TEST_F(PerformanceDialog, MainLoopGivesTabAndEscapeToTheOpenDialog)
{
    // The keys as the thread's queue holds them, pumped by the program's main loop.
    open();
    Processing loop;
    // With no control given, this returns the dialog's first tab stop.
    const HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    ASSERT_NE(nullptr, first);
    SetFocus(first);
    ASSERT_EQ(first, GetFocus());
    const HWND second = GetNextDlgTabItem(hwnd, first, FALSE);
    ASSERT_NE(first, second) << "the dialog has one tab stop only";
    // The keys are posted because the main loop has to take them from the queue; a sent message
    // would go straight to the control and pass the loop by.
    auto press = [&](WPARAM key) {
        PostMessageW(GetFocus(), WM_KEYDOWN, key, 1);
        // The lParam of a real key release: repeat count 1, with the bits for "was down" and
        // "being released" set.
        PostMessageW(GetFocus(), WM_KEYUP, key, 0xC0000001);
        EXPECT_TRUE(loop.pumpMessages());
    };
    press(VK_TAB);
    EXPECT_EQ(second, GetFocus()) << "Tab moves to the next tab stop";
    // Moving the focus must not save anything, so the file found after Escape comes from the
    // closing.
    EXPECT_EQ(std::string(), readFile(settingsPath));
    press(VK_ESCAPE);
    EXPECT_FALSE(IsWindow(hwnd)) << "Escape closes the dialog";
    EXPECT_FALSE(readFile(settingsPath).empty()) << "and saves the settings";
}

TEST(PerformanceEstimate, LevelAndTargetFromTheRatesAtLevels0And10)
{
    struct Case
    {
        float f0, f10;
        float target;  // NAN: not checked
        int level;
    };
    const Case cases[] = {
        {30.0f, 30.0f, 30.0f, 8},  // equal rates: p close to 1
        {40.0f, 20.0f, 28.0f, 6},  // target below 28 at first; p falls to 0.6
        {45.0f, 15.0f, 30.0f, 5},  // a difference of 30: p 0.5
        {20.0f, 20.0f, 20.0f, 1},  // no p reaches 28: p 0 remains
        {60.0f, 10.0f, NAN, 0},    // differences above 34.86 stay within the levels
        {100.0f, 10.0f, NAN, 0},
    };
    // Never opened: the estimate needs only the two samples, no window. One object serves all
    // cases, so a result must not depend on the case before.
    Dialog::Performance performance;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f0 << " " << c.f10);
        performance.samples[0].fps = c.f0;
        performance.samples[10].fps = c.f10;
        performance.estimateLevel();
        EXPECT_EQ(c.level, performance.level);
        // NAN is unequal to everything, itself included, so it has to be asked for with isnan.
        if (!std::isnan(c.target)) {
            EXPECT_NEAR(c.target, performance.target, 0.01f);
        }
    }
}

TEST_F(PerformanceDialog, FastTopPresetEndsTheDetectionAtOnce)
{
    open();
    click(IDC_PERF_DETECT);
    EXPECT_EQ(10, globalSettings->framerate);
    EXPECT_FALSE(enabled(IDC_PERF_DETECT));
    EXPECT_EQ(L"Please wait...", text(IDC_PERF_STATUS));
    // The detection starts at level 10. A rate of 50 there is fast enough, so no other level is
    // tried and the phase returns to 0.
    measure(50);
    EXPECT_EQ(0, performance->phase);
    EXPECT_EQ(10, globalSettings->framerate);
    EXPECT_EQ(10, SendMessageW(item(IDC_PERF_QUALITY), TBM_GETPOS, 0, 0));
    EXPECT_TRUE(enabled(IDC_PERF_DETECT));
    EXPECT_EQ(L"", text(IDC_PERF_STATUS));
}

TEST_F(PerformanceDialog, DetectionSearchesAndKeepsTheLevelClosestToTheTarget)
{
    struct Run
    {
        const char* name;
        // In the order of measuring, not of level: 9 is tried before 8.
        int rates[3];  // at levels 6, 9 and 8
        int chosen;
    };
    // Scores against 28: level 0 12, level 10 8, then the three measured levels.
    const Run runs[] = {
        {"closest wins", {30, 25, 32}, 6},    // 2, 3, 4
        {"tie goes later", {30, 26, 32}, 9},  // 2, 2, 4
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        open();
        // SetUp left the largest count at 0, so no preset changes the multisampling and measure()
        // finds no reset pending between the levels.
        click(IDC_PERF_DETECT);
        // Too slow to end at level 10, unlike the 50 of the test above, so level 0 is measured
        // next.
        measure(20);
        EXPECT_EQ(1, performance->phase);
        EXPECT_EQ(0, globalSettings->framerate);
        // With 40 at level 0 and 20 at level 10 the estimate gives target 28 and level 6, as in
        // the second case of PerformanceEstimate.
        measure(40);
        EXPECT_EQ(2, performance->phase);
        EXPECT_FLOAT_EQ(28.0f, performance->target);
        EXPECT_EQ(6, globalSettings->framerate);
        // 30 lies above the target, so a higher level is tried: 9.
        measure(run.rates[0]);
        EXPECT_EQ(9, globalSettings->framerate);
        // 25 or 26 lies below the target, so the search steps back to 8.
        measure(run.rates[1]);
        EXPECT_EQ(8, globalSettings->framerate);
        EXPECT_FALSE(enabled(IDC_PERF_DETECT));
        // The last measurement. Level 8 is 4 away from the target in both runs, so an earlier
        // level is applied again and the slider follows it.
        measure(run.rates[2]);
        EXPECT_EQ(run.chosen, globalSettings->framerate);
        EXPECT_EQ(run.chosen, SendMessageW(item(IDC_PERF_QUALITY), TBM_GETPOS, 0, 0));
        EXPECT_TRUE(enabled(IDC_PERF_DETECT));
    }
}

TEST_F(PerformanceDialog, EachMeasurementWaitsForThePendingDeviceReset)
{
    open();
    click(IDC_PERF_DETECT);
    // Requested by hand, since the presets cause no reset with a largest count of 0.
    windowManager->requestDeviceReset();
    // The clock stays at this value for both timer messages, so only the pending reset can make
    // their results differ.
    TestClock::now = 7777;
    SendMessageW(hwnd, WM_TIMER, 2, 0);
    EXPECT_NE(7777u, performance->measureStartTime);
    windowManager->processDeferred();
    SendMessageW(hwnd, WM_TIMER, 2, 0);
    EXPECT_EQ(7777u, performance->measureStartTime);
}

} // namespace
