// The settings pages "Design" (the theme list: new, rename, load, save, remove, send) and
// "Snapshot" (the named layouts of the desktop's objects), which share their controls and texts.
#include "shell/SettingsPages.h"

#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "shell/SettingsDialog.h"

#include "platform/DialogTools.h"
#include "platform/Modal.h"

#include <shellapi.h>

#include <algorithm>
#include <string>

namespace SettingsPages {

// Display names listed here keep the Send button disabled for their themes, through wasSent.
std::vector<String> sentDesigns;
// Both send hooks start as null, and a click on their buttons does nothing until they are set.
void (*sendDesign)(HWND page, const String& displayName, const String& path) = nullptr;
void (*sendCurrentDesign)(HWND page) = nullptr;
// Both list pages open their folders through this pointer, so a replacement needs the same
// signature and calling convention as ShellExecuteW.
HINSTANCE(WINAPI* openFolder)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = ShellExecuteW;

// Puts the value in place of each "%s" by plain text replacement, so other percent signs in the
// text have no effect.
String formatText(const wchar_t* key, const String& value)
{
    std::wstring text = Quorvel::getText(key).getText();
    const std::wstring with = value.getText();
    // The search goes on behind the inserted value, so a "%s" inside the value is not replaced
    // again and the loop ends. "Remove %s?" with the value "a%s" is replaced at 7, searched again
    // from 10, and ends as "Remove a%s?".
    for (size_t at = text.find(L"%s"); at != std::wstring::npos; at = text.find(L"%s", at + with.size()))
        text.replace(at, 2, with);
    return String(text.c_str());
}

// The value goes into the text and the caption alike. The result is the pressed button, which
// callers compare with IDYES.
int messageBoxFormatted(HWND page, const wchar_t* textKey, const wchar_t* captionKey, const String& value, UINT type)
{
    const String text = formatText(textKey, value);
    const String caption = formatText(captionKey, value);
    return Modal::messageBox(page, text.getText(), caption.getText(), type);
}

namespace {

const UINT sendTimer = 1;
// Page numbers passed to dialogFrame->page after a theme was loaded, to find the pages whose
// controls must be refilled.
const int tabLighting = 2, tabSelection = 4, tabIcons = 5, tabAtmosphere = 6;

void enable(HWND page, int id, bool on)
{
    EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE);
}

// Only the Design page passes true for themes; the two send buttons are labelled there alone.
void setListTexts(HWND page, bool themes)
{
    static const struct { int id; const wchar_t* key; } texts[] = {
        {listNew, L"New"},           {listRename, L"Rename"},       {listLoad, L"Load"},
        {listSave, L"Change"},       {listRemove, L"Remove"},       {listUpdate, L"ThemeUpdate"},
        {listOpenFolder, L"OpenFolder"}};
    for (const auto& text : texts)
        setText(page, text.id, text.key);
    if (themes) {
        setText(page, listSend, L"SendDesignButton");
        setText(page, listSendCurrent, L"SendCurrentDesignButton");
    }
}

// The selected entry's text; empty without a selection.
String selectedText(HWND page, int* index = nullptr)
{
    HWND list = GetDlgItem(page, listEntries);
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    // Set before the early return, so the caller gets LB_ERR when nothing is selected and can tell
    // that from an entry with empty text.
    if (index)
        *index = int(selected);
    if (selected == LB_ERR)
        return String();
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, selected, 0);
    if (length == LB_ERR)
        return String();
    // LB_GETTEXTLEN does not count the terminating zero that LB_GETTEXT writes, hence the extra
    // element.
    std::wstring text(size_t(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, selected, LPARAM(&text[0]));
    return String(text.c_str());
}

// The name typed into the edit (at most 260 characters).
String typedName(HWND page)
{
    // One element more than the longest name, for the terminating zero; longer input is cut off.
    // The zero fill leaves an empty name if nothing is read.
    wchar_t name[261] = {};
    GetDlgItemTextW(page, listName, name, 261);
    return String(name);
}

// An existing folder counts as well, since only the presence of attributes is tested. An empty
// path gives false, which acceptName relies on to reach its check for an invalid name.
bool fileExists(const String& path)
{
    return !path.isEmpty() && GetFileAttributesW(path.getText()) != INVALID_FILE_ATTRIBUTES;
}

// False after the message of the first check the name fails: empty; not one file name;
// taken by an entry, a file of that name (in any case) or the default theme's text.
bool acceptName(HWND page, const String& name, bool taken, const String& path)
{
    if (name.isEmpty()) {
        Quorvel::messageBoxKeys(page, L"ThemeEmptyName", L"ThemeEmptyNameTitle", MB_ICONASTERISK);
        return false;
    }
    // This comes before the empty path check, so a name that is already taken gets the "exists"
    // message even if it has no path.
    if (taken || fileExists(path)) {
        messageBoxFormatted(page, L"ThemeNameExist", L"ThemeNameExistTitle", name, MB_ICONASTERISK);
        return false;
    }
    // An empty path for a name that is not empty means that no file path could be made from it.
    if (path.isEmpty()) {
        messageBoxFormatted(page, L"ThemeInvalidName", L"ThemeInvalidNameTitle", name, MB_ICONASTERISK);
        return false;
    }
    return true;
}

// Returns the index the list box reports for the new entry; callers select by it instead of
// assuming the entry went to the end.
int addEntry(HWND page, const String& text)
{
    return int(SendMessageW(GetDlgItem(page, listEntries), LB_ADDSTRING, 0, LPARAM(text.getText())));
}

// LB_SETCURSEL sends no LBN_SELCHANGE, so callers must update the buttons themselves afterwards.
void selectEntry(HWND page, int index)
{
    SendMessageW(GetDlgItem(page, listEntries), LB_SETCURSEL, WPARAM(index), 0);
}

void deleteEntry(HWND page, int index)
{
    SendMessageW(GetDlgItem(page, listEntries), LB_DELETESTRING, WPARAM(index), 0);
}

// ---- Design

Theme* selectedTheme(HWND page)
{
    int index = -1;
    String text = selectedText(page, &index);
    if (index == LB_ERR)
        return nullptr;
    // The default theme is listed under a translated text but looked up as "_DEF_". The index is
    // tested too, so only the first entry is translated back this way.
    if (index == 0 && stringsEqual(text, Quorvel::getText(L"ThemeDefault")))
        text = String(L"_DEF_");
    return settings->findTheme(text);
}

// Gives 0 for an empty path or a file whose attributes can't be read, and stops at 0x7FFFFFFF for
// larger files: 3,000,000,000 bytes come back as 2,147,483,647 instead of turning negative.
int32_t fileSize(const String& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.isEmpty() || !GetFileAttributesExW(path.getText(), GetFileExInfoStandard, &data))
        return 0;
    return data.nFileSizeHigh ? 0x7FFFFFFF : int32_t(std::min<DWORD>(data.nFileSizeLow, 0x7FFFFFFF));
}

