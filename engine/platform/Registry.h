// Typed access to the registry: the program's own key and values of any key.
// Every operation does nothing (and reports 0) on a null key.
#pragma once

#include <windows.h>

namespace WinShell {

// Opens "Software\" + name under root; when that fails and create is set, creates it.
// The key, or 0.
HKEY openProgramKey(const wchar_t* name, bool create, HKEY root);
// Closes a key; nothing for 0.
void closeRegistryKey(HKEY key);
// Writes size bytes of data as a value of the given type; nothing when key is 0.
void setRegistryValue(HKEY key, const wchar_t* valueName, const void* data, DWORD size, DWORD type);
// Reads a value into buffer (at most size bytes). Bytes read; 0 when key is 0, the value
// is missing or larger than the buffer.
int queryRegistryValue(HKEY key, const wchar_t* valueName, void* buffer, DWORD size);
// Opens root\subKey, reads the value and closes the key. Bytes read (0 for a missing
// value); -1 when the sub-key cannot be opened.
int readRegistryValue(HKEY root, const wchar_t* subKey, const wchar_t* valueName, void* buffer, DWORD size);
// Writes a value of an existing sub-key of HKEY_CURRENT_USER; nothing when it is missing.
void writeUserRegistryValue(const wchar_t* subKey, const wchar_t* valueName, const void* data, DWORD size,
                            DWORD type);
// queryRegistryValue into a text buffer of capacity units that is always terminated, also
// when the stored text lacks its terminator: room for one is kept back. Bytes read; 0 (and
// an empty text) as queryRegistryValue.
int queryRegistryText(HKEY key, const wchar_t* valueName, wchar_t* buffer, int capacity);

} // namespace WinShell
