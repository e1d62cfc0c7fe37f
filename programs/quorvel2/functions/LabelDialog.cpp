// The label's text dialog: the edit updates the label as the user types; OK and Cancel both
// keep the text and save the room.
#include "functions/LabelInstance.h"

#include "base/LanguageManager.h"
#include "decorations/Decoration.h"
#include "functions/FunctionHost.h"
#include "resources/LabelResources.h"

namespace {

const UINT languageChanged = WM_USER + 20;
const int helpPoints = 11;

} // namespace

typedef DecoManager::Functions::Label::Instance LabelInstance;

void LabelInstance::setTexts()
{
    // Runs when the dialog opens and again on a language change, so captions depending on the
    // language belong here and not in WM_INITDIALOG.
    SetWindowTextW(hwnd, LanguageManager::getText(L"Label").getText());
    SetDlgItemTextW(hwnd, IDOK, LanguageManager::getText(L"OK").getText());
    SetDlgItemTextW(hwnd, IDC_LABEL_HELP, LanguageManager::getText(L"Help").getText());
}

INT_PTR LabelInstance::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        HDC screen = GetDC(hwnd);
        // Nine points in pixels: at 96 dpi this gives -(9 * 96 / 72) = -12. The minus sign asks
        // CreateFontW for a character height instead of a cell height.
        const int height = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(hwnd, screen);
        editFont = CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, L"Arial");
        SendDlgItemMessageW(hwnd, IDC_LABEL_EDIT, WM_SETFONT, WPARAM(editFont), FALSE);
        // The limit does not count the terminating zero: 39 characters and the zero fill the 40
        // places of the buffer read in WM_COMMAND.
        SendDlgItemMessageW(hwnd, IDC_LABEL_EDIT, EM_LIMITTEXT, dialogCapacity - 1, 0);
        setFontSize(hwnd, IDC_LABEL_HELP, helpPoints);
        const String manual = FunctionHost::instance->webPage(L"/page-manual.php");
        HyperLink::attachItem(IDC_LABEL_HELP, hwnd, helpLink, manual.getText());
        // The current text, cut to what the edit holds; setting it sends no change back.
        wchar_t shown[dialogCapacity] = {};
        // wcsncpy adds no zero when it cuts the text; the zeroed array, filled to one short of its
        // size, keeps the last place zero.
        wcsncpy(shown, getText(), dialogCapacity - 1);
        SetDlgItemTextW(hwnd, IDC_LABEL_EDIT, shown);
        if (dialogWindow && decoration)
            FunctionHost::instance->placeDialogNear(dialogWindow, hwnd, decoration->worldOrientedBox);
        setTexts();
        return 1;
    }
    case languageChanged:
        setTexts();
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDC_LABEL_EDIT) {
            // Only what the user changed: the edit also reports focus and its own end.
            if (HIWORD(wParam) != EN_CHANGE || !hwnd)
                return 1;
            wchar_t buffer[dialogCapacity] = {};
            GetDlgItemTextW(hwnd, IDC_LABEL_EDIT, buffer, dialogCapacity);
            // Each change goes straight into the label and lays it out again, so OK and Cancel
            // have no text left to fetch.
            takeDialogText(buffer);
            if (dialogWindow)
                FunctionHost::instance->wake(dialogWindow);
            return 1;
        }
        if (id == IDOK || id == IDCANCEL) {
            saveRoom();
            close(0);
            return 1;
        }
        break;
    }
    case WM_DESTROY:
        // The edit has to let go of the font before it is deleted. The handle is then cleared
        // because the instance can outlive its dialog and open it again, which creates a new font.
        SendDlgItemMessageW(hwnd, IDC_LABEL_EDIT, WM_SETFONT, 0, FALSE);
        if (editFont)
            DeleteObject(editFont);
        editFont = nullptr;
        deleteFont(hwnd, IDC_LABEL_HELP);
        break;
    default:
        break;
    }
    return 0;
}