bool wasSent(const String& displayName)
{
    for (const String& sent : sentDesigns)
        if (stringsEqual(sent, displayName))
            return true;
    return false;
}

// Brings the buttons and the name box into line with the selection. Built-in themes can be loaded
// but not renamed, changed, removed or sent.
void updateThemeButtons(HWND page)
{
    Theme* theme = selectedTheme(page);
    const bool user = theme && !theme->builtIn;
    enable(page, listRename, user);
    enable(page, listSave, user);
    enable(page, listRemove, user);
    enable(page, listLoad, theme != nullptr);
    // The user test comes first, so theme is not dereferenced when it is null. A design already
    // sent, or a file below leastSentDesignBytes, keeps the button disabled.
    enable(page, listSend, user && !wasSent(theme->getDisplayName()) &&
                               fileSize(theme->path) >= leastSentDesignBytes);
    // This overwrites what was typed, so newTheme and renameTheme read the name before they get
    // here.
    SetDlgItemTextW(page, listName, selectedText(page).getText());
}

void fillThemes(HWND page)
{
    // Resetting the list also drops the selection, so the closing updateThemeButtons disables the
    // buttons for a selected theme and empties the name box.
    SendMessageW(GetDlgItem(page, listEntries), LB_RESETCONTENT, 0, 0);
    settings->buildThemeList();
    for (Theme* theme : settings->getThemes())
        addEntry(page, theme->getDisplayName());
    updateThemeButtons(page);
}

// The default theme's translated text is compared separately, because findTheme knows that theme
// by another name.
bool themeNameTaken(const String& name)
{
    return settings->findTheme(name) || stringsEqual(name, Quorvel::getText(L"ThemeDefault"));
}

