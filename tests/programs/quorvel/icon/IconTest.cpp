// Icons of the test's own desktop folder: captions and renames as the shell shows extensions,
// hostile names, drop actions of every kind of item, the drop onto a program, the caption's
// fade, the icon menu with its texts and its commands on the selection.
#include "workspace/Icon.h"
#include "workspace/Workspace.h"

#include "ShellTestFiles.h"
#include "programs/quorvel/QuietWorkspaceHost.h"
#include "platform/ShellLink.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

namespace {

using QuietHost = QuietWorkspaceHost;

// The icons read the setting from a key of this test's own: Explorer's is shared by the test
// programs running beside this one, whose item names it would change.
const wchar_t testSettingsKey[] = L"Software\\Quorvel tests\\Icon\\Advanced";

// Menu texts marked as coming from the language.
struct TextHost : QuietHost
{
    // The prefix lets a test tell a text that went through the host from the bare key:
    // "Show_Filename" comes back as "T:Show_Filename".
    String text(const wchar_t* key) override { return String((std::wstring(L"T:") + key).c_str()); }
};

// Points the icons at the test's own key and writes the value there. It can be called again in
// mid-test to switch the setting. The assertion inside leaves only this helper, not the test that
// called it.
void setHideExtensions(bool hide)
{
    Icon::explorerSettingsKey = testSettingsKey;
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, testSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    ASSERT_NE(nullptr, key);
    const DWORD value = hide ? 1 : 0;
    RegSetValueExW(key, L"HideFileExt", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Any existing entry counts, folders included, so the rename checks can use it for both kinds of
// item.
bool fileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Widens byte by byte without decoding, so only ASCII content comes back unchanged. A file that
// cannot be opened reads as an empty string, which the polling in the drop test takes as "nothing
// yet".
std::wstring readWide(const std::wstring& path)
{
    std::ifstream in(narrow(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    return std::wstring(bytes.begin(), bytes.end());
}

// The browser stand-in of the build: FILE ARGUMENT... appends each further argument to FILE.
std::wstring recorderPath()
{
    std::wstring path = QUORVEL_BUILD_DIR L"/tools/urlrecorder/urlrecorder.exe";
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// Gives each test a fresh workspace over the real desktop folder. Every item a test creates, or
// expects a rename to create, has to be listed in made, because TearDown removes only what is
// listed there.
class IconItems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktop = desktopPath();
        // Comes before the workspace is made, so that its icons already read the test's key and
        // start with extensions hidden. Tests that rename without choosing a setting rely on this.
        setHideExtensions(true);
        workspace.reset(new Workspace);
        workspace->host = &host;
        workspace->refresh(true, 2);
    }

    void TearDown() override
    {
        workspace.reset();
        // Runs backwards so that a folder's content goes before the folder: "inner" is recorded
        // first and "inner\victim.txt" later, and RemoveDirectoryW fails on a folder that is not
        // empty.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            const std::wstring path = desktop + L"\\" + *it;
            // DeleteFileW refuses a read-only file, so the attributes are reset first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // Files and folders are not told apart in made: both calls are tried and the one that
            // does not fit just fails. Names that were never created or are already gone pass the
            // same way.
            DeleteFileW(path.c_str());
            RemoveDirectoryW(path.c_str());
        }
        setHideExtensions(true);
    }

    std::wstring at(const std::wstring& name) const { return desktop + L"\\" + name; }

    // The name may include a folder, as in "inner\victim.txt", but that folder must have been made
    // before. Recording comes first, so the file is cleaned up whatever happens afterwards.
    std::wstring makeFile(const std::wstring& name, const char* text = "x")
    {
        made.push_back(name);
        writeFile(at(name), text);
        return at(name);
    }

    std::wstring makeFolder(const std::wstring& name)
    {
        made.push_back(name);
        CreateDirectoryW(at(name).c_str(), nullptr);
        return at(name);
    }

    // Uses EXPECT because a fatal assertion can only stand in a function returning void. The link
    // can therefore still be null further down, hence the test before Release.
    std::wstring makeLink(const std::wstring& name, const std::wstring& target)
    {
        made.push_back(name);
        IShellLinkW* link = nullptr;
        WinShell::createShellLink(&link);
        EXPECT_NE(nullptr, link);
        WinShell::setShortcutPath(&link, String(target.c_str()));
        WinShell::saveShortcut(&link, String(at(name).c_str()));
        if (link)
            link->Release();
        return at(name);
    }

    // The item's icon, made by the shell's event as the program makes it.
    Icon* icon(const std::wstring& name)
    {
        // Looks before it notifies: the refresh in SetUp or an earlier call may already have made
        // the icon, and then that one is returned. Paths are compared without regard to case, as
        // Windows does.
        const std::wstring path = at(name);
        for (QVEntity* object : workspace->getIcons())
            if (object->isIcon() && _wcsicmp(static_cast<Icon*>(object)->path.getText(), path.c_str()) == 0)
                return static_cast<Icon*>(object);
        workspace->update(ItemIDList::fromPath(String(path.c_str())), ItemIDList(), SHCNE_CREATE);
        for (QVEntity* object : workspace->getIcons())
            if (object->isIcon() && _wcsicmp(static_cast<Icon*>(object)->path.getText(), path.c_str()) == 0)
                return static_cast<Icon*>(object);
        // Null means that even the notification produced no icon, so callers assert on the result
        // before using it.
        return nullptr;
    }

    std::wstring desktop;
    QuietHost host;
    std::unique_ptr<Workspace> workspace;
    std::vector<std::wstring> made;
};

TEST_F(IconItems, CaptionsAndRenamesFollowTheShellsExtensionSetting)
{
    struct Case
    {
        const wchar_t* item;
        bool folder;
        bool hide;
        const wchar_t* caption;
        // Renamed to newName, the item is called renamed (null: no rename in this row).
        const wchar_t* newName;
        const wchar_t* renamed;
    };
    // With extensions hidden, the new name gets the old extension back: "notes" gives notes.txt.
    // With extensions shown, the typed name is the whole name, so the file loses its extension.
    // Links and .url files keep theirs under both settings, since their caption never shows it. A
    // folder's dot starts no extension, so "a.b" stays whole.
    const Case cases[] = {
        {L"report.txt", false, true, L"report", L"notes", L"notes.txt"},
        {L"report.txt", false, false, L"report.txt", L"notes", L"notes"},
        {L"Editor.lnk", false, true, L"Editor", L"Tool", L"Tool.lnk"},
        {L"Editor.lnk", false, false, L"Editor", L"Tool", L"Tool.lnk"},
        {L"Site.url", false, true, L"Site", L"Page", L"Page.url"},
        {L"Site.url", false, false, L"Site", L"Page", L"Page.url"},
        {L"a.b", true, true, L"a.b", L"c.d", L"c.d"},
        {L"a.b", true, false, L"a.b", L"c.d", L"c.d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.item) + (c.hide ? " (extensions hidden)" : " (extensions shown)"));
        setHideExtensions(c.hide);
        if (c.folder)
            makeFolder(c.item);
        else if (wcscmp(c.item, L"Editor.lnk") == 0)
            makeLink(c.item, desktop);
        else if (wcscmp(c.item, L"Site.url") == 0)
            makeFile(c.item, "[InternetShortcut]\r\nURL=http://127.0.0.1/\r\n");
        else
            makeFile(c.item);
        Icon* item = icon(c.item);
        ASSERT_NE(nullptr, item);
        EXPECT_STREQ(c.caption, item->getCaptionName().getText());
        // The stored name has to agree with the computed caption under the same setting.
        item->setCaption(0);
        EXPECT_STREQ(c.caption, item->name.getText());

        // Recorded before the rename, so that the new name is cleaned up even if an assertion ends
        // the test here.
        made.push_back(c.renamed);
        ASSERT_TRUE(item->rename(String(c.newName)));
        EXPECT_TRUE(fileExists(at(c.renamed)));
        EXPECT_FALSE(fileExists(at(c.item)));
        // The shell's notification re-points the icon; here the next row starts afresh.
        workspace->clearIcons();
        // The renamed item must go before the next row. Both Editor.lnk rows end as Tool.lnk, and
        // with the first still there the second would be given a numbered name instead.
        const std::wstring renamed = at(c.renamed);
        SetFileAttributesW(renamed.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(renamed.c_str());
        RemoveDirectoryW(renamed.c_str());
    }
}

TEST_F(IconItems, RenamingToTheSameNameRunsNoFileOperation)
{
    for (const bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "extensions hidden" : "extensions shown");
        setHideExtensions(hide);
        makeFile(L"same.txt");
        // The second round finds the icon made in the first. The setting has changed since then,
        // so rename has to follow the current one: with a remembered "hidden" it would turn
        // "same.txt" into "same.txt.txt".
        Icon* item = icon(L"same.txt");
        ASSERT_NE(nullptr, item);
        // The counter is shared by all icons and keeps running, so only its difference from this
        // snapshot means anything.
        const int operations = Icon::renameOperations;
        EXPECT_TRUE(item->rename(String(hide ? L"same" : L"same.txt")));
        EXPECT_EQ(operations, Icon::renameOperations);
        EXPECT_TRUE(fileExists(at(L"same.txt")));
    }
}

TEST_F(IconItems, HostileNamesAreRefusedAndNothingIsOverwritten)
{
    makeFolder(L"inner");
    const std::wstring victim = makeFile(L"inner\\victim.txt", "keep");
    makeFile(L"plain.txt", "plain");
    makeFile(L"taken.txt", "taken");
    Icon* item = icon(L"plain.txt");
    ASSERT_NE(nullptr, item);
    const int operations = Icon::renameOperations;
    // The names cover paths leading out of or into a folder, empty and dot names, forbidden and
    // control characters, trailing dots and spaces, which Win32 strips, and device names, which
    // stay reserved in any case and also with an extension.
    for (const wchar_t* hostile :
         {L"..\\escaped", L"inner\\victim", L"inner/victim", L"..", L".", L"", L"c:evil", L"what?", L"pipe|name",
          L"trailing.", L"trailing ", L"tab\tname", L"CON", L"con.txt", L"NUL", L"aux", L"PRN.log", L"COM1",
          L"lpt9.txt", L"CONOUT$"}) {
        SCOPED_TRACE(narrow(hostile));
        EXPECT_FALSE(item->rename(String(hostile)));
    }
    EXPECT_EQ(operations, Icon::renameOperations) << "no file operation for a refused name";
    EXPECT_EQ("keep", narrow(readWide(victim)));
    EXPECT_TRUE(fileExists(at(L"plain.txt")));
    // Extensions are hidden here, so "..\escaped" would have ended up as escaped.txt one folder
    // above the desktop.
    EXPECT_FALSE(fileExists(desktop + L"\\..\\escaped.txt"));

    // An existing name gets a number instead of being replaced.
    made.push_back(L"taken (2).txt");
    made.push_back(L"taken (3).txt");
    // "taken" stands for taken.txt because the extension is hidden. That file exists, so the item
    // becomes "taken (2).txt"; the next one finds both names in use and becomes "taken (3).txt".
    ASSERT_TRUE(item->rename(String(L"taken")));
    EXPECT_EQ("taken", narrow(readWide(at(L"taken.txt"))));
    EXPECT_EQ("plain", narrow(readWide(at(L"taken (2).txt"))));
    makeFile(L"again.txt", "again");
    Icon* again = icon(L"again.txt");
    ASSERT_NE(nullptr, again);
    ASSERT_TRUE(again->rename(String(L"taken")));
    EXPECT_EQ("again", narrow(readWide(at(L"taken (3).txt"))));
}

TEST_F(IconItems, DropActionsByKindAndLinkTarget)
{
    const std::wstring folder = makeFolder(L"Box");
    const std::wstring document = makeFile(L"letter.txt");
    const std::wstring tool = at(L"tool.exe");
    made.push_back(L"tool.exe");
    ASSERT_TRUE(CopyFileW(recorderPath().c_str(), tool.c_str(), FALSE)) << narrow(recorderPath());
    makeLink(L"Box link.lnk", folder);
    makeLink(L"Tool link.lnk", tool);
    makeLink(L"Letter link.lnk", document);

    struct Case
    {
        const wchar_t* item;
        // 1 is a drop into a folder, 2 a drop onto a program and 0 no drop at all.
        int action;
        // The list the drop acts on: the item's own or the link's target (null: none).
        const wchar_t* target;
    };
    const Case files[] = {
        {L"Box", 1, L"Box"},           {L"Box link.lnk", 1, L"Box"},       {L"tool.exe", 2, L"tool.exe"},
        {L"Tool link.lnk", 2, L"tool.exe"}, {L"letter.txt", 0, nullptr}, {L"Letter link.lnk", 0, nullptr},
    };
    for (const Case& c : files) {
        SCOPED_TRACE(narrow(c.item));
        Icon* item = icon(c.item);
        ASSERT_NE(nullptr, item);
        ItemIDList list;
        String path;
        // For a link the path filled in is the target's, not that of the .lnk file: "Tool
        // link.lnk" yields the path of tool.exe.
        EXPECT_EQ(c.action, item->dropKind(&list, &path));
        if (c.target) {
            EXPECT_EQ(0, _wcsicmp(at(c.target).c_str(), path.getText())) << narrow(path.getText());
        }
        // The workspace has to reach the same answer for the icon as the icon itself.
        EXPECT_EQ(c.action, workspace->dropKindOf(item));
    }

    // The system items, made as the workspace makes them from their parsing names.
    struct SystemCase
    {
        int kind;
        int action;
    };
    for (const SystemCase& c : {SystemCase{Workspace::kindDocuments, 1}, SystemCase{Workspace::kindUserFiles, 1},
                                SystemCase{Workspace::kindRecycleBin, 0}, SystemCase{Workspace::kindComputer, 0},
                                SystemCase{Workspace::kindControlPanel, 0}}) {
        SCOPED_TRACE(c.kind);
        Icon* item = new Icon(*workspace, Icon::getSpecialItemList(c.kind), c.kind, 4);
        ItemIDList list;
        EXPECT_EQ(c.action, item->getDropAction(&list));
        // Captioned with the shell's name, never the parsing name (the items Wine's desktop has).
        if (c.kind != Workspace::kindDocuments && c.kind != Workspace::kindRecycleBin &&
            c.kind != Workspace::kindComputer)
            continue;
        EXPECT_FALSE(item->getCaptionName().isEmpty());
        // A shell parsing name for such items starts with "::" followed by a class identifier; a
        // caption starting that way would mean the display name was not used.
        EXPECT_NE(0, wcsncmp(item->getCaptionName().getText(), L"::", 2)) << narrow(item->getCaptionName().getText());
        if (c.action == 1) {
            EXPECT_TRUE(ItemIDList::isEqual(Icon::getSpecialItemList(c.kind), list));
        }
    }
}

TEST_F(IconItems, IconsDroppedOnAProgramStartItWithTheirQuotedPaths)
{
    const std::wstring tool = at(L"tool.exe");
    made.push_back(L"tool.exe");
    ASSERT_TRUE(CopyFileW(recorderPath().c_str(), tool.c_str(), FALSE)) << narrow(recorderPath());
    // The stand-in appends its further arguments to the file of its first.
    const std::wstring record = makeFile(L"record.txt", "");
    // The spaces would split an unquoted path into several arguments.
    const std::wstring spaced = makeFile(L"with space & more.txt", "s");
    Icon* first = icon(L"record.txt");
    Icon* second = icon(L"with space & more.txt");
    Icon* program = icon(L"tool.exe");
    ASSERT_TRUE(first && second && program);
    first->setSelected(true);
    second->setSelected(true);
    // Each path is quoted and followed by a space, the last one too. The program itself is not
    // selected and does not appear among its own arguments.
    EXPECT_STREQ((L"\"" + record + L"\" \"" + spaced + L"\" ").c_str(),
                 workspace->programArguments(program).getText());

    workspace->dropOn(program, 2);
    std::wstring recorded;
    // The program runs as a process of its own, so its output is awaited for up to 200 x 50 ms,
    // ten seconds, and the loop ends at the first content.
    for (int i = 0; i < 200 && recorded.empty(); ++i) {
        Sleep(50);
        recorded = readWide(record);
    }
    // The record file is the first argument and so only names where to write; the second path is
    // the one that gets recorded.
    EXPECT_EQ(spaced + L"\r\n", recorded) << "one argument, spaces and all";
    first->setSelected(false);
    second->setSelected(false);
}

TEST(IconCaption, AlphaIsFullWithinAThirdOfTheDistanceAndNoneAtIt)
{
    // Both values are static and shared with every other test in this program, so they are put
    // back at the end.
    const int savedFade = Icon::fadeInFilenames;
    const float savedDistance = Icon::fadeInDistance;
    Icon::fadeInDistance = 150.0f;
    struct Case
    {
        int fade;
        float distance;
        bool forced;
        int alpha;
    };
    // At a distance of 150 the alpha is full up to 50 and then falls evenly to zero at 150. At 75
    // that is 200 x (150 - 75) / 100 = 150, and at 149 it is 200 x 1 / 100 = 2. Forcing, or
    // switching the fade off, gives the full 200 at any distance.
    const Case cases[] = {
        {1, 0.0f, false, 200},   {1, 50.0f, false, 200},   {1, 49.0f, false, 200}, {1, 75.0f, false, 150},
        {1, 100.0f, false, 100}, {1, 149.0f, false, 2},    {1, 150.0f, false, 0},  {1, 400.0f, false, 0},
        {1, 400.0f, true, 200},  {0, 400.0f, false, 200},  {0, 0.0f, false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fade " << c.fade << " at " << c.distance << (c.forced ? " forced" : ""));
        Icon::fadeInFilenames = c.fade;
        EXPECT_EQ(c.alpha, Icon::captionAlpha(c.distance, 200, c.forced));
    }
    Icon::fadeInFilenames = savedFade;
    Icon::fadeInDistance = savedDistance;
}

TEST_F(IconItems, TheMenuOffersForcingOnlyWhileCaptionsFadeAndGreysItForAHiddenCaption)
{
    makeFile(L"menu.txt");
    Icon* item = icon(L"menu.txt");
    ASSERT_NE(nullptr, item);
    const int saved = Icon::fadeInFilenames;
    Icon::fadeInFilenames = 0;
    EXPECT_EQ(3u, item->menuEntries().size());
    Icon::fadeInFilenames = 1;
    std::vector<Icon::MenuEntry> entries = item->menuEntries();
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ(30019u, entries[3].command);
    EXPECT_STREQ(L"ForceShowFilename", entries[3].key);
    EXPECT_EQ(0u, entries[3].flags & MF_GRAYED);
    EXPECT_NE(0u, entries[2].flags & MF_CHECKED) << "the caption is shown";
    // Hiding the caption unchecks its own entry and greys the forcing one, which stays in the
    // list.
    item->captionShown = 0;
    entries = item->menuEntries();
    EXPECT_NE(0u, entries[3].flags & MF_GRAYED);
    EXPECT_EQ(0u, entries[2].flags & MF_CHECKED);
    Icon::fadeInFilenames = saved;
}

TEST_F(IconItems, TheIconMenuShowsTheLanguageTextsAndReturnsTheChosenCommand)
{
    makeFile(L"popup.txt");
    TextHost texts;
    // The replacement host lives on this test's stack while the workspace outlives the test body,
    // so the fixture's host is put back at the end.
    workspace->host = &texts;
    Icon* item = icon(L"popup.txt");
    ASSERT_NE(nullptr, item);
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    const HWND savedWindow = Icon::viewWindow;
    Icon::viewWindow = owner;
    const int savedFade = Icon::fadeInFilenames;
    Icon::fadeInFilenames = 1;
    item->captionForced = 1;

    // A helper thread reads the open menu, then moves down twice and presses Enter.
    std::vector<std::wstring> shown;
    std::vector<UINT> states;
    std::atomic<bool> found(false);
    // showMenu does not return until the menu closes, so the keys have to come from another
    // thread. The vectors need no lock, because this thread reads them only after the join.
    std::thread reader([&] {
        for (int i = 0; i < 500 && !found; ++i) {
            // "#32768" is the window class Windows gives to popup menus, and MN_GETHMENU asks such
            // a window for its menu handle.
            HWND popup = FindWindowW(L"#32768", nullptr);
            HMENU menu = popup ? reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)) : nullptr;
            if (menu && GetMenuItemCount(menu) > 0) {
                for (int k = 0; k < GetMenuItemCount(menu); ++k) {
                    wchar_t text[128] = {0};
                    GetMenuStringW(menu, UINT(k), text, 128, MF_BYPOSITION);
                    shown.push_back(text);
                    states.push_back(GetMenuState(menu, UINT(k), MF_BYPOSITION));
                }
                found = true;
                // A menu opens with nothing highlighted: the first Down selects the first entry,
                // the second Down the second, and Enter picks it. That is why 30012 is expected
                // below.
                PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
                PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
                PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
                break;
            }
            Sleep(20);
        }
        // If no menu was found within 500 x 20 ms, this cancels a menu mode still running on the
        // owner, so that showMenu can return.
        if (!found)
            PostMessageW(owner, WM_CANCELMODE, 0, 0);
    });
    const int chosen = item->showMenu(false);
    // Joined before any fatal assertion, since destroying a std::thread that is still joinable
    // ends the whole process.
    reader.join();
    ASSERT_TRUE(found) << "the menu did not open";
    EXPECT_EQ((std::vector<std::wstring>{L"T:Standard_Size", L"T:Rotate_To_Standard_Dir", L"T:Show_Filename",
                                         L"T:ForceShowFilename"}),
              shown);
    ASSERT_EQ(4u, states.size());
    EXPECT_NE(0u, states[2] & MF_CHECKED);
    EXPECT_NE(0u, states[3] & MF_CHECKED) << "the caption is forced";
    EXPECT_EQ(30012, chosen);

    Icon::viewWindow = savedWindow;
    Icon::fadeInFilenames = savedFade;
    DestroyWindow(owner);
    workspace->host = &host;
}

TEST_F(IconItems, MenuCommandsActOnTheSelectionFollowingTheLastPickedIcon)
{
    makeFile(L"one.txt");
    makeFile(L"two.txt");
    makeFile(L"three.txt");
    Icon* one = icon(L"one.txt");
    Icon* two = icon(L"two.txt");
    Icon* three = icon(L"three.txt");
    ASSERT_TRUE(one && two && three);
    for (Icon* item : {one, two, three})
        item->setScale(1.5f);
    // Only the first two are selected; "three" shows that a command leaves unselected icons alone.
    one->setSelected(true);
    two->setSelected(true);
    two->captionShown = 0;

    // Without a picked icon the caption switches have nothing to follow.
    workspace->lastPicked = nullptr;
    // The command still counts as handled although it changes nothing.
    EXPECT_TRUE(workspace->applyIconCommand(30015));
    EXPECT_EQ(1, one->captionShown);
    EXPECT_EQ(0, two->captionShown);

    struct Step
    {
        UINT command;
        Icon* picked;
        int shown[3];
        int forced[3];
        float scale[3];
    };
    // The steps build on each other. The shown flags start as 1, 0, 1: following "one" (1) sets
    // the selection to 0, then following "two" (now 0) sets it back to 1. The forced flags and the
    // scales carry over in the same way.
    const Step steps[] = {
        // The selection takes the opposite of the picked icon's flag, whatever its own was.
        {30015, one, {0, 0, 1}, {0, 0, 0}, {1.5f, 1.5f, 1.5f}},
        {30015, two, {1, 1, 1}, {0, 0, 0}, {1.5f, 1.5f, 1.5f}},
        {30019, one, {1, 1, 1}, {1, 1, 0}, {1.5f, 1.5f, 1.5f}},
        {30011, one, {1, 1, 1}, {1, 1, 0}, {0.85f, 0.85f, 1.5f}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        workspace->lastPicked = step.picked;
        EXPECT_TRUE(workspace->applyIconCommand(step.command));
        const Icon* items[3] = {one, two, three};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(step.shown[i], items[i]->captionShown) << i;
            EXPECT_EQ(step.forced[i], items[i]->captionForced) << i;
            EXPECT_FLOAT_EQ(step.scale[i], items[i]->getScale()) << i;
        }
    }
    // A command that is not handled returns false and so differs from one that was handled without
    // effect.
    EXPECT_FALSE(workspace->applyIconCommand(30013));

    // An icon that goes leaves no picked object behind.
    workspace->lastPicked = three;
    // Kept in a local of its own, because the update removes the very icon this list is taken
    // from.
    const ItemIDList gone = three->absoluteList;
    DeleteFileW(at(L"three.txt").c_str());
    workspace->update(gone, ItemIDList(), SHCNE_DELETE);
    // The icon may already be destroyed, so only its address is compared and nothing is read
    // through it.
    for (QVEntity* object : workspace->getIcons())
        ASSERT_NE(static_cast<QVEntity*>(three), object) << "the icon is gone";
    EXPECT_EQ(nullptr, workspace->lastPicked);
}

} // namespace
