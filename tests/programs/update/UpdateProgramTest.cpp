// The updater program itself: started with a command line, it shows its dialog, patches the
// program file from its temporary folder, starts the program, counts down and ends with -1.
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>

using namespace UpdateTestSupport;

// Runs the real updater on a copy of this test program and checks the result from outside. Two
// update files, 181 to 182 and 182 to 183, are placed in the updater's folder, and the command
// line names both ends of the chain and the file identifiers 21 and 22. The patched copy leaves a
// marker file when started, which shows that it still runs.
TEST(UpdateProgram, PatchesStartsTheProgramAndEndsAfterTheCountdown)
{
    wchar_t local[MAX_PATH];
    ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local));
    std::wstring updates = std::wstring(local) + L"\\LubovuBzpy0ib5qz0xa1";
    if (exists(updates))
        GTEST_SKIP() << "the updater's folder exists already; not touching it";
    ASSERT_TRUE(CreateDirectoryW(updates.c_str(), nullptr));

    FileTestFolder folder;
    // The space in the folder name would split the command line if the path were not encoded.
    std::wstring programFolder = folder / L"my program";
    ASSERT_TRUE(CreateDirectoryW(programFolder.c_str(), nullptr));
    // The name must contain dummy_program, or the copy would run the tests instead of writing its
    // marker.
    std::wstring program = programFolder + L"\\dummy_program.exe";
    std::vector<uint8_t> own = ownProgram();
    // The trailers are 53, 66 and 79 bytes long, so each step changes the file's length as well.
    std::vector<uint8_t> v1 = dummyVersion(own, 1), v2 = dummyVersion(own, 2), v3 = dummyVersion(own, 3);
    ASSERT_TRUE(FileTestFolder::writeBytes(program, v1));
    ASSERT_TRUE(FileTestFolder::writeBytes(updateFile(updates, 21), PatchWriter::diff(v1, v2, 181, 182).build()));
    ASSERT_TRUE(FileTestFolder::writeBytes(updateFile(updates, 22), PatchWriter::diff(v2, v3, 182, 183).build()));

    std::wstring updater = QUORVEL_BUILD_DIR L"/programs/update/update.exe";
    std::wstring line = L"\"" + updater + L"\" " + encodePath(program) + L" 181 183 2 21 22 English Dummy%20Program";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    ASSERT_TRUE(CreateProcessW(updater.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(WAIT_OBJECT_0, waited) << "the updater did not end by itself";

    // This is -1 read as an unsigned exit code.
    EXPECT_EQ(0xFFFFFFFFu, exitCode);
    EXPECT_TRUE(v3 == FileTestFolder::readBytes(program)) << "the program file is not the new version";
    // The marker is written by a separate process, so it may appear only after the updater has
    // ended.
    EXPECT_TRUE(waitForFile(program + L".ran", 20000)) << "the program was not started again";
    EXPECT_FALSE(exists(updates)) << "the update files were not removed";
    for (const std::wstring& name : FileTestFolder::listNames(updates))
        DeleteFileW((updates + L"\\" + name).c_str());
    RemoveDirectoryW(updates.c_str());
}
