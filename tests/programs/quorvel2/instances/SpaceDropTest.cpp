// Virtual spaces of trays and piles: items dragged out of them into the room, between them,
// onto their own panel or into another folder, and cut items pasted into a tray's space.
#include "InstancesFixture.h"

#include "decorations/DecoFunctions.h"
#include "decorations/DecorationWindow.h"
#include "decorations/GlowManager.h"
#include "functions/AccumulationInstance.h"
#include "functions/TrayInstance.h"
#include "items/VirtualSpace.h"
#include "platform/DialogMenu.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks where icons and files end up when items are dropped from, into or between the virtual
// spaces of a tray slot, a pile and a plain folder. The fixture shows three files and two folders
// in a room, places one tray and one pile, and opens spaces through handles it owns. In a space of
// the room's own folder the filter decides which icons are listed, so a drop there changes an
// icon's slot or pile and leaves its file alone; a space of another folder makes the file move.
// The tests therefore look at both the icons and the disk.
typedef DecoManager::Functions F;
typedef class DecoManager::Functions::Tray::Instance TrayInstance;
typedef class DecoManager::Functions::Accumulation::Instance PileInstance;

// Folders 1, files 2.
int classify(const ItemIDList& absolute, const ShellFolder*)
{
    wchar_t path[MAX_PATH];
    // An item without a file system path is neither a folder nor a file.
    if (!absolute.getPath(path))
        return 0;
    return (GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 2;
}

// The program window as the decorations see it: it places what is dropped under the cursor
// until that state is cleared.
class PlacingWindow : public DecorationWindow
{
public:
    // The manager is kept by reference, so it has to outlive the window.
    explicit PlacingWindow(SpaceHandle::Manager& spaces) : glow(this), spaceManager(spaces) {}
    Room* getRoom() const override { return nullptr; }
    D3D::Device::SwapChain* getSwapChain() const override { return nullptr; }
    GlowManager& getGlowManager() override { return glow; }
    SpaceHandle::Manager& getSpaceManager() override { return spaceManager; }
    HWND getOwnerHandle() const override { return nullptr; }
    void wake() override {}
    void requestShortWait() override {}
    // The mark and the clearing share one flag: it starts set, and only clearPlaceAtCursor resets
    // it, so a test can tell from it whether the decorations ended the placing.
    bool hasDropMark() const override { return placing; }
    vec3d getDropPosition(const bbox3d&) override { return vec3d(0.5f, 0.0f, 3.0f); }
    void clearPlaceAtCursor() override { placing = false; }
    void setMenuDecoration(Decoration*, BasePackage*, EntityManager::SubEntity*) override {}
    void forgetMenuDecoration(const Decoration*) override {}
    void clearMenuContext() override {}

    bool placing = true;
    GlowManager glow;
    SpaceHandle::Manager& spaceManager;
};

PlacingWindow* shownWindow = nullptr;
DecorationWindow* windowOf(Window* window)
{
    // The pointer is only compared with null and not followed, so any address will do as the
    // room's window.
    return window ? shownWindow : nullptr;
}

class SpaceDrops : public InstancesTest
{
protected:
    void SetUp() override
    {
        InstancesTest::SetUp();
        if (IsSkipped())
            return;
        // The icons look their style packages up in the program's decoration manager.
        savedManager = decoManager;
        // Has to be in place before the style packages are loaded, and is put back in TearDown
        // because the variable is global.
        decoManager = manager;
        savedClassify = FolderManager::classifyFolder;
        // Set before the files are shown, so the items of the room are classified by this function
        // from the start.
        FolderManager::classifyFolder = classify;
        room->getIconManager()->loadStylePackages();
        // Both folders have to exist before showFiles, since they are expected among the room's
        // icons along with the files.
        for (const wchar_t* name : {L"box", L"crate"})
            CreateDirectoryW((files / name).c_str(), nullptr);
        // Not in the folder the room shows, so a drop there crosses from one folder to another.
        elsewhere = folder / L"elsewhere";
        CreateDirectoryW(elsewhere.c_str(), nullptr);
        showFiles({L"a.txt", L"b.txt", L"c.txt"});
        for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt", L"box", L"crate"})
            ASSERT_NE(nullptr, icon(name)) << std::wstring(name);
        tray = TrayInstance::of(standing(package(L"DefPile", DecoManager::categorySysPile), vec3d(-1.0f, 0.0f, 3.0f),
                                         0.0f, nullptr));
        ASSERT_NE(nullptr, tray);
        DecoManager::Package* basket = package(L"DefFile", DecoManager::categorySysFile);
        // The function is enabled on the package before the decoration is placed; only then is
        // there an accumulation instance to find on it.
        ASSERT_NE(nullptr, basket->getFunctions().enable(F::Kind::Accumulation));
        Decoration* holder = standing(basket, vec3d(1.0f, 0.0f, 3.0f), 0.0f, nullptr);
        pile = static_cast<PileInstance*>(
            holder->getFunctions().findInstance(FunctionManager::kindBit(F::Kind::Accumulation)));
        ASSERT_NE(nullptr, pile);
        spaces.reset(new VirtualSpaceManager(nullptr));
    }

    void TearDown() override
    {
        // Each handle was made with a pointer to the space manager, so the handles go first, then
        // the manager, and the room they refer to last, in the base class.
        handles.clear();
        spaces.reset();
        // Null when SetUp was skipped before the pointer was saved; the function in force then
        // stays.
        if (savedClassify)
            FolderManager::classifyFolder = savedClassify;
        decoManager = savedManager;
        InstancesTest::TearDown();
    }

    // A fill mesh of the tray serves as the identity of a slot: icons name it as their slot, and
    // open() takes it as the key of the tray's filter.
    EntityManager::SubEntity* slot(int index) { return tray->getFillMesh(index); }

    // A space of the room's folder filtered by the tray's slot or the pile; a space of a
    // folder when filter is null.
    VirtualSpace* open(DelimiterInterface* filter, void* key, const std::wstring& path = std::wstring())
    {
        // The handle is stored before it is opened and stays until TearDown, so the space returned
        // remains valid for the whole test.
        handles.emplace_back(new VirtualSpaceManager::Handle(spaces.get()));
        const ItemIDList id =
            path.empty() ? room->getIconManager()->getFolderId() : ItemIDList::fromPath(String(path.c_str()));
        if (!handles.back()->open(room, &anchor, id, filter, key))
            return nullptr;
        return handles.back()->getSpace();
    }

    static std::vector<std::wstring> names(VirtualSpace* space)
    {
        std::vector<std::wstring> result;
        // One buffer serves all items, which is possible because each name is copied into its own
        // string before the next is fetched.
        wchar_t buffer[ItemIDList::nameSize];
        for (int i = 0; i < space->getItemCount(); ++i)
            result.push_back(space->getItems()[i]->getDisplayName(buffer));
        return result;
    }

    static FolderManager::Item* find(VirtualSpace* space, const std::wstring& name)
    {
        wchar_t buffer[ItemIDList::nameSize];
        for (int i = 0; i < space->getItemCount(); ++i)
            if (name == space->getItems()[i]->getDisplayName(buffer))
                return space->getItems()[i];
        return nullptr;
    }

    // The named items of source dropped onto the target space or room; without a target onto
    // the item onto of the source's own panel.
    static void drop(VirtualSpace* source, FolderManager* target, const std::vector<std::wstring>& dropped,
                     const std::wstring& onto = std::wstring())
    {
        // The drop takes whatever is selected, so a selection left from an earlier drop would
        // travel along.
        source->unselectAll();
        for (const std::wstring& name : dropped) {
            // A failed ASSERT returns from this helper only; the test goes on and its own checks
            // fail next.
            ASSERT_NE(nullptr, find(source, name)) << name;
            find(source, name)->setSelected(true, false);
        }
        source->setDropTarget(target);
        // A null target means the items stay within their own panel, and the item under the cursor
        // has to be named instead.
        if (!target) {
            ASSERT_NE(nullptr, find(source, onto)) << onto;
            source->setDropItem(find(source, onto));
        }
        // Comes last, because it works on the selection, target and drop item set above.
        source->dropSelectedOnTarget();
    }

    bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    TrayInstance* tray = nullptr;
    PileInstance* pile = nullptr;
    std::wstring elsewhere;
    vec3d anchor = vec3d(0.0f, 0.0f, 3.0f);
    std::unique_ptr<VirtualSpaceManager> spaces;
    std::vector<std::unique_ptr<VirtualSpaceManager::Handle>> handles;
    DecoManager* savedManager = nullptr;
    int (*savedClassify)(const ItemIDList&, const ShellFolder*) = nullptr;
};

TEST_F(SpaceDrops, ItemsDraggedOutOfATraysOrPilesSpaceOntoTheRoomComeBackIntoTheRoom)
{
    for (const wchar_t* name : {L"a.txt", L"b.txt"})
        icon(name)->setTraySlot(slot(0), IconManager::PlaceAnywhere);
    // A pile is named by its decoration, a tray by one of its slots; this is why the pile's space
    // is opened without a key.
    icon(L"c.txt")->setPile(pile->getDecoration());
    VirtualSpace* traySpace = open(tray, slot(0));
    VirtualSpace* pileSpace = open(pile, nullptr);
    ASSERT_NE(nullptr, traySpace);
    ASSERT_NE(nullptr, pileSpace);
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"b.txt"}), names(traySpace));
    EXPECT_EQ((std::vector<std::wstring>{L"c.txt"}), names(pileSpace));

    // The room itself is the target here: its icon manager is a folder manager like the spaces.
    drop(traySpace, room->getIconManager(), {L"a.txt"});
    EXPECT_EQ(nullptr, icon(L"a.txt")->getTraySlot());
    EXPECT_NE(nullptr, icon(L"a.txt")->getDecoration()) << "back in the room with a body";
    EXPECT_EQ(slot(0), icon(L"b.txt")->getTraySlot()) << "only the dropped item leaves";

    drop(pileSpace, room->getIconManager(), {L"c.txt"});
    EXPECT_EQ(nullptr, icon(L"c.txt")->getPile());
    // The spaces show the room's own folder, so leaving one changes only where the icon belongs.
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
        EXPECT_TRUE(exists(files / name)) << "no file moved: " << std::wstring(name);
}

