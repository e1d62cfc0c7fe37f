// Value editors on real trackbars: positions, clamping, change and release reports, texts.
#include "DialogTestIds.h"
#include "DialogTestTools.h"

#include "core/Vector.h"
#include "platform/DialogValueSlider.h"

#include <commctrl.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// Checks that the value editors keep a variable, its trackbars and a text field in step. An editor
// gets the variable's address in init and fills the dialog's controls in attach; refresh brings
// them up to date after the variable was changed from outside. The helpers drag and release play
// the user by handing the editor the messages a dialog would pass on. A live editor reports a
// change on the move, any other on the release, but both write the variable at once.
class ValueEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initCommonControls();
        dialog.open(IDD_VALUES, nullptr, true);
        ASSERT_TRUE(IsWindow(dialog.hwnd));
    }
    void TearDown() override { dialog.close(0); }

    int position(int id) { return static_cast<int>(SendDlgItemMessageW(dialog.hwnd, id, TBM_GETPOS, 0, 0)); }
    std::wstring text()
    {
        wchar_t buffer[128] = {};
        GetDlgItemTextW(dialog.hwnd, IDC_VALUE_TEXT, buffer, 128);
        return buffer;
    }
    // The user drags the thumb to p: the trackbar moves and notifies its dialog.
    template<class Editor> bool drag(Editor& editor, int id, int p)
    {
        SendDlgItemMessageW(dialog.hwnd, id, TBM_SETPOS, TRUE, p);
        // Custom drawing is the sign of a move here. The header says only which trackbar it was,
        // so the editor has to ask the control for its position.
        NMHDR header = {GetDlgItem(dialog.hwnd, id), static_cast<UINT_PTR>(id), static_cast<UINT>(NM_CUSTOMDRAW)};
        return editor.handleMessage(dialog.hwnd, id, WM_NOTIFY, reinterpret_cast<LPARAM>(&header));
    }
    // The user lets go of the thumb.
    template<class Editor> bool release(Editor& editor, int id)
    {
        // The low word says that tracking ended, and lParam tells which trackbar it was.
        return editor.handleMessage(dialog.hwnd, MAKEWPARAM(TB_ENDTRACK, 0), WM_HSCROLL,
                                    reinterpret_cast<LPARAM>(GetDlgItem(dialog.hwnd, id)));
    }

    ProbeDialog dialog;
};

TEST_F(ValueEditor, FloatShowsTheStepBelowAndKeepsTheVariableUntilMoved)
{
    float value = 0.257f;
    DialogTools::ValueSlider editor;
    editor.init(100, &value, IDC_TRACK_X, IDC_VALUE_TEXT, 1, 0.0f, 1.0f, true);
    editor.attach(dialog.hwnd);
    EXPECT_EQ(SendDlgItemMessageW(dialog.hwnd, IDC_TRACK_X, TBM_GETRANGEMAX, 0, 0), 100);
    EXPECT_EQ(SendDlgItemMessageW(dialog.hwnd, IDC_TRACK_X, TBM_GETPAGESIZE, 0, 0), 10);
    // 0.257 of 100 steps is 25.7, which is cut to 25 and not rounded.
    EXPECT_EQ(position(IDC_TRACK_X), 25);
    // The text comes from the variable itself, 0.257 rounded to one decimal, and attaching does
    // not pull the variable onto a step.
    EXPECT_EQ(text(), L"0.3");
    EXPECT_FLOAT_EQ(value, 0.257f);

    EXPECT_TRUE(drag(editor, IDC_TRACK_X, 40));
    // Step 40 of 100 in the range 0 to 1 gives 0.4.
    EXPECT_FLOAT_EQ(value, 0.4f);
    EXPECT_EQ(text(), L"0.4");
}

