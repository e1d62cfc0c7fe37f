// Services of the Windows shell: starting with Windows (Run value and Startup shortcut),
// special folders, file operations through the shell, the system image list and the
// event sounds. The shell calls need a thread that has initialised COM.
#pragma once

#include <windows.h>

class String;
template<class T> class ArrayHeap;

namespace WinShell {

// Sub-key of the autostart values.
extern const wchar_t runKeyPath[];
// Number of entries of the special-folder CLSID table.
const int specialFolderCount = 19;

// ---- Autostart (root is HKEY_CURRENT_USER in the program).

// True when the Run key under root holds the value name.
bool isAutostart(HKEY root, const wchar_t* name);
// Rewrites the value with the running program's quoted path, only when it exists.
void refreshAutostart(const wchar_t* name, HKEY root);
// Writes (enable) or deletes the value; the Run key is created when it is missing.
void setAutostart(const wchar_t* name, bool enable, HKEY root);
// Creates (enable) or deletes "<Startup folder>\<name>.lnk" pointing at the running
// program. Nothing when the Startup folder's path cannot be had.
void setStartupShortcut(const wchar_t* name, bool enable);
// The running program's path in double quotes, as the Run value holds it.
String quotedModulePath();

// ---- Special folders.

// The CLSID text of table index 0 to 18 ("{...}"); the empty text outside the table.
const wchar_t* specialFolderClsid(int index);
// "::" and the CLSID text: a parsing name for ItemIDList::fromPath.
String specialFolderParsingName(int index);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal.
String formatGuid(const GUID& guid);
// The folder's current path; the empty text when the shell cannot give it.
String getFolderPath(int csidl);

// ---- File operations (FO_MOVE, FO_COPY, FO_DELETE, FO_RENAME; FOF_ flags).

// SHFileOperationW on the non-empty paths (a list ended by two zeros); the destination is
// passed double-zero-terminated, or not at all when empty. False for a list without any
// non-empty path (nothing is asked of the shell) or when the shell fails.
bool fileOperationList(ArrayHeap<String>& paths, const String& destination, UINT operation, WORD flags);
// The same for one path.
bool fileOperation(const String& path, const String& destination, UINT operation, WORD flags);

// ---- System image list.

// SHGetImageList(list, riid, result) of Shell32.dll (by name, else by ordinal 727); when
// the library or the function cannot be had, the HRESULT of GetLastError.
HRESULT getShellImageList(int list, REFIID riid, void** result);

// ---- Event sounds.

// Plays the current sound of an event of the Explorer scheme, else of the default scheme
// ("%SystemRoot%" replaced by the Windows folder); silent when the event has none.
void playEventSound(const wchar_t* eventName);
// The player (sndPlaySoundW); tests replace it.
extern BOOL(WINAPI* eventSoundPlayer)(LPCWSTR sound, UINT flags);

} // namespace WinShell
