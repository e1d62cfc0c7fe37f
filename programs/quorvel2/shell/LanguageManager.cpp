// Language packs and the language choice.
#include "shell/LanguageManager.h"

#include "shell/Modal.h"
#include "shell/Quorvel.h"

#include "core/DynArray.h"
#include "core/Language.h"

#include <string.h>

// Sets up the program's language at start and looks up texts in it. The constructor prepares the
// folders; start then creates the shared Language object if needed, registers the packs and either
// restores the stored choice or runs the dialog. Dialog and text lookup both work on that shared
// object, so getText gives only the missing text until it exists.
LanguageManager* languageManager = nullptr;

namespace {

struct PackRecord
{
    const wchar_t* name;
    int32_t programTexts;
    int32_t baseTexts;
};

// Needs exactly packCount entries: more do not compile, and fewer would leave a null name that
// start hands to wcsncpy.
const PackRecord packs[LanguageManager::packCount] = {
    {L"German", 159, 225},   {L"English", 141, 108}, {L"Brazilian", 270, 104}, {L"Italian", 271, 111},
    {L"Spanish", 273, 114}, {L"Russian", 272, 125}, {L"Ukrainian", 269, 136},
};

const wchar_t choiceValue[] = L"Language";

} // namespace

LanguageManager::LanguageManager()
{
    if (quorvel) {
        languageFolder = quorvel->getAppDataFolder().concatText(L"Language");
        decorationFolder = languageFolder.concatText(L"\\Decoration");
        // The parent folder must come first, because CreateDirectoryW creates only the last part
        // of a path. The results are ignored since an existing folder also makes the call fail.
        CreateDirectoryW(languageFolder.getText(), nullptr);
        CreateDirectoryW(decorationFolder.getText(), nullptr);
    }
}

String LanguageManager::getText(const wchar_t* key)
{
    Language* language = Language::instance();
    if (!language)
        return Language::missingText();
    const String* text = language->getText(nullptr, -1, String(key), false);
    return text ? *text : Language::missingText();
}

void LanguageManager::start()
{
    if (!Language::instance())
        Language::createInstance();
    Language* language = Language::instance();
    if (!language)
        return;
    DynArray<Language::Pack> records(packCount);
    for (int i = 0; i < packCount; ++i) {
        Language::Pack* record = records.at(i);
        // A record that cannot be had ends the start before any pack is registered.
        if (!record)
            return;
        *record = Language::Pack();
        record->programPackId = packs[i].programTexts;
        record->enginePackId = packs[i].baseTexts;
        wcsncpy(record->name, packs[i].name, 63);
    }
    language->addPacks(packCount, records);
    const String kept(L"MyLanguage");
    language->setWantedKeys(&kept, 1);

    const HKEY key = quorvel ? quorvel->getRegistryKey() : nullptr;
    if (language->hasSavedSelection(key, choiceValue)) {
        language->loadSelection(key, choiceValue);
        return;
    }
    // A negative index means there is no language to preselect, and the current one stays. The
    // selection comes before the dialog so that the dialog opens in that language.
    const int32_t systemLanguage = language->getDefaultLanguage();
    if (systemLanguage >= 0)
        language->select(systemLanguage);
    // The dialog ends with 1 on OK and 0 on Cancel, and a failure to open it is not positive
    // either. Without OK nothing is stored, so the next start asks again.
    if (Modal::dialogBox(dialogId, nullptr, languageDialogProc, 0) > 0)
        language->saveSelection(key, choiceValue);
}

INT_PTR CALLBACK LanguageManager::languageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    Language* language = Language::instance();
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowTextW(dialog, getText(L"LanguageHL").getText());
        SetDlgItemTextW(dialog, labelId, getText(L"LanguageCT").getText());
        const HWND combo = GetDlgItem(dialog, comboId);
        // The entries are added in index order because IDOK passes the list position straight to
        // select; a sorted list box would pick the wrong language.
        for (int32_t i = 0; language && i < language->getCount(); ++i) {
            const String* name = language->getText(nullptr, i, String(L"MyLanguage"), false);
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name->getText()));
        }
        SendMessageW(combo, CB_SETCURSEL, language ? WPARAM(language->getCurrent()) : 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const LRESULT chosen = SendDlgItemMessageW(dialog, comboId, CB_GETCURSEL, 0, 0);
            // With no entry chosen CB_GETCURSEL gives -1, which leaves the language as it is.
            if (language && chosen >= 0 && chosen != language->getCurrent())
                language->select(int32_t(chosen));
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}
