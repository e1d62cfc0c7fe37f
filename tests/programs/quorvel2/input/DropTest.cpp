// The drop target through the engine's data object: shell items to the folder under the
// cursor, ".url" descriptors as shortcuts, pictures from the local HTTP server and the browser
// cache; hostile names refused and existing files kept.
#include "InputFixture.h"
#include "DropData.h"
#include "NetworkTestSupport.h"

#include "shell/WindowDrop.h"

#include "platform/ClipboardFormat.h"
#include "platform/InternetShortcut.h"
#include "platform/OleDataObject.h"

#include <shlobj.h>
#include <wininet.h>

namespace {

// True for folders as well. Any failure to read the attributes counts as not there.
bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Gives each test an empty target folder and makes the ports report it as the one under the
// cursor. Files a test may create there have to be named through in(), or the folder cannot be
// removed at the end.
class WindowDropTarget : public InputWindow
{
protected:
    void SetUp() override
    {
        InputWindow::SetUp();
        target = temporaryPath(L"DropTarget");
        CreateDirectoryW(target.c_str(), nullptr);
        ports.folder = target;
        ports.expect({"dropFolder", "dropItems"});
        drop = window->getDrop();
        // A failure here keeps the test body from running, so the tests use the pointer without
        // checking it.
        ASSERT_NE(nullptr, drop);
    }
    void TearDown() override
    {
        for (const std::wstring& name : created)
            DeleteFileW((target + L"\\" + name).c_str());
        // Succeeds only on an empty folder, hence the files are deleted first. Names that never
        // came into being just fail to delete.
        RemoveDirectoryW(target.c_str());
        InputWindow::TearDown();
    }

    // DragEnter then Drop; the effect DragEnter reported.
    DWORD dragAndDrop(IDataObject* data) { return ::dragAndDrop(drop, data, POINTL{10, 10}); }

    // Returns the path and also notes the name for TearDown. Tests use it for files that must not
    // appear too, so that a failing run leaves nothing behind.
    std::wstring in(const std::wstring& name)
    {
        created.push_back(name);
        return target + L"\\" + name;
    }

