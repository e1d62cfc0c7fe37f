// The room's drop target with in-process data objects: shell items move onto the desktop and
// land at the drop point, a ".url" descriptor makes an Internet shortcut, picture addresses
// come from the test's own HTTP server under one file-name component and never replace a file.
#include "workspace/Drop.h"
#include "workspace/Icon.h"
#include "workspace/TakenInPoint.h"
#include "workspace/Workspace.h"

#include "HttpTestServer.h"
#include "DropData.h"
#include "NetworkTestSupport.h"
#include "PhysicsScene.h"
#include "ShellTestFiles.h"

#include "core/ArrayHeap.h"
#include "platform/ClipboardFormat.h"
#include "platform/InternetShortcut.h"
#include "platform/OleDataObject.h"

#include <gtest/gtest.h>

#include <math.h>
#include <ole2.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A host that asks for nothing special: item 1 is the only system item shown, themes are refused
// and the cursor and loop calls do nothing, so what changes on the desktop comes from the drop.
struct QuietHost : Workspace::Host
{
    void systemIcons(int32_t out[8]) override
    {
        for (int i = 0; i < 8; ++i)
            out[i] = i == 1;
    }
    bool rereadSystemIcons() override { return false; }
    bool takeTheme(const String&) override { return false; }
    String themesFolder() override { return String(); }
    bool throwsIntoFolders() override { return false; }
    void setCursor(int) override {}
    void wakeLoop() override {}
    bool loopIsActive() override { return false; }
};

// A workspace with its room, scene and drop target, driven without a window. Files that a drop
// puts on the desktop are registered through onDesktop and deleted at the end.
class RoomDrop : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { OleInitialize(nullptr); }
    static void TearDownTestSuite() { OleUninitialize(); }

    void SetUp() override
    {
        desktop = desktopPath();
        physics.reset(new PhysicsScene);
        physics->scene.physics = &physics->manager;
        workspace.reset(new Workspace);
        workspace->host = &host;
        workspace->setScene(&physics->scene);
        // The room is created without a physics manager here; the tests need its inner box, which
        // also becomes the box of the shared taken-in point.
        workspace->surface.createFor(nullptr, 1920, 1080);
        workspace->startPlacement();
        TakenInPoint& point = TakenInPoint::instance();
        point.setRoomBox(workspace->surface.getInnerBox());
        point.setCellSize(1.0f, 1.0f);
        point.setPoint(70, 65);
        // The drop target is a reference-counted COM object. The fixture owns the reference from
        // its creation and gives it back with Release, never with delete.
        drop = new Drop(*workspace, nullptr);
        workspace->drop = drop;
    }

    void TearDown() override
    {
        // The workspace's pointer is cleared before the reference is given up, so it never points
        // to a freed target. The icons then leave while the scene still exists, and the physics
        // goes last because the workspace was using it.
        workspace->drop = nullptr;
        drop->Release();
        workspace->clearIcons();
        workspace->stopPlacement();
        workspace->setScene(nullptr);
        workspace.reset();
        physics.reset();
        for (const std::wstring& name : made)
            DeleteFileW((desktop + L"\\" + name).c_str());
    }

    // DragEnter, then Drop when it was accepted; the effect DragEnter answered.
    DWORD dragAndDrop(IDataObject* data) { return ::dragAndDrop(drop, data, POINTL{400, 300}); }

    // Gives the path and also notes the name for TearDown. Tests call it even for files that
    // should not appear, so an unexpected one is still removed.
    std::wstring onDesktop(const std::wstring& name)
    {
        made.push_back(name);
        return desktop + L"\\" + name;
    }

    static bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    Icon* iconAt(const std::wstring& path)
    {
        for (QVEntity* object : workspace->getIcons())
            if (object->isIcon() && _wcsicmp(static_cast<Icon*>(object)->path.getText(), path.c_str()) == 0)
                return static_cast<Icon*>(object);
        return nullptr;
    }

    std::wstring desktop;
    QuietHost host;
    std::unique_ptr<PhysicsScene> physics;
    std::unique_ptr<Workspace> workspace;
    Drop* drop = nullptr;
    std::vector<std::wstring> made;
};

