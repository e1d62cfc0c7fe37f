// The language dialog of the first start: one entry per language pack, relabelled in the
// picked language at once; OK keeps the pick, Cancel ends with 0.
#include "dialogs/Dialog.h"

#include "base/LanguageManager.h"
#include "dialogs/DialogHost.h"

#include "resources/ShellResources.h"

#include "core/Language.h"

#include <cwchar>

namespace {

// Fills a combo box with the name each language pack gives itself and turns a pick back into a
// pack by comparing that text, so the order of the list does not matter. A pick selects the pack
// and then sends the dialog its own languageChanged message, whose handler reads the labels again.
// The procedure belongs to a modal dialog that ends through EndDialog.
const int languageChanged = WM_USER + 20;
const int helpPoints = 11;

void setTexts(HWND window)
{
    const String caption = DialogHost::instance->getProductName()
                               .concatText(L" - ")
                               .concatString(LanguageManager::getText(L"Language"));
    SetWindowTextW(window, caption.getText());
    SetDlgItemTextW(window, IDC_LANGUAGE_TEXT, LanguageManager::getText(L"SelectLanguage").getText());
    SetDlgItemTextW(window, IDOK, LanguageManager::getText(L"OK").getText());
    SetDlgItemTextW(window, IDCANCEL, LanguageManager::getText(L"Cancel").getText());
    SetDlgItemTextW(window, IDC_LANGUAGE_HELP, LanguageManager::getText(L"Help").getText());
}

// The "MyLanguage" text of pack index; empty when it has none.
String languageName(Language* language, int32_t index)
{
    const String* name = language->getText(nullptr, index, String(L"MyLanguage"), false);
    // A missing text becomes an empty string, so callers can use the result without a null test.
    return name ? *name : String();
}

void fillList(HWND window)
{
    Language* language = Language::instance();
    const HWND combo = GetDlgItem(window, IDC_LANGUAGE_LIST);
    // Without a language object the list stays empty, but the dialog still opens.
    if (!language)
        return;
    for (int32_t i = 0; i < language->getCount(); ++i)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(languageName(language, i).getText()));
    const String current = languageName(language, language->getCurrent());
    // The search takes whole entries, not prefixes, and -1 starts it at the top. Without a match
    // the combo box keeps no selection.
    const LRESULT entry = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(current.getText()));
    if (entry != CB_ERR)
        SendMessageW(combo, CB_SETCURSEL, WPARAM(entry), 0);
}

// The first pack whose "MyLanguage" text is the selected entry's becomes current.
void selectPicked(HWND window)
{
    Language* language = Language::instance();
    const HWND combo = GetDlgItem(window, IDC_LANGUAGE_LIST);
    const LRESULT entry = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (!language || entry == CB_ERR)
        return;
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(entry), 0);
    // The length excludes the terminator, so 255 characters fill the 256 places of picked.
    // CB_GETLBTEXT takes no buffer size, so the test has to come first.
    if (length == CB_ERR || length > 255)
        return;
    wchar_t picked[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(entry), reinterpret_cast<LPARAM>(picked));
    for (int32_t i = 0; i < language->getCount(); ++i) {
        if (wcscmp(languageName(language, i).getText(), picked) == 0) {
            language->select(i);
            // Sent after select, and handled before SendMessageW returns, so the labels are
            // already read from the new pack.
            SendMessageW(window, languageChanged, 0, 0);
            return;
        }
    }
}

} // namespace

INT_PTR CALLBACK Dialog::languageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        DialogTools::setFontSize(window, IDC_LANGUAGE_HELP, helpPoints);
        // Without the dialog registry there is no hyperlink object to attach; the help text then
        // stays a plain control.
        if (dialog) {
            const String manual = DialogHost::instance->webPage(L"/page-manual.php");
            DialogTools::HyperLink::attachItem(IDC_LANGUAGE_HELP, window, dialog->hyperlink, manual.getText());
        }
        fillList(window);
        setTexts(window);
        return TRUE;
    case languageChanged:
        setTexts(window);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_LANGUAGE_LIST && HIWORD(wParam) == CBN_SELCHANGE) {
            selectPicked(window);
            return TRUE;
        }
        if (LOWORD(wParam) == IDOK) {
            EndDialog(window, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(window, 0);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // WM_DESTROY arrives while the child controls still exist, so the help control can still
        // be reached to release the font set at the start.
        DialogTools::deleteFont(window, IDC_LANGUAGE_HELP);
        break;
    default:
        break;
    }
    return FALSE;
}
