// Waiting screens over real windows: the stored snapshot is drawn and read back from the
// window, the caption's dots animate, and the worker is stopped and joined.
#include "LoadingTestFiles.h"
#include "DeviceWindow.h"
#include "MessagePump.h"

#include "core/LoadingProgress.h"
#include "core/Thread.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

namespace {

const int kWidth = 320;
const int kHeight = 240;

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Leaves the client area alone: what the screens drew stays.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The window class is registered once per process, guarded by the static flag. The window is
// topmost so that others do not cover the pixels read back, and messages are pumped so that those
// from its creation are handled before a test draws. A caller can pass x = kWidth to put a second
// window beside one at 0.
HWND makeWindow(int x)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = plainProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"QuorvelLoadingTest";
        RegisterClassW(&windowClass);
        registered = true;
    }
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"QuorvelLoadingTest", L"Loading", WS_POPUP | WS_VISIBLE, x, 0,
                                  kWidth, kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    pumpMessages();
    return window;
}

// The window's client area as 0x00RRGGBB words, rows top first (GDI read-back of its DC).
std::vector<uint32_t> readWindow(HWND window)
{
    HDC windowDc = GetDC(window);
    if (!windowDc)
        return std::vector<uint32_t>();
    std::vector<uint32_t> pixels = readDcArea(windowDc, 0, 0, kWidth, kHeight);
    ReleaseDC(window, windowDc);
    return pixels;
}

// Repeats the value in all three channels: 40 gives 0x282828.
uint32_t grey(uint8_t value)
{
    return (uint32_t(value) << 16) | (uint32_t(value) << 8) | value;
}

// Left and right column of the pure white pixels; (-1, -1) when there are none.
std::pair<int, int> whiteColumns(const std::vector<uint32_t>& pixels)
{
    // Starting right at -1 lets the first white pixel set both ends. The match is exact, so
    // softened glyph edges and the grey picture around the text do not count. The vector must hold
    // the full kWidth x kHeight pixels.
    int left = -1, right = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (pixels[size_t(y) * kWidth + x] == 0xFFFFFF) {
                if (left < 0 || x < left)
                    left = x;
                if (x > right)
                    right = x;
            }
    return {left, right};
}

// Has the signature of _beginthreadex and returns 0, which is that function's sign of failure.
uintptr_t refuseThread(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*)
{
    return 0;
}

// While it lives no worker starts, so the test draws the frames itself.
struct NoWorker {
    // Must be alive before attach is called, because attach is what starts the worker. Attach
    // still succeeds when the thread is refused, and drawScreens can then be called without a
    // second thread moving the dots on.
    NoWorker() { Thread::setCreateFunction(&refuseThread); }
    ~NoWorker() { Thread::setCreateFunction(nullptr); }
};

// Wipes what the worker drew, so that any later drawing can be seen.
void paintBlack(HWND window)
{
    HDC dc = GetDC(window);
    RECT all = {0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, dc);
}

class LoadingScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HDC screenDc = GetDC(nullptr);
        // The depth decides which colours the tests expect, see shown().
        depth = GetDeviceCaps(screenDc, BITSPIXEL);
        ReleaseDC(nullptr, screenDc);
        if (depth != 16 && depth != 32)
            GTEST_SKIP() << "the screen has " << depth << " bits per pixel; pictures need 16 or 32";
        window = makeWindow(0);
        ASSERT_NE(nullptr, window);
        snapshotPath = testFilePath(L"screen.ls");
        // The snapshot is a uniform 40, so every pixel outside the caption has a known colour.
        ASSERT_TRUE(writeBytes(snapshotPath, compressedPicture(256, 256, 1, 40)));
    }
    void TearDown() override
    {
        // TearDown also runs after SetUp has skipped, when the window is still null.
        if (window)
            DestroyWindow(window);
        pumpMessages();
        DeleteFileW(snapshotPath.getText());
    }

    // The grey the screen shows for a stored value (16-bit screens keep fewer bits).
    uint32_t shown(uint8_t value) const
    {
        if (depth == 32)
            return grey(value);
        // Packs the grey as the screen code does and widens each channel again by copying its top
        // bits into the empty low ones. For 40 the word is 0x2945 with channels 5, 10 and 5, which
        // widen to 41, 40 and 41, so the result is 0x292829.
        uint16_t word = LoadingProgress::Screen::toR5G6B5(value);
        int r = (word >> 11) & 31, g = (word >> 5) & 63, b = word & 31;
        return (uint32_t((r << 3) | (r >> 2)) << 16) | (uint32_t((g << 2) | (g >> 4)) << 8) | uint32_t((b << 3) | (b >> 2));
    }

    int depth = 0;
    HWND window = nullptr;
    String snapshotPath;
};

} // namespace