TEST_F(RoomDrop, TwoShellItemsMoveOntoTheDesktopAndLandAtTheDropPoint)
{
    const std::wstring source = temporaryPath(L"RoomDropSource");
    CreateDirectoryW(source.c_str(), nullptr);
    const std::wstring names[] = {L"dropped one.txt", L"dropped two.txt"};
    for (const std::wstring& name : names)
        ASSERT_TRUE(writeFileBytes(source + L"\\" + name, {'x'}));
    writeFile(onDesktop(L"already here.txt"), "y");
    workspace->refresh(true, 2);
    Icon* before = iconAt(desktop + L"\\already here.txt");
    ASSERT_NE(nullptr, before);

    // The drop point: the floor under the cursor's ray.
    const bbox3d room = workspace->surface.getInnerBox();
    // A point on the floor away from the room's middle, so icons that landed at some default place
    // would fail the check.
    const vec3d target(room.min.x + 0.25f * (room.max.x - room.min.x), room.min.y + 0.3f * (room.max.y - room.min.y),
                       room.max.z);
    // The ray starts half a unit below the ceiling and runs straight down, as z grows towards the
    // floor. It therefore meets the floor at the target's own x and y.
    workspace->rayOrigin = vec3d(target.x, target.y, room.min.z + 0.5f);
    workspace->rayDirection = vec3d(0.0f, 0.0f, 1.0f);

    const ItemIDList folder = ItemIDList::fromPath(String(source.c_str()));
    ArrayHeap<ItemIDList> items(2);
    for (int i = 0; i < 2; ++i) {
        ItemIDList parent;
        // Each path is split into its folder and its last item, since the data object takes the
        // items relative to the one folder they share.
        ItemIDList::split(ItemIDList::fromPath(String((source + L"\\" + names[i]).c_str())), parent, items.at(i));
    }
    EXPECT_NE(DWORD(DROPEFFECT_NONE),
              dragAndDrop(WinShell::OleDragDrop::createDataObject(items, folder, DROPEFFECT_COPY | DROPEFFECT_MOVE)));
    for (const std::wstring& name : names) {
        const std::wstring path = onDesktop(name);
        EXPECT_TRUE(exists(path)) << narrow(name);
        // The source offers both copying and moving, so this shows which of the two the room
        // chose.
        EXPECT_FALSE(exists(source + L"\\" + name)) << narrow(name) << " moved, not copied";
        Icon* icon = iconAt(path);
        ASSERT_NE(nullptr, icon) << narrow(name);
        EXPECT_LE(fabsf(icon->worldMatrix.m41 - target.x), 0.5f) << narrow(name);
        EXPECT_LE(fabsf(icon->worldMatrix.m42 - target.y), 0.5f) << narrow(name);
    }
    // The target keeps a count of dropped items whose icons it still has to place; it must be back
    // to zero when both have landed.
    EXPECT_EQ(0, drop->countDroppedItems()) << "both arrived";
    EXPECT_EQ(before, iconAt(desktop + L"\\already here.txt")) << "the other icons stay";
    removeTree(source);
}

