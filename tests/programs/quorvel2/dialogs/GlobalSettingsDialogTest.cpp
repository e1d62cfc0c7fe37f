// The global settings dialog over the program's windows: its entry points, each switch stored at
// once and the file written however it closes, the hot-key rule and registration, the menu-bar
// position on every window, the relabel on a language choice, the camera speed, the desktop
// background, its placement and the game-record question.
#include "DialogsFixture.h"

#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"
#include "dialogs/Dialog.h"
#include "dialogs/Game.h"
#include "dialogs/GlobalSettingsDialog.h"
#include "dialogs/PopupScoreboard.h"
#include "rooms/RoomCamera.h"
#include "shell/MenuBar.h"
#include "shell/MenuButton.h"
#include "shell/Quorvel.h"
#include "shell/WindowManager.h"
#include "shell/WindowSelection.h"

#include "resources/SettingsDialogResources.h"

#include "core/FileArray.h"
#include "core/Language.h"
#include "base/ProgramHost.h"
#include "platform/Desktop.h"
#include "platform/Modal.h"
#include "platform/SystemTray.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

// One recorded registration, in the form the system call gets it: the modifiers are MOD_ flags,
// not the HOTKEYF_ flags that the settings store.
struct Registration
{
    UINT modifiers;
    UINT key;
};
// Emptied before each test and before each key press, so an entry found afterwards comes from that
// press.
std::vector<Registration> registrations;

// Takes the place of the system's registration, so the tests claim no real shortcut on the
// machine. Only id 1 is kept; other ids are answered with success as well, so the caller goes on
// as usual.
BOOL WINAPI recordRegistration(HWND, int id, UINT modifiers, UINT key)
{
    if (id == 1)
        registrations.push_back({modifiers, key});
    return TRUE;
}

BOOL WINAPI noUnregistration(HWND, int)
{
    return TRUE;
}

std::vector<std::wstring> boxTexts;
// The button that the next question gets as its answer. A test that depends on it sets it first,
// since SetUp does not reset it.
int boxAnswer = IDNO;

// Answers at once where a real box would wait for a user and hang the test. Caption, text and type
// are joined into one string, so a single comparison covers all three. Neither text may be null
// here.
int WINAPI recordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    boxTexts.push_back(std::wstring(caption) + L"|" + text + L"|" + std::to_wstring(type));
    return boxAnswer;
}

