// Shell services: the Run value's exact layout, special folders, file operations on files
// of the test's own desktop folder (copy, move, delete to the session's trash), shortcuts,
// the drive list, event sounds, and the image summary of a file that is not a picture.
#include "platform/ShellServices.h"

#include "core/ArrayHeap.h"
#include "core/String.h"
#include "platform/Drive.h"
#include "platform/ImageSummary.h"
#include "platform/ItemIDList.h"
#include "platform/ShellLink.h"

#include "ShellTestFiles.h"

#include <gtest/gtest.h>

#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

bool exists(const std::wstring& path)
{
    // GetFileAttributesW answers for files and folders alike, and any failure to read the path
    // counts as missing.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The trash folder of the session (XDG_DATA_HOME/Trash/files) as a Windows path; empty
// when the session does not tell where it is.
std::wstring trashFilesFolder()
{
    // GetEnvironmentVariableW returns 0 both for an unset and for an empty variable, so an empty
    // XDG_DATA_HOME also falls through to HOME.
    wchar_t unixPath[MAX_PATH] = L"";
    std::wstring base;
    if (GetEnvironmentVariableW(L"XDG_DATA_HOME", unixPath, MAX_PATH)) {
        base = unixPath;
    } else if (GetEnvironmentVariableW(L"HOME", unixPath, MAX_PATH)) {
        base = std::wstring(unixPath) + L"/.local/share";
    } else {
        return std::wstring();
    }
    // Only an absolute Unix path can be put behind the drive letter below; anything else counts as
    // unknown.
    if (base.empty() || base[0] != L'/')
        return std::wstring();
    // Wine normally maps Z: to the Unix root, so /tmp/data becomes Z:\tmp\data\Trash\files once
    // the slashes are turned.
    std::wstring path = L"Z:" + base + L"/Trash/files";
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// A folder of the test's own on the desktop, emptied at the end.
class ShellFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // The result is kept because only a successful call, S_FALSE included, has to be balanced
        // by CoUninitialize.
        com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        folder = desktopPath() + L"\\ShellServicesTest-" + std::to_wstring(GetCurrentProcessId());
        // A folder left by an earlier run with the same process id would make CreateDirectoryW
        // fail, so it is cleared first.
        removeTree(folder);
        // When this fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << narrow(folder);
    }
    void TearDown() override
    {
        removeTree(folder);
        if (SUCCEEDED(com))
            CoUninitialize();
    }
    std::wstring file(const wchar_t* name) const { return folder + L"\\" + name; }

    // With these flags the shell neither asks nor reports anything on screen. A dialog would leave
    // an unattended run waiting, so a failure has to show in the operation's return value instead.
    static const WORD quiet = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;

    // Starts as a failure so that TearDown uninitializes COM only after an initialization that
    // succeeded.
    HRESULT com = E_FAIL;
    std::wstring folder;
};

// Opens the current user's real Run key. The handle stays null when the key cannot be opened,
// which is why callers assert on it; they also close it.
HKEY openRunKey()
{
    HKEY key = 0;
    RegOpenKeyW(HKEY_CURRENT_USER, WinShell::runKeyPath, &key);
    return key;
}

// The process id keeps runs at the same time from touching each other's value. The prefix does not
// vary, so a test that needs a second name has to add to it, as the refresh test does with its
// "r".
std::wstring runValueName()
{
    return L"QuorvelAutostartTest" + std::to_wstring(GetCurrentProcessId());
}

} // namespace

// ---- Autostart

