// The program's small dialogs run modally as the program runs them, answered from a timer in
// their own loop: the first start's language choice, info with its links and the credits, the
// keyboard help, the rename of an icon; the cursors, the manual behind F1 and the drag's query.
#include "ShellFixture.h"

#include "DialogTestTools.h"
#include "MessagePump.h"
#include "ShellTestFiles.h"

#include "shell/ProgramDialogs.h"
#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "shell/VersionHistory.h"
#include "workspace/Icon.h"

#include "core/Language.h"
#include "platform/DialogHyperLink.h"
#include "platform/Modal.h"
#include "platform/ModuleInstance.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// Runs the dialogs in real modal loops and checks their texts, their selections and the ways they
// end. A modal call blocks the test, so the script for a dialog is queued first, through whenOpen
// or runWhenReady, and runs inside that dialog's loop; it has to end the dialog for the call to
// return. Links, manuals and, in some tests, the dialogs themselves go through replaceable
// function pointers, which point at recorders filling the global lists here. Those lists and
// pointers outlive a single test, so they are cleared or set again where a test depends on them.
std::vector<std::wstring> linksOpened;

// Stands in for ShellExecuteExW: it notes the target and reports success, so no browser or mail
// program starts. A missing target is still recorded, as an empty entry, and so shows up in the
// comparison.
BOOL WINAPI recordLink(SHELLEXECUTEINFOW* info)
{
    linksOpened.push_back(info && info->lpFile ? info->lpFile : L"");
    return TRUE;
}

// Reads at most 511 characters; a longer text comes back cut, and an id the dialog lacks gives an
// empty string.
std::wstring itemText(HWND dialog, int id)
{
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

std::wstring windowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// CB_GETLBTEXT takes no buffer size, so an entry must fit into 256 characters with its terminator.
// An error count is negative and leaves the list empty.
std::vector<std::wstring> comboEntries(HWND combo)
{
    std::vector<std::wstring> entries;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        entries.push_back(text);
    }
    return entries;
}

std::wstring comboSelection(HWND combo)
{
    const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // Without a selection the index is CB_ERR, which must not be passed on as an entry number.
    if (selected == CB_ERR)
        return L"";
    wchar_t text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(selected), LPARAM(text));
    return text;
}

// Sends the command a clicked button would send, and returns once the dialog procedure has handled
// it. The dialog need not contain the button: with IDCANCEL this also stands for Escape, as in the
// credits test.
void press(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

// The top-level windows of this thread with that caption.
int windowsCaptioned(const std::wstring& caption)
{
    // The callback captures nothing, so the caption and the counter travel through the LPARAM.
    struct Search
    {
        std::wstring caption;
        int count;
    } search = {caption, 0};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM parameter) CALLBACK -> BOOL {
            Search& s = *reinterpret_cast<Search*>(parameter);
            if (windowText(window) == s.caption)
                ++s.count;
            // Returning TRUE keeps the enumeration going, so a second window with the same caption
            // is counted as well.
            return TRUE;
        },
        LPARAM(&search));
    return search.count;
}

// Every dialog of this thread ended: a test that missed its dialog does not hang.
void endEveryDialog()
{
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) CALLBACK -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            // #32770 is the window class Windows gives to its dialogs.
            if (std::wstring(name) == L"#32770")
                EndDialog(window, -1);
            return TRUE;
        },
        0);
}

// Counts the value as present only if the read succeeds and yields exactly four bytes; with no
// value stored the result is 0 and present is false.
DWORD storedLanguage(bool& present)
{
    DWORD value = 0, size = sizeof value;
    present = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quorvel", L"Language", RRF_RT_ANY, nullptr, &value, &size) ==
                  ERROR_SUCCESS &&
              size == 4;
    return value;
}

