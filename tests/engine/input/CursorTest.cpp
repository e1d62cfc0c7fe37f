// The cursor record: client and screen points, the window under the cursor, the pick
// direction through the cursor's pixel, and the Windows 8 edge windows.
#include "core/Camera.h"
#include "platform/Cursor.h"
#include "platform/OSVersion.h"

#include <gtest/gtest.h>

namespace {

const int windowX = 100, windowY = 80, windowWidth = 200, windowHeight = 150;

// A plain window class (a static control would let hit tests through).
const wchar_t* programClass()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"CursorTestWindow";
        registered = RegisterClassW(&windowClass) != 0;
    }
    return L"CursorTestWindow";
}

HWND makePopup(const wchar_t* className, int x, int y, int width, int height, DWORD exStyle = 0)
{
    return CreateWindowExW(exStyle, className, L"", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

void expectDirection(float x, float y, float z, const vec3d& d)
{
    vec3d expected(x, y, z);
    expected.normalize();
    EXPECT_NEAR(expected.x, d.x, 1e-3f);
    EXPECT_NEAR(expected.y, d.y, 1e-3f);
    EXPECT_NEAR(expected.z, d.z, 1e-3f);
}

class CursorOverWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Identity matrices: the pick direction runs from (-1, 1, 1) at the top-left pixel to
        // (1, -1, 1) at the bottom-right one.
        camera.projection.setIdentity();
        camera.view.setIdentity();
        window = makePopup(programClass(), windowX, windowY, windowWidth, windowHeight);
        ASSERT_NE(nullptr, window);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    void TearDown() override
    {
        if (window)
            DestroyWindow(window);
    }

    // Moves the cursor; false when the system did not move it (no display).
    static bool moveCursor(int x, int y)
    {
        SetCursorPos(x, y);
        POINT p;
        return GetCursorPos(&p) && p.x == x && p.y == y;
    }

    Camera camera;
    HWND window = nullptr;
};

// Keeps the version record of a test and restores the real one.
class PinnedVersion
{
public:
    PinnedVersion(DWORD major, DWORD minor) : saved(OSVersion::instance().info)
    {
        OSVERSIONINFOEXW& info = OSVersion::instance().info;
        info.dwPlatformId = VER_PLATFORM_WIN32_NT;
        info.dwMajorVersion = major;
        info.dwMinorVersion = minor;
    }
    ~PinnedVersion() { OSVersion::instance().info = saved; }

private:
    OSVERSIONINFOEXW saved;
};

} // namespace

TEST(Cursor, NothingWithoutWindowOrView)
{
    Camera camera;
    Cursor record;
    record.overWindow = 5;
    HWND window = GetDesktopWindow();
    EXPECT_FALSE(Cursor::update(nullptr, &camera, record));
    EXPECT_FALSE(Cursor::update(window, nullptr, record));
    EXPECT_EQ(5, record.overWindow);
    vec3d direction(1.0f, 2.0f, 3.0f);
    POINT p = {0, 0};
    EXPECT_FALSE(Cursor::rayAtScreenPoint(direction, p, nullptr, window));
    EXPECT_FALSE(Cursor::rayAtScreenPoint(direction, p, &camera, nullptr));
    EXPECT_FLOAT_EQ(2.0f, direction.y);
}

TEST_F(CursorOverWindow, RecordGivesClientPointWindowAndPickDirection)
{
    if (!moveCursor(windowX + 50, windowY + 30))
        GTEST_SKIP() << "the cursor cannot be moved on this display";
    Cursor record;
    ASSERT_TRUE(Cursor::update(window, &camera, record));
    // The other test programs share this display: one of their windows may pass over the point,
    // or one may move the cursor. Then the window is raised, the cursor moved again, and the
    // record taken again, for about two seconds at most.
    for (int attempt = 0; attempt < 40 && record.windowUnderCursor != window; ++attempt) {
        Sleep(50);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        moveCursor(windowX + 50, windowY + 30);
        ASSERT_TRUE(Cursor::update(window, &camera, record));
    }
    EXPECT_EQ(windowX + 50, record.screenPoint.x);
    EXPECT_EQ(windowY + 30, record.screenPoint.y);
    EXPECT_EQ(50, record.clientPoint.x);
    EXPECT_EQ(30, record.clientPoint.y);
    EXPECT_FLOAT_EQ(50.0f, record.position.x);
    EXPECT_FLOAT_EQ(30.0f, record.position.y);
    EXPECT_EQ(window, record.windowUnderCursor);
    EXPECT_EQ(1, record.overWindow);
    // sx = 50/200, sy = 30/150.
    expectDirection(-0.5f, 0.6f, 1.0f, record.pickDirection);
}