TEST(Autostart, ValueIsTheQuotedPathWithItsTerminator)
{
    const std::wstring name = runValueName();
    // This writes into the user's own Run key, so the test has to take the value out again before
    // it ends.
    WinShell::setAutostart(name.c_str(), true, HKEY_CURRENT_USER);
    EXPECT_TRUE(WinShell::isAutostart(HKEY_CURRENT_USER, name.c_str()));

    wchar_t module[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::wstring expected = L"\"" + std::wstring(module) + L"\"";
    HKEY key = openRunKey();
    ASSERT_NE(key, nullptr);
    // The buffer starts zeroed, so the text read below ends properly even if the stored value had
    // no terminator. The size check is therefore what proves that the terminator was stored.
    BYTE data[2048] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // The registry counts bytes, terminator included: a quoted path of 20 characters must give (20
    // + 1) * 2 = 42.
    EXPECT_EQ(size, DWORD((expected.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t*>(data)), expected);
    EXPECT_EQ(reinterpret_cast<wchar_t*>(data)[expected.size()], 0);
    // The stored text and the text the helper builds must agree, because the refresh test takes
    // the helper's text as its expected value.
    EXPECT_EQ(std::wstring(WinShell::quotedModulePath().getText()), expected);

    // Switching off is checked here and also cleans up the user's key.
    WinShell::setAutostart(name.c_str(), false, HKEY_CURRENT_USER);
    EXPECT_FALSE(WinShell::isAutostart(HKEY_CURRENT_USER, name.c_str()));
    RegCloseKey(key);
}

TEST(Autostart, RefreshRewritesOnlyAnExistingValue)
{
    // The suffix keeps this value apart from the one in the test above, as both live in the same
    // key.
    const std::wstring name = runValueName() + L"r";
    // Missing: refresh writes nothing, disabling changes nothing.
    WinShell::refreshAutostart(name.c_str(), HKEY_CURRENT_USER);
    EXPECT_FALSE(WinShell::isAutostart(HKEY_CURRENT_USER, name.c_str()));
    WinShell::setAutostart(name.c_str(), false, HKEY_CURRENT_USER);
    EXPECT_FALSE(WinShell::isAutostart(HKEY_CURRENT_USER, name.c_str()));

    // An old path is replaced by the running program's.
    HKEY key = openRunKey();
    // Refresh and disable wrote no value above, so the old value has to be planted by hand.
    ASSERT_NE(key, nullptr);
    const wchar_t old[] = L"\"C:\\old\\program.exe\"";
    // For an array sizeof gives the bytes including the terminator, which is the size REG_SZ
    // expects.
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(old), sizeof(old));
    WinShell::refreshAutostart(name.c_str(), HKEY_CURRENT_USER);
    wchar_t data[1024] = L"";
    // One character is held back from the size, so the last element of the zeroed buffer always
    // remains a terminator.
    DWORD size = sizeof(data) - sizeof(wchar_t);
    ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(data, WinShell::quotedModulePath().getText());
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

TEST(Autostart, RunKeyIsCreatedWhenMissing)
{
    // A root of the test's own without any Run key.
    HKEY root = 0;
    // Passing a root other than HKEY_CURRENT_USER gives the functions a place where the Run key is
    // certain to be absent, without touching the user's own.
    const std::wstring rootPath = L"Software\\QuorvelAutostartRoot" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, rootPath.c_str(), &root), ERROR_SUCCESS);
    // A missing key must read as "not set", just like a missing value in an existing key.
    EXPECT_FALSE(WinShell::isAutostart(root, L"Program"));
    // Here the whole key path below the root has to be made before the value can be written.
    WinShell::setAutostart(L"Program", true, root);
    EXPECT_TRUE(WinShell::isAutostart(root, L"Program"));
    RegCloseKey(root);
    // RegDeleteTreeW takes the subkeys along, so the Run key made by setAutostart goes together
    // with the root.
    RegDeleteTreeW(HKEY_CURRENT_USER, rootPath.c_str());
}

// ---- Special folders