// The dialogs over the main object without a main window; the real modal loops.
class ProgramDialogTest : public ShellTest
{
protected:
    // The languages are set up before the instance is asked for, and English is selected because
    // the tests compare English texts. The list of links is global and would otherwise still hold
    // the entries of an earlier test.
    void SetUp() override
    {
        ShellTest::SetUp();
        OleInitialize(nullptr);
        moduleInstance = GetModuleHandleW(nullptr);
        Modal::dialogBoxFunction = DialogBoxParamW;
        DialogTools::HyperLink::shellExecute = recordLink;
        linksOpened.clear();
        quorvel->setupLanguages();
        Language* language = Language::instance();
        ASSERT_TRUE(language);
        language->select(language->findByName(L"English"));
    }

    // Undoes SetUp in reverse: the language instance goes only after the base fixture has been
    // torn down, and OleUninitialize comes last to balance OleInitialize.
    void TearDown() override
    {
        versionHistory.close();
        DialogTools::HyperLink::shellExecute = ShellExecuteExW;
        ShellTest::TearDown();
        Language::deleteInstance();
        OleUninitialize();
    }

    // Gives the handle the main object holds for this dialog, or null once that window no longer
    // exists, so a stale handle does not count as an open dialog.
    HWND kept(Quorvel::ModalDialog which) const
    {
        const HWND dialog = quorvel->modalDialogs[which];
        return dialog && IsWindow(dialog) ? dialog : nullptr;
    }

    // action runs inside the dialog's loop once the main object keeps its handle.
    void whenOpen(Quorvel::ModalDialog which, std::function<void(HWND)> action)
    {
        // The action is copied into the closure because whenOpen returns before the dialog opens.
        // What the action itself captures by reference stays alive, since the test is then blocked
        // in the modal call.
        runWhenReady([this, which] { return kept(which) != nullptr; }, [this, which, action] { action(kept(which)); },
                     [] {
                         // Ending the dialogs after the failure lets the blocked modal call
                         // return, so the test fails instead of waiting.
                         ADD_FAILURE() << "the dialog did not open";
                         endEveryDialog();
                     });
    }
};

} // namespace

TEST_F(ProgramDialogTest, TheFirstStartsLanguageChoiceSwitchesAtOnceAndCancelStoresNothing)
{
    bool asked = false;
    // This dialog is found by class and caption rather than through the main object's handles, so
    // the caption must be the English one when the search starts.
    runWhenReady([] { return FindWindowW(L"#32770", L"Quorvel - Language") != nullptr; },
                 [&] {
                     asked = true;
                     const HWND dialog = FindWindowW(L"#32770", L"Quorvel - Language");
                     const HWND list = GetDlgItem(dialog, ProgramDialogs::languageList);
                     const std::vector<std::wstring> entries = comboEntries(list);
                     EXPECT_EQ(31u, entries.size());
                     EXPECT_EQ(L"English (English)", comboSelection(list)) << "the current language is chosen";
                     EXPECT_EQ(L"Please choose the language:", itemText(dialog, ProgramDialogs::languageText));
                     // German's test pack marks every text.
                     SendMessageW(list, CB_SELECTSTRING, WPARAM(-1), LPARAM(L"#~German"));
                     // A selection made by message does not notify the parent, so the test sends
                     // the CBN_SELCHANGE that a user's choice would cause.
                     SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(ProgramDialogs::languageList, CBN_SELCHANGE),
                                  LPARAM(list));
                     EXPECT_EQ(L"Quorvel - #~Language", windowText(dialog));
                     EXPECT_EQ(L"#~Please choose the language:", itemText(dialog, ProgramDialogs::languageText));
                     EXPECT_EQ(L"OK", itemText(dialog, IDOK)) << "the buttons keep the template's texts";
                     EXPECT_EQ(L"Abbrechen", itemText(dialog, IDCANCEL));
                     press(dialog, IDCANCEL);
                 },
                 [] {
                     ADD_FAILURE() << "no language dialog";
                     endEveryDialog();
                 });
    quorvel->askLanguage();
    // Without this check a script that never ran would leave its expectations untested.
    EXPECT_TRUE(asked);
    Language* language = Language::instance();
    EXPECT_EQ(L"German", std::wstring(language->getNameAt(language->getCurrent()).getText()))
        << "the language picked stays after Cancel";
    // Starts as the opposite of the expected result, so the check depends on what storedLanguage
    // writes.
    bool stored = true;
    storedLanguage(stored);
    EXPECT_FALSE(stored) << "Cancel stores no choice";
}

