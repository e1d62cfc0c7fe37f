// The room settings dialog: the frame, the General page (name, folder, monitor, design shuffle,
// taken over when the page goes) and the DesktopIcons page (Explorer's own desktop icons by
// Windows version, written at once).
#include "dialogs/RoomSettingsDialog.h"

#include "base/LanguageManager.h"
#include "dialogs/DialogHost.h"
#include "items/IconManager.h"
#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "resources/SettingsDialogResources.h"

#include "core/CrashTrace.h"
#include "core/FileSystem.h"
#include "platform/Modal.h"
#include "platform/Multimonitor.h"
#include "platform/OSVersion.h"

#include <commctrl.h>

// Builds a tabbed dialog that edits one room, with a procedure for the frame and a static one for
// each page. open stores the room before the template is opened, because the pages read it while
// they initialise. The General page's name, folder and shuffle values stay in the controls until
// its WM_DESTROY, where takeOverGeneralPage checks and applies them; a monitor choice and the
// desktop icons act at once. Setting room to null before closing is therefore how the dialog goes
// without saving, as the destructor and the forget functions do.
TRACE_FILE(L"dialogs/RoomSettingsDialog.cpp");

namespace {

// Besides announcing a new language, this message is passed directly to the frame and General
// procedures at initialisation, so the first texts and later ones take the same path.
const int languageChanged = WM_USER + 20;
const int helpPoints = 11;
// Counts the terminator, so buffers of this size hold 259 characters.
const int textCapacity = 260;

// The desktop-icon sets: Windows XP and older, Vista, 7 and 8.
enum IconSet { setXP, setVista, set78 };

// A system desktop icon: its flag, the special folder that names its box on Vista (and the
// other sets but control panel on 7 and 8), and its box in each set (0: none).
struct IconBox
{
    int32_t flag;
    int32_t labelType;
    int32_t labelType78;
    // Indexed by IconSet, so the columns must keep the order of that enum.
    int boxes[3];
};

// The last row shows the use of the columns: the XP set has its own box, Vista another, and the
// set for 7 and 8 has none, so that box is removed there.
const IconBox iconBoxes[] = {
    {4, 4, 4, {IDC_ICON_COMPUTER, IDC_ICON_COMPUTER, IDC_ICON_COMPUTER}},
    {8, 8, 8, {IDC_ICON_RECYCLE_BIN, IDC_ICON_RECYCLE_BIN, IDC_ICON_RECYCLE_BIN}},
    {16, 16, 16, {IDC_ICON_DOCUMENTS, 0, 0}},
    {32, 32, 32, {IDC_ICON_NEIGHBOURHOOD, 0, 0}},
    {64, 64, 64, {0, IDC_ICON_USER_FILES, IDC_ICON_USER_FILES}},
    {256, 256, 2048, {0, IDC_ICON_CONTROL_PANEL, IDC_ICON_CONTROL_PANEL}},
    {512, 512, 512, {0, IDC_ICON_NETWORK, IDC_ICON_NETWORK}},
    {1024, 1024, 1024, {IDC_ICON_EXPLORER_XP, IDC_ICON_EXPLORER, 0}},
};

// Every box of the page, of all sets.
const int allIconBoxes[] = {IDC_ICON_DOCUMENTS, IDC_ICON_NEIGHBOURHOOD, IDC_ICON_EXPLORER_XP, IDC_ICON_USER_FILES,
                            IDC_ICON_CONTROL_PANEL, IDC_ICON_NETWORK, IDC_ICON_EXPLORER};

// A version code not listed here falls back to the XP set.
IconSet currentIconSet()
{
    switch (OSVersion::instance().getCode()) {
    case OSVersion::WindowsVista: return setVista;
    case OSVersion::Windows7:
    case OSVersion::Windows8: return set78;
    default: return setXP;
    }
}

// Null means that the id is no box of this set. The page uses that both to remove foreign boxes
// and to ignore commands from other controls.
const IconBox* iconBoxOf(int id, IconSet set)
{
    for (const IconBox& box : iconBoxes)
        if (box.boxes[set] == id)
            return &box;
    return nullptr;
}

void setItemText(HWND dialog, int id, const wchar_t* key)
{
    SetDlgItemTextW(dialog, id, LanguageManager::getText(key).getText());
}

// At most 259 characters of the item's text.
String itemText(HWND dialog, int id)
{
    wchar_t text[textCapacity] = {};
    GetDlgItemTextW(dialog, id, text, textCapacity);
    return String(text);
}

void inform(Window* window, const wchar_t* captionKey, const wchar_t* textKey)
{
    HWND owner = window ? DialogHost::instance->getHandle(window) : nullptr;
    Modal::messageBox(owner, LanguageManager::getText(textKey).getText(), LanguageManager::getText(captionKey).getText(),
                      MB_ICONINFORMATION);
}

} // namespace