TEST_F(LoadingScreen, ShowsTheStoredSnapshotWithTheCaption)
{
    LoadingProgress progress(256, kDefaultPictureId);
    LoadingProgress::Screen* screen = progress.addScreen(snapshotPath);
    NoWorker noWorker;
    ASSERT_TRUE(screen->attach(window, String(L"Loading")));
    progress.drawScreens();
    std::vector<uint32_t> pixels = readWindow(window);
    ASSERT_EQ(size_t(kWidth * kHeight), pixels.size());
    // The points lie near two opposite corners and the top edge, clear of the caption. Column 317
    // is beyond the picture's 256 columns, so a picture drawn unscaled from the left edge would
    // miss it.
    for (auto p : {std::make_pair(2, 2), std::make_pair(kWidth - 3, kHeight - 3), std::make_pair(kWidth / 2, 10)})
        EXPECT_EQ(shown(40), pixels[size_t(p.second) * kWidth + p.first]) << p.first << "," << p.second;
    std::pair<int, int> text = whiteColumns(pixels);
    EXPECT_GT(text.first, 0) << "the caption is drawn in white";
    EXPECT_LT(text.first, kWidth / 2);
    progress.finish();
    EXPECT_FALSE(screen->isAttached());
}

TEST_F(LoadingScreen, DefaultPictureIsShownWithoutASnapshot)
{
    // Removes the file that SetUp wrote, which leaves the default picture as the one source.
    DeleteFileW(snapshotPath.getText());
    LoadingProgress progress(256, kDefaultPictureId);
    LoadingProgress::Screen* screen = progress.addScreen(snapshotPath);
    NoWorker noWorker;
    ASSERT_TRUE(screen->attach(window, String(L"Wait")));
    progress.drawScreens();
    std::vector<uint32_t> pixels = readWindow(window);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(shown(kDefaultGrey), pixels[size_t(5) * kWidth + 5]);
    progress.finish();
}

TEST_F(LoadingScreen, DotsGrowToTheRightFromAFixedStart)
{
    LoadingProgress progress(256, kDefaultPictureId);
    LoadingProgress::Screen* screen = progress.addScreen(snapshotPath);
    NoWorker noWorker;
    ASSERT_TRUE(screen->attach(window, String(L"Loading")));
    // Five frames cover one full cycle and its restart: 0, 1, 2, 3 and again 0 dots.
    std::pair<int, int> frames[5];
    for (int i = 0; i < 5; ++i) {
        // The count read before a draw is the one that draw shows; drawing then moves it on, from
        // 3 back to 0.
        EXPECT_EQ(i % 4, screen->getDotCount());
        progress.drawScreens();
        frames[i] = whiteColumns(readWindow(window));
        ASSERT_GE(frames[i].first, 0) << "frame " << i;
    }
    // The left edge must not move, as it would if the text were centred afresh for each number of
    // dots.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(frames[0].first, frames[i].first) << "frame " << i;
    EXPECT_LT(frames[0].second, frames[1].second);
    EXPECT_LT(frames[1].second, frames[2].second);
    EXPECT_LT(frames[2].second, frames[3].second);
    // The right edge returns to its first place only if the three old dots have been painted over.
    EXPECT_EQ(frames[0].second, frames[4].second);
    progress.finish();
}

TEST_F(LoadingScreen, WorkerDrawsUntilFinishAndThenLeavesTheWindowAlone)
{
    LoadingProgress progress(256, kDefaultPictureId);
    LoadingProgress::Screen* screen = progress.addScreen(snapshotPath);
    EXPECT_FALSE(progress.isRunning());
    ASSERT_TRUE(screen->attach(window, String(L"Loading")));
    // The first attached screen starts the worker; adding a screen was not enough.
    EXPECT_TRUE(progress.isRunning());

    bool drawn = false;
    // Polls up to 40 times at 50 ms and stops at the first hit, so a fast machine does not wait
    // the whole 2 s.
    for (int i = 0; i < 40 && !drawn; ++i) {
        Sleep(50);
        pumpMessages();
        std::vector<uint32_t> pixels = readWindow(window);
        drawn = !pixels.empty() && pixels[size_t(5) * kWidth + 5] == shown(40);
    }
    EXPECT_TRUE(drawn) << "the worker drew the snapshot within 2 s";

    progress.finish();
    EXPECT_FALSE(progress.isRunning());
    EXPECT_FALSE(screen->isAttached());
    // Once finish has returned, the worker must be gone. The window is blacked out and left for
    // 700 ms; a late frame would turn the tested pixel grey again.
    paintBlack(window);
    Sleep(700);
    std::vector<uint32_t> pixels = readWindow(window);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(0u, pixels[size_t(5) * kWidth + 5]) << "nothing draws after finish";
}