    int countFiles() const
    {
        int count = 0;
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((target + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return 0;
        // The search has already delivered its first entry, so that one is counted before the next
        // is asked for. Folders, including the . and .. entries, are not counted.
        do
            count += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
        while (FindNextFileW(search, &found));
        FindClose(search);
        return count;
    }

    std::wstring pictureUrl(const std::wstring& name) const
    {
        return L"http://127.0.0.1:" + std::to_wstring(environmentPort("QUORVEL_HTTP_PORT")) + L"/" + name;
    }

    std::wstring target;
    std::vector<std::wstring> created;
    Window::Drop* drop = nullptr;
};

TEST_F(WindowDropTarget, ShellItemsGoToTheFolderAndAreRememberedUntilTheyArrive)
{
    const std::wstring source = temporaryPath(L"DropSource");
    CreateDirectoryW(source.c_str(), nullptr);
    const std::wstring files[] = {source + L"\\one.txt", source + L"\\two.txt"};
    for (const std::wstring& file : files)
        ASSERT_TRUE(writeFileBytes(file, {'x'}));
    const ItemIDList folder = ItemIDList::fromPath(String(source.c_str()));
    ArrayHeap<ItemIDList> items(2);
    for (int i = 0; i < 2; ++i) {
        ItemIDList parent;
        // Splits the full path into its folder and the item's own part. The data object takes the
        // items relative to the folder given beside them.
        ItemIDList::split(ItemIDList::fromPath(String(files[i].c_str())), parent, items.at(i));
    }
    IDataObject* data = WinShell::OleDragDrop::createDataObject(items, folder, DROPEFFECT_COPY);
    ASSERT_NE(nullptr, data);
    EXPECT_NE(DWORD(DROPEFFECT_NONE), dragAndDrop(data));
    EXPECT_EQ(2, ports.droppedCount);
    EXPECT_TRUE(ports.droppedPlain);
    EXPECT_EQ(std::vector<std::wstring>{target}, ports.dropTargets);

    EXPECT_EQ(2, drop->countDroppedItems());
    // Taking an item also forgets it, so the same item is found once and not a second time.
    EXPECT_TRUE(drop->takeDroppedItem(*items.at(1)));
    EXPECT_FALSE(drop->takeDroppedItem(*items.at(1)));
    // The first item was not taken and is still remembered at this point; the check after this
    // line shows that clearing drops it.
    drop->clearDroppedItems();
    EXPECT_FALSE(drop->takeDroppedItem(*items.at(0)));

    ports.folder.clear();
    // Reset from 2, so that the 0 expected below proves that no drop reached the folder.
    ports.droppedCount = 0;
    dragAndDrop(WinShell::OleDragDrop::createDataObject(items, folder, DROPEFFECT_COPY));
    EXPECT_EQ(0, ports.droppedCount) << "no folder under the cursor";
    for (const std::wstring& file : files)
        DeleteFileW(file.c_str());
    RemoveDirectoryW(source.c_str());
}

TEST_F(WindowDropTarget, NameMapNamesKeepTheirBaseNameOrTheDropFallsBackToTheItemsOwnNames)
{
    ArrayHeap<ItemIDList> items(2);
    ArrayHeap<FILEDESCRIPTORW> descriptors;
    const struct
    {
        const wchar_t* map;
        // Counts the characters of all names with their closing zeros: a.txt and b.txt take 5 + 1
        // + 5 + 1 = 12.
        int length;
        // One path per item when the map is used, with any folder part cut from the names. The
        // bare folder alone means that the map was dropped as a whole: one bad name, or fewer
        // names than the two items, is enough.
        std::vector<std::wstring> targets;
    } cases[] = {
        {L"a.txt\0b.txt\0", 12, {target + L"\\a.txt", target + L"\\b.txt"}},
        {L"..\\..\\up.txt\0C:\\x\\b.txt\0", 24, {target + L"\\up.txt", target + L"\\b.txt"}},
        {L"a.txt\0", 6, {target}},
        {L"a.txt\0..\0", 9, {target}},
        {L"a.txt\0CON\0", 10, {target}},
        {L"a.txt\0lpt1.txt\0", 15, {target}},
        {L"a:b\0b.txt\0", 10, {target}},
        {L"a\x01.txt\0b.txt\0", 13, {target}},
    };
    for (const auto& c : cases) {
        String map;
        map.allocate(c.length);
        // Copied by length because the map has zeros inside; building the string from the pointer
        // would stop after the first name.
        memcpy(map.charAt(0), c.map, sizeof(wchar_t) * size_t(c.length));
        // Called directly, without a data object, so the map reaches the drop exactly as written
        // in the table.
        drop->onDrop(ItemIDList(), items, descriptors, map, String(), 0, 0, 0);
        EXPECT_EQ(c.targets, ports.dropTargets) << c.length;
    }
    drop->clearDroppedItems();
}

TEST_F(WindowDropTarget, AcceptanceRules)
{
    const struct
    {
        std::vector<std::wstring> names;
        const wchar_t* url;
        // A single .url descriptor is accepted in any letter case, two are not. Without one, the
        // extension in the address decides, so a picture is accepted and a page is not.
        bool accepted;
    } cases[] = {
        {{L"Example.url"}, L"http://example.com/", true},
        {{L"Example.URL"}, L"http://example.com/", true},
        {{L"a.url", L"b.url"}, L"http://example.com/", false},
        {{}, L"http://example.com/PICTURE.JPG", true},
        {{}, L"http://example.com/p.svg", true},
        {{}, L"http://example.com/page.html", false},
        {{L"page.html"}, L"http://example.com/page.html", false},
    };
    for (const auto& c : cases) {
        IDataObject* data = makeUrlData(c.names, c.url);
        // Passed in as what the source allows and overwritten with the target's answer, so it is
        // set anew for each case.
        DWORD effect = DROPEFFECT_COPY;
        drop->DragEnter(data, 0, POINTL{0, 0}, &effect);
        // The drag ends without a drop, so this test checks the answer alone and creates no file.
        drop->DragLeave();
        data->Release();
        EXPECT_EQ(c.accepted, effect != DROPEFFECT_NONE) << std::string(c.url, c.url + wcslen(c.url));
    }
}

TEST_F(WindowDropTarget, UrlDescriptorMakesAShortcutAndNeverReplacesAFile)
{
    const std::wstring url = L"http://example.com/page?a=1";
    {
        InternetShortcut probe(url.c_str(), L"", L"", -1);
        // Without the link interface no shortcut can be written on this system, so the test is
        // skipped instead of failing for a reason outside the drop code.
        if (!probe.link)
            GTEST_SKIP() << "the shell offers no Internet shortcut object with a link interface";
        ASSERT_TRUE(probe.save(in(L"probe.url").c_str())) << "the shell's Internet shortcut does not save";
    }
    dragAndDrop(makeUrlData({L"Example.url"}, url));
    std::vector<uint8_t> written = readFileBytes(in(L"Example.url"));
    const std::string text(written.begin(), written.end());
    EXPECT_NE(std::string::npos, text.find("URL=http://example.com/page?a=1")) << text;

    dragAndDrop(makeUrlData({L"Example.url"}, L"http://example.org/other"));
    // The second drop has the same name but another address. The first file must keep its bytes,
    // and the new shortcut gets a number in its name.
    EXPECT_EQ(written, readFileBytes(in(L"Example.url")));
    const std::vector<uint8_t> second = readFileBytes(in(L"Example (2).url"));
    EXPECT_NE(std::string::npos, std::string(second.begin(), second.end()).find("URL=http://example.org/other"));

    dragAndDrop(makeUrlData({L"..\\Escaped.url"}, url));
    EXPECT_TRUE(exists(in(L"Escaped.url")));
    // Built from target and not through in(), so a path outside the folder does not get onto the
    // list of files to delete.
    EXPECT_FALSE(exists(target + L"\\..\\Escaped.url"));
    const int before = countFiles();
    for (const wchar_t* hostile : {L"CON.url", L"a:b.url", L"bad\x02.url"})
        dragAndDrop(makeUrlData({hostile}, url));
    // Compares counts instead of names, so a file saved under some altered name would be noticed
    // too. The three names are a device name, one with a colon and one with a control character.
    EXPECT_EQ(before, countFiles());
}

TEST_F(WindowDropTarget, PictureComesFromTheServerOnlyOnSuccessAndKeepsExistingFiles)
{
    REQUIRE_ENV("QUORVEL_HTTP_PORT");
    const std::wstring root = environmentPath("QUORVEL_HTTP_ROOT");
    const std::vector<uint8_t> picture = pattern(5000);
    ASSERT_TRUE(writeFileBytes(root + L"\\drop-picture.png", picture));

    // There is no descriptor here, so the file name comes from the end of the address.
    dragAndDrop(makeUrlData({}, pictureUrl(L"drop-picture.png")));
    EXPECT_EQ(picture, readFileBytes(in(L"drop-picture.png")));

    ASSERT_TRUE(writeFileBytes(in(L"kept.png"), {'o', 'l', 'd'}));
    dragAndDrop(makeUrlData({L"kept.png"}, pictureUrl(L"drop-picture.png")));
    EXPECT_EQ((std::vector<uint8_t>{'o', 'l', 'd'}), readFileBytes(in(L"kept.png")));
    // The descriptor's name wins over the one in the address, and as kept.png is taken, the
    // picture goes to the numbered name.
    EXPECT_EQ(picture, readFileBytes(in(L"kept (2).png")));

    dragAndDrop(makeUrlData({}, pictureUrl(L"missing-picture.png")));
    // The server does not have this file, and its error answer must not be stored under the
    // picture's name.
    EXPECT_FALSE(exists(in(L"missing-picture.png")));

    const int before = countFiles();
    for (const wchar_t* hostile : {L"CON.png", L"a:b.png", L"x\x01.png", L"..", L"nul"}) {
        dragAndDrop(makeUrlData({hostile}, pictureUrl(L"drop-picture.png")));
        // Checked after each name, so a failure points to the one that caused it. The message
        // shows the name's length, as one of the names has an unprintable character.
        EXPECT_EQ(before, countFiles()) << std::wstring(hostile).size();
    }
    dragAndDrop(makeUrlData({L"..\\..\\outside.png"}, pictureUrl(L"drop-picture.png")));
    // The folder steps are cut off and the rest is a usable name, so this one is saved inside the
    // target instead of being refused.
    EXPECT_EQ(picture, readFileBytes(in(L"outside.png")));
    DeleteFileW((root + L"\\drop-picture.png").c_str());
}

TEST_F(WindowDropTarget, CachedPictureIsCopiedAndUncachedHttpsIsNotFetched)
{
    // The top-level name invalid is reserved and does not resolve, so the bytes can only come from
    // the cache.
    const wchar_t url[] = L"https://cache.invalid/cached.gif";
    wchar_t cacheFile[MAX_PATH] = {};
    if (!CreateUrlCacheEntryW(url, 0, L"gif", cacheFile, 0))
        GTEST_SKIP() << "this system's URL cache takes no entries";
    const std::vector<uint8_t> picture = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3};
    // The cache has only handed out a file name so far. The content has to be in place before the
    // entry is committed under the address.
    ASSERT_TRUE(writeFileBytes(cacheFile, picture));
    FILETIME never = {};
    if (!CommitUrlCacheEntryW(url, cacheFile, never, never, NORMAL_CACHE_ENTRY, nullptr, 0, nullptr, nullptr))
        GTEST_SKIP() << "this system's URL cache takes no entries";
    dragAndDrop(makeUrlData({}, url));
    EXPECT_EQ(picture, readFileBytes(in(L"cached.gif")));
    // The cache belongs to the user and not to the test, so the entry is taken out again.
    DeleteUrlCacheEntryW(url);

    dragAndDrop(makeUrlData({}, L"https://cache.invalid/uncached.gif"));
    EXPECT_FALSE(exists(in(L"uncached.gif")));
}

TEST(DropEffect, KeysSourceAndVolumeChooseAsTheShellDoes)
{
    const DWORD C = DROPEFFECT_COPY, M = DROPEFFECT_MOVE, L = DROPEFFECT_LINK, N = DROPEFFECT_NONE;
    // What a target for files can do: copy or move, but not link.
    const DWORD files = C | M;
    const struct
    {
        const char* name;
        // Only effects in both allowed and supported can be chosen. A link-only source over files
        // leaves nothing, so the answer is none; a move-only source leaves just the move, even
        // with Ctrl held.
        DWORD allowed, supported, keys, preferred;
        // Decides last, when neither the keys nor a single preferred effect has settled it: move
        // within a volume, copy across volumes.
        bool sameVolume;
        DWORD expected;
    } cases[] = {
        {"same volume moves", C | M | L, files, 0, 0, true, M},
        {"another volume copies", C | M | L, files, 0, 0, false, C},
        {"Ctrl copies on the same volume", C | M, files, MK_CONTROL, 0, true, C},
        {"Shift moves across volumes", C | M, files, MK_SHIFT, 0, false, M},
        {"keys with the button held", C | M, files, MK_LBUTTON | MK_SHIFT, 0, false, M},
        {"the source prefers copy", C | M, files, 0, C, true, C},
        {"the source prefers move", C | M, files, 0, M | L, false, M},
        {"both preferred: the volume decides", C | M, files, 0, C | M, false, C},
        {"Ctrl wins over the preference", C | M, files, MK_CONTROL, M, true, C},
        {"a copy-only source copies within the volume", C, files, 0, 0, true, C},
        {"a move-only source moves across volumes", M, files, 0, 0, false, M},
        {"Ctrl on a move-only source moves", M, files, MK_CONTROL, 0, true, M},
        {"Alt links where links are made", C | M | L, C | M | L, MK_ALT, 0, true, L},
        {"Ctrl+Shift links where links are made", C | M | L, C | M | L, MK_CONTROL | MK_SHIFT, 0, true, L},
        {"Alt without links: the volume's effect", C | M | L, files, MK_ALT, 0, false, C},
        {"a link-only source where links are made", L, C | M | L, 0, 0, true, L},
        {"a link-only source for files: nothing", L, files, 0, 0, true, N},
        {"nothing allowed", N, files, MK_CONTROL, 0, true, N},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, WinShell::OleDragDrop::chooseDropEffect(c.allowed, c.supported, c.keys, c.preferred,
                                                                      c.sameVolume))
            << c.name;
}

// Files dragged from another program: the answer to DragOver and the drop's effect follow the
// keys and whether the source lies on the target folder's volume.
TEST_F(WindowDropTarget, ShellItemsMoveWithinTheVolumeAndAreCopiedAcrossVolumes)
{
    const std::wstring source = temporaryPath(L"DropEffectSource");
    CreateDirectoryW(source.c_str(), nullptr);
    const std::wstring file = source + L"\\effect.txt";
    ASSERT_TRUE(writeFileBytes(file, {'x'}));
    // A folder on another drive letter of the prefix: the root drive when it is writable.
    wchar_t volume[MAX_PATH] = {};
    ASSERT_TRUE(GetVolumePathNameW(target.c_str(), volume, MAX_PATH));
    std::wstring otherVolume;
    // Goes down from Z and stops once a folder has been made. Only fixed drives other than the
    // target's own are tried.
    for (wchar_t letter = L'Z'; letter >= L'D' && otherVolume.empty(); --letter) {
        const std::wstring root = std::wstring(1, letter) + L":\\";
        if (_wcsicmp(root.c_str(), volume) == 0 || GetDriveTypeW(root.c_str()) != DRIVE_FIXED)
            continue;
        for (const std::wstring& base : {root + L"tmp", root}) {
            wchar_t folderName[MAX_PATH];
            // Creates an empty file with an unused name, or fails where the folder is missing or
            // cannot be written to, which rules that place out.
            if (!otherVolume.empty() || GetTempFileNameW(base.c_str(), L"qv", 0, folderName) == 0)
                continue;
            // Only the name is wanted, so the file makes way for a folder of the same name.
            DeleteFileW(folderName);
            if (CreateDirectoryW(folderName, nullptr))
                otherVolume = folderName;
        }
    }

    const ItemIDList folder = ItemIDList::fromPath(String(source.c_str()));
    ArrayHeap<ItemIDList> items(1);
    ItemIDList parent;
    ItemIDList::split(ItemIDList::fromPath(String(file.c_str())), parent, items.at(0));
    const struct
    {
        const char* name;
        bool otherDrive;
        DWORD keys;
        DWORD expected;
    } cases[] = {
        {"same volume", false, 0, DROPEFFECT_MOVE},
        {"same volume with Ctrl", false, MK_CONTROL, DROPEFFECT_COPY},
        {"another volume", true, 0, DROPEFFECT_COPY},
        {"another volume with Shift", true, MK_SHIFT, DROPEFFECT_MOVE},
    };
    for (const auto& c : cases) {
        // Leaves out just the cases that need a second drive; those on the same volume run
        // everywhere.
        if (c.otherDrive && otherVolume.empty())
            continue;
        ports.folder = c.otherDrive ? otherVolume : target;
        ports.droppedEffect = 0;
        // The engine's own data object prefers nothing between copy and move.
        IDataObject* data = WinShell::OleDragDrop::createDataObject(items, folder, DROPEFFECT_COPY | DROPEFFECT_MOVE);
        ASSERT_NE(nullptr, data);
        // Calls go through the OLE interface, the way a drag from another program arrives.
        IDropTarget* ole = drop;
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        ole->DragEnter(data, MK_LBUTTON | c.keys, POINTL{10, 10}, &effect);
        EXPECT_EQ(c.expected, effect) << c.name << ": DragEnter";
        // The previous call has replaced the value with its answer. Without the reset, DragOver
        // would be offered that single effect and could choose nothing else.
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        ole->DragOver(MK_LBUTTON | c.keys, POINTL{10, 10}, &effect);
        EXPECT_EQ(c.expected, effect) << c.name << ": DragOver";
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        // The left button is missing from the keys here, as it has been released by the time of
        // the drop; the effect must stay the same.
        ole->Drop(data, c.keys, POINTL{10, 10}, &effect);
        EXPECT_EQ(c.expected, effect) << c.name << ": the source learns the effect";
        // The source and the folder must be told the same effect, or one side would treat the
        // files as moved and the other as copied.
        EXPECT_EQ(c.expected, ports.droppedEffect) << c.name << ": the folder's drop";
        data->Release();
        drop->clearDroppedItems();
    }
    DeleteFileW(file.c_str());
    RemoveDirectoryW(source.c_str());
    // Placed at the end, because skipping leaves the function: the cases on the same volume have
    // run and their files are deleted by now.
    if (otherVolume.empty())
        GTEST_SKIP() << "the prefix has no second writable drive";
    RemoveDirectoryW(otherVolume.c_str());
}

} // namespace