void newTheme(HWND page)
{
    const String name = typedName(page);
    const String path = name.isEmpty() ? String() : Theme::pathForName(name);
    if (!acceptName(page, name, !name.isEmpty() && themeNameTaken(name), path))
        return;
    // acceptName has made sure that no file has this path yet; writeFile then creates it. Until
    // the push_back below, this function owns the object and must delete it on failure.
    Theme* theme = Theme::fromFile(path);
    if (!theme->writeFile()) {
        // Nothing listed for a file that was not written.
        delete theme;
        messageBoxFormatted(page, L"ThemeWriteFailed", L"ThemeWriteFailedTitle", name, MB_ICONERROR);
        return;
    }
    settings->getThemes().push_back(theme);
    // Selecting the new entry makes the following button update show the new theme.
    selectEntry(page, addEntry(page, name));
    updateThemeButtons(page);
}

void renameTheme(HWND page)
{
    int index = -1;
    Theme* theme = selectedTheme(page);
    // The index is needed later to put the renamed entry back in the same place, so it is fetched
    // before the entry is deleted.
    selectedText(page, &index);
    if (!theme || theme->builtIn)
        return;
    const String name = typedName(page);
    const String path = name.isEmpty() ? String() : Theme::pathForName(name);
    if (!acceptName(page, name, !name.isEmpty() && themeNameTaken(name), path))
        return;
    deleteEntry(page, index);
    const String renamed = theme->rename(name);
    // An empty result means the rename failed. The entry is already gone from the list box by
    // then, so the whole list is filled again.
    if (renamed.isEmpty()) {
        fillThemes(page);
        return;
    }
    // LB_INSERTSTRING keeps the given position. Deleting the old entry dropped the selection, so
    // it is set again below.
    SendMessageW(GetDlgItem(page, listEntries), LB_INSERTSTRING, WPARAM(index), LPARAM(renamed.getText()));
    selectEntry(page, index);
    updateThemeButtons(page);
}

// Copies the chosen theme's values into the current theme and applies them. The theme itself stays
// in the list, and built-in ones may be loaded too.
void loadTheme(HWND page)
{
    Theme* theme = selectedTheme(page);
    if (!theme)
        return;
    // Reads the file again first, so that changes made to it since the list was built are picked
    // up.
    theme->readFile();
    Theme& current = settings->getCurrentTheme();
    current.copyValues(*theme);
    current.applyToScene();
    // The frame may be missing, and page() may give null for a tab. Pages that exist get
    // WM_INITDIALOG again to refill their controls from the new values, so their set-up code has
    // to bear being run repeatedly.
    if (settings->dialogFrame)
        for (int tab : {tabLighting, tabSelection, tabIcons, tabAtmosphere})
            if (HWND other = settings->dialogFrame->page(tab))
                SendMessageW(other, WM_INITDIALOG, 0, 0);
    redraw();
    messageBeep(MB_ICONASTERISK);
}

