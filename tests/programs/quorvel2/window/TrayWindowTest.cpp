// Trays in the first window's room, reached as the window reaches them: a right-click's
// context menu (put here, default tray, the piles' styles) answered through the window's
// command handling, and a double-click that opens a pile's icons as a space.
#include "WindowFixture.h"

#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "functions/TrayInstance.h"
#include "items/IconManager.h"
#include "items/IconManagerIcon.h"
#include "items/VirtualSpace.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomSettings.h"

#include "FileTestFolder.h"
#include "platform/DialogMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef DecoManager::Functions::Tray::Instance TrayInstance;

struct Entry
{
    std::wstring text;
    UINT id;
    bool checked;
    std::vector<Entry> sub;
};

std::vector<Entry> entriesOf(HMENU menu)
{
    std::vector<Entry> entries;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 127;
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        Entry entry = {text, info.wID, (info.fState & MFS_CHECKED) != 0, {}};
        if (info.hSubMenu)
            entry.sub = entriesOf(info.hSubMenu);
        entries.push_back(entry);
    }
    return entries;
}

const Entry* entryOf(const std::vector<Entry>& entries, UINT id)
{
    for (const Entry& entry : entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// The last menu shown, and the command the user picks in the next.
std::vector<Entry> shown;
UINT answer = 0;

BOOL WINAPI answerMenu(HMENU menu, UINT, int, int, int, HWND, const RECT*)
{
    shown = entriesOf(menu);
    return BOOL(answer);
}

// Two piles in the room of the first window, whose folder holds three files.
class TrayWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        room = window->getRoom();
        ASSERT_NE(nullptr, room);
        savedTrack = DialogMenu::trackPopup;
        DialogMenu::trackPopup = answerMenu;
        decoManager = new DecoManager(String((folder.getPath() + L"\\").c_str()));
        decoManager->loadAll();
        DecoManager::Package* pile = decoManager->getPackage(String(L"DefPile"), DecoManager::categorySysPile);
        ASSERT_NE(nullptr, pile);
        // A second pile style, which no language pack names.
        ASSERT_TRUE(CopyFileW(pile->getPath().getText(), decoManager->getPath(String(L"Heap")).getText(), TRUE));
        decoManager->loadAll();
        pile = decoManager->getPackage(String(L"DefPile"), DecoManager::categorySysPile);
        ASSERT_EQ(2, decoManager->countPackagesOfCategory(DecoManager::categorySysPile));

        const std::wstring desk = folder / L"desk";
        CreateDirectoryW(desk.c_str(), nullptr);
        for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
            ASSERT_TRUE(FileTestFolder::writeText(desk + L"\\" + name, "x"));
        icons = room->getIconManager();
        ASSERT_NE(nullptr, icons);
        savedFolder = room->getSettings()->folder;
        room->getSettings()->folder = String(desk.c_str());
        // Loading keeps the icons of the folder bound before.
        icons->clear();
        icons->load(nullptr);
        ASSERT_EQ(3, icons->getItemCount());
        for (SCList<BaseEntity>::Node*& node : nodes) {
            node = room->getEntityManager()->addDecoration(pile, true, true, nullptr, 5);
            ASSERT_NE(nullptr, node);
        }
        for (int i = 0; i < 2; ++i) {
            trays[i] = TrayInstance::of(pileOf(i));
            ASSERT_NE(nullptr, trays[i]);
        }
        // The piles hold an icon each, so that none of them is empty.
        iconAt(1)->setTraySlot(trays[0]->getFillMesh(0), IconManager::PlaceAnywhere);
        iconAt(2)->setTraySlot(trays[1]->getFillMesh(0), IconManager::PlaceAnywhere);
    }

    void TearDown() override
    {
        for (int i = 0; i < 2; ++i)
            if (nodes[i])
                pileOf(i)->getVirtualSpace().close();
        if (icons)
            icons->clear();
        for (SCList<BaseEntity>::Node* node : nodes)
            if (node)
                room->getEntityManager()->removeNode(node);
        delete decoManager;
        decoManager = nullptr;
        if (icons) {
            room->getSettings()->folder = savedFolder;
            icons->load(nullptr);
        }
        window->getMenuContext().clear();
        DialogMenu::trackPopup = savedTrack;
    }

    Decoration* pileOf(int i) { return static_cast<Decoration*>(nodes[i]->element); }
    IconManager::Icon* iconAt(int i) { return static_cast<IconManager::Icon*>(icons->getItems()[i]); }

    // A right-click on the pile's mesh (its context-menu message) answered with command.
    void rightClick(int pile, EntityManager::SubEntity* mesh, UINT command)
    {
        answer = command;
        shown.clear();
        MouseRecord record;
        record.window = window;
        record.event = 2;
        pileOf(pile)->onMouse(mesh, record);
    }

    FileTestFolder folder;
    Window* window = nullptr;
    Room* room = nullptr;
    IconManager* icons = nullptr;
    String savedFolder;
    SCList<BaseEntity>::Node* nodes[2] = {};
    TrayInstance* trays[2] = {};
    BOOL(WINAPI* savedTrack)(HMENU, UINT, int, int, int, HWND, const RECT*) = nullptr;
};

