// Waiting for, reading and replacing the program file.
#include "ProgramFile.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/File.h"

#include <windows.h>

// Waits until the program file can be opened for writing, reads it whole, and swaps in a new
// version. replace() writes the new bytes to a neighbouring temporary file first and touches the
// real file only once they are completely written. The old file is kept under a backup name until
// the new one is in place.
TRACE_FILE(L"update/ProgramFile.cpp");

namespace
{
    bool canOpenForWriting(const String& path)
    {
        // Share mode 0 makes the open fail while another handle to the file is open. A missing
        // file fails as well, so waitForFile() keeps trying for it until the limit.
        HANDLE file = CreateFileW(path.getText(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(file);
        return true;
    }

    const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
}

bool ProgramFile::waitForFile(const String& path, int32_t step, int32_t limit)
{
    TRACE_HERE();
    DWORD start = GetTickCount();
    for (;;) {
        if (canOpenForWriting(path))
            return true;
        // The unsigned difference stays right when the tick counter wraps. With step 100 and limit
        // 250, attempts come at about 0, 100, 200 and 300 ms; a limit of 0 gives one attempt.
        if (int32_t(GetTickCount() - start) >= limit)
            return false;
        Sleep(DWORD(step > 0 ? step : 1));
    }
}

bool ProgramFile::readWhole(const String& path, ArrayHeap<uint8_t>& image)
{
    TRACE_HERE();
    image.resize(0);
    File file(path, false, true, true);
    if (!file.isOpen())
        return false;
    int32_t size = file.size();
    // An empty file counts as a failure, as does a short read.
    bool complete = size > 0 && image.resize(size) && file.read(image.getData(), size) == size;
    file.close();
    if (!complete)
        image.resize(0);
    return complete;
}

String ProgramFile::temporaryPath(const String& path)
{
    return path.concatText(L".new");
}

String ProgramFile::backupPath(const String& path)
{
    return path.concatText(L".old");
}

bool ProgramFile::replace(const String& path, const uint8_t* bytes, int32_t size)
{
    TRACE_HERE();
    if (path.isEmpty() || !bytes || size <= 0)
        return false;
    String temporary = temporaryPath(path);
    String backup = backupPath(path);
    File file(temporary, true, true, false);
    if (!file.isOpen()) {
        DebugLog::write(L"Update: cannot create %s\r\n", temporary.getText());
        return false;
    }
    bool complete = file.write(bytes, size) == size;
    // commit() stands first so that it runs even after a short write.
    complete = file.commit() && complete;
    file.close();
    if (!complete) {
        DebugLog::write(L"Update: writing %s failed\r\n", temporary.getText());
        DeleteFileW(temporary.getText());
        return false;
    }
    // From here until the second move succeeds, no file exists under the program's path.
    if (!MoveFileExW(path.getText(), backup.getText(), moveFlags)) {
        DebugLog::write(L"Update: cannot keep the old file (%u)\r\n", unsigned(GetLastError()));
        DeleteFileW(temporary.getText());
        return false;
    }
    if (!MoveFileExW(temporary.getText(), path.getText(), moveFlags)) {
        DebugLog::write(L"Update: cannot put the new file in place (%u)\r\n", unsigned(GetLastError()));
        // Puts the old file back under its own name. The error code was logged first, because this
        // call can overwrite it.
        MoveFileExW(backup.getText(), path.getText(), moveFlags);
        DeleteFileW(temporary.getText());
        return false;
    }
    DeleteFileW(backup.getText());
    return true;
}