// Handles what is already queued and returns without waiting. Use it after an action that posts
// messages; it does not wait for something that happens later by timer.
void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Keeps a copy of the whole settings object and replaces the two hot-key functions and the message
// box, so a test can change any setting without touching the system's hot keys or stopping at a
// question. Static state outside these, such as the camera speed or the current language, is put
// back by the tests that change it.
class GlobalSettingsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = *globalSettings;
        savedRegister = GlobalSettings::registerHotKey;
        savedUnregister = GlobalSettings::unregisterHotKey;
        GlobalSettings::registerHotKey = recordRegistration;
        GlobalSettings::unregisterHotKey = noUnregistration;
        savedBox = Modal::messageBoxFunction;
        Modal::messageBoxFunction = recordBox;
        registrations.clear();
        boxTexts.clear();
    }

    void TearDown() override
    {
        // The dialog is closed while the replaced functions are still in place, so nothing done on
        // closing reaches the real ones. The null check keeps the teardown usable when the
        // registry is missing.
        if (dialog) {
            dialog->closeAll();
            dialog->update();
        }
        *globalSettings = saved;
        // Runs after the settings are restored, so the refresh works with the old values again.
        if (ProgramHost::instance)
            ProgramHost::instance->refreshMenuTexts();
        GlobalSettings::registerHotKey = savedRegister;
        GlobalSettings::unregisterHotKey = savedUnregister;
        Modal::messageBoxFunction = savedBox;
    }

    // Null once the dialog has been closed and update has run. After closing alone the object
    // still exists and only its window handle is null.
    static Dialog::GlobalSettings* object() { return dialog->getGlobalSettings(); }
    static HWND frame() { return object() ? object()->hwnd : nullptr; }
    // Null for a page that does not exist or when there is no dialog, so tests assert the page
    // before they send messages to its controls.
    static HWND page(int index) { return object() && index < object()->pageCount ? object()->pages[index] : nullptr; }
    static std::wstring itemText(HWND window, int id) { return windowText(GetDlgItem(window, id)); }
    // The box set to checked and its click as the page hears it.
    static void setBox(HWND window, int id, bool checked)
    {
        // BM_SETCHECK changes the mark without telling the parent. The click notice is therefore
        // sent by hand, with id and code in wParam and the control in lParam, as a real click
        // would deliver it.
        SendDlgItemMessageW(window, id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
    }
    // The list's entry of that text chosen as the user chooses it.
    static void choose(HWND window, int id, const std::wstring& text)
    {
        // Searches from the top of the list (-1) for an entry that begins with the text. Like
        // BM_SETCHECK it tells the parent nothing, hence the CBN_SELCHANGE below. A failed
        // assertion ends only this helper, and the test goes on.
        ASSERT_NE(CB_ERR, SendDlgItemMessageW(window, id, CB_SELECTSTRING, WPARAM(-1),
                                               reinterpret_cast<LPARAM>(text.c_str())))
            << "no entry " << std::string(text.begin(), text.end());
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
    }
    // The trackbar moved to position, as its notification tells the page.
    static void slide(HWND window, int id, int position)
    {
        SendDlgItemMessageW(window, id, TBM_SETPOS, TRUE, position);
        // The page reads the new position when the trackbar's custom-draw notice arrives, so that
        // notice is imitated here. Its code is a negative number, and the cast is needed because
        // the braces do not allow a narrowing conversion.
        NMHDR header = {GetDlgItem(window, id), static_cast<UINT_PTR>(id), static_cast<UINT>(NM_CUSTOMDRAW)};
        SendMessageW(window, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
    }
    // Looks through the languages for the one whose MyLanguage text equals the name exactly. The
    // result is an index for the language table, or -1 when no language has that name.
    static int languageIndex(const wchar_t* name)
    {
        Language* language = Language::instance();
        for (int i = 0; i < language->getCount(); ++i) {
            const String* text = language->getText(nullptr, i, String(L"MyLanguage"), false);
            if (text && wcscmp(text->getText(), name) == 0)
                return i;
        }
        return -1;
    }

    GlobalSettings saved;
    BOOL(WINAPI* savedRegister)(HWND, int, UINT, UINT) = nullptr;
    BOOL(WINAPI* savedUnregister)(HWND, int) = nullptr;
    Modal::MessageBoxFunction savedBox = nullptr;
};

} // namespace

TEST_F(GlobalSettingsDialog, OpensFromTheTrayAndTheWindowsCommands)
{
    // Four ways into the same dialog. Each round opens it, checks it and closes it again
    // completely, so a later way cannot pass just because an earlier one left the dialog open.
    struct Case
    {
        const char* how;
        void (*open)();
    };
    const Case cases[] = {
        {"tray Settings", [] { SendMessageW(firstWindow()->getHandle(), WM_COMMAND, WindowManager::commandSettings, 0); }},
        {"tray double-click",
         [] {
             // The queue is emptied afterwards, so that a dialog opened by way of a posted message
             // is there when the checks begin.
             SendMessageW(firstWindow()->getHandle(), SystemTray::callbackMessage, 0, WM_LBUTTONDBLCLK);
             pump();
         }},
        {"background menu General", [] { SendMessageW(secondWindow()->getHandle(), WM_COMMAND, 30177, 0); }},
        {"menu bar command 20", [] { firstWindow()->openGlobalSettings(); }},
    };
    for (const Case& c : cases) {
        c.open();
        ASSERT_NE(nullptr, frame()) << c.how;
        EXPECT_TRUE(IsWindowVisible(frame())) << c.how;
        EXPECT_EQ(2, object()->pageCount) << c.how;
        EXPECT_EQ(L"Global settings", windowText(frame())) << c.how;
        EXPECT_EQ(L"General", itemText(page(0), IDC_GENERAL_GROUP)) << c.how;
        EXPECT_EQ(L"Room manager shortcut key", itemText(page(0), IDC_HOTKEY_GROUP)) << c.how;
        SendMessageW(frame(), WM_COMMAND, IDOK, 0);
        EXPECT_EQ(nullptr, frame()) << c.how;
        // OK removes the window at once, but the object goes only with update. Without this step
        // the next round would meet the old object.
        dialog->update();
        EXPECT_EQ(nullptr, object()) << c.how;
    }
}

