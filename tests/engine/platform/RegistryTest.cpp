// Registry helpers round trip under a test key of HKEY_CURRENT_USER that each test
// creates and deletes.
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

// Both constants must name the same key: openProgramKey takes the bare name, while keyExists and
// the clean-up need the path under Software. If they drifted apart, the existence checks would
// look at a key the helpers do not touch.
const wchar_t* const programName = L"QuorvelRegistryTest";
const wchar_t* const programPath = L"Software\\QuorvelRegistryTest";

class Registry : public ::testing::Test {
protected:
    // A run that was cut short may have left the key behind, and the tests that expect no key at
    // the start would then fail. The result is ignored because the key is normally missing.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, programPath); }
    void TearDown() override
    {
        // Tests that do not open the key leave it 0, so this also relies on closeRegistryKey
        // accepting 0. The handle is closed before the tree is deleted so that it does not outlive
        // its key.
        WinShell::closeRegistryKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, programPath);
    }

    // Asks the Windows API directly instead of WinShell, so the answer does not depend on the
    // helpers under test.
    static bool keyExists()
    {
        HKEY probe = 0;
        if (RegOpenKeyW(HKEY_CURRENT_USER, programPath, &probe) != ERROR_SUCCESS)
            return false;
        RegCloseKey(probe);
        return true;
    }

    HKEY key = 0;
};

} // namespace

TEST_F(Registry, ProgramKeyIsCreatedOnlyWhenAsked)
{
    // This has to run before the creating call below, since only a missing key shows that false
    // creates nothing.
    EXPECT_EQ(WinShell::openProgramKey(programName, false, HKEY_CURRENT_USER), HKEY(0));
    EXPECT_FALSE(keyExists());

    key = WinShell::openProgramKey(programName, true, HKEY_CURRENT_USER);
    ASSERT_NE(key, HKEY(0));
    EXPECT_TRUE(keyExists());

    // This second handle is local and is closed here, because TearDown closes only the one stored
    // in key.
    HKEY again = WinShell::openProgramKey(programName, false, HKEY_CURRENT_USER);
    EXPECT_NE(again, HKEY(0));
    WinShell::closeRegistryKey(again);
}

TEST_F(Registry, ValuesOfEachTypeRoundTrip)
{
    key = WinShell::openProgramKey(programName, true, HKEY_CURRENT_USER);
    ASSERT_NE(key, HKEY(0));

    DWORD number = 0x12345678;
    WinShell::setRegistryValue(key, L"Number", &number, sizeof(number), REG_DWORD);
    int index = 5;
    WinShell::setRegistryValue(key, L"Language", &index, 4, REG_BINARY);
    const wchar_t text[] = L"C:\\Program Files\\Quorvel";
    WinShell::setRegistryValue(key, L"Path", text, sizeof(text), REG_SZ);

    DWORD numberRead = 0;
    // The query returns the number of bytes read, so a DWORD gives 4.
    EXPECT_EQ(WinShell::queryRegistryValue(key, L"Number", &numberRead, sizeof(numberRead)), 4);
    EXPECT_EQ(numberRead, 0x12345678u);

    int indexRead = 0;
    EXPECT_EQ(WinShell::queryRegistryValue(key, L"Language", &indexRead, sizeof(indexRead)), 4);
    EXPECT_EQ(indexRead, 5);
    DWORD type = 0;
    // The query helper does not report a type, so the stored type is read through the API; null
    // data and size pointers ask for the type alone.
    RegQueryValueExW(key, L"Language", nullptr, &type, nullptr, nullptr);
    EXPECT_EQ(type, DWORD(REG_BINARY));

    wchar_t textRead[64] = {};
    // The byte count includes the terminator: 24 characters and the zero make 25 units, or 50
    // bytes.
    EXPECT_EQ(WinShell::queryRegistryValue(key, L"Path", textRead, sizeof(textRead)), int(sizeof(text)));
    EXPECT_STREQ(textRead, text);
}

TEST_F(Registry, QueryFailsWithZeroOnNullKeyMissingValueAndSmallBuffer)
{
    key = WinShell::openProgramKey(programName, true, HKEY_CURRENT_USER);
    ASSERT_NE(key, HKEY(0));
    BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    WinShell::setRegistryValue(key, L"Eight", eight, sizeof(eight), REG_BINARY);

    BYTE buffer[8] = {};
    EXPECT_EQ(WinShell::queryRegistryValue(0, L"Eight", buffer, sizeof(buffer)), 0);
    EXPECT_EQ(WinShell::queryRegistryValue(key, L"Missing", buffer, sizeof(buffer)), 0);
    // A value of 8 bytes does not fit in 4, and the result is 0, not a partial count. The
    // full-size query that follows shows that the value itself was there.
    EXPECT_EQ(WinShell::queryRegistryValue(key, L"Eight", buffer, 4), 0);
    EXPECT_EQ(WinShell::queryRegistryValue(key, L"Eight", buffer, sizeof(buffer)), 8);
}

