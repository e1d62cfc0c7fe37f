// The program's small modal dialogs: the first start's language choice, the program
// information with its links, the credits, the keyboard help and the rename of an icon.
#pragma once

#include <windows.h>

class ProgramDialogs
{
public:
    // Templates.
    static const int languageDialog = 260;
    static const int infoDialog = 131;
    static const int creditsDialog = 189;
    static const int keyboardDialog = 141;
    static const int renameDialog = 127;

    // Controls.
    enum Control {
        languageText = 1108,
        languageList = 1107,
        infoVersionGroup = 1031,
        infoProductGroup = 1032,
        infoVersion = 1029,
        infoDate = 1030,
        infoDeveloper = 1011,
        infoPhone = 1037,
        infoWebLink = 1035,
        infoMailLink = 1036,
        infoCreditsLink = 1034,
        infoHistoryLink = 1039,
        creditsDevelopment = 1130,
        creditsTranslation = 1131,
        renameEdit = 126
    };

    // The message that makes a dialog set its texts again in the current language.
    static const UINT messageRelabel = WM_USER + 12;
    // Characters the rename reads of its edit.
    static const int nameLimit = 260;

    static INT_PTR CALLBACK languageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK infoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK creditsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK keyboardProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK renameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    // The part of a shown name that typing replaces: up to the last "." for a file whose
    // name has a "." after its first character, else all of it. end -1 means to the end.
    static void nameSelection(const wchar_t* name, bool isFile, int& start, int& end);
};
