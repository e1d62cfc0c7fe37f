// Internet shortcuts saved through the shell's object, and the browser cache look-up.
#include "platform/InternetShortcut.h"
#include "platform/UrlCacheEntry.h"

#include "ShellTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Runs two wrappers against the live shell and browser cache: a shortcut object is given an
// address, saved to a .url file and saved again with another address, and a cache entry is looked
// up and its block inspected. The fixture prepares COM and a free file path for the saving test,
// and readAll returns the saved text, at most its first 4096 bytes, or an empty string when the
// file cannot be opened. Where the shell or the cache cannot supply what a test needs, that test
// skips itself.
std::string readAll(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    char buffer[4096];
    DWORD got = 0;
    ReadFile(file, buffer, sizeof(buffer), &got, nullptr);
    CloseHandle(file);
    return std::string(buffer, got);
}

class InternetShortcutFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // S_FALSE, given when the thread already has COM, is a success and must be paired with
        // CoUninitialize too; a failed call must not be. TearDown decides by this stored result.
        com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        path = desktopPath() + L"\\Example.url";
        // A file left by an aborted run could otherwise satisfy the first read-back.
        DeleteFileW(path.c_str());
    }
    void TearDown() override
    {
        DeleteFileW(path.c_str());
        if (SUCCEEDED(com))
            CoUninitialize();
    }
    HRESULT com = E_FAIL;
    std::wstring path;
};

}

TEST_F(InternetShortcutFiles, SavesTheAddressAndSavesAgainOverTheFile)
{
    InternetShortcut shortcut(L"http://example.org/page", L"Example", L"", 0);
    if (!shortcut.link)
        GTEST_SKIP() << "the shell offers no Internet shortcut object with a link interface";
    ASSERT_NE(nullptr, shortcut.locator);
    ASSERT_TRUE(shortcut.save(path.c_str()));
    EXPECT_NE(std::string::npos, readAll(path).find("URL=http://example.org/page"));

    shortcut.setUrl(L"http://example.org/other");
    ASSERT_TRUE(shortcut.save(path.c_str()));
    EXPECT_NE(std::string::npos, readAll(path).find("URL=http://example.org/other"));
}

TEST(InternetShortcut, WithoutInterfacesEveryCallDoesNothing)
{
    // A new thread without COM: the object cannot be made.
    std::thread worker([] {
        InternetShortcut shortcut(L"http://example.org/", L"x", L"", 0);
        EXPECT_EQ(nullptr, shortcut.locator);
        EXPECT_EQ(nullptr, shortcut.link);
        shortcut.setUrl(L"http://example.org/");
        shortcut.setDescription(L"x");
        shortcut.setIconLocation(L"x", 1);
        EXPECT_FALSE(shortcut.save(L"C:\\never.url"));
    });
    // The check below needs the save attempt to be over, and a thread object destroyed without a
    // join would end the program.
    worker.join();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"C:\\never.url"));
}

TEST(UrlCacheEntry, UnknownAddressGivesNoBlock)
{
    UrlCacheEntry entry;
    EXPECT_FALSE(entry.lookup(L"http://example.invalid/never-cached"));
    EXPECT_EQ(nullptr, entry.block);
    EXPECT_FALSE(entry.lookup(nullptr));
}

TEST(UrlCacheEntry, CachedAddressGivesItsLocalFile)
{
    const wchar_t* url = L"http://example.org/cached.txt";
    wchar_t local[MAX_PATH] = L"";
    // The cache chooses the local file name here. The entry can be found only once that file is
    // written and committed, so the order is create, write, commit.
    if (!CreateUrlCacheEntryW(url, 0, L"txt", local, 0))
        GTEST_SKIP() << "the browser cache cannot make entries here";
    writeFile(local, "cached");
    FILETIME never = {};
    ASSERT_TRUE(CommitUrlCacheEntryW(url, local, never, never, NORMAL_CACHE_ENTRY, nullptr, 0, nullptr, nullptr));

    UrlCacheEntry entry;
    ASSERT_TRUE(entry.lookup(url));
    ASSERT_NE(nullptr, entry.block);
    EXPECT_GE(entry.block->dwStructSize, DWORD(sizeof(INTERNET_CACHE_ENTRY_INFOW)));
    ASSERT_NE(nullptr, entry.block->lpszLocalFileName);
    EXPECT_EQ(0, lstrcmpiW(local, entry.block->lpszLocalFileName));
    entry.freeBlock();
    EXPECT_EQ(nullptr, entry.block);
    DeleteUrlCacheEntryW(url);
}