TEST_F(GlobalSettingsDialog, EachBoxIsStoredAtOnceAndTheCaptionsCloseWritesTheFileAsOKDoes)
{
    struct Case
    {
        int id;
        // A pointer to member lets the same table serve the live settings and, further down, the
        // copy read back from the file.
        int32_t GlobalSettings::*field;
    };
    const Case cases[] = {
        {IDC_NEWS, &GlobalSettings::news},
        {IDC_DYN_MOUSE_CURSOR, &GlobalSettings::dynMouseCursor},
        {IDC_THROW_INTO_FOLDER, &GlobalSettings::throwIntoFolder},
        {IDC_SUB_FOLDER_SPACE, &GlobalSettings::subFolderVirtualSpace},
        {IDC_WALL_ALIGN_GRID, &GlobalSettings::wallAlignToGrid},
        {IDC_BEGINNER_TOOLTIPS, &GlobalSettings::beginnerHelpTooltips},
        {IDC_SOUND_OUTPUT, &GlobalSettings::soundOutput},
        {IDC_SHORTCUT_ICONS, &GlobalSettings::shortcutIcons},
        {IDC_FADE_IN_ACTIVATE, &GlobalSettings::filenamesFadeIn},
        {IDC_PREVIEW_FOLDER, &GlobalSettings::picPreviewFolder},
        {IDC_PREVIEW_FILE, &GlobalSettings::picPreviewFile},
    };
    const std::wstring path = globalSettings->filePath.getText();
    for (bool byCaption : {true, false}) {
        // All switches start at 1, so each box has to come up checked and clearing it is a real
        // change that cannot go unnoticed.
        for (const Case& c : cases)
            globalSettings->*c.field = 1;
        // With the old file gone, any content found later was written by this dialog.
        DeleteFileW(path.c_str());
        dialog->openGlobalSettings(firstWindow());
        ASSERT_NE(nullptr, page(0));
        for (const Case& c : cases) {
            EXPECT_TRUE(DialogTools::isChecked(c.id, page(0))) << c.id;
            setBox(page(0), c.id, false);
            EXPECT_EQ(0, globalSettings->*c.field) << c.id << " is stored at once";
        }
        // readFile gives an empty string for a file that does not exist, which is the state
        // expected while the dialog is open.
        EXPECT_FALSE(readFile(path).size()) << "nothing is written before the dialog closes";
        // The caption's box posts Cancel.
        if (byCaption)
            SendMessageW(frame(), WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            SendMessageW(GetDlgItem(frame(), IDOK), BM_CLICK, 0, 0);
        // The caption's way ends in a posted message, so the dialog closes only when the queue is
        // handled. After OK it does no harm.
        pump();
        EXPECT_EQ(nullptr, frame());

        // The settings in memory are written into a buffer and compared with the file byte by
        // byte, which covers the other fields as well as the switches.
        FileArray expected(64);
        ASSERT_TRUE(globalSettings->writeTo(expected));
        const std::string written = readFile(path);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected.data()), expected.size()), written)
            << (byCaption ? "caption's close" : "OK");
        // The comparison above would still hold if the writer left a switch out, as both sides
        // come from the same writer. Reading the bytes into a new object shows that each cleared
        // switch really is in the file.
        GlobalSettings reread;
        FileArray input(reinterpret_cast<uint8_t*>(const_cast<char*>(written.data())), uint32_t(written.size()), false);
        reread.readFrom(input);
        for (const Case& c : cases)
            EXPECT_EQ(0, reread.*c.field) << c.id;
        dialog->update();
        // The loop has just cleared the sound switch, and the audio object is shared by the whole
        // program. It is made active again for the next round and the tests that follow.
        Audio::instance.setActive(true);
    }
}

