// Opening web addresses with the shell: only http and https addresses ever reach ShellExecute.
#pragma once

#include <windows.h>

namespace WinShell {

// True for an address starting with "http://" or "https://" (any case) with at least one
// character after it and no space, control character or double quote anywhere (those would
// split or end the browser's argument).
bool isWebAddress(const wchar_t* address);

// Opens the address with the verb "open" when isWebAddress holds. False, with a line in the
// debug log, for any other address (nothing is started) or when the shell fails.
bool openWebAddress(const wchar_t* address);

// The shell's open call; tests replace it.
extern HINSTANCE(WINAPI* shellExecute)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                       LPCWSTR directory, INT show);

} // namespace WinShell
