// The installation: a chain of update files applied to the program file, which is then
// started again; every refused chain leaves the program file as it was.
#include "Update.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace UpdateTestSupport;

namespace
{
    // Keeps the status keys in the order install reports them. Each key is copied into a wstring,
    // so the pointer need not outlive the call.
    class StatusRecorder final : public Update::StatusInterface
    {
    public:
        void onStatus(const wchar_t* key) override { keys.push_back(key); }
        std::vector<std::wstring> keys;
    };

    class InstallTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(CreateDirectoryW(updates.c_str(), nullptr));
            update.setTemporaryFolder(String(updates.c_str()));
            update.setLogPath(String((folder / L"Update.txt").c_str()));
            // The second value limits how long install waits for a program file that is still in
            // use. It is short so that the test of a program that stays open ends quickly.
            update.setWaitTimes(20, 300);
            // The image at index i carries version number 100 + i, and the update file 11 + i
            // leads from it to the next one.
            for (int v = 1; v <= 4; ++v)
                versions.push_back(smallVersion(v));
        }

        // The chain 100 -> 101 -> 102 -> 103 as update files 11, 12 and 13.
        std::vector<std::vector<uint8_t>> chain()
        {
            std::vector<std::vector<uint8_t>> files;
            for (int i = 0; i < 3; ++i)
                files.push_back(PatchWriter::diff(versions[size_t(i)], versions[size_t(i) + 1], 100 + i, 101 + i).build());
            return files;
        }

        // A failed assertion here leaves only this helper; the calling test goes on, with the
        // failure recorded.
        void writeChain(const std::vector<std::vector<uint8_t>>& files)
        {
            for (size_t i = 0; i < files.size(); ++i)
                ASSERT_TRUE(FileTestFolder::writeBytes(updateFile(updates, 11 + int(i)), files[i]));
        }

        // The line always names the three files 11, 12 and 13, even when a test writes fewer. The
        // path is encoded because the default program name contains a blank, which would otherwise
        // split the token. It reads program at the time of the call, so a test that changes the
        // path must do so first.
        bool setLine(const std::wstring& installed = L"100", const std::wstring& available = L"103")
        {
            std::wstring line = encodePath(program) + L" " + installed + L" " + available + L" 3 11 12 13 English Test";
            return update.setCommandLine(line.c_str());
        }

        // The folder itself must be gone too, not just the files in it.
        bool updateFilesGone()
        {
            return !exists(updateFile(updates, 11)) && !exists(updateFile(updates, 12)) &&
                   !exists(updateFile(updates, 13)) && !exists(updates);
        }

        // Must stay declared before updates and program, whose initialisers use it.
        FileTestFolder folder;
        std::wstring updates = folder / L"updates";
        std::wstring program = folder / L"my program.dat";
        std::vector<std::vector<uint8_t>> versions;
        Update update;
        StatusRecorder status;
    };
}

TEST_F(InstallTest, AppliesAChainOfThreeAndStartsTheProgram)
{
    // The dummy program: a copy of this test program, started again after the update.
    std::vector<uint8_t> own = ownProgram();
    ASSERT_FALSE(own.empty());
    std::vector<std::vector<uint8_t>> dummy;
    for (int v = 1; v <= 4; ++v)
        dummy.push_back(dummyVersion(own, v));
    // Set before setLine, which puts this path on the command line.
    program = folder / L"dummy_program.exe";
    ASSERT_TRUE(FileTestFolder::writeBytes(program, dummy[0]));
    std::vector<std::vector<uint8_t>> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(PatchWriter::diff(dummy[size_t(i)], dummy[size_t(i) + 1], 100 + i, 101 + i).build());
    writeChain(files);
    ASSERT_TRUE(setLine());

    EXPECT_TRUE(update.install(status));
    // One key at the start and one at the end: the three files of the chain are not reported one
    // by one.
    EXPECT_EQ((std::vector<std::wstring>{L"InstallUpdate", L"UpdateInstalled"}), status.keys);
    EXPECT_EQ(Update::ModeFinished, update.getMode());
    EXPECT_TRUE(dummy[3] == FileTestFolder::readBytes(program)) << "the program file is not the last version";
    EXPECT_TRUE(updateFilesGone());
    EXPECT_FALSE(exists(program + L".new"));
    EXPECT_FALSE(exists(program + L".old"));
    // The new process runs on its own after install returns, so its marker file has to be waited
    // for.
    EXPECT_TRUE(waitForFile(program + L".ran", 20000)) << "the updated program was not started";
    // The debug log is UTF-16 with a byte-order mark.
    std::vector<uint8_t> log = FileTestFolder::readBytes(folder / L"Update.txt");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(0xFF, log[0]);
    EXPECT_EQ(0xFE, log[1]);
}

