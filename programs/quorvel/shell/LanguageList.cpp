// The languages by their own names.
#include "shell/LanguageList.h"

#include "core/Language.h"

namespace LanguageList {

std::vector<String> ownNames()
{
    std::vector<String> names;
    Language* language = Language::instance();
    if (!language)
        return names;
    const String key(L"MyLanguage");
    for (int32_t i = 0; i < language->getCount(); ++i) {
        const String* text = language->getText(nullptr, i, key, false);
        names.push_back(text ? *text : String());
    }
    return names;
}

int findByOwnName(const String& name)
{
    const std::vector<String> names = ownNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (stringsEqual(names[i], name))
            return int(i);
    return -1;
}

} // namespace LanguageList