// Items restored with a file-name map get the map's names (one component each); a map with
// a name that is no plain file name leaves the items their own.
TEST_F(RoomDrop, ANameMapNamesTheMovedItemsWhenEveryNameIsPlain)
{
    const std::wstring source = temporaryPath(L"RoomDropMap");
    const struct
    {
        // Names follow one another, each ended by a zero, and length counts those zeros: 16 + 1 +
        // 16 + 1 = 34 in the first case. The second keeps the last component of each path. The
        // third holds a reserved device name, so even "fine.txt" is not used. The fourth has one
        // name for two items, so both keep their own.
        const wchar_t* map;
        int length;
        std::vector<std::wstring> landed;
    } cases[] = {
        {L"restored one.txt\0restored two.txt\0", 34, {L"restored one.txt", L"restored two.txt"}},
        {L"..\\..\\up one.txt\0C:\\x\\up two.txt\0", 33, {L"up one.txt", L"up two.txt"}},
        {L"fine.txt\0CON\0", 13, {L"map one.txt", L"map two.txt"}},
        {L"only one.txt\0", 13, {L"map one.txt", L"map two.txt"}},
    };
    for (const auto& c : cases) {
        CreateDirectoryW(source.c_str(), nullptr);
        const std::wstring names[] = {L"map one.txt", L"map two.txt"};
        ArrayHeap<ItemIDList> items(2);
        for (int i = 0; i < 2; ++i) {
            const std::wstring file = source + L"\\" + names[i];
            // The files differ in content, "a" and "b", so the check after the drop tells whether
            // each item got its own name or the names were swapped.
            ASSERT_TRUE(writeFileBytes(file, {uint8_t('a' + i)}));
            ItemIDList parent;
            ItemIDList::split(ItemIDList::fromPath(String(file.c_str())), parent, items.at(i));
        }
        String map;
        // The map has zeros inside it, at which an ordinary string copy would stop, so the room is
        // allocated and the characters are copied by length.
        map.allocate(c.length);
        memcpy(map.charAt(0), c.map, sizeof(wchar_t) * size_t(c.length));
        ArrayHeap<FILEDESCRIPTORW> descriptors;
        drop->onDrop(ItemIDList::fromPath(String(source.c_str())), items, descriptors, map, String(), 0, 0, 0);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(std::vector<uint8_t>{uint8_t('a' + i)}, readFileBytes(onDesktop(c.landed[size_t(i)])))
                << c.length << ": " << narrow(c.landed[size_t(i)]);
        // The last two cases land under the same names, so each case has to clear the desktop for
        // the next.
        for (const std::wstring& name : c.landed)
            DeleteFileW((desktop + L"\\" + name).c_str());
        removeTree(source);
    }
}

