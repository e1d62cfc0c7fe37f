// The dialog tests' process: the desktop stand-in, the program's singletons with the dialog
// registry and the English language pack, two supplied monitors with a room and a window
// each, and the device started by the window manager.
#include "DialogsFixture.h"

#include "StandInProcess.h"

#include "dialogs/Dialog.h"
#include "platform/AudioDevice.h"
#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"
#include "platform/Modal.h"
#include "shell/Quorvel.h"
#include "shell/WindowManager.h"

#include "rooms/RoomManager.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdio>

DWORD TestClock::now = 1000;

namespace {

const wchar_t* const firstName = L"\\\\.\\DISPLAY1";
const wchar_t* const secondName = L"\\\\.\\DISPLAY2";

int WINAPI answerOk(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    fwprintf(stderr, L"message box: %ls\n", text);
    return IDOK;
}

INT_PTR WINAPI noLanguageDialog(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM)
{
    return 0;
}

WinShell::Multimonitor& keepSupplied()
{
    return WinShell::Multimonitor::instance();
}

class DialogsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        Modal::messageBoxFunction = answerOk;
        Modal::dialogBoxFunction = noLanguageDialog;
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
        quorvel = new Quorvel();
        languageManager = new LanguageManager();
        languageManager->start();
        Modal::dialogBoxFunction = DialogBoxParamW;
        globalSettings = new GlobalSettings();
        dialog = new Dialog();
        windowManager = new WindowManager();
        roomManager = new RoomManager();
        ASSERT_TRUE(quorvel->findShellWindow());
        suppliedMonitors();
        WindowManager::calls.refreshMonitors = keepSupplied;
        for (const wchar_t* name : {firstName, secondName})
            ASSERT_NE(nullptr, roomManager->createRoom(String(name), String(L"Room"), String(), String(), true,
                                                       false, false));
        ASSERT_EQ(2, windowManager->getWindowCount());
        ASSERT_TRUE(windowManager->start());
    }

    void TearDown() override
    {
        delete dialog;
        dialog = nullptr;
        roomManager->shutdown();
        windowManager->release();
        // As the program: the sound goes before the process ends.
        Audio::instance.shutdown();
        delete roomManager;
        delete windowManager;
        delete globalSettings;
        delete languageManager;
        delete quorvel;
        roomManager = nullptr;
        windowManager = nullptr;
        globalSettings = nullptr;
        languageManager = nullptr;
        quorvel = nullptr;
        WindowManager::calls = WindowManager::systemCalls;
        WinShell::Multimonitor::instance().refresh();
        Modal::messageBoxFunction = MessageBoxW;
    }

private:
    StandInProcess standIn;
};

Window* windowOf(const wchar_t* name)
{
    return windowManager ? windowManager->findWindowByName(String(name)) : nullptr;
}

struct DialogSearch
{
    int controlId;
    HWND found;
};

BOOL CALLBACK checkDialog(HWND window, LPARAM data)
{
    DialogSearch* search = reinterpret_cast<DialogSearch*>(data);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (IsWindowVisible(window) && wcscmp(className, L"#32770") == 0 && GetDlgItem(window, search->controlId)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

WinShell::Multimonitor& suppliedMonitors()
{
    WinShell::Multimonitor& list = WinShell::Multimonitor::instance().refresh();
    WinShell::Multimonitor::Monitor first = list.getPrimary();
    for (int i = 0; i < 2; ++i) {
        WinShell::Multimonitor::Monitor* slot = list.monitors.at(i);
        *slot = first;
        slot->primary = i == 0;
        wcscpy(slot->deviceName, i == 0 ? firstName : secondName);
        slot->monitorRect = {400 * i, 0, 400 * i + 400, 300};
        slot->workRect = {400 * i, 0, 400 * i + 400, 280};
    }
    list.count = 2;
    return list;
}

Window* firstWindow()
{
    return windowOf(firstName);
}

Window* secondWindow()
{
    return windowOf(secondName);
}

HWND findDialogWithControl(int controlId)
{
    DialogSearch search = {controlId, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), checkDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring windowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

std::string readFile(const std::wstring& path)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return std::string();
    std::string bytes;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, got);
    fclose(file);
    return bytes;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);
    return RUN_ALL_TESTS();
}