TEST_F(TrayWindow, TheMenuOffersPutHereDefaultTrayAndThePileStyles)
{
    EntityManager::SubEntity* slot = trays[0]->getFillMesh(0);
    ASSERT_NE(nullptr, slot);
    icons->unselectAll();
    rightClick(0, slot, 0);
    ASSERT_NE(nullptr, entryOf(shown, 30710));
    EXPECT_EQ(nullptr, entryOf(shown, 30709)) << "nothing is selected";

    iconAt(0)->setSelected(true, false);
    rightClick(0, slot, 0);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(30709u, shown[0].id);
    EXPECT_EQ(0u, shown[1].id) << "a separator";
    EXPECT_TRUE(shown[1].text.empty());
    EXPECT_EQ(30710u, shown[2].id);
    EXPECT_FALSE(shown[2].checked);
    ASSERT_EQ(2u, shown[3].sub.size()) << "the styles";
    const std::vector<Entry>& styles = shown[3].sub;
    // The package list's order: DefPile, then the copy; a name without a text shows as it is.
    EXPECT_EQ(30111u, styles[0].id);
    EXPECT_TRUE(styles[0].checked);
    EXPECT_EQ(L"Heap", styles[1].text);
    EXPECT_EQ(30112u, styles[1].id);
    EXPECT_FALSE(styles[1].checked);
}

// A pile answers on every mesh: its board and its empty (hidden) sheets stand for the sheet
// that holds its icons, which becomes the menu's mesh.
TEST_F(TrayWindow, OnAPileTheBoardAndAnEmptySheetAnswerForTheSheetWithIcons)
{
    const struct
    {
        const char* name;
        EntityManager::SubEntity* clicked;
    } cases[] = {{"the board", trays[0]->findMesh(String(L"Base"))},
                 {"an empty sheet", trays[0]->getFillMesh(1)},
                 {"the sheet with icons", trays[0]->getFillMesh(0)}};
    icons->unselectAll();
    for (const auto& c : cases) {
        ASSERT_NE(nullptr, c.clicked) << c.name;
        window->getMenuContext().clear();
        rightClick(0, c.clicked, 0);
        EXPECT_NE(nullptr, entryOf(shown, 30710)) << c.name;
        EXPECT_EQ(trays[0]->getFillMesh(0), window->getMenuContext().mesh) << c.name;
    }
}

