// The update dialog: texts, the installation on the first timer tick and the countdown.
#include "Update.h"

#include "UpdateResources.h"

#include "core/CrashTrace.h"
#include "core/Language.h"

#include <commctrl.h>
#include <mmsystem.h>

// Shows the update dialog and runs the installation from its timer. dialogProc finds the Update
// object in the window's user data and hands messages to onInitDialog, onTimer and onCancel. The
// first tick in waiting mode runs the whole of install on the dialog's thread, with DialogStatus
// carrying its keys to the status line. install leaves the mode at finished, after which further
// ticks count down and close the dialog.
TRACE_FILE(L"update/UpdateDialog.cpp");

namespace
{
    const UINT_PTR timerId = 1;
    const UINT timerPeriod = 50;
    // One less than 6000, so the label starts at 5 (5999 / 1000) and the dialog closes about five
    // seconds later.
    const int32_t countdownLength = 5999;
}

// Shows each status in the dialog's status line at once.
class Update::DialogStatus final : public Update::StatusInterface
{
public:
    explicit DialogStatus(Update& update) : update(update) {}
    void onStatus(const wchar_t* key) override { update.setStatusText(key); }

private:
    Update& update;
};

// Falls back to the key itself when there is no store or no text for it, so the dialog still shows
// something readable.
String Update::text(const wchar_t* key)
{
    Language* store = Language::instance();
    if (!store)
        return String(key);
    const String* value = store->getText(nullptr, -1, String(key), false);
    return value ? *value : String(key);
}

// Does nothing while no dialog is open.
void Update::setStatusText(const wchar_t* key)
{
    if (!dialog)
        return;
    SetDlgItemTextW(dialog, IDC_STATUS, text(key).getText());
    // The installation holds the dialog's thread; paint the line now.
    UpdateWindow(GetDlgItem(dialog, IDC_STATUS));
}

INT_PTR Update::runDialog(HINSTANCE instance)
{
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_UPDATE), nullptr, dialogProc, LPARAM(this));
}

INT_PTR CALLBACK Update::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer, hence the checks
    // on update below.
    Update* update = reinterpret_cast<Update*>(GetWindowLongPtrW(window, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        update = reinterpret_cast<Update*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, LONG_PTR(update));
        update->onInitDialog(window);
        return TRUE;
    case WM_TIMER:
        if (update && wParam == timerId)
            update->onTimer();
        return TRUE;
    case WM_COMMAND:
        // Escape and the window's close box arrive as IDCANCEL too, so they clean up like the
        // button.
        if (update && LOWORD(wParam) == IDCANCEL)
            update->onCancel();
        return TRUE;
    case WM_DESTROY:
        if (update) {
            KillTimer(window, timerId);
            if (update->labelFont)
                DeleteObject(update->labelFont);
            update->labelFont = nullptr;
            // From here on setStatusText finds no window and returns at once.
            update->dialog = nullptr;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void Update::onInitDialog(HWND window)
{
    TRACE_HERE();
    dialog = window;
    RECT rect;
    GetWindowRect(window, &rect);
    // Centres the dialog on the primary screen: a 400 pixel wide dialog on a 1920 pixel screen
    // gets x = 760. SWP_NOSIZE makes the two zero sizes irrelevant.
    SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    String title = text(L"SoftwareUpdate");
    String name;
    name.format(L" (%s)", commandLine.displayName.getText());
    SetWindowTextW(window, title.concatString(name).getText());
    SetDlgItemTextW(window, IDC_AVAILABLE_LABEL, text(L"AvailableVersion").getText());
    SetDlgItemTextW(window, IDC_AVAILABLE_VALUE, commandLine.availableVersion.getText());
    SetDlgItemTextW(window, IDC_INSTALLED_LABEL, text(L"InstalledVersion").getText());
    SetDlgItemTextW(window, IDC_INSTALLED_VALUE, commandLine.installedVersion.getText());
    SetDlgItemTextW(window, IDC_STATUS, L"");
    SetDlgItemTextW(window, IDC_START, text(L"StartUpdate").getText());
    SetDlgItemTextW(window, IDCANCEL, text(L"Cancel").getText());
    SendDlgItemMessageW(window, IDC_PROGRESS, PBM_SETPOS, 0, 0);
    HDC context = GetDC(window);
    // Converts 7 points to pixels: at 96 dpi 7 * 96 / 72 rounds to 9. The minus sign asks for
    // character height instead of cell height.
    int height = -MulDiv(7, GetDeviceCaps(context, LOGPIXELSY), 72);
    ReleaseDC(window, context);
    // Kept in labelFont because the control does not own its font; WM_DESTROY deletes it. If
    // creation fails, the label keeps the dialog's font.
    labelFont = CreateFontW(height, 0, 0, 0, 600, FALSE, FALSE, FALSE, 0, OUT_TT_PRECIS, 0, 0, FIXED_PITCH,
                            L"MS Shell Dlg");
    if (labelFont)
        SendDlgItemMessageW(window, IDC_AVAILABLE_LABEL, WM_SETFONT, WPARAM(labelFont), FALSE);
    // Ticks come through the message loop, so the installation cannot start before this method has
    // returned.
    SetTimer(window, timerId, timerPeriod, nullptr);
    // install sends no status when it begins to wait, so this text has to be set beforehand and
    // stays during the wait.
    if (mode == ModeWaiting) {
        SetDlgItemTextW(window, IDC_STATUS, text(L"WaitForSoftware").getText());
        EnableWindow(GetDlgItem(window, IDC_START), FALSE);
    }
}

// While install runs, this thread handles no clicks from the dialog's loop, so Cancel works before
// the first tick or after the installation. The countdown follows a failed installation too.
void Update::onTimer()
{
    if (mode == ModeWaiting) {
        DialogStatus status(*this);
        install(status);
        return;
    }
    if (mode != ModeFinished)
        return;
    int32_t now = int32_t(timeGetTime());
    if (countdownEnd == -1)
        countdownEnd = now + countdownLength;
    // Signed difference: survives the wrap of the clock.
    int32_t left = countdownEnd - now;
    // With 4900 ms left the label shows 4; below 1000 ms the dialog closes, so 0 is never shown.
    if (left < 1000) {
        EndDialog(dialog, 1);
        return;
    }
    String label;
    label.format(L"%s (%i)", text(L"Close").getText(), int(left / 1000));
    // The Cancel button becomes Close but keeps its id, so pressing it still goes through onCancel
    // and gives the result 2.
    SetDlgItemTextW(dialog, IDCANCEL, label.getText());
}

void Update::onCancel()
{
    TRACE_HERE();
    removeUpdateFiles();
    EndDialog(dialog, 2);
}
