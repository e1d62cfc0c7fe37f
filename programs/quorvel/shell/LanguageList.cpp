// The drop-down list of the languages' own names.
#include "shell/LanguageList.h"

#include "core/Language.h"
#include "core/String.h"

#include <vector>

namespace {

const String ownNameKey(L"MyLanguage");

// The language's own name; empty when its pack has none.
String ownName(Language& language, int index)
{
    const String* name = language.getText(nullptr, index, ownNameKey, false);
    if (!name || stringsEqual(*name, Language::missingText()))
        return String();
    return *name;
}

} // namespace

namespace LanguageList {

void fill(HWND combo)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    Language* language = Language::instance();
    if (!language)
        return;
    String current;
    for (int i = 0; i < language->getCount(); ++i) {
        const String name = ownName(*language, i);
        if (name.isEmpty())
            continue;
        SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(name.getText()));
        if (i == language->getCurrent())
            current = name;
    }
    if (!current.isEmpty())
        SendMessageW(combo, CB_SETCURSEL,
                     WPARAM(SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(current.getText()))), 0);
}

int selectChosen(HWND combo)
{
    Language* language = Language::instance();
    const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (!language || selected == CB_ERR)
        return -1;
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(selected), 0);
    if (length == CB_ERR)
        return -1;
    std::vector<wchar_t> text(size_t(length) + 1, 0);
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(selected), LPARAM(text.data()));
    for (int i = 0; i < language->getCount(); ++i) {
        if (stringsEqual(ownName(*language, i), String(text.data()))) {
            language->select(i);
            return i;
        }
    }
    return -1;
}

} // namespace LanguageList
