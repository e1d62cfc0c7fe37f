// The languages by their own names: the "MyLanguage" text of each language's pack, as the
// language page and the language choice show them.
#pragma once

#include "core/String.h"

#include <vector>

namespace LanguageList {

// Every registered language's own name, by language index; empty without the language store.
std::vector<String> ownNames();
// The first language whose own name is name; -1 when there is none.
int findByOwnName(const String& name);

} // namespace LanguageList
