// Tooltips: tools for controls and rectangles, the tracking tip, and calls that must do
// nothing.
#include "DialogTestIds.h"
#include "DialogTestTools.h"

#include "platform/Tooltip.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Runs a Tooltip against a real dialog window and checks the outcome by sending messages to the
// native tooltip control. SetUp opens the dialog that owns the tools, and a test that needs the
// tooltip window calls create itself. toolText reads a tool's text back by owner window and id,
// the pair by which the control identifies a tool. TearDown destroys the tooltip before it closes
// the dialog that owns it.
class TooltipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initCommonControls();
        dialog.open(IDD_VALUES, nullptr, true);
        ASSERT_TRUE(IsWindow(dialog.hwnd));
    }
    void TearDown() override
    {
        tooltip.destroy();
        dialog.close(0);
    }

    // The text of the owner's tool with id.
    std::wstring toolText(UINT_PTR id)
    {
        // The zeroed buffer reads as an empty string if the control writes nothing. The 80 passed
        // with the message is this array's length, terminator included.
        wchar_t text[80] = {};
        TOOLINFOW info = {};
        info.cbSize = sizeof(info);
        info.hwnd = dialog.hwnd;
        info.uId = id;
        info.lpszText = text;
        SendMessageW(tooltip.tooltipWindow, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
        return text;
    }

    ProbeDialog dialog;
    Tooltip tooltip;
};

TEST_F(TooltipTest, WithoutWindowEverythingDoesNothing)
{
    RECT area = {0, 0, 10, 10};
    tooltip.addControlTip(L"tip", IDC_FLAG, 100);
    tooltip.addRectTip(area, L"tip", 100);
    tooltip.updateRectTip(area, L"tip");
    tooltip.showTrackingTip(L"tip");
    tooltip.moveTrackingTip(POINT{5, 5});
    tooltip.hideTrackingTip();
    tooltip.pop();
    tooltip.removeTrackingTool();
    EXPECT_EQ(tooltip.toolCount(), 0);
    EXPECT_EQ(tooltip.tooltipWindow, nullptr);
}

TEST_F(TooltipTest, AddsToolsOnlyWithTextAndAnExistingControl)
{
    ASSERT_TRUE(tooltip.create(0, dialog.hwnd, false, true));
    EXPECT_NE(GetWindowLongPtrW(tooltip.tooltipWindow, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(tooltip.toolCount(), 1) << "the tracking tool";

    tooltip.addControlTip(L"Turns it on", IDC_FLAG, 321);
    EXPECT_EQ(tooltip.toolCount(), 2);
    // The delay is asked of the whole control, not of one tool, so the 321 passed with this tip is
    // a setting of the tooltip window.
    EXPECT_EQ(SendMessageW(tooltip.tooltipWindow, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 321);
    EXPECT_EQ(SendMessageW(tooltip.tooltipWindow, TTM_GETMAXTIPWIDTH, 0, 0), 250);
    // A control's tool is registered under the control's window handle, not under its dialog id.
    EXPECT_EQ(toolText(reinterpret_cast<UINT_PTR>(GetDlgItem(dialog.hwnd, IDC_FLAG))), L"Turns it on");

    // Each of the three calls lacks one thing: the text, the id, or a control with that id.
    tooltip.addControlTip(nullptr, IDC_FLAG, 100);
    tooltip.addControlTip(L"no id", 0, 100);
    tooltip.addControlTip(L"no control", 4242, 100);
    EXPECT_EQ(tooltip.toolCount(), 2);

    tooltip.removeTrackingTool();
    EXPECT_EQ(tooltip.toolCount(), 1);
}

TEST_F(TooltipTest, RectangleTipTakesNewText)
{
    ASSERT_TRUE(tooltip.create(0, dialog.hwnd, true, false));
    // With these flags create adds no tracking tool, so the count starts at 0.
    EXPECT_EQ(tooltip.toolCount(), 0);
    RECT area = {0, 0, 40, 20};
    tooltip.addRectTip(area, nullptr, 100);
    EXPECT_EQ(tooltip.toolCount(), 0);
    tooltip.addRectTip(area, L"first", 100);
    EXPECT_EQ(tooltip.toolCount(), 1);
    // The rectangle's tool has the tooltip's own window handle as its id.
    EXPECT_EQ(toolText(reinterpret_cast<UINT_PTR>(tooltip.tooltipWindow)), L"first");
    tooltip.updateRectTip(area, L"second");
    EXPECT_EQ(toolText(reinterpret_cast<UINT_PTR>(tooltip.tooltipWindow)), L"second");
}

TEST_F(TooltipTest, TrackingTipShowsItsTextAndDestroyForgetsTheWindow)
{
    ASSERT_TRUE(tooltip.create(0, dialog.hwnd, false, true));
    tooltip.showTrackingTip(L"Following");
    tooltip.moveTrackingTip(POINT{20, 30});
    EXPECT_EQ(toolText(reinterpret_cast<UINT_PTR>(tooltip.tooltipWindow)), L"Following");
    tooltip.hideTrackingTip();

    // The handle is copied first because destroy sets the member to null.
    HWND window = tooltip.tooltipWindow;
    tooltip.destroy();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(tooltip.tooltipWindow, nullptr);
}

} // namespace
