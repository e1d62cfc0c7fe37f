// Small helpers the decoration editor's pages share: the open editor, language texts and
// enabled states of control lists.
#pragma once

#include "base/LanguageManager.h"
#include "dialogs/CreateDecoration.h"

#include <windows.h>

#include <initializer_list>

namespace CreateDecorationPage {

const int languageChanged = WM_USER + 20;

inline Dialog::CreateDecoration* editor()
{
    return dialog ? dialog->getCreateDecoration() : nullptr;
}

inline void enableItems(HWND page, std::initializer_list<int> ids, bool on)
{
    for (int id : ids)
        EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE);
}

inline void setChecked(HWND page, int id, bool on)
{
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

inline bool itemChecked(HWND page, int id)
{
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}

// The language text of key, with suffix appended when given.
inline void setItemText(HWND page, int id, const wchar_t* key, const wchar_t* suffix = nullptr)
{
    String text = LanguageManager::getText(key);
    if (suffix)
        text = text.concatText(suffix);
    SetDlgItemTextW(page, id, text.getText());
}

inline void setItemNumber(HWND page, int id, const wchar_t* format, int value)
{
    String text;
    text.format(format, value);
    SetDlgItemTextW(page, id, text.getText());
}

} // namespace CreateDecorationPage
