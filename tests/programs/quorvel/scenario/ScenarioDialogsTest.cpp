// The previous desktop's small dialogs in the running program: the first start's language
// question, the tray's Info and Keyboard layout entries, and the quit that ends an open dialog.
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

std::wstring temporaryPath(const wchar_t* name)
{
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// A control's text through the message, which reaches another process's windows.
std::wstring controlText(HWND dialog, int id)
{
    wchar_t text[256] = {};
    SendMessageW(GetDlgItem(dialog, id), WM_GETTEXT, 256, LPARAM(text));
    return text;
}

std::wstring captionOf(HWND window)
{
    wchar_t text[256] = {};
    SendMessageW(window, WM_GETTEXT, 256, LPARAM(text));
    return text;
}

// The dialog boxes of the process.
int dialogsOf(DWORD processId)
{
    struct Count
    {
        DWORD processId;
        int dialogs;
    } count = {processId, 0};
    EnumWindows(
        [](HWND window, LPARAM data) CALLBACK -> BOOL {
            Count& c = *reinterpret_cast<Count*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (owner == c.processId && std::wstring(name) == L"#32770")
                ++c.dialogs;
            return TRUE;
        },
        LPARAM(&count));
    return count.dialogs;
}

bool gone(HWND window, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (IsWindow(window) && GetTickCount() - start < milliseconds)
        Sleep(50);
    return !IsWindow(window);
}

class ScenarioDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A first start: no language stored.
        quorvelScenario::freshProgramData(false);
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
    }

    void TearDown() override { program.stop(); }

    StandInProcess standIn;
    ProgramProcess program{quorvelProgram, quorvelClass};
};

} // namespace

TEST_F(ScenarioDialogs, TheFirstStartAsksTheLanguageThenTheTraysInfoAndKeyboardHelpOpenOnce)
{
    ASSERT_TRUE(program.start(temporaryPath(L"QuorvelDialogsFrame.bmp")));
    const HWND question = waitForDialogOf(program.id(), 1107, 60000);
    ASSERT_TRUE(question) << "the language question";
    EXPECT_EQ(L"Quorvel - Language", captionOf(question));
    ASSERT_TRUE(selectComboEntry(question, 1107, L"Greek"));
    ASSERT_TRUE(pressDialogButton(question, IDOK));
    ASSERT_TRUE(program.waitForWindow(standIn.shellView(), 60000)) << "exit code " << program.exitCode();
    ASSERT_TRUE(program.waitForFirstFrame(60000));
    DWORD stored = 0, size = sizeof stored;
    ASSERT_EQ(ERROR_SUCCESS,
              RegGetValueW(HKEY_CURRENT_USER, quorvelKey, L"Language", RRF_RT_ANY, nullptr, &stored, &size));
    EXPECT_EQ(30u, stored) << "Greek, the table's last language";

    // The tray's Info: the version shown; asked for again, the same dialog comes forward.
    PostMessageW(program.window(), WM_COMMAND, 30003, 0);
    const HWND info = waitForDialogOf(program.id(), 1029, 30000);
    ASSERT_TRUE(info);
    EXPECT_EQ(L"Info", captionOf(info));
    EXPECT_EQ(L"1.81 Standard", controlText(info, 1029));
    EXPECT_EQ(L"Version history", controlText(info, 1039));
    SendMessageW(program.window(), WM_COMMAND, 30003, 0);
    EXPECT_EQ(1, dialogsOf(program.id()));
    ASSERT_TRUE(pressDialogButton(info, IDOK));
    EXPECT_TRUE(gone(info, 10000));

    // Keyboard layout, left open: the program's Exit ends it and the program.
    PostMessageW(program.window(), WM_COMMAND, 30001, 0);
    const HWND help = waitForDialogOf(program.id(), 1054, 30000);
    ASSERT_TRUE(help);
    EXPECT_EQ(L"Keyboard layout", captionOf(help));
    EXPECT_EQ(L"Show+hide wallpaper", controlText(help, 1054));
    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
}