TEST(SpecialFolders, TableTextsAndParsingNames)
{
    // The index picks a row of a fixed table, and the text is the CLSID in braces. Rows 0 and 1
    // are the computer and the trash, which the next test hands to the shell.
    EXPECT_STREQ(WinShell::specialFolderClsid(0), L"{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
    EXPECT_STREQ(WinShell::specialFolderClsid(1), L"{645FF040-5081-101B-9F08-00AA002F954E}");
    // Stored as written, letter case included.
    EXPECT_STREQ(WinShell::specialFolderClsid(10), L"{59031a47-3f72-44a7-89c5-5595fe6b30ee}");
    EXPECT_STREQ(WinShell::specialFolderClsid(18), L"{B4FB3F98-C1EA-428D-A78A-D1F5659CBA93}");
    // 19 and -1 lie just outside the table at either end. Both must give an empty text rather than
    // a null pointer, so callers can use the result unchecked.
    EXPECT_STREQ(WinShell::specialFolderClsid(19), L"");
    EXPECT_STREQ(WinShell::specialFolderClsid(-1), L"");
    // A parsing name is the CLSID with "::" in front, the form in which the shell accepts objects
    // that have no file path.
    EXPECT_STREQ(WinShell::specialFolderParsingName(1).getText(), L"::{645FF040-5081-101B-9F08-00AA002F954E}");
}

TEST(SpecialFolders, ParsingNamesOfComputerAndTrashAreAccepted)
{
    // This test has no fixture, so it brackets COM itself. The item lists below are temporaries
    // and are gone before CoUninitialize runs.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A list that is not empty means that the shell could parse the name.
    EXPECT_FALSE(ItemIDList::fromPath(WinShell::specialFolderParsingName(0)).isEmpty());
    EXPECT_FALSE(ItemIDList::fromPath(WinShell::specialFolderParsingName(1)).isEmpty());
    if (SUCCEEDED(com))
        CoUninitialize();
}

TEST(SpecialFolders, FormatGuidIsUpperCaseBraceForm)
{
    // The values are picked for their leading zeros and letters: 0x0607 must keep its zero as
    // 0607, and the eight last bytes split into two and six, 809A and ABCDEF010203.
    const GUID guid = {0x0a1b2c3d, 0x4e5f, 0x0607, {0x80, 0x9a, 0xab, 0xcd, 0xef, 0x01, 0x02, 0x03}};
    EXPECT_STREQ(WinShell::formatGuid(guid).getText(), L"{0A1B2C3D-4E5F-0607-809A-ABCDEF010203}");
    EXPECT_STREQ(WinShell::formatGuid(CLSID_ShellLink).getText(), L"{00021401-0000-0000-C000-000000000046}");
}

TEST(SpecialFolders, FolderPathOrEmpty)
{
    EXPECT_STREQ(WinShell::getFolderPath(CSIDL_DESKTOPDIRECTORY).getText(), desktopPath().c_str());
    // No special folder has this number, so the lookup fails and must come back as an empty text.
    EXPECT_TRUE(WinShell::getFolderPath(0x7e).isEmpty());
}

// ---- File operations

TEST_F(ShellFiles, CopySeveralFilesIntoAFolder)
{
    writeFile(file(L"a.txt"), "alpha");
    writeFile(file(L"b.txt"), "beta");
    const std::wstring copies = file(L"copies");
    // The target folder exists beforehand, so the files go into it under their own names.
    ASSERT_TRUE(CreateDirectoryW(copies.c_str(), nullptr));

    // Three slots are made but only the first and the last are filled.
    ArrayHeap<String> paths(3);
    *paths.at(0) = String(file(L"a.txt").c_str());
    // An empty path in between is left out of the list.
    *paths.at(2) = String(file(L"b.txt").c_str());
    ASSERT_TRUE(WinShell::fileOperationList(paths, String(copies.c_str()), FO_COPY, quiet));
    EXPECT_TRUE(exists(copies + L"\\a.txt"));
    // This is the check that matters for the empty slot. The shell reads its sources as
    // zero-terminated texts ended by an empty one, so an empty path passed on would end the list
    // after a.txt and b.txt would never be copied.
    EXPECT_TRUE(exists(copies + L"\\b.txt"));
    // The sources must still be there, which tells a copy from a move.
    EXPECT_TRUE(exists(file(L"a.txt")));
    EXPECT_TRUE(exists(file(L"b.txt")));
    paths.freeData();
}

// Wine 8 refuses moving several files in one call (ERROR_CANCELLED) whatever the list, so
// the move is checked with one file.
TEST_F(ShellFiles, MoveAFileIntoAFolder)
{
    writeFile(file(L"a.txt"), "alpha");
    const std::wstring moved = file(L"moved");
    ASSERT_TRUE(CreateDirectoryW(moved.c_str(), nullptr));
    ASSERT_TRUE(WinShell::fileOperation(String(file(L"a.txt").c_str()), String(moved.c_str()), FO_MOVE, quiet));
    // Both checks are needed: the file in the new place alone would also fit a copy.
    EXPECT_TRUE(exists(moved + L"\\a.txt"));
    EXPECT_FALSE(exists(file(L"a.txt")));
}

TEST_F(ShellFiles, DeleteWithUndoGoesToTheTrash)
{
    // Process ids come back, and the trash renames a file whose name it has seen before.
    const std::wstring name =
        L"trashed-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()) + L".txt";
    writeFile(file(name.c_str()), "to the trash");
    // FOF_ALLOWUNDO is what turns the delete into a move to the trash. A delete has no target,
    // hence the empty second path.
    ASSERT_TRUE(WinShell::fileOperation(String(file(name.c_str()).c_str()), String(), FO_DELETE,
                                        quiet | FOF_ALLOWUNDO));
    EXPECT_FALSE(exists(file(name.c_str())));
    // That the file left its folder is checked before this point, so sessions without a known
    // trash folder still test that much.
    const std::wstring trash = trashFilesFolder();
    if (trash.empty())
        GTEST_SKIP() << "the session names no XDG data folder, so its trash cannot be looked at";
    // The trash keeps the name only if it is new there, which is why the name carries process id
    // and tick count.
    EXPECT_TRUE(exists(trash + L"\\" + name)) << narrow(trash);
    DeleteFileW((trash + L"\\" + name).c_str());
    // The XDG trash keeps a .trashinfo record in the info folder beside files for each trashed
    // item. Both parts are removed so the session's trash does not grow with each run.
    DeleteFileW((trash + L"\\..\\info\\" + name + L".trashinfo").c_str());
}

TEST_F(ShellFiles, ListWithoutPathsIsRefused)
{
    // A witness: the three delete calls below name no source and must leave this file alone.
    writeFile(file(L"kept.txt"), "kept");
    // Having nothing to do comes in three forms: a list without slots, a list with only empty
    // slots, and a single empty path. Each must be refused with false.
    ArrayHeap<String> none;
    EXPECT_FALSE(WinShell::fileOperationList(none, String(), FO_DELETE, quiet));
    ArrayHeap<String> empties(3);
    EXPECT_FALSE(WinShell::fileOperationList(empties, String(), FO_DELETE, quiet));
    EXPECT_FALSE(WinShell::fileOperation(String(), String(), FO_DELETE, quiet));
    EXPECT_TRUE(exists(file(L"kept.txt")));
    empties.freeData();
}

TEST_F(ShellFiles, MissingSourceFails)
{
    // The target folder exists, so the missing source is the only reason for the failure, and the
    // quiet flags leave the return value as the only sign of it.
    EXPECT_FALSE(WinShell::fileOperation(String(file(L"missing.txt").c_str()), String(folder.c_str()), FO_COPY,
                                         quiet));
}

// ---- Shortcuts

TEST_F(ShellFiles, ShortcutByPathIsSavedAndResolved)
{
    const std::wstring target = file(L"target.txt");
    const std::wstring linkPath = file(L"target.lnk");
    writeFile(target, "target");
    IShellLinkW* link = nullptr;
    WinShell::createShellLink(&link);
    ASSERT_NE(link, nullptr);
    WinShell::setShortcutPath(&link, String(target.c_str()));
    WinShell::saveShortcut(&link, String(linkPath.c_str()));
    link->Release();
    ASSERT_TRUE(exists(linkPath));

    // The link is read back through a second object, so the target can come only from the saved
    // file.
    IShellLinkW* loaded = nullptr;
    WinShell::createShellLink(&loaded);
    WinShell::loadShortcut(&loaded, String(linkPath.c_str()));
    ASSERT_NE(loaded, nullptr);
    ItemIDList resolved = ItemIDList::fromRaw(WinShell::getShortcutIdList(&loaded));
    LPITEMIDLIST raw = WinShell::getShortcutIdList(&loaded);
    ItemIDList::freeRaw(&raw);
    loaded->Release();
    // Starting empty, the buffer compares unequal below if getPath writes nothing.
    wchar_t path[MAX_PATH] = L"";
    resolved.getPath(path);
    // Windows paths ignore letter case, and the resolved path may be spelled differently from the
    // one stored.
    EXPECT_EQ(_wcsicmp(path, target.c_str()), 0) << narrow(path);
}

TEST_F(ShellFiles, ShortcutByItemListKeepsItsTarget)
{
    const std::wstring target = file(L"item.txt");
    const std::wstring linkPath = file(L"item.lnk");
    writeFile(target, "item");
    // Here the target is given as an item list instead of a path, the form that also fits shell
    // objects without a file behind them.
    ItemIDList item = ItemIDList::fromPath(String(target.c_str()));
    ASSERT_FALSE(item.isEmpty());
    IShellLinkW* link = nullptr;
    WinShell::createShellLink(&link);
    WinShell::setShortcutIdList(&link, item);
    WinShell::saveShortcut(&link, String(linkPath.c_str()));
    link->Release();

    IShellLinkW* loaded = nullptr;
    WinShell::createShellLink(&loaded);
    WinShell::loadShortcut(&loaded, String(linkPath.c_str()));
    ASSERT_NE(loaded, nullptr);
    LPITEMIDLIST raw = WinShell::getShortcutIdList(&loaded);
    ItemIDList resolved = ItemIDList::fromRaw(raw);
    // The raw list belongs to the caller and is freed here. resolved is compared after that, so it
    // must not depend on raw.
    ItemIDList::freeRaw(&raw);
    loaded->Release();
    // The lists are compared as shell items, not as path texts, because the item is what was
    // stored.
    EXPECT_TRUE(ItemIDList::isEqual(resolved, item));
}

TEST_F(ShellFiles, ShortcutThatCannotBeLoadedLeavesNoLink)
{
    IShellLinkW* link = nullptr;
    WinShell::createShellLink(&link);
    // The link must be valid here, or the null found after the failed load would prove nothing.
    ASSERT_NE(link, nullptr);
    WinShell::loadShortcut(&link, String(file(L"missing.lnk").c_str()));
    // loadShortcut takes the address of the pointer so that it can clear it on failure. Callers
    // test the pointer afterwards and have nothing left to release.
    EXPECT_EQ(link, nullptr);
    // Every call on a null link does nothing.
    WinShell::setShortcutPath(&link, String(L"C:\\x"));
    WinShell::saveShortcut(&link, String(file(L"never.lnk").c_str()));
    EXPECT_EQ(WinShell::getShortcutIdList(&link), nullptr);
    // Saving through a null link must not leave a file behind either.
    EXPECT_FALSE(exists(file(L"never.lnk")));
}

TEST_F(ShellFiles, StartupShortcutIsMadeAndRemoved)
{
    // The fixture is used here for its COM set-up; the shortcut itself goes into the session's
    // real Startup folder.
    const String startup = WinShell::getFolderPath(CSIDL_STARTUP);
    ASSERT_FALSE(startup.isEmpty());
    // The shell may name a Startup folder that is not on disk yet. This call also makes missing
    // parent folders, and its error for an existing folder is ignored.
    SHCreateDirectoryExW(nullptr, startup.getText(), nullptr);
    const std::wstring name = L"QuorvelStartupTest" + std::to_wstring(GetCurrentProcessId());
    // The caller passes the bare name; setStartupShortcut adds the folder and the .lnk ending.
    const std::wstring path = std::wstring(startup.getText()) + L"\\" + name + L".lnk";
    WinShell::setStartupShortcut(name.c_str(), true);
    ASSERT_TRUE(exists(path)) << narrow(path);

    IShellLinkW* link = nullptr;
    WinShell::createShellLink(&link);
    WinShell::loadShortcut(&link, String(path.c_str()));
    ASSERT_NE(link, nullptr);
    // No target was passed in, so the shortcut has to point at the running program. It is read
    // straight from the link and compared without letter case.
    wchar_t target[MAX_PATH] = L"";
    link->GetPath(target, MAX_PATH, nullptr, 0);
    link->Release();
    wchar_t module[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    EXPECT_EQ(_wcsicmp(target, module), 0) << narrow(target);

    // Removal is tested here and also keeps the test program from starting at the next logon.
    WinShell::setStartupShortcut(name.c_str(), false);
    EXPECT_FALSE(exists(path));
}

// ---- Drives

namespace {
// Takes the place of the machine's drive query, so the expected types do not depend on the
// computer running the test.
int32_t fakeDriveType(const wchar_t* root)
{
    return root[0] == L'A' ? DRIVE_REMOVABLE : root[0] == L'Z' ? DRIVE_REMOTE : DRIVE_FIXED;
}
} // namespace

TEST(Drive, EntriesFollowTheDriveBitsInLetterOrder)
{
    Drive drives;
    // Bit n stands for the n-th letter from A, so bits 0, 2 and 25 give A, C and Z. Bit 27 lies
    // past Z and must be dropped, which leaves three entries. They also replace whatever the list
    // held before.
    drives.fill((1u << 0) | (1u << 2) | (1u << 25) | (1u << 27), fakeDriveType);
    ASSERT_EQ(drives.getCount(), 3);
    EXPECT_STREQ(drives.getEntry(0)->root, L"A:\\");
    EXPECT_EQ(drives.getEntry(0)->type, DRIVE_REMOVABLE);
    EXPECT_STREQ(drives.getEntry(1)->root, L"C:\\");
    EXPECT_EQ(drives.getEntry(1)->type, DRIVE_FIXED);
    EXPECT_STREQ(drives.getEntry(2)->root, L"Z:\\");
    EXPECT_EQ(drives.getEntry(2)->type, DRIVE_REMOTE);
    // The index one past the end and a negative one both give null.
    EXPECT_EQ(drives.getEntry(3), nullptr);
    EXPECT_EQ(drives.getEntry(-1), nullptr);
}

TEST(Drive, MachineListHasTheSystemDrive)
{
    // No fill call here: the constructor alone has to list the machine's drives.
    Drive drives;
    bool found = false;
    for (int i = 0; i < drives.getCount(); ++i)
        if (wcscmp(drives.getEntry(i)->root, L"C:\\") == 0) {
            found = true;
            EXPECT_EQ(drives.getEntry(i)->type, DRIVE_FIXED);
        }
    // Without this check an empty list would pass, as the loop would compare nothing.
    EXPECT_TRUE(found);
}

// ---- Event sounds

namespace {

// The player is a plain function pointer without room for an object, so what it records has to be
// static. Both vectors grow together: entry i of each belongs to the same call.
struct SoundCapture
{
    static std::vector<std::wstring> played;
    static std::vector<UINT> flags;
    static BOOL WINAPI play(LPCWSTR sound, UINT f)
    {
        played.push_back(sound);
        flags.push_back(f);
        return TRUE;
    }
};
std::vector<std::wstring> SoundCapture::played;
std::vector<UINT> SoundCapture::flags;

class EventSound : public testing::Test
{
protected:
    void SetUp() override
    {
        // The player is shared by the whole program, so the real one is kept and put back in
        // TearDown.
        saved = WinShell::eventSoundPlayer;
        WinShell::eventSoundPlayer = SoundCapture::play;
        SoundCapture::played.clear();
        SoundCapture::flags.clear();
        event = L"QuorvelEvent" + std::to_wstring(GetCurrentProcessId());
    }
    void TearDown() override
    {
        WinShell::eventSoundPlayer = saved;
        // Both schemes are cleared whichever of them the test wrote; deleting a missing key just
        // returns an error that is ignored.
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"AppEvents\\Schemes\\Apps\\Explorer\\" + event).c_str());
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"AppEvents\\Schemes\\Apps\\.Default\\" + event).c_str());
    }
    // Registers a sound the way Windows stores it: as the unnamed value of the .Current key below
    // scheme and event. A fatal assertion leaves only this helper, not the calling test.
    void setSound(const wchar_t* scheme, const wchar_t* sound)
    {
        HKEY key = 0;
        const std::wstring path = std::wstring(L"AppEvents\\Schemes\\Apps\\") + scheme + L"\\" + event + L"\\.Current";
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, path.c_str(), &key), ERROR_SUCCESS);
        // The size is in bytes with the terminator: C:\default.wav has 14 characters and is stored
        // with 30 bytes.
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(sound),
                       DWORD((wcslen(sound) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }

    BOOL(WINAPI* saved)(LPCWSTR, UINT) = nullptr;
    std::wstring event;
};

} // namespace

