// Language packs: packs from the test resources (English and Italian in UTF-8, German in
// UTF-16) and from files, fallback to English, missing keys, wanted keys and selection,
// the saved selection and the user's default language.
#include "core/Language.h"

#include "FileTestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Italian has no engine pack here, so the tests give 0 as its engine pack id.
const int englishProgram = 2000, englishEngine = 2001;
const int germanProgram = 2002, germanEngine = 2003;
const int italianProgram = 2004;

// The pack is zeroed first and at most 63 characters are copied, so the last of the 64 elements of
// the name stays zero and a longer name is cut but still terminated.
Language::Pack makePack(const wchar_t* name, int programPackId, int enginePackId)
{
    Language::Pack pack = {};
    pack.programPackId = programPackId;
    pack.enginePackId = enginePackId;
    wcsncpy(pack.name, name, 63);
    return pack;
}

// The keys come back in list order with duplicates kept, so a comparison checks order and count as
// well as content. An index that getLanguage answers with null gives an empty vector, just like a
// language with nothing loaded.
std::vector<std::wstring> keysOf(const Language& language, int index)
{
    std::vector<std::wstring> keys;
    const Language::NationalLanguage* national = language.getLanguage(index);
    if (!national)
        return keys;
    for (auto* node = national->entries.getHead(); node; node = node->next)
        keys.push_back(node->element->key.getText());
    return keys;
}

// German, English and Italian as the program ships them (English not first).
class LanguageStore : public ::testing::Test {
protected:
    // The array order makes German 0, English 1 and Italian 2. With English away from 0, a
    // fallback to English can be told apart from a fallback to the first language.
    void SetUp() override
    {
        DynArray<Language::Pack> packs(4);
        *packs.at(0) = makePack(L"German", germanProgram, germanEngine);
        *packs.at(1) = makePack(L"English", englishProgram, englishEngine);
        *packs.at(2) = makePack(L"Italian", italianProgram, 0);
        // The count is passed separately from the array, which was constructed with 4 while three
        // packs are filled in.
        language.addPacks(3, packs);
        german = language.findByName(L"German");
        english = language.findByName(L"English");
        italian = language.findByName(L"Italian");
    }

    // With the defaults this asks the current language (-1) without a prefix and expects the error
    // text for a missing key. The result is copied into a std::wstring, so == compares characters
    // and not pointers.
    std::wstring text(const wchar_t* key, int index = -1, const wchar_t* prefix = nullptr, bool keyIfMissing = false)
    {
        return language.getText(prefix, index, String(key), keyIfMissing)->getText();
    }

    // The String array lives only until this method returns. Later calls of select still have to
    // honour the keys, so the store cannot rely on the pointer it is given here.
    void setWantedKeys(std::vector<const wchar_t*> keys)
    {
        std::vector<String> texts(keys.begin(), keys.end());
        language.setWantedKeys(texts.data(), int(texts.size()));
    }

    Language language;
    // -1 is also what findByName returns for an unknown name.
    int german = -1, english = -1, italian = -1;
};

} // namespace

// Nothing here calls select: addPacks itself has to make English current and load it, although
// English is second in the array.
TEST_F(LanguageStore, AddingPacksSelectsEnglishAndLoadsItInFull)
{
    EXPECT_EQ(language.getCount(), 3);
    EXPECT_EQ(german, 0);
    EXPECT_EQ(english, 1);
    EXPECT_EQ(language.getCurrent(), english);
    EXPECT_EQ(text(L"Error"), L"Error");
    EXPECT_EQ(text(L"D3D_Init_Error"), L"The 3D display could not be started.");
    EXPECT_EQ(text(L"Welcome"), L"Welcome");
    // The others hold nothing yet.
    EXPECT_TRUE(keysOf(language, german).empty());
    EXPECT_TRUE(keysOf(language, italian).empty());
}

