// The new-room dialog: the folder choice before it shows, the monitor list kept in step with
// the monitors, the design list, and the checks before the room manager makes the room.
#include "dialogs/NewRoom.h"

#include "base/LanguageManager.h"
#include "decorations/Design.h"
#include "dialogs/DialogHost.h"
#include "rooms/RoomManager.h"

#include "resources/SettingsDialogResources.h"

#include "core/CrashTrace.h"
#include "core/FileSystem.h"
#include "platform/Modal.h"

// Runs one modeless dialog from a folder choice to a finished room. Opening stores the owner
// window, and WM_INITDIALOG asks for the folder before it fills the lists, sets the texts and
// starts the monitor timer. OK reads the controls, checks the folder and hands the values to the
// room manager; a refusal leaves the dialog open for another try. Closing destroys the window and
// then asks the dialog registry to delete the object.
TRACE_FILE(L"dialogs/NewRoom.cpp");

namespace {

const int languageChanged = WM_USER + 20;
const int helpPoints = 11;
// Counts the terminator, so the helpers below return at most 259 characters.
const int textCapacity = 260;

struct Label
{
    int id;
    const wchar_t* key;
};

// setTexts walks this table at the start and after a language change; a control with a fixed label
// needs a row here to be translated.
const Label labels[] = {
    {IDC_ROOM_NAME_LABEL, L"Name"},       {IDC_ROOM_FOLDER_LABEL, L"Folder"}, {IDC_ROOM_SEARCH, L"Search"},
    {IDC_ROOM_MONITOR_LABEL, L"Monitor"}, {IDC_ROOM_DESIGN_LABEL, L"Design"}, {IDC_ADD_DEFAULT_TRAY, L"AddDefTray"},
    {IDOK, L"OK"},                        {IDCANCEL, L"Cancel"},              {IDC_SETTINGS_HELP, L"Help"},
    {IDC_ADD_WEB_SEARCH, L"WebSearch"},
};

String itemText(HWND dialog, int id)
{
    // GetDlgItemTextW cuts longer text to the capacity and terminates it, so a long entry comes
    // back shortened, not empty.
    wchar_t text[textCapacity] = {};
    GetDlgItemTextW(dialog, id, text, textCapacity);
    return String(text);
}

// The selected entry's text (at most 259 characters); empty without a selection.
String selectedText(HWND combo)
{
    const LRESULT entry = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (entry == CB_ERR)
        return String();
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(entry), 0);
    // CB_GETLBTEXT takes no buffer size, so the length is tested first. A text of 259 characters
    // plus terminator just fits; one of 260 is refused.
    if (length == CB_ERR || length >= textCapacity)
        return String();
    wchar_t text[textCapacity] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(entry), reinterpret_cast<LPARAM>(text));
    return String(text);
}

} // namespace

Dialog::NewRoom* Dialog::createNewRoom()
{
    TRACE_HERE();
    return obtain<NewRoom>(newRoomKind, [](Template* object) { static_cast<NewRoom*>(object)->centerOnWindow(); });
}

Dialog::NewRoom* Dialog::getNewRoom() const
{
    return static_cast<NewRoom*>(kinds[newRoomKind]);
}

void Dialog::openNewRoom(Window* window)
{
    if (NewRoom* newRoom = createNewRoom())
        newRoom->open(window);
}

Dialog::NewRoom::~NewRoom()
{
    // The member is cleared before the window goes, so messages sent during the destruction find
    // no handle in it. The WM_DESTROY branch works with its own parameter and still cleans up.
    if (HWND own = hwnd) {
        hwnd = nullptr;
        DestroyWindow(own);
    }
}

void Dialog::NewRoom::open(Window* owner)
{
    // Returns before the owner is stored, so an open dialog keeps the window it was first opened
    // for.
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    // Has to precede the opening: WM_INITDIALOG already uses the window for the monitor list and
    // for centring.
    window = owner;
    Template::open(IDD_NEW_ROOM, owner ? DialogHost::instance->getHandle(owner) : nullptr, true);
}

void Dialog::NewRoom::centerOnWindow()
{
    if (window && hwnd)
        DialogTools::centreOver(DialogHost::instance->getHandle(window), hwnd);
}

void Dialog::NewRoom::close(INT_PTR result)
{
    Template::close(result);
    // The window is closed first; deleting the object is left to the registry, since this call can
    // come from the dialog's own message handling.
    if (dialog)
        dialog->requestDestroy(newRoomBit);
}

void Dialog::NewRoom::forgetWindow(Window* gone)
{
    // Another window's end must not close this dialog. The null test matters because a dialog
    // without an owner also holds null and would match.
    if (!gone || gone != window)
        return;
    // Cleared before closing, so nothing on the way out reaches the window that is going.
    window = nullptr;
    close(0);
}