TEST_F(EventSound, SystemRootIsReplacedByTheWindowsFolder)
{
    // The value is stored as plain text, so the variable has to be replaced by playEventSound
    // itself. With the folder C:\windows the result is C:\windows\media\ding.wav.
    setSound(L".Default", L"%SystemRoot%\\media\\ding.wav");
    WinShell::playEventSound(event.c_str());
    ASSERT_EQ(SoundCapture::played.size(), 1u);
    wchar_t windows[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, 0, windows);
    EXPECT_EQ(SoundCapture::played[0], std::wstring(windows) + L"\\media\\ding.wav");
    EXPECT_EQ(SoundCapture::flags[0], 0x20003u);
}

TEST_F(EventSound, ExplorerSchemeComesFirst)
{
    setSound(L".Default", L"C:\\default.wav");
    setSound(L"Explorer", L"C:\\explorer.wav");
    WinShell::playEventSound(event.c_str());
    // Exactly one call: the .Default sound must not be played as well, or as a second choice after
    // Explorer's.
    ASSERT_EQ(SoundCapture::played.size(), 1u);
    EXPECT_EQ(SoundCapture::played[0], L"C:\\explorer.wav");
}

TEST_F(EventSound, EventWithoutSoundIsSilent)
{
    // No setSound call came before, so neither scheme knows the event, and the player must not be
    // called at all.
    WinShell::playEventSound(event.c_str());
    EXPECT_TRUE(SoundCapture::played.empty());
}

// ---- Image summary

TEST_F(ShellFiles, SummaryOfATextFileStaysEmpty)
{
    writeFile(file(L"plain.txt"), "not a picture");
    // Both settings are static and shared by every summary in the program. They are lowered so
    // that a file which never yields picture data does not hold up the test, and put back for
    // later users.
    const int savedTries = ImageSummary::tries;
    const int savedDelay = ImageSummary::retryDelayMs;
    ImageSummary::tries = 2;
    ImageSummary::retryDelayMs = 1;
    ImageSummary summary(ItemIDList::fromPath(String(file(L"plain.txt").c_str())));
    // The reading happens in the constructor, so the settings can be restored before the results
    // are checked.
    ImageSummary::tries = savedTries;
    ImageSummary::retryDelayMs = savedDelay;
    // The texts are character arrays, so a zero in the first place means empty.
    EXPECT_EQ(summary.fileType[0], 0);
    EXPECT_EQ(summary.width, 0);
    EXPECT_EQ(summary.height, 0);
    EXPECT_EQ(summary.dimensions[0], 0);
}