TEST_F(ProgramDialogTest, TheLanguageChoicesOkStoresItAndAStoredChoiceAsksNoMore)
{
    runWhenReady([] { return FindWindowW(L"#32770", L"Quorvel - Language") != nullptr; },
                 [] {
                     const HWND dialog = FindWindowW(L"#32770", L"Quorvel - Language");
                     const HWND list = GetDlgItem(dialog, ProgramDialogs::languageList);
                     SendMessageW(list, CB_SELECTSTRING, WPARAM(-1), LPARAM(L"Swedish"));
                     SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(ProgramDialogs::languageList, CBN_SELCHANGE),
                                  LPARAM(list));
                     press(dialog, IDOK);
                 },
                 endEveryDialog);
    quorvel->askLanguage();
    bool stored = false;
    // The stored number counts from 0, so the third language is 2.
    EXPECT_EQ(2u, storedLanguage(stored)) << "Swedish is the table's third language";
    EXPECT_TRUE(stored);

    // From here on a dialog request is itself the failure: the second askLanguage must find the
    // stored choice and return without reaching this function.
    Modal::dialogBoxFunction = [](HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM) WINAPI -> INT_PTR {
        ADD_FAILURE() << "a stored choice asks again";
        return 0;
    };
    quorvel->askLanguage();
}

TEST_F(ProgramDialogTest, InfoShowsTheVersionAndOpensItsLinksAndAsecondRequestRaisesIt)
{
    bool seen = false;
    whenOpen(Quorvel::dialogInfo, [&](HWND info) {
        seen = true;
        EXPECT_EQ(L"Info", windowText(info));
        EXPECT_EQ(L"1.81 Standard", itemText(info, ProgramDialogs::infoVersion));
        EXPECT_EQ(std::wstring(quorvel->buildDate.getText()), itemText(info, ProgramDialogs::infoDate));
        EXPECT_EQ(L"The Quorvel team", itemText(info, ProgramDialogs::infoDeveloper));
        EXPECT_EQ(L"Version information", itemText(info, ProgramDialogs::infoVersionGroup));
        EXPECT_EQ(L"E-Mail:", itemText(info, 1008)) << "the template's text";
        EXPECT_EQ(L"www.quorvel.com", itemText(info, ProgramDialogs::infoWebLink)) << "the template's text";
        EXPECT_EQ(L"Credits", itemText(info, ProgramDialogs::infoCreditsLink));
        EXPECT_EQ(L"Version history", itemText(info, ProgramDialogs::infoHistoryLink));

        // The click is sent straight to the link control, whose handler calls recordLink. The web
        // address carries the name of the current language.
        SendDlgItemMessageW(info, ProgramDialogs::infoWebLink, WM_LBUTTONUP, 0, 0);
        SendDlgItemMessageW(info, ProgramDialogs::infoMailLink, WM_LBUTTONUP, 0, 0);
        EXPECT_EQ((std::vector<std::wstring>{L"http://www.quorvel.com/index.php?lang=English",
                                             L"mailto:info@quorvel.com"}),
                  linksOpened);

        // Asked for again: the open dialog, no second one.
        quorvel->showInfo();
        // The repeated showInfo runs inside the first one's modal loop. It has to return without
        // starting a second loop, and the handle kept must still be the first dialog's.
        EXPECT_EQ(info, kept(Quorvel::dialogInfo));
        EXPECT_EQ(1, windowsCaptioned(L"Info"));

        SendDlgItemMessageW(info, ProgramDialogs::infoHistoryLink, WM_LBUTTONUP, 0, 0);
        EXPECT_TRUE(versionHistory.hwnd && IsWindow(versionHistory.hwnd)) << "the version history opens";
        versionHistory.close();
        press(info, IDOK);
    });
    quorvel->showInfo();
    EXPECT_TRUE(seen);
    // The handle must no longer count as open after the loop ends, or a later request would raise
    // a window that is gone.
    EXPECT_EQ(nullptr, kept(Quorvel::dialogInfo));
}

