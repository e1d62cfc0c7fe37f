// The decoration editor's Variation page: the class name that makes the package a variation
// of every package naming that class.
#include "dialogs/CreateDecoration.h"
#include "dialogs/CreateDecorationPageTools.h"

#include "resources/CreateDecorationResources.h"

using namespace CreateDecorationPage;

INT_PTR CALLBACK Dialog::CreateDecoration::variationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    CreateDecoration* self = CreateDecorationPage::editor();
    switch (message) {
    case WM_INITDIALOG:
        if (self && self->package)
            SetDlgItemTextW(page, IDC_VARIATION_CLASS, self->package->styleGroup.getText());
        setItemText(page, IDC_VARIATION_GROUP, L"ClassName");
        return TRUE;
    case languageChanged:
        setItemText(page, IDC_VARIATION_GROUP, L"ClassName");
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_VARIATION_CLASS && self && self->package) {
            // Stored as typed, up to 259 characters.
            wchar_t text[260] = {};
            GetDlgItemTextW(page, IDC_VARIATION_CLASS, text, 260);
            self->package->styleGroup = String(text);
        }
        return FALSE;
    default:
        return FALSE;
    }
}
