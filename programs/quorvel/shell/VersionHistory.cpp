// The version history dialog over the language pack's release notes.
#include "shell/VersionHistory.h"

#include "shell/Quorvel.h"

#include "core/CrashTrace.h"
#include "core/Language.h"

#include <wchar.h>

// Shows release notes that are looked up by key in the language pack. openLink creates the dialog,
// whose WM_INITDIALOG stores the window handle and fills both lists; picking another row then
// refills the notes alone. The static dialogProc reaches its state through the one global object,
// so there is one dialog at a time. hwnd is the shared state: the fill methods send to it, and
// null means closed.
TRACE_FILE(L"shell/VersionHistory.cpp");

VersionHistory versionHistory;

VersionHistory::VersionHistory() : hwnd(nullptr) {}

VersionHistory::~VersionHistory()
{
    close();
}

BOOL VersionHistory::openLink()
{
    TRACE_HERE();
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return TRUE;
    }
    hwnd = nullptr;
    const HWND owner = quorvel ? quorvel->getWindow() : nullptr;
    // WM_INITDIALOG stores hwnd while this call runs, so the test below looks at hwnd in place of
    // the return value.
    CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialogId), owner, dialogProc, 0);
    if (!hwnd)
        return FALSE;
    ShowWindow(hwnd, SW_SHOW);
    return TRUE;
}

void VersionHistory::close()
{
    HWND window = hwnd;
    // Cleared before DestroyWindow, so messages sent during the destruction already find the
    // dialog closed.
    hwnd = nullptr;
    if (window && IsWindow(window))
        DestroyWindow(window);
}

int VersionHistory::releaseCount()
{
    const String text = Quorvel::getText(L"VersionCount");
    const wchar_t* start = text.getText();
    wchar_t* end = nullptr;
    const long count = wcstol(start, &end, 10);
    // Only a whole decimal number counts; releases are named with two digits.
    if (end == start || *end != 0 || count < 0 || count > 99)
        return 0;
    return int(count);
}

void VersionHistory::fillReleases()
{
    const int count = releaseCount();
    String name;
    for (int release = 1; release <= count; ++release) {
        name.format(L"Version_%02i", release);
        // Inserting at index 0 turns the order round: with a count of 3 the rows read 3, 2, 1.
        SendDlgItemMessageW(hwnd, releasesList, LB_INSERTSTRING, 0,
                            LPARAM(Quorvel::getText(name.getText()).getText()));
        if (release == count) {
            SendDlgItemMessageW(hwnd, releasesList, LB_SELECTSTRING, WPARAM(-1),
                                LPARAM(Quorvel::getText(name.getText()).getText()));
            // A selection made by message sends no LBN_SELCHANGE, so the notes are filled here
            // directly.
            showRelease(count);
        }
    }
}

void VersionHistory::showRelease(int release)
{
    SendDlgItemMessageW(hwnd, notesList, LB_RESETCONTENT, 0, 0);
    String key;
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        key.format(L"Version_%02i_%c", release, letter);
        const String note = Quorvel::getText(key.getText());
        if (wcscmp(note.getText(), Language::missingText().getText()) == 0)
            break;
        const wchar_t* text = note.getText();
        // Other first letters are skipped without ending the loop. The first two characters are
        // cut off below: "L:Fix" becomes "- Fix".
        if ((text[0] != L'L' && text[0] != L'S') || note.getLength() < 2)
            continue;
        const String line = String(L"- ").concatText(text + 2);
        SendDlgItemMessageW(hwnd, notesList, LB_ADDSTRING, 0, LPARAM(line.getText()));
    }
}

INT_PTR CALLBACK VersionHistory::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    VersionHistory& self = versionHistory;
    switch (message) {
    case WM_INITDIALOG:
        self.hwnd = window;
        DialogTools::centreOver(GetDesktopWindow(), window);
        SetWindowTextW(window, Quorvel::getText(L"VersionHistory").getText());
        self.fillReleases();
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            self.close();
            return 1;
        }
        if (LOWORD(wParam) == releasesList && HIWORD(wParam) == LBN_SELCHANGE) {
            const LRESULT selected = SendDlgItemMessageW(window, releasesList, LB_GETCURSEL, 0, 0);
            // Row 0 is the newest: with 12 releases row 0 gives 12 and row 11 gives 1.
            if (selected != LB_ERR)
                self.showRelease(releaseCount() - int(selected));
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}
