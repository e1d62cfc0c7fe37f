// Starting this test program as a child process.
#include "ChildProcess.h"

#include <windows.h>

#include <string>

const wchar_t* const childRoleVariable = L"QUORVEL_CHILD_ROLE";

const wchar_t* childRole()
{
    // Static, so the returned pointer outlives the call. A value of 64 or more characters makes
    // the call return the size needed, and counts as no role.
    static wchar_t role[64];
    DWORD n = GetEnvironmentVariableW(childRoleVariable, role, 64);
    return n > 0 && n < 64 ? role : nullptr;
}

int runChild(const wchar_t* filter, const wchar_t* role)
{
    wchar_t path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that was cut short is reported as the full buffer size.
    if (n == 0 || n >= MAX_PATH)
        return -1;
    path[n] = 0;
    std::wstring commandLine = std::wstring(L"\"") + path + L"\" --gtest_filter=" + filter;

    // The child inherits the environment, the role included.
    SetEnvironmentVariableW(childRoleVariable, role);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write to the command line, so it gets the string's own buffer.
    BOOL started = CreateProcessW(path, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process);
    SetEnvironmentVariableW(childRoleVariable, nullptr);
    if (!started)
        return -1;
    CloseHandle(process.hThread);
    // Stays -1 on a timeout: the child is then ended, and its exit code of 1 is not read.
    DWORD exitCode = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    } else {
        GetExitCodeProcess(process.hProcess, &exitCode);
    }
    CloseHandle(process.hProcess);
    return int(exitCode);
}
