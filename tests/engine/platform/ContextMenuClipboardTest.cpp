// The context menus' clipboard: cut and copy put the program's data object on the clipboard,
// paste is offered only for shell items with a copy or move effect, and a shell menu's cut
// reaches the real clipboard through the connected object.
#include "platform/ContextMenuClipboard.h"

#include "ClipboardTestTools.h"
#include "platform/Clipboard.h"
#include "platform/ClipboardFormat.h"
#include "platform/ShellFolder.h"

#include <gtest/gtest.h>

using namespace ClipboardTestTools;

namespace {

// Checks the program's clipboard code against the real Windows clipboard, with one temporary file
// as the selection. Setup makes the file and copies its list into items. The tests then fill the
// clipboard through putItems, or directly through putRaw, and read it back with Clipboard or ask
// canPaste. The last test goes through a shell menu instead: answerMenu stands in for the modal
// popup and returns menuChoice, so the choice has to be set before track is called.
UINT menuChoice = 0;
BOOL WINAPI answerMenu(HMENU, UINT, int, int, int, HWND, const RECT*)
{
    return BOOL(menuChoice);
}

class MenuClipboard : public testing::Test
{
protected:
    void SetUp() override
    {
        // The result is kept because S_FALSE (already initialized) also counts as success and also
        // needs a matching OleUninitialize.
        ole = OleInitialize(nullptr);
        Clipboard::empty();
        // The process id in the name keeps two test runs at the same time from sharing a file.
        ASSERT_TRUE(files.add(std::to_wstring(GetCurrentProcessId()) + L" menu clipboard.txt"));
        fillArray(items, files.lists);
    }
    void TearDown() override
    {
        Clipboard::empty();
        if (SUCCEEDED(ole))
            OleUninitialize();
    }

    // Puts a drop effect (-1: none) and, when given, a shell item array on the clipboard.
    bool putRaw(int effect, HGLOBAL shellIdList)
    {
        if (!OpenClipboard(nullptr))
            return false;
        // Drops the formats of the previous case, so the clipboard ends up with just what is
        // passed in; an effect of -1 and a null array leave it empty.
        EmptyClipboard();
        bool put = true;
        if (effect != -1)
            put = SetClipboardData(RegisterClipboardFormatW(ClipboardFormat::dropEffectName),
                                   ClipboardFormat::writeDword(DWORD(effect))) != nullptr;
        // Once this succeeds the system owns the handle, so the tests never free the arrays they
        // pass in.
        if (shellIdList)
            put = put && SetClipboardData(RegisterClipboardFormatW(ClipboardFormat::shellIdListName), shellIdList);
        CloseClipboard();
        return put;
    }

    HRESULT ole = E_FAIL;
    // Outlives TearDown: the file is deleted when the fixture itself is destroyed.
    ShellFiles files;
    ArrayHeap<ItemIDList> items;
    ItemIDList desktop;
};

} // namespace

TEST_F(MenuClipboard, CutAndCopyPutTheProgramsDataObject)
{
    struct Case
    {
        // The link bit is expected on top of the requested effect: move is 2 | 4 = 6, copy is 1 |
        // 4 = 5.
        DWORD effect;
        int preferred;
    } cases[] = {{DROPEFFECT_MOVE, DROPEFFECT_MOVE | DROPEFFECT_LINK}, {DROPEFFECT_COPY, DROPEFFECT_COPY | DROPEFFECT_LINK}};
    ContextMenuClipboard& clipboard = ContextMenuClipboard::instance();
    for (const Case& c : cases) {
        Clipboard::empty();
        ASSERT_TRUE(clipboard.putItems(items, desktop, c.effect));
        EXPECT_EQ(Clipboard::readDropEffect(), c.preferred);
        ArrayHeap<ItemIDList> pasted;
        ASSERT_TRUE(Clipboard::readShellItems(pasted));
        ASSERT_EQ(pasted.getCount(), 1);
        wchar_t name[MAX_PATH] = L"";
        pasted.at(0)->getDisplayName(name, SHGDN_FORPARSING);
        EXPECT_EQ(std::wstring(name), files.paths[0]);
        EXPECT_TRUE(clipboard.canPaste());
    }
}

