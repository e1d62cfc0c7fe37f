// Language lookups on a full-size language: 600 entries in the current language and
// English as the fallback, keys of the lengths the programs use. Counts getText calls per
// second for keys spread over the whole pack, for the first key, with a prefix and for a
// key that neither language holds (two full scans).
#include "core/FileArray.h"
#include "core/Language.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
    const int entryCount = 600;

    std::wstring keyAt(int i)
    {
        return L"Dialog_Settings_Entry_" + std::to_wstring(i);
    }

    // A UTF-8 pack of entryCount entries; values name the language.
    void loadPack(Language& language, int index, const char* value)
    {
        std::string text = "\xEF\xBB\xBF";
        for (int i = 0; i < entryCount; ++i) {
            std::wstring key = keyAt(i);
            text += std::string(key.begin(), key.end()) + "\t\t= " + value + " text number " +
                    std::to_string(i) + " with a few words\r\n";
        }
        FileArray file(4096);
        file.write(text.data(), int32_t(text.size()));
        file.seek(0, SeekStart);
        RelationFile::parse(&index, file, language);
        file.close();
    }

    Language::Pack pack(const wchar_t* name)
    {
        Language::Pack p = {};
        wcsncpy(p.name, name, 63);
        return p;
    }

    struct Store
    {
        Language language;
        std::vector<String> keys;

        Store()
        {
            int english = language.addPack(pack(L"English"));
            int german = language.addPack(pack(L"German"));
            // The packs have no resources: selecting only makes German current.
            language.select(german);
            loadPack(language, english, "English");
            loadPack(language, german, "Deutsch");
            for (int i = 0; i < entryCount; ++i)
                keys.push_back(String(keyAt(i).c_str()));
        }
    };
}

static void BM_Language_GetTextSpread(benchmark::State& state)
{
    Store store;
    int i = 0;
    for (auto _ : state) {
        const String* text = store.language.getText(nullptr, -1, store.keys[i], false);
        benchmark::DoNotOptimize(text);
        i = (i + 7) % entryCount;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Language_GetTextSpread);

static void BM_Language_GetTextFirst(benchmark::State& state)
{
    Store store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.language.getText(nullptr, -1, store.keys[0], false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Language_GetTextFirst);

static void BM_Language_GetTextWithPrefix(benchmark::State& state)
{
    Store store;
    std::vector<String> suffixes;
    for (int i = 0; i < entryCount; ++i)
        suffixes.push_back(String(std::to_wstring(i).c_str()));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.language.getText(L"Dialog_Settings_Entry_", -1, suffixes[i], false));
        i = (i + 7) % entryCount;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Language_GetTextWithPrefix);

static void BM_Language_GetTextMissing(benchmark::State& state)
{
    Store store;
    String missing(L"Dialog_Settings_Entry_Missing");
    for (auto _ : state)
        benchmark::DoNotOptimize(store.language.getText(nullptr, -1, missing, true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Language_GetTextMissing);

BENCHMARK_MAIN();