// A mouse message's own point: the record is where the button went down, wherever the
// cursor is by the time the message is handled.
TEST_F(CursorOverWindow, RecordAtAMessagesPointIgnoresWhereTheCursorIsNow)
{
    if (!moveCursor(windowX + windowWidth + 40, windowY + 10))
        GTEST_SKIP() << "the cursor cannot be moved on this display";
    Cursor record;
    const POINT pressed = {50, 30};
    ASSERT_TRUE(Cursor::updateAt(window, &camera, pressed, record));
    EXPECT_EQ(50, record.clientPoint.x);
    EXPECT_EQ(30, record.clientPoint.y);
    EXPECT_EQ(windowX + 50, record.screenPoint.x);
    EXPECT_EQ(windowY + 30, record.screenPoint.y);
    EXPECT_FLOAT_EQ(50.0f, record.position.x);
    expectDirection(-0.5f, 0.6f, 1.0f, record.pickDirection);
    EXPECT_FALSE(Cursor::updateAt(window, nullptr, pressed, record));
}

TEST_F(CursorOverWindow, CursorBesideTheWindowIsNotOverIt)
{
    if (!moveCursor(windowX + windowWidth + 40, windowY + 10))
        GTEST_SKIP() << "the cursor cannot be moved on this display";
    Cursor record;
    ASSERT_TRUE(Cursor::update(window, &camera, record));
    EXPECT_NE(window, record.windowUnderCursor);
    EXPECT_EQ(0, record.overWindow);
    EXPECT_EQ(windowWidth + 40, record.clientPoint.x);
    EXPECT_EQ(10, record.clientPoint.y);
}

TEST_F(CursorOverWindow, RayAtScreenPointUsesTheWindowsClientArea)
{
    struct Case { int x, y; float dx, dy; };
    const Case cases[] = {
        {windowX + windowWidth / 2, windowY + windowHeight / 2, 0.0f, 0.0f},
        {windowX, windowY, -1.0f, 1.0f},
        {windowX + windowWidth, windowY + windowHeight, 1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        vec3d direction;
        POINT p = {c.x, c.y};
        ASSERT_TRUE(Cursor::rayAtScreenPoint(direction, p, &camera, window));
        expectDirection(c.dx, c.dy, 1.0f, direction);
    }
}

// The system's edge windows over the screen's corners count as the program's window on
// Windows 8 only, and only where the screen point lies within the client size.
TEST(CursorEdgeWindow, CountsAsOverTheWindowOnlyOnWindows8)
{
    Camera camera;
    camera.projection.setIdentity();
    camera.view.setIdentity();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const wchar_t* name : {L"EdgeUiInputWndClass", L"EdgeUiInputTopWndClass", L"OtherCornerClass"}) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = name;
        RegisterClassW(&windowClass);
    }
    struct Case { const wchar_t* edgeClass; DWORD minor; int programX; int edgeX, edgeY; int over; };
    const Case cases[] = {
        {L"EdgeUiInputTopWndClass", 2, 0, 0, 0, 1},
        {L"EdgeUiInputWndClass", 2, 0, 190, 140, 1},
        {L"EdgeUiInputWndClass", 1, 0, 0, 0, 0},
        {L"OtherCornerClass", 2, 0, 0, 0, 0},
        // Beyond the client size although over the screen.
        {L"EdgeUiInputWndClass", 2, 0, 400, 300, 0},
        // The screen point, not the client point, is compared with the client size.
        {L"EdgeUiInputWndClass", 2, 500, 0, 0, 1},
    };
    for (const Case& c : cases) {
        HWND program = makePopup(programClass(), c.programX, 0, 200, 150);
        ASSERT_NE(nullptr, program);
        HWND edge = makePopup(c.edgeClass, c.edgeX, c.edgeY, 10, 10, WS_EX_TOPMOST);
        ASSERT_NE(nullptr, edge);
        // Windows of the other test programs on this display may pass over the point: the
        // record is taken again, for about two seconds at most, until it saw the edge window.
        Cursor record;
        bool placed = false;
        for (int attempt = 0; attempt < 40 && !(placed && record.windowUnderCursor == edge); ++attempt) {
            if (attempt) {
                Sleep(50);
                SetWindowPos(edge, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            }
            SetCursorPos(c.edgeX + 5, c.edgeY + 5);
            POINT p;
            GetCursorPos(&p);
            placed = p.x == c.edgeX + 5 && p.y == c.edgeY + 5 && WindowFromPoint(p) == edge;
            if (placed) {
                PinnedVersion version(6, c.minor);
                ASSERT_TRUE(Cursor::update(program, &camera, record));
            }
        }
        if (!placed) {
            DestroyWindow(edge);
            DestroyWindow(program);
            GTEST_SKIP() << "the cursor cannot be placed over a window on this display";
        }
        EXPECT_EQ(edge, record.windowUnderCursor);
        EXPECT_EQ(c.over, record.overWindow) << c.edgeClass << " 6." << c.minor << " at " << c.edgeX << " program at " << c.programX;
        DestroyWindow(edge);
        DestroyWindow(program);
    }
}
