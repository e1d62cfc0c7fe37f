// Language packs: the texts of every language the program offers, looked up by key.
// The current language and "English" (the fallback) are held in full, the others only
// with a few wanted keys. Packs are Key = Value texts (UTF-8 or UTF-16 with byte-order
// mark) stored as RCDATA resources of the program, or files.
#pragma once

#include "core/ArrayHeap.h"
#include "core/DynArray.h"
#include "core/RelationFile.h"
#include "core/SCList.h"
#include "core/String.h"

#include <windows.h>

#include <stdint.h>

class FileArray;

class Language final : public RelationFile
{
public:
    // How the program describes one language it ships.
    struct Pack
    {
        // Resource ids (RCDATA) of the program's and the engine's pack; 0 for none.
        int32_t programPackId;
        int32_t enginePackId;
        // Zero-terminated language name ("English", "German" ...), at most 63 characters.
        wchar_t name[64];
    };

    // One text: key and value.
    struct Entry
    {
        String key;
        String value;
    };

    // One language in the store.
    struct NationalLanguage
    {
        String name;
        int32_t programPackId;
        int32_t enginePackId;
        // In the order they were read; lookups find the first of equal keys.
        SCList<Entry> entries;
    };

    Language();
    ~Language();
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

    // The process-wide store; null before createInstance and after deleteInstance.
    static Language* instance();
    // Creates the empty process-wide store unless it exists; false when out of memory.
    static bool createInstance();
    // Deletes the process-wide store (at the renderer's shut-down).
    static void deleteInstance();
    // The text of a missing key: "==>Error<==".
    static const String& missingText();

    // Index of the language of that name (exact, case-sensitive); a new language with the
    // pack's name and ids and no entries when there is none. -1 when out of memory.
    int32_t addPack(const Pack& pack);
    // addPack for the first count records, then selects "English".
    void addPacks(int32_t count, DynArray<Pack>& packs);
    // Index of the first language of exactly that name; -1 when none.
    int32_t findByName(const wchar_t* name) const;
    // The language's name; "Not Found" for an index outside 0..count-1.
    String getNameAt(int32_t index) const;
    // Index of the current language.
    int32_t getCurrent() const { return current; }
    // Number of languages.
    int32_t getCount() const { return count; }
    // The language at index, or null outside 0..count-1.
    const NationalLanguage* getLanguage(int32_t index) const;

    // Reads the RCDATA resource resourceId of the program into language index. Nothing for
    // id 0, while loading wanted keys once all are found, or when the resource is missing;
    // an index outside 0..count-1 reads nothing.
    void loadPackFromResource(int32_t resourceId, int32_t index);
    // The same for a pack file.
    void loadPackFromFile(const String& path, int32_t index);
    // Keys that every language keeps; loads them into every language (program pack, then
    // engine pack, each read only until all count keys were found).
    void setWantedKeys(const String* keys, int32_t count);
    // Makes a language the current one: the previous one (unless it is "English") is
    // reduced to its wanted keys, the new one reloaded in full. Selecting the current
    // language reloads it. Nothing for an index outside 0..count-1.
    void select(int32_t index);

    // Receives the entries of the language whose index context points to.
    int32_t onRelation(void* context, const wchar_t* key, const wchar_t* value) override;

    // The text of key (prefix, when not null, is put before it) in language index (-1: the
    // current one; past the end or below -1: "English"), else in "English". When it is
    // missing: missingText(), or the key itself (without prefix) with returnKeyIfMissing.
    // The text stays valid until the next lookup or change of the store.
    const String* getText(const wchar_t* prefix, int32_t index, const String& key, bool returnKeyIfMissing);

    // Name of the language chosen for a Windows language id ("English" for ids not listed).
    static const wchar_t* nameForLanguageId(uint16_t languageId);
    // Index of the language of the user's default language id (GetUserDefaultLangID);
    // -1 when the program does not ship it.
    int32_t getDefaultLanguage() const;

    // Writes the current index as a 4-byte REG_BINARY value of an open key (nothing for 0).
    void saveSelection(HKEY key, const wchar_t* valueName) const;
    // True when 4 bytes can be read from that value.
    bool hasSavedSelection(HKEY key, const wchar_t* valueName) const;
    // Selects the stored index; 0 when none is stored.
    void loadSelection(HKEY key, const wchar_t* valueName);

private:
    // Reads the copy of a pack into language index (nothing outside 0..count-1), then
    // closes the copy.
    void readPack(FileArray& copy, int32_t index);
    // Appends a copy of (key, value) to a language; false when out of memory.
    static bool appendEntry(NationalLanguage& language, const wchar_t* key, const wchar_t* value);
    // Keeps only the entries equal to a wanted key, one copy per equal wanted key.
    void reduceToWantedKeys(NationalLanguage& language);
    // Value of the first entry whose key is prefix followed by key, or null.
    static const String* find(const NationalLanguage& language, const wchar_t* prefix, int32_t prefixLength,
                              const String& key);

    ArrayHeap<String> wantedKeys;
    int32_t filterActive;
    int32_t wantedRemaining;
    DynArray<NationalLanguage*> languages;
    int32_t count;
    int32_t current;
    String result;
};

static_assert(sizeof(Language::Pack) == 136, "Language::Pack is two ids and 64 units");