Dialog::RoomSettings* Dialog::createRoomSettings()
{
    TRACE_HERE();
    return obtain<RoomSettings>(roomSettingsKind, [](Template* object) {
        static_cast<RoomSettings*>(object)->centerOnWindow();
    });
}

Dialog::RoomSettings* Dialog::getRoomSettings() const
{
    // The cast relies on createRoomSettings filling this slot with a RoomSettings. Null while no
    // dialog exists.
    return static_cast<RoomSettings*>(kinds[roomSettingsKind]);
}

void Dialog::openRoomSettings(Window* window, Room* room)
{
    if (!room)
        return;
    if (RoomSettings* settings = createRoomSettings())
        settings->open(window, room);
}

void Dialog::followRoomSettings()
{
    if (RoomSettings* settings = getRoomSettings())
        settings->centerOnWindow();
}

void Dialog::forgetRoom(Room* room)
{
    if (RoomSettings* settings = getRoomSettings())
        settings->forgetRoom(room);
}

Dialog::RoomSettings::RoomSettings()
    : Tab(IDC_SETTINGS_TABS), window(nullptr), room(nullptr), generalPage(-1), desktopIconsPage(-1)
{
}

Dialog::RoomSettings::~RoomSettings()
{
    // A dialog deleted while open takes nothing over.
    room = nullptr;
    // The pages may receive WM_DESTROY in here, which is why room is cleared before and not after.
    closeTab();
}

void Dialog::RoomSettings::open(Window* owner, Room* edited)
{
    // The pages keep showing the first room, and so does what closing takes over.
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    window = owner;
    room = edited;
    Template::open(IDD_ROOM_SETTINGS, owner ? DialogHost::instance->getHandle(owner) : nullptr, true);
}

