// The recycle bin through the shell: how many items it holds over the logical drives, how
// full a waste basket is for that count, emptying it and the event sound of an emptied bin.
// Every system call goes through a replaceable pointer, so tests can script drives and
// counts; the count can run on a worker thread.
#pragma once

#include "core/Thread.h"

#include <windows.h>

#include <atomic>
#include <stdint.h>

class RecycleBinQuery : private Thread::Method
{
public:
    // Which drives a count walks.
    enum Drives { AllDrives = 0, FixedDrives = 1 };

    // One drive's query: S_OK with the item count, or a failure. A fault inside the call is
    // caught by the walk.
    typedef HRESULT (*QueryDrive)(const wchar_t* root, int64_t& items);

    // The seams: GetLogicalDrives, GetDriveTypeW, SHQueryRecycleBinW (as QueryDrive),
    // SHEmptyRecycleBinW and the event sound player; tests replace them.
    static DWORD(WINAPI* logicalDrives)();
    static UINT(WINAPI* driveType)(LPCWSTR root);
    static QueryDrive queryDrive;
    static HRESULT(WINAPI* emptyBin)(HWND owner, LPCWSTR root, DWORD flags);
    static void (*playSound)(const wchar_t* eventName);

    // Items in the recycle bins of the drives A to Z that are present (fixed drives only
    // with FixedDrives). A drive whose query fails adds nothing; one whose query faults is
    // skipped and the walk goes on.
    static int64_t countItems(Drives drives);
    // The basket's fill level for a count: 0.08 per item, limited to 0 to 1.
    static float fillLevel(int64_t items);
    // The recycle bins of all drives emptied with the flags (SHERB_...); the shell asks
    // unless they say otherwise. True on S_OK.
    static bool emptyAll(HWND owner, DWORD flags);
    // The user's sound for "EmptyRecycleBin".
    static void playEmptiedSound();

    // ---- The count on a worker.

    explicit RecycleBinQuery(Drives drives);
    // Stops and joins a running count.
    ~RecycleBinQuery();
    // Starts one count at lowest priority unless one runs; false when no worker could start.
    // poll then reports the new count.
    bool start();
    // True once a started count has finished; items then holds its result.
    bool poll(int64_t& items);

    RecycleBinQuery(const RecycleBinQuery&) = delete;
    RecycleBinQuery& operator=(const RecycleBinQuery&) = delete;

private:
    int run(Thread* thread, int parameter) override;

    Drives drives;
    std::atomic<int64_t> result;
    std::atomic<int> done;
    Thread worker;
};