TEST_F(GlobalSettingsDialog, FadeInSwitchesTheSensitivityControls)
{
    dialog->openGlobalSettings(firstWindow());
    ASSERT_NE(nullptr, page(0));
    // Goes through off and on in that order, so the result does not depend on how the setting
    // stood when the dialog opened.
    setBox(page(0), IDC_FADE_IN_ACTIVATE, false);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page(0), IDC_SENSITIVITY)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page(0), IDC_SENSITIVITY_LABEL)));
    // The text width does not belong to the fade, so it has to stay usable while the sensitivity
    // is greyed.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page(0), IDC_TEXT_WIDTH)));
    setBox(page(0), IDC_FADE_IN_ACTIVATE, true);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page(0), IDC_SENSITIVITY)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page(0), IDC_SENSITIVITY_LABEL)));
}

TEST_F(GlobalSettingsDialog, APlainOrShiftedLetterBecomesCtrlAltAndIsRegisteredWithSwappedFlags)
{
    // The low byte is the key and the high byte the modifiers: 0x52 is R and 2 is HOTKEYF_CONTROL,
    // so this is Ctrl+R. The control returns the same layout.
    globalSettings->hotKey = 0x0252;
    dialog->openGlobalSettings(firstWindow());
    ASSERT_NE(nullptr, page(0));
    const HWND control = GetDlgItem(page(0), IDC_HOTKEY);
    EXPECT_EQ(0x0252, LOWORD(SendMessageW(control, HKM_GETHOTKEY, 0, 0))) << "the stored key is shown";

    struct Case
    {
        bool shift;
        UINT key;
    };
    // One letter without modifiers and one with Shift. Both must end as Ctrl+Alt, so the Shift is
    // dropped and not merely added to.
    for (const Case& c : {Case{false, 'K'}, Case{true, 'M'}}) {
        registrations.clear();
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        // The key messages carry no modifiers; the control takes them from the thread's keyboard
        // state. 0x80 marks a key as down, and Ctrl and Alt are cleared so that only Shift can
        // differ between the two cases.
        keys[VK_SHIFT] = keys[VK_LSHIFT] = c.shift ? 0x80 : 0;
        keys[VK_CONTROL] = keys[VK_LCONTROL] = keys[VK_MENU] = keys[VK_LMENU] = 0;
        SetKeyboardState(keys);
        SetFocus(control);
        SendMessageW(control, WM_KEYDOWN, c.key, 0);
        // The two top bits of lParam say that the key was down before and is now going up, as in a
        // real release.
        SendMessageW(control, WM_KEYUP, c.key, 0xC0000000);
        keys[VK_SHIFT] = keys[VK_LSHIFT] = 0;
        SetKeyboardState(keys);
        pump();
        // For K this is 0x4B with the modifiers 2 + 4 = 6 above it, so 0x064B; for M it is 0x064D.
        const uint16_t expected = uint16_t(MAKEWORD(c.key, HOTKEYF_CONTROL | HOTKEYF_ALT));
        EXPECT_EQ(expected, globalSettings->hotKey) << char(c.key);
        ASSERT_FALSE(registrations.empty()) << char(c.key) << ": registered at once";
        // The two flag sets differ: Alt is 4 in the stored key but 1 for the registration, where 4
        // means Shift. Passing the stored 6 on unchanged would register Ctrl+Shift. The last entry
        // is compared because more than one registration may be made on the way.
        EXPECT_EQ(UINT(MOD_CONTROL | MOD_ALT), registrations.back().modifiers) << char(c.key);
        EXPECT_EQ(c.key, registrations.back().key) << char(c.key);
    }
}