void Dialog::NewRoom::fillDesigns()
{
    const HWND list = GetDlgItem(hwnd, IDC_ROOM_DESIGN);
    // Emptied first, so a second fill does not double the entries.
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    if (!::design)
        return;
    SCList<Design::Package>::Node* first = ::design->getPackages().getHead();
    for (SCList<Design::Package>::Node* node = first; node; node = node->next)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(node->element->getName().getText()));
    // Selects by text, so it does not rely on the position the first design got in the list.
    if (first)
        SendMessageW(list, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(first->element->getName().getText()));
}

void Dialog::NewRoom::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"NewRoom").getText());
    for (const Label& label : labels)
        SetDlgItemTextW(hwnd, label.id, LanguageManager::getText(label.key).getText());
}

void Dialog::NewRoom::selectFolderText()
{
    const HWND folder = GetDlgItem(hwnd, IDC_ROOM_FOLDER);
    SetFocus(folder);
    // Posted, so the selection is made after the message now being handled. The range 0 to -1
    // covers the whole text, ready to be overtyped.
    PostMessageW(folder, EM_SETSEL, 0, -1);
}

void Dialog::NewRoom::onOk()
{
    const bool addTray = DialogTools::isChecked(IDC_ADD_DEFAULT_TRAY, hwnd);
    const bool addWebSearch = DialogTools::isChecked(IDC_ADD_WEB_SEARCH, hwnd);
    const String name = itemText(hwnd, IDC_ROOM_NAME);
    const String folder = itemText(hwnd, IDC_ROOM_FOLDER);
    const String monitor = selectedText(GetDlgItem(hwnd, IDC_ROOM_MONITOR));
    const String designTitle = selectedText(GetDlgItem(hwnd, IDC_ROOM_DESIGN));
    if (!FileSystem::pathExists(folder)) {
        Modal::messageBox(hwnd, LanguageManager::getText(L"PathNotCorrectCT").getText(),
                          LanguageManager::getText(L"PathNotCorrectHL").getText(), MB_ICONINFORMATION);
        selectFolderText();
        return;
    }
    // One folder serves one room. Without a room manager this check is skipped, and the creation
    // below fails into the general error.
    if (roomManager && roomManager->findRoomByFolder(folder)) {
        Modal::messageBox(hwnd, LanguageManager::getText(L"RoomPathUsedCT").getText(),
                          LanguageManager::getText(L"RoomPathUsedHL").getText(), MB_ICONINFORMATION);
        selectFolderText();
        return;
    }
    // The dialog closes only after a room was made; otherwise the entries stay for another try.
    if (roomManager && roomManager->createRoom(monitor, name, folder, designTitle, true, addTray, addWebSearch)) {
        close(IDOK);
        return;
    }
    Modal::messageBox(hwnd, LanguageManager::getText(L"RoomNotCreated").getText(),
                      LanguageManager::getText(L"UnknownError").getText(), MB_ICONERROR);
}

INT_PTR Dialog::NewRoom::dialogProc(HWND own, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        // A cancelled first choice closes the dialog before it was shown.
        if (!selectRoomFolder(own, IDC_ROOM_NAME, IDC_ROOM_FOLDER)) {
            close(IDCANCEL);
            return FALSE;
        }
        DialogTools::setFontSize(own, IDC_SETTINGS_HELP, helpPoints);
        const String manual = DialogHost::instance->webPage(L"/page-manual-multiple-rooms_Mehrere-Raeume.php");
        HyperLink::attachItem(IDC_SETTINGS_HELP, own, hyperlink, manual.getText());
        // The monitors are read again before the combo box is filled from them, so the timer's
        // later comparison starts from a current list.
        DialogHost::instance->refreshMonitors();
        fillMonitorCombo(window, GetDlgItem(own, IDC_ROOM_MONITOR));
        fillDesigns();
        DialogTools::setCheck(IDC_ADD_DEFAULT_TRAY, own, true);
        DialogTools::setCheck(IDC_ADD_WEB_SEARCH, own, true);
        SetTimer(own, monitorTimer, monitorPeriod, nullptr);
        setTexts();
        centerOnWindow();
        return TRUE;
    }
    case languageChanged:
        setTexts();
        return TRUE;
    case WM_TIMER: {
        // The list holds one entry per monitor; another number refills it.
        const HWND list = GetDlgItem(own, IDC_ROOM_MONITOR);
        const int count = DialogHost::instance->refreshMonitors().getCount();
        // With an equal count the list is left alone, which keeps the user's selection from being
        // reset every second.
        if (SendMessageW(list, CB_GETCOUNT, 0, 0) != count)
            fillMonitorCombo(window, list);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: onOk(); return TRUE;
        case IDCANCEL: close(IDCANCEL); return TRUE;
        // The result is not used here: unlike the first choice, a cancelled one leaves the dialog
        // open.
        case IDC_ROOM_SEARCH: selectRoomFolder(own, IDC_ROOM_NAME, IDC_ROOM_FOLDER); return TRUE;
        default: break;
        }
        break;
    case WM_DESTROY:
        // Uses the parameter, not hwnd, because the destructor has already cleared the member when
        // it destroys the window.
        KillTimer(own, monitorTimer);
        DialogTools::deleteFont(own, IDC_SETTINGS_HELP);
        break;
    default:
        break;
    }
    return FALSE;
}