// A missing file ends the chain but does not spoil it: versions 100 to 102 are complete, so 102 is
// installed. The key for the missing file is still reported between the start and the success.
TEST_F(InstallTest, AMissingLaterFileInstallsTheLastCompleteVersion)
{
    std::vector<uint8_t> own = ownProgram();
    ASSERT_FALSE(own.empty());
    std::vector<std::vector<uint8_t>> dummy;
    for (int v = 1; v <= 3; ++v)
        dummy.push_back(dummyVersion(own, v));
    program = folder / L"dummy_program.exe";
    ASSERT_TRUE(FileTestFolder::writeBytes(program, dummy[0]));
    // Files 11 and 12 of the three; 13 is missing. The length field is not read, and the
    // available version is a text shown as it is, which the chain need not reach.
    std::vector<std::vector<uint8_t>> files;
    for (int i = 0; i < 2; ++i)
        files.push_back(PatchWriter::diff(dummy[size_t(i)], dummy[size_t(i) + 1], 100 + i, 101 + i).build());
    PatchWriter::putInt32(files[1], 32, 7);
    writeChain(files);
    ASSERT_TRUE(setLine(L"100", L"1.85-beta"));

    EXPECT_TRUE(update.install(status));
    EXPECT_EQ((std::vector<std::wstring>{L"InstallUpdate", L"FindNoUpdateOnHDD", L"UpdateInstalled"}), status.keys);
    EXPECT_TRUE(dummy[2] == FileTestFolder::readBytes(program)) << "the program file is not the second version";
    EXPECT_TRUE(updateFilesGone());
    EXPECT_TRUE(waitForFile(program + L".ran", 20000)) << "the updated program was not started";
}