// Two routes lead to acceptance: a single ".url" descriptor, or an address with a picture's
// extension. Case does not matter, and a query or fragment after the extension is ignored, as in
// "b.png?x=1#top". Two descriptors at once, a missing extension and .webp are turned down.
TEST_F(RoomDrop, WhatIsAccepted)
{
    const struct
    {
        std::vector<std::wstring> names;
        const wchar_t* url;
        bool accepted;
    } cases[] = {
        {{L"Example.url"}, L"http://example.com/", true},
        {{L"Example.URL"}, L"http://example.com/", true},
        {{L"a.url", L"b.url"}, L"http://example.com/", false},
        {{}, L"http://example.com/PICTURE.PNG", true},
        {{}, L"http://example.com/p.svg", true},
        {{}, L"http://example.com/a/b.png?x=1#top", true},
        {{}, L"http://example.com/p.webp", false},
        {{}, L"http://example.com/picture", false},
        {{L"page.html"}, L"http://example.com/page.html", false},
        {{L"photo.jpg"}, L"http://example.com/photo.jpg", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.accepted, dragAndDrop(makeUrlData(c.names, c.url)) != DROPEFFECT_NONE) << narrow(c.url);
}

TEST_F(RoomDrop, AUrlDescriptorMakesAnInternetShortcutAndNeverReplacesAFile)
{
    {
        // Tries out whether the shell can make such a shortcut at all, and skips the test where it
        // cannot, instead of failing.
        InternetShortcut probe(L"http://example.com/", L"", L"", -1);
        if (!probe.link)
            GTEST_SKIP() << "the shell offers no Internet shortcut object with a link interface";
    }
    const std::wstring first = onDesktop(L"Example Site.url"), second = onDesktop(L"Example Site (2).url");
    dragAndDrop(makeUrlData({L"Example Site.url"}, L"http://example.com/Page?A=1"));
    const std::vector<uint8_t> written = readFileBytes(first);
    const std::string text(written.begin(), written.end());
    EXPECT_NE(std::string::npos, text.find("URL=http://example.com/Page?A=1")) << text;

    // The same name with another address: the first file must keep its bytes, and the new shortcut
    // gets " (2)" before the extension.
    dragAndDrop(makeUrlData({L"Example Site.url"}, L"http://example.org/other"));
    EXPECT_EQ(written, readFileBytes(first));
    const std::vector<uint8_t> again = readFileBytes(second);
    EXPECT_NE(std::string::npos, std::string(again.begin(), again.end()).find("URL=http://example.org/other"));

    // Called only to have the file removed afterwards; the dropped name itself carries folders
    // that must not lead off the desktop.
    onDesktop(L"Escaped.url");
    dragAndDrop(makeUrlData({L"..\\..\\Escaped.url"}, L"http://example.com/"));
    EXPECT_TRUE(exists(desktop + L"\\Escaped.url")) << "one component of the name";
}

// Adds a local HTTP server that serves one known file, so tests can compare the fetched bytes and
// count the requests.
class RoomPictureDrop : public RoomDrop
{
protected:
    void SetUp() override
    {
        RoomDrop::SetUp();
        ASSERT_TRUE(server.isRunning());
        picture = pattern(5000);
        server.writeFile("pic.png", std::string(picture.begin(), picture.end()));
    }

    std::wstring address(const std::string& path) const
    {
        const std::string text = "http://127.0.0.1:" + std::to_string(server.getPort()) + path;
        // Widening character by character is enough because these addresses are plain ASCII.
        return std::wstring(text.begin(), text.end());
    }

    HttpTestServer server;
    std::vector<uint8_t> picture;
};

TEST_F(RoomPictureDrop, APictureAddressIsFetchedKeepingThePathsCase)
{
    server.addRule("/Pictures/Photo.PNG file pic.png");
    // Scheme and host may be written in any case, but a path may not be altered. The request must
    // therefore show the host as "localhost" and the path exactly as dropped.
    const std::string upper = "HTTP://LOCALHOST:" + std::to_string(server.getPort()) + "/Pictures/Photo.PNG";
    EXPECT_NE(DWORD(DROPEFFECT_NONE), dragAndDrop(makeUrlData({}, std::wstring(upper.begin(), upper.end()))));
    EXPECT_EQ(picture, readFileBytes(onDesktop(L"Photo.PNG")));
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(0u, requests[0].find("GET /Pictures/Photo.PNG localhost")) << requests[0];
}

TEST_F(RoomPictureDrop, TheNameIsOneComponentWithoutItsQueryAndNeverReplacesAFile)
{
    server.addRule("/a/..\\b.png?x=1 file pic.png");
    // After the last slash the address still holds "..\b.png?x=1". The backslash separates folders
    // on Windows too, so only "b.png" may remain as the name once the query is cut off.
    dragAndDrop(makeUrlData({}, address("/a/..\\b.png?x=1")));
    EXPECT_EQ(picture, readFileBytes(onDesktop(L"b.png")));
    dragAndDrop(makeUrlData({}, address("/a/..\\b.png?x=1")));
    EXPECT_EQ(picture, readFileBytes(onDesktop(L"b (2).png")));
    // The second drop fetched the picture again; only the file name made way.
    EXPECT_EQ(2u, server.requests().size());

    // A descriptor's name wins over the address's.
    dragAndDrop(makeUrlData({L"named.gif"}, address("/a/..\\b.png?x=1")));
    EXPECT_EQ(picture, readFileBytes(onDesktop(L"named.gif")));
}

TEST_F(RoomPictureDrop, RefusedAddressesAndBodiesLeaveNothing)
{
    // 9437184 is 9 * 1024 * 1024 bytes, the oversized body of the first case.
    server.addRule("/big.png huge 9437184");
    server.addRule("/missing.png status 404");
    server.addRule("/p.webp file pic.png");
    server.addRule("/x.png file pic.png");
    const struct
    {
        const char* name;
        std::wstring url;
        const wchar_t* file;
        // How many requests the server must have seen. Zero means that the address was turned down
        // before anything was sent; one means that the reply was what got refused.
        size_t requests;
    } cases[] = {
        {"a body of 9 MB", address("/big.png"), L"big.png", 1},
        {"an error reply", address("/missing.png"), L"missing.png", 1},
        {"a .webp address", address("/p.webp"), L"p.webp", 0},
        {"https not in the browser cache", L"https://127.0.0.1:" + std::to_wstring(server.getPort()) + L"/x.png",
         L"x.png", 0},
    };
    for (const auto& c : cases) {
        // The log is emptied for each case, so the count below belongs to this drop alone.
        server.clearLog();
        dragAndDrop(makeUrlData({}, c.url));
        EXPECT_FALSE(exists(onDesktop(c.file))) << c.name;
        EXPECT_EQ(c.requests, server.requests().size()) << c.name;
    }
}

} // namespace
