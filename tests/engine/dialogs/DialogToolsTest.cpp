// The control helpers of the dialog tools on a real dialog, and the colour picker through
// its replaceable modal call.
#include "DialogTestIds.h"
#include "DialogTestTools.h"

#include "core/ArrayStack.h"
#include "core/Color.h"
#include "platform/DialogTools.h"

#include <commctrl.h>

#include <gtest/gtest.h>

namespace {

// Checks the DialogTools helpers against real windows: those for controls on the fixture's dialog,
// placement and layout on bare windows, drawing on a bitmap in memory, and the colour picker with
// its modal call replaced. DialogHelpers opens a new dialog for each test and closes it again.
// ColourPicker puts ColourAnswer::answer in place of chooseColorDialog; a test sets the answer
// first, calls chooseColor and then looks at the recorded request. The custom colours last from
// one call to the next, and the final test depends on that.
class DialogHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog holds trackbars, whose window class belongs to the common controls; a dialog
        // normally fails to open when the class of one of its controls is unknown.
        initCommonControls();
        dialog.open(IDD_VALUES, nullptr, true);
        ASSERT_TRUE(IsWindow(dialog.hwnd));
    }
    void TearDown() override { dialog.close(0); }

    ProbeDialog dialog;
};

// The expected number is checked twice, as the return value and as the value written to the
// caller's variable.
struct NumberCase
{
    const wchar_t* text;
    int expected;
};

// Leading blanks are skipped, reading stops at the first character that is no digit, and text
// without a number gives 0. In the longest case the first twelve characters are eleven zeros and a
// 1, so the result is 1 and not 17.
TEST_F(DialogHelpers, ReadsItemNumbersFromTwelveCharacters)
{
    const NumberCase cases[] = {
        {L"42", 42}, {L"-7", -7}, {L"  12", 12}, {L"abc", 0}, {L"", 0}, {L"19x", 19},
        // The 13th character is never read.
        {L"0000000000017", 1},
    };
    for (const NumberCase& c : cases) {
        SetDlgItemTextW(dialog.hwnd, IDC_NUMBER, c.text);
        // None of the cases expects -99, so a variable left unwritten shows up.
        int out = -99;
        EXPECT_EQ(DialogTools::getItemInt(IDC_NUMBER, out, dialog.hwnd), c.expected) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST_F(DialogHelpers, ChecksAndUnchecksButtons)
{
    DialogTools::setCheck(IDC_FLAG, dialog.hwnd, true);
    EXPECT_TRUE(DialogTools::isChecked(IDC_FLAG, dialog.hwnd));
    // The same state asked for by control handle instead of by id and dialog.
    EXPECT_TRUE(DialogTools::isButtonChecked(GetDlgItem(dialog.hwnd, IDC_FLAG)));
    DialogTools::setCheck(IDC_FLAG, dialog.hwnd, false);
    EXPECT_FALSE(DialogTools::isChecked(IDC_FLAG, dialog.hwnd));
}

TEST_F(DialogHelpers, InitialisesTrackbarRangeSelectionAndPosition)
{
    // In order: lowest and highest position, page size and start position. The selection is made
    // to cover the whole range, 10 to 90.
    DialogTools::initTrackbar(dialog.hwnd, IDC_TRACK_X, 10, 90, 5, 30);
    HWND trackbar = GetDlgItem(dialog.hwnd, IDC_TRACK_X);
    EXPECT_EQ(SendMessageW(trackbar, TBM_GETRANGEMIN, 0, 0), 10);
    EXPECT_EQ(SendMessageW(trackbar, TBM_GETRANGEMAX, 0, 0), 90);
    EXPECT_EQ(SendMessageW(trackbar, TBM_GETPAGESIZE, 0, 0), 5);
    EXPECT_EQ(SendMessageW(trackbar, TBM_GETSELSTART, 0, 0), 10);
    EXPECT_EQ(SendMessageW(trackbar, TBM_GETSELEND, 0, 0), 90);
    EXPECT_EQ(DialogTools::getTrackbarPos(IDC_TRACK_X, dialog.hwnd), 30);
}

TEST_F(DialogHelpers, ScrollEditStepsAndStopsAtTheEnds)
{
    DialogTools::initScrollEdit(dialog.hwnd, IDC_NUMBER, IDC_SCROLL, 0, 10, 5);
    HWND edit = GetDlgItem(dialog.hwnd, IDC_NUMBER);
    HWND scrollBar = GetDlgItem(dialog.hwnd, IDC_SCROLL);
    int value = 0;
    EXPECT_EQ(DialogTools::getItemInt(IDC_NUMBER, value, dialog.hwnd), 5);
    EXPECT_EQ(GetScrollPos(scrollBar, SB_CTL), 5);

    // The scroll bar sits inside the edit's right edge.
    RECT editRect, barRect;
    GetWindowRect(edit, &editRect);
    GetWindowRect(scrollBar, &barRect);
    EXPECT_GT(barRect.left, editRect.left);
    // Allows the bar to reach one pixel past the edit's right edge.
    EXPECT_LE(barRect.right, editRect.right + 1);

    // SB_LINEUP adds the step and SB_LINEDOWN subtracts it, each row starting where the one before
    // ended. From 5: plus 3 is 8, plus 3 stops at 10, plus 1 stays there, minus 4 is 6,
    // SB_THUMBTRACK changes nothing, and minus 20 stops at 0.
    const struct { int code; int step; int expected; } steps[] = {
        {SB_LINEUP, 3, 8}, {SB_LINEUP, 3, 10}, {SB_LINEUP, 1, 10},
        {SB_LINEDOWN, 4, 6}, {SB_THUMBTRACK, 4, 6}, {SB_LINEDOWN, 20, 0},
    };
    for (const auto& s : steps) {
        DialogTools::stepScrollEdit(scrollBar, dialog.hwnd, s.code, IDC_NUMBER, s.step);
        EXPECT_EQ(DialogTools::getItemInt(IDC_NUMBER, value, dialog.hwnd), s.expected);
        // The edit and the scroll bar each hold the value, so both must agree after every step.
        EXPECT_EQ(GetScrollPos(scrollBar, SB_CTL), s.expected);
    }
}

TEST_F(DialogHelpers, FontSizeIsInPointsAtNinetySixDpi)
{
    DialogTools::setFontSize(dialog.hwnd, IDC_LINK, 10);
    HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog.hwnd, IDC_LINK, WM_GETFONT, 0, 0));
    LOGFONTW description = {};
    ASSERT_TRUE(GetObjectW(font, sizeof(description), &description));
    // A point is 1/72 inch, so 10 points at 96 dots per inch are 10 * 96 / 72 = 13.3, taken as 13.
    // The minus sign asks for the height of the characters rather than of the whole cell.
    EXPECT_EQ(description.lfHeight, -13);
    // The font was made for this control and has to be released while the control still exists.
    DialogTools::deleteFont(dialog.hwnd, IDC_LINK);
}

