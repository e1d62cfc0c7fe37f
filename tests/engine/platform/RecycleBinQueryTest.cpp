// The recycle bin count: scripted drives (counts, failures, faults, drive kinds), the fill
// level, the count on a worker, and the real shell's bin of the test's own trash folder.
#include "platform/RecycleBinQuery.h"

#include "ShellTestFiles.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <map>
#include <string>

namespace {

// What a scripted drive answers.
struct DriveScript
{
    // Count succeeds with the items, Fails fills in the items but returns an error, and Faults
    // raises an access violation.
    enum Kind { Count, Fails, Faults } kind;
    int64_t items;
    UINT type;
};

// Global because the replaced functions are plain pointers that carry no context. The map sorts by
// letter, which gives the tests their expected order.
std::map<wchar_t, DriveScript> script;
// The drives whose bin was queried, in the order of the calls; asking for the type leaves no trace
// here.
std::wstring asked;

// Builds the mask of GetLogicalDrives, with bit 0 for A: drives C and E give 4 + 16 = 20.
DWORD WINAPI scriptedDrives()
{
    DWORD mask = 0;
    for (const auto& entry : script)
        mask |= DWORD(1) << (entry.first - L'A');
    return mask;
}

UINT WINAPI scriptedType(LPCWSTR root)
{
    // Looks before indexing, because operator[] would add an entry for an unknown letter and so
    // put a new drive into the mask.
    return script.count(root[0]) ? script[root[0]].type : DRIVE_NO_ROOT_DIR;
}

HRESULT scriptedQuery(const wchar_t* root, int64_t& items)
{
    // Noted before the answer, so failing and faulting drives appear in the list too.
    asked += root[0];
    const DriveScript& drive = script[root[0]];
    switch (drive.kind) {
    case DriveScript::Faults:
        // A structured exception, not a C++ one, so a plain catch clause for C++ types is not what
        // has to stop it. The return after it is reached only if a handler resumes execution.
        RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
        return S_OK;
    case DriveScript::Fails:
        // A failing call may leave anything in its record.
        items = drive.items;
        return E_FAIL;
    default:
        items = drive.items;
        return S_OK;
    }
}

class ScriptedBin : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order must match the fields of saved, and the pointers must be read before they are
        // replaced.
        saved = {RecycleBinQuery::logicalDrives, RecycleBinQuery::driveType, RecycleBinQuery::queryDrive};
        RecycleBinQuery::logicalDrives = scriptedDrives;
        RecycleBinQuery::driveType = scriptedType;
        RecycleBinQuery::queryDrive = scriptedQuery;
        script.clear();
        asked.clear();
    }
    void TearDown() override
    {
        // The pointers are static and shared by the whole program; the tests of the real shell
        // need the real functions back.
        RecycleBinQuery::logicalDrives = saved.drives;
        RecycleBinQuery::driveType = saved.type;
        RecycleBinQuery::queryDrive = saved.query;
    }

    struct
    {
        DWORD(WINAPI* drives)();
        UINT(WINAPI* type)(LPCWSTR);
        RecycleBinQuery::QueryDrive query;
    } saved;
};

const DriveScript count(int64_t items, UINT type = DRIVE_FIXED)
{
    return {DriveScript::Count, items, type};
}

