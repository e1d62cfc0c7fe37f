// The decoration editor's Functions page frame until its controls are built.
#include "dialogs/CreateDecoration.h"

namespace {

const int languageChanged = WM_USER + 20;

} // namespace

void Dialog::CreateDecoration::refreshFunctionsPage(HWND) {}

INT_PTR CALLBACK Dialog::CreateDecoration::functionsPageProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG || message == languageChanged ? TRUE : FALSE;
}
