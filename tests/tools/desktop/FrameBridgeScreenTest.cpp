// What a person sees: a render view in a child window of the stand-in's view shows its frames on
// the X display (read with xwd) at the child's place, under other top-level windows, following
// the window, resting without new frames, and gone once its program ends.
#include "BridgeView.h"
#include "MessagePump.h"
#include "RootScreenShot.h"
#include "StandInProcess.h"

#include "platform/FrameBridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The child window's place in the list view, away from the icons arranged at the top left.
const int kX = 640, kY = 420, kWidth = 240, kHeight = 180;

uint32_t desktopColour()
{
    const COLORREF c = GetSysColor(COLOR_DESKTOP);
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

RECT screenRectOf(HWND window)
{
    RECT r;
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%06X", value);
    return text;
}

// The centre of quadrant i (0 top left, 1 top right, 2 bottom left, 3 bottom right) of r.
POINT quadrantCentre(const RECT& r, int i)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    return POINT{r.left + w / 4 + (i & 1) * w / 2, r.top + h / 4 + (i >> 1) * h / 2};
}

// Expected colours at points; what differs, empty when all match.
struct Expectation
{
    POINT at;
    uint32_t colour;
};

std::string mismatches(const RootScreenShot& shot, const std::vector<Expectation>& expected)
{
    std::string found;
    for (const Expectation& e : expected) {
        const uint32_t seen = shot.pixel(e.at.x, e.at.y);
        if (seen != e.colour)
            found += " (" + std::to_string(e.at.x) + "," + std::to_string(e.at.y) + ") " + hex(seen) + " not " +
                     hex(e.colour);
    }
    return found;
}

std::vector<Expectation> quadrantsAt(const RECT& r)
{
    std::vector<Expectation> expected;
    for (int i = 0; i < 4; ++i)
        expected.push_back({quadrantCentre(r, i), BridgeView::kQuadrants[i]});
    return expected;
}

std::vector<Expectation> desktopAt(const RECT& r)
{
    std::vector<Expectation> expected;
    for (int i = 0; i < 4; ++i)
        expected.push_back({quadrantCentre(r, i), desktopColour()});
    return expected;
}

// Other stand-ins' Progman windows on the screen (other test programs start their own).
int otherDesktops(DWORD ours)
{
    struct Count
    {
        DWORD ours;
        int others;
    } count = {ours, 0};
    EnumWindows(
        [](HWND hWnd, LPARAM lParam) CALLBACK {
            auto c = reinterpret_cast<Count*>(lParam);
            wchar_t name[16] = {};
            DWORD owner = 0;
            GetWindowThreadProcessId(hWnd, &owner);
            if (owner != c->ours && IsWindowVisible(hWnd) && GetClassNameW(hWnd, name, 16) &&
                wcscmp(name, L"Progman") == 0)
                ++c->others;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.others;
}

// A top-level window of this process in a solid colour (0xRRGGBB), shown without activation.
HWND createCover(const RECT& r, uint32_t colour)
{
    const std::wstring className = L"QuorvelBridgeTestCover" + std::to_wstring(colour);
    WNDCLASSW windowClass = {};
    if (!GetClassInfoW(GetModuleHandleW(nullptr), className.c_str(), &windowClass)) {
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = CreateSolidBrush(RGB(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF));
        windowClass.lpszClassName = className.c_str();
        RegisterClassW(&windowClass);
    }
    const HWND cover = CreateWindowExW(WS_EX_TOOLWINDOW, className.c_str(), L"cover", WS_POPUP, r.left, r.top,
                                       r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                                       nullptr);
    if (cover) {
        ShowWindow(cover, SW_SHOWNA);
        UpdateWindow(cover);
    }
    return cover;
}

} // namespace

// One stand-in and one render view in a child of its list view for the suite.
class FrameBridgeScreen : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        standIn = new StandInProcess;
        // The shell window is left to other programs' stand-ins.
        if (standIn->start(L"/noshellwindow"))
            progman = standIn->waitForProgman();
        const HWND defView = progman ? FindWindowExW(progman, nullptr, L"SHELLDLL_DefView", nullptr) : nullptr;
        listView = defView ? FindWindowExW(defView, nullptr, L"SysListView32", L"FolderView") : nullptr;
        if (!listView)
            return;
        bridge = new BridgeView;
        if (!bridge->open(listView, kX, kY, kWidth, kHeight)) {
            delete bridge;
            bridge = nullptr;
        }
    }

    static void TearDownTestSuite()
    {
        delete bridge;
        bridge = nullptr;
        delete standIn;
        standIn = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(listView, nullptr) << "no stand-in from " << StandInProcess::programPath();
        if (!bridge)
            GTEST_SKIP() << "no Direct3D device on this display";
        // A stand-in of another test program may lie over this one until it ends.
        for (int waited = 0; waited < 600 && otherDesktops(standIn->id()); ++waited)
            Sleep(100);
        if (otherDesktops(standIn->id()))
            GTEST_SKIP() << "another desktop stand-in stays on the screen";
    }

    // Takes screenshots until the expectations hold (true) or about eight seconds passed
    // (false, what differed in why).
    static bool screenShows(const std::vector<Expectation>& expected, std::string& why)
    {
        RootScreenShot shot;
        for (int tries = 0; tries < 40; ++tries) {
            pumpMessages();
            // A screenshot that failed (xwd lost a window that went away meanwhile) is taken again.
            why = shot.take() ? mismatches(shot, expected) : shot.why();
            if (why.empty())
                return true;
            Sleep(200);
        }
        return false;
    }

    // Lays a top-level window of this process over area (presenting while it lies there when
    // asked): the screen shows it where it lies and the frame elsewhere in place; taken away,
    // the whole frame shows again.
    static void coverAndUncover(const RECT& area, const RECT& place, bool present)
    {
        const uint32_t magenta = 0xFF00FFu;
        const HWND cover = createCover(area, magenta);
        ASSERT_NE(cover, nullptr);
        if (present)
            bridge->presentQuadrants();
        std::vector<Expectation> expected = quadrantsAt(place);
        for (Expectation& e : expected)
            if (PtInRect(&area, e.at))
                e.colour = magenta;
        std::string why;
        EXPECT_TRUE(screenShows(expected, why)) << "covered:" << why;
        DestroyWindow(cover);
        EXPECT_TRUE(screenShows(quadrantsAt(place), why)) << "uncovered:" << why;
    }

    // Presents the quadrants and waits until they show at place, the window's screen rectangle.
    static bool presentAndSee(RECT& place, std::string& why)
    {
        bridge->presentQuadrants();
        place = screenRectOf(bridge->window());
        return screenShows(quadrantsAt(place), why);
    }

    static StandInProcess* standIn;
    static HWND progman;
    static HWND listView;
    static BridgeView* bridge;
};

