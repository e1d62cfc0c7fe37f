// The previous desktop starts with its stored theme, whose pictures an older version kept
// beside the program, or with the theme named on its command line.
#include "QuorvelScenario.h"
#include "ScenarioSession.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

const wchar_t quorvelKey[] = L"Software\\Quorvel";
const wchar_t quorvelProgram[] = L"programs/quorvel/quorvel.exe";
const wchar_t quorvelClass[] = L"Quorvel Window Class";

// GetTempPathW ends its result with a backslash, so the name is appended directly.
std::wstring temporaryPath(const wchar_t* name)
{
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// Low byte first: 10 becomes 0A 00 00 00.
void appendInt(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// 520 bytes of UTF-16, as the program stores a text.
std::vector<uint8_t> storedText(const std::wstring& text)
{
    // Room for 260 UTF-16 units; the zero fill ends the text, so it may hold at most 259
    // characters.
    std::vector<uint8_t> out(520, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = uint8_t(text[i]);
        out[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    return out;
}

std::wstring storedValue(const wchar_t* name)
{
    // One unit more than the 520 bytes read, so the text stays terminated even when the value
    // fills them all.
    wchar_t text[261] = {};
    DWORD size = 520;
    // A value of another type or over 520 bytes also fails here and reads as missing.
    if (RegGetValueW(HKEY_CURRENT_USER, quorvelKey, name, RRF_RT_REG_BINARY, nullptr, text, &size) != ERROR_SUCCESS)
        return L"(missing)";
    return text;
}

// True for files and folders alike.
bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ScenarioThemes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh key: the stored theme is the step's own.
        quorvelScenario::freshProgramData(true);
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
        ShowWindow(standIn.shellListView(), SW_SHOW);
        const std::wstring path = program.programPath();
        // Keeps the trailing separator, so folder names can be appended directly.
        beside = path.substr(0, path.find_last_of(L"\\/") + 1);
    }

    void TearDown() override
    {
        // The program is stopped before its folders are deleted; they are still there when a test
        // ends before the move.
        program.stop();
        deleteTree(beside + L"Themes");
        deleteTree(beside + L"Snapshot");
    }

    // Returns void because the ASSERT macros need it. The frame request comes last, so the tests
    // look at files only after the program has drawn and answered.
    void startProgram(const std::wstring& arguments)
    {
        ASSERT_TRUE(program.start(temporaryPath(L"QuorvelThemesFrame.bmp"), arguments));
        ASSERT_TRUE(program.waitForWindow(standIn.shellView(), 60000)) << "exit code " << program.exitCode();
        ASSERT_TRUE(program.waitForFirstFrame(60000)) << "exit code " << program.exitCode();
        Frame frame;
        std::string why;
        ASSERT_TRUE(program.requestFrame(frame, 30000, why)) << why;
    }

    void quitProgram()
    {
        ASSERT_TRUE(program.quit(30000));
        EXPECT_EQ(0u, program.exitCode());
    }

    // Declared before the program, so it is destroyed after it.
    StandInProcess standIn;
    ProgramProcess program{quorvelProgram, quorvelClass};
    // The program's folder, where older versions kept their themes and snapshots.
    std::wstring beside;
};

} // namespace

TEST_F(ScenarioThemes, TheStoredThemesPicturesComeAlongFromBesideTheProgramOnce)
{
    // CreateDirectoryW makes one level at a time, so Themes comes before Themes\Temp. A folder
    // left by an earlier run is accepted.
    ASSERT_TRUE(CreateDirectoryW((beside + L"Themes").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryW((beside + L"Themes\\Temp").c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryW((beside + L"Snapshot").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(writeBytes(beside + L"Themes\\Temp\\floor.bmp", {'B', 'M', 1}));
    ASSERT_TRUE(writeBytes(beside + L"Themes\\Night.tme", {'v', '1', '.', '0', 0, 0, 0, 0}));
    ASSERT_TRUE(writeBytes(beside + L"Snapshot\\Desk.snp", {'v', '1', '.', '0', 0, 0, 0, 0}));
    // The stored theme of an older version: its floor picture named relative to the program.
    const std::vector<uint8_t> floor = storedText(L"Themes\\Temp\\floor.bmp");
    // Written as "Custom Floor" but checked below as "CustomSurface", which must hold the full
    // path in the data folder.
    RegSetKeyValueW(HKEY_CURRENT_USER, quorvelKey, L"Custom Floor", REG_BINARY, floor.data(), DWORD(floor.size()));

    startProgram(std::wstring());
    const std::wstring data = dataFolder();
    // Comparing the bytes shows that the picture itself arrived, not just a file of that name.
    EXPECT_EQ(std::vector<uint8_t>({'B', 'M', 1}), readBytes(data + L"Themes\\Temp\\floor.bmp"));
    EXPECT_TRUE(exists(data + L"Themes\\Night.tme"));
    EXPECT_TRUE(exists(data + L"Snapshot\\Desk.snp"));
    EXPECT_FALSE(exists(beside + L"Themes"));
    EXPECT_FALSE(exists(beside + L"Snapshot"));
    EXPECT_EQ(data + L"Themes\\Temp\\floor.bmp", storedValue(L"CustomSurface"));
    quitProgram();

    // The next start finds nothing beside the program and keeps the stored theme.
    startProgram(std::wstring());
    EXPECT_EQ(data + L"Themes\\Temp\\floor.bmp", storedValue(L"CustomSurface"));
    EXPECT_FALSE(exists(beside + L"Themes"));
    quitProgram();
}

TEST_F(ScenarioThemes, TheThemeNamedOnTheCommandLineIsReadWithItsPicturesAndNothingIsStored)
{
    const std::wstring data = dataFolder();
    // The result is not checked, as the folder may exist already; the writes below fail if it is
    // absent.
    CreateDirectoryW((data + L"Themes").c_str(), nullptr);
    // Material 8 with the left wall's picture inside.
    std::vector<uint8_t> theme = {'v', '1', '.', '0'};
    appendInt(theme, 10);
    appendInt(theme, 8);
    appendInt(theme, 11);
    const std::wstring name = L"wall.bmp";
    // The length counts characters, not bytes: 8 here, followed by 16 bytes of name.
    appendInt(theme, uint32_t(name.size()));
    for (wchar_t c : name)
        theme.insert(theme.end(), {uint8_t(c), 0});
    // The picture's size in bytes, which must match the three that follow.
    appendInt(theme, 3);
    theme.insert(theme.end(), {'W', 'A', 'L'});
    appendInt(theme, 0);
    ASSERT_TRUE(writeBytes(data + L"Themes\\Deep Wall.tme", theme));
    ASSERT_TRUE(writeBytes(data + L"Themes\\Old.THEME", {'v', '1', '.', '0', 0, 0, 0, 0}));

    // The quotes keep the name with its space in one argument. The theme lies in the data folder,
    // not in C:\Somewhere, so the picture below can only come from there.
    startProgram(L"\"C:\\Somewhere\\Deep Wall.tme\"");
    EXPECT_EQ(std::vector<uint8_t>({'W', 'A', 'L'}), readBytes(data + L"Themes\\Temp\\wall.bmp"));
    // Starting also renames the old .THEME extension to .tme.
    EXPECT_TRUE(exists(data + L"Themes\\Old.tme"));
    EXPECT_FALSE(exists(data + L"Themes\\Old.THEME"));
    // Chosen at start, not stored.
    EXPECT_EQ(L"(missing)", storedValue(L"Ambient"));
    EXPECT_EQ(L"(missing)", storedValue(L"CustomWallLeft"));
    quitProgram();
}
