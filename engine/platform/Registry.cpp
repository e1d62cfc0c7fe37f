// Registry helpers of the program's key and of typed values.
#include "platform/Registry.h"

#include "core/String.h"

namespace WinShell {

HKEY openProgramKey(const wchar_t* name, bool create, HKEY root)
{
    String path = String(L"Software\\").concatText(name);
    HKEY key = 0;
    if (RegOpenKeyW(root, path.getText(), &key) == ERROR_SUCCESS)
        return key;
    key = 0;
    if (create && RegCreateKeyW(root, path.getText(), &key) == ERROR_SUCCESS)
        return key;
    return 0;
}

void closeRegistryKey(HKEY key)
{
    if (key)
        RegCloseKey(key);
}

void setRegistryValue(HKEY key, const wchar_t* valueName, const void* data, DWORD size, DWORD type)
{
    if (!key)
        return;
    RegSetValueExW(key, valueName, 0, type, static_cast<const BYTE*>(data), size);
}

int queryRegistryValue(HKEY key, const wchar_t* valueName, void* buffer, DWORD size)
{
    if (!key)
        return 0;
    DWORD bytes = size;
    if (RegQueryValueExW(key, valueName, nullptr, nullptr, static_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS)
        return 0;
    return int(bytes);
}

int readRegistryValue(HKEY root, const wchar_t* subKey, const wchar_t* valueName, void* buffer, DWORD size)
{
    HKEY key = 0;
    if (RegOpenKeyW(root, subKey, &key) != ERROR_SUCCESS)
        return -1;
    int bytes = queryRegistryValue(key, valueName, buffer, size);
    RegCloseKey(key);
    return bytes;
}

void writeUserRegistryValue(const wchar_t* subKey, const wchar_t* valueName, const void* data, DWORD size,
                            DWORD type)
{
    HKEY key = 0;
    if (RegOpenKeyW(HKEY_CURRENT_USER, subKey, &key) != ERROR_SUCCESS)
        return;
    setRegistryValue(key, valueName, data, size, type);
    RegCloseKey(key);
}

int queryRegistryText(HKEY key, const wchar_t* valueName, wchar_t* buffer, int capacity)
{
    if (capacity <= 0)
        return 0;
    buffer[0] = 0;
    int bytes = queryRegistryValue(key, valueName, buffer, DWORD(capacity - 1) * sizeof(wchar_t));
    buffer[bytes / int(sizeof(wchar_t))] = 0;
    return bytes;
}

} // namespace WinShell