TEST(DialogPlacement, CentresOverReference)
{
    // Position and size, so the window spans 100 to 500 across and 50 to 350 down.
    HWND reference = CreateWindowExW(0, L"Static", L"", WS_POPUP, 100, 50, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HWND window = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 101, 51, nullptr, nullptr, nullptr, nullptr);
    DialogTools::centreOver(reference, window);
    RECT r;
    GetWindowRect(window, &r);
    // The odd sizes test the rounding: 499 / 2 becomes 249 across, and 349 / 2 becomes 174 down.
    EXPECT_EQ(r.left, (100 + 500 - 101) >> 1);
    EXPECT_EQ(r.top, (50 + 350 - 51) >> 1);
    EXPECT_EQ(r.right - r.left, 101);
    EXPECT_EQ(r.bottom - r.top, 51);
    DestroyWindow(window);
    DestroyWindow(reference);
}

TEST(DialogLayout, ClearsOnlyTheRightToLeftLayout)
{
    // The second extended style is there as a witness: clearing the layout bit must leave it
    // alone.
    HWND window = CreateWindowExW(WS_EX_LAYOUTRTL | WS_EX_TOOLWINDOW, L"Static", L"", WS_POPUP, 0, 0, 20, 20,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    DialogTools::clearRtlLayout(window);
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    DestroyWindow(window);
}

TEST(DialogPreviewButton, FillsColourInsideAFrameThatShowsTheState)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context and not from dc, because a new memory context holds a
    // monochrome bitmap and would give a monochrome one.
    HBITMAP target = CreateCompatibleBitmap(screen, 20, 10);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    const Color colour = Color::ColorARGB(255, 200, 40, 10);

    for (bool selected : {false, true}) {
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_BUTTON;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = selected ? ODS_SELECTED : 0;
        item.hDC = dc;
        item.rcItem = {0, 0, 20, 10};
        EXPECT_EQ(DialogTools::drawPreviewButton(nullptr, &item, &colour), 1);
        // The middle of the 20 by 10 button, well inside the frame.
        EXPECT_EQ(GetPixel(dc, 10, 5), RGB(200, 40, 10));
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
        // Light on the top and left with shadow on the bottom and right looks raised; the selected
        // state swaps the two and looks pressed. The last column is 19 and the last row 9.
        EXPECT_EQ(GetPixel(dc, 5, 0), selected ? shadow : light);
        EXPECT_EQ(GetPixel(dc, 0, 5), selected ? shadow : light);
        EXPECT_EQ(GetPixel(dc, 5, 9), selected ? light : shadow);
        EXPECT_EQ(GetPixel(dc, 19, 5), selected ? light : shadow);
    }
    // A bitmap cannot be deleted properly while it is selected into a context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
}

