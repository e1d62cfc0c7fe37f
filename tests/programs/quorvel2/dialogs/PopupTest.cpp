// A real popup under Wine, driven by its own 20 ms timer and checked by its window's state
// after every step: the opening's steps, alpha and overshoot, closing from the "X" button
// while it opens, a fade without motion, the window's shape and one screenshot.
#include "DialogsFixture.h"
#include "MessagePump.h"
#include "RootScreenShot.h"

#include "dialogs/Popup.h"

#include "core/Scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Step
{
    int state;
    float progress;
    POINT position;
    BYTE alpha;
    bool timerRunning;
};

// A popup that records its window after every timer step and counts its window ends.
class ProbePopup : public Dialog::Popup
{
public:
    ProbePopup() : Popup(10) {}

    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const LRESULT result = Popup::windowProc(window, message, wParam, lParam);
        if (message == WM_TIMER && hwnd) {
            Step step = {state, progress, {}, 0, false};
            RECT rect = {};
            GetWindowRect(hwnd, &rect);
            step.position = {rect.left, rect.top};
            COLORREF key = 0;
            DWORD flags = 0;
            GetLayeredWindowAttributes(hwnd, &key, &step.alpha, &flags);
            EXPECT_EQ(keyColour, key);
            EXPECT_EQ(DWORD(LWA_COLORKEY | LWA_ALPHA), flags);
            steps.push_back(step);
        }
        return result;
    }

    void destroyWindows() override
    {
        if (hwnd)
            ++windowEnds;
        Popup::destroyWindows();
    }

    bool open() const { return hwnd && progress >= 1.0f; }

    std::vector<Step> steps;
    int windowEnds = 0;
};

const intvec2d popupSize(220, 120);

bool classRegistered()
{
    WNDCLASSEXW info = {};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(GetModuleHandleW(nullptr), Dialog::Popup::className, &info) != FALSE;
}

TEST(Popup, OpensInFifteenStepsToAlpha230OvershootingItsEndAndStopsItsTimer)
{
    ProbePopup popup;
    popup.create(nullptr, popupSize, intvec2d(100, 300), intvec2d(400, 300), 0, true);
    ASSERT_NE(nullptr, popup.hwnd);
    EXPECT_TRUE(classRegistered());
    BYTE alpha = 255;
    GetLayeredWindowAttributes(popup.hwnd, nullptr, &alpha, nullptr);
    EXPECT_EQ(0, alpha);

    ASSERT_TRUE(pumpUntil([&] { return popup.open(); }, 3000));
    // A few more intervals: the stopped timer gives no more steps.
    pumpUntil([] { return false; }, 150);
    ASSERT_EQ(15u, popup.steps.size());
    const Step& last = popup.steps.back();
    EXPECT_EQ(1.0f, last.progress);
    EXPECT_EQ(230, last.alpha);
    EXPECT_EQ(400, last.position.x);
    EXPECT_EQ(300, last.position.y);
    int farthest = 0;
    for (size_t i = 0; i < popup.steps.size(); ++i) {
        const Step& step = popup.steps[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(Dialog::Popup::opening, step.state);
        EXPECT_EQ(int(step.progress * 230), step.alpha);
        const float e = easeOutBack(step.progress);
        EXPECT_EQ(100 + int(300 * e), step.position.x);
        farthest = std::max(farthest, int(step.position.x));
    }
    EXPECT_GT(farthest, 400);

    RECT rect = {};
    GetWindowRect(popup.hwnd, &rect);
    EXPECT_EQ(220, rect.right - rect.left);
    EXPECT_EQ(120, rect.bottom - rect.top);

    popup.close(0);
    EXPECT_EQ(nullptr, popup.hwnd);
    EXPECT_EQ(1, popup.windowEnds);
    EXPECT_FALSE(classRegistered());
}

TEST(Popup, TheXButtonWhileOpeningRunsBackFromTheCurrentProgressToItsStart)
{
    ProbePopup popup;
    popup.create(nullptr, popupSize, intvec2d(100, 300), intvec2d(400, 300), 0, true);
    ASSERT_NE(nullptr, popup.hwnd);
    ASSERT_TRUE(pumpUntil([&] { return popup.steps.size() >= 5; }, 3000));
    HWND button = GetDlgItem(popup.hwnd, Dialog::Popup::closeButtonId);
    ASSERT_NE(nullptr, button);
    SendMessageW(button, BM_CLICK, 0, 0);
    const size_t clickedAt = popup.steps.size();
    const float from = popup.steps.back().progress;
    EXPECT_EQ(Dialog::Popup::closing, popup.state);

    ASSERT_TRUE(pumpUntil([&] { return popup.hwnd == nullptr; }, 3000));
    EXPECT_EQ(1, popup.windowEnds);
    ASSERT_GT(popup.steps.size(), clickedAt);
    float previous = from;
    for (size_t i = clickedAt; i < popup.steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Dialog::Popup::closing, popup.steps[i].state);
        EXPECT_NEAR(previous - 0.07f, popup.steps[i].progress, 1e-5f);
        previous = popup.steps[i].progress;
    }
    // The last recorded step lies within one step of the start, moving back towards it.
    EXPECT_LT(previous, 0.07f + 1e-5f);
    EXPECT_LT(popup.steps.back().position.x, popup.steps[clickedAt - 1].position.x);
    EXPECT_LE(popup.steps.back().position.x, 100 + 30);
}

