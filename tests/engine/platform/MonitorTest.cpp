// The monitor list: the system's monitors (Wine under Xvfb shows one), lists of several
// monitors laid into the slots by the tests, and the foreground-window cover test.
#include "platform/Desktop.h"
#include "platform/Multimonitor.h"

#include "IsolatedDesktop.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

using Monitor = WinShell::Multimonitor::Monitor;

namespace {

// What Windows itself says about a monitor, gathered without the class under test, to compare its
// slots with.
struct SystemMonitor
{
    HMONITOR handle;
    MONITORINFOEXW info;
};

// The LPARAM carries the address of the caller's vector. Returning TRUE keeps the enumeration
// going; FALSE would end it at this monitor.
BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    SystemMonitor entry = {monitor, {}};
    // The size tells GetMonitorInfoW that this is the extended record; it must be set before the
    // call, or szDevice would not be filled.
    entry.info.cbSize = sizeof(entry.info);
    GetMonitorInfoW(monitor, &entry.info);
    reinterpret_cast<std::vector<SystemMonitor>*>(data)->push_back(entry);
    return TRUE;
}

// Keeps the order of the enumeration, because the refresh test compares slot i with entry i.
std::vector<SystemMonitor> systemMonitors()
{
    std::vector<SystemMonitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A record as a refresh would leave it, for a monitor that is not there.
Monitor fakeMonitor(const wchar_t* name, int primary, RECT rect)
{
    // Fields not set below, such as hDC, keep the defaults of a new record.
    Monitor monitor;
    monitor.primary = primary;
    monitor.monitorRect = rect;
    monitor.workRect = rect;
    // A work area 40 pixels shorter than the monitor, as with a taskbar at the bottom: a monitor
    // from 100 to 500 gets a work area down to 460.
    monitor.workRect.bottom -= 40;
    monitor.resolution = {rect.right - rect.left, rect.bottom - rect.top};
    monitor.initialResolution = monitor.resolution;
    monitor.bitsPerPixel = 32;
    // Copies at most 31 characters, and wcsncpy adds no terminator to a text it cuts, so names
    // must stay shorter; \\.\DISPLAY1 has 12.
    wcsncpy(monitor.deviceName, name, 31);
    // Any non-zero value marks a filled record.
    monitor.hMonitor = reinterpret_cast<HMONITOR>(static_cast<INT_PTR>(0x1000 + primary));
    return monitor;
}

// Lays the records into slots 0.. and counts them.
void supply(WinShell::Multimonitor& list, const std::vector<Monitor>& monitors)
{
    // Slots past the given records are left as they were, so a shorter list can be laid over a
    // longer one to leave old records behind.
    for (size_t i = 0; i < monitors.size(); ++i)
        *list.monitors.at(int(i)) = monitors[i];
    // The searches go by this number and not by what the slots hold.
    list.count = int(monitors.size());
}

} // namespace

TEST(Multimonitor, NewRecordIsEmpty)
{
    const Monitor monitor;
    EXPECT_TRUE(monitor.isEmpty());
    EXPECT_EQ(monitor.primary, 0);
    // The -1 pair stands for a resolution not read yet. A fill replaces it in initialResolution
    // but leaves a pair that is already set.
    EXPECT_EQ(monitor.resolution.width, -1);
    EXPECT_EQ(monitor.resolution.height, -1);
    EXPECT_EQ(monitor.initialResolution.width, -1);
    EXPECT_EQ(monitor.initialResolution.height, -1);
    EXPECT_EQ(monitor.deviceName[0], 0);
    EXPECT_EQ(monitor.hDC, nullptr);
}