TEST_F(GlobalSettingsDialog, BottomMovesEveryWindowsMenuBarAndTopBringsItBack)
{
    globalSettings->menuBarPosition = 0;
    dialog->openGlobalSettings(firstWindow());
    ASSERT_NE(nullptr, page(0));
    EXPECT_EQ(L"Top", itemText(page(0), IDC_MENU_POSITION));
    EXPECT_EQ(2, SendDlgItemMessageW(page(0), IDC_MENU_POSITION, CB_GETCOUNT, 0, 0));
    // The height of each window's first label before the change, kept per window because the
    // windows need not be equally tall.
    std::vector<int> tops;
    for (Window* window : {firstWindow(), secondWindow()}) {
        ASSERT_NE(nullptr, window->getMenu());
        tops.push_back(window->getMenu()->getButton(0)->position.y);
    }
    choose(page(0), IDC_MENU_POSITION, L"Bottom");
    EXPECT_EQ(1, globalSettings->menuBarPosition);
    // The dialog was opened over the first window only, so the second one shows that the choice
    // reaches every window.
    for (int i = 0; i < 2; ++i) {
        Window* window = i ? secondWindow() : firstWindow();
        EXPECT_TRUE(window->getMenu()->isAtBottom()) << i;
        EXPECT_NE(tops[i], window->getMenu()->getButton(0)->position.y) << i << ": the labels moved";
    }
    choose(page(0), IDC_MENU_POSITION, L"Top");
    EXPECT_EQ(0, globalSettings->menuBarPosition);
    EXPECT_EQ(tops[0], firstWindow()->getMenu()->getButton(0)->position.y);
}