// German is not loaded until it is selected, so select has to come before the texts are read.
TEST_F(LanguageStore, Utf16PackIsRead)
{
    language.select(german);
    EXPECT_EQ(text(L"MyLanguage"), L"Deutsch");
    EXPECT_EQ(text(L"Welcome"), L"Willkommen");
    EXPECT_EQ(text(L"Menu_Open"), L"\u00D6ffnen");
    EXPECT_EQ(text(L"Size"), L"Gr\u00F6\u00DFe: 10 \u20AC");
    // Engine pack after the program pack.
    EXPECT_EQ(text(L"Error"), L"Fehler");
    // Program and engine pack both define "Native", and the list keeps both: second place from the
    // program pack, last place from the engine pack, eight entries in all.
    EXPECT_EQ(keysOf(language, german),
              (std::vector<std::wstring>{L"MyLanguage", L"Native", L"Welcome", L"Menu_Open", L"Size", L"Error",
                                         L"Info", L"Native"}));
}

TEST_F(LanguageStore, Utf8PackIsDecoded)
{
    language.select(italian);
    // In UTF-8 the accented letter takes two bytes and the euro sign three. Without decoding they
    // would come out as two and three separate characters.
    EXPECT_EQ(text(L"City"), L"Citt\u00E0: 5 \u20AC");
    // English is asked by index while Italian is current, and the text has to contain a real
    // newline character.
    EXPECT_EQ(text(L"Multi", english), L"Line one\nLine two");
}

// Neither key is among the eight that Utf16PackIsRead lists for German, so both texts can come
// only from English.
TEST_F(LanguageStore, KeyMissingInCurrentLanguageFallsBackToEnglish)
{
    language.select(german);
    EXPECT_EQ(text(L"OnlyEnglish"), L"Only in English");
    EXPECT_EQ(text(L"D3D_Init_Error"), L"The 3D display could not be started.");
}

// The key is in neither German nor English, so the fallback fails too. The last argument then
// decides between the error text and the key, and the key comes back as it was passed: "Nowhere",
// not "Menu_Nowhere".
TEST_F(LanguageStore, MissingKeyGivesErrorTextOrTheKeyWithoutPrefix)
{
    language.select(german);
    EXPECT_EQ(text(L"Nowhere"), L"==>Error<==");
    EXPECT_EQ(text(L"Nowhere", -1, nullptr, true), L"Nowhere");
    EXPECT_EQ(text(L"Nowhere", -1, L"Menu_"), L"==>Error<==");
    EXPECT_EQ(text(L"Nowhere", -1, L"Menu_", true), L"Nowhere");
}

// Prefix and key are joined before the search: "Menu_" and "Open" look up "Menu_Open", which is
// stored in German and in English.
TEST_F(LanguageStore, PrefixIsPutBeforeTheKey)
{
    language.select(german);
    EXPECT_EQ(text(L"Open", -1, L"Menu_"), L"\u00D6ffnen");
    EXPECT_EQ(text(L"Open", english, L"Menu_"), L"Open");
    // The prefix alone or the key alone is not a match.
    EXPECT_EQ(text(L"", -1, L"Menu_"), L"==>Error<==");
    EXPECT_EQ(text(L"Open"), L"==>Error<==");
}

TEST_F(LanguageStore, FirstOfDuplicateKeysWins)
{
    // English is still current after SetUp. Its entries are searched in load order, so the earlier
    // of the two texts is found.
    EXPECT_EQ(text(L"Duplicate"), L"first");
}

TEST_F(LanguageStore, IndexChoosesTheLanguageAndOutOfRangeMeansEnglish)
{
    language.select(german);
    // Loading into Italian by index fills that language but does not make it current; the lookup
    // with -1 below still answers in German.
    language.loadPackFromResource(italianProgram, italian);
    EXPECT_EQ(text(L"Welcome", italian), L"Benvenuto");
    EXPECT_EQ(text(L"Welcome", -1), L"Willkommen");
    // 3 is the first index past the three languages. Of the negative values only -1 has a meaning
    // of its own, the current language; the others count as out of range.
    EXPECT_EQ(text(L"Welcome", 3), L"Welcome");
    EXPECT_EQ(text(L"Welcome", 99), L"Welcome");
    EXPECT_EQ(text(L"Welcome", -2), L"Welcome");
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    // The range check has to cope with it without overflowing.
    EXPECT_EQ(text(L"Welcome", -2147483647 - 1), L"Welcome");
}