TEST_F(SpaceDrops, TakingItemsOutOfAPileEndsTheWindowsPlacingAtTheCursor)
{
    // Made before the lookups are replaced and destroyed after they are put back, so shownWindow
    // does not dangle while in use.
    PlacingWindow placing(*spaces);
    int standIn = 0;
    // Both lookups are static function pointers, saved here and restored at the end of the test.
    DecorationWindow* (*savedOf)(Window*) = DecorationWindow::of;
    FolderWindow* (*savedFolderWindow)(FolderRoom*) = FolderManager::windowOfRoom;
    shownWindow = &placing;
    DecorationWindow::of = windowOf;
    // The folder model keeps to itself: the window stands in for the decorations only.
    FolderManager::windowOfRoom = [](FolderRoom*) -> FolderWindow* { return nullptr; };
    // Set only once both lookups are replaced: the address belongs to an int and must not reach
    // code that would use it as a Window.
    room->setWindow(reinterpret_cast<Window*>(&standIn));
    icon(L"c.txt")->setPile(pile->getDecoration());
    VirtualSpace* pileSpace = open(pile, nullptr);
    ASSERT_NE(nullptr, pileSpace);
    drop(pileSpace, room->getIconManager(), {L"c.txt"});
    EXPECT_EQ(nullptr, icon(L"c.txt")->getPile());
    EXPECT_FALSE(placing.placing) << "the window still places under the cursor";
    // Taken back before the original lookups return, for the same reason the other way round.
    room->setWindow(nullptr);
    FolderManager::windowOfRoom = savedFolderWindow;
    DecorationWindow::of = savedOf;
    shownWindow = nullptr;
}

