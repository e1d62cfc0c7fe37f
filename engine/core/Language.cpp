// The language store: packs, selection, lookups and the user's default language.
#include "core/Language.h"

#include "core/CrashTrace.h"
#include "core/FileArray.h"
#include "core/FileSystem.h"
#include "core/Resource.h"

#include <new>
#include <string.h>

namespace {

// Holds the named languages, each with a list of key and value entries, and answers text lookups
// from the chosen one with English as fallback. Packs are registered by name first; select then
// clears and refills the entries of one language from its two resources. A load goes through
// readPack to the parser, which is given the store and the language index, and onRelation adds the
// entries. filterActive and wantedRemaining are shared by these steps and restrict a load to the
// wanted keys while setWantedKeys runs.
Language* store = nullptr;

// The same units as a zero-terminated text of known length.
bool equalsText(const String& text, const wchar_t* other, int32_t otherLength)
{
    // The lengths are compared first, so wmemcmp stays within both texts.
    return text.getLength() == otherLength &&
           (otherLength == 0 || wmemcmp(text.getText(), other, size_t(otherLength)) == 0);
}

// Unused places in ids are 0 and end the search in nameForLanguageId. The Spanish row fills all 21
// and is ended by the array bound instead.
struct LanguageIds
{
    const wchar_t* name;
    uint16_t ids[21];
};

// Windows language ids of each language; English takes every other id.
const LanguageIds languageIds[] = {
    {L"Afrikaans", {1078}},
    {L"Albanian", {1052}},
    {L"Arabic", {1025, 2049, 3073, 4097, 5121, 6145, 7169, 8193, 9217, 10241, 11265, 12289, 13313, 14337, 15361,
                 16385}},
    {L"Brazilian", {1046, 2070}},
    {L"Bulgarian", {1026}},
    {L"Catalan", {1027}},
    {L"ChineseT", {1028, 2052, 3076, 4100, 5124}},
    {L"Croatian", {1050, 4122}},
    {L"Danish", {1030}},
    {L"Dutch", {1043, 2067}},
    {L"Esperanto", {1167}},
    {L"French", {1036, 2060, 3084, 4108, 5132, 6156}},
    {L"German", {1031, 2055, 3079, 4103, 5127}},
    {L"Greek", {1032}},
    {L"Hebrew", {1037}},
    {L"Hungarian", {1038}},
    {L"Indonesian", {1057}},
    {L"Italian", {1040, 2064}},
    {L"Malay", {1086, 2110}},
    {L"Persian", {1065}},
    {L"Polish", {1045}},
    {L"Romanian", {1047, 1048}},
    {L"Russian", {1049}},
    {L"Serbian", {2074, 3098, 6170, 7194}},
    {L"Spanish", {1034, 2058, 3082, 4106, 5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322, 14346, 15370,
                  16394, 17418, 18442, 19466, 20490, 21514}},
    {L"Swedish", {1053, 2077}},
    {L"Turkish", {1055}},
    {L"Ukrainian", {1058}},
};

} // namespace

Language::Language()
    : filterActive(0), wantedRemaining(0), languages(4), count(0), current(0)
{
}

Language::~Language()
{
    for (int32_t i = 0; i < count; ++i)
        delete *languages.at(i);
}

Language* Language::instance()
{
    return store;
}

// A second call keeps the existing store and returns true; false means there was no memory. Until
// the first call, instance returns null.
bool Language::createInstance()
{
    if (!store)
        store = new (std::nothrow) Language();
    return store != nullptr;
}

void Language::deleteInstance()
{
    delete store;
    // Reset so that instance does not hand out the deleted store and createInstance can make a new
    // one.
    store = nullptr;
}

const String& Language::missingText()
{
    static const String text(L"==>Error<==");
    return text;
}

// Returns the index of the language, or -1 without memory. A name already present returns its old
// index and keeps its old resource ids.
int32_t Language::addPack(const Pack& pack)
{
    // The name field need not hold a terminator.
    int32_t nameLength = 0;
    while (nameLength < 64 && pack.name[nameLength])
        ++nameLength;
    for (int32_t i = 0; i < count; ++i) {
        if (equalsText(languages.getData()[i]->name, pack.name, nameLength))
            return i;
    }
    NationalLanguage** slot = languages.at(count);
    if (!slot)
        return -1;
    NationalLanguage* language = new (std::nothrow) NationalLanguage();
    if (!language)
        return -1;
    language->name.assignCounted(nameLength, pack.name);
    language->programPackId = pack.programPackId;
    language->enginePackId = pack.enginePackId;
    *slot = language;
    setLastValuesAB(count, 0);
    // Raised only after the slot is filled, so a failed allocation leaves the count as it was and
    // the loops over the languages do not reach an empty slot.
    return count++;
}

void Language::addPacks(int32_t packCount, DynArray<Pack>& packs)
{
    if (packCount > packs.getCount())
        packCount = packs.getCount();
    for (int32_t i = 0; i < packCount; ++i)
        addPack(*packs.at(i));
    // Without an English pack findByName gives -1, which select ignores.
    select(findByName(L"English"));
}

