// The wallpaper frame's properties dialog: page "General" (the picture, desktop mode, the
// fly-to option and the window's global waiting options) and page "Cycle" (the folder, its
// file count and the waiting time).
#include "functions/WallpaperInstance.h"

#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "functions/FunctionHost.h"
#include "resources/WallpaperResources.h"

#include <commctrl.h>
#include <shlobj.h>

// Shows and edits a wallpaper frame's picture, folder, cycling and waiting options in a dialog
// with two tab pages. dialogProc adds the pages on WM_INITDIALOG and hands each the frame's
// pointer, with which pageProc passes control messages on to pageCommand. A change acts at once on
// the frame or on globalSettings, and where other controls depend on it refreshDialog writes the
// state back into both pages. While it does so, filling is set, so that the edit fields' own
// change messages are not taken for typing. Settings are saved when the dialog is closed by OK or
// Cancel.
typedef DecoManager::Functions::Wallpaper::Instance FrameInstance;

namespace {

const UINT languageChanged = WM_USER + 20;
const int helpPoints = 11;
const int minSeconds = 1;
const int maxSeconds = 999;

// The suffix goes behind the translated text, so labels can add a colon without a language key of
// their own.
void setItemText(HWND page, int id, const wchar_t* key, const wchar_t* suffix = L"")
{
    SetDlgItemTextW(page, id, LanguageManager::getText(key).concatText(suffix).getText());
}

// 0 becomes 1 and 1500 becomes 999; values from 1 to 999 stay as they are.
int clampSeconds(int value)
{
    return value < minSeconds ? minSeconds : (value > maxSeconds ? maxSeconds : value);
}

// The non-folder items of a folder.
class FileCounter : public ShellFolder::EnumMethod
{
public:
    // Nothing to do for an item: fillCycle uses only the number that count returns.
    void onItem(ItemIDList&, void*) override {}
};

} // namespace

void FrameInstance::openDialog(Window* window)
{
    // A dialog that is already open is brought to the front and keeps the dialogWindow it was
    // opened with.
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    dialogWindow = window;
    DecorationWindow* owner = DecorationWindow::get(window);
    open(IDD_WALLPAPER, owner ? owner->getOwnerHandle() : nullptr, true);
}

// Runs once the pages are added and again on a language change. The pageCount tests keep it off
// pages that were not made. Both pages use the ids of the search button and the seconds label, so
// texts are set through the page's handle and not the dialog's.
void FrameInstance::setTexts()
{
    setItemText(hwnd, IDOK, L"OK");
    setItemText(hwnd, IDC_WALLPAPER_HELP, L"Help");
    SetWindowTextW(hwnd, LanguageManager::getText(L"Wallpaper").getText());
    if (pageCount >= 2) {
        setPageTitle(0, LanguageManager::getText(L"General").getText());
        setPageTitle(1, LanguageManager::getText(L"Cycle").getText());
    }
    if (pageCount >= 1) {
        HWND page = pages[0];
        setItemText(page, IDC_WALLPAPER_NAME_LABEL, L"Name", L":");
        setItemText(page, IDC_WALLPAPER_SEARCH, L"Search");
        setItemText(page, IDC_WALLPAPER_DESKTOP, L"DefDeskBack");
        setItemText(page, IDC_WALLPAPER_FLYTO, L"FlyAutom");
        setItemText(page, IDC_WALLPAPER_WAIT_IDLE, L"WaitingTime");
        setItemText(page, IDC_WALLPAPER_SECONDS_LABEL, L"SecondsShort");
        setItemText(page, IDC_WALLPAPER_SPACE_KEY, L"ActivateKeystroke");
    }
    if (pageCount >= 2) {
        HWND page = pages[1];
        setItemText(page, IDC_WALLPAPER_ACTIVATE_LABEL, L"Activate", L":");
        setItemText(page, IDC_WALLPAPER_FOLDER_LABEL, L"Folder", L":");
        setItemText(page, IDC_WALLPAPER_SEARCH, L"Search");
        setItemText(page, IDC_WALLPAPER_COUNT_LABEL, L"FileCount");
        setItemText(page, IDC_WALLPAPER_WAIT_LABEL, L"Wait", L":");
        setItemText(page, IDC_WALLPAPER_SECONDS_LABEL, L"SecondsShort");
    }
}

