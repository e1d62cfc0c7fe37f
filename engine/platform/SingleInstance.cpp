// The single-instance mutex.
#include "platform/SingleInstance.h"

#include "core/String.h"

// Detects a second start through a named mutex whose mere existence is the signal; no code here
// waits on it. instance() gives out one shared object, acquire() keeps the created handle in it,
// and close() or the destructor gives the handle up. isPresent() makes the same test for another
// name without touching that object.
SingleInstance& SingleInstance::instance()
{
    static SingleInstance single;
    return single;
}

bool SingleInstance::acquire()
{
    if (mutex)
        return false;
    wchar_t path[MAX_PATH + 1];
    // A path longer than the buffer is cut the same way in every instance.
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0)
        return true;
    path[n < MAX_PATH ? n : MAX_PATH] = 0;
    String name = String(path).getFileName();
    HANDLE handle = CreateMutexW(nullptr, FALSE, name.getText());
    // CreateMutexW succeeds for an existing name too, so only the last error tells the cases
    // apart. The extra handle is closed because it would keep the name alive after the first
    // instance has ended.
    if (handle && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle);
        handle = 0;
    }
    mutex = handle;
    return mutex == 0;
}

bool SingleInstance::isPresent(const String& name)
{
    HANDLE handle = CreateMutexW(nullptr, FALSE, name.getText());
    bool present = handle && GetLastError() == ERROR_ALREADY_EXISTS;
    if (handle)
        CloseHandle(handle);
    return present;
}

void SingleInstance::close()
{
    if (mutex)
        CloseHandle(mutex);
    mutex = 0;
}