TEST_F(ValueEditor, OutOfRangeValuesStopAtTheEnds)
{
    struct { float value; int expected; } cases[] = {{-3.0f, 0}, {0.0f, 0}, {1.0f, 100}, {7.5f, 100}};
    for (const auto& c : cases) {
        float value = c.value;
        DialogTools::ValueSlider editor;
        editor.init(100, &value, IDC_TRACK_X, IDC_VALUE_TEXT, 2, 0.0f, 1.0f, true);
        editor.attach(dialog.hwnd);
        EXPECT_EQ(position(IDC_TRACK_X), c.expected) << c.value;
        // The slider's own copy of the value is held within the range, whatever the variable
        // contains.
        EXPECT_GE(editor.slider.value, 0.0f);
        EXPECT_LE(editor.slider.value, 1.0f);
    }
    // An empty range and fewer than one step stand still at the start.
    float value = 4.0f;
    DialogTools::ValueSlider editor;
    // Zero steps and a range from 2 to 2 would each lead to a division by zero if used as they
    // are; the step count is raised to 1 and the thumb stays at 0.
    editor.init(0, &value, IDC_TRACK_X, IDC_VALUE_TEXT, 0, 2.0f, 2.0f, true);
    editor.attach(dialog.hwnd);
    EXPECT_EQ(editor.slider.steps, 1);
    EXPECT_EQ(position(IDC_TRACK_X), 0);
    // The text shows the variable's real 4, although the range ends at 2.
    EXPECT_EQ(text(), L"4");
}

TEST_F(ValueEditor, LiveReportsMovesOtherReportsRelease)
{
    for (bool live : {true, false}) {
        float value = 0.0f;
        DialogTools::ValueSlider editor;
        editor.init(10, &value, IDC_TRACK_X, IDC_VALUE_TEXT, 1, 0.0f, 1.0f, live);
        editor.attach(dialog.hwnd);

        // The return value depends on live, but the variable and the text follow the thumb in both
        // modes.
        EXPECT_EQ(drag(editor, IDC_TRACK_X, 3), live);
        EXPECT_FLOAT_EQ(value, 0.3f);
        EXPECT_EQ(text(), L"0.3");
        EXPECT_FALSE(drag(editor, IDC_TRACK_X, 3)) << "no move, no change";
        EXPECT_EQ(release(editor, IDC_TRACK_X), !live);
        // Only a release on the editor's own trackbar counts.
        EXPECT_FALSE(release(editor, IDC_TRACK_Y)) << "another trackbar's release";
        // Nothing is left pending after the release, so the same change cannot be reported twice.
        EXPECT_EQ(editor.slider.changeState, DialogTools::Slider::Unchanged);
        EXPECT_FLOAT_EQ(value, 0.3f);
    }
}

TEST_F(ValueEditor, IntegerInDoublingsPutsPowersOnSuccessiveSteps)
{
    int32_t value = 0;
    DialogTools::IntValueSlider editor;
    // In doublings the upper end is not a value but the start plus the number of doublings: 64 to
    // 67 means three, so step p stands for 64 times 2 to the power p, up to 512 on step 3.
    editor.init(3, &value, IDC_TRACK_X, IDC_VALUE_TEXT, 64, 67, true, true);
    const struct { int32_t value; int expected; } cases[] = {{64, 0}, {128, 1}, {256, 2}, {512, 3}};
    for (const auto& c : cases) {
        value = c.value;
        editor.attach(dialog.hwnd);
        EXPECT_EQ(position(IDC_TRACK_X), c.expected) << c.value;
    }
    // Back to the first step, from which the drag to step 2 gives 64 * 4 = 256.
    value = 64;
    editor.refresh(dialog.hwnd);
    EXPECT_TRUE(drag(editor, IDC_TRACK_X, 2));
    EXPECT_EQ(value, 256);
    EXPECT_EQ(text(), L"256");
}

