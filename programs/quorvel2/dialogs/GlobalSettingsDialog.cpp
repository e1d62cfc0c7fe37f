// The global settings dialog: the frame, the General page (switches, hot key, sliders, menu-bar
// position, game records) and the Language page, with the steps that carry a change to every
// window.
#include "dialogs/GlobalSettingsDialog.h"

#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"
#include "base/ProgramHost.h"
#include "dialogs/DialogHost.h"
#include "dialogs/Game.h"
#include "items/IconManager.h"
#include "rooms/Room.h"
#include "rooms/RoomCamera.h"

#include "resources/SettingsDialogResources.h"

#include "core/CrashTrace.h"
#include "core/DynArray.h"
#include "core/Language.h"
#include "platform/Modal.h"

#include <commctrl.h>

#include <cwchar>

// Builds a two-page settings dialog whose controls work on the global settings record through
// tables, sliders and a command handler. The frame procedure adds the pages; their static
// procedures find the dialog object through the registry and pass commands to it. A change to the
// record is stored first and then carried to the program's windows by helpers, so that these meet
// the new value. Choosing a language switches the language manager before a private message makes
// pages and frame fetch their texts again. The record has to exist before the dialog is created,
// and closing saves it.
TRACE_FILE(L"dialogs/GlobalSettingsDialog.cpp");