TEST(Language, EmptyStoreGivesMissingText)
{
    Language language;
    EXPECT_EQ(std::wstring(language.getText(nullptr, -1, String(L"Error"), false)->getText()), L"==>Error<==");
    // Index 5 does not exist in an empty store, and the key comes back without its prefix "P_".
    EXPECT_EQ(std::wstring(language.getText(L"P_", 5, String(L"Error"), true)->getText()), L"Error");
}

// Without English the fallback has no language to go to, so a bad index has to end in the missing
// text and must not be used to reach into the list.
TEST(Language, StoreWithoutEnglishNeverReadsOutsideItsLanguages)
{
    Language language;
    int german = language.addPack(makePack(L"German", germanProgram, germanEngine));
    language.select(german);
    EXPECT_EQ(std::wstring(language.getText(nullptr, -1, String(L"Error"), false)->getText()), L"Fehler");
    // With one language, 1 is already just past the end. Each index is tried with both settings
    // for a missing key.
    for (int index : {1, 99, -2, -1000}) {
        EXPECT_EQ(std::wstring(language.getText(nullptr, index, String(L"Error"), false)->getText()), L"==>Error<==")
            << index;
        EXPECT_EQ(std::wstring(language.getText(nullptr, index, String(L"Error"), true)->getText()), L"Error");
    }
}

TEST(Language, AddPackFindsLanguagesByExactName)
{
    Language language;
    EXPECT_EQ(language.addPack(makePack(L"English", englishProgram, englishEngine)), 0);
    EXPECT_EQ(language.addPack(makePack(L"German", germanProgram, germanEngine)), 1);
    // Same name: the existing language, ids unchanged.
    EXPECT_EQ(language.addPack(makePack(L"German", 7, 8)), 1);
    // Adding a known name returns its index and drops the new ids: 2002 stays and 7 is ignored.
    EXPECT_EQ(language.getLanguage(1)->programPackId, germanProgram);
    // Case counts, so "german" becomes a third language beside "German".
    EXPECT_EQ(language.addPack(makePack(L"german", 7, 8)), 2);
    EXPECT_EQ(language.getCount(), 3);

    EXPECT_EQ(language.findByName(L"German"), 1);
    // The beginning of a name is no match either.
    EXPECT_EQ(language.findByName(L"Germa"), -1);
    EXPECT_EQ(language.findByName(L"GERMAN"), -1);
    EXPECT_EQ(language.findByName(nullptr), -1);
    EXPECT_STREQ(language.getNameAt(1).getText(), L"German");
    // With three languages index 3 is the first invalid one. The answer is a fixed text, so
    // callers get something printable for a bad index.
    EXPECT_STREQ(language.getNameAt(3).getText(), L"Not Found");
    EXPECT_STREQ(language.getNameAt(-1).getText(), L"Not Found");
}

TEST(Language, PackNameFillingTheWholeFieldIsNotReadPastIt)
{
    Language language;
    Language::Pack pack = {};
    // Every element is set, so the name has no terminator inside its field.
    for (wchar_t& c : pack.name)
        c = L'N';
    ASSERT_EQ(language.addPack(pack), 0);
    // The length has to come from the field size, 64. A search for a terminator would run on past
    // the field.
    EXPECT_EQ(language.getNameAt(0).getLength(), 64);
    // The comparison with stored names needs the same limit: the full-length name has to be
    // recognised as language 0 and not be added again.
    EXPECT_EQ(language.addPack(pack), 0);
}

