// Dialogs bound to their objects: modal and modeless, driven by messages.
#include "DialogTestIds.h"
#include "DialogTestTools.h"

#include "platform/DialogTools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Edits a number and a flag; OK takes the edited values, Cancel keeps the old ones.
class ValuesDialog : public ProbeDialog
{
public:
    // Deals with its own values first and then hands every message to the base, also the ones it
    // used.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_INITDIALOG) {
            // The cast keeps the bits and TRUE makes the call write them as a signed number, so
            // negative values show with their minus sign.
            SetDlgItemInt(window, IDC_NUMBER, static_cast<UINT>(number), TRUE);
            setCheck(IDC_FLAG, window, flag);
        } else if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
            int read = 0;
            getItemInt(IDC_NUMBER, read, window);
            number = read;
            flag = isChecked(IDC_FLAG, window);
        }
        // The base comes last because OK closes the dialog further down this path; by then the
        // controls could no longer be read.
        return ProbeDialog::dialogProc(window, message, wParam, lParam);
    }

    int number = 7;
    bool flag = false;
};

// One way to leave the dialog, with the values the object must hold afterwards.
struct ModalCase
{
    int button;
    int expectedNumber;
    bool expectedFlag;
};

class ModalDialog : public ::testing::TestWithParam<ModalCase> {};