TEST_F(SpaceDrops, ItemsDraggedIntoATraysSpaceOfTheSameFolderChangeSlotOrLeaveTheirPile)
{
    for (const wchar_t* name : {L"a.txt", L"b.txt"})
        icon(name)->setTraySlot(slot(0), IconManager::PlaceAnywhere);
    icon(L"c.txt")->setPile(pile->getDecoration());
    VirtualSpace* first = open(tray, slot(0));
    VirtualSpace* second = open(tray, slot(1));
    VirtualSpace* pileSpace = open(pile, nullptr);
    // Three spaces on the same folder are open at once and differ only by filter and key.
    ASSERT_TRUE(first && second && pileSpace);
    EXPECT_TRUE(names(second).empty());

    // Source and target share the folder, so the icon changes its slot and nothing moves on disk.
    drop(first, second, {L"a.txt"});
    EXPECT_EQ(slot(1), icon(L"a.txt")->getTraySlot());
    EXPECT_EQ(slot(0), icon(L"b.txt")->getTraySlot());
    EXPECT_EQ((std::vector<std::wstring>{L"b.txt"}), names(first)) << "the source lists anew";
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt"}), names(second)) << "the target lists anew";

    // Leaving the pile and entering the slot happen in one drop; the icon must not belong to both.
    drop(pileSpace, second, {L"c.txt"});
    EXPECT_EQ(nullptr, icon(L"c.txt")->getPile());
    EXPECT_EQ(slot(1), icon(L"c.txt")->getTraySlot());
    EXPECT_EQ(nullptr, icon(L"c.txt")->getDecoration()) << "the tray holds it without a body";
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"c.txt"}), names(second));

    // A pile's space takes nothing from a tray.
    drop(first, pileSpace, {L"b.txt"});
    // The refused drop has to leave b.txt exactly where it was, not take it out of its slot first.
    EXPECT_EQ(slot(0), icon(L"b.txt")->getTraySlot());
    EXPECT_EQ(nullptr, icon(L"b.txt")->getPile());
}

