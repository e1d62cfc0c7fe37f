// Start-up pieces: the stored version, the languages and the tray menu's texts, autostart on
// the first run, and the start without a shell window.
#include "ShellFixture.h"

#include "ShellTestSupport.h"

#include "core/Language.h"
#include "shell/Quorvel.h"
#include "shell/Settings.h"

#include <shlobj.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> versionBytes()
{
    uint8_t bytes[16] = {};
    DWORD size = sizeof bytes;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quorvel", L"Version", RRF_RT_REG_BINARY, nullptr, bytes, &size) !=
        ERROR_SUCCESS)
        return {};
    // RegGetValueW has set size to the bytes it wrote, so a shorter value keeps its own length. A
    // value over 16 bytes makes the call fail and gives an empty vector.
    return std::vector<uint8_t>(bytes, bytes + size);
}

void storeVersionBytes(const std::vector<uint8_t>& bytes)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Quorvel", L"Version", REG_BINARY, bytes.data(), DWORD(bytes.size()));
}

std::vector<std::wstring> menuTexts(HMENU menu)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // A separator leaves the zeroed buffer empty and still gets its entry, so an index in the
        // result is also the position in the menu.
        wchar_t text[128] = {};
        GetMenuStringW(menu, UINT(i), text, 128, MF_BYPOSITION);
        texts.push_back(text);
    }
    return texts;
}

} // namespace

TEST_F(ShellTest, VersionIsStoredAsTheFloatOfItsText)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> stored;
        float read;
    } cases[] = {
        {"missing", {}, 0.0f},
        {"an older version", {0x9a, 0x99, 0xd9, 0x3f}, 1.7f},
        {"a short value", {0x9a, 0x99, 0xd9}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the value, so the short one cannot find the four bytes of the
        // case before it.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Quorvel", L"Version");
        if (!c.stored.empty())
            storeVersionBytes(c.stored);
        EXPECT_EQ(c.read, quorvel->readStoredVersion());
    }
    quorvel->writeVersion();
    // 1.81 as a little-endian IEEE single.
    EXPECT_EQ((std::vector<uint8_t>{0x14, 0xae, 0xe7, 0x3f}), versionBytes());
    // No tolerance is needed: the bytes just checked are those of the single 1.81f, and reading
    // them back does no arithmetic.
    EXPECT_EQ(1.81f, quorvel->readStoredVersion());
}

TEST_F(ShellTest, LanguagesAreRegisteredInTheTablesOrder)
{
    quorvel->setupLanguages();
    Language* language = Language::instance();
    ASSERT_TRUE(language);
    ASSERT_EQ(31, language->getCount());
    // The place in this list is the number stored as the user's language, such as 0 for German and
    // 1 for English in the next test. Moving an entry would give stored choices another meaning.
    const char* order[] = {"German",    "English",    "Swedish",   "Hungarian", "French",   "Brazilian", "Italian",
                           "Spanish",   "Croatian",   "Dutch",     "Polish",    "Romanian", "Malay",     "Turkish",
                           "Albanian",  "Danish",     "Catalan",   "Valencian", "Afrikaans", "Russian",  "Esperanto",
                           "Indonesian", "Bulgarian", "ChineseS",  "ChineseT",  "Hebrew",   "Serbian",   "Persian",
                           "Arabic",    "Ukrainian",  "Greek"};
    for (int i = 0; i < 31; ++i) {
        const std::wstring expected(order[i], order[i] + strlen(order[i]));
        EXPECT_EQ(expected, language->getNameAt(i).getText()) << i;
        EXPECT_EQ(Quorvel::languages[i].programPackId, language->getLanguage(i)->programPackId);
        EXPECT_EQ(Quorvel::languages[i].enginePackId, language->getLanguage(i)->enginePackId);
    }
    // Every shipped pack names its own language.
    for (int i = 0; i < 31; ++i) {
        // A non-null result is not enough: the text must also differ from the one that marks a
        // missing entry.
        const String* own = language->getText(nullptr, i, String(L"MyLanguage"), false);
        ASSERT_TRUE(own) << i;
        EXPECT_NE(std::wstring(Language::missingText().getText()), own->getText()) << i;
    }
}

TEST_F(ShellTest, TrayMenuTakesTheChosenLanguagesTexts)
{
    // German's pack of the test build carries every English text behind a marker.
    const DWORD german = 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Quorvel", L"Language", REG_BINARY, &german, 4);
    quorvel->setupLanguages();
    quorvel->buildTrayMenu();
    EXPECT_EQ((std::vector<std::wstring>{L"#~Settings", L"", L"#~Info", L"#~Mini tutorial", L"#~Keyboard layout", L"",
                                         L"#~Exit"}),
              menuTexts(quorvel->trayMenu.getMenu()));
    // The command ids do not follow the menu's order: Exit at position 6 has 30000, Settings at
    // position 0 has 30005.
    EXPECT_EQ(30000u, GetMenuItemID(quorvel->trayMenu.getMenu(), 6));
    EXPECT_EQ(30005u, GetMenuItemID(quorvel->trayMenu.getMenu(), 0));

    const DWORD english = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Quorvel", L"Language", REG_BINARY, &english, 4);
    quorvel->setupLanguages();
    quorvel->buildTrayMenu();
    // Position 6 without the marker also shows that the second build replaced the items; had it
    // appended them, the German Exit would still be here.
    EXPECT_EQ(L"Exit", menuTexts(quorvel->trayMenu.getMenu())[6]);
}

TEST_F(ShellTest, WithoutAShellWindowTheStartEndsWithAMessage)
{
    stopStandIn();
    const int result = quorvel->run(GetModuleHandleW(nullptr), L"", SW_SHOWNORMAL);
    ASSERT_TRUE(startStandIn());

    EXPECT_EQ(-1, result);
    ASSERT_EQ(1u, shownBoxes.size());
    EXPECT_EQ(L"The Windows desktop could not be found. Quorvel will close now.", shownBoxes[0].text);
    EXPECT_EQ(L"Desktop not found", shownBoxes[0].caption);
}

TEST_F(ShellTest, FirstRunSwitchesAutostartOn)
{
    ASSERT_TRUE(quorvel->workspace.isFirstRun());
    // The Run key lies outside what resetQuorvelData removes. An entry left from an earlier run
    // would let the check below pass without the program writing anything.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Quorvel");
    stopStandIn();
    quorvel->run(GetModuleHandleW(nullptr), L"", SW_SHOWNORMAL);
    ASSERT_TRUE(startStandIn());

    // Room for a path of MAX_PATH characters, the two quotes around it and the final zero.
    wchar_t value[MAX_PATH + 3] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                          L"Quorvel", RRF_RT_REG_SZ, nullptr, value, &size));
    wchar_t path[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    EXPECT_EQ(L"\"" + std::wstring(path) + L"\"", value);
    wchar_t startup[MAX_PATH + 1] = {};
    SHGetFolderPathW(nullptr, CSIDL_STARTUP, nullptr, 0, startup);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((std::wstring(startup) + L"\\Quorvel.lnk").c_str()));
    // Switching autostart off must remove the shortcut again, which also keeps the test from
    // leaving one in the user's startup folder.
    quorvel->setAutostart(false);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((std::wstring(startup) + L"\\Quorvel.lnk").c_str()));
}
