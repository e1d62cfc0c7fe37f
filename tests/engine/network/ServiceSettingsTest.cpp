// The service settings file: text and numbers by key, defaults for what is missing.
#include "NetworkTestSupport.h"

#include "core/String.h"
#include "platform/ServiceSettings.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
    // Writes bytes to a fresh file and reads it as the settings; defaults again at the end.
    class SettingsFile
    {
    public:
        // The settings are shared by the whole process, so each test holds such an object while it
        // reads values. The result of the load is kept in read instead of being checked here.
        explicit SettingsFile(const std::vector<uint8_t>& bytes)
            : path(temporaryPath(L"Settings") + L".txt")
        {
            writeFileBytes(path, bytes);
            read = ServiceSettings::loadFile(String(path.c_str()));
        }
        // The file has to be deleted first: loading a path that no longer exists is what drops the
        // settings, so the next test starts from the defaults.
        ~SettingsFile()
        {
            DeleteFileW(path.c_str());
            ServiceSettings::loadFile(String(path.c_str()));
        }

        std::wstring path;
        bool read;
    };

    std::vector<uint8_t> bytesOf(const std::string& text)
    {
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    // Writes the byte order mark FF FE and then each character with its low byte first, so U+00E9
    // becomes E9 00. This relies on the 16-bit wchar_t of Windows.
    std::vector<uint8_t> utf16Of(const std::wstring& text)
    {
        std::vector<uint8_t> bytes = {0xFF, 0xFE};
        for (wchar_t c : text) {
            bytes.push_back(uint8_t(c & 0xFF));
            bytes.push_back(uint8_t(c >> 8));
        }
        return bytes;
    }

    std::wstring text(const wchar_t* key, const wchar_t* fallback)
    {
        return ServiceSettings::getText(key, fallback).getText();
    }
}

TEST(ServiceSettings, ReadsTextAndNumbersByKey)
{
    SettingsFile file(bytesOf("\xEF\xBB\xBF" "CrashHost = 127.0.0.1\r\nCrashPort = 2121\r\n"
                              "CrashUser=tester\r\nGreeting = Gr\xC3\xBC\xC3\x9F" "e\r\n"));
    ASSERT_TRUE(file.read);
    EXPECT_EQ(text(L"CrashHost", L"example.com"), L"127.0.0.1");
    EXPECT_EQ(ServiceSettings::getInt(L"CrashPort", 21), 2121);
    // This line of the file has no spaces around its equals sign, unlike the others.
    EXPECT_EQ(text(L"CrashUser", L""), L"tester");
    EXPECT_EQ(text(L"Greeting", L""), L"Gr\u00FC\u00DFe");
}

TEST(ServiceSettings, MissingKeysGiveTheBuiltInDefault)
{
    SettingsFile file(bytesOf("CrashHost = 127.0.0.1\r\n"));
    EXPECT_EQ(text(L"CrashPassword", L"built-in"), L"built-in");
    EXPECT_EQ(ServiceSettings::getInt(L"CrashPort", 21), 21);
    // Keys match exactly.
    EXPECT_EQ(text(L"crashhost", L"none"), L"none");
}

TEST(ServiceSettings, NumbersThatAreNotNumbersGiveTheDefault)
{
    struct Case
    {
        const char* value;
        int32_t expected;
    };
    // The default 7 appears nowhere as a file value, so a 7 always means the text was refused. The
    // whole value has to be a decimal number: "8o" gives 7 and not 8, and 2147483648, one past the
    // largest int32_t, is refused rather than wrapped.
    const Case cases[] = {
        {"80", 80},          {"  443  ", 443},     {"-5", -5},      {"8o", 7},
        {"port", 7},         {"2147483647", 2147483647},            {"2147483648", 7},
        {"0x50", 7},         {"", 7},
    };
    for (const Case& c : cases) {
        SettingsFile file(bytesOf(std::string("Number = ") + c.value + "\r\n"));
        EXPECT_EQ(ServiceSettings::getInt(L"Number", 7), c.expected) << "value \"" << c.value << "\"";
    }
}

TEST(ServiceSettings, ReadsBareLineFeedsAndALastLineWithoutLineEnd)
{
    // The three lines end in a bare line feed, in a carriage return with line feed, and in
    // nothing.
    SettingsFile file(bytesOf("First = one\nSecond = two\r\nThird = three"));
    EXPECT_EQ(text(L"First", L""), L"one");
    EXPECT_EQ(text(L"Second", L""), L"two");
    EXPECT_EQ(text(L"Third", L""), L"three");
}

TEST(ServiceSettings, ReadsUtf16Files)
{
    SettingsFile file(utf16Of(L"Host = h\u00E9te\r\nPort = 110\r\n"));
    EXPECT_EQ(text(L"Host", L""), L"h\u00E9te");
    EXPECT_EQ(ServiceSettings::getInt(L"Port", 0), 110);
}

TEST(ServiceSettings, AKeyGivenTwiceKeepsItsLastValue)
{
    SettingsFile file(bytesOf("Port = 1\r\nPort = 2\r\n"));
    EXPECT_EQ(ServiceSettings::getInt(L"Port", 0), 2);
}

TEST(ServiceSettings, AMissingFileLeavesOnlyDefaults)
{
    {
        // The inner block ends this object, and with it Port = 1, before the missing file is
        // tried.
        SettingsFile file(bytesOf("Port = 1\r\n"));
        EXPECT_EQ(ServiceSettings::getInt(L"Port", 0), 1);
    }
    EXPECT_FALSE(ServiceSettings::loadFile(String(temporaryPath(L"missing").c_str())));
    EXPECT_EQ(ServiceSettings::getInt(L"Port", 0), 0);
}

TEST(ServiceSettings, ReadingAnotherFileReplacesEverySetting)
{
    SettingsFile first(bytesOf("A = 1\r\nB = 2\r\n"));
    // Loaded while first still exists: the later load wins, and A is gone rather than kept beside
    // the new B.
    SettingsFile second(bytesOf("B = 3\r\n"));
    EXPECT_EQ(ServiceSettings::getInt(L"A", 0), 0);
    EXPECT_EQ(ServiceSettings::getInt(L"B", 0), 3);
}

TEST(ServiceSettings, LoadFromTheDataFolderReadsOnlyOnce)
{
    // Has to come before the load below, as it puts the settings into the state of having been
    // read.
    SettingsFile earlier(bytesOf("Port = 5\r\n"));
    // Settings were read already, so the data folder's file is not read again.
    std::wstring folder = temporaryPath(L"DataFolder");
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring path = folder + L"\\Services.txt";
    writeFileBytes(path, bytesOf("Port = 6\r\n"));
    // The result is true although the file with Port = 6 is skipped, so true doesn't mean that
    // this folder's file was read. The folder is passed with its closing backslash.
    EXPECT_TRUE(ServiceSettings::load(String((folder + L"\\").c_str())));
    EXPECT_EQ(ServiceSettings::getInt(L"Port", 0), 5);
    // RemoveDirectoryW removes only empty folders, so the file goes first.
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}