int32_t Language::findByName(const wchar_t* name) const
{
    if (!name)
        return -1;
    int32_t length = int32_t(wcslen(name));
    for (int32_t i = 0; i < count; ++i) {
        if (equalsText(languages.getData()[i]->name, name, length))
            return i;
    }
    return -1;
}

String Language::getNameAt(int32_t index) const
{
    if (index < 0 || index >= count)
        return String(L"Not Found");
    return languages.getData()[index]->name;
}

// The pointer still belongs to the store, which deletes the language in its destructor.
const Language::NationalLanguage* Language::getLanguage(int32_t index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    return languages.getData()[index];
}

void Language::readPack(FileArray& copy, int32_t index)
{
    // The parser gets the address of the local index, which onRelation reads back as its context.
    // It is valid only for the duration of this call.
    if (copy.isOpen() && index >= 0 && index < count)
        RelationFile::parse(&index, copy, *this);
    copy.close();
}

void Language::loadPackFromResource(int32_t resourceId, int32_t index)
{
    // During a filtered load, nothing more is read once the wanted count has reached 0; the engine
    // pack is skipped if the program pack supplied enough matches.
    if (resourceId == 0 || (filterActive && wantedRemaining == 0))
        return;
    // Resource ids are 16-bit.
    if (resourceId < 0 || resourceId > 0xFFFF)
        return;
    Resource resource(uint16_t(resourceId), RT_RCDATA);
    if (resource.isOpen()) {
        FileArray copy(resource);
        readPack(copy, index);
    }
    resource.close();
}

// Adds to the entries the language already has, without clearing them. A path that cannot be
// opened leaves them unchanged.
void Language::loadPackFromFile(const String& path, int32_t index)
{
    if (filterActive && wantedRemaining == 0)
        return;
    FileInterface* file = FileSystem::open(path, false, true, true);
    if (!file->isOpen()) {
        file->close();
        return;
    }
    FileArray copy(*file);
    file->close();
    readPack(copy, index);
}

void Language::setWantedKeys(const String* keys, int32_t keyCount)
{
    // A null list or a negative count is taken as an empty list, which replaces the previous keys.
    if (keyCount < 0 || !keys)
        keyCount = 0;
    if (!wantedKeys.resize(keyCount))
        return;
    for (int32_t i = 0; i < keyCount; ++i)
        *wantedKeys.at(i) = keys[i];
    filterActive = 1;
    for (int32_t i = 0; i < count; ++i) {
        NationalLanguage* language = languages.getData()[i];
        // Set again for each language, because onRelation counts it down while the packs load.
        wantedRemaining = keyCount;
        loadPackFromResource(language->programPackId, i);
        loadPackFromResource(language->enginePackId, i);
    }
    // Later loads, such as those from select, must take in all keys again.
    filterActive = 0;
}

// Copies the wanted entries to a second list, empties the language and moves the copies back.
// Copying has to finish before the clear, since the keys and values are taken from the old
// entries.
void Language::reduceToWantedKeys(NationalLanguage& language)
{
    SCList<Entry> kept;
    int32_t wantedCount = wantedKeys.getCount();
    for (SCList<Entry>::Node* node = language.entries.getHead(); node; node = node->next) {
        const Entry& entry = *node->element;
        for (int32_t k = 0; k < wantedCount; ++k) {
            const String& wanted = *wantedKeys.at(k);
            if (stringsEqual(entry.key, wanted)) {
                Entry* copy = new (std::nothrow) Entry{entry.key, entry.value};
                // An entry the list did not accept still belongs to this function and is deleted
                // here.
                if (copy && !kept.append(copy))
                    delete copy;
            }
        }
    }
    language.entries.clear(true);
    // Move the kept entries over without copying them again.
    while (SCList<Entry>::Node* node = kept.getHead()) {
        Entry* entry = node->unlink();
        if (!language.entries.append(entry))
            delete entry;
    }
}

void Language::select(int32_t index)
{
    if (index < 0 || index >= count)
        return;
    // The language being left shrinks to the wanted keys. English is spared because getText falls
    // back to it, and choosing the current language again only reloads it.
    if (index != current && current != findByName(L"English") && current >= 0 && current < count)
        reduceToWantedKeys(*languages.getData()[current]);
    current = index;
    NationalLanguage* language = languages.getData()[current];
    // Emptied first so that choosing a language again does not double its entries.
    language->entries.clear(true);
    // The program pack goes first: find takes the first match, so its text is preferred when both
    // packs have the same key.
    loadPackFromResource(language->programPackId, current);
    loadPackFromResource(language->enginePackId, current);
}