TEST_F(ProgramDialogTest, CreditsOpenFromInfoAndOnlyTheirOkEndsThemBackToInfo)
{
    bool creditsSeen = false;
    whenOpen(Quorvel::dialogInfo, [&](HWND info) {
        // The inner script is queued before the link is clicked, because the click does not return
        // until the credits have ended. The loops nest: showInfo, then info's script, then the
        // credits and their script.
        whenOpen(Quorvel::dialogCredits, [&](HWND credits) {
            creditsSeen = true;
            EXPECT_EQ(L"Credits", windowText(credits));
            EXPECT_EQ(L"Development:", itemText(credits, ProgramDialogs::creditsDevelopment));
            EXPECT_EQ(L"Translation:", itemText(credits, ProgramDialogs::creditsTranslation));
            EXPECT_FALSE(GetWindowLongW(credits, GWL_STYLE) & WS_SYSMENU) << "no close box";
            press(credits, IDCANCEL);
            EXPECT_TRUE(IsWindowEnabled(credits) && kept(Quorvel::dialogCredits)) << "Escape does not end it";
            // Asked for while the credits are open, so the count of windows with that caption must
            // stay at one.
            quorvel->showCredits();
            EXPECT_EQ(1, windowsCaptioned(L"Credits"));
            press(credits, IDOK);
        });
        // The link's click runs the credits' loop.
        SendDlgItemMessageW(info, ProgramDialogs::infoCreditsLink, WM_LBUTTONUP, 0, 0);
        EXPECT_TRUE(creditsSeen);
        // Handles the messages still waiting after the credits closed, before the foreground
        // window is read.
        pumpMessages();
        EXPECT_EQ(info, GetForegroundWindow()) << "info is in front again";
        EXPECT_TRUE(linksOpened.empty()) << "the credits link opens no address";
        press(info, IDCANCEL);
    });
    quorvel->showInfo();
    EXPECT_TRUE(creditsSeen);
}

TEST_F(ProgramDialogTest, KeyboardHelpNamesEachKeyAndEndsByOkOrByTheQuit)
{
    bool seen = false;
    whenOpen(Quorvel::dialogKeyboard, [&](HWND help) {
        seen = true;
        EXPECT_EQ(L"Keyboard layout", windowText(help));
        // A sample of rows, not the whole table: each control id is paired with the text it must
        // show in English.
        const struct
        {
            int id;
            const wchar_t* text;
        } rows[] = {{1040, L"Left mouse button:"}, {1043, L"Lift the icon while grabbing"},
                    {1046, L"Shift + right mouse button:"}, {1051, L"Cut, Copy, Paste"}, {1052, L"Spacebar:"},
                    {1054, L"Show+hide wallpaper"}};
        for (const auto& row : rows)
            EXPECT_EQ(row.text, itemText(help, row.id)) << row.id;
        press(help, IDCANCEL);
        EXPECT_TRUE(kept(Quorvel::dialogKeyboard)) << "only OK ends it";
        // The quit ends the program's dialogs.
        quorvel->closeAll();
    });
    quorvel->showKeyboardHelp();
    EXPECT_TRUE(seen);
    EXPECT_EQ(nullptr, kept(Quorvel::dialogKeyboard));
}

