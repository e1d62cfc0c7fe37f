// Every text key the program's sources ask the language packs for has an English text: the
// sources under programs/quorvel2 are read, each literal key of a text lookup is looked up in
// the English pack of the program's resources.
#include "core/Language.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

void listSources(const std::wstring& folder, std::vector<std::wstring>& out)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            listSources(path, out);
        else if (name.size() > 4 && (name.substr(name.size() - 4) == L".cpp" || name.substr(name.size() - 2) == L".h"))
            out.push_back(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::string readAll(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(LanguageKeys, EveryKeyTheProgramAsksForHasAnEnglishText)
{
    std::vector<std::wstring> sources;
    listSources(QUORVEL_TEST_SOURCE_DIR L"\\..\\..\\..\\..\\programs\\quorvel2", sources);
    ASSERT_GT(sources.size(), 100u) << "the program's sources";

    // The lookups: the language manager's, the folder model's and the menu builders' short
    // forms; other classes' getText (the service settings read another file) are not lookups.
    const std::regex lookup(
        R"re((?:LanguageManager::getText|FolderShared::languageText|(?:^|[^A-Za-z0-9_:.>])(?:getText|text|languageText))\(L"([A-Za-z0-9_]+)")re");
    std::set<std::string> keys;
    std::map<std::string, std::string> where;
    // Key tables handed to a lookup one by one (menu entries, sort orders).
    const std::regex table(R"re(const wchar_t\* const [A-Za-z]*(?:Keys|keys|Entries|texts)\[\] = \{([^}]*)\})re");
    const std::regex literal(R"re(L"([A-Za-z0-9_]+)")re");
    for (const std::wstring& path : sources) {
        const std::string all = readAll(path);
        for (std::sregex_iterator it(all.begin(), all.end(), table), end; it != end; ++it) {
            const std::string entries = (*it)[1];
            for (std::sregex_iterator k(entries.begin(), entries.end(), literal); k != end; ++k) {
                keys.insert((*k)[1]);
                where[(*k)[1]] = std::string(path.begin(), path.end());
            }
        }
        std::istringstream lines(all);
        std::string line;
        while (std::getline(lines, line)) {
            for (std::sregex_iterator it(line.begin(), line.end(), lookup), end; it != end; ++it) {
                keys.insert((*it)[1]);
                where[(*it)[1]] = std::string(path.begin(), path.end());
            }
        }
    }
    ASSERT_GT(keys.size(), 50u) << "keys found in the sources";
    for (const char* key : {"PutHere", "DefTray", "PileHere", "Style", "CamAbove", "Descending"})
        EXPECT_TRUE(keys.count(key)) << "the scan finds " << key;

    Language english;
    Language::Pack pack = {};
    pack.programPackId = 141;
    pack.enginePackId = 108;
    wcscpy(pack.name, L"English");
    ASSERT_EQ(0, english.addPack(pack));
    english.select(0);
    for (const std::string& key : keys) {
        const String* text = english.getText(nullptr, 0, String(std::wstring(key.begin(), key.end()).c_str()), false);
        EXPECT_TRUE(text && !stringsEqual(*text, Language::missingText()))
            << "\"" << key << "\" (" << where[key] << ") has no English text";
    }
}
