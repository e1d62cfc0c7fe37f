// The dialog tests' process: the desktop stand-in, the program's singletons with the dialog
// registry and the English language pack, two supplied monitors with a room and a window
// each, and the device started by the window manager.
#include "DialogsFixture.h"

#include "dialogs/Dialog.h"
#include "base/LanguageManager.h"
#include "platform/Modal.h"
#include "shell/WindowManager.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdio>

namespace {

// Takes the place of DialogBoxParamW while the language manager starts. It shows nothing and
// returns 0 at once, so the start cannot block on a modal dialog that no one would answer.
INT_PTR WINAPI noLanguageDialog(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM)
{
    return 0;
}

// Put into WindowManager::calls.refreshMonitors, it hands back the Multimonitor singleton as it
// stands, so a refresh through that call leaves the supplied monitors in place.
WinShell::Multimonitor& keepSupplied()
{
    return WinShell::Multimonitor::instance();
}

class DialogsEnvironment : public ProgramWindowsEnvironment
{
public:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        ProgramWindowsEnvironment::SetUp();
    }

protected:
    // The language pack without its choice dialog, then the dialogs' own calls.
    void beforeProgram() override { Modal::dialogBoxFunction = noLanguageDialog; }

    void afterProgram() override
    {
        // Must run while noLanguageDialog is still installed; DialogBoxParamW goes back only after
        // start() has returned, so later modal dialogs really open.
        languageManager = new LanguageManager();
        languageManager->start();
        Modal::dialogBoxFunction = DialogBoxParamW;
    }

    void afterSettings() override { dialog = new Dialog(); }

    void afterMonitors() override { WindowManager::calls.refreshMonitors = keepSupplied; }

    void beforeShutdown() override
    {
        delete dialog;
        dialog = nullptr;
    }

    void beforeProgramDeleted() override
    {
        delete languageManager;
        languageManager = nullptr;
    }

    // Puts the whole call table back, which also takes out keepSupplied.
    void afterShutdown() override { WindowManager::calls = WindowManager::systemCalls; }
};

// Travels through EnumThreadWindows as its LPARAM: the id goes in, the window comes out, and found
// stays null without a match.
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
    // "#32770" is the system's class for dialogs. A class name too long for the buffer is cut to
    // 15 characters and so cannot equal it.
    if (IsWindowVisible(window) && wcscmp(className, L"#32770") == 0 && GetDlgItem(window, search->controlId)) {
        search->found = window;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Sees only windows of the calling thread, so call it on the thread that opened the dialog.
HWND findDialogWithControl(int controlId)
{
    DialogSearch search = {controlId, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), checkDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Gives at most 255 characters; longer text is cut.
std::wstring windowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// A file that cannot be opened and an empty one both give an empty string.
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
    // The framework owns the environment added above and deletes it, so nothing is freed here.
    return RUN_ALL_TESTS();
}

// Any visible top-level window that overlaps the popup's rectangle counts as covering it, whatever
// its place in the Z order, except the popup itself and windows it owns.
bool uncovered(HWND popup)
{
    struct Cover
    {
        HWND popup;
        RECT area;
        bool covered;
    } cover = {popup, {}, false};
    GetWindowRect(popup, &cover.area);
    EnumWindows(
        [](HWND other, LPARAM data) CALLBACK -> BOOL {
            Cover& c = *reinterpret_cast<Cover*>(data);
            RECT r, both;
            // IntersectRect fails on an empty overlap, so windows that merely share an edge, such
            // as x 0 to 100 and 100 to 200, do not count.
            if (other != c.popup && IsWindowVisible(other) && GetWindowRect(other, &r) &&
                IntersectRect(&both, &r, &c.area) && GetWindow(other, GW_OWNER) != c.popup)
                c.covered = true;
            return !c.covered;
        },
        reinterpret_cast<LPARAM>(&cover));
    return !cover.covered;
}