TEST_F(SpaceDrops, ADropOntoAFolderItemOfTheirOwnPanelMovesNoFile)
{
    // The folder box shares the slot with a.txt, so both are listed in the same panel and one can
    // be dropped onto the other.
    for (const wchar_t* name : {L"a.txt", L"box"})
        icon(name)->setTraySlot(slot(0), IconManager::PlaceAnywhere);
    for (const wchar_t* name : {L"b.txt", L"c.txt", L"crate"})
        icon(name)->setPile(pile->getDecoration());
    VirtualSpace* traySpace = open(tray, slot(0));
    VirtualSpace* pileSpace = open(pile, nullptr);
    ASSERT_TRUE(traySpace && pileSpace);

    // On a plain folder view this gesture would move a.txt into box; within a tray's panel it only
    // assigns the slot again.
    drop(traySpace, nullptr, {L"a.txt"}, L"box");
    EXPECT_EQ(slot(0), icon(L"a.txt")->getTraySlot()) << "set into its slot again";
    // The same with two items at once in the pile's panel, where crate is the folder under the
    // cursor.
    drop(pileSpace, nullptr, {L"b.txt", L"c.txt"}, L"crate");
    EXPECT_EQ(pile->getDecoration(), icon(L"b.txt")->getPile());
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
        EXPECT_TRUE(exists(files / name)) << std::wstring(name);
}

TEST_F(SpaceDrops, ItemsDraggedOntoASpaceOfAnotherFolderMoveTheirFiles)
{
    icon(L"a.txt")->setTraySlot(slot(0), IconManager::PlaceAnywhere);
    VirtualSpace* traySpace = open(tray, slot(0));
    // Without a filter the space stands for the whole folder, so a drop into it can only mean
    // moving the file.
    VirtualSpace* other = open(nullptr, nullptr, elsewhere);
    ASSERT_TRUE(traySpace && other);
    drop(traySpace, other, {L"a.txt"});
    // Both ends are checked, since a copy would also make the file appear in the target folder.
    EXPECT_TRUE(exists(elsewhere + L"\\a.txt"));
    EXPECT_FALSE(exists(files / L"a.txt"));
}

TEST_F(SpaceDrops, CutItemsPastedIntoATraysSpaceGoIntoItsSlot)
{
    VirtualSpace* traySpace = open(tray, slot(0));
    ASSERT_NE(nullptr, traySpace);
    IconManager* icons = room->getIconManager();
    // Only a.txt and b.txt may be cut; c.txt stays unselected to show that the paste takes no more
    // than the cut items.
    icons->unselectAll();
    icon(L"a.txt")->setSelected(true, false);
    icon(L"b.txt")->setSelected(true, false);
    icons->cutSelected();
    // The files were cut from the same folder the tray's space shows, so pasting assigns the slot
    // and leaves the files in place.
    traySpace->runCommand(DialogMenu::pasteKey);
    EXPECT_EQ(slot(0), icon(L"a.txt")->getTraySlot());
    EXPECT_EQ(slot(0), icon(L"b.txt")->getTraySlot());
    EXPECT_EQ(nullptr, icon(L"c.txt")->getTraySlot());
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"b.txt"}), names(traySpace));
    for (const wchar_t* name : {L"a.txt", L"b.txt"})
        EXPECT_TRUE(exists(files / name)) << "the file stays: " << std::wstring(name);
    // The clipboard is the session's: leave it empty for the other test programs.
    if (OpenClipboard(nullptr)) {
        // Only a clipboard that was opened can be emptied; if another program holds it at this
        // moment, the step is left out and the test does not fail.
        EmptyClipboard();
        CloseClipboard();
    }
}

} // namespace