void FrameInstance::fillGeneral(HWND page)
{
    SetDlgItemTextW(page, IDC_WALLPAPER_NAME, current.getName().getText());
    const bool waitOnIdle = globalSettings && globalSettings->wallpaperOnIdle;
    // Without global settings the field shows 30 seconds and both waiting boxes are unchecked.
    SetDlgItemInt(page, IDC_WALLPAPER_SECONDS, UINT(clampSeconds(globalSettings ? globalSettings->wallpaperIdleSeconds : 30)),
                  FALSE);
    CheckDlgButton(page, IDC_WALLPAPER_WAIT_IDLE, waitOnIdle ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_WALLPAPER_SPACE_KEY,
                   globalSettings && globalSettings->wallpaperOnSpaceKey ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_WALLPAPER_DESKTOP, desktopMode ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_WALLPAPER_FLYTO, flyTo ? BST_CHECKED : BST_UNCHECKED);
    // The box can only switch desktop mode on: while the mode is active it is disabled, and
    // choosing a picture file is this dialog's way out of it.
    EnableWindow(GetDlgItem(page, IDC_WALLPAPER_DESKTOP), !desktopMode);
    EnableWindow(GetDlgItem(page, IDC_WALLPAPER_WAIT_IDLE), flyTo != 0);
    EnableWindow(GetDlgItem(page, IDC_WALLPAPER_SPACE_KEY), flyTo != 0);
    // The seconds matter only when the frame flies to the view and does so on idle, so both
    // options must be on.
    for (int id : {IDC_WALLPAPER_SECONDS, IDC_WALLPAPER_SECONDS_SCROLL, IDC_WALLPAPER_SECONDS_LABEL})
        EnableWindow(GetDlgItem(page, id), flyTo && waitOnIdle);
}

void FrameInstance::fillCycle(HWND page)
{
    SetDlgItemTextW(page, IDC_WALLPAPER_FOLDER, current.getFolderName().getText());
    FileCounter counter;
    // An unbound folder counts as 0 files. Otherwise the folder is counted again at each refresh,
    // so the number follows its present content.
    const int files = current.folder.isEmpty() ? 0 : current.folder.count(SHCONTF_NONFOLDERS, &counter);
    wchar_t count[16];
    swprintf(count, 16, L"%i", files);
    SetDlgItemTextW(page, IDC_WALLPAPER_COUNT, count);
    CheckDlgButton(page, IDC_WALLPAPER_CYCLING, cycling ? BST_CHECKED : BST_UNCHECKED);
    // Whole seconds only: 2500 ms shows as 2, and 400 ms gives 0, which is raised to 1.
    SetDlgItemInt(page, IDC_WALLPAPER_SECONDS, UINT(clampSeconds(waitMs / 1000)), FALSE);
}

void FrameInstance::refreshDialog()
{
    if (!hwnd || !IsWindow(hwnd))
        return;
    // Setting the seconds sends EN_CHANGE at once, and pageCommand skips it while filling is set.
    // Without the flag, a waitMs of 2500 shown as 2 would be written back as 2000 just by
    // refreshing.
    filling = 1;
    if (pageCount >= 1)
        fillGeneral(pages[0]);
    if (pageCount >= 2)
        fillCycle(pages[1]);
    filling = 0;
}

// The global options and the room are saved separately; whichever is missing is skipped.
void FrameInstance::saveSettings()
{
    if (globalSettings)
        globalSettings->save();
    if (DecorationRoom* room = DecorationRoom::get(decoration ? decoration->getRoom() : nullptr))
        room->saveRoomSettings();
}

// Desktop mode is left before the picture is shown, and the refresh at the end then brings the
// page's boxes in line with the new state.
void FrameInstance::choosePicture(const String& path)
{
    if (desktopMode)
        setDesktopMode(false);
    showPicture(path);
    refreshDialog();
}

void FrameInstance::chooseFolder(const ItemIDList& folder)
{
    // The worker must not read current or nextItem meanwhile.
    const bool restart = isWorking();
    stopWorker();
    // The picture on show stays; only its successor and the folder change. In a folder with a, b
    // and c, showing b makes c the next one, and showing c, or a picture from elsewhere, makes it
    // a.
    nextItem = Wallpaper::findNextPicture(folder, current.fullList);
    current.setFolder(folder);
    // A worker that was not running before is not started by a change of folder.
    if (restart)
        startWorker();
    refreshDialog();
}

