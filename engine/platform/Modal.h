// The modal calls: every message box and dialog box of a program goes through these, so a
// test can answer them; the production path is the system call.
#pragma once

#include <windows.h>

namespace Modal {

typedef int(WINAPI* MessageBoxFunction)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
typedef INT_PTR(WINAPI* DialogBoxFunction)(HINSTANCE instance, LPCWSTR resource, HWND owner, DLGPROC procedure,
                                           LPARAM parameter);

// MessageBoxW and DialogBoxParamW unless a test replaced them.
extern MessageBoxFunction messageBoxFunction;
extern DialogBoxFunction dialogBoxFunction;

// The button pressed (IDOK, IDYES ...).
int messageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
// The dialog resource of the program's module, run modally; the dialog's result.
INT_PTR dialogBox(int resourceId, HWND owner, DLGPROC procedure, LPARAM parameter);

} // namespace Modal