TEST_F(ValueEditor, IntegerTakesTheStepAndClampsOutsideValues)
{
    int32_t value = 7;
    DialogTools::IntValueSlider editor;
    // Ten steps over 0 to 10 make one step per unit; the two flags turn off doublings and live
    // reports.
    editor.init(10, &value, IDC_TRACK_X, IDC_VALUE_TEXT, 0, 10, false, false);
    editor.attach(dialog.hwnd);
    EXPECT_EQ(position(IDC_TRACK_X), 7);
    EXPECT_EQ(text(), L"7");

    // Not live, so the move itself reports nothing, yet the variable already holds the new 3.
    EXPECT_FALSE(drag(editor, IDC_TRACK_X, 3));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(release(editor, IDC_TRACK_X));

    value = 50;
    // The editor does not watch the variable, so a change from outside shows only after refresh.
    editor.refresh(dialog.hwnd);
    EXPECT_EQ(position(IDC_TRACK_X), 10);
    // The thumb stops at 10 while the text tells the variable's real value.
    EXPECT_EQ(text(), L"50");
    value = -5;
    editor.refresh(dialog.hwnd);
    EXPECT_EQ(position(IDC_TRACK_X), 0);
}

TEST_F(ValueEditor, TextsFollowTheDecimals)
{
    // The index is the number of decimals: 1.2346 becomes 1.235 with three. Four decimals give an
    // empty text, which must also replace the one left by the editor before.
    const wchar_t* singles[] = {L"1", L"1.2", L"1.23", L"1.235", L""};
    const wchar_t* pairs[] = {L"1 | 3", L"1.2 | 2.7", L"1.23 | 2.72", L"1.235 | 2.718", L""};
    const wchar_t* triples[] = {L"1 | 3 | 0", L"1.2 | 2.7 | 0.4", L"1.23 | 2.72 | 0.41", L"1.235 | 2.718 | 0.414", L""};
    for (int decimals = 0; decimals <= 4; ++decimals) {
        float single = 1.2346f;
        DialogTools::ValueSlider one;
        one.init(100, &single, IDC_TRACK_X, IDC_VALUE_TEXT, decimals, -5.0f, 5.0f, true);
        one.attach(dialog.hwnd);
        EXPECT_EQ(text(), singles[decimals]) << decimals;

        // The three editors share the text field and the first trackbar, so each text is checked
        // before the next editor attaches.
        vec2d pair(1.2346f, 2.7182f);
        DialogTools::Vec2ValueSlider two;
        two.init(100, {IDC_TRACK_X, IDC_TRACK_Y}, &pair, IDC_VALUE_TEXT, decimals, -5.0f, 5.0f, true);
        two.attach(dialog.hwnd);
        EXPECT_EQ(text(), pairs[decimals]) << decimals;

        vec3d triple(1.2346f, 2.7182f, 0.4142f);
        DialogTools::Vec3ValueSlider three;
        three.init(100, {IDC_TRACK_X, IDC_TRACK_Y, IDC_TRACK_Z}, &triple, IDC_VALUE_TEXT, decimals, -5.0f, 5.0f, true);
        three.attach(dialog.hwnd);
        EXPECT_EQ(text(), triples[decimals]) << decimals;
    }
}

TEST_F(ValueEditor, VectorTakesEveryComponentFromItsTrackbarOnAnyMove)
{
    vec3d value(0.257f, 0.5f, 0.75f);
    DialogTools::Vec3ValueSlider editor;
    editor.init(100, {IDC_TRACK_X, IDC_TRACK_Y, IDC_TRACK_Z}, &value, IDC_VALUE_TEXT, 2, 0.0f, 1.0f, false);
    editor.attach(dialog.hwnd);
    EXPECT_EQ(position(IDC_TRACK_X), 25);
    EXPECT_EQ(position(IDC_TRACK_Y), 50);
    EXPECT_EQ(position(IDC_TRACK_Z), 75);

    // Only the second thumb moves, but all three components are read from their trackbars: x falls
    // from 0.257 to its step 0.25 as well.
    EXPECT_FALSE(drag(editor, IDC_TRACK_Y, 80));
    EXPECT_FLOAT_EQ(value.x, 0.25f);
    EXPECT_FLOAT_EQ(value.y, 0.8f);
    EXPECT_FLOAT_EQ(value.z, 0.75f);
    EXPECT_EQ(text(), L"0.25 | 0.80 | 0.75");
    // The pending change belongs to the whole vector, so a release on a trackbar that did not move
    // reports it too.
    EXPECT_TRUE(release(editor, IDC_TRACK_Z));
}

} // namespace
