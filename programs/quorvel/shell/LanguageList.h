// The languages by their own names: the "MyLanguage" text of each language's pack, as the
// language page and the language choice show them.
#pragma once

#include "core/String.h"

#include <windows.h>

#include <vector>

namespace LanguageList {

// Every registered language's own name, by language index; empty without the language store
// (and an empty name for a pack without one).
std::vector<String> ownNames();
// The first language whose own name is name; -1 when there is none.
int findByOwnName(const String& name);

// Empties the combo box, adds every language's own name in the language object's order and
// selects the current language's entry. Nothing without a language object.
void fill(HWND combo);
// The first language whose own name equals the selected text becomes current (also when it
// is current already, which reloads it). Its index; -1 when nothing is selected or no
// language has that name.
int selectChosen(HWND combo);

} // namespace LanguageList
