// The settings pages "Multimonitor" (the monitor the room covers, or all of them) and
// "Language" (the program's language, switched at once everywhere).
#include "shell/SettingsPages.h"

#include "shell/LanguageList.h"
#include "shell/QVMiniTutorial.h"
#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "shell/SettingsDialog.h"
#include "workspace/QVCamera.h"

#include "core/Language.h"
#include "platform/Multimonitor.h"

#include <string>
#include <wchar.h>

namespace SettingsPages {

namespace {

// Runs the two pages, each built round one combo box whose selected text, not its position, is the
// key. On the monitor page that text is compared with the translated all-monitors entry or looked
// up as a device name, and the result goes at once to the running program's display. On the
// language page the Language instance is switched first, and the dialog, its pages, the camera,
// the tutorial and the tray menu are refreshed after it. The stored form of the monitor choice
// keeps the untranslated word, so it outlasts a change of language.
const wchar_t allMonitorsWord[] = L"Multimonitor";

String comboText(HWND combo, LRESULT index)
{
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (length == CB_ERR)
        return String();
    // CB_GETLBTEXTLEN leaves out the terminating null but CB_GETLBTEXT writes it, hence one
    // element more.
    std::wstring text(size_t(length) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), LPARAM(&text[0]));
    return String(text.c_str());
}

// Gives an empty string when nothing is selected, which the callers treat as no choice.
String selectedComboText(HWND page, int id)
{
    HWND combo = GetDlgItem(page, id);
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? String() : comboText(combo, index);
}

// Takes formats with one or two integers; where the format uses only one, b is passed as 0 and
// ignored.
void setNumber(HWND page, int id, const wchar_t* format, int a, int b)
{
    wchar_t text[48];
    _snwprintf(text, 48, format, a, b);
    // _snwprintf writes no terminator when the result fills the buffer, so the last element is set
    // by hand.
    text[47] = 0;
    SetDlgItemTextW(page, id, text);
}

// ---- Multimonitor

void setMonitorTexts(HWND page)
{
    setText(page, 1152, L"Device");
    setText(page, 1145, L"Info");
    setText(page, 1148, L"Primary");
    SetDlgItemTextW(page, 1149, Quorvel::getText(L"Resolution").concatText(L":").getText());
    setText(page, 1150, L"ColorDepth");
}

// Has a side effect beyond the texts: the selected monitor becomes the display. As fillMonitors
// ends by triggering it, filling the page applies the selection too.
void showMonitor(HWND page)
{
    const String chosen = selectedComboText(page, monitorList);
    // No selection, for instance when the stored device is not in the list: the fields are cleared
    // and the display stays as it is.
    if (chosen.isEmpty()) {
        for (int id : {int(monitorPrimary), int(monitorSize), int(monitorDepth)})
            SetDlgItemTextW(page, id, L"");
        return;
    }
    if (stringsEqual(chosen, Quorvel::getText(allMonitorsWord))) {
        SetDlgItemTextW(page, monitorPrimary, L"");
        // The virtual screen is the rectangle round all monitors: two of 1920 by 1080 side by side
        // show as 3840X1080.
        setNumber(page, monitorSize, L"%iX%i", GetSystemMetrics(SM_CXVIRTUALSCREEN),
                  GetSystemMetrics(SM_CYVIRTUALSCREEN));
        // Without a window GetDC gets null and returns the context of the screen, so a colour
        // depth can still be read.
        HWND window = quorvel ? quorvel->getWindow() : nullptr;
        HDC context = GetDC(window);
        setNumber(page, monitorDepth, L"%i Bit", context ? GetDeviceCaps(context, BITSPIXEL) : 0, 0);
        if (context)
            ReleaseDC(window, context);
        // Null stands for all monitors here; a single one is passed by address further down.
        if (quorvel)
            quorvel->selectDisplay(nullptr);
        return;
    }
    WinShell::Multimonitor& monitors = WinShell::Multimonitor::instance();
    const WinShell::Multimonitor::Monitor& monitor = monitors.findByDeviceName(chosen);
    // A name that is not found leaves the fields and the display untouched.
    if (monitor.isEmpty())
        return;
    setText(page, monitorPrimary, monitor.primary ? L"Yes" : L"No");
    // The right and bottom edges lie just outside the rectangle, so the difference is the size:
    // left 1920 and right 3840 give 1920.
    setNumber(page, monitorSize, L"%iX%i", int(monitor.monitorRect.right - monitor.monitorRect.left),
              int(monitor.monitorRect.bottom - monitor.monitorRect.top));
    setNumber(page, monitorDepth, L"%i Bit", monitor.bitsPerPixel, 0);
    if (quorvel)
        quorvel->selectDisplay(&monitor);
}

void fillMonitors(HWND page)
{
    Quorvel::refreshMonitors();
    WinShell::Multimonitor& monitors = WinShell::Multimonitor::instance();
    HWND combo = GetDlgItem(page, monitorList);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // The stored value is either a device name or the untranslated word, so it is compared with
    // both kinds of entry below.
    const String& stored = settings->getDisplayDevice();
    for (int i = 0; i < monitors.getCount(); ++i) {
        const WinShell::Multimonitor::Monitor* monitor = monitors.monitors.at(i);
        if (!monitor)
            continue;
        // The position comes from the combo box and not from i: null monitors are skipped, and a
        // sorted list would place the entry elsewhere.
        const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(monitor->deviceName));
        if (index != CB_ERR && wcscmp(monitor->deviceName, stored.getText()) == 0)
            SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
    }
    if (monitors.hasSeveral()) {
        const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(Quorvel::getText(allMonitorsWord).getText()));
        if (index != CB_ERR && stringsEqual(stored, String(allMonitorsWord)))
            SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the page sends itself one; monitorProc then calls
    // showMonitor.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(monitorList, CBN_SELCHANGE), LPARAM(combo));
    setMonitorTexts(page);
}