// A language that stops being current gives up its texts except the wanted keys, so the order of
// the select calls matters: German is cut down when Italian is selected, and Italian when English
// is.
TEST_F(LanguageStore, SelectingReloadsAndReducesThePreviousLanguageToWantedKeys)
{
    setWantedKeys({L"MyLanguage", L"Error"});
    language.select(german);
    language.select(italian);
    EXPECT_EQ(keysOf(language, german), (std::vector<std::wstring>{L"MyLanguage", L"Error"}));
    EXPECT_EQ(text(L"MyLanguage", german), L"Deutsch");
    EXPECT_EQ(text(L"Error", german), L"Fehler");
    // Other texts of German now come from English.
    EXPECT_EQ(text(L"Welcome", german), L"Welcome");
    EXPECT_EQ(text(L"Welcome"), L"Benvenuto");
    EXPECT_EQ(text(L"City"), L"Citt\u00E0: 5 \u20AC");

    language.select(english);
    // Italian defines no "Error", which German has from its engine pack, so one of the two wanted
    // keys is left.
    EXPECT_EQ(keysOf(language, italian), (std::vector<std::wstring>{L"MyLanguage"}));
    EXPECT_EQ(text(L"Welcome", italian), L"Welcome");
}

TEST_F(LanguageStore, EnglishStaysCompleteWhenAnotherIsSelected)
{
    setWantedKeys({L"MyLanguage", L"Error"});
    // The size is taken after the wanted keys are set, since that call loads entries as well.
    size_t full = keysOf(language, english).size();
    language.select(german);
    language.select(italian);
    // Growth is accepted here; the test fails when English loses entries, because it is the
    // fallback for the other languages.
    EXPECT_GE(keysOf(language, english).size(), full);
    EXPECT_EQ(text(L"OnlyEnglish"), L"Only in English");
}

// No select is called: setWantedKeys itself reads the packs of languages that hold nothing yet,
// and it leaves the current language alone.
TEST_F(LanguageStore, WantedKeysAreLoadedIntoEveryLanguage)
{
    setWantedKeys({L"MyLanguage", L"Error"});
    // German finds the second key in its engine pack; Italian has no engine pack.
    EXPECT_EQ(keysOf(language, german), (std::vector<std::wstring>{L"MyLanguage", L"Error"}));
    EXPECT_EQ(keysOf(language, italian), (std::vector<std::wstring>{L"MyLanguage"}));
    EXPECT_EQ(text(L"MyLanguage", german), L"Deutsch");
    EXPECT_EQ(text(L"MyLanguage", italian), L"Italiano");
    EXPECT_EQ(language.getCurrent(), english);
}

TEST_F(LanguageStore, WantedKeysStopReadingOnceAllAreFound)
{
    // Both keys are in the program pack: the engine pack, which has "Native" again, is
    // not read.
    setWantedKeys({L"MyLanguage", L"Native"});
    // The full load of German ends with a second "Native". Finding it here would mean that the
    // engine pack had been read too.
    EXPECT_EQ(keysOf(language, german), (std::vector<std::wstring>{L"MyLanguage", L"Native"}));
    EXPECT_EQ(text(L"Native", german), L"Deutsch");
}

// The entries have to be cleared before they are read again. If the second select only appended,
// German would list 16 keys and not 8.
TEST_F(LanguageStore, SelectingTheCurrentLanguageAgainReloadsIt)
{
    language.select(german);
    std::vector<std::wstring> keys = keysOf(language, german);
    language.select(german);
    EXPECT_EQ(keysOf(language, german), keys);
}

TEST_F(LanguageStore, SelectingOutOfRangeDoesNothing)
{
    language.select(german);
    // For getText -1 means the current language, but for select it is out of range like 3, the
    // number of languages.
    for (int index : {-1, 3, 1000}) {
        language.select(index);
        EXPECT_EQ(language.getCurrent(), german);
    }
    EXPECT_EQ(text(L"Welcome"), L"Willkommen");
}

// Each failing call is made on a language that is still empty, so a single stray entry would
// change the size.
TEST_F(LanguageStore, MissingOrZeroResourceLoadsNothing)
{
    size_t before = keysOf(language, italian).size();
    // 0 stands for "no pack", and 2099 is not one of the pack ids named at the top.
    language.loadPackFromResource(0, italian);
    language.loadPackFromResource(2099, italian);
    // Here the pack exists and the index is wrong: 3 is one past the end.
    language.loadPackFromResource(englishProgram, 3);
    language.loadPackFromResource(englishProgram, -1);
    EXPECT_EQ(keysOf(language, italian).size(), before);
    // After the failed attempts a normal load into the same language still has to work.
    language.loadPackFromResource(italianProgram, italian);
    EXPECT_EQ(text(L"Welcome", italian), L"Benvenuto");
}

