// The current-design dialog: the name checked (free, a single file name), the current look
// written as a theme file, the "Send Design" dialog opened for it and the Themes page refreshed.
#include "shell/CurrentDesign.h"

#include "shell/Design.h"
#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "shell/SettingsDialog.h"
#include "shell/SettingsPages.h"
#include "shell/Theme.h"

#include "core/CrashTrace.h"

#include <memory>
#include <vector>

// Asks for a name in a modeless dialog and saves the present look as a theme file under it. The
// one global object serves the window: show() creates it, WM_INITDIALOG records its handle, and OK
// hands the field's text to accept(). That method checks the name, writes the file, opens the
// upload dialog and refreshes the settings page, in that order; only its true result closes this
// dialog. closeDialog() and WM_DESTROY clear the handle, so a later show() makes a new window.
TRACE_FILE(L"shell/CurrentDesign.cpp");

CurrentDesign currentDesign;

namespace {

const int themesPage = 7;

void centreOnScreen(HWND window)
{
    RECT box, area;
    if (!GetWindowRect(window, &box) || !SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        return;
    const int width = box.right - box.left, height = box.bottom - box.top;
    // Centres in the work area, which leaves out the taskbar: a window 400 wide in an area from 0
    // to 1920 gets left edge 760. SWP_NOSIZE makes the two size zeros count for nothing.
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

void CurrentDesign::show()
{
    TRACE_HERE();
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    hwnd = nullptr;
    CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialogId), quorvel ? quorvel->getWindow() : nullptr,
                       dialogProc, 0);
    // The result of the creation call is not needed: WM_INITDIALOG has set hwnd before it returns,
    // and after a failure hwnd is still null.
    if (hwnd)
        ShowWindow(hwnd, SW_SHOW);
}

void CurrentDesign::closeDialog()
{
    HWND window = hwnd;
    // Cleared before DestroyWindow, because WM_DESTROY arrives inside that call and should find
    // the handle already given up.
    hwnd = nullptr;
    if (window && IsWindow(window))
        DestroyWindow(window);
}

bool CurrentDesign::accept(const String& name)
{
    if (name.isEmpty() || !settings)
        return false;
    const String path = Theme::pathForName(name);
    // A name in use (also a file of another case) or the built-in theme's shown name.
    const bool taken = settings->findTheme(name) || stringsEqual(name, Quorvel::getText(L"ThemeDefault")) ||
                       (!path.isEmpty() && GetFileAttributesW(path.getText()) != INVALID_FILE_ATTRIBUTES);
    // This comes before the empty-path test, so the built-in theme's shown name gets the "exists"
    // message even if it gives no path.
    if (taken) {
        SettingsPages::messageBoxFormatted(hwnd, L"ThemeNameExist", L"ThemeNameExistTitle", name, MB_ICONINFORMATION);
        return false;
    }
    if (path.isEmpty()) {
        SettingsPages::messageBoxFormatted(hwnd, L"ThemeInvalidName", L"ThemeInvalidNameTitle", name,
                                           MB_ICONINFORMATION);
        return false;
    }
    std::unique_ptr<Theme> theme(Theme::fromFile(path));
    if (!theme)
        return false;
    // The path was found free above, so the theme's values come from this copy, and writeFile then
    // creates the file.
    theme->copyValues(settings->getCurrentTheme());
    if (!theme->writeFile()) {
        SettingsPages::messageBoxFormatted(hwnd, L"ThemeWriteFailed", L"ThemeWriteFailedTitle", name, MB_ICONERROR);
        return false;
    }
    // Opened only after the write, since the upload dialog reads the theme file for its size and
    // its transfer.
    design.show(Theme::pathForName(theme->getDisplayName()));
    // Acts like a click on the page's refresh button; with no settings dialog or no such page
    // there is nothing to refresh.
    if (settings->dialogFrame)
        if (HWND page = settings->dialogFrame->page(themesPage))
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(refreshCommand, BN_CLICKED), 0);
    return true;
}

INT_PTR CALLBACK CurrentDesign::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        currentDesign.hwnd = window;
        centreOnScreen(window);
        SetWindowTextW(window, Quorvel::getText(L"SendCurrentDesign").getText());
        SetDlgItemTextW(window, IDCANCEL, Quorvel::getText(L"Cancel").getText());
        SetDlgItemTextW(window, IDOK, Quorvel::getText(L"OK").getText());
        SetDlgItemTextW(window, nameLabel, Quorvel::getText(L"DesignName2").getText());
        SetDlgItemTextW(window, nameField, Quorvel::getText(L"Unnamed").getText());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == nameField) {
            // Runs on each notification from the field, so OK is disabled as soon as the name is
            // empty.
            EnableWindow(GetDlgItem(window, IDOK), GetWindowTextLengthW(GetDlgItem(window, nameField)) > 0);
            return TRUE;
        }
        if (LOWORD(wParam) == IDOK) {
            // One unit more than nameLength for the end mark, which the count given to
            // GetDlgItemTextW includes.
            std::vector<wchar_t> text(size_t(nameLength) + 1, L'\0');
            GetDlgItemTextW(window, nameField, text.data(), nameLength + 1);
            // After a refusal the dialog stays with its text, so the user can change the name and
            // try again.
            if (currentDesign.accept(String(text.data())))
                currentDesign.closeDialog();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            currentDesign.closeDialog();
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        if (currentDesign.hwnd == window)
            currentDesign.hwnd = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