StandInProcess* FrameBridgeScreen::standIn = nullptr;
HWND FrameBridgeScreen::progman = nullptr;
HWND FrameBridgeScreen::listView = nullptr;
BridgeView* FrameBridgeScreen::bridge = nullptr;

TEST_F(FrameBridgeScreen, PresentedFrameShowsAtTheChildWindowsPlace)
{
    EXPECT_EQ(FrameBridge::hostOf(bridge->window()), progman);
    bridge->presentQuadrants();
    const RECT place = screenRectOf(bridge->window());
    std::vector<Expectation> expected = quadrantsAt(place);
    // Just outside the window the desktop shows.
    expected.push_back({POINT{place.left - 3, place.top + 10}, desktopColour()});
    expected.push_back({POINT{place.right + 2, place.bottom - 10}, desktopColour()});
    std::string why;
    EXPECT_TRUE(screenShows(expected, why)) << why;
}

TEST_F(FrameBridgeScreen, LastOfQuickFramesReachesTheScreenWhenTheViewStops)
{
    // Frames handed over a frame or two late: the ones in flight when the view stops presenting
    // still reach the desktop, the last one showing, with nothing but messages pumped.
    for (uint32_t colour : {0xFFFFFFu, 0x00FFFFu, 0x808080u, 0xFF00FFu})
        bridge->presentSolid(colour);
    bridge->presentQuadrants();
    const RECT place = screenRectOf(bridge->window());
    std::string why;
    EXPECT_TRUE(screenShows(quadrantsAt(place), why)) << why;

    // A single frame after a pause shows as well.
    bridge->presentSolid(0x00FFFFu);
    std::vector<Expectation> cyan = quadrantsAt(place);
    for (Expectation& e : cyan)
        e.colour = 0x00FFFFu;
    EXPECT_TRUE(screenShows(cyan, why)) << "one frame:" << why;
}

TEST_F(FrameBridgeScreen, TopLevelWindowOverTheChildCoversItsPart)
{
    const RECT place = screenRectOf(bridge->window());
    RECT left = place;
    left.right = (place.left + place.right) / 2;
    // A frame presented meanwhile does not come over the other window.
    coverAndUncover(left, place, true);
}