INT_PTR FrameInstance::pageCommand(HWND page, int id, int code)
{
    // Both pages have a seconds field and a search button under the same ids, so the page decides
    // which setting is meant.
    const bool general = pageCount >= 1 && page == pages[0];
    switch (id) {
    case IDC_WALLPAPER_SECONDS: {
        if (code != EN_CHANGE || filling)
            return TRUE;
        BOOL valid = FALSE;
        // An emptied field reads as 0 and would be clamped to 1, but valid is then false and the
        // old value is kept. Typing 45 on the cycle page stores 45000 ms.
        const int seconds = clampSeconds(int(GetDlgItemInt(page, id, &valid, FALSE)));
        if (!valid)
            return TRUE;
        if (general) {
            if (globalSettings)
                globalSettings->wallpaperIdleSeconds = seconds;
        } else {
            waitMs = seconds * 1000;
        }
        return TRUE;
    }
    case IDC_WALLPAPER_WAIT_IDLE:
        if (globalSettings)
            globalSettings->wallpaperOnIdle = IsDlgButtonChecked(page, id) == BST_CHECKED;
        // The seconds controls are enabled or disabled by this option, so the pages are filled
        // again; the space key below has no such dependents.
        refreshDialog();
        return TRUE;
    case IDC_WALLPAPER_SPACE_KEY:
        if (globalSettings)
            globalSettings->wallpaperOnSpaceKey = IsDlgButtonChecked(page, id) == BST_CHECKED;
        return TRUE;
    case IDC_WALLPAPER_FLYTO:
        setFlyTo(IsDlgButtonChecked(page, id) == BST_CHECKED);
        refreshDialog();
        return TRUE;
    case IDC_WALLPAPER_DESKTOP:
        setDesktopMode(IsDlgButtonChecked(page, id) == BST_CHECKED);
        refreshDialog();
        return TRUE;
    case IDC_WALLPAPER_CYCLING:
        setCycling(IsDlgButtonChecked(page, id) == BST_CHECKED);
        refreshDialog();
        return TRUE;
    case IDC_WALLPAPER_SEARCH:
        if (general) {
            String path;
            const String folder = current.getFolderPath();
            // Unless a file was picked, neither the picture nor desktop mode changes.
            if (askOpenFile(folder.getText(), path, hwnd, 0, Wallpaper::getFileFilter()))
                choosePicture(path);
        } else {
            ItemIDList chosen;
            wchar_t name[MAX_PATH] = L"", parsing[MAX_PATH] = L"";
            if (chosen.browseForFolder(hwnd, LanguageManager::getText(L"Folder"), name, parsing, &current.folderList))
                chooseFolder(chosen);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK FrameInstance::pageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // lParam is the frame that dialogProc gave to addPage. Messages arriving before this point
        // find a null pointer and are left to default handling.
        SetWindowLongPtrW(page, GWLP_USERDATA, lParam);
        return TRUE;
    }
    FrameInstance* frame = reinterpret_cast<FrameInstance*>(GetWindowLongPtrW(page, GWLP_USERDATA));
    if (!frame)
        return FALSE;
    if (message == WM_COMMAND)
        return frame->pageCommand(page, LOWORD(wParam), HIWORD(wParam));
    if (message == WM_VSCROLL && GetDlgCtrlID(HWND(lParam)) == IDC_WALLPAPER_SECONDS_SCROLL) {
        // The upper arrow raises the value and the lower one reduces it; other scroll codes change
        // nothing.
        const int step = LOWORD(wParam) == SB_LINEUP ? 1 : (LOWORD(wParam) == SB_LINEDOWN ? -1 : 0);
        if (step) {
            const int seconds = clampSeconds(int(GetDlgItemInt(page, IDC_WALLPAPER_SECONDS, nullptr, FALSE)) + step);
            // Only the field is written here. filling is 0 at this point, so the resulting
            // EN_CHANGE makes pageCommand store the value. At 999 a further step up stays at 999.
            SetDlgItemInt(page, IDC_WALLPAPER_SECONDS, UINT(seconds), FALSE);
        }
        return TRUE;
    }
    return FALSE;
}

INT_PTR FrameInstance::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // The order matters: the pages must exist before their scroll ranges, texts and values can be
    // set.
    case WM_INITDIALOG: {
        setFontSize(hwnd, IDC_WALLPAPER_HELP, helpPoints);
        const String manual = FunctionHost::instance->webPage(L"/page-manual.php");
        HyperLink::attachItem(IDC_WALLPAPER_HELP, hwnd, helpLink, manual.getText());
        addPage(LanguageManager::getText(L"General").getText(), IDD_WALLPAPER_GENERAL, pageProc, LPARAM(this));
        addPage(LanguageManager::getText(L"Cycle").getText(), IDD_WALLPAPER_CYCLE, pageProc, LPARAM(this));
        for (int i = 0; i < pageCount; ++i)
            SendDlgItemMessageW(pages[i], IDC_WALLPAPER_SECONDS_SCROLL, SBM_SETRANGE, minSeconds, maxSeconds);
        setTexts();
        refreshDialog();
        // Placing the dialog beside the frame needs both the window it was opened from and a
        // decoration with its box.
        if (dialogWindow && decoration)
            FunctionHost::instance->placeDialogNear(dialogWindow, hwnd, decoration->worldOrientedBox);
        return TRUE;
    }
    case languageChanged:
        setTexts();
        return TRUE;
    case WM_NOTIFY:
        return handleMessage(message, reinterpret_cast<const NMHDR*>(lParam), wParam);
    case WM_COMMAND:
        // Cancel saves as well, because each change has already been applied while the dialog was
        // open and nothing is kept for undoing it.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            saveSettings();
            closeTab();
        }
        return TRUE;
    case WM_DESTROY:
        // Frees the font that setFontSize set up for the help link; at WM_DESTROY the child
        // controls still exist, so the item can still be reached.
        deleteFont(hwnd, IDC_WALLPAPER_HELP);
        handleMessage(message, nullptr, wParam);
        return FALSE;
    default:
        return FALSE;
    }
}
