// The program's language: the seven language packs, the choice stored under the program
// key, and the language dialog of the first start.
#pragma once

#include "core/String.h"

#include <windows.h>

class LanguageManager
{
public:
    // Number of shipped languages.
    static const int packCount = 7;
    // Resource ids of the language dialog and its controls.
    static const int dialogId = 260;
    static const int comboId = 1107;
    static const int labelId = 1108;

    // The language folder and its decoration folder (made when missing).
    LanguageManager();

    // Registers the packs; selects the stored language, or on a first start the system's
    // language and asks with the language dialog, storing the choice on OK.
    void start();

    // The text of key in the current language (the key's missing text when absent).
    static String getText(const wchar_t* key);
    // The language dialog: a list of every language's display name.
    static INT_PTR CALLBACK languageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    const String& getLanguageFolder() const { return languageFolder; }
    const String& getDecorationFolder() const { return decorationFolder; }

private:
    String languageFolder;
    String decorationFolder;
};

extern LanguageManager* languageManager;