TEST_F(GlobalSettingsDialog, ALanguageChoiceRelabelsBothPagesTabsCaptionAndOK)
{
    // The fixture does not restore the current language, so its index is remembered here and set
    // again at the end.
    const int english = Language::instance()->getCurrent();
    const int german = languageIndex(L"German (Deutsch)");
    // languageIndex returns -1 when the language is missing. The test then stops here and not at a
    // less clear failure later.
    ASSERT_LE(0, german);
    dialog->openGlobalSettings(firstWindow());
    ASSERT_NE(nullptr, page(1));
    EXPECT_EQ(L"English (English)", itemText(page(1), IDC_LANGUAGE_CHOICE));
    const std::wstring englishSelect = itemText(page(1), IDC_LANGUAGE_GROUP);

    choose(page(1), IDC_LANGUAGE_CHOICE, L"German (Deutsch)");
    EXPECT_EQ(german, Language::instance()->getCurrent());
    // Looks a text up in whatever language is current at the call. The expected labels thus come
    // from the language data itself and need no German words in the test.
    auto text = [](const wchar_t* key) { return std::wstring(LanguageManager::getText(key).getText()); };
    // These two make sure that the lookup really returns other words than before. If it still gave
    // English, the comparisons below would pass with no label changed.
    EXPECT_NE(L"Language", text(L"Language"));
    EXPECT_NE(englishSelect, text(L"SelectLanguage"));
    EXPECT_EQ(text(L"GlobalSettings"), windowText(frame()));
    EXPECT_EQ(text(L"OK"), itemText(frame(), IDOK));
    // The choice was made on the second page, so the labels of the first one show that the relabel
    // is not limited to the page in use.
    EXPECT_EQ(text(L"General"), itemText(page(0), IDC_GENERAL_GROUP));
    EXPECT_EQ(text(L"Lasso"), itemText(page(0), IDC_SELECT_LASSO));
    EXPECT_EQ(text(L"SelectLanguage"), itemText(page(1), IDC_LANGUAGE_GROUP));
    const std::wstring titles[] = {text(L"General"), text(L"Language")};
    for (int i = 0; i < 2; ++i) {
        wchar_t title[64] = {};
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = title;
        item.cchTextMax = 64;
        SendDlgItemMessageW(frame(), IDC_SETTINGS_TABS, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(titles[i], title) << i;
    }
    languageManager->setLanguage(english);
}

TEST_F(GlobalSettingsDialog, TheVelocitySliderSetsTheCameraSpeedWhichTheFileKeeps)
{
    dialog->openGlobalSettings(firstWindow());
    ASSERT_NE(nullptr, page(0));
    EXPECT_EQ(0, SendDlgItemMessageW(page(0), IDC_VELOCITY, TBM_GETRANGEMIN, 0, 0));
    EXPECT_EQ(10, SendDlgItemMessageW(page(0), IDC_VELOCITY, TBM_GETRANGEMAX, 0, 0));
    slide(page(0), IDC_VELOCITY, 10);
    EXPECT_FLOAT_EQ(0.1f, globalSettings->cameraVelocity);
    EXPECT_FLOAT_EQ(0.1f, Room::Camera::speed);
    slide(page(0), IDC_VELOCITY, 4);
    EXPECT_FLOAT_EQ(0.055f, Room::Camera::speed);
    // Closing writes the file, which must happen before the new object below can load it.
    SendMessageW(frame(), WM_COMMAND, IDOK, 0);
    // A new object that shares nothing but the path behaves like the next program start, so the
    // speed can only have come from the file.
    GlobalSettings restarted;
    restarted.filePath = globalSettings->filePath;
    restarted.load();
    EXPECT_FLOAT_EQ(0.055f, restarted.cameraVelocity) << "the next start's camera speed";
    // The speed is static in the camera and not part of the settings object that the fixture
    // restores, so it is set back by hand.
    Room::Camera::speed = 0.025f;
}

TEST_F(GlobalSettingsDialog, ShowDesktopBackgroundMovesTheWindowsIntoTheIconViewAndBack)
{
    globalSettings->showDesktopBackground = 0;
    Desktop& desktop = Desktop::instance();
    dialog->openGlobalSettings(firstWindow());
    ASSERT_NE(nullptr, page(0));
    setBox(page(0), IDC_SHOW_DESKTOP_BACKGROUND, true);
    EXPECT_EQ(1, globalSettings->showDesktopBackground);
    // Checks the program's own idea of its shell window and then the real parents, since changing
    // one without the other would leave the windows in the wrong place.
    EXPECT_EQ(desktop.hWndSysListView, quorvel->getShellWindow());
    EXPECT_EQ(desktop.hWndSysListView, GetParent(firstWindow()->getHandle()));
    EXPECT_EQ(desktop.hWndSysListView, GetParent(secondWindow()->getHandle()));
    setBox(page(0), IDC_SHOW_DESKTOP_BACKGROUND, false);
    EXPECT_EQ(0, globalSettings->showDesktopBackground);
    EXPECT_EQ(desktop.hWndShellDLL, quorvel->getShellWindow());
    EXPECT_EQ(desktop.hWndShellDLL, GetParent(firstWindow()->getHandle()));
}

TEST_F(GlobalSettingsDialog, ASecondOpenStoresItsWindowAndPlaceAllCentresOverIt)
{
    dialog->openGlobalSettings(firstWindow());
    ASSERT_NE(nullptr, frame());
    RECT before = {};
    GetWindowRect(frame(), &before);
    dialog->openGlobalSettings(secondWindow());
    // The object already exists, so the second open only changes the window it belongs to.
    EXPECT_EQ(secondWindow(), object()->window);
    RECT after = {};
    GetWindowRect(frame(), &after);
    EXPECT_EQ(before.left, after.left) << "the second open does not move it";
    // Uses the window stored by the second open, so the dialog now moves from the first window to
    // the second.
    dialog->placeAll();
    RECT over = {}, placed = {};
    GetWindowRect(secondWindow()->getHandle(), &over);
    GetWindowRect(frame(), &placed);
    // Halving whole numbers rounds, so the two centres may differ by one pixel when one width is
    // odd and the other even.
    EXPECT_NEAR((over.left + over.right) / 2, (placed.left + placed.right) / 2, 1);
    EXPECT_NEAR((over.top + over.bottom) / 2, (placed.top + placed.bottom) / 2, 1);
}

TEST_F(GlobalSettingsDialog, NoToTheResetQuestionKeepsTheRecordsAndYesClearsThem)
{
    HKEY key = ProgramHost::instance->getRegistryKey();
    ASSERT_NE(nullptr, key);
    dialog->openGlobalSettings(firstWindow());
    ASSERT_NE(nullptr, page(0));
    // Both records are written anew in each round. The values 41 and 17 differ, so records mixed
    // up between the two games would show.
    for (int answer : {IDNO, IDYES}) {
        ASSERT_TRUE(Dialog::PopupScoreboard::writeRecord(key, Dialog::Game::basketballRecord, 41));
        ASSERT_TRUE(Dialog::PopupScoreboard::writeRecord(key, Dialog::Game::dazeZodaRecord, 17));
        boxAnswer = answer;
        boxTexts.clear();
        SendMessageW(page(0), WM_COMMAND, MAKEWPARAM(IDC_RESET_RECORDS, BN_CLICKED), 0);
        // Exactly one question per click, whichever answer is given.
        ASSERT_EQ(1u, boxTexts.size());
        // The type at the end is 4 for the Yes and No buttons plus 32 for the question mark, so
        // the string ends in 36.
        EXPECT_EQ(std::wstring(LanguageManager::getText(L"ResetGameRecordsHL").getText()) + L"|" +
                      LanguageManager::getText(L"ResetGameRecordsCT").getText() + L"|" +
                      std::to_wstring(MB_YESNO | MB_ICONQUESTION),
                  boxTexts[0]);
        const bool kept = answer == IDNO;
        // A cleared record is expected to read as 0, the same answer that a missing value gives.
        EXPECT_EQ(kept ? 41 : 0, Dialog::PopupScoreboard::readRecord(key, Dialog::Game::basketballRecord));
        EXPECT_EQ(kept ? 17 : 0, Dialog::PopupScoreboard::readRecord(key, Dialog::Game::dazeZodaRecord));
    }
}

TEST_F(GlobalSettingsDialog, TheSelectionRadiosSetEveryWindowsMode)
{
    globalSettings->selectionMode = 0;
    dialog->openGlobalSettings(firstWindow());
    ASSERT_NE(nullptr, page(0));
    EXPECT_TRUE(DialogTools::isChecked(IDC_SELECT_LASSO, page(0)));
    // A real click on a radio button clears the other one in its group, but BM_SETCHECK does not.
    // It is cleared by hand, so the page never finds both set.
    SendDlgItemMessageW(page(0), IDC_SELECT_LASSO, BM_SETCHECK, BST_UNCHECKED, 0);
    setBox(page(0), IDC_SELECT_RECTANGLE, true);
    EXPECT_EQ(1, globalSettings->selectionMode);
    // Each window has a selection object with its own mode, so storing the setting is not enough:
    // every window has to be told.
    for (Window* window : {firstWindow(), secondWindow()}) {
        ASSERT_NE(nullptr, window->getSelection());
        EXPECT_EQ(1, window->getSelection()->mode);
    }
    SendDlgItemMessageW(page(0), IDC_SELECT_RECTANGLE, BM_SETCHECK, BST_UNCHECKED, 0);
    setBox(page(0), IDC_SELECT_LASSO, true);
    EXPECT_EQ(0, globalSettings->selectionMode);
    for (Window* window : {firstWindow(), secondWindow()})
        EXPECT_EQ(0, window->getSelection()->mode);
}