TEST_F(ScriptedBin, CountsEveryDriveAndSkipsFailingAndFaultingOnes)
{
    // Its 7 items must not reach the sum: the case below expects 2 + 1 = 3.
    const DriveScript fails = {DriveScript::Fails, 7, DRIVE_FIXED};
    const DriveScript faults = {DriveScript::Faults, 0, DRIVE_FIXED};
    struct Case
    {
        const char* name;
        std::map<wchar_t, DriveScript> drives;
        int64_t items;
        float level;
    };
    // The expected levels follow 0.08 per item, capped at 1: 12 items give 0.96, while 13 would
    // give 1.04 and so count as full.
    const Case cases[] = {
        {"no drives", {}, 0, 0.0f},
        {"five items", {{L'C', count(5)}}, 5, 0.4f},
        {"twelve items", {{L'C', count(12)}}, 12, 0.96f},
        {"thirteen items fill it", {{L'C', count(13)}}, 13, 1.0f},
        {"twenty items", {{L'C', count(15)}, {L'D', count(5)}}, 20, 1.0f},
        {"a failing drive adds nothing", {{L'C', count(2)}, {L'D', fails}, {L'E', count(1)}}, 3, 0.24f},
        {"a faulting drive is skipped", {{L'C', count(2)}, {L'D', faults}, {L'E', count(3)}}, 5, 0.4f},
        {"drive A and Z count too", {{L'A', count(1)}, {L'Z', count(1)}}, 2, 0.16f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = c.drives;
        asked.clear();
        const int64_t items = RecycleBinQuery::countItems(RecycleBinQuery::AllDrives);
        EXPECT_EQ(c.items, items);
        EXPECT_FLOAT_EQ(c.level, RecycleBinQuery::fillLevel(items));
        std::wstring expected;
        for (const auto& entry : c.drives)
            expected += entry.first;
        // Compares the whole sequence, so a drive asked twice, left out or out of turn fails even
        // when the sum is right.
        EXPECT_EQ(narrow(expected), narrow(asked)) << "every drive asked once, in letter order";
    }
}

TEST_F(ScriptedBin, FixedDrivesLeaveOutRemovableNetworkAndOtherDrives)
{
    // With these counts a sum of 5 can come from C and E alone (2 + 3), and all five drives give
    // 33.
    script = {{L'A', count(4, DRIVE_REMOVABLE)}, {L'C', count(2)}, {L'D', count(8, DRIVE_CDROM)},
              {L'E', count(3)}, {L'N', count(16, DRIVE_REMOTE)}};
    EXPECT_EQ(5, RecycleBinQuery::countItems(RecycleBinQuery::FixedDrives));
    // The drives left out must not be queried at all, not merely be missing from the sum.
    EXPECT_EQ("CE", narrow(asked));
    asked.clear();
    EXPECT_EQ(33, RecycleBinQuery::countItems(RecycleBinQuery::AllDrives));
    EXPECT_EQ("ACDEN", narrow(asked));
}

TEST_F(ScriptedBin, AWorkerCountsOnceAndHandsTheResultOver)
{
    script = {{L'C', count(4)}, {L'D', {DriveScript::Faults, 0, DRIVE_FIXED}}, {L'E', count(2)}};
    RecycleBinQuery query(RecycleBinQuery::AllDrives);
    int64_t items = -1;
    EXPECT_FALSE(query.poll(items)) << "nothing before a start";
    ASSERT_TRUE(query.start());
    // Polls every 10 ms for about 5 seconds at most, so a worker that never finishes fails the
    // test and does not hang it.
    for (int i = 0; i < 500 && !query.poll(items); ++i)
        Sleep(10);
    // 4 + 2: the fault of drive D must be caught on the worker too, where it would otherwise end
    // the process.
    EXPECT_EQ(6, items);
    // A second count sees the bin as it is then.
    script[L'C'] = count(1);
    // The script has no lock, so it is changed after the first result has arrived and before this
    // start, when no count is reading it.
    ASSERT_TRUE(query.start());
    items = -1;
    // Waits for the new sum, 1 + 2, and not just for any result, so an old 6 would not end the
    // loop.
    for (int i = 0; i < 500 && (!query.poll(items) || items != 3); ++i)
        Sleep(10);
    EXPECT_EQ(3, items);
}

// The shell's own bin: files deleted with undo go to the test's trash folder.
class ShellBin : public testing::Test
{
protected:
    void SetUp() override
    {
        // Kept for TearDown, which may call CoUninitialize only after a success; S_FALSE, for a
        // thread already initialised, counts as one.
        com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // The process id keeps the folders of runs at the same time apart.
        folder = desktopPath() + L"\\RecycleBinQueryTest-" + std::to_wstring(GetCurrentProcessId());
        removeTree(folder);
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        // Items from earlier runs would spoil the exact counts. The flags hold back the question,
        // the progress window and the sound.
        RecycleBinQuery::emptyAll(nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
    }
    void TearDown() override
    {
        removeTree(folder);
        RecycleBinQuery::emptyAll(nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
        if (SUCCEEDED(com))
            CoUninitialize();
    }
    bool recycle(const std::wstring& name)
    {
        const std::wstring path = folder + L"\\" + name;
        writeFile(path, "waste");
        // pFrom is a list of paths ended by an empty one: this zero ends the path, and the
        // terminator from c_str() ends the list.
        std::wstring from = path + L'\0';
        SHFILEOPSTRUCTW operation = {};
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        // FOF_ALLOWUNDO sends the file to the bin instead of deleting it for good; the other flags
        // keep dialogs from stopping the test.
        operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
        // Both are needed: the shell must report success and the file must be gone from its place.
        return SHFileOperationW(&operation) == 0 && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    }
    static int driveCount()
    {
        int drives = 0;
        // Each step clears the lowest set bit, so the loop runs once per drive: binary 1100
        // becomes 1000, then 0, which makes two.
        for (DWORD mask = GetLogicalDrives(); mask; mask &= mask - 1)
            ++drives;
        return drives;
    }

    // Starts as a failure, so TearDown does not undo an initialisation that never happened.
    HRESULT com = E_FAIL;
    std::wstring folder;
};

TEST_F(ShellBin, CountsWhatTheShellDeletedWithUndoAndEmptiesIt)
{
    // Holds because SetUp has just emptied the bin; the count below depends on this start.
    EXPECT_EQ(0, RecycleBinQuery::countItems(RecycleBinQuery::AllDrives));
    ASSERT_TRUE(recycle(L"one.txt"));
    ASSERT_TRUE(recycle(L"two.txt"));
    // Every drive root of the prefix reports the whole trash.
    EXPECT_EQ(2 * driveCount(), RecycleBinQuery::countItems(RecycleBinQuery::AllDrives));
    EXPECT_TRUE(RecycleBinQuery::emptyAll(nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND));
    EXPECT_EQ(0, RecycleBinQuery::countItems(RecycleBinQuery::AllDrives));
}

} // namespace
