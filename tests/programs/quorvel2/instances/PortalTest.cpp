// The portal on a placed decoration, with rooms of the room manager: the switch to its
// target, the question when it has none, and the room chooser.
#include "FunctionKindsFixture.h"

#include "functions/PortalInstance.h"
#include "resources/PortalResources.h"

#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "core/FileSystem.h"

#include <string>

#include <wctype.h>

namespace {

// Drives a portal instance with a room manager built for each test. The fixture puts its own room
// into the manager's list, places one decoration and takes the portal out of that decoration's
// functions. The tests then act on the portal by click, by menu command or by direct calls, and
// read a requested switch from roomHost->changes and a question from boxes, with answer as the
// reply given. The chooser is a real window, so its list box is read and operated through messages
// to portal->hwnd, which is null while no chooser is open.
typedef DecoManager::Functions F;
typedef class DecoManager::Functions::Portal::Instance Portal;

class Portals : public FunctionKindsTest
{
protected:
    void SetUp() override
    {
        FunctionKindsTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before the registry is touched.
        if (IsSkipped())
            return;
        keyName = L"Software\\QuorvelTests\\Portals";
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, keyName.c_str(), &key));
        roomManager = new RoomManager(String((folder.getPath() + L"\\").c_str()), key);
        // The room of the portal is the manager's first room.
        ASSERT_TRUE(roomManager->getRooms().append(room));
        source = testPackage(L"TestPortal");
        decoration = stand(source, vec3d(0.0f, 0.0f, 3.0f));
        ASSERT_NE(nullptr, decoration);
        // The lookup by kind bit is what makes the downcast valid: the instance found under the
        // portal bit is a Portal.
        portal = static_cast<Portal*>(decoration->getFunctions().findInstance(FunctionManager::kindBit(F::Portal)));
        ASSERT_NE(nullptr, portal);
    }
    void TearDown() override
    {
        // A test may end with the chooser still open, and its window works with the manager's
        // rooms, so it goes before the manager does.
        if (portal && portal->hwnd)
            portal->close(0);
        // Null after a skipped or early failed SetUp; then there is neither a lent room nor a
        // manager to remove.
        if (roomManager) {
            // The fixture's room is not the manager's to delete.
            for (SCList<Room>::Node* node = roomManager->getRooms().getHead(); node; node = node->next)
                if (node->element == room) {
                    // The loop has to stop here, because the node's next pointer is no longer part
                    // of the list once it is unlinked.
                    node->unlink();
                    break;
                }
            delete roomManager;
            roomManager = nullptr;
            // The manager was constructed with this key, so the key is closed only after the
            // delete; the tree is then removed with whatever was written below it.
            RegCloseKey(key);
            RegDeleteTreeW(HKEY_CURRENT_USER, keyName.c_str());
        }
        FunctionKindsTest::TearDown();
    }

    Room* addRoom(const wchar_t* name)
    {
        Room* made = roomManager->createRoom(String(L"TestMonitor"), String(name), files.getPath().c_str(),
                                             String(L"Test"), false, false, false);
        // A failed creation is handed on as null for the caller's ASSERT to report.
        if (made)
            made->getSettings()->name = name;
        return made;
    }
    int listCount() const { return int(SendDlgItemMessageW(portal->hwnd, IDC_PORTAL_ROOMS, LB_GETCOUNT, 0, 0)); }
    std::wstring listEntry(int index) const
    {
        // LB_GETTEXT is told no buffer size, so an entry has to fit 255 characters and the
        // terminator.
        wchar_t buffer[256] = {};
        SendDlgItemMessageW(portal->hwnd, IDC_PORTAL_ROOMS, LB_GETTEXT, WPARAM(index), LPARAM(buffer));
        return buffer;
    }
    void choose(int index, int notification) const
    {
        // LB_SETCURSEL does not notify the parent, so the WM_COMMAND the list box would send after
        // user input follows by hand: control id in the low word, notification in the high word,
        // control handle in lParam.
        SendDlgItemMessageW(portal->hwnd, IDC_PORTAL_ROOMS, LB_SETCURSEL, WPARAM(index), 0);
        SendMessageW(portal->hwnd, WM_COMMAND, MAKEWPARAM(IDC_PORTAL_ROOMS, notification),
                     LPARAM(item(portal->hwnd, IDC_PORTAL_ROOMS)));
    }

    std::wstring keyName;
    HKEY key = nullptr;
    DecoManager::Package* source = nullptr;
    Decoration* decoration = nullptr;
    Portal* portal = nullptr;
};

} // namespace

TEST_F(Portals, ItsOwnRoomAsTargetCountsAsAssignedAndAsksForThatSwitch)
{
    portal->setTarget(room->getFileName());
    EXPECT_TRUE(decoration->getFunctions().onClick(nullptr, shownBy)) << "a click is always taken";
    ASSERT_EQ(1u, roomHost->changes.size());
    EXPECT_EQ(room, roomHost->changes[0].room) << "the window refuses a room it shows already";
    EXPECT_EQ(shownBy, roomHost->changes[0].window);
    EXPECT_TRUE(roomHost->changes[0].releaseCurrent);
    EXPECT_FALSE(roomHost->changes[0].deleteCurrent);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Portals, TheTargetIsTheRoomFileNameComparedExactly)
{
    Room* garden = addRoom(L"Garden");
    ASSERT_NE(nullptr, garden);
    // The test needs a lower-case letter in the file name; without one the changed name would
    // equal the real one and the switch would happen.
    std::wstring upper(garden->getFileName().getText());
    for (wchar_t& c : upper)
        c = towupper(c);
    portal->setTarget(String(upper.c_str()));
    // The name that matches nothing leads to the same question as no target, and No keeps the
    // chooser from opening.
    answer = IDNO;
    portal->goToTarget();
    EXPECT_TRUE(roomHost->changes.empty()) << "another letter case names no room";
    EXPECT_EQ(1u, boxes.size());
    portal->setTarget(garden->getFileName());
    portal->goToTarget();
    ASSERT_EQ(1u, roomHost->changes.size());
    EXPECT_EQ(garden, roomHost->changes[0].room);
}