namespace {

// Private message that makes the frame or a page fetch its texts again. onLanguageChosen sends it
// with SendMessageW, so the texts are renewed before that method goes on.
const int languageChanged = WM_USER + 20;
const int helpPoints = 11;

// What a check box does after storing its state.
enum Action { storeOnly, applySettings, refreshArrows, applyBackground, fadeIn, reloadIcons };

// One row ties a control to its settings field, its text key and its follow-up step.
// initGeneralPage, setGeneralTexts and onGeneralCommand work from these rows, so a further plain
// switch needs a row here and no code of its own.
struct CheckBox
{
    int id;
    // The leading :: names the settings record; inside the dialog's methods the plain name means
    // the dialog class.
    int32_t ::GlobalSettings::*field;
    const wchar_t* key;
    Action action;
};

// The fields are flags: stored as 0 or 1, shown as checked when nonzero. An id belongs in one row,
// because checkBoxOf stops at the first match.
const CheckBox checkBoxes[] = {
    {IDC_NEWS, &::GlobalSettings::news, L"News", storeOnly},
    {IDC_SOUND_OUTPUT, &::GlobalSettings::soundOutput, L"SoundOutput", applySettings},
    {IDC_DYN_MOUSE_CURSOR, &::GlobalSettings::dynMouseCursor, L"DynMouseCursor", storeOnly},
    {IDC_SHORTCUT_ICONS, &::GlobalSettings::shortcutIcons, L"ShortcutIcons", refreshArrows},
    {IDC_THROW_INTO_FOLDER, &::GlobalSettings::throwIntoFolder, L"ThrowIntoFolder", storeOnly},
    {IDC_SUB_FOLDER_SPACE, &::GlobalSettings::subFolderVirtualSpace, L"SubFolderVirtualSpace", storeOnly},
    {IDC_WALL_ALIGN_GRID, &::GlobalSettings::wallAlignToGrid, L"WallAlignToGrid", storeOnly},
    {IDC_BEGINNER_TOOLTIPS, &::GlobalSettings::beginnerHelpTooltips, L"BeginnerHelpTooltips", storeOnly},
    {IDC_SHOW_DESKTOP_BACKGROUND, &::GlobalSettings::showDesktopBackground, L"ShowDesktopBackground", applyBackground},
    {IDC_FADE_IN_ACTIVATE, &::GlobalSettings::filenamesFadeIn, L"FadeInActivate", fadeIn},
    {IDC_PREVIEW_FOLDER, &::GlobalSettings::picPreviewFolder, L"Folder", reloadIcons},
    {IDC_PREVIEW_FILE, &::GlobalSettings::picPreviewFile, L"File", reloadIcons},
};

// The General page's other texts.
struct Label
{
    int id;
    const wchar_t* key;
};

// Autostart is a check box too, but its state comes from DialogHost and not from a record field,
// so it gets just its text here and has its own case in onGeneralCommand. The two selection
// buttons are kept out of the switch table because they share one field.
const Label labels[] = {
    {IDC_GENERAL_GROUP, L"General"},      {IDC_AUTOSTART, L"Autostart"},
    {IDC_FILENAMES_GROUP, L"Filenames"},  {IDC_SENSITIVITY_LABEL, L"Sensitivity"},
    {IDC_TEXT_WIDTH_LABEL, L"TextWidth"}, {IDC_PIC_PREVIEW_GROUP, L"PicPreview"},
    {IDC_GAME_RECORDS_GROUP, L"GameRecords"}, {IDC_RESET_RECORDS, L"Reset"},
    {IDC_SELECTION_GROUP, L"Selection"},  {IDC_SELECT_RECTANGLE, L"Rectangle"},
    {IDC_SELECT_LASSO, L"Lasso"},         {IDC_CAMERA_GROUP, L"Camera"},
    {IDC_VELOCITY_LABEL, L"Velocity"},    {IDC_MENU_BAR_GROUP, L"MenuBar"},
    {IDC_MENU_POSITION_LABEL, L"Position"},
};

// Null tells onGeneralCommand that the id is no table switch and has to be looked for among its
// own cases.
const CheckBox* checkBoxOf(int id)
{
    for (const CheckBox& box : checkBoxes)
        if (box.id == id)
            return &box;
    return nullptr;
}

void setItemText(HWND dialog, int id, const wchar_t* key)
{
    SetDlgItemTextW(dialog, id, LanguageManager::getText(key).getText());
}

// Every window in the window manager's order; their number.
int allWindows(DynArray<Window*>& windows)
{
    return DialogHost::instance->getWindows(windows);
}

// Each window that shows a room: its icons get the action, then the window a frame.
template<class Action>
void forEachRoomWindow(Action action)
{
    // The template parameter hides the enum Action here; it stands for a callable that takes an
    // IconManager&.
    DynArray<Window*> windows;
    const int count = allWindows(windows);
    for (int i = 0; i < count; ++i) {
        Window* window = *windows.at(i);
        Room* room = DialogHost::instance->getRoom(window);
        if (!room)
            continue;
        // A room may have no icon manager. Its window still gets a frame, because the request
        // below stands outside this condition.
        if (IconManager* icons = room->getIconManager())
            action(*icons);
        DialogHost::instance->requestFrame(window);
    }
}

// Every window is asked for a frame.
void redrawAll()
{
    DynArray<Window*> windows;
    const int count = allWindows(windows);
    for (int i = 0; i < count; ++i)
        DialogHost::instance->requestFrame(*windows.at(i));
}

void enableSensitivity(HWND page)
{
    // Reads the record and not the check box, so the fade-in switch must be stored before the
    // call. Without a record both controls are disabled.
    const bool on = globalSettings && globalSettings->filenamesFadeIn != 0;
    EnableWindow(GetDlgItem(page, IDC_SENSITIVITY_LABEL), on);
    EnableWindow(GetDlgItem(page, IDC_SENSITIVITY), on);
}

// The "MyLanguage" text of language index; empty when it has none.
String languageName(Language* language, int32_t index)
{
    // getText may give null for a language without this text; returning a String spares the
    // callers the check before they compare or send the name.
    const String* name = language->getText(nullptr, index, String(L"MyLanguage"), false);
    return name ? *name : String();
}

// The selected entry's text of a drop-down list; empty without a selection.
String selectedText(HWND combo)
{
    const LRESULT entry = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (entry == CB_ERR)
        return String();
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(entry), 0);
    // The buffer below holds 256 characters: a text of 255 and its terminating zero just fit, 256
    // would not. CB_GETLBTEXT takes no buffer size, so the length has to be checked before it is
    // sent.
    if (length == CB_ERR || length > 255)
        return String();
    wchar_t text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(entry), reinterpret_cast<LPARAM>(text));
    return String(text);
}

} // namespace

// An existing dialog is handed out even without a record. A new one needs the record, since the
// constructor dereferences ::globalSettings; with null returned, openGlobalSettings does nothing.
Dialog::GlobalSettings* Dialog::createGlobalSettings()
{
    TRACE_HERE();
    // The dialog edits the global settings.
    if (!kinds[globalSettingsKind] && !::globalSettings)
        return nullptr;
    return obtain<GlobalSettings>(globalSettingsKind, [](Template* object) {
        static_cast<GlobalSettings*>(object)->centerOnWindow();
    });
}

Dialog::GlobalSettings* Dialog::getGlobalSettings() const
{
    // Null while no dialog is registered. The cast relies on this slot holding no other dialog
    // type.
    return static_cast<GlobalSettings*>(kinds[globalSettingsKind]);
}

void Dialog::openGlobalSettings(Window* window)
{
    if (GlobalSettings* settings = createGlobalSettings())
        settings->open(window);
}