// Unlike a file that is missing later in the chain, a damaged one stops the whole installation,
// even when the files before it were good. The program file must keep its first version, and the
// update files are removed all the same.
TEST_F(InstallTest, RefusedChainsLeaveTheProgramFileUntouched)
{
    struct Case
    {
        const char* why;
        // The last key reported; other keys may come before it.
        std::wstring expected;
        // Spoils the chain or the command line.
        void (*spoil)(std::vector<std::vector<uint8_t>>& files, std::wstring& installed, std::wstring& available,
                      const std::vector<uint8_t>& secondImage);
    };
    // An empty first file counts as not found, not as damaged. A wrong installed version has its
    // own key only at the start of the chain; a mismatch between two files is invalid data.
    const Case cases[] = {
        {"broken chain", L"UpdateDataInvalid",
         [](auto& files, auto&, auto&, const auto&) { PatchWriter::putInt32(files[1], 0, 555); }},
        {"truncated file", L"UpdateDataInvalid", [](auto& files, auto&, auto&, const auto&) { files[1].resize(files[1].size() - 5); }},
        {"truncated to a part of the header", L"UpdateDataInvalid",
         [](auto& files, auto&, auto&, const auto&) { files[2].resize(100); }},
        {"strip past the end of the old image", L"UpdateDataInvalid",
         [](auto& files, auto&, auto&, const auto& second) {
             // Another strip record that reads one unit at the end of the second image.
             std::vector<uint8_t>& f = files[1];
             int32_t strips = int32_t(f[168] | f[169] << 8 | f[170] << 16 | f[171] << 24);
             uint8_t record[10] = {};
             // Just behind the last strip, where the blocks begin. The new record pushes them back
             // by 10 bytes, which keeps the layout valid.
             size_t at = 176 + 10 * size_t(strips);
             f.insert(f.begin() + std::ptrdiff_t(at), record, record + 10);
             // One unit is 16 bytes but only 8 are left from here, so the strip overruns by 8. For
             // an image of 64 bytes it would start at 56 and read up to 71.
             PatchWriter::putInt32(f, at, int32_t(second.size()) - 8);
             PatchWriter::putInt32(f, at + 4, 0);
             f[at + 8] = 1;
             // The count has to grow with the record. Otherwise the file would already be refused
             // for its size when read, and the bounds check in apply would not be reached.
             PatchWriter::putInt32(f, 168, strips + 1);
             PatchWriter::putInt32(f, 32, int32_t(f.size()));
         }},
        {"first file for another version", L"VersionIsNotEqual",
         [](auto&, auto& installed, auto&, const auto&) { installed = L"99"; }},
        {"first file empty", L"FindNoUpdateOnHDD", [](auto& files, auto&, auto&, const auto&) { files[0].clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(FileTestFolder::writeBytes(program, versions[0]));
        // The previous round removed the folder. The result is ignored because in the first round
        // SetUp has already made it.
        CreateDirectoryW(updates.c_str(), nullptr);
        std::vector<std::vector<uint8_t>> files = chain();
        std::wstring installed = L"100";
        std::wstring available = L"103";
        // Runs before the files and the command line are written, so that changes to either take
        // effect.
        c.spoil(files, installed, available, versions[1]);
        writeChain(files);
        ASSERT_TRUE(setLine(installed, available));
        status.keys.clear();

        EXPECT_FALSE(update.install(status));
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(status.keys.empty());
        EXPECT_EQ(c.expected, status.keys.back());
        EXPECT_TRUE(versions[0] == FileTestFolder::readBytes(program)) << "program file changed";
        EXPECT_TRUE(updateFilesGone());
        EXPECT_FALSE(exists(program + L".new"));
        EXPECT_FALSE(exists(program + L".old"));
    }
}

TEST_F(InstallTest, AProgramThatStaysOpenIsNotTouched)
{
    ASSERT_TRUE(FileTestFolder::writeBytes(program, versions[0]));
    writeChain(chain());
    ASSERT_TRUE(setLine());
    // A share mode of 0 makes other attempts to open the file fail, which stands for a program
    // that is still running.
    HANDLE held = CreateFileW(program.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_FALSE(update.install(status));
    // Closed before the checks, since the handle would also keep readBytes from opening the file.
    CloseHandle(held);
    // Being the only key, it shows that the wait comes before the installation is announced.
    EXPECT_EQ(std::vector<std::wstring>{L"SoftwareNoResponse"}, status.keys);
    EXPECT_TRUE(versions[0] == FileTestFolder::readBytes(program));
    EXPECT_TRUE(updateFilesGone());
}

TEST_F(InstallTest, WaitsForTheProgramToEnd)
{
    ASSERT_TRUE(FileTestFolder::writeBytes(program, versions[0]));
    writeChain(chain());
    ASSERT_TRUE(setLine());
    // The limit must be well above the 500 ms for which the thread below holds the file; the 300
    // from SetUp would run out first.
    update.setWaitTimes(20, 10000);
    HANDLE held = CreateFileW(program.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::thread release([held] {
        Sleep(500);
        CloseHandle(held);
    });
    // The result is not checked here; the first key and the file's content show that the wait
    // ended and the chain was applied.
    update.install(status);
    // Joined before any fatal assertion: leaving the test with a joinable thread would end the
    // process.
    release.join();
    ASSERT_FALSE(status.keys.empty());
    EXPECT_EQ(L"InstallUpdate", status.keys.front());
    EXPECT_TRUE(versions[3] == FileTestFolder::readBytes(program));
}

TEST_F(InstallTest, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    ASSERT_TRUE(FileTestFolder::writeBytes(program, versions[0]));
    writeChain(chain());
    ASSERT_TRUE(setLine());
    // A folder that already has the name of the new file makes writing that file fail, while the
    // program file itself stays free.
    ASSERT_TRUE(CreateDirectoryW((program + L".new").c_str(), nullptr));
    EXPECT_FALSE(update.install(status));
    EXPECT_EQ((std::vector<std::wstring>{L"InstallUpdate", L"CouldNotWriteSoftware"}), status.keys);
    EXPECT_TRUE(versions[0] == FileTestFolder::readBytes(program));
    EXPECT_FALSE(exists(program + L".old"));
}

// The count 0 makes the line invalid, although identifiers follow it. With no identifiers
// accepted, removeUpdateFiles has nothing to delete, so the files on disk survive even an explicit
// call.
TEST_F(InstallTest, ARefusedCommandLineDeletesNothing)
{
    ASSERT_TRUE(FileTestFolder::writeBytes(program, versions[0]));
    writeChain(chain());
    std::wstring line = encodePath(program) + L" 100 103 0 11 12 13 English Test";
    EXPECT_FALSE(update.setCommandLine(line.c_str()));
    EXPECT_FALSE(update.install(status));
    EXPECT_EQ(std::vector<std::wstring>{L"UpdateDataInvalid"}, status.keys);
    update.removeUpdateFiles();
    EXPECT_TRUE(exists(updateFile(updates, 11)));
    EXPECT_TRUE(versions[0] == FileTestFolder::readBytes(program));
}

// Identifiers appear as signed decimal numbers without padding; a negative one and the largest
// 32-bit value mark the range.
TEST_F(InstallTest, UpdateFileNamesComeFromTheIdentifiers)
{
    update.setTemporaryFolder(String(L"C:\\t"));
    EXPECT_STREQ(L"C:\\t\\update_-7.dat", update.getUpdateFilePath(-7).getText());
    EXPECT_STREQ(L"C:\\t\\update_2147483647.dat", update.getUpdateFilePath(2147483647).getText());
    Update fresh;
    // Hides the fixture's folder on purpose of this check: it is the default of an Update whose
    // temporary folder was not set.
    String folder = fresh.getTemporaryFolder();
    EXPECT_NE(nullptr, wcsstr(folder.getText(), L"\\LubovuBzpy0ib5qz0xa1"));
}