// An end of -1 means the whole text, as EM_SETSEL reads it. In archive.tar.gz the dots stand at 7
// and 11, so the selection ends at 11. A dot at position 0, as in .profile, does not count as the
// start of an extension, while a folder's dot is ignored altogether.
TEST(RenameSelection, TheNameIsSelectedUpToItsLastDotForFilesOnly)
{
    struct Case
    {
        const wchar_t* name;
        bool isFile;
        int end;
    } cases[] = {{L"report.txt", true, 6},     {L"archive.tar.gz", true, 11}, {L".profile", true, -1},
                 {L"README", true, -1},        {L"Reports.2024", false, -1},  {L"trailing.", true, 8},
                 {L"", true, -1}};
    for (const Case& c : cases) {
        // Both start at 7, a value no case expects, so an output that nameSelection leaves
        // unwritten fails the checks.
        int start = 7, end = 7;
        ProgramDialogs::nameSelection(c.name, c.isFile, start, end);
        EXPECT_EQ(0, start) << narrow(c.name);
        EXPECT_EQ(c.end, end) << narrow(c.name);
    }
}

namespace {

// The rename over icons of the test's own desktop files, extensions shown.
class RenameDialogTest : public ProgramDialogTest
{
protected:
    void SetUp() override
    {
        ProgramDialogTest::SetUp();
        // The setting for hidden extensions is read from the test's own key, so the user's
        // Explorer options do not decide the result. A HideFileExt of 0 shows extensions.
        Icon::explorerSettingsKey = settingsKey;
        const DWORD shown = 0;
        RegSetKeyValueW(HKEY_CURRENT_USER, settingsKey, L"HideFileExt", REG_DWORD, &shown, sizeof shown);
        desktop = desktopPath();
        quorvel->workspace.host = Quorvel::workspaceHost();
        quorvel->workspace.refresh(true, 2);
    }