void saveTheme(HWND page)
{
    Theme* theme = selectedTheme(page);
    if (!theme || theme->builtIn)
        return;
    const String shown = theme->getDisplayName();
    if (messageBoxFormatted(page, L"ChangeTheme", L"ChangeThemeTitle", shown, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Must come before copyValues, so that whatever it changes in the current theme is part of
    // what gets saved.
    settings->applyDialog();
    theme->copyValues(settings->getCurrentTheme());
    if (theme->writeFile())
        messageBoxFormatted(page, L"ThemeChangeOK", L"ThemeChangeOKTitle", shown, MB_ICONASTERISK);
    else
        messageBoxFormatted(page, L"ThemeWriteFailed", L"ThemeWriteFailedTitle", shown, MB_ICONERROR);
    // Writing may change the file's size, on which the Send button depends.
    updateThemeButtons(page);
}

void removeTheme(HWND page)
{
    int index = -1;
    Theme* theme = selectedTheme(page);
    selectedText(page, &index);
    if (!theme || theme->builtIn)
        return;
    if (messageBoxFormatted(page, L"RemoveTheme", L"RemoveThemeTitle", theme->getDisplayName(),
                            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The list entry, the file and the pointer in the vector go first and the object last, since
    // the steps before still use it. No entry is selected afterwards, so the button update
    // disables the buttons.
    deleteEntry(page, index);
    theme->deleteFile();
    std::vector<Theme*>& themes = settings->getThemes();
    // std::remove only moves the other pointers forward and erase drops the tail; neither frees
    // the theme, hence the separate delete.
    themes.erase(std::remove(themes.begin(), themes.end(), theme), themes.end());
    delete theme;
    updateThemeButtons(page);
}

void themesCommand(HWND page, int id, int code)
{
    // List box notifications are handled apart, because a code's meaning depends on the kind of
    // control that sent it.
    if (id == listEntries) {
        if (code == LBN_SELCHANGE)
            updateThemeButtons(page);
        return;
    }
    if (code != BN_CLICKED)
        return;
    switch (id) {
    case listNew:
        newTheme(page);
        break;
    case listRename:
        renameTheme(page);
        break;
    case listLoad:
        loadTheme(page);
        break;
    case listSave:
        saveTheme(page);
        break;
    case listRemove:
        removeTheme(page);
        break;
    case listUpdate:
        fillThemes(page);
        messageBeep(MB_ICONASTERISK);
        break;
    case listOpenFolder:
        // Without a quorvel object the folder is opened with no owner window.
        openFolder(quorvel ? quorvel->getWindow() : nullptr, nullptr, settings->getThemesFolder().getText(), nullptr,
                   nullptr, SW_SHOWDEFAULT);
        break;
    case listSend:
        if (Theme* theme = selectedTheme(page))
            if (sendDesign)
                sendDesign(page, theme->getDisplayName(), Theme::pathForName(theme->getDisplayName()));
        break;
    case listSendCurrent:
        if (sendCurrentDesign)
            sendCurrentDesign(page);
        break;
    default:
        break;
    }
}

void initThemes(HWND page)
{
    // Every half second themesProc checks again whether the current design can be sent, as this
    // can change while the page is open.
    SetTimer(page, sendTimer, 500, nullptr);
    for (int id : {int(listRename), int(listLoad), int(listSave), int(listRemove)})
        enable(page, id, false);
    // On a repeated set-up the control is already gone, GetDlgItem gives null and nothing happens.
    if (HWND unused = GetDlgItem(page, listUnused))
        DestroyWindow(unused);
    fillThemes(page);
    setListTexts(page, true);
}

// ---- Snapshot

Settings::Snapshot* selectedSnapshot(HWND page)
{
    // Unlike selectedTheme, this needs no translation of a default entry: the listed text is the
    // name to look up.
    int index = -1;
    const String text = selectedText(page, &index);
    return index == LB_ERR ? nullptr : settings->findSnapshot(text);
}

void updateSnapshotButtons(HWND page)
{
    // Snapshots have no built-in kind, so one condition decides for all four buttons.
    const bool selected = selectedSnapshot(page) != nullptr;
    for (int id : {int(listRename), int(listSave), int(listRemove), int(listLoad)})
        enable(page, id, selected);
    SetDlgItemTextW(page, listName, selectedText(page).getText());
}

void fillSnapshots(HWND page)
{
    SendMessageW(GetDlgItem(page, listEntries), LB_RESETCONTENT, 0, 0);
    settings->buildSnapshotList();
    for (Settings::Snapshot* snapshot : settings->getSnapshots())
        addEntry(page, snapshot->getName());
    updateSnapshotButtons(page);
}

void newSnapshot(HWND page)
{
    const String name = typedName(page);
    const String path = name.isEmpty() ? String() : settings->snapshotPath(name);
    if (!acceptName(page, name, !name.isEmpty() && settings->findSnapshot(name), path))
        return;
    Settings::Snapshot* snapshot = new Settings::Snapshot(path);
    // The snapshot is written before it is listed, so a failed write leaves no entry behind and
    // the object is freed here.
    if (!snapshot->save()) {
        delete snapshot;
        messageBoxFormatted(page, L"SnapshotWriteFailed", L"SnapshotWriteFailedTitle", name, MB_ICONERROR);
        return;
    }
    settings->getSnapshots().push_back(snapshot);
    selectEntry(page, addEntry(page, name));
    updateSnapshotButtons(page);
}

// Works like renameTheme: delete the entry, rename, insert at the old index, and fill the whole
// list again if the rename returns an empty name.
void renameSnapshot(HWND page)
{
    int index = -1;
    Settings::Snapshot* snapshot = selectedSnapshot(page);
    selectedText(page, &index);
    if (!snapshot)
        return;
    const String name = typedName(page);
    const String path = name.isEmpty() ? String() : settings->snapshotPath(name);
    if (!acceptName(page, name, !name.isEmpty() && settings->findSnapshot(name), path))
        return;
    deleteEntry(page, index);
    const String renamed = snapshot->rename(name);
    if (renamed.isEmpty()) {
        fillSnapshots(page);
        return;
    }
    SendMessageW(GetDlgItem(page, listEntries), LB_INSERTSTRING, WPARAM(index), LPARAM(renamed.getText()));
    selectEntry(page, index);
    updateSnapshotButtons(page);
}

void snapshotCommand(HWND page, int id, int code)
{
    if (id == listEntries) {
        if (code == LBN_SELCHANGE)
            updateSnapshotButtons(page);
        return;
    }
    if (code != BN_CLICKED)
        return;
    // Selection and index are fetched before the switch for load, save and remove. Either may be
    // missing, so those cases test snapshot before use; newSnapshot and renameSnapshot read the
    // controls themselves.
    Settings::Snapshot* snapshot = selectedSnapshot(page);
    int index = -1;
    selectedText(page, &index);
    switch (id) {
    case listNew:
        newSnapshot(page);
        break;
    case listRename:
        renameSnapshot(page);
        break;
    case listLoad:
        if (!snapshot)
            break;
        snapshot->load();
        redraw();
        messageBeep(MB_ICONASTERISK);
        break;
    case listSave:
        // The theme pages' question and success texts are used here too, with the snapshot's name
        // filled in; only the failure message has its own key.
        if (!snapshot || messageBoxFormatted(page, L"ChangeTheme", L"ChangeThemeTitle", snapshot->getName(),
                                             MB_YESNO | MB_ICONQUESTION) != IDYES)
            break;
        if (snapshot->save())
            messageBoxFormatted(page, L"ThemeChangeOK", L"ThemeChangeOKTitle", snapshot->getName(), MB_ICONASTERISK);
        else
            messageBoxFormatted(page, L"SnapshotWriteFailed", L"SnapshotWriteFailedTitle", snapshot->getName(),
                                MB_ICONERROR);
        break;
    // The braces give the reference below its own scope, as later case labels may not jump past
    // its initialisation.
    case listRemove: {
        if (!snapshot || messageBoxFormatted(page, L"RemoveTheme", L"RemoveThemeTitle", snapshot->getName(),
                                             MB_YESNO | MB_ICONQUESTION) != IDYES)
            break;
        // Same order as in removeTheme: the object is deleted last, after its file and its pointer
        // in the list are gone.
        deleteEntry(page, index);
        snapshot->deleteFile();
        std::vector<Settings::Snapshot*>& snapshots = settings->getSnapshots();
        snapshots.erase(std::remove(snapshots.begin(), snapshots.end(), snapshot), snapshots.end());
        delete snapshot;
        updateSnapshotButtons(page);
        break;
    }
    case listUpdate:
        // Refilling may replace the listed snapshots, so the pointer fetched above is not used
        // after this call.
        fillSnapshots(page);
        messageBeep(MB_ICONASTERISK);
        break;
    case listOpenFolder:
        openFolder(quorvel ? quorvel->getWindow() : nullptr, nullptr, settings->getSnapshotFolder().getText(),
                   nullptr, nullptr, SW_SHOWDEFAULT);
        break;
    default:
        break;
    }
}

} // namespace

INT_PTR CALLBACK themesProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        initThemes(page);
        return TRUE;
    case messageRelabel:
        setListTexts(page, true);
        return TRUE;
    case WM_COMMAND:
        themesCommand(page, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_TIMER:
        // The button is enabled only while the surface reports all of its face files; without a
        // quorvel object it is disabled.
        if (wParam == sendTimer)
            enable(page, listSendCurrent, quorvel && quorvel->workspace.surface.hasAllFaceFiles());
        return TRUE;
    case WM_DESTROY:
        // Ends the timer that initThemes started for this page.
        KillTimer(page, sendTimer);
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK snapshotProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        // fillSnapshots sets these four buttons again from the selection, which is empty right
        // after filling.
        for (int id : {int(listRename), int(listLoad), int(listSave), int(listRemove)})
            enable(page, id, false);
        fillSnapshots(page);
        setListTexts(page, false);
        return TRUE;
    case messageRelabel:
        setListTexts(page, false);
        return TRUE;
    case WM_COMMAND:
        snapshotCommand(page, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace SettingsPages
