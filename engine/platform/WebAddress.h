// Opening web addresses with the shell: only http and https addresses ever reach ShellExecute.
#pragma once

#include <windows.h>

namespace WinShell {

// True for an address that may be opened from outside data: http:// or https:// (any case).
bool isWebAddress(const wchar_t* url);

// isWebAddress with at least one character after the scheme and no space, control character
// or double quote anywhere (those would split or end the browser's argument).
bool canOpenWebAddress(const wchar_t* address);

// Opens the address with the verb "open" when canOpenWebAddress holds. False, with a line in the
// debug log, for any other address (nothing is started) or when the shell fails.
bool openWebAddress(const wchar_t* address);

// The shell's open call; tests replace it.
extern HINSTANCE(WINAPI* shellExecute)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                       LPCWSTR directory, INT show);

} // namespace WinShell