TEST_F(LanguageStore, PackFileIsReadInEitherEncoding)
{
    FileTestFolder folder;
    // The first three bytes are the UTF-8 byte order mark.
    const char utf8[] = "\xEF\xBB\xBF"
                        "Welcome = Bienvenue\r\nCity = Caf\xC3\xA9\r\n";
    std::wstring utf8Path = folder / L"french8.txt";
    // The subtracted 1 keeps the literal's terminating zero out of the file.
    ASSERT_TRUE(FileTestFolder::writeBytes(utf8Path, std::vector<uint8_t>(utf8, utf8 + sizeof(utf8) - 1)));
    // A hex escape takes in every hex digit that follows. W is not one, so the byte order mark
    // ends before "Welcome". The tab before the equals sign must not become part of the key.
    const wchar_t utf16[] = L"\xFEFFWelcome\t= Bienvenue 16\r\nMenu_Open\t= Ouvrir\r\n";
    std::wstring utf16Path = folder / L"french16.txt";
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(utf16);
    // The terminating zero is one wchar_t, two bytes on Windows, hence the 2.
    ASSERT_TRUE(FileTestFolder::writeBytes(utf16Path, std::vector<uint8_t>(bytes, bytes + sizeof(utf16) - 2)));

    // With both pack ids 0 the language has no resource to read, so its entries can come only from
    // the file.
    int french = language.addPack(makePack(L"French", 0, 0));
    language.loadPackFromFile(String(utf8Path.c_str()), french);
    EXPECT_EQ(text(L"Welcome", french), L"Bienvenue");
    EXPECT_EQ(text(L"City", french), L"Caf\u00E9");

    int french16 = language.addPack(makePack(L"French16", 0, 0));
    language.loadPackFromFile(String(utf16Path.c_str()), french16);
    EXPECT_EQ(text(L"Welcome", french16), L"Bienvenue 16");
    EXPECT_EQ(text(L"Open", french16, L"Menu_"), L"Ouvrir");

    // A missing file or an index outside the store reads nothing.
    language.loadPackFromFile(String((folder / L"missing.txt").c_str()), french);
    language.loadPackFromFile(String(utf16Path.c_str()), 99);
    // The two failed loads neither add to French nor clear it.
    EXPECT_EQ(keysOf(language, french), (std::vector<std::wstring>{L"Welcome", L"City"}));
}

// The entry has to exist with an empty text. If it were dropped, the lookup would give the error
// text. The index is handed to onRelation through a pointer, and 1 is the expected answer.
TEST(Language, NullValueGivesAnEmptyText)
{
    Language language;
    int index = language.addPack(makePack(L"English", 0, 0));
    EXPECT_EQ(language.onRelation(&index, L"Empty", nullptr), 1);
    EXPECT_STREQ(language.getText(nullptr, -1, String(L"Empty"), false)->getText(), L"");
}