    // The names in made may be files or folders, so both removals are tried and the one that does
    // not fit simply fails. The attributes are reset first because DeleteFileW refuses a read-only
    // file.
    void TearDown() override
    {
        for (const std::wstring& name : made) {
            SetFileAttributesW(at(name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(at(name).c_str());
            RemoveDirectoryW(at(name).c_str());
        }
        ProgramDialogTest::TearDown();
    }

    std::wstring at(const std::wstring& name) const { return desktop + L"\\" + name; }

    // The item's icon, made by the shell's event, picked as the user's command picks it.
    Icon* pick(const std::wstring& name, bool folder)
    {
        // Noted before the item is made, so TearDown removes it even if the test stops early.
        made.push_back(name);
        if (folder)
            CreateDirectoryW(at(name).c_str(), nullptr);
        else
            writeFile(at(name), "x");
        // The workspace learns of the new item only through this create event, which is used for
        // folders as well as files.
        quorvel->workspace.update(ItemIDList::fromPath(String(at(name).c_str())), ItemIDList(), SHCNE_CREATE);
        for (QVEntity* object : quorvel->workspace.getIcons())
            if (object->isIcon() && _wcsicmp(static_cast<Icon*>(object)->path.getText(), at(name).c_str()) == 0) {
                // The rename works on lastPicked, so setting it replaces a user's click. If no
                // icon matches the path, the old value stays and the caller gets null.
                quorvel->workspace.lastPicked = object;
                return static_cast<Icon*>(object);
            }
        return nullptr;
    }

    // EM_GETSEL packs the start into the low word and the end into the high word, the layout
    // MAKELONG(0, end) builds in the expectations.
    static DWORD selection(HWND dialog)
    {
        return DWORD(SendDlgItemMessageW(dialog, ProgramDialogs::renameEdit, EM_GETSEL, 0, 0));
    }

    static constexpr const wchar_t* settingsKey = L"Software\\Quorvel tests\\Rename\\Advanced";
    std::wstring desktop;
    std::vector<std::wstring> made;
};

} // namespace

TEST_F(RenameDialogTest, TheDialogStartsWithTheNameWithoutItsExtensionSelected)
{
    struct Case
    {
        const wchar_t* name;
        bool folder;
        int end; // -1: the whole name
    } cases[] = {{L"report.txt", false, 6}, {L".profile", false, -1}, {L"Reports.2024", true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        ASSERT_NE(nullptr, pick(c.name, c.folder));
        // No expected selection has this value, so a script that never ran is noticed.
        DWORD seen = 0xFFFFFFFF;
        std::wstring shown;
        whenOpen(Quorvel::dialogRename, [&](HWND dialog) {
            seen = selection(dialog);
            shown = itemText(dialog, ProgramDialogs::renameEdit);
            EXPECT_EQ(L"Rename", windowText(dialog));
            EXPECT_EQ(GetDlgItem(dialog, ProgramDialogs::renameEdit), GetFocus());
            press(dialog, IDCANCEL);
        });
        quorvel->showRename();
        const DWORD length = DWORD(wcslen(c.name));
        EXPECT_EQ(c.name, shown);
        // For report.txt the end is 6, just before the dot; .profile and the folder Reports.2024
        // are selected whole, with ends of 8 and 12.
        EXPECT_EQ(MAKELONG(0, c.end < 0 ? length : DWORD(c.end)), seen);
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(at(c.name).c_str())) << "Cancel renames nothing";
    }
}

TEST_F(RenameDialogTest, ARefusedNameKeepsTheDialogOpenWithAllSelectedAndAGoodOneRenames)
{
    ASSERT_NE(nullptr, pick(L"notes.txt", false));
    // The new name is listed too, since the file carries it by the time TearDown cleans up.
    made.push_back(L"minutes.txt");
    INT_PTR ended = 0;
    whenOpen(Quorvel::dialogRename, [&](HWND dialog) {
        const HWND edit = GetDlgItem(dialog, ProgramDialogs::renameEdit);
        // Device names with and without an extension, the parent folder, paths with a separator
        // and a wildcard: each must be refused without ending the dialog, so that the next can be
        // tried in the same loop.
        for (const wchar_t* refused : {L"CON", L"nul.txt", L"com1", L"..", L"..\\up.txt", L"sub\\notes.txt",
                                       L"what?.txt"}) {
            SCOPED_TRACE(narrow(refused));
            SetWindowTextW(edit, refused);
            // The selection is collapsed to the start, so the full selection found afterwards must
            // come from the refusal.
            SendMessageW(edit, EM_SETSEL, 0, 0);
            press(dialog, IDOK);
            EXPECT_TRUE(kept(Quorvel::dialogRename)) << "the dialog stays open";
            EXPECT_EQ(MAKELONG(0, wcslen(refused)), DWORD(SendMessageW(edit, EM_GETSEL, 0, 0)))
                << "the whole name is selected";
            EXPECT_EQ(edit, GetFocus());
        }
        SetWindowTextW(edit, L"minutes.txt");
        press(dialog, IDOK);
        ended = 1;
    });
    quorvel->showRename();
    EXPECT_EQ(1, ended);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(at(L"notes.txt").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(at(L"minutes.txt").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((desktop + L"\\..\\up.txt").c_str()));
}

TEST_F(RenameDialogTest, NoIconPickedOpensNoDialog)
{
    quorvel->workspace.lastPicked = nullptr;
    // With nothing picked, showRename must return before it asks for a dialog; reaching this
    // function is the failure.
    Modal::dialogBoxFunction = [](HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM) WINAPI -> INT_PTR {
        ADD_FAILURE() << "a rename without an icon";
        return 0;
    };
    quorvel->showRename();
}

TEST_F(ProgramDialogTest, CursorsFollowTheirKindOnlyWhileTheDynamicPointerIsOn)
{
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    // Indexed by kind minus 2: kind 2 takes resource 215 and kind 6 takes 248.
    const int resources[] = {215, 212, 213, 214, 248};
    // With the dynamic pointer off, a requested kind is not kept: each of 1 to 7 ends as kind 1
    // with the arrow.
    settings->setDynMousePointer(0);
    for (int kind = 1; kind <= 7; ++kind) {
        quorvel->setCursor(kind);
        EXPECT_EQ(arrow, quorvel->cursorHandle) << kind;
        EXPECT_EQ(1, quorvel->cursorKind) << kind;
    }
    settings->setDynMousePointer(1);
    std::vector<HCURSOR> seen;
    for (int kind = 2; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        quorvel->setCursor(kind);
        // LoadCursorW returns the same shared handle for the same resource, so handles can be
        // compared directly, and they must not be destroyed.
        const HCURSOR expected = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resources[kind - 2]));
        ASSERT_NE(nullptr, expected) << "the program holds its cursor";
        EXPECT_EQ(expected, quorvel->cursorHandle);
        EXPECT_EQ(expected, GetCursor());
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(expected, &info));
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(16u, info.xHotspot);
        EXPECT_EQ(16u, info.yHotspot);
        // GetIconInfo creates new bitmaps for the caller, who has to delete them.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        // Compares with the cursors already seen, so two kinds sharing one picture would fail.
        for (HCURSOR other : seen)
            EXPECT_NE(other, expected);
        seen.push_back(expected);
    }
    // A kind without a cursor keeps the one shown; switching the pointer off gives the arrow.
    quorvel->setCursor(9);
    EXPECT_EQ(9, quorvel->cursorKind);
    EXPECT_EQ(seen.back(), quorvel->cursorHandle);
    // No setCursor follows: changing the setting must itself bring back the arrow and kind 1.
    settings->setDynMousePointer(0);
    EXPECT_EQ(1, quorvel->cursorKind);
    EXPECT_EQ(arrow, quorvel->cursorHandle);
}

