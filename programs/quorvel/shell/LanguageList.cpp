// The languages by their own names.
#include "shell/LanguageList.h"

#include "core/Language.h"

namespace LanguageList {

// Lets the user choose a language by name rather than by index. The names are read afresh from the
// language object when they are needed, put into a combo box, and the text picked there is looked
// up in a new list. A missing name keeps its place as an empty entry, so a position in the list is
// still the language index, while the combo box leaves such languages out.
std::vector<String> ownNames()
{
    std::vector<String> names;
    Language* language = Language::instance();
    if (!language)
        return names;
    const String key(L"MyLanguage");
    for (int32_t i = 0; i < language->getCount(); ++i) {
        const String* text = language->getText(nullptr, i, key, false);
        names.push_back(text && !stringsEqual(*text, Language::missingText()) ? *text : String());
    }
    return names;
}

int findByOwnName(const String& name)
{
    if (name.isEmpty())
        return -1;
    const std::vector<String> names = ownNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (stringsEqual(names[i], name))
            return int(i);
    return -1;
}

void fill(HWND combo)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    Language* language = Language::instance();
    if (!language)
        return;
    const std::vector<String> names = ownNames();
    String current;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].isEmpty())
            continue;
        SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(names[i].getText()));
        if (int(i) == language->getCurrent())
            current = names[i];
    }
    // Skipped empty names, and sorting in a box that has that style, make box positions differ
    // from language indexes, so the entry is found by its text.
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
    // CB_GETLBTEXTLEN does not count the terminating null, hence the extra element.
    std::vector<wchar_t> text(size_t(length) + 1, 0);
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(selected), LPARAM(text.data()));
    const int index = findByOwnName(String(text.data()));
    if (index >= 0)
        language->select(index);
    return index;
}

} // namespace LanguageList
