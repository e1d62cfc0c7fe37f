// quorvel2's English language packs for the tests.
#include "EnglishTexts.h"

#include "core/Language.h"

#include <wchar.h>

void selectEnglishTexts()
{
    // The store must exist before instance() is used, and the pack must be added before select can
    // pick it as index 0.
    Language::createInstance();
    DynArray<Language::Pack> packs(1);
    Language::Pack* english = packs.at(0);
    *english = Language::Pack();
    english->programPackId = 141;
    english->enginePackId = 108;
    wcsncpy(english->name, L"English", 63);
    Language::instance()->addPacks(1, packs);
    Language::instance()->select(0);
}