// Does not look for an existing entry with the same key. On failure the new entry is deleted and
// the list is left without it.
bool Language::appendEntry(NationalLanguage& language, const wchar_t* key, const wchar_t* value)
{
    Entry* entry = new (std::nothrow) Entry();
    if (!entry)
        return false;
    entry->key = key;
    if (value)
        entry->value = value;
    if (!language.entries.append(entry)) {
        delete entry;
        return false;
    }
    return true;
}

// Returns 1 while more pairs are wanted and 0 for an unusable index or key, or when the filter is
// satisfied. With three wanted keys, the third match brings wantedRemaining to 0 and returns 0.
int32_t Language::onRelation(void* context, const wchar_t* key, const wchar_t* value)
{
    int32_t index = *static_cast<const int32_t*>(context);
    if (index < 0 || index >= count || !key)
        return 0;
    NationalLanguage& language = *languages.getData()[index];
    if (!filterActive) {
        appendEntry(language, key, value);
        setLastValuesAB(index, 0);
        return 1;
    }
    int32_t keyLength = int32_t(wcslen(key));
    for (int32_t k = 0; k < wantedKeys.getCount(); ++k) {
        if (equalsText(*wantedKeys.at(k), key, keyLength)) {
            appendEntry(language, key, value);
            setLastValuesAB(index, 0);
            --wantedRemaining;
            return wantedRemaining > 0 ? 1 : 0;
        }
    }
    return 1;
}

// Matches prefix and key as if joined, without building the joined text: prefix "Menu." and key
// "Open" fit an entry key of 9 units whose first 5 and last 4 agree. The returned pointer refers
// into the entry and ends with it, for example when select clears the list.
const String* Language::find(const NationalLanguage& language, const wchar_t* prefix, int32_t prefixLength,
                             const String& key)
{
    int32_t keyLength = key.getLength();
    int32_t total = prefixLength + keyLength;
    const wchar_t* keyText = key.getText();
    for (SCList<Entry>::Node* node = language.entries.getHead(); node; node = node->next) {
        const String& entryKey = node->element->key;
        // This test also keeps both comparisons below inside the entry's text.
        if (entryKey.getLength() != total)
            continue;
        const wchar_t* text = entryKey.getText();
        if (prefixLength > 0 && wmemcmp(text, prefix, size_t(prefixLength)) != 0)
            continue;
        if (keyLength > 0 && wmemcmp(text + prefixLength, keyText, size_t(keyLength)) != 0)
            continue;
        return &node->element->value;
    }
    return nullptr;
}

const String* Language::getText(const wchar_t* prefix, int32_t index, const String& key, bool returnKeyIfMissing)
{
    // The key is copied into a member so that its address can be returned. The next call that asks
    // for this overwrites it.
    if (returnKeyIfMissing)
        result = key;
    const String* missing = returnKeyIfMissing ? &result : &missingText();
    if (count == 0)
        return missing;
    int32_t prefixLength = prefix ? int32_t(wcslen(prefix)) : 0;
    int32_t english = findByName(L"English");
    // -1 stands for the current language; other indexes outside the range go to English.
    if (index == -1)
        index = current;
    else if (index < -1 || index >= count)
        index = english;
    if (index >= 0 && index < count) {
        if (const String* text = find(*languages.getData()[index], prefix, prefixLength, key))
            return text;
    }
    // Skipped when English was the language just searched.
    if (english >= 0 && english != index) {
        if (const String* text = find(*languages.getData()[english], prefix, prefixLength, key))
            return text;
    }
    return missing;
}

const wchar_t* Language::nameForLanguageId(uint16_t languageId)
{
    for (const LanguageIds& language : languageIds) {
        for (uint16_t id : language.ids) {
            if (id == 0)
                break;
            if (id == languageId)
                return language.name;
        }
    }
    return L"English";
}

// Gives -1 when no pack is registered under the name found for the user's language.
int32_t Language::getDefaultLanguage() const
{
    return findByName(nameForLanguageId(GetUserDefaultLangID()));
}

// Stores the position in the store, not the name, so a saved value fits only while packs are added
// in the same order.
void Language::saveSelection(HKEY key, const wchar_t* valueName) const
{
    if (!key)
        return;
    int32_t index = current;
    RegSetValueExW(key, valueName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&index), sizeof(index));
}

bool Language::hasSavedSelection(HKEY key, const wchar_t* valueName) const
{
    if (!key)
        return false;
    int32_t index = 0;
    DWORD size = sizeof(index);
    // A longer value fails the query and a shorter one fails the size test, so only exactly four
    // bytes count as saved.
    return RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&index), &size) ==
               ERROR_SUCCESS &&
           size == sizeof(index);
}

void Language::loadSelection(HKEY key, const wchar_t* valueName)
{
    int32_t index = 0;
    if (key) {
        DWORD size = sizeof(index);
        // The buffer may have been changed by a failed query, so the index is set back to 0, the
        // first pack.
        if (RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&index), &size) !=
            ERROR_SUCCESS)
            index = 0;
    }
    // A saved index beyond the registered packs is ignored by select, and the current language
    // stays.
    select(index);
}