// The colour picker's modal call, answered by the test.
struct ColourAnswer
{
    static BOOL result;
    static COLORREF chosen;
    static CHOOSECOLORW seen;
    static COLORREF custom[16];
    static int calls;

    // Stands in for the modal dialog: it records the request and then answers as the test has set.
    static BOOL WINAPI answer(CHOOSECOLORW* choice)
    {
        ++calls;
        // Copied before the answer is written, so the record keeps the colour the dialog would
        // have started from.
        seen = *choice;
        // The structure holds just a pointer to the custom colours, so they are copied one by one
        // to keep what this call saw.
        for (int i = 0; i < 16; ++i)
            custom[i] = choice->lpCustColors[i];
        if (result)
            choice->rgbResult = chosen;
        return result;
    }
};
BOOL ColourAnswer::result = FALSE;
COLORREF ColourAnswer::chosen = 0;
CHOOSECOLORW ColourAnswer::seen;
COLORREF ColourAnswer::custom[16];
int ColourAnswer::calls = 0;

class ColourPicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pointer is shared by the whole process, so it is saved here and put back in
        // TearDown.
        saved = DialogTools::chooseColorDialog;
        DialogTools::chooseColorDialog = ColourAnswer::answer;
        ColourAnswer::calls = 0;
    }
    void TearDown() override { DialogTools::chooseColorDialog = saved; }

    BOOL(WINAPI* saved)(CHOOSECOLORW*) = nullptr;
};

TEST_F(ColourPicker, OkTakesTheChoiceWithFullAlpha)
{
    ArrayStack<Color, 2> list;
    *list.at(0) = Color::ColorARGB(0, 1, 2, 3);
    *list.at(1) = Color::ColorARGB(0, 4, 5, 6);
    // The alpha of 7 shows where the result's alpha comes from: OK gives 255, while Cancel in the
    // next test keeps 7.
    Color colour = Color::ColorARGB(7, 100, 110, 120);
    ColourAnswer::result = TRUE;
    ColourAnswer::chosen = RGB(9, 8, 7);

    EXPECT_EQ(DialogTools::chooseColor(list, colour, nullptr, 2), 1);
    EXPECT_EQ(colour, Color::ColorARGB(255, 9, 8, 7));
    EXPECT_EQ(ColourAnswer::seen.rgbResult, RGB(100, 110, 120)) << "starts from the colour";
    EXPECT_EQ(ColourAnswer::seen.Flags & (CC_FULLOPEN | CC_RGBINIT), DWORD(CC_FULLOPEN | CC_RGBINIT));
    EXPECT_EQ(ColourAnswer::custom[0], RGB(1, 2, 3));
    EXPECT_EQ(ColourAnswer::custom[1], RGB(4, 5, 6));
}

TEST_F(ColourPicker, CancelLeavesTheColour)
{
    ArrayStack<Color, 1> list;
    Color colour = Color::ColorARGB(7, 100, 110, 120);
    ColourAnswer::result = FALSE;
    EXPECT_EQ(DialogTools::chooseColor(list, colour, nullptr, 1), 0);
    // Compares the alpha as well, so a cancelled dialog must not even make the colour opaque.
    EXPECT_EQ(colour, Color::ColorARGB(7, 100, 110, 120));
    EXPECT_EQ(ColourAnswer::seen.rgbResult, RGB(100, 110, 120));
}

TEST_F(ColourPicker, TakesAtMostSixteenCustomColoursAndNoneBeyondTheList)
{
    ArrayStack<Color, 20> many;
    for (int i = 0; i < 20; ++i)
        *many.at(i) = Color::ColorARGB(255, i, 2 * i, 3 * i);
    Color colour;
    ColourAnswer::result = FALSE;
    // The dialog has room for sixteen custom colours, so the last four of the twenty are dropped.
    DialogTools::chooseColor(many, colour, nullptr, 20);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ColourAnswer::custom[i], RGB(i, 2 * i, 3 * i)) << i;

    // A count beyond a short list copies only the list; the rest keep the earlier colours.
    ArrayStack<Color, 2> few;
    *few.at(0) = Color::ColorARGB(255, 50, 51, 52);
    *few.at(1) = Color::ColorARGB(255, 60, 61, 62);
    // Asks for ten from a list of two: entries 0 and 1 change, and 2 to 15 still hold the first
    // call's colours, entry 2 for example (2, 4, 6). The two calls therefore have to stay in this
    // order.
    DialogTools::chooseColor(few, colour, nullptr, 10);
    EXPECT_EQ(ColourAnswer::custom[0], RGB(50, 51, 52));
    EXPECT_EQ(ColourAnswer::custom[1], RGB(60, 61, 62));
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(ColourAnswer::custom[i], RGB(i, 2 * i, 3 * i)) << i;
    EXPECT_EQ(ColourAnswer::calls, 2);
}

} // namespace
