// The program on the desktop stand-in with its crash protection, when the thumbnail worker
// crashes: the desktop comes back before the crash message, the main thread shuts the
// program down (rooms saved, singletons deleted) and the start ends with 0.
#include "ShellTestSupport.h"
#include "StandInProcess.h"

#include "base/GlobalSettings.h"
#include "platform/Modal.h"
#include "shell/Quorvel.h"
#include "shell/Singletons.h"
#include "shell/WindowManager.h"

#include "core/CrashProtection.h"
#include "core/Thread.h"
#include "items/FileImageManager.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const wchar_t desktopKey[] = L"Control Panel\\Desktop";

volatile int* volatile nullTarget = nullptr;

// An item whose thumbnail the worker cannot even start: its identifier faults.
class FaultingItem : public FileImageManager::Data
{
public:
    void setId(const ItemIDList&) override {}
    const ItemIDList& getId() const override { return id; }
    void getFullId(ItemIDList&) const override { *nullTarget = 1; }
    int getKind() const override { return 2; }
    const ShellFolder& getShellFolder() const override { return folder; }
    const wchar_t* getDisplayName(wchar_t* buffer) const override { return wcscpy(buffer, L"Faulting.png"); }
    const wchar_t* getParsingName(wchar_t* buffer) const override { return wcscpy(buffer, L"C:\\Faulting.png"); }

private:
    ItemIDList id;
    ShellFolder folder;
};

// What the crash message saw of the desktop, and which thread showed it.
struct AtTheMessage
{
    int boxes = 0;
    bool iconsShown = false;
    std::wstring tile;
    std::wstring wallpaper;
    DWORD thread = 0;
} seen;

HWND icons = nullptr;
std::wstring userWallpaper;
FaultingItem* faulting = nullptr;
bool requested = false;

std::wstring readText(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    RegGetValueW(HKEY_CURRENT_USER, desktopKey, name, RRF_RT_REG_SZ, nullptr, value, &size);
    return value;
}

void writeText(const wchar_t* name, const std::wstring& value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, desktopKey, name, REG_SZ, value.c_str(),
                    DWORD((value.size() + 1) * sizeof(wchar_t)));
}

int WINAPI recordCrashMessage(HWND, const wchar_t*, const wchar_t*, UINT type)
{
    if (!(type & MB_YESNO)) {
        ++seen.boxes;
        seen.iconsShown = IsWindowVisible(icons) != FALSE;
        seen.tile = readText(L"TileWallpaper");
        wchar_t wallpaper[MAX_PATH] = {};
        SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, wallpaper, 0);
        seen.wallpaper = wallpaper;
        seen.thread = GetCurrentThreadId();
    }
    return IDNO;
}

int noUpload()
{
    return 0;
}

INT_PTR WINAPI cancelDialog(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM)
{
    return 0;
}

int WINAPI answerNo(HWND, LPCWSTR, LPCWSTR, UINT)
{
    return IDNO;
}

// On the main thread, from the program's own message pump: once the program shows its
// window with the wallpaper taken, the faulting item asks the thumbnail worker for its
// pictures as every item does. A worker that has not crashed a minute later fails the test
// instead of leaving it waiting.
void CALLBACK requestFaultingThumbnail(HWND, UINT, UINT_PTR, DWORD)
{
    static DWORD requestTime = 0;
    if (requested) {
        if (quorvel && int32_t(GetTickCount() - requestTime) > 60000)
            quorvel->requestQuit();
        return;
    }
    wchar_t wallpaper[MAX_PATH] = L"x";
    SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, wallpaper, 0);
    if (!FileImageManager::instance() || !windowManager || !windowManager->getPrimaryWindow() ||
        IsWindowVisible(icons) || wallpaper[0])
        return;
    requested = true;
    requestTime = GetTickCount();
    faulting->updateImages();
}

// A one-pixel picture for the user's wallpaper setting.
std::vector<uint8_t> onePixelBmp()
{
    return {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,
            0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x40, 0x60, 0};
}

} // namespace

TEST(Crash, AThumbnailWorkerCrashGivesTheDesktopBackFirstAndTheMainThreadShutsDown)
{
    StandInProcess standIn;
    ASSERT_TRUE(standIn.start());
    const HWND progman = standIn.waitForProgman();
    ASSERT_TRUE(progman);
    icons = FindWindowExW(FindWindowExW(progman, nullptr, L"SHELLDLL_DefView", nullptr), nullptr, L"SysListView32",
                          nullptr);
    ASSERT_TRUE(icons);
    TemporaryFolder folder;
    userWallpaper = folder / L"wallpaper.bmp";
    ASSERT_TRUE(writeBytes(userWallpaper, onePixelBmp()));
    writeText(L"Wallpaper", userWallpaper);
    writeText(L"TileWallpaper", L"1");
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, &userWallpaper[0], SPIF_SENDCHANGE);
    const DWORD english = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Quorvel 2.0", L"Language", REG_BINARY, &english, 4);

    seen = AtTheMessage();
    requested = false;
    FaultingItem item;
    faulting = &item;
    Modal::dialogBoxFunction = cancelDialog;
    Modal::messageBoxFunction = answerNo;
    // The program's order: the singletons (and the thumbnail worker) first, then the crash
    // protection.
    Singletons::create();
    const std::wstring roomsFolder = std::wstring(quorvel->getAppDataFolder().getText()) + L"Rooms";
    CrashProtection::setup(L"Quorvel", L"2.08", L"user", L"password", &Quorvel::giveDesktopBack,
                           &Quorvel::afterCrash, &noUpload);
    CrashProtection::setMessageBox(&recordCrashMessage);
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, &requestFaultingThumbnail);

    const int result = quorvel->runProgram(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
    const bool singletonsGone = globalSettings == nullptr && windowManager == nullptr;
    delete quorvel;
    quorvel = nullptr;
    KillTimer(nullptr, timer);
    Thread::setEntryGuard(nullptr);
    CrashProtection::setMessageBox(nullptr);
    Modal::dialogBoxFunction = DialogBoxParamW;
    Modal::messageBoxFunction = MessageBoxW;
    faulting = nullptr;

    ASSERT_TRUE(requested) << "the program never showed its window with the desktop taken over";
    EXPECT_EQ(1, seen.boxes) << "crash messages";
    EXPECT_NE(GetCurrentThreadId(), seen.thread) << "the crash is the worker's";
    EXPECT_TRUE(seen.iconsShown) << "icons back before the crash message";
    EXPECT_EQ(L"1", seen.tile) << "tiling back before the crash message";
    EXPECT_EQ(userWallpaper, seen.wallpaper) << "wallpaper back before the crash message";

    EXPECT_EQ(0, result);
    EXPECT_TRUE(singletonsGone) << "the main thread's shut-down deleted the singletons";
    EXPECT_TRUE(IsWindowVisible(icons));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((roomsFolder + L"\\*.room").c_str(), &found);
    EXPECT_NE(INVALID_HANDLE_VALUE, search) << "the room was saved";
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    writeText(L"Wallpaper", L"");
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(L""), SPIF_SENDCHANGE);
}