TEST_F(FrameBridgeScreen, MovingAndResizingTheChildMovesThePicture)
{
    RECT before;
    std::string why;
    ASSERT_TRUE(presentAndSee(before, why)) << why;

    // Moved right and down by more than its size, and made larger: the last frame, stretched,
    // follows without a new present; where it was the desktop shows again.
    SetWindowPos(bridge->window(), nullptr, kX + 300, kY + 200, kWidth + 80, kHeight + 60,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT after = screenRectOf(bridge->window());
    std::vector<Expectation> expected = quadrantsAt(after);
    const std::vector<Expectation> cleared = desktopAt(before);
    expected.insert(expected.end(), cleared.begin(), cleared.end());
    EXPECT_TRUE(screenShows(expected, why)) << why;

    SetWindowPos(bridge->window(), nullptr, kX, kY, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(screenShows(quadrantsAt(before), why)) << "moved back:" << why;
}

TEST_F(FrameBridgeScreen, RestingViewKeepsItsSnapshotOnScreen)
{
    RECT place;
    std::string why;
    ASSERT_TRUE(presentAndSee(place, why)) << why;

    // No more frames. The list view hidden takes the child with it, and the shell view paints
    // the area; shown again, the window repaints from its last frame.
    ShowWindow(listView, SW_HIDE);
    EXPECT_TRUE(screenShows(desktopAt(place), why)) << "hidden:" << why;
    const int paintsBefore = bridge->paints();
    ShowWindow(listView, SW_SHOW);
    EXPECT_TRUE(screenShows(quadrantsAt(place), why)) << "shown again:" << why;
    EXPECT_GT(bridge->paints(), paintsBefore);

    // The list view painted again all over, its background erased.
    RedrawWindow(listView, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    EXPECT_TRUE(screenShows(quadrantsAt(place), why)) << "list view repainted:" << why;

    // A window laid over all of it and taken away again.
    coverAndUncover(place, place, false);
}

TEST_F(FrameBridgeScreen, WithdrawnOfferMeansPlainPresents)
{
    RECT place;
    std::string why;
    ASSERT_TRUE(presentAndSee(place, why)) << why;

    // Without the stand-in's offer the view presents plainly: under Wine nothing of the new
    // frame reaches the screen, so the stand-in's last picture stays.
    RemovePropW(progman, FrameBridge::kProperty);
    ASSERT_EQ(FrameBridge::hostOf(bridge->window()), nullptr);
    D3D::Device::SwapChain* view = bridge->view();
    view->makeCurrent();
    D3D::Device::device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    view->present();
    Sleep(500);
    EXPECT_TRUE(screenShows(quadrantsAt(place), why)) << "after a plain present:" << why;

    // Offered again, frames go to the stand-in again.
    SetPropW(progman, FrameBridge::kProperty, reinterpret_cast<HANDLE>(1));
    bridge->presentQuadrants();
    EXPECT_TRUE(screenShows(quadrantsAt(place), why)) << "offered again:" << why;
}

TEST_F(FrameBridgeScreen, EndedProgramLeavesNoFrameBehind)
{
    // Another program shows its frame below this suite's window, then is killed.
    const int x = kX - 300, y = kY + 200;
    const std::string readyName = "QuorvelBridgeReady" + std::to_string(GetCurrentProcessId());
    const HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    ASSERT_NE(ready, nullptr);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string line = std::string("\"") + path + "\" /bridgeprogram " +
                             std::to_string(reinterpret_cast<uintptr_t>(listView)) + " " + std::to_string(x) + " " +
                             std::to_string(y) + " " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " " +
                             readyName;
    std::vector<char> commandLine(line.begin(), line.end());
    commandLine.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION program = {};
    ASSERT_TRUE(CreateProcessA(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &program));
    CloseHandle(program.hThread);
    const HANDLE waits[2] = {ready, program.hProcess};
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, 60000);
    CloseHandle(ready);
    if (woken != WAIT_OBJECT_0) {
        TerminateProcess(program.hProcess, 1);
        CloseHandle(program.hProcess);
        FAIL() << "the program did not show its frame";
    }

    RECT place = {x, y, x + kWidth, y + kHeight};
    MapWindowPoints(listView, nullptr, reinterpret_cast<POINT*>(&place), 2);
    std::string why;
    EXPECT_TRUE(screenShows(quadrantsAt(place), why)) << "running:" << why;

    TerminateProcess(program.hProcess, 1);
    WaitForSingleObject(program.hProcess, 10000);
    CloseHandle(program.hProcess);
    EXPECT_TRUE(screenShows(desktopAt(place), why)) << "ended:" << why;
}
