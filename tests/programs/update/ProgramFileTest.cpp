// Waiting for the program file and replacing it all or nothing.
#include "ProgramFile.h"

#include "FileTestFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // Checks that replacing the program file either succeeds completely or leaves the old bytes in
    // place, and that waiting for a held file ends on release or at the limit. The fixture writes
    // the old image into a test folder before each test. The tests then block one step of the
    // replacement, or hold the file open, and look at what remains on disk. The two images differ
    // in length, 11 and 13 bytes, so a leftover tail would show too.
    const std::vector<uint8_t> oldBytes = {'o', 'l', 'd', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n'};
    const std::vector<uint8_t> newBytes = {'n', 'e', 'w', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n', '!', '!'};

    class ProgramFileTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE(FileTestFolder::writeBytes(program, oldBytes)); }

        bool replaceWithNew()
        {
            return ProgramFile::replace(String(program.c_str()), newBytes.data(), int32_t(newBytes.size()));
        }

        std::vector<std::wstring> names() { return FileTestFolder::listNames(folder.getPath()); }

        FileTestFolder folder;
        // Built from folder, so it must stay declared after it: members are initialized in order
        // of declaration.
        std::wstring program = folder / L"program.exe";
    };
}

TEST_F(ProgramFileTest, ReplacesTheFileAndLeavesNoOtherFile)
{
    ASSERT_TRUE(replaceWithNew());
    EXPECT_EQ(newBytes, FileTestFolder::readBytes(program));
    EXPECT_EQ(std::vector<std::wstring>{L"program.exe"}, names());
}

TEST_F(ProgramFileTest, KeepsTheOldFileWhenTheNewOneCannotBeWritten)
{
    // A folder where the temporary file belongs: the write fails.
    ASSERT_TRUE(CreateDirectoryW((program + L".new").c_str(), nullptr));
    EXPECT_FALSE(replaceWithNew());
    EXPECT_EQ(oldBytes, FileTestFolder::readBytes(program));
    EXPECT_FALSE(FileTestFolder::readBytes(program + L".old").size());
}

TEST_F(ProgramFileTest, KeepsTheOldFileWhenItCannotBeMovedAside)
{
    // A non-empty folder under the backup name: the old file cannot move there.
    std::wstring backup = program + L".old";
    ASSERT_TRUE(CreateDirectoryW(backup.c_str(), nullptr));
    // The file inside keeps the folder from being removed as an empty one.
    ASSERT_TRUE(FileTestFolder::writeBytes(backup + L"\\keep", {1}));
    EXPECT_FALSE(replaceWithNew());
    EXPECT_EQ(oldBytes, FileTestFolder::readBytes(program));
    // 0xFFFFFFFF is INVALID_FILE_ATTRIBUTES: nothing exists under the temporary name.
    EXPECT_EQ(0xFFFFFFFFu, GetFileAttributesW((program + L".new").c_str())) << "temporary file left";
}

TEST_F(ProgramFileTest, RefusesAnEmptyImage)
{
    // The pointer is valid, so it is the zero count alone that must be refused.
    EXPECT_FALSE(ProgramFile::replace(String(program.c_str()), newBytes.data(), 0));
    EXPECT_EQ(oldBytes, FileTestFolder::readBytes(program));
}

TEST_F(ProgramFileTest, ReadsTheWholeFile)
{
    ArrayHeap<uint8_t> image;
    ASSERT_TRUE(ProgramFile::readWhole(String(program.c_str()), image));
    EXPECT_EQ(oldBytes, std::vector<uint8_t>(image.getData(), image.getData() + image.getCount()));
    EXPECT_FALSE(ProgramFile::readWhole(String((folder / L"missing.exe").c_str()), image));
    // The array still held the 11 bytes of the first read; a failed read must empty it.
    EXPECT_EQ(0, image.getCount());
}

TEST_F(ProgramFileTest, WaitsUntilTheFileIsReleased)
{
    // Share mode 0 makes other attempts to open the file fail while this handle is open.
    HANDLE held = CreateFileW(program.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::thread release([held] {
        Sleep(600);
        CloseHandle(held);
    });
    DWORD start = GetTickCount();
    bool freed = ProgramFile::waitForFile(String(program.c_str()), 50, 10000);
    DWORD waited = GetTickCount() - start;
    // Joined before the checks, because destroying a joinable thread ends the process.
    release.join();
    EXPECT_TRUE(freed);
    // The bound lies below the 600 ms of sleep, because the clock starts after the thread and
    // GetTickCount advances in coarse steps.
    EXPECT_GE(waited, 400u);
    EXPECT_LT(waited, 5000u);
}

TEST_F(ProgramFileTest, GivesUpAfterTheLimit)
{
    HANDLE held = CreateFileW(program.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    DWORD start = GetTickCount();
    EXPECT_FALSE(ProgramFile::waitForFile(String(program.c_str()), 50, 300));
    EXPECT_GE(GetTickCount() - start, 250u);
    CloseHandle(held);
    EXPECT_FALSE(ProgramFile::waitForFile(String((folder / L"missing.exe").c_str()), 50, 100));
}