// ---- Language

void fillLanguages(HWND page)
{
    HWND combo = GetDlgItem(page, languageList);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const Language* language = Language::instance();
    // The index in this list is the language's number, as the comparison with getCurrent below
    // relies on.
    const std::vector<String> names = LanguageList::ownNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // Languages that share a name get one entry. The search from -1 covers the whole list and
        // ignores case.
        if (names[i].isEmpty() || SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(names[i].getText())) != CB_ERR)
            continue;
        const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(names[i].getText()));
        if (index != CB_ERR && language && int(i) == language->getCurrent())
            SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
    }
    // The current language shares its name with an earlier one: that name shows.
    if (language && SendMessageW(combo, CB_GETCURSEL, 0, 0) == CB_ERR && language->getCurrent() >= 0 &&
        size_t(language->getCurrent()) < names.size())
        SendMessageW(combo, CB_SELECTSTRING, WPARAM(-1), LPARAM(names[size_t(language->getCurrent())].getText()));
    setText(page, 1108, L"LanguageGroup");
}

void switchLanguage(HWND page)
{
    Language* language = Language::instance();
    // The language is found by its name, since skipped empty and repeated names make list
    // positions differ from language numbers.
    const int chosen = LanguageList::findByOwnName(selectedComboText(page, languageList));
    if (!language || chosen < 0)
        return;
    // Must come before the refreshes below, which would otherwise run with the old language still
    // selected.
    language->select(chosen);
    settings->relabelDialog();
    settings->placePages();
    if (settings->dialogFrame)
        for (int i = 0; i < SettingsDialog::pageKindCount; ++i)
            if (HWND other = settings->dialogFrame->page(i))
                SendMessageW(other, messageRelabel, 0, 0);
    InvalidateRect(page, nullptr, TRUE);
    if (quorvel) {
        if (quorvel->camera)
            quorvel->camera->relabelSlots();
        if (quorvel->tutorial)
            quorvel->tutorial->refreshTexts();
        quorvel->buildTrayMenu();
        quorvel->wake();
    }
}

} // namespace

// Turns the translated entry back into the fixed word, which fillMonitors can recognise in
// whatever language is current later.
String monitorChoice(HWND page)
{
    const String chosen = selectedComboText(page, monitorList);
    if (!chosen.isEmpty() && stringsEqual(chosen, Quorvel::getText(allMonitorsWord)))
        return String(allMonitorsWord);
    return chosen;
}

INT_PTR CALLBACK monitorProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        fillMonitors(page);
        return TRUE;
    case messageRelabel:
        // The whole list is filled again because the all-monitors entry is translated text, and
        // showMonitor compares it with the current language's word.
        fillMonitors(page);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == monitorList && HIWORD(wParam) == CBN_SELCHANGE)
            showMonitor(page);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK languageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        fillLanguages(page);
        return TRUE;
    case messageRelabel:
        // Only the group's caption changes; the list is left alone, so the entry just chosen stays
        // selected.
        setText(page, 1108, L"LanguageGroup");
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == languageList && HIWORD(wParam) == CBN_SELCHANGE)
            switchLanguage(page);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace SettingsPages
