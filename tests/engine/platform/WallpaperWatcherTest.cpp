// The desktop-background watch: a new "Wallpaper" value (registry) or a rewritten wallpaper
// file (folder) wakes a waiting thread within a second, an interrupt ends a wait at once also
// where nothing can be watched, two watchers both hear one change, and the branch follows the
// Windows version pinned for a new process.
#include "platform/WallpaperWatcher.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>
#include <string>

namespace {

const wchar_t* const desktopKey = L"Control Panel\\Desktop";

// Writes only the registry value and does not ask the system to change the background. The watcher
// has to react to the value itself.
void writeWallpaperValue(const std::wstring& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, desktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                             &key, nullptr));
    // The size is in bytes with the terminator, so an empty text is stored as 2 bytes.
    RegSetValueExW(key, L"Wallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void writeFile(const std::wstring& path, const char* text)
{
    // CREATE_ALWAYS empties an existing file, so a second call on the same path is a rewrite.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, text, DWORD(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

class WallpaperWatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests overwrite the user's real wallpaper value, so it is kept here and written back
        // in TearDown.
        saved = WallpaperWatcher::readWallpaperPath().getText();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its path with a backslash, so none is added.
        folder = std::wstring(temp) + L"QuorvelWallpaperWatch" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        picture = folder + L"\\Wall.bmp";
        writeFile(picture, "first");
    }
    void TearDown() override
    {
        writeWallpaperValue(saved);
        DeleteFileW(picture.c_str());
        DeleteFileW((folder + L"\\Other.bmp").c_str());
        // RemoveDirectoryW removes only an empty folder, so the files have to go first.
        RemoveDirectoryW(folder.c_str());
    }

    // The wait's result on another thread, and how long it took in milliseconds.
    static std::future<std::pair<int, long long>> waitAsync(WallpaperWatcher& watcher, DWORD limit)
    {
        // launch::async forces a thread of its own; a deferred call would start waiting only at
        // get. The watcher is captured by reference and must outlive the future.
        return std::async(std::launch::async, [&watcher, limit] {
            const auto start = std::chrono::steady_clock::now();
            // The tests expect 1 for a change, 0 for an interrupt or a missing watch, and -1 when
            // the limit runs out.
            const int result = watcher.wait(limit);
            const auto spent = std::chrono::steady_clock::now() - start;
            return std::make_pair(result, (long long)std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
        });
    }

    std::wstring saved, folder, picture;
};

// The branch that a new process of this program chooses with Wine pinned to winVersion; -1
// when it could not be run.
int branchOfChildPinnedTo(const wchar_t* winVersion)
{
    // Wine looks up these settings by program file name, so they apply to the child, which is the
    // same program.
    const wchar_t* const appDefaults = L"Software\\Wine\\AppDefaults\\engine_platform_tests.exe";
    HKEY key = nullptr;
    if (RegCreateKeyW(HKEY_CURRENT_USER, appDefaults, &key) != ERROR_SUCCESS)
        return -1;
    RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(winVersion),
                   DWORD((wcslen(winVersion) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    const int branch = runChild(L"WallpaperWatchChild.*", L"wallpaper-branch");
    // The pin is removed as soon as the child has ended, or later runs of this program would start
    // with it.
    RegDeleteTreeW(HKEY_CURRENT_USER, appDefaults);
    return branch;
}

} // namespace

// Played only by the child process: its exit code is the branch it chooses.
TEST(WallpaperWatchChild, ReportsTheBranchForTheSystem)
{
    const wchar_t* role = childRole();
    if (!role || wcscmp(role, L"wallpaper-branch") != 0)
        GTEST_SKIP() << "runs only as the child of the branch test";
    exit(int(WallpaperWatcher::branchForSystem()));
}

TEST(WallpaperWatchBranch, Windows7And8WatchTheFolderOtherVersionsTheRegistry)
{
    const struct
    {
        const wchar_t* version;
        WallpaperWatcher::Branch branch;
    } cases[] = {
        {L"win2003", WallpaperWatcher::registryBranch},
        {L"vista", WallpaperWatcher::registryBranch},
        {L"win7", WallpaperWatcher::folderBranch},
        {L"win8", WallpaperWatcher::folderBranch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(c.branch), branchOfChildPinnedTo(c.version)) << std::wstring(c.version);
}

TEST(WallpaperWatchPaths, TheFolderIsTheTextBeforeTheLastSlashElseBeforeTheLastBackslash)
{
    const struct
    {
        const wchar_t* path;
        const wchar_t* folder;
    } cases[] = {
        {L"C:\\Pictures\\Wall.jpg", L"C:\\Pictures"},
        {L"C:\\a/b\\c.jpg", L"C:\\a"},
        {L"C:/x/y.bmp", L"C:/x"},
        {L"Wall.jpg", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.folder, WallpaperWatcher::folderOf(String(c.path)).getText()) << std::wstring(c.path).size();
}

TEST_F(WallpaperWatch, ANewWallpaperValueWakesTheRegistryWatchWithinASecond)
{
    // The value starts out as the picture's path, so the write further down is a real change.
    writeWallpaperValue(picture);
    WallpaperWatcher watcher;
    ASSERT_TRUE(watcher.start(WallpaperWatcher::registryBranch, String(picture.c_str())));
    EXPECT_EQ(WallpaperWatcher::registryBranch, watcher.getActiveBranch());
    auto waiting = waitAsync(watcher, 5000);
    // Gives the other thread time to enter its wait. This pause is part of the measured time and
    // so of the one-second bound.
    Sleep(100);
    // No such file is ever made; the changed value alone has to wake the watch.
    writeWallpaperValue(folder + L"\\Other.bmp");
    const auto result = waiting.get();
    EXPECT_EQ(1, result.first);
    EXPECT_LT(result.second, 1000);
    EXPECT_EQ(folder + L"\\Other.bmp", std::wstring(WallpaperWatcher::readWallpaperPath().getText()));

    // Armed again: the next change is heard too.
    writeWallpaperValue(picture);
    EXPECT_EQ(1, watcher.wait(1000));
}

TEST_F(WallpaperWatch, ARewrittenWallpaperFileWakesTheFolderWatchWithinASecond)
{
    WallpaperWatcher watcher;
    ASSERT_TRUE(watcher.start(WallpaperWatcher::folderBranch, String(picture.c_str())));
    ASSERT_EQ(WallpaperWatcher::folderBranch, watcher.getActiveBranch());
    auto waiting = waitAsync(watcher, 5000);
    Sleep(100);
    // The path in the registry stays the same here, so only a watch on the folder can notice the
    // change.
    writeFile(picture, "second picture");
    const auto result = waiting.get();
    EXPECT_EQ(1, result.first);
    EXPECT_LT(result.second, 1000);
}

TEST_F(WallpaperWatch, AnEmptyValueFallsBackToTheRegistryAndAnInterruptEndsTheWaitAtOnce)
{
    // A fresh prefix's empty value has no folder: the folder watch would wait forever.
    writeWallpaperValue(L"");
    // Three ways to have no folder to watch: an empty path, a bare file name and a folder that
    // does not exist. start still succeeds in each case, but with the registry watch.
    for (const wchar_t* path : {L"", L"NoFolder.bmp", L"Z:\\does\\not\\exist\\Wall.bmp"}) {
        WallpaperWatcher watcher;
        ASSERT_TRUE(watcher.start(WallpaperWatcher::folderBranch, String(path)));
        EXPECT_EQ(WallpaperWatcher::registryBranch, watcher.getActiveBranch());
        auto waiting = waitAsync(watcher, INFINITE);
        Sleep(100);
        watcher.interrupt();
        ASSERT_EQ(std::future_status::ready, waiting.wait_for(std::chrono::seconds(1)));
        EXPECT_EQ(0, waiting.get().first);
        // Interrupted until resumed.
        EXPECT_EQ(0, watcher.wait(INFINITE));
        watcher.resume();
        // After resume the watch waits again, and with no change to hear it runs into its 50 ms
        // limit.
        EXPECT_EQ(-1, watcher.wait(50));
    }
}

TEST_F(WallpaperWatch, TwoWatchersBothHearOneChange)
{
    writeWallpaperValue(picture);
    // Each watcher needs a signal of its own; one that a single waiter uses up would leave the
    // other waiting until its limit.
    WallpaperWatcher first, second;
    ASSERT_TRUE(first.start(WallpaperWatcher::registryBranch, String(picture.c_str())));
    ASSERT_TRUE(second.start(WallpaperWatcher::registryBranch, String(picture.c_str())));
    auto one = waitAsync(first, 3000);
    auto two = waitAsync(second, 3000);
    Sleep(100);
    writeWallpaperValue(folder + L"\\Other.bmp");
    EXPECT_EQ(1, one.get().first);
    EXPECT_EQ(1, two.get().first);
}

TEST_F(WallpaperWatch, WithoutAWatchAWaitReturnsAtOnce)
{
    WallpaperWatcher watcher;
    EXPECT_FALSE(watcher.isWatching());
    // An endless wait with nothing to end it would hang, so a watcher that was not started answers
    // 0 at once.
    EXPECT_EQ(0, watcher.wait(INFINITE));
    ASSERT_TRUE(watcher.start(WallpaperWatcher::registryBranch, String()));
    // Closing brings the watcher back to the state before start.
    watcher.close();
    EXPECT_EQ(0, watcher.wait(INFINITE));
}