void Dialog::RoomSettings::centerOnWindow()
{
    // The room may meanwhile be shown by another window than the one that opened the dialog. The
    // name in its settings finds that window, which then becomes the owner for centring and
    // messages; if none is found, the old one stays.
    if (room && room->getSettings())
        if (Window* shownBy = DialogHost::instance->findWindowByName(room->getSettings()->windowName))
            window = shownBy;
    if (!window || !hwnd)
        return;
    RECT area = {}, own = {};
    GetWindowRect(DialogHost::instance->getHandle(window), &area);
    GetWindowRect(hwnd, &own);
    // Centre minus half the dialog's width: an owner from 0 to 1000 and a dialog 400 wide give 500
    // - 200 = 300.
    const int x = (area.left + area.right) / 2 - (own.right - own.left) / 2;
    const int y = (area.top + area.bottom) / 2 - (own.bottom - own.top) / 2;
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The result is ignored, so IDCANCEL saves just as IDOK does. The tab closes before deletion is
// requested, because the page procedures find this object through the registry and need it for the
// take-over.
void Dialog::RoomSettings::close(INT_PTR)
{
    closeTab();
    if (dialog)
        dialog->requestDestroy(roomSettingsBit);
}

void Dialog::RoomSettings::forgetRoom(Room* gone)
{
    if (!gone || gone != room)
        return;
    // Cleared first, because closing would otherwise save the page into the room that is going.
    room = nullptr;
    window = nullptr;
    close(0);
}

// The room is dropped along with the window, so the edits are not saved and no message box is
// opened over a window that is going.
void Dialog::RoomSettings::forgetWindow(Window* gone)
{
    if (!gone || gone != window)
        return;
    room = nullptr;
    window = nullptr;
    close(0);
}

// Used in both directions: a stored interval outside the limits is shown at the nearest limit, and
// a typed one is saved that way.
int32_t Dialog::RoomSettings::clampWait(int value)
{
    return value < minimumWait ? minimumWait : (value > maximumWait ? maximumWait : value);
}

// The label, unit, edit field and scroll control follow the check box, so the wait can be edited
// only while the shuffle is on.
void Dialog::RoomSettings::enableShuffleWait(HWND page)
{
    const bool on = DialogTools::isChecked(IDC_SHUFFLE_ACTIVATE, page);
    for (int id : {IDC_SHUFFLE_WAIT_LABEL, IDC_SHUFFLE_SECONDS, IDC_SHUFFLE_WAIT, IDC_SHUFFLE_SCROLL})
        EnableWindow(GetDlgItem(page, id), on);
}

INT_PTR Dialog::RoomSettings::dialogProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        DialogTools::setFontSize(frame, IDC_SETTINGS_HELP, helpPoints);
        const String manual = DialogHost::instance->webPage(L"/page-manual-multiple-rooms_Mehrere-Raeume.php");
        HyperLink::attachItem(IDC_SETTINGS_HELP, frame, hyperlink, manual.getText());
        generalPage = addPage(LanguageManager::getText(L"General").getText(), IDD_ROOM_GENERAL, generalPageProc, 0);
        // -1 marks a page that does not exist; the language change below skips it. The index is
        // set only when the room's settings carry systemIcons.
        desktopIconsPage = -1;
        if (room && room->getSettings() && room->getSettings()->systemIcons)
            desktopIconsPage = addPage(LanguageManager::getText(L"DesktopIcons").getText(), IDD_ROOM_DESKTOP_ICONS,
                                       desktopIconsPageProc, 0);
        // Laid out after both pages have had their chance to be added.
        layoutPages();
        enableThemeTexture();
        dialogProc(frame, languageChanged, 0, 0);
        return TRUE;
    }
    case languageChanged:
        SetWindowTextW(frame, LanguageManager::getText(L"RoomSettings").getText());
        setItemText(frame, IDOK, L"OK");
        setItemText(frame, IDC_SETTINGS_HELP, L"Help");
        if (generalPage >= 0)
            setPageTitle(generalPage, LanguageManager::getText(L"General").getText());
        if (desktopIconsPage >= 0)
            setPageTitle(desktopIconsPage, LanguageManager::getText(L"DesktopIcons").getText());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            close(LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_DESTROY:
        DialogTools::deleteFont(frame, IDC_SETTINGS_HELP);
        break;
    default:
        break;
    }
    // What is not answered above goes to the tab base, including WM_DESTROY after the font is
    // released. lParam is a notification header only for WM_NOTIFY; for other messages the cast
    // pointer has no such meaning.
    handleMessage(message, reinterpret_cast<const NMHDR*>(lParam), wParam);
    return FALSE;
}