Dialog::GlobalSettings::GlobalSettings() : Tab(IDC_SETTINGS_TABS), window(nullptr)
{
    ::GlobalSettings& record = *::globalSettings;
    // The sliders get the addresses of the record's fields, so the record must stay in place as
    // long as they are in use. Their controls do not exist yet; initGeneralPage attaches them.
    sensitivitySlider.init(50, &record.filenameSensitivity, IDC_SENSITIVITY, 0, 150, 600, true, false);
    textWidthSlider.init(10, &record.filenameTextWidth, IDC_TEXT_WIDTH, 0, 50, 150, true, false);
    velocitySlider.init(10, &record.cameraVelocity, IDC_VELOCITY, 0, 3, 0.025f, 0.1f, true);
}

Dialog::GlobalSettings::~GlobalSettings()
{
    // Covers a dialog deleted without close(). After close() this is the second call, so closeTab
    // must cope with tabs already closed.
    closeTab();
}

void Dialog::GlobalSettings::open(Window* owner)
{
    window = owner;
    Template::open(IDD_GLOBAL_SETTINGS, owner ? DialogHost::instance->getHandle(owner) : nullptr, true);
}

void Dialog::GlobalSettings::centerOnWindow()
{
    if (window && hwnd)
        DialogTools::centreOver(DialogHost::instance->getHandle(window), hwnd);
}

void Dialog::GlobalSettings::close(INT_PTR)
{
    // The windows go before the registry is asked to delete the object. After that request no
    // member is touched, just the global record. The result is ignored, so settings are saved
    // whichever button closed the dialog.
    closeTab();
    if (dialog)
        dialog->requestDestroy(globalSettingsBit);
    if (::globalSettings)
        ::globalSettings->save();
}

void Dialog::GlobalSettings::setTitles()
{
    // The indexes follow the order of the addPage calls in dialogProc: General is 0, Language is
    // 1.
    setPageTitle(0, LanguageManager::getText(L"General").getText());
    setPageTitle(1, LanguageManager::getText(L"Language").getText());
    SetWindowTextW(hwnd, LanguageManager::getText(L"GlobalSettings").getText());
    setItemText(hwnd, IDOK, L"OK");
}

INT_PTR Dialog::GlobalSettings::dialogProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // Paired with deleteFont under WM_DESTROY, which has to use the same control id.
        DialogTools::setFontSize(frame, IDC_SETTINGS_HELP, helpPoints);
        const String manual = DialogHost::instance->webPage(L"/page-manual.php");
        HyperLink::attachItem(IDC_SETTINGS_HELP, frame, hyperlink, manual.getText());
        // Both pages are added before layoutPages runs. Swapping the two calls would also mean
        // swapping the indexes in setTitles.
        addPage(LanguageManager::getText(L"General").getText(), IDD_GLOBAL_GENERAL, generalPageProc, 0);
        addPage(LanguageManager::getText(L"Language").getText(), IDD_GLOBAL_LANGUAGE, languagePageProc, 0);
        layoutPages();
        enableThemeTexture();
        // Calls the branch below directly, so the first texts and those after a language change
        // come from the same place.
        dialogProc(frame, languageChanged, 0, 0);
        return TRUE;
    }
    case languageChanged:
        SetWindowTextW(frame, LanguageManager::getText(L"GlobalSettings").getText());
        setItemText(frame, IDOK, L"OK");
        setItemText(frame, IDC_SETTINGS_HELP, L"Help");
        return TRUE;
    case WM_COMMAND:
        // OK and Cancel end alike: the controls have already changed the settings, so Cancel takes
        // nothing back. Esc reaches a dialog as IDCANCEL too.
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
    // Reached by whatever did not return above, WM_DESTROY included. lParam points to an NMHDR for
    // WM_NOTIFY alone, so the pointer has a meaning only together with the message number.
    handleMessage(message, reinterpret_cast<const NMHDR*>(lParam), wParam);
    return FALSE;
}

INT_PTR CALLBACK Dialog::GlobalSettings::generalPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The registry must list the dialog before its pages are created; otherwise WM_INITDIALOG
    // would be dropped here and the page would stay without texts and values.
    GlobalSettings* self = dialog ? dialog->getGlobalSettings() : nullptr;
    if (!self || !::globalSettings)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->initGeneralPage(page);
        return TRUE;
    case languageChanged:
        self->setGeneralTexts(page);
        return TRUE;
    case WM_COMMAND:
        // Leaves the switch without returning, so the sliders below see the WM_COMMAND as well.
        self->onGeneralCommand(page, LOWORD(wParam));
        break;
    default:
        break;
    }
    if (self->sensitivitySlider.handleMessage(page, wParam, message, lParam))
        redrawAll();
    if (self->textWidthSlider.handleMessage(page, wParam, message, lParam)) {
        // Unlike the sensitivity, which needs just new frames, the width is also handed to each
        // room's icon manager, before that window's frame is requested.
        const int32_t width = ::globalSettings->filenameTextWidth;
        forEachRoomWindow([width](IconManager& icons) { icons.setLabelWidth(width); });
    }
    // The camera speed is a static member apart from the record, so a new velocity has to be
    // copied there to take effect.
    if (self->velocitySlider.handleMessage(page, wParam, message, lParam))
        Room::Camera::speed = ::globalSettings->cameraVelocity;
    return FALSE;
}