TEST_F(LoadingScreen, DeadWindowIsRefusedAndSkipped)
{
    HWND dead = makeWindow(kWidth);
    ASSERT_NE(nullptr, dead);
    // Leaves a handle that is not null but no longer names a window, so attach has to test more
    // than the pointer.
    DestroyWindow(dead);
    pumpMessages();
    LoadingProgress progress(256, kDefaultPictureId);
    LoadingProgress::Screen* screen = progress.addScreen(snapshotPath);
    EXPECT_FALSE(screen->attach(dead, String(L"Loading")));
    EXPECT_FALSE(screen->attach(nullptr, String(L"Loading")));
    EXPECT_FALSE(screen->isAttached());
    EXPECT_FALSE(progress.isRunning());

    // A window that dies while its screen is attached is skipped by the drawing.
    HWND doomed = makeWindow(kWidth);
    NoWorker noWorker;
    ASSERT_TRUE(screen->attach(doomed, String(L"Loading")));
    DestroyWindow(doomed);
    pumpMessages();
    progress.drawScreens();
    // A drawn frame would have raised the count to 1, so 0 shows that the screen was passed over.
    EXPECT_EQ(0, screen->getDotCount());
}

TEST_F(LoadingScreen, ScreensComeAndGoWhileTheWorkerDraws)
{
    LoadingProgress progress(256, kDefaultPictureId);
    LoadingProgress::Screen* first = progress.addScreen(snapshotPath);
    ASSERT_TRUE(first->attach(window, String(L"Loading")));
    ASSERT_TRUE(progress.isRunning());
    // The worker keeps drawing the first screen while this thread adds, attaches and removes
    // others on the same window. Every tenth round, 20 in all, this thread draws too, so both walk
    // the screens at once. A removed screen is not used again.
    for (int i = 0; i < 200; ++i) {
        LoadingProgress::Screen* screen = progress.addScreen(snapshotPath);
        ASSERT_NE(nullptr, screen);
        ASSERT_TRUE(screen->attach(window, String(L"Busy")));
        if (i % 10 == 0)
            progress.drawScreens();
        EXPECT_TRUE(progress.removeScreen(screen));
    }
    EXPECT_FALSE(progress.removeScreen(nullptr));
    progress.finish();
    // The first screen pointer must still be valid after 200 other screens have come and gone.
    EXPECT_FALSE(first->isAttached());
}

TEST(LoadingScreenText, CaptionIsFollowedByItsDotsAndCutToTheBuffer)
{
    wchar_t text[LoadingProgress::Screen::textCapacity];
    const wchar_t* expected[] = {L"Loading", L"Loading.", L"Loading..", L"Loading..."};
    for (int dots = 0; dots < 4; ++dots) {
        LoadingProgress::Screen::formatText(text, String(L"Loading"), dots);
        EXPECT_STREQ(expected[dots], text);
    }
    // 300 characters and three dots are more than the buffer holds, so the text is cut to
    // textCapacity - 1 and the last place goes to the terminating null.
    std::wstring longCaption(300, L'x');
    LoadingProgress::Screen::formatText(text, String(longCaption.c_str()), 3);
    EXPECT_EQ(size_t(LoadingProgress::Screen::textCapacity - 1), wcslen(text));
}

// There is no call to finish: the destructor at the end of the inner block has to stop the worker.
// The window is destroyed afterwards, so it exists for as long as the worker may draw.
TEST(LoadingScreenLifetime, DestroyingARunningOwnerStopsItsWorker)
{
    HWND window = makeWindow(0);
    ASSERT_NE(nullptr, window);
    {
        LoadingProgress progress(256, kDefaultPictureId);
        LoadingProgress::Screen* screen = progress.addScreen(String());
        ASSERT_TRUE(screen->attach(window, String(L"Loading")));
        EXPECT_TRUE(progress.isRunning());
        // Gives the worker time to get going, so that the destructor meets a running thread.
        Sleep(100);
    }
    DestroyWindow(window);
    pumpMessages();
}
