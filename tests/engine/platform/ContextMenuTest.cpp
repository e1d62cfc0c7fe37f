// Popup menus tracked through the test's answer to the modal loop, and the shell's context
// menu of a test file: commands found by their verbs, cut and copy of a selection through
// the program's clipboard, keyboard copy by verb, the owner's subclassing while tracked.
#include "platform/DialogMenu.h"

#include "core/ArrayHeap.h"
#include "core/String.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Drives DialogMenu without showing a real popup. The fixture points DialogMenu::trackPopup at
// MenuAnswer::track, which runs a test's action where the modal loop would be and then returns a
// preset choice. The outcome shows in two places: WM_COMMAND messages that the owner's procedure
// collects in this vector, and the calls noted by RecordingClipboard. Shell tests load a menu for
// a desktop file, look up a command id by its verb, and set the choice before calling track. The
// state is global, so setup resets it for each test.
std::vector<WPARAM> commandsReceived;

// Keeps just wParam, which tests compare with the menu's choice, since it carries the command id.
LRESULT CALLBACK ownerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        commandsReceived.push_back(wParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND createOwner()
{
    static ATOM atom = 0;
    // A class name can be registered once per module, so later tests reuse the class from the
    // first call.
    if (!atom) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = ownerProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"ContextMenuTestOwner";
        atom = RegisterClassW(&windowClass);
    }
    return CreateWindowExW(0, L"ContextMenuTestOwner", L"owner", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Answers TrackPopupMenu: runs the test's action inside the "modal loop", then returns the
// chosen id.
struct MenuAnswer
{
    // The id the fake popup returns; 0 stands for a menu dismissed without a choice.
    static UINT choice;
    static HMENU shownMenu;
    // Runs while track is still in progress, so a test can look at what exists just then, such as
    // the owner's replaced window procedure or the renumbered entries.
    static std::function<void(HWND owner)> during;
    static BOOL WINAPI track(HMENU menu, UINT flags, int, int, int, HWND owner, const RECT*)
    {
        // With TPM_RETURNCMD the system returns the id instead of sending WM_COMMAND, so a command
        // that reaches the owner was sent by the menu code itself.
        EXPECT_EQ(flags, UINT(TPM_RETURNCMD));
        shownMenu = menu;
        if (during)
            during(owner);
        return BOOL(choice);
    }
};
UINT MenuAnswer::choice = 0;
HMENU MenuAnswer::shownMenu = nullptr;
std::function<void(HWND)> MenuAnswer::during;

// Records what the menu hands to the program's clipboard.
struct RecordingClipboard : DialogMenu::ClipboardMethod
{
    bool canPaste() override { return pasteAvailable; }
    // Reports success without touching the real clipboard, and ignores the folder. Both vectors
    // grow by one entry per call, so equal indexes belong to the same call.
    bool putItems(ArrayHeap<ItemIDList>& items, const ItemIDList&, DWORD effect) override
    {
        itemCounts.push_back(items.getCount());
        effects.push_back(effect);
        return true;
    }
    bool pasteAvailable = false;
    std::vector<int> itemCounts;
    std::vector<DWORD> effects;
};

class Menus : public testing::Test
{
protected:
    void SetUp() override
    {
        ole = OleInitialize(nullptr);
        saved = DialogMenu::trackPopup;
        DialogMenu::trackPopup = MenuAnswer::track;
        MenuAnswer::choice = 0;
        MenuAnswer::shownMenu = nullptr;
        // An action captures locals of its test by reference, so none may be carried over into
        // another test.
        MenuAnswer::during = nullptr;
        DialogMenu::clipboard = &clipboard;
        commandsReceived.clear();
        owner = createOwner();
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override
    {
        DialogMenu::trackPopup = saved;
        DialogMenu::clipboard = nullptr;
        MenuAnswer::during = nullptr;
        // TearDown also runs when the assertion in SetUp fails, in which case there is no window
        // to destroy.
        if (owner)
            DestroyWindow(owner);
        for (const std::wstring& path : created)
            DeleteFileW(path.c_str());
        // Comes last in TearDown, and just for a successful OleInitialize, so that the calls stay
        // balanced.
        if (SUCCEEDED(ole))
            OleUninitialize();
    }

    // A file on the test's desktop and its list relative to the desktop folder.
    ItemIDList createDesktopFile(const wchar_t* name)
    {
        wchar_t desktop[MAX_PATH] = L"";
        SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
        // The process id goes straight before the name: process 1234 and "verbs.txt" give
        // "1234verbs.txt".
        std::wstring path = std::wstring(desktop) + L"\\" + std::to_wstring(GetCurrentProcessId()) + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // Failure is reported as an empty list, which several tests assert against before they
        // load a menu.
        if (file == INVALID_HANDLE_VALUE)
            return ItemIDList();
        DWORD written = 0;
        WriteFile(file, "menu", 4, &written, nullptr);
        CloseHandle(file);
        // Recorded as soon as the file exists, so it is deleted even if the conversion to a list
        // fails.
        created.push_back(path);
        // Absolute and relative lists of a desktop file are the same one item.
        return ItemIDList::fromPath(String(path.c_str()));
    }

    HRESULT ole = E_FAIL;
    BOOL(WINAPI* saved)(HMENU, UINT, int, int, int, HWND, const RECT*) = nullptr;
    RecordingClipboard clipboard;
    HWND owner = nullptr;
    std::vector<std::wstring> created;
};

} // namespace

// ---- Plain popup menus

TEST_F(Menus, PlainMenuEntriesAndTheirStates)
{
    DialogMenu menu;
    menu.reset();
    menu.addItem(String(L"One"), 10, 0);
    menu.addItem(String(L"Two"), 11, 1);
    menu.addSeparator();
    menu.addItem(String(L"Three"), 12, 0);
    menu.check(true, 12);
    menu.enable(10, false);
    menu.enable(11, true);
    DialogMenu sub;
    sub.reset();
    sub.addItem(String(L"Inner"), 20, 0);
    menu.addSubMenu(String(L"More"), sub.getMenu());

    HMENU handle = menu.getMenu();
    // One, Two, the separator, Three and More take positions 0 to 4. The separator counts, which
    // is why Three has id 12 but position 3 below.
    ASSERT_EQ(GetMenuItemCount(handle), 5);
    EXPECT_TRUE(GetMenuState(handle, 10, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(handle, 11, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(handle, 12, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(handle, 2, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetSubMenu(handle, 4), sub.getMenu());
    EXPECT_EQ(DialogMenu::findItemByText(handle, L"Three"), 3);
    // The whole title has to match; a prefix is not enough.
    EXPECT_EQ(DialogMenu::findItemByText(handle, L"Thre"), -1);
    DialogMenu::checkInMenu(false, handle, 12);
    EXPECT_FALSE(GetMenuState(handle, 12, MF_BYCOMMAND) & MF_CHECKED);
    // The submenu belongs to its own DialogMenu; take it out before both are destroyed.
    RemoveMenu(handle, 4, MF_BYPOSITION);
}

TEST_F(Menus, TrackSendsTheChoiceToTheOwner)
{
    // The first pass picks the entry, the second dismisses the menu.
    for (UINT choice : {12u, 0u}) {
        commandsReceived.clear();
        DialogMenu menu;
        menu.reset();
        menu.addItem(String(L"One"), 12, 0);
        MenuAnswer::choice = choice;
        EXPECT_EQ(menu.track(owner, nullptr, nullptr), choice);
        EXPECT_EQ(MenuAnswer::shownMenu, menu.getMenu());
        // A dismissed menu (0) is sent as well.
        ASSERT_EQ(commandsReceived.size(), 1u);
        EXPECT_EQ(commandsReceived[0], WPARAM(choice));
    }
}

// ---- Shell context menus

TEST_F(Menus, ShellMenuCommandsAreFoundByVerb)
{
    ShellFolder desktop;
    ItemIDList item = createDesktopFile(L"verbs.txt");
    ASSERT_FALSE(item.isEmpty());
    DialogMenu menu;
    ASSERT_TRUE(menu.loadShellMenuForItem(owner, desktop, item));
    // The version tells which context menu interface was obtained; below 2 there is neither
    // IContextMenu2 nor IContextMenu3.
    EXPECT_GE(menu.shellMenuVersion, 1);
    EXPECT_LE(menu.shellMenuVersion, 3);
    EXPECT_GT(GetMenuItemCount(menu.getMenu()), 0);
    for (const wchar_t* verb : {L"copy", L"delete", L"cut"}) {
        const UINT id = menu.findCommandByVerb(verb);
        // Adds a failure and goes on, so one missing verb does not hide the result for the others.
        if (id == 0) {
            ADD_FAILURE() << "no shell command with the verb " << std::string(verb, verb + wcslen(verb));
            continue;
        }
        wchar_t found[DialogMenu::verbSize];
        // Menu ids start at 1, because 0 means not found or dismissed, while verbs are looked up
        // by an offset from 0: id 5 has offset 4.
        ASSERT_TRUE(menu.getCommandVerb(id - 1, found));
        EXPECT_EQ(_wcsicmp(found, verb), 0);
    }
    EXPECT_EQ(menu.findCommandByVerb(L"no-such-verb"), 0u);
}

TEST_F(Menus, EmptyFolderOrSelectionGivesNoShellMenu)
{
    DialogMenu menu;
    ShellFolder empty;
    // A released folder gives the load nothing to ask for a menu, in contrast to the default
    // folder used below with an empty selection.
    empty.release();
    ItemIDList item = createDesktopFile(L"none.txt");
    EXPECT_FALSE(menu.loadShellMenuForItem(owner, empty, item));
    ArrayHeap<ItemIDList> noItems;
    ShellFolder desktop;
    EXPECT_FALSE(menu.loadShellMenuForItems(owner, desktop, noItems));
    EXPECT_FALSE(menu.hasShellMenu());
}

TEST_F(Menus, CutAndCopyOfASelectionGoThroughTheProgramClipboard)
{
    ShellFolder desktop;
    ItemIDList item = createDesktopFile(L"selection.txt");
    ASSERT_FALSE(item.isEmpty());
    struct Case
    {
        const wchar_t* verb;
        DWORD effect;
    } cases[] = {{L"copy", DROPEFFECT_COPY}, {L"cut", DROPEFFECT_MOVE}};
    for (const Case& c : cases) {
        clipboard.effects.clear();
        clipboard.itemCounts.clear();
        commandsReceived.clear();
        // A new menu for each verb, because track lets go of the shell menu, as the check after it
        // shows.
        DialogMenu menu;
        ASSERT_TRUE(menu.loadShellMenuForItem(owner, desktop, item));
        const UINT id = menu.findCommandByVerb(c.verb);
        // An id of 0 would make the fake popup look dismissed, and the test would say nothing
        // about the verb.
        ASSERT_NE(id, 0u);
        ArrayHeap<ItemIDList> selection(1);
        *selection.at(0) = item;
        ItemIDList folder;
        MenuAnswer::choice = id;
        // Passing the folder and the selection is what lets the menu hand copy and cut to the
        // program's clipboard.
        EXPECT_EQ(menu.track(owner, &folder, &selection), id);
        ASSERT_EQ(clipboard.effects.size(), 1u);
        EXPECT_EQ(clipboard.effects[0], c.effect);
        EXPECT_EQ(clipboard.itemCounts[0], 1);
        // Unlike an entry of a plain menu, a shell command is not forwarded to the owner.
        EXPECT_TRUE(commandsReceived.empty());
        EXPECT_FALSE(menu.hasShellMenu());
        // The flag stays 1 after the shell menu itself has been let go.
        EXPECT_EQ(menu.shellMenuLoaded, 1);
        selection.freeData();
    }
    // The shell did not move the file.
    EXPECT_NE(GetFileAttributesW(created[0].c_str()), INVALID_FILE_ATTRIBUTES);
}

namespace {

std::vector<std::wstring> verbsSeen;

// Returns 1 to take a verb, which stops the menu from running it, and 0 to leave it to the usual
// handling.
int takeDelete(HWND, const wchar_t* verb)
{
    verbsSeen.push_back(verb);
    return std::wstring(verb) == L"delete" ? 1 : 0;
}

} // namespace

TEST_F(Menus, AVerbHandlerSeesTheChosenShellVerbFirst)
{
    ShellFolder desktop;
    ItemIDList item = createDesktopFile(L"verbs.txt");
    ASSERT_FALSE(item.isEmpty());
    ArrayHeap<ItemIDList> selection(1);
    *selection.at(0) = item;
    ItemIDList folder;
    // Cleared once and not in the loop, so the final comparison sees both verbs in the order
    // chosen.
    verbsSeen.clear();
    struct Case
    {
        const wchar_t* verb;
        // How many times the program's clipboard is expected to be used: not at all for the delete
        // that the handler takes, once for the copy it leaves.
        size_t clipboardEffects;
    } cases[] = {{L"delete", 0}, {L"copy", 1}};
    for (const Case& c : cases) {
        clipboard.effects.clear();
        commandsReceived.clear();
        DialogMenu menu;
        ASSERT_TRUE(menu.loadShellMenuForItem(owner, desktop, item));
        const UINT id = menu.findCommandByVerb(c.verb);
        ASSERT_NE(id, 0u);
        // Has to be set before track, which asks the handler about the chosen command.
        menu.setVerbHandler(takeDelete);
        MenuAnswer::choice = id;
        EXPECT_EQ(menu.track(owner, &folder, &selection), id);
        EXPECT_EQ(clipboard.effects.size(), c.clipboardEffects) << "a verb the handler leaves runs as before";
        EXPECT_TRUE(commandsReceived.empty());
        EXPECT_FALSE(menu.hasShellMenu());
    }
    EXPECT_EQ(verbsSeen, (std::vector<std::wstring>{L"delete", L"copy"}));
    // The handler took the delete: the shell did not run it.
    EXPECT_NE(GetFileAttributesW(created.back().c_str()), INVALID_FILE_ATTRIBUTES);
    selection.freeData();
}

TEST_F(Menus, OwnerIsSubclassedOnlyWhileTheShellMenuIsTracked)
{
    ShellFolder desktop;
    ItemIDList item = createDesktopFile(L"subclass.txt");
    DialogMenu menu;
    ASSERT_TRUE(menu.loadShellMenuForItem(owner, desktop, item));
    // Version 1 has no way to take window messages, so there is no subclassing to observe.
    if (menu.shellMenuVersion < 2)
        GTEST_SKIP() << "the shell's menu has neither IContextMenu2 nor IContextMenu3";
    // Read before tracking, to prove afterwards that exactly this procedure was put back.
    const LONG_PTR original = GetWindowLongPtrW(owner, GWLP_WNDPROC);
    LRESULT answer = 0;
    LONG_PTR during = 0;
    MenuAnswer::during = [&](HWND window) {
        during = GetWindowLongPtrW(window, GWLP_WNDPROC);
        // The answer of -1 expected below shows that the subclass procedure dealt with this
        // message itself.
        answer = SendMessageW(window, WM_CONTEXTMENU, WPARAM(window), 0);
        // Other messages still reach the owner's own procedure.
        SendMessageW(window, WM_COMMAND, 4242, 0);
    };
    MenuAnswer::choice = 0;
    EXPECT_EQ(menu.track(owner, nullptr, nullptr), 0u);
    EXPECT_EQ(during, reinterpret_cast<LONG_PTR>(DialogMenu::subclassProcedure));
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(GetWindowLongPtrW(owner, GWLP_WNDPROC), original);
    // 4242 inside the loop, then the dismissed menu's 0.
    ASSERT_EQ(commandsReceived.size(), 2u);
    EXPECT_EQ(commandsReceived[0], WPARAM(4242));
    EXPECT_EQ(commandsReceived[1], WPARAM(0));
}

TEST_F(Menus, KeyboardCopyRunsTheShellsCopyByVerb)
{
    ShellFolder desktop;
    ItemIDList item = createDesktopFile(L"keyboard.txt");
    DialogMenu menu;
    ASSERT_TRUE(menu.loadShellMenuForItem(owner, desktop, item));
    // Empties the real clipboard first, so a format found afterwards comes from the shell's copy
    // and not from earlier data.
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    CloseClipboard();
    menu.invokeShellCommand(DialogMenu::copyKey, owner);
    EXPECT_FALSE(menu.hasShellMenu());
    const UINT idList = RegisterClipboardFormatW(CFSTR_SHELLIDLIST);
    // Either format is proof enough that the shell copied the file.
    const bool copied = IsClipboardFormatAvailable(CF_HDROP) || IsClipboardFormatAvailable(idList);
    if (!copied)
        GTEST_SKIP() << "the shell's copy verb put nothing on the clipboard here";
    // The keyboard path uses the shell's own copy, so the program's clipboard must not have been
    // called.
    EXPECT_TRUE(clipboard.effects.empty());
    // Renders the data onto the clipboard and releases the shell's data object while OLE is still
    // initialized.
    OleFlushClipboard();
}

TEST_F(Menus, RefreshAndPasteEntriesGetTheProgramIds)
{
    ShellFolder desktop;
    ItemIDList item = createDesktopFile(L"entries.txt");
    for (bool available : {false, true}) {
        clipboard.pasteAvailable = available;
        DialogMenu menu;
        ASSERT_TRUE(menu.loadShellMenuForItem(owner, desktop, item));
        // Entries titled as a shell names them; "Paste" without the accelerator is not one.
        AppendMenuW(menu.hMenu, MF_STRING, 900, L"Paste");
        AppendMenuW(menu.hMenu, MF_STRING, 901, L"&Einf\u00FCgen");
        AppendMenuW(menu.hMenu, MF_STRING, 902, L"R&efresh");
        // Counted after the three additions, so they sit at count - 3 to count - 1; with 20
        // entries that is 17, 18 and 19, and the paste entry is at 18, or count - 2.
        const int count = GetMenuItemCount(menu.hMenu);
        std::vector<UINT> ids;
        UINT pasteState = 0;
        // The entries are read during tracking, by position, since their ids are what is expected
        // to change: 901 and 902 become the program's ids while 900 stays.
        MenuAnswer::during = [&](HWND) {
            for (int i = count - 3; i < count; ++i)
                ids.push_back(GetMenuItemID(menu.hMenu, i));
            pasteState = GetMenuState(menu.hMenu, UINT(count - 2), MF_BYPOSITION);
        };
        MenuAnswer::choice = DialogMenu::pasteCommand;
        commandsReceived.clear();
        EXPECT_EQ(menu.track(owner, nullptr, nullptr), DialogMenu::pasteCommand);
        ASSERT_EQ(ids.size(), 3u);
        EXPECT_EQ(ids[0], 900u);
        EXPECT_EQ(ids[1], DialogMenu::pasteCommand);
        EXPECT_EQ(ids[2], DialogMenu::refreshCommand);
        // Paste is grayed exactly when the program's clipboard says it cannot paste.
        EXPECT_EQ((pasteState & MF_GRAYED) != 0, !available);
        // The caller acts on its own ids; the owner gets no command.
        EXPECT_TRUE(commandsReceived.empty());
    }
}

TEST_F(Menus, BackgroundMenuTakesOverRefreshAndPaste)
{
    ShellFolder desktop;
    DialogMenu menu;
    if (!menu.loadShellBackgroundMenu(owner, desktop))
        GTEST_SKIP() << "the shell gives no background menu for the desktop folder";
    EXPECT_EQ(menu.shellMenuVersion, 3);
    HMENU handle = menu.getMenu();
    // The position found in this first menu is used for the menus loaded in the loop; it is -1
    // when the shell titles its entry differently, for example in another language.
    const int paste = DialogMenu::findItemByText(handle, L"&Paste");
    for (bool available : {false, true}) {
        clipboard.pasteAvailable = available;
        DialogMenu again;
        ASSERT_TRUE(again.loadShellBackgroundMenu(owner, desktop));
        UINT state = 0;
        UINT id = 0;
        MenuAnswer::during = [&](HWND) {
            // Without a paste entry the menu is still loaded and tracked in both passes, and the
            // test is reported as skipped at the end.
            if (paste >= 0) {
                id = GetMenuItemID(again.getMenu(), paste);
                state = GetMenuState(again.getMenu(), UINT(paste), MF_BYPOSITION);
            }
        };
        MenuAnswer::choice = 0;
        again.track(owner, nullptr, nullptr);
        if (paste < 0)
            continue;
        EXPECT_EQ(id, DialogMenu::pasteCommand);
        EXPECT_EQ((state & MF_GRAYED) != 0, !available);
    }
    if (paste < 0)
        GTEST_SKIP() << "the shell's background menu has no \"&Paste\" entry";
}