TEST_F(TrayWindow, PutHereMovesTheSelectedIconsIntoTheClickedPile)
{
    // On a pile an empty sheet or the board takes the icons into the sheet that holds icons.
    const struct
    {
        const char* name;
        EntityManager::SubEntity* clicked;
    } cases[] = {{"the sheet with icons", trays[0]->getFillMesh(0)},
                 {"an empty sheet", trays[0]->getFillMesh(2)},
                 {"the board", trays[0]->findMesh(String(L"Base"))}};
    EntityManager::SubEntity* target = trays[0]->getFillMesh(0);
    for (const auto& c : cases) {
        ASSERT_NE(nullptr, c.clicked) << c.name;
        iconAt(0)->setTraySlot(nullptr, IconManager::PlaceAnywhere);
        iconAt(1)->setTraySlot(target, IconManager::PlaceAnywhere);
        iconAt(2)->setTraySlot(trays[1]->getFillMesh(0), IconManager::PlaceAnywhere);
        icons->unselectAll();
        iconAt(0)->setSelected(true, false);
        iconAt(2)->setSelected(true, false);
        rightClick(0, c.clicked, 30709);
        EXPECT_EQ(target, iconAt(0)->getTraySlot()) << c.name;
        EXPECT_EQ(target, iconAt(2)->getTraySlot()) << c.name << ": also out of the other pile";
        EXPECT_EQ(target, iconAt(1)->getTraySlot()) << c.name << ": not selected, stays";
        EXPECT_EQ(3, trays[0]->countIcons(target)) << c.name;
        EXPECT_EQ(0, trays[1]->countIcons(trays[1]->getFillMesh(0))) << c.name;
        EXPECT_EQ(nullptr, window->getMenuContext().mesh) << c.name << ": the menu context is cleared";
    }
}

TEST_F(TrayWindow, DefaultTrayMarksOneSlotOfTheRoomAndAgainClearsIt)
{
    EntityManager::SubEntity* first = trays[0]->getFillMesh(0);
    EntityManager::SubEntity* second = trays[1]->getFillMesh(0);
    // Chosen on the board, the mark goes to the pile's sheet with icons.
    rightClick(0, trays[0]->findMesh(String(L"Base")), 30710);
    EXPECT_EQ(first, trays[0]->getDefaultMesh());
    rightClick(0, first, 0);
    ASSERT_NE(nullptr, entryOf(shown, 30710));
    EXPECT_TRUE(entryOf(shown, 30710)->checked);
    // Another tray takes the mark; choosing it there again clears it.
    rightClick(1, second, 30710);
    EXPECT_EQ(second, trays[1]->getDefaultMesh());
    EXPECT_EQ(nullptr, trays[0]->getDefaultMesh());
    EXPECT_EQ(pileOf(1), room->getEntityManager()->findPutHereTray(false));
    rightClick(1, second, 30710);
    EXPECT_EQ(nullptr, trays[1]->getDefaultMesh());
    EXPECT_EQ(nullptr, room->getEntityManager()->findPutHereTray(false));
}

// A double-click anywhere on a pile opens the icons it holds.
TEST_F(TrayWindow, ADoubleClickOnAPileOpensItsIconsAsASpace)
{
    const struct
    {
        const char* name;
        EntityManager::SubEntity* clicked;
    } cases[] = {{"the sheet with icons", trays[0]->getFillMesh(0)},
                 {"an empty sheet", trays[0]->getFillMesh(2)},
                 {"the board", trays[0]->findMesh(String(L"Base"))}};
    for (const auto& c : cases) {
        ASSERT_NE(nullptr, c.clicked) << c.name;
        MouseRecord record;
        record.window = window;
        record.event = 4;
        pileOf(0)->onMouse(c.clicked, record);
        VirtualSpace* space = pileOf(0)->getVirtualSpace().getSpace();
        ASSERT_NE(nullptr, space) << c.name;
        wchar_t buffer[ItemIDList::nameSize];
        ASSERT_EQ(1, space->getItemCount()) << c.name;
        EXPECT_STREQ(L"b.txt", space->getItems()[0]->getDisplayName(buffer)) << c.name;
        pileOf(0)->getVirtualSpace().close();
    }
}

} // namespace