void Dialog::GlobalSettings::initGeneralPage(HWND page)
{
    DialogTools::setCheck(IDC_AUTOSTART, page, DialogHost::instance->isAutostart());
    for (const CheckBox& box : checkBoxes)
        DialogTools::setCheck(box.id, page, ::globalSettings->*box.field != 0);
    // Mode 1 is the rectangle and any other value shows as lasso, so exactly one of the two
    // buttons is set.
    DialogTools::setCheck(IDC_SELECT_RECTANGLE, page, ::globalSettings->selectionMode == 1);
    DialogTools::setCheck(IDC_SELECT_LASSO, page, ::globalSettings->selectionMode != 1);
    sensitivitySlider.attach(page);
    textWidthSlider.attach(page);
    velocitySlider.attach(page);
    enableSensitivity(page);
    setGeneralTexts(page);
}

void Dialog::GlobalSettings::setGeneralTexts(HWND page)
{
    for (const CheckBox& box : checkBoxes)
        setItemText(page, box.id, box.key);
    for (const Label& label : labels)
        setItemText(page, label.id, label.key);
    const HWND position = GetDlgItem(page, IDC_MENU_POSITION);
    const String top = LanguageManager::getText(L"Top");
    const String bottom = LanguageManager::getText(L"Bottom");
    // The entries are translated texts, so a language change has to replace them. Without the
    // reset the list would hold four entries after the first change instead of two.
    SendMessageW(position, CB_RESETCONTENT, 0, 0);
    SendMessageW(position, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(top.getText()));
    SendMessageW(position, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(bottom.getText()));
    // Any value but menuBottom shows as the top position. The entry is found by its text, so its
    // place in the list does not matter; -1 starts the search at the first entry.
    const String& current = ::globalSettings->menuBarPosition == menuBottom ? bottom : top;
    SendMessageW(position, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(current.getText()));
    const HWND hotKey = GetDlgItem(page, IDC_HOTKEY);
    // Declares a key alone or with Shift alone invalid and adds Ctrl+Alt to it: F5 becomes
    // Ctrl+Alt+F5. The rules are set before the stored key is shown.
    SendMessageW(hotKey, HKM_SETRULES, HKCOMB_NONE | HKCOMB_S, MAKELPARAM(HOTKEYF_CONTROL | HOTKEYF_ALT, 0));
    SendMessageW(hotKey, HKM_SETHOTKEY, ::globalSettings->hotKey, 0);
}

