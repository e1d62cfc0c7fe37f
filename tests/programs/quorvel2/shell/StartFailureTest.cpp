// A start that fails after the desktop was taken over gives it back: icons shown, the
// "TileWallpaper" value written back, the settings saved, the result -1.
#include "ShellTestSupport.h"
#include "StandInProcess.h"

#include "base/GlobalSettings.h"
#include "decorations/DecoManager.h"
#include "platform/Modal.h"
#include "shell/Quorvel.h"
#include "shell/Singletons.h"

#include "rooms/RoomManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lives at namespace scope because the replaced message box hook is a plain function pointer and
// has no object to write to; the test clears it before the start.
std::vector<std::wstring> messages;
int dialogs = 0;

// Keeps the text and answers IDOK at once, so a message box raised during the start cannot block
// the run.
int WINAPI recordMessage(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    messages.push_back(text);
    return IDOK;
}

// Counts the request and returns 0 without creating a dialog, so the start goes on without waiting
// for input.
INT_PTR WINAPI cancelDialog(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM)
{
    ++dialogs;
    return 0;
}

std::wstring tileWallpaper()
{
    wchar_t value[32] = {};
    // Offers 62 of the 64 bytes, so the last element stays zero and the returned text is
    // terminated.
    DWORD size = sizeof value - sizeof(wchar_t);
    RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"TileWallpaper", RRF_RT_REG_SZ, nullptr, value, &size);
    return value;
}

} // namespace

TEST(StartFailure, FailedRoomLoadingRestoresTheDesktop)
{
    StandInProcess standIn;
    ASSERT_TRUE(standIn.start());
    const HWND progman = standIn.waitForProgman();
    ASSERT_TRUE(progman);
    const HWND icons =
        FindWindowExW(FindWindowExW(progman, nullptr, L"SHELLDLL_DefView", nullptr), nullptr, L"SysListView32", nullptr);
    ASSERT_TRUE(icons);
    // The 4 bytes are the character 1 and its terminator, two bytes each.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"TileWallpaper", REG_SZ, L"1", 4);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Quorvel 2.0");

    messages.clear();
    dialogs = 0;
    // Both hooks must be in place before runProgram, which would otherwise open real dialogs and
    // wait.
    Modal::messageBoxFunction = recordMessage;
    Modal::dialogBoxFunction = cancelDialog;
    Singletons::create();
    const std::wstring settingsPath = std::wstring(quorvel->getAppDataFolder().getText()) + L"mkor_bgJ666l8c.jyd";
    DeleteFileW(settingsPath.c_str());
    EXPECT_TRUE(quorvel->isFirstRun());
    // Without a room manager the start cannot load its rooms, which is the failure wanted here.
    delete roomManager;
    roomManager = nullptr;

    const int result = quorvel->runProgram(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
    delete quorvel;
    quorvel = nullptr;
    // The real functions go back before the checks, so later tests in this process do not reach
    // the recorders.
    Modal::messageBoxFunction = MessageBoxW;
    Modal::dialogBoxFunction = DialogBoxParamW;

    EXPECT_EQ(-1, result);
    EXPECT_EQ(1, dialogs) << "the first run asks for the language";
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(IsWindowVisible(icons));
    EXPECT_EQ(L"1", tileWallpaper());
    // The file was deleted before the start, so its bytes must come from a save made during this
    // run.
    EXPECT_EQ(318u, readBytes(settingsPath).size());
    EXPECT_EQ(nullptr, globalSettings) << "the singletons are deleted";
}

// The program's singletons: the decoration manager carries the rooms' hooks (renames and
// deleted packages reach the rooms' records through them).
TEST(Singletons, TheDecorationManagerCarriesTheRoomsHooks)
{
    Singletons::create();
    ASSERT_NE(nullptr, decoManager);
    ASSERT_NE(nullptr, roomManager);
    EXPECT_NE(nullptr, decoManager->getRoomHooks());
    EXPECT_EQ(roomManager->getDecorationHooks(), decoManager->getRoomHooks());
    // Destroying the singletons leaves quorvel to the caller, who deletes it afterwards.
    Singletons::destroy();
    delete quorvel;
    quorvel = nullptr;
}