TEST_F(Portals, TheChooserNeverListsThePortalsRoom)
{
    portal->openRoomChooser(shownBy);
    ASSERT_NE(nullptr, portal->hwnd);
    EXPECT_EQ(0, listCount()) << "its own room is the window's only room";
    EXPECT_EQ(std::wstring(L"Room portal"), textOf(portal->hwnd));
    portal->close(0);

    Room* garden = addRoom(L"Garden");
    Room* attic = addRoom(L"Attic");
    ASSERT_NE(nullptr, attic);
    // Attic is the second entry, so a selection at index 1 has to come from the target and cannot
    // be a default on the first entry.
    portal->setTarget(attic->getFileName());
    portal->openRoomChooser(shownBy);
    ASSERT_EQ(2, listCount());
    EXPECT_EQ(std::wstring(L"Garden"), listEntry(0));
    EXPECT_EQ(std::wstring(L"Attic"), listEntry(1));
    EXPECT_EQ(1, int(SendDlgItemMessageW(portal->hwnd, IDC_PORTAL_ROOMS, LB_GETCURSEL, 0, 0))) << "the target";
    (void)garden;
}

TEST_F(Portals, AnUnassignedClickAsksAndOnlyYesOpensTheChooser)
{
    Room* garden = addRoom(L"Garden");
    ASSERT_NE(nullptr, garden);
    answer = IDNO;
    EXPECT_TRUE(decoration->getFunctions().onClick(nullptr, shownBy));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), boxes[0].type);
    EXPECT_EQ(std::wstring(L"Room portal"), boxes[0].caption);
    EXPECT_EQ(nullptr, portal->hwnd);
    EXPECT_TRUE(roomHost->changes.empty());
    EXPECT_TRUE(portal->getTarget().isEmpty());

    // The second click finds the portal still unassigned, since No changed nothing, and so asks
    // again.
    answer = IDYES;
    decoration->getFunctions().onClick(nullptr, shownBy);
    ASSERT_NE(nullptr, portal->hwnd);
    EXPECT_TRUE(IsWindowVisible(portal->hwnd));
    EXPECT_EQ(1, listCount());
    EXPECT_TRUE(roomHost->changes.empty());
}

TEST_F(Portals, ASelectionStaysAfterCancelAndIsStored)
{
    Room* garden = addRoom(L"Garden");
    ASSERT_NE(nullptr, garden);
    portal->onCommand(Portal::commandAssignRoom, shownBy);
    ASSERT_NE(nullptr, portal->hwnd);
    EXPECT_EQ(1u, functionHost.cleared.size()) << "the menu context is cleared";
    choose(0, LBN_SELCHANGE);
    // The target was already taken over at LBN_SELCHANGE; cancelling closes the window without
    // undoing it and without a switch.
    SendMessageW(portal->hwnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(nullptr, portal->hwnd);
    EXPECT_TRUE(roomHost->changes.empty());
    EXPECT_STREQ(garden->getFileName().getText(), portal->getTarget().getText());
    // The target travels in the itemName of the decoration's record, which is how it outlives the
    // instance.
    BaseEntityData record;
    decoration->writeData(record);
    EXPECT_STREQ(garden->getFileName().getText(), record.itemName.getText());
}

TEST_F(Portals, ADoubleClickSavesTheRoomAndSwitches)
{
    Room* garden = addRoom(L"Garden");
    ASSERT_NE(nullptr, garden);
    // A room file keeps at least the room's four lights.
    DecoManager::Package* lamp = package(L"ModernLamp", DecoManager::categoryRoomLight);
    ASSERT_NE(nullptr, lamp);
    // The lamps stand in a row at x = -1.0, -0.4, 0.2 and 0.8.
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(nullptr, stand(lamp, vec3d(-1.0f + 0.6f * float(i), 0.5f, 4.0f)));
    room->getSettings()->name = L"Home";
    room->getSettings()->windowName = L"TestMonitor";
    const String roomFile = roomManager->getRoomsFolder().concatText(L"\\").concatString(room->getFileName());
    // Any earlier file is removed first, so that the file found at the end proves a save during
    // the switch. The result is ignored because there may be no file yet.
    DeleteFileW(roomFile.getText());
    portal->openRoomChooser(shownBy);
    ASSERT_NE(nullptr, portal->hwnd);
    // Same order as with a real double click: the selection sets the target, then LBN_DBLCLK
    // closes the chooser and switches to it.
    choose(0, LBN_SELCHANGE);
    choose(0, LBN_DBLCLK);
    EXPECT_EQ(nullptr, portal->hwnd);
    ASSERT_EQ(1u, roomHost->changes.size());
    EXPECT_EQ(garden, roomHost->changes[0].room);
    EXPECT_TRUE(FileSystem::pathExists(roomFile)) << "the portal's room saved its file";
}