void Dialog::GlobalSettings::onGeneralCommand(HWND page, int id)
{
    // The state is read from the control and not toggled, so a repeated notification stores the
    // same value again. Table ids return here and never reach the switch below.
    if (const CheckBox* box = checkBoxOf(id)) {
        ::globalSettings->*box->field = DialogTools::isChecked(id, page) ? 1 : 0;
        switch (box->action) {
        case applySettings: ::globalSettings->apply(); break;
        // The empty action leaves the icons alone; what counts is the frame that forEachRoomWindow
        // requests for each room window.
        case refreshArrows: forEachRoomWindow([](IconManager&) {}); break;
        case applyBackground: DialogHost::instance->applyDesktopBackground(); break;
        case fadeIn:
            // Comes after the store above, because enableSensitivity looks at the record.
            enableSensitivity(page);
            redrawAll();
            break;
        case reloadIcons: forEachRoomWindow([](IconManager& icons) { icons.reload(); }); break;
        case storeOnly: break;
        }
        return;
    }
    switch (id) {
    case IDC_AUTOSTART: DialogHost::instance->setAutostart(DialogTools::isChecked(id, page)); break;
    // The hot key control returns the key code in the low byte and the modifiers in the next one,
    // so 16 bits hold both: Ctrl+Alt+F5 is 0x0674, from F5 = 0x74 and Ctrl 2 + Alt 4. apply()
    // follows the store so that it finds the new key.
    case IDC_HOTKEY:
        ::globalSettings->hotKey = static_cast<uint16_t>(SendDlgItemMessageW(page, IDC_HOTKEY, HKM_GETHOTKEY, 0, 0));
        ::globalSettings->apply();
        break;
    case IDC_SELECT_RECTANGLE:
    case IDC_SELECT_LASSO: {
        // The lasso is tested last and would win if both buttons read as checked; with neither
        // checked the mode is 0 as well. The mode is then passed to every window, whether or not
        // it shows a room.
        int32_t mode = 0;
        if (DialogTools::isChecked(IDC_SELECT_RECTANGLE, page))
            mode = 1;
        if (DialogTools::isChecked(IDC_SELECT_LASSO, page))
            mode = 0;
        ::globalSettings->selectionMode = mode;
        DynArray<Window*> windows;
        const int count = allWindows(windows);
        for (int i = 0; i < count; ++i)
            DialogHost::instance->setSelectionMode(*windows.at(i), mode);
        break;
    }
    case IDC_RESET_RECORDS:
        // Any answer but Yes leaves the records as they are.
        if (Modal::messageBox(nullptr, LanguageManager::getText(L"ResetGameRecordsCT").getText(),
                              LanguageManager::getText(L"ResetGameRecordsHL").getText(),
                              MB_YESNO | MB_ICONQUESTION) == IDYES)
            Game::resetRecords();
        break;
    case IDC_MENU_POSITION: {
        // The text is compared with the current language's words, the same ones setGeneralTexts
        // filled in. An empty or unknown text keeps the old position, yet the menu is refreshed
        // all the same.
        const String chosen = selectedText(GetDlgItem(page, IDC_MENU_POSITION));
        if (wcscmp(chosen.getText(), LanguageManager::getText(L"Top").getText()) == 0)
            ::globalSettings->menuBarPosition = menuTop;
        else if (wcscmp(chosen.getText(), LanguageManager::getText(L"Bottom").getText()) == 0)
            ::globalSettings->menuBarPosition = menuBottom;
        if (ProgramHost::instance)
            ProgramHost::instance->refreshMenuTexts();
        break;
    }
    default: break;
    }
}

INT_PTR CALLBACK Dialog::GlobalSettings::languagePageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    // No test for the settings record here, unlike the General page: the language is not kept in a
    // field this page touches.
    GlobalSettings* self = dialog ? dialog->getGlobalSettings() : nullptr;
    if (!self)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->initLanguagePage(page);
        return TRUE;
    case languageChanged:
        // Just the group title is renewed. The list can stay, because each entry is a language's
        // own name for itself and does not depend on the current language.
        setItemText(page, IDC_LANGUAGE_GROUP, L"SelectLanguage");
        return TRUE;
    case WM_COMMAND:
        // A combo box also reports focus changes and the opening and closing of its list. Without
        // the CBN_SELCHANGE test each of these would set the language again.
        if (LOWORD(wParam) == IDC_LANGUAGE_CHOICE && HIWORD(wParam) == CBN_SELCHANGE)
            self->onLanguageChosen(page);
        break;
    default:
        break;
    }
    return FALSE;
}

void Dialog::GlobalSettings::initLanguagePage(HWND page)
{
    const HWND list = GetDlgItem(page, IDC_LANGUAGE_CHOICE);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    if (Language* language = Language::instance()) {
        for (int32_t i = 0; i < language->getCount(); ++i)
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(languageName(language, i).getText()));
        const String current = languageName(language, language->getCurrent());
        SendMessageW(list, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(current.getText()));
    }
    setItemText(page, IDC_LANGUAGE_GROUP, L"SelectLanguage");
}

void Dialog::GlobalSettings::onLanguageChosen(HWND page)
{
    Language* language = Language::instance();
    // The choice is looked up by name, so list positions need not equal language indexes. If two
    // languages bear the same name, the first one is taken.
    const String chosen = selectedText(GetDlgItem(page, IDC_LANGUAGE_CHOICE));
    if (!language || !languageManager)
        return;
    for (int32_t i = 0; i < language->getCount(); ++i) {
        if (wcscmp(languageName(language, i).getText(), chosen.getText()) != 0)
            continue;
        // Has to come first: the steps after it fetch their texts through the language manager and
        // would otherwise get the old language.
        languageManager->setLanguage(i);
        setTitles();
        layoutPages();
        // IsWindow skips a page whose window does not exist. This page is among the receivers too.
        for (int p = 0; p < pageCount; ++p)
            if (IsWindow(pages[p]))
                SendMessageW(pages[p], languageChanged, 0, 0);
        // The frame's branch also renews the help link's text, which setTitles leaves out.
        SendMessageW(hwnd, languageChanged, 0, 0);
        InvalidateRect(page, nullptr, TRUE);
        return;
    }
}