TEST_F(MenuClipboard, EmptySelectionLeavesTheClipboardAsItWas)
{
    // A copy effect is put there first as a marker; had the refused move touched the clipboard,
    // the value read back would no longer be a plain copy.
    ASSERT_TRUE(putRaw(DROPEFFECT_COPY, nullptr));
    ArrayHeap<ItemIDList> none;
    EXPECT_FALSE(ContextMenuClipboard::instance().putItems(none, desktop, DROPEFFECT_MOVE));
    EXPECT_EQ(Clipboard::readDropEffect(), DROPEFFECT_COPY);
}

TEST_F(MenuClipboard, PasteNeedsCopyOrMoveAndAtLeastOneItem)
{
    ArrayHeap<ItemIDList> noChildren;
    struct Case
    {
        // The effect is tested by its bits: move with link (6) still allows paste, link alone (4)
        // does not, and -1 leaves the format out altogether.
        int effect;
        bool withItems;
        // An array with a folder but no children, unlike withItems false, where the format is
        // missing.
        bool emptyArray;
        bool paste;
    } cases[] = {
        {DROPEFFECT_COPY, true, false, true},
        {DROPEFFECT_MOVE | DROPEFFECT_LINK, true, false, true},
        {DROPEFFECT_LINK, true, false, false},
        {DROPEFFECT_NONE, true, false, false},
        {-1, true, false, false},
        {DROPEFFECT_COPY, false, false, false},
        {DROPEFFECT_COPY, true, true, false},
    };
    for (const Case& c : cases) {
        HGLOBAL array = nullptr;
        if (c.withItems)
            array = c.emptyArray ? ClipboardFormat::writeShellIdList(noChildren, desktop)
                                 : ClipboardFormat::writeShellIdList(items, desktop);
        ASSERT_TRUE(putRaw(c.effect, array));
        EXPECT_EQ(ContextMenuClipboard::instance().canPaste(), c.paste)
            << "effect " << c.effect << " items " << c.withItems << " empty " << c.emptyArray;
    }
}

TEST_F(MenuClipboard, ShellMenuCutOfASelectionReachesTheClipboard)
{
    // These hooks are static and shared with other tests, so both are put back at the end.
    DialogMenu::ClipboardMethod* saved = DialogMenu::clipboard;
    auto savedTrack = DialogMenu::trackPopup;
    ContextMenuClipboard::install();
    EXPECT_EQ(DialogMenu::clipboard, &ContextMenuClipboard::instance());
    DialogMenu::trackPopup = answerMenu;
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    {
        // The block ends the menu and the folder before the clipboard is read, so the data must
        // not depend on either.
        ShellFolder folder;
        DialogMenu menu;
        ASSERT_TRUE(menu.loadShellMenuForItems(owner, folder, items));
        menuChoice = menu.findCommandByVerb(L"cut");
        ASSERT_NE(menuChoice, 0u);
        EXPECT_EQ(menu.track(owner, &desktop, &items), menuChoice);
    }
    EXPECT_EQ(Clipboard::readDropEffect(), DROPEFFECT_MOVE | DROPEFFECT_LINK);
    ArrayHeap<ItemIDList> pasted;
    EXPECT_TRUE(Clipboard::readShellItems(pasted));
    EXPECT_EQ(pasted.getCount(), 1);
    // The file is still there: the shell's own cut did not run.
    EXPECT_NE(GetFileAttributesW(files.paths[0].c_str()), INVALID_FILE_ATTRIBUTES);

    ContextMenuClipboard::uninstall();
    EXPECT_EQ(DialogMenu::clipboard, nullptr);
    DialogMenu::clipboard = saved;
    DialogMenu::trackPopup = savedTrack;
    DestroyWindow(owner);
}