TEST(Multimonitor, RefreshListsTheSystemsMonitorsInOrder)
{
    const std::vector<SystemMonitor> expected = systemMonitors();
    ASSERT_FALSE(expected.empty());
    WinShell::Multimonitor list;
    // refresh returns the list itself and not a copy, so further calls can be chained to it.
    EXPECT_EQ(&list.refresh(), &list);
    ASSERT_EQ(list.getCount(), int(expected.size()));

    const HDC screen = GetDC(nullptr);
    // The depth comes from the device context of the whole screen, and the same value is expected
    // in each slot.
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    for (int i = 0; i < list.getCount(); ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        const Monitor& monitor = *list.monitors.at(i);
        const MONITORINFOEXW& info = expected[size_t(i)].info;
        EXPECT_EQ(monitor.hMonitor, expected[size_t(i)].handle);
        EXPECT_FALSE(monitor.isEmpty());
        EXPECT_EQ(monitor.primary, (info.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0);
        EXPECT_TRUE(sameRect(monitor.monitorRect, info.rcMonitor));
        EXPECT_TRUE(sameRect(monitor.workRect, info.rcWork));
        EXPECT_STREQ(monitor.deviceName, info.szDevice);
        EXPECT_EQ(monitor.bitsPerPixel, bits);

        DEVMODEW mode = {};
        mode.dmSize = sizeof(mode);
        // Asks for the mode stored in the registry, not the one in use, so the resolution is
        // checked against this and not against the size of monitorRect.
        ASSERT_TRUE(EnumDisplaySettingsW(info.szDevice, ENUM_REGISTRY_SETTINGS, &mode));
        EXPECT_EQ(monitor.resolution.width, int(mode.dmPelsWidth));
        EXPECT_EQ(monitor.resolution.height, int(mode.dmPelsHeight));
        // The list is new, so its first refresh must set both resolutions alike.
        EXPECT_EQ(monitor.initialResolution.width, monitor.resolution.width);
        EXPECT_EQ(monitor.initialResolution.height, monitor.resolution.height);
    }
}

TEST(Multimonitor, PrimaryOfTheSystemIsFound)
{
    WinShell::Multimonitor list;
    list.refresh();
    const Monitor& primary = list.getPrimary();
    ASSERT_FALSE(primary.isEmpty());
    // Windows puts the top left corner of the primary monitor at 0,0, and SM_CXSCREEN and
    // SM_CYSCREEN give its size. Its rectangle can therefore be checked without knowing the slot.
    EXPECT_EQ(primary.hMonitor, MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
    EXPECT_EQ(primary.monitorRect.left, 0);
    EXPECT_EQ(primary.monitorRect.top, 0);
    EXPECT_EQ(primary.monitorRect.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(primary.monitorRect.bottom, GetSystemMetrics(SM_CYSCREEN));
    if (list.getCount() == 1) {
        // Compares addresses: the result must be the slot itself and not a copy.
        EXPECT_EQ(&primary, list.monitors.at(0));
    }
}

TEST(Multimonitor, DeviceNameMustMatchExactly)
{
    WinShell::Multimonitor list;
    list.refresh();
    ASSERT_GE(list.getCount(), 1);
    const Monitor& first = *list.monitors.at(0);
    const std::wstring name = first.deviceName;
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(&list.findByDeviceName(name.c_str()), &first);

    std::wstring lower = name;
    for (wchar_t& c : lower)
        c = wchar_t(towlower(c));
    // Without an upper case letter in the name, the lower case text would be the same name and
    // rightly be found.
    ASSERT_NE(lower, name);
    // Near misses: other case, empty, one character short, and one digit or blank too many. For
    // \\.\DISPLAY1 the third is \\.\DISPLAY and the fourth \\.\DISPLAY10, which a prefix
    // comparison would take.
    const std::wstring others[] = {lower, L"", name.substr(0, name.size() - 1), name + L"0", name + L" "};
    for (const std::wstring& other : others) {
        SCOPED_TRACE(std::string(other.begin(), other.end()));
        EXPECT_TRUE(list.findByDeviceName(other.c_str()).isEmpty());
    }
    // The name with a zero inside it is longer than the device name.
    const wchar_t withZero[] = L"\\\\.\\DISPLAY1\0X";
    // The array has 15 elements; leaving out the literal's terminator gives a length of 14, made
    // of the 12-character name, the zero and the X. A comparison that stops at the first zero
    // would see just the name.
    const String embedded(withZero, int(sizeof(withZero) / sizeof(wchar_t)) - 1, false, false);
    // With another device name the search would come back empty anyway and prove nothing.
    if (name == L"\\\\.\\DISPLAY1") {
        EXPECT_TRUE(list.findByDeviceName(embedded).isEmpty());
    }
}

TEST(Multimonitor, SuppliedMonitorsAreSearchedUpToTheCount)
{
    WinShell::Multimonitor list;
    // Two records are marked primary, so the search must return the earlier one, slot 1.
    supply(list, {fakeMonitor(L"\\\\.\\DISPLAY1", 0, {0, 0, 1920, 1080}),
                  fakeMonitor(L"\\\\.\\DISPLAY2", 1, {1920, 0, 3200, 1024}),
                  fakeMonitor(L"\\\\.\\DISPLAY3", 1, {-1280, 0, 0, 1024})});
    EXPECT_EQ(list.getCount(), 3);
    EXPECT_EQ(&list.getPrimary(), list.monitors.at(1));
    EXPECT_EQ(&list.findByDeviceName(L"\\\\.\\DISPLAY3"), list.monitors.at(2));
    EXPECT_TRUE(list.findByDeviceName(L"\\\\.\\display2").isEmpty());

    // Monitors beyond the count are gone, though their slots keep them.
    list.count = 1;
    // The one record still counted, slot 0, is not marked primary, so an empty record comes back
    // although slots 1 and 2 are marked.
    EXPECT_TRUE(list.getPrimary().isEmpty());
    EXPECT_TRUE(list.findByDeviceName(L"\\\\.\\DISPLAY3").isEmpty());
    EXPECT_STREQ(list.monitors.at(2)->deviceName, L"\\\\.\\DISPLAY3");

    // Slot 0 still holds the name searched for; the count alone must hide it.
    list.count = 0;
    EXPECT_TRUE(list.findByDeviceName(L"\\\\.\\DISPLAY1").isEmpty());
}

TEST(Multimonitor, SeveralMeansMoreThanOneCountedMonitor)
{
    WinShell::Multimonitor list;
    supply(list, {fakeMonitor(L"\\\\.\\DISPLAY1", 1, {0, 0, 1920, 1080})});
    EXPECT_FALSE(list.hasSeveral());
    supply(list, {fakeMonitor(L"\\\\.\\DISPLAY1", 1, {0, 0, 1920, 1080}),
                  fakeMonitor(L"\\\\.\\DISPLAY2", 0, {1920, 0, 3200, 1024})});
    EXPECT_TRUE(list.hasSeveral());
    // A second slot left from an earlier list does not count.
    list.count = 1;
    EXPECT_FALSE(list.hasSeveral());
}

TEST(Multimonitor, RefreshAfterMonitorsWentAwayKeepsLaterSlotsAndFirstResolutions)
{
    const int systemCount = int(systemMonitors().size());
    // The test needs slot 2 to lie beyond the system's monitors, which a system with three or more
    // would overwrite.
    if (systemCount >= 3)
        GTEST_SKIP() << "the system shows " << systemCount << " monitors";
    WinShell::Multimonitor list;
    Monitor gone = fakeMonitor(L"\\\\.\\DISPLAY9", 1, {0, 0, 800, 600});
    std::vector<Monitor> supplied(3, fakeMonitor(L"\\\\.\\DISPLAY8", 0, {0, 0, 640, 480}));
    // Differs from the 640 by 480 of the record, so the value checked later can come from nowhere
    // but this line.
    supplied[0].initialResolution = {800, 600};
    // Marked primary and with a name of its own, so a search that ran past the count would find
    // it.
    supplied[2] = gone;
    supply(list, supplied);

    list.refresh();
    ASSERT_EQ(list.getCount(), systemCount);
    const Monitor& first = *list.monitors.at(0);
    // The made-up handle 0x1000 must have given way to a real one, which shows that the slot was
    // filled again.
    EXPECT_NE(first.hMonitor, supplied[0].hMonitor);
    // The slot's first resolution stays with it.
    EXPECT_EQ(first.initialResolution.width, 800);
    EXPECT_EQ(first.initialResolution.height, 600);
    EXPECT_STREQ(list.monitors.at(2)->deviceName, L"\\\\.\\DISPLAY9");
    EXPECT_TRUE(list.findByDeviceName(L"\\\\.\\DISPLAY9").isEmpty());
    // The primary must come from the refreshed slots, not from the marked record left in slot 2.
    EXPECT_NE(&list.getPrimary(), list.monitors.at(2));
    EXPECT_FALSE(list.getPrimary().isEmpty());
}

TEST(Multimonitor, EnumerationGrowsTheListAsNeeded)
{
    const HMONITOR system = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    WinShell::Multimonitor list;
    const HDC screen = GetDC(nullptr);
    // More calls than two growth steps, so the list has to grow repeatedly; a step of 8 would make
    // 19 calls.
    const int calls = list.monitors.getStep() * 2 + 3;
    // Calls the callback directly, as EnumDisplayMonitors would, with the list in the LPARAM. Each
    // call takes the next slot, even for the same monitor.
    for (int i = 0; i < calls; ++i)
        EXPECT_TRUE(WinShell::Multimonitor::onMonitor(system, screen, nullptr, reinterpret_cast<LPARAM>(&list)));
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(list.getCount(), calls);
    // Checked after the last growth, so records lost while the list grew would show here.
    for (int i = 0; i < calls; ++i)
        EXPECT_EQ(list.monitors.at(i)->hMonitor, system) << "slot " << i;
}

TEST(Multimonitor, FillKeepsTheFirstResolutionOfTheRecord)
{
    const HMONITOR system = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const HDC screen = GetDC(nullptr);
    Monitor monitor;
    monitor.fill(system, screen);
    EXPECT_EQ(monitor.hDC, screen);
    EXPECT_GT(monitor.resolution.width, 0);
    EXPECT_EQ(monitor.initialResolution.width, monitor.resolution.width);
    EXPECT_EQ(monitor.initialResolution.height, monitor.resolution.height);

    // Two opposite marks for the second fill: 640 by 480 must survive it, while 1 by 1 must be
    // overwritten.
    monitor.initialResolution = {640, 480};
    monitor.resolution = {1, 1};
    monitor.fill(system, screen);
    // Released after the second fill, which still needs it; the handle left in the record is not
    // used again.
    ReleaseDC(nullptr, screen);
    EXPECT_GT(monitor.resolution.width, 1);
    EXPECT_EQ(monitor.initialResolution.width, 640);
    EXPECT_EQ(monitor.initialResolution.height, 480);
}

// The cover test with a supplied monitor, on the test's own desktop.
class MonitorCover : public ::testing::Test
{
protected:
    static HWND makeForeground(const wchar_t* className, const RECT& rect)
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        // The result is ignored: the class stays registered between cases, so a repeated
        // registration fails and the window is made from the existing class.
        RegisterClassW(&windowClass);
        // A popup without a border takes up exactly the given rectangle, so a difference of one
        // pixel in a case is a real one. Left and top with width and height replace the corner
        // form of RECT.
        const HWND window =
            CreateWindowExW(0, className, L"", WS_POPUP | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                            rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window)
            SetForegroundWindow(window);
        return window;
    }

    static const RECT monitorRect;
};

// 500 by 400 pixels. It starts away from 0,0, so that a window can reach beyond it on all four
// sides.
const RECT MonitorCover::monitorRect = {100, 100, 600, 500};

TEST_F(MonitorCover, ForegroundWindowCoversOnlyTheWholeMonitor)
{
    struct Case
    {
        const wchar_t* className;
        RECT rect;
        bool covered;
    };
    // The window must contain the monitor on all four sides: a left edge of 101 or a right edge of
    // 599 misses by one pixel. The class WorkerW is left out by its whole name, so WorkerW2 still
    // covers.
    const Case cases[] = {
        {L"QuorvelTestCover", {100, 100, 600, 500}, true},
        {L"QuorvelTestCover", {0, 0, 700, 700}, true},
        {L"QuorvelTestCover", {100, 100, 600, 460}, false},  // the work area only
        {L"QuorvelTestCover", {101, 100, 600, 500}, false},
        {L"QuorvelTestCover", {100, 100, 599, 500}, false},
        {L"WorkerW", {100, 100, 600, 500}, false},
        {L"WorkerW2", {100, 100, 600, 500}, true},
    };
    // A failed ASSERT inside leaves just the lambda, not the test around it.
    ASSERT_TRUE(IsolatedDesktop::run([&] {
        Monitor monitor = fakeMonitor(L"\\\\.\\DISPLAY1", 1, monitorRect);
        for (const Case& c : cases) {
            const HWND window = makeForeground(c.className, c.rect);
            ASSERT_NE(window, nullptr);
            // Otherwise the result would be about some other window.
            ASSERT_EQ(GetForegroundWindow(), window);
            std::wstring name = c.className;
            EXPECT_EQ(monitor.isCoveredByForeground(nullptr), c.covered)
                << std::string(name.begin(), name.end()) << " " << c.rect.left << "," << c.rect.top << " - "
                << c.rect.right << "," << c.rect.bottom;
            // Destroyed before the next case, so that the next window has to become the foreground
            // window itself.
            DestroyWindow(window);
        }
    }));
}

TEST_F(MonitorCover, OwnWindowAndShellWindowsDoNotCover)
{
    ASSERT_TRUE(IsolatedDesktop::run([&] {
        Monitor monitor = fakeMonitor(L"\\\\.\\DISPLAY1", 1, monitorRect);
        const HWND window = makeForeground(L"QuorvelTestCover", {0, 0, 700, 700});
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(GetForegroundWindow(), window);
        EXPECT_TRUE(monitor.isCoveredByForeground(nullptr));
        // The argument names a window that does not count as covering; the same window did count
        // one line earlier.
        EXPECT_FALSE(monitor.isCoveredByForeground(window));

        Desktop& desktop = Desktop::instance();
        // Each handle is pointed at the test window in turn while the other two keep their values,
        // so each of the three comparisons is proved separately.
        HWND* const handles[] = {&desktop.hWndProgman, &desktop.hWndShellDLL, &desktop.hWndSysListView};
        for (HWND* handle : handles) {
            // Desktop is one shared instance, so the real handle must be put back before the next
            // round and for later tests.
            const HWND saved = *handle;
            *handle = window;
            EXPECT_FALSE(monitor.isCoveredByForeground(nullptr));
            *handle = saved;
        }
        DestroyWindow(window);
        // With its window gone this desktop has no foreground window, and the answer must then be
        // no.
        EXPECT_FALSE(monitor.isCoveredByForeground(nullptr)) << "no foreground window";
    }));
}