INT_PTR CALLBACK Dialog::RoomSettings::generalPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A static callback has no object, so it is looked up in the registry; messages that arrive
    // without a dialog are left unhandled.
    RoomSettings* self = dialog ? dialog->getRoomSettings() : nullptr;
    if (!self)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->initGeneralPage(page);
        return TRUE;
    case languageChanged: {
        setItemText(page, IDC_ROOM_NAME_LABEL, L"Name");
        setItemText(page, IDC_ROOM_FOLDER_LABEL, L"Folder");
        setItemText(page, IDC_ROOM_SEARCH, L"Search");
        setItemText(page, IDC_ROOM_MONITOR_LABEL, L"Monitor");
        setItemText(page, IDC_SHUFFLE_GROUP, L"DesignAutoShuffle");
        setItemText(page, IDC_SHUFFLE_ACTIVATE, L"Activate");
        String wait = LanguageManager::getText(L"Wait");
        wait.addText(L":");
        SetDlgItemTextW(page, IDC_SHUFFLE_WAIT_LABEL, wait.getText());
        setItemText(page, IDC_SHUFFLE_SECONDS, L"SecondsShort");
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_ROOM_SEARCH: selectRoomFolder(page, IDC_ROOM_NAME, IDC_ROOM_FOLDER); break;
        case IDC_ROOM_MONITOR:
            if (HIWORD(wParam) == CBN_SELCHANGE && self->room) {
                const HWND combo = GetDlgItem(page, IDC_ROOM_MONITOR);
                const LRESULT entry = SendMessageW(combo, CB_GETCURSEL, 0, 0);
                // CB_GETLBTEXT takes no buffer size, so the length is asked first and a name that
                // would not fit with its terminator is skipped. No selection gives CB_ERR, which
                // also ends here.
                const LRESULT length = entry == CB_ERR ? CB_ERR : SendMessageW(combo, CB_GETLBTEXTLEN, entry, 0);
                if (length != CB_ERR && length < textCapacity) {
                    wchar_t name[textCapacity] = {};
                    SendMessageW(combo, CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(name));
                    // The move is requested on the choice itself and does not wait for the dialog
                    // to close.
                    DialogHost::instance->requestRoomMove(self->room, String(name));
                }
            }
            break;
        case IDC_SHUFFLE_ACTIVATE: self->enableShuffleWait(page); break;
        default: break;
        }
        break;
    case WM_VSCROLL:
        DialogTools::stepScrollEdit(reinterpret_cast<HWND>(lParam), page, LOWORD(wParam), IDC_SHUFFLE_WAIT, 1);
        break;
    case WM_DESTROY:
        // A parent gets WM_DESTROY before its children are destroyed, so the fields can still be
        // read here.
        self->takeOverGeneralPage(page);
        break;
    default:
        break;
    }
    return FALSE;
}

void Dialog::RoomSettings::initGeneralPage(HWND page)
{
    // The list is refreshed before the combo is filled from it, so a monitor attached since then
    // can appear.
    DialogHost::instance->refreshMonitors();
    fillMonitorCombo(window, GetDlgItem(page, IDC_ROOM_MONITOR));
    Room::Settings* settings = room ? room->getSettings() : nullptr;
    if (settings) {
        SetDlgItemTextW(page, IDC_ROOM_NAME, settings->name.getText());
        SetDlgItemTextW(page, IDC_ROOM_FOLDER, settings->folder.getText());
        DialogTools::setCheck(IDC_SHUFFLE_ACTIVATE, page, settings->designRotation != 0);
    }
    DialogTools::initScrollEdit(page, IDC_SHUFFLE_WAIT, IDC_SHUFFLE_SCROLL, minimumWait, maximumWait,
                                settings ? clampWait(settings->designInterval) : minimumWait);
    // Reads the check box set above, so it must come after setCheck. Without settings the wait
    // shows its minimum.
    enableShuffleWait(page);
    generalPageProc(page, languageChanged, 0, 0);
}

