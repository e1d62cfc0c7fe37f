// The languages by their own names ("MyLanguage" of each) in a drop-down list: filled with the
// current one selected, and the chosen entry made the current language.
#pragma once

#include <windows.h>

namespace LanguageList {

// Empties the combo box, adds every language's own name in the language object's order and
// selects the current language's entry. Nothing without a language object.
void fill(HWND combo);
// The first language whose own name equals the selected text becomes current (also when it
// is current already, which reloads it). Its index; -1 when nothing is selected or no
// language has that name.
int selectChosen(HWND combo);

} // namespace LanguageList
