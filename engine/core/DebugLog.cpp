// The optional debug log: formatted lines to a file descriptor, the debugger and a callback.
#include "core/DebugLog.h"

#include "core/CrashTrace.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <stdarg.h>
#include <stdio.h>

int DebugLog::handle = -1;
DebugLog::Callback DebugLog::callback = nullptr;
int DebugLog::depth = 0;
wchar_t DebugLog::indent[33] = {0};

namespace
{
    const int lineSize = 2048;
}

// Needs an open handle and a zero-terminated text, since the debugger and the callback get no
// length. The length counts units, which the file write turns into bytes.
void DebugLog::output(const wchar_t* text, int length)
{
    _write(handle, text, unsigned(length) * sizeof(wchar_t));
    OutputDebugStringW(text);
    if (callback)
        callback(text);
}

void DebugLog::write(const wchar_t* format, ...)
{
    if (handle == -1)
        return;
    wchar_t text[lineSize];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(text, lineSize - 1, format, args);
    va_end(args);
    // _vsnwprintf returns a negative value when the text does not fit and then adds no terminator,
    // so the cut length is set here and the zero written below.
    if (n < 0 || n > lineSize - 1)
        n = lineSize - 1;
    text[n] = 0;
    output(text, n);
}

void DebugLog::close()
{
    if (handle == -1)
        return;
    _close(handle);
    handle = -1;
}

bool DebugLog::openFile(const wchar_t* path)
{
    // With a log already open the new path is ignored and the call still succeeds.
    if (handle != -1)
        return true;
    if (!path || !*path)
        return false;
    // Binary mode keeps the runtime from translating line ends, which would damage the UTF-16
    // units.
    const int opened = _wopen(path, _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (opened == -1)
        return false;
    static const unsigned char byteOrderMark[2] = {0xFF, 0xFE};
    _write(opened, byteOrderMark, 2);
    // Published only after the byte-order mark is written, so no log line can come before it.
    handle = opened;
    return true;
}

bool DebugLog::openFromEnvironment(const wchar_t* variable)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(variable, path, MAX_PATH);
    // When the buffer is too small the call returns the size needed, so a length of MAX_PATH or
    // more means path holds no usable text.
    if (length == 0 || length >= MAX_PATH)
        return false;
    return openFile(path);
}

void DebugLog::setDepth(int newDepth)
{
    depth = newDepth < 0 ? 0 : newDepth;
    // Depth 3 gives 6 spaces; from depth 16 on it stays at 32, which leaves the last of the 33
    // units for the terminator.
    int spaces = depth * 2 < 32 ? depth * 2 : 32;
    for (int i = 0; i < spaces; ++i)
        indent[i] = L' ';
    indent[spaces] = 0;
}

void DebugLog::beginBlock()
{
    if (handle != -1) {
        SYSTEMTIME time;
        GetLocalTime(&time);
        write(L"Time: %02i.%02i at %02i:%02i:%02i\r\n", int(time.wDay), int(time.wMonth),
              int(time.wHour), int(time.wMinute), int(time.wSecond));
    }
    // The depth also moves while the log is off, so begin and end stay paired if it is opened
    // inside a block.
    setDepth(depth + 1);
}

void DebugLog::writeElapsed(double seconds, const wchar_t* section)
{
    if (handle == -1)
        return;
    write(L"%s|Elapsed time: %f seconds (%s)\r\n", indent, seconds, section ? section : L"");
}

void DebugLog::endBlock()
{
    CrashTrace::record.methodClosed.store(1, std::memory_order_relaxed);
    if (handle != -1) {
        write(L"%s|done.\r\n", indent);
        // After the outermost block a blank line separates the sections.
        const wchar_t* lineEnd = depth <= 1 ? L"\r\n" : L"";
        // The depth still includes the closing block, so the outermost one is at 1.
        write(L"%s------\r\n%s%s", indent, lineEnd, lineEnd);
    }
    setDepth(depth - 1);
}