void Dialog::RoomSettings::takeOverGeneralPage(HWND page)
{
    // A room that went while the dialog was open is not touched.
    if (!room || !room->getSettings())
        return;
    const String name = itemText(page, IDC_ROOM_NAME);
    const String folder = itemText(page, IDC_ROOM_FOLDER);
    // A folder that does not exist rejects the whole page: the new name and the shuffle values are
    // dropped with it.
    if (!FileSystem::pathExists(folder)) {
        inform(window, L"PathNotCorrectHL", L"PathNotCorrectCT");
        return;
    }
    Room* showing = roomManager ? roomManager->findRoomByFolder(folder) : nullptr;
    // Finding the edited room itself is the normal case of an unchanged folder; a different room
    // there means the folder is taken, and nothing is applied.
    if (showing && showing != room) {
        inform(window, L"RoomPathUsedHL", L"RoomPathUsedCT");
        return;
    }
    // Starts at 0, so a defined value reaches clampWait, which brings it into the permitted range.
    int wait = 0;
    DialogTools::getItemInt(IDC_SHUFFLE_WAIT, wait, page);
    // Written to the room file at once: a room that no window shows is saved by nothing else.
    room->applySettings(folder, name, DialogTools::isChecked(IDC_SHUFFLE_ACTIVATE, page) ? 1 : 0, clampWait(wait));
}

INT_PTR CALLBACK Dialog::RoomSettings::desktopIconsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    RoomSettings* self = dialog ? dialog->getRoomSettings() : nullptr;
    if (!self)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->initDesktopIconsPage(page);
        return TRUE;
    case languageChanged:
        self->setDesktopIconsTexts(page);
        return TRUE;
    case WM_COMMAND:
        self->onDesktopIcon(page, LOWORD(wParam));
        break;
    default:
        break;
    }
    return FALSE;
}

void Dialog::RoomSettings::initDesktopIconsPage(HWND page)
{
    Room::Settings::SystemIcons* icons =
        room && room->getSettings() ? room->getSettings()->systemIcons : nullptr;
    // Read before the boxes are set, so they show the present state and not the one from an
    // earlier look.
    if (icons)
        icons->read();
    const IconSet set = currentIconSet();
    // The boxes of the other sets go; the rest show Explorer's values.
    for (int id : allIconBoxes)
        if (!iconBoxOf(id, set))
            DestroyWindow(GetDlgItem(page, id));
    for (const IconBox& box : iconBoxes)
        if (box.boxes[set] && icons)
            DialogTools::setCheck(box.boxes[set], page, icons->isShown(box.flag));
    setDesktopIconsTexts(page);
}

void Dialog::RoomSettings::setDesktopIconsTexts(HWND page)
{
    setItemText(page, IDC_ICONS_GROUP, L"DesktopIcons");
    const IconSet set = currentIconSet();
    for (const IconBox& box : iconBoxes) {
        if (!box.boxes[set])
            continue;
        // The two label columns differ in the control panel row alone, 256 against 2048.
        const int32_t type = set == set78 ? box.labelType78 : box.labelType;
        // The labels come from the system's folder names and not from the language texts; without
        // a room manager they are empty.
        const String name = roomManager ? roomManager->getSpecialFolderPath(type) : String();
        SetDlgItemTextW(page, box.boxes[set], name.getText());
    }
}

// Receives the id of any command from the page; ids outside the current set return without effect.
// The order matters: the flag is changed, then written, and only then are the icon placement and
// the window's spaces updated from the new state.
void Dialog::RoomSettings::onDesktopIcon(HWND page, int id)
{
    const IconBox* box = iconBoxOf(id, currentIconSet());
    Room::Settings::SystemIcons* icons =
        room && room->getSettings() ? room->getSettings()->systemIcons : nullptr;
    if (!box || !icons)
        return;
    icons->setShown(box->flag, DialogTools::isButtonChecked(GetDlgItem(page, id)));
    icons->write();
    // A room may have no icon manager; the setting is written all the same.
    if (IconManager* manager = room->getIconManager())
        manager->updatePlacement();
    if (window)
        DialogHost::instance->reloadSpaces(window);
}