namespace {

std::vector<std::wstring> manualsOpened;
// What recordManual returns in place of ShellExecuteW. Values above 32 mean success there, so 42
// is an opened manual and 2 a file not found.
INT_PTR manualAnswer = 2;

// Checks the fixed arguments on each call and records only the file, the one argument that depends
// on the language.
HINSTANCE WINAPI recordManual(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, INT show)
{
    EXPECT_EQ(nullptr, owner);
    EXPECT_STREQ(L"open", verb);
    EXPECT_EQ(nullptr, parameters);
    EXPECT_EQ(nullptr, folder);
    EXPECT_EQ(SW_SHOWNORMAL, show);
    manualsOpened.push_back(file ? file : L"");
    return HINSTANCE(manualAnswer);
}

} // namespace

TEST_F(ProgramDialogTest, TheManualOfTheLanguageOpensAndAMissingOneIsNamed)
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder(program);
    // Keeps the backslash, so a file name can be appended directly.
    folder.erase(folder.rfind(L'\\') + 1);
    Quorvel::manualOpen = recordManual;
    // Greek expects the English file: a language without a manual of its own falls back to it.
    struct Case
    {
        const wchar_t* language;
        const wchar_t* file;
    } cases[] = {{L"German", L"Quorvel - German.chm"},
                 {L"French", L"Quorvel - French.chm"},
                 {L"Greek", L"Quorvel - English.chm"},
                 {L"English", L"Quorvel - English.chm"}};
    Language* language = Language::instance();
    manualAnswer = 42;
    for (const Case& c : cases) {
        manualsOpened.clear();
        language->select(language->findByName(c.language));
        quorvel->showManual();
        EXPECT_EQ(std::vector<std::wstring>{folder + c.file}, manualsOpened) << narrow(c.language);
    }
    EXPECT_TRUE(shownBoxes.empty()) << "an opened manual shows no message";

    // ShellExecute's "file not found": the message names the path.
    manualAnswer = SE_ERR_FNF;
    // The loop ended with English selected, so the message must name the English manual's full
    // path.
    quorvel->showManual();
    ASSERT_EQ(1u, shownBoxes.size());
    EXPECT_EQ(L"The user manual (" + folder + L"Quorvel - English.chm) could not be found.", shownBoxes[0].text);
    EXPECT_EQ(L"Error", shownBoxes[0].caption);
    // The pointer is static and would otherwise keep sending later tests' manuals to the recorder.
    Quorvel::manualOpen = ShellExecuteW;
}

