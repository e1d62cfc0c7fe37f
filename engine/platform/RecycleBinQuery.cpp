// The recycle bin's item count over the drives, the fill level, emptying and the emptied
// sound, each through its seam.
#include "platform/RecycleBinQuery.h"

#include "core/CrashTrace.h"
#include "core/ExceptionGuard.h"
#include "platform/ShellServices.h"

#include <shellapi.h>
#include <string.h>

// Counts the recycle bin's items drive by drive, on the caller's thread through countItems or on a
// lowest-priority worker. start launches run, which stores the total and then sets done; poll
// hands the total out once done is set. The system calls go through static function pointers, and
// each drive's query runs under ExceptionGuard, so a failing drive costs only its own count.
TRACE_FILE(L"platform/RecycleBinQuery.cpp");

#ifndef _WIN64
// The 32-bit header packs the structure: 4 bytes of size and two 8-byte numbers make 20, where
// natural alignment would make 24.
static_assert(sizeof(SHQUERYRBINFO) == 20, "SHQUERYRBINFO is 20 bytes");
#endif

namespace {

HRESULT shellQueryDrive(const wchar_t* root, int64_t& items)
{
    // A fresh record for every drive: a failing call leaves nothing of another drive's.
    SHQUERYRBINFO info;
    memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    const HRESULT hr = SHQueryRecycleBinW(root, &info);
    items = hr == S_OK ? int64_t(info.i64NumItems) : 0;
    return hr;
}

void shellPlaySound(const wchar_t* eventName)
{
    WinShell::playEventSound(eventName);
}

struct DriveCall
{
    const wchar_t* root;
    int64_t items;
    HRESULT result;
};

void runQuery(void* argument)
{
    DriveCall* call = static_cast<DriveCall*>(argument);
    call->result = RecycleBinQuery::queryDrive(call->root, call->items);
}

} // namespace

DWORD(WINAPI* RecycleBinQuery::logicalDrives)() = GetLogicalDrives;
UINT(WINAPI* RecycleBinQuery::driveType)(LPCWSTR root) = GetDriveTypeW;
RecycleBinQuery::QueryDrive RecycleBinQuery::queryDrive = shellQueryDrive;
HRESULT(WINAPI* RecycleBinQuery::emptyBin)(HWND owner, LPCWSTR root, DWORD flags) = SHEmptyRecycleBinW;
void (*RecycleBinQuery::playSound)(const wchar_t* eventName) = shellPlaySound;

int64_t RecycleBinQuery::countItems(Drives drives)
{
    TRACE_HERE();
    const DWORD mask = logicalDrives();
    int64_t total = 0;
    for (int i = 0; i < 26; ++i) {
        // Bit 0 stands for A:, so a mask of 12 (bits 2 and 3) visits C: and D:.
        if (!(mask & (DWORD(1) << i)))
            continue;
        const wchar_t root[4] = {wchar_t(L'A' + i), L':', L'\\', 0};
        if (drives == FixedDrives && driveType(root) != DRIVE_FIXED)
            continue;
        DriveCall call = {root, 0, E_FAIL};
        if (!ExceptionGuard::call(runQuery, &call, nullptr, nullptr))
            continue;
        if (call.result == S_OK && call.items > 0)
            total += call.items;
    }
    return total;
}

float RecycleBinQuery::fillLevel(int64_t items)
{
    if (items <= 0)
        return 0.0f;
    // Each item adds 0.08: 5 items give 0.4, 12 give 0.96, and 13 would give 1.04, which is cut to
    // 1.
    const float level = float(items) * 8.0f * 0.01f;
    return level < 1.0f ? level : 1.0f;
}

bool RecycleBinQuery::emptyAll(HWND owner, DWORD flags)
{
    TRACE_HERE();
    return emptyBin(owner, nullptr, flags) == S_OK;
}

void RecycleBinQuery::playEmptiedSound()
{
    playSound(L"EmptyRecycleBin");
}

RecycleBinQuery::RecycleBinQuery(Drives which) : drives(which), result(0), done(0), worker(this, 0) {}

RecycleBinQuery::~RecycleBinQuery()
{
    worker.terminate();
}

bool RecycleBinQuery::start()
{
    if (worker.hasHandle()) {
        // A count still under way is left to finish, and no second thread starts.
        if (!done.load())
            return true;
        // The finished count's thread is on its way out: joined before the next starts.
        worker.terminate();
    }
    // Cleared before the thread starts; done later, it could wipe out that thread's own mark and
    // poll would never succeed.
    done.store(0);
    return worker.start(THREAD_PRIORITY_LOWEST);
}

bool RecycleBinQuery::poll(int64_t& items)
{
    if (!done.load())
        return false;
    items = result.load();
    return true;
}

int RecycleBinQuery::run(Thread*, int)
{
    // Stored before done, because poll reads the result as soon as it sees done set.
    result.store(countItems(drives));
    done.store(1);
    return 0;
}