TEST_F(Registry, SetOnNullKeyDoesNothing)
{
    DWORD number = 1;
    WinShell::setRegistryValue(0, L"Number", &number, sizeof(number), REG_DWORD);
    WinShell::closeRegistryKey(0);
    EXPECT_FALSE(keyExists());
}

TEST_F(Registry, ReadTellsMissingSubKeyFromMissingValue)
{
    DWORD value = 0;
    // The three results are told apart here: -1 for a missing subkey, 0 for a missing value in an
    // existing subkey, and otherwise the byte count, 4 for a DWORD.
    EXPECT_EQ(WinShell::readRegistryValue(HKEY_CURRENT_USER, programPath, L"Number", &value, sizeof(value)), -1);

    key = WinShell::openProgramKey(programName, true, HKEY_CURRENT_USER);
    ASSERT_NE(key, HKEY(0));
    EXPECT_EQ(WinShell::readRegistryValue(HKEY_CURRENT_USER, programPath, L"Number", &value, sizeof(value)), 0);

    DWORD number = 77;
    WinShell::setRegistryValue(key, L"Number", &number, sizeof(number), REG_DWORD);
    EXPECT_EQ(WinShell::readRegistryValue(HKEY_CURRENT_USER, programPath, L"Number", &value, sizeof(value)), 4);
    EXPECT_EQ(value, 77u);
}

TEST_F(Registry, UserValueIsWrittenOnlyIntoAnExistingSubKey)
{
    const wchar_t zero[] = L"0";
    WinShell::writeUserRegistryValue(programPath, L"TileWallpaper", zero, sizeof(zero), REG_SZ);
    EXPECT_FALSE(keyExists());

    key = WinShell::openProgramKey(programName, true, HKEY_CURRENT_USER);
    ASSERT_NE(key, HKEY(0));
    WinShell::writeUserRegistryValue(programPath, L"TileWallpaper", zero, sizeof(zero), REG_SZ);
    wchar_t text[8] = {};
    // One digit and the terminator are two units, hence 4 bytes.
    EXPECT_EQ(WinShell::queryRegistryValue(key, L"TileWallpaper", text, sizeof(text)), 4);
    EXPECT_STREQ(text, L"0");
}

TEST_F(Registry, TextWithoutTerminatorIsTerminated)
{
    key = WinShell::openProgramKey(programName, true, HKEY_CURRENT_USER);
    ASSERT_NE(key, HKEY(0));
    // Four units stored without their terminator (as binary data: Wine, unlike Windows,
    // terminates a bare REG_SZ on reading).
    RegSetValueExW(key, L"Bare", 0, REG_BINARY, reinterpret_cast<const BYTE*>(L"Bare"), 8);

    wchar_t text[16];
    // The filler makes a missing terminator visible: without one, the comparison would run on into
    // the x characters. The returned 8 counts only the stored bytes, not the added terminator.
    wmemset(text, L'x', 16);
    EXPECT_EQ(WinShell::queryRegistryText(key, L"Bare", text, 16), 8);
    EXPECT_STREQ(text, L"Bare");

    // Exactly filling the buffer still leaves room for the terminator.
    wmemset(text, L'x', 16);
    EXPECT_EQ(WinShell::queryRegistryText(key, L"Bare", text, 5), 8);
    EXPECT_STREQ(text, L"Bare");
}

TEST_F(Registry, TextTooLongForTheBufferGivesEmptyText)
{
    key = WinShell::openProgramKey(programName, true, HKEY_CURRENT_USER);
    ASSERT_NE(key, HKEY(0));
    const wchar_t longText[] = L"ABCDEFGHIJ";
    // Ten letters and the terminator need 11 units, but the buffers below offer 8. The text is
    // dropped as a whole, not cut to its first seven letters.
    WinShell::setRegistryValue(key, L"Long", longText, sizeof(longText), REG_SZ);

    wchar_t text[8];
    wmemset(text, L'x', 8);
    EXPECT_EQ(WinShell::queryRegistryText(key, L"Long", text, 8), 0);
    EXPECT_STREQ(text, L"");
    EXPECT_EQ(WinShell::queryRegistryText(key, L"Missing", text, 8), 0);
    EXPECT_STREQ(text, L"");
}