// The answer depends on the window under the cursor: DRAGDROP_S_CANCEL over the main window, S_OK
// to let the drag continue elsewhere. SS_NOTIFY matters for the covering window, because a static
// control without it reports itself as transparent to hit tests.
TEST_F(ShellTest, TheDragOutIsCancelledOverTheMainWindowAndGoesOnElsewhere)
{
    ASSERT_TRUE(makeWindow());
    ShowWindow(quorvel->getWindow(), SW_SHOW);
    ShowWindow(listView, SW_HIDE);
    const RECT area = screenRect(quorvel->getWindow());
    SetCursorPos((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    EXPECT_EQ(DRAGDROP_S_CANCEL, quorvel->queryContinueDrag()) << "back over the room: the icons stay held";

    // Another program's window over part of the room.
    const HWND other = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"other", WS_POPUP | WS_VISIBLE | SS_NOTIFY,
                                       area.left + 10, area.top + 10, 100, 100, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, other);
    pumpMessages();
    // The other window spans offsets 10 to 110 from the room's corner, so offset 50 lies inside
    // both rectangles and only the window on top can decide.
    SetCursorPos(area.left + 50, area.top + 50);
    EXPECT_EQ(S_OK, quorvel->queryContinueDrag());
    DestroyWindow(other);
    // Beside the room.
    SetCursorPos(area.right + 40, area.bottom + 40);
    EXPECT_EQ(S_OK, quorvel->queryContinueDrag());
    ShowWindow(listView, SW_SHOW);
}

namespace {

struct ShownDialog
{
    int resource;
    HWND owner;
};
std::vector<ShownDialog> dialogsShown;

// Takes the place of the modal call and returns at once, so a test can send commands without any
// dialog to end. The resource is an integer id carried in the pointer, which the cast recovers.
INT_PTR WINAPI recordDialog(HINSTANCE, LPCWSTR resource, HWND owner, DLGPROC, LPARAM)
{
    dialogsShown.push_back({int(reinterpret_cast<uintptr_t>(resource)), owner});
    return 1;
}

} // namespace

// Sends each key or command to the real window and compares what the two recorders caught, so the
// whole way from the message to the dialog's resource id or the manual is covered. Both lists are
// cleared for each case, which also lets the rename cases prove that nothing opened.
TEST_F(ShellTest, KeysAndCommandsOfTheWindowReachTheManualAndTheDialogs)
{
    ASSERT_TRUE(makeWindow());
    quorvel->ready = 1;
    const HWND window = quorvel->getWindow();
    Modal::dialogBoxFunction = recordDialog;
    Quorvel::manualOpen = recordManual;
    manualAnswer = 42;
    struct Case
    {
        UINT message;
        WPARAM wParam;
        int dialog;  // 0: none
        int manuals; // manual opens
    } cases[] = {{WM_KEYDOWN, VK_F1, 0, 1},
                 {WM_COMMAND, Quorvel::commandInfo, ProgramDialogs::infoDialog, 0},
                 {WM_COMMAND, Quorvel::commandKeyboardHelp, ProgramDialogs::keyboardDialog, 0},
                 // Without a picked icon there is nothing to rename.
                 {WM_KEYDOWN, VK_F2, 0, 0},
                 {WM_COMMAND, Quorvel::commandRename, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << " " << c.wParam);
        dialogsShown.clear();
        manualsOpened.clear();
        SendMessageW(window, c.message, c.wParam, 0);
        // Stops the test on a wrong count, since the checks below read the first entry.
        ASSERT_EQ(c.dialog ? 1u : 0u, dialogsShown.size());
        if (c.dialog) {
            EXPECT_EQ(c.dialog, dialogsShown[0].resource);
            EXPECT_EQ(window, dialogsShown[0].owner) << "modal over the main window";
        }
        EXPECT_EQ(size_t(c.manuals), manualsOpened.size());
    }
    Quorvel::manualOpen = ShellExecuteW;
}