TEST(Popup, EqualStartAndEndOnlyFade)
{
    ProbePopup popup;
    popup.create(nullptr, popupSize, intvec2d(250, 200), intvec2d(250, 200), 0, false);
    ASSERT_NE(nullptr, popup.hwnd);
    ASSERT_TRUE(pumpUntil([&] { return popup.open(); }, 3000));
    BYTE previous = 0;
    for (const Step& step : popup.steps) {
        EXPECT_EQ(250, step.position.x);
        EXPECT_EQ(200, step.position.y);
        EXPECT_GT(step.alpha, previous);
        previous = step.alpha;
    }
    EXPECT_EQ(nullptr, GetDlgItem(popup.hwnd, Dialog::Popup::closeButtonId));
}

TEST(Popup, TheShapeLeavesTheIconMarginOutUnlessAnIconIsShown)
{
    struct Case
    {
        uint16_t icon;
        bool closeButton;
        POINT point;
        bool inside;
    };
    // Resource 1 of the test program is no bitmap, so only the margin cases without icon
    // can use a real id: the icon case is left to the derived popups' tests.
    const Case cases[] = {
        {0, false, {5, 60}, false},   // the margin left of the body
        {0, false, {60, 5}, false},   // the margin above the body
        {0, false, {10, 10}, false},  // where an icon would be
        {0, false, {110, 60}, true},  // the body
        {0, false, {21, 21}, false},  // the body's rounded corner
        {0, true, {210, 5}, true},    // the "X" button above the body
        {0, false, {210, 5}, false},  // no button, no shape there
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::Message() << entry.point.x << "," << entry.point.y);
        ProbePopup popup;
        popup.create(nullptr, popupSize, intvec2d(300, 300), intvec2d(300, 300), entry.icon, entry.closeButton);
        ASSERT_NE(nullptr, popup.hwnd);
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(ERROR, GetWindowRgn(popup.hwnd, region));
        EXPECT_EQ(entry.inside, PtInRegion(region, entry.point.x, entry.point.y) != FALSE);
        DeleteObject(region);
    }
}

TEST(Popup, AScreenshotShowsTheGreyBodyAndItsWhiteBorder)
{
    ProbePopup popup;
    popup.create(nullptr, popupSize, intvec2d(500, 400), intvec2d(500, 400), 0, true);
    ASSERT_NE(nullptr, popup.hwnd);
    ASSERT_TRUE(pumpUntil([&] { return popup.open(); }, 3000));
    pumpUntil([] { return false; }, 300);
    // The popup lies at the bottom of the z-order: another program's window on the shared
    // display may cover it.
    const POINT body = {500 + 120, 400 + 70}, border = {500 + 20 + 10 + 5, 400 + 20};
    struct Cover
    {
        HWND popup;
        RECT area;
        bool covered;
    } cover = {popup.hwnd, {}, false};
    GetWindowRect(popup.hwnd, &cover.area);
    EnumWindows(
        [](HWND other, LPARAM data) CALLBACK -> BOOL {
            Cover& c = *reinterpret_cast<Cover*>(data);
            RECT r, both;
            if (other != c.popup && IsWindowVisible(other) && GetWindowRect(other, &r) &&
                IntersectRect(&both, &r, &c.area))
                c.covered = true;
            return !c.covered;
        },
        reinterpret_cast<LPARAM>(&cover));
    if (cover.covered)
        GTEST_SKIP() << "another window lies over the popup's place";
    RootScreenShot shot;
    ASSERT_TRUE(shot.take()) << shot.why();
    auto channels = [](uint32_t pixel) {
        return std::vector<int>{int(pixel >> 16) & 255, int(pixel >> 8) & 255, int(pixel) & 255};
    };
    // Body centre: grey 110, or a little lighter or darker where alpha 230 lets the display
    // through.
    for (int channel : channels(shot.pixel(body.x, body.y)))
        EXPECT_NEAR(110, channel, 30);
    // The top border line, 5 pixels right of the corner.
    for (int channel : channels(shot.pixel(border.x, border.y)))
        EXPECT_GT(channel, 200);
}

} // namespace