TEST(Language, LanguageIdsChooseTheirLanguage)
{
    // A Windows language id holds the primary language in its low 10 bits and the sublanguage
    // above them. 1031 is 0x0407 and 5127 is 0x1407: both have primary language 7 and both give
    // German. 0 and 65535 give English.
    const struct {
        uint16_t id;
        const wchar_t* name;
    } cases[] = {
        {1033, L"English"}, {2057, L"English"}, {0, L"English"},     {65535, L"English"},
        {1031, L"German"},  {5127, L"German"},  {21514, L"Spanish"}, {1034, L"Spanish"},
        {2052, L"ChineseT"}, {1048, L"Romanian"}, {1047, L"Romanian"}, {16385, L"Arabic"},
        {7194, L"Serbian"}, {1046, L"Brazilian"}, {2070, L"Brazilian"}, {1058, L"Ukrainian"},
        {1049, L"Russian"}, {2064, L"Italian"}, {1167, L"Esperanto"}, {1078, L"Afrikaans"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Language::nameForLanguageId(c.id), c.name) << c.id;
}

TEST_F(LanguageStore, DefaultIsTheUsersLanguage)
{
    // The test session runs with an English (United States) user.
    if (GetUserDefaultLangID() != 1033)
        GTEST_SKIP() << "the user's language is not English";
    // The result is an index into this store, not a Windows language id.
    EXPECT_EQ(language.getDefaultLanguage(), english);

    Language onlyGerman;
    onlyGerman.addPack(makePack(L"German", germanProgram, germanEngine));
    // German is there, but it is not taken as a substitute for the user's language.
    EXPECT_EQ(onlyGerman.getDefaultLanguage(), -1);
}

namespace {

// The whole tree below this path is deleted before and after each test, so nothing else may be
// kept there.
const wchar_t* const selectionPath = L"Software\\QuorvelLanguageTest";

class LanguageSelection : public LanguageStore {
protected:
    void SetUp() override
    {
        // The override replaces the base SetUp, so it has to be called here to fill the store.
        LanguageStore::SetUp();
        // An aborted run may have left the key behind. The result is ignored, because normally
        // there is nothing to delete.
        RegDeleteTreeW(HKEY_CURRENT_USER, selectionPath);
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, selectionPath, &key), ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // Windows removes a deleted key once its last handle is closed, so the handle is closed
        // first.
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, selectionPath);
    }

    HKEY key = 0;
};

} // namespace

TEST_F(LanguageSelection, SavedAsFourBinaryBytesAndLoadedBack)
{
    EXPECT_FALSE(language.hasSavedSelection(key, L"Language"));
    language.select(italian);
    language.saveSelection(key, L"Language");
    EXPECT_TRUE(language.hasSavedSelection(key, L"Language"));

    DWORD type = 0, size = 0;
    // With a null data pointer the call reports only type and size.
    ASSERT_EQ(RegQueryValueExW(key, L"Language", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(size, 4u);

    // A second store with the same packs in the same order gives Italian the same index, so the
    // saved selection can be checked apart from the store that wrote it.
    Language other;
    DynArray<Language::Pack> packs(4);
    *packs.at(0) = makePack(L"German", germanProgram, germanEngine);
    *packs.at(1) = makePack(L"English", englishProgram, englishEngine);
    *packs.at(2) = makePack(L"Italian", italianProgram, 0);
    other.addPacks(3, packs);
    other.loadSelection(key, L"Language");
    EXPECT_EQ(other.getCurrent(), italian);
    EXPECT_STREQ(other.getText(nullptr, -1, String(L"Welcome"), false)->getText(), L"Benvenuto");
}

TEST_F(LanguageSelection, WithoutSavedValueIndexZeroIsSelected)
{
    // If English were at index 0, the checks below could not tell a selection of index 0 from one
    // left unchanged.
    ASSERT_NE(english, 0);
    language.loadSelection(key, L"Language");
    EXPECT_EQ(language.getCurrent(), 0);
    EXPECT_EQ(text(L"Welcome"), L"Willkommen");
}

TEST_F(LanguageSelection, ValueOfOtherSizeIsNoSavedSelection)
{
    WORD two = 2;
    // Two bytes of the right type: only the size differs from what saveSelection writes.
    RegSetValueExW(key, L"Language", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&two), sizeof(two));
    EXPECT_FALSE(language.hasSavedSelection(key, L"Language"));
    // A null key handle has to give the same answer.
    EXPECT_FALSE(language.hasSavedSelection(0, L"Language"));
}

TEST(Language, ProcessWideStoreIsCreatedAndDeletedExplicitly)
{
    // An earlier test may have left an instance, so the test starts by removing it; with none
    // present the call has to do nothing.
    Language::deleteInstance();
    EXPECT_EQ(Language::instance(), nullptr);
    ASSERT_TRUE(Language::createInstance());
    Language* store = Language::instance();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->getCount(), 0);
    // The current index is 0 even without languages, so it is not proof that a language exists.
    EXPECT_EQ(store->getCurrent(), 0);
    // A second create reports success and keeps the existing store, so pointers to it stay valid.
    EXPECT_TRUE(Language::createInstance());
    EXPECT_EQ(Language::instance(), store);
    Language::deleteInstance();
    EXPECT_EQ(Language::instance(), nullptr);
}