TEST_P(ModalDialog, EndsWithItsButtonAndKeepsValuesOnlyOnOk)
{
    initCommonControls();
    ValuesDialog dialog;
    wchar_t shownText[16] = {};
    // Starts as the opposite of the expected value, so the check passes only if the queued action
    // really read the dialog.
    bool shownFlag = true;
    const int button = GetParam().button;
    // The modal open below blocks until the dialog ends, so the work is queued beforehand. The
    // first function tells when the dialog exists and the second reads and edits it. The third
    // ends it with -2, which equals neither button's id and so fails the result check.
    runWhenReady([&] { return dialog.hwnd != nullptr; },
                 [&] {
                     GetDlgItemTextW(dialog.hwnd, IDC_NUMBER, shownText, 16);
                     shownFlag = DialogTools::isChecked(IDC_FLAG, dialog.hwnd);
                     SetDlgItemTextW(dialog.hwnd, IDC_NUMBER, L"42");
                     DialogTools::setCheck(IDC_FLAG, dialog.hwnd, true);
                     // Posted and not sent, so the action returns before the button's handler
                     // starts to close the dialog.
                     PostMessageW(dialog.hwnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                 },
                 [&] { if (dialog.hwnd) EndDialog(dialog.hwnd, -2); });

    // Returns only after the dialog has ended, which keeps the locals captured by reference above
    // alive while they are used.
    const INT_PTR result = dialog.open(IDD_VALUES, nullptr, false);

    EXPECT_EQ(result, button);
    EXPECT_STREQ(shownText, L"7");
    EXPECT_FALSE(shownFlag);
    // Both cases type 42 into the dialog: OK takes it over, while Cancel leaves the initial 7.
    EXPECT_EQ(dialog.number, GetParam().expectedNumber);
    EXPECT_EQ(dialog.flag, GetParam().expectedFlag);
    EXPECT_EQ(dialog.hwnd, nullptr);
    EXPECT_EQ(dialog.modeless, 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ModalDialog,
                         ::testing::Values(ModalCase{IDOK, 42, true}, ModalCase{IDCANCEL, 7, false}));

TEST(ModelessDialog, OpeningTwiceKeepsOneWindowAndOkClosesIt)
{
    initCommonControls();
    ValuesDialog dialog;
    EXPECT_EQ(dialog.open(IDD_VALUES, nullptr, true), 0);
    HWND first = dialog.hwnd;
    ASSERT_TRUE(IsWindow(first));
    EXPECT_TRUE(IsWindowVisible(first));
    // The window's user data holds a Template pointer, so it is cast back to exactly that type
    // before comparing with the object.
    EXPECT_EQ(reinterpret_cast<Template*>(GetWindowLongPtrW(first, GWLP_USERDATA)), &dialog);

    // The object still has a window, so this call must neither create another nor initialise the
    // first again.
    EXPECT_EQ(dialog.open(IDD_VALUES, nullptr, true), 0);
    EXPECT_EQ(dialog.hwnd, first);
    EXPECT_EQ(dialog.initCount, 1);

    SetDlgItemTextW(first, IDC_NUMBER, L"-15");
    // Sent and not posted, so the values are taken and the window is gone when the call returns.
    SendMessageW(first, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(dialog.number, -15);
    EXPECT_EQ(dialog.hwnd, nullptr);
    EXPECT_FALSE(IsWindow(first));
}

TEST(ModelessDialog, DestroyedByOthersItReopens)
{
    initCommonControls();
    ValuesDialog dialog;
    dialog.open(IDD_VALUES, nullptr, true);
    HWND first = dialog.hwnd;
    ASSERT_TRUE(IsWindow(first));

    // Goes past close, so the object can learn of it only through the window's messages. A handle
    // left in place would make the next open believe that the dialog is still there.
    DestroyWindow(first);
    EXPECT_EQ(dialog.hwnd, nullptr);

    dialog.open(IDD_VALUES, nullptr, true);
    EXPECT_TRUE(IsWindow(dialog.hwnd));
    EXPECT_EQ(dialog.initCount, 2);
    dialog.close(0);
    EXPECT_EQ(dialog.hwnd, nullptr);
}

// The handlers of a closing dialog still reach their controls: the handle in WM_DESTROY, with
// the edit's text read through it, and a focused edit's EN_KILLFOCUS when the window manager
// sends one (another program taking the display's focus first means none comes); a close from
// WM_DESTROY does nothing more.
TEST(ModelessDialog, ItsHandlersReachTheControlsWhileCloseDestroysIt)
{
    initCommonControls();
    ProbeDialog dialog;
    // A marker that differs from an empty text: it tells a handler that never ran from one that
    // could no longer read the edit.
    std::wstring textAtFocusLoss = L"none";
    std::wstring textAtDestroy = L"none";
    HWND handleAtDestroy = nullptr;
    int destroys = 0;
    // Reads through the object's handle and not a saved one, so the text would come back empty if
    // close cleared the handle too early.
    auto editText = [&dialog] {
        wchar_t text[16] = {};
        GetDlgItemTextW(dialog.hwnd, IDC_NUMBER, text, 16);
        return std::wstring(text);
    };
    dialog.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message == WM_COMMAND && LOWORD(wParam) == IDC_NUMBER && HIWORD(wParam) == EN_KILLFOCUS) {
            textAtFocusLoss = editText();
        } else if (message == WM_DESTROY) {
            handleAtDestroy = dialog.hwnd;
            textAtDestroy = editText();
            ++destroys;
            // A nested close while the outer one is still destroying the window; a second
            // WM_DESTROY would raise the count above 1.
            dialog.close(0);
        }
        return 0;
    };
    dialog.open(IDD_VALUES, nullptr, true);
    // Kept for the comparisons after closing, when the object's own handle is null.
    const HWND shown = dialog.hwnd;
    ASSERT_TRUE(IsWindow(shown));
    SetDlgItemTextW(shown, IDC_NUMBER, L"42");
    SetFocus(GetDlgItem(shown, IDC_NUMBER));

    dialog.close(0);

    EXPECT_EQ(L"42", textAtDestroy);
    EXPECT_TRUE(textAtFocusLoss == L"none" || textAtFocusLoss == L"42") << "read at EN_KILLFOCUS: " << textAtFocusLoss;
    EXPECT_EQ(shown, handleAtDestroy);
    EXPECT_EQ(1, destroys);
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(nullptr, dialog.hwnd);
    // Closed, it opens again.
    dialog.open(IDD_VALUES, nullptr, true);
    EXPECT_TRUE(IsWindow(dialog.hwnd));
    dialog.close(0);
    EXPECT_EQ(nullptr, dialog.hwnd);
}

TEST(ModelessDialog, MissingResourceOpensNothing)
{
    ValuesDialog dialog;
    // A modeless open returns 0 on success too, so only the null handle shows that nothing was
    // opened.
    EXPECT_EQ(dialog.open(4321, nullptr, true), 0);
    EXPECT_EQ(dialog.hwnd, nullptr);
}

// A plain window backed by a Template answers through windowProc.
class PlainWindow : public Template
{
public:
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP + 1)
            return 1234 + static_cast<LRESULT>(wParam);
        // Messages the window does not answer itself must go on to the base.
        return Template::windowProc(window, message, wParam, lParam);
    }
};

TEST(TemplateWindow, CreationParameterReceivesTheWindowsMessages)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = Template::sharedWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TemplateWindowTest";
    ASSERT_NE(RegisterClassW(&windowClass), 0);

    PlainWindow object;
    // The last argument is the object; the shared procedure gets it with the creation messages and
    // binds it to the window, so the object has to outlive the window.
    HWND window = CreateWindowExW(0, L"TemplateWindowTest", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), &object);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(object.hwnd, window);
    // Only the override gives this answer: 1234 plus the 5 in wParam makes 1239.
    EXPECT_EQ(SendMessageW(window, WM_APP + 1, 5, 0), 1239);
    DestroyWindow(window);
    // Comes after DestroyWindow because a class cannot be unregistered while a window of it
    // exists.
    UnregisterClassW(L"TemplateWindowTest", GetModuleHandleW(nullptr));
}

} // namespace
