// The clock tests' packages, texts and time.
#include "ClockFixture.h"
#include "EnglishTexts.h"

#include "core/Language.h"

#include <commctrl.h>

// Gives the clock tests a clock whose time they decide. ClockInstance reads its time through two
// static function pointers; SetUp points them at readers of the two variables below, so a test
// sets the time and the next step of a clock sees it. The test packages are written to disk before
// the base set-up runs, and the pointers are put back only after the base tear-down.
SYSTEMTIME ClockTest::now = {};
DWORD ClockTest::milliseconds = 0;

void ClockTest::SetUpTestSuite()
{
    InstancesTest::SetUpTestSuite();
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    selectEnglishTexts();
}

void ClockTest::TearDownTestSuite()
{
    Language::deleteInstance();
    InstancesTest::TearDownTestSuite();
}

const std::vector<uint8_t>& ClockTest::soundA()
{
    // Built on the first call and kept for the whole run, so the reference stays valid.
    static const std::vector<uint8_t> sound = ClockPackages::wavSound(4000, 20);
    return sound;
}

const std::vector<uint8_t>& ClockTest::soundB()
{
    static const std::vector<uint8_t> sound = ClockPackages::wavSound(6000, 50);
    return sound;
}

void ClockTest::SetUp()
{
    // The manager reads the data folder's "Decorations".
    const std::wstring decorations = folder / L"Decorations";
    CreateDirectoryW(decorations.c_str(), nullptr);
    auto path = [&](const wchar_t* title) { return String((decorations + L"\\" + title + L".dec").c_str()); };
    ASSERT_TRUE(ClockPackages::write(path(L"TestAnalogClock"), false));
    ASSERT_TRUE(ClockPackages::write(path(L"TestDigitalClock"), true));
    ASSERT_TRUE(ClockPackages::write(path(L"TestSoundClockA"), false, soundA()));
    ASSERT_TRUE(ClockPackages::write(path(L"TestSoundClockB"), true, soundB()));
    InstancesTest::SetUp();
    // A skipped base set-up leaves both saved pointers null, which TearDown takes as nothing to
    // restore.
    if (IsSkipped())
        return;
    savedTime = ClockInstance::localTime;
    savedMilliseconds = ClockInstance::milliseconds;
    ClockInstance::localTime = readTime;
    ClockInstance::milliseconds = readMilliseconds;
    setTime(12, 0, 0);
    milliseconds = 100;
}

void ClockTest::TearDown()
{
    InstancesTest::TearDown();
    if (savedTime)
        ClockInstance::localTime = savedTime;
    if (savedMilliseconds)
        ClockInstance::milliseconds = savedMilliseconds;
}

DecoManager::Package* ClockTest::clockPackage(const wchar_t* title)
{
    DecoManager::Package* found = package(title, 1);
    if (found)
        found->load(view, nullptr, 0);
    return found;
}

ClockInstance* ClockTest::placeClock(const wchar_t* title, float x)
{
    DecoManager::Package* source = clockPackage(title);
    Decoration* clock = source ? standing(source, vec3d(x, 0.0f, 4.0f), 0.0f, nullptr) : nullptr;
    return ClockInstance::of(clock);
}

void ClockTest::setTime(int hour, int minute, int second, int day)
{
    // The third field is the weekday: 2 is Tuesday, which fits the default day, 1 December 2026.
    now = SYSTEMTIME{2026, 12, 2, WORD(day), WORD(hour), WORD(minute), WORD(second), 0};
}
