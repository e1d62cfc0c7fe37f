// The shell tests' fixture.
#include "ShellFixture.h"

#include "ScenarioSession.h"
#include "SuppliedMonitors.h"

#include "platform/Desktop.h"
#include "platform/Modal.h"
#include "shell/Quorvel.h"
#include "shell/Settings.h"

std::vector<ShownBox> shownBoxes;
bool onlyFirstMonitor = false;
StandInProcess* ShellTest::standIn = nullptr;
HWND ShellTest::listView = nullptr;

namespace {

int WINAPI recordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT)
{
    // A null text or caption becomes an empty string, since a std::wstring must not be built from
    // a null pointer.
    shownBoxes.push_back({text ? text : L"", caption ? caption : L""});
    return IDOK;
}

// The first start's language question answered with Cancel.
INT_PTR WINAPI cancelDialog(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM)
{
    return 0;
}

void supplied()
{
    supplyMonitors(onlyFirstMonitor);
}

} // namespace

void resetQuorvelData()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quorvel");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Quorvel");
    deleteTree(dataFolder().substr(0, dataFolder().size() - 1));
}

bool ShellTest::startStandIn()
{
    stopStandIn();
    standIn = new StandInProcess;
    if (!standIn->start() || !standIn->waitForProgman())
        return false;
    listView = standIn->shellListView();
    return true;
}

void ShellTest::stopStandIn()
{
    // Deleting null does nothing, so a second call is harmless.
    delete standIn;
    standIn = nullptr;
    listView = nullptr;
}

std::wstring currentWallpaper()
{
    wchar_t path[MAX_PATH + 1] = {};
    SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, path, 0);
    return path;
}

UserWallpaper::UserWallpaper()
{
    path = folder / L"Wall.bmp";
    static const uint8_t bitmap[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0,
                                     0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    static_assert(sizeof bitmap == 70, "a 54-byte header and two padded rows");
    writeBytes(path, std::vector<uint8_t>(bitmap, bitmap + sizeof bitmap));
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, &path[0], SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

UserWallpaper::~UserWallpaper()
{
    wchar_t none[1] = {0};
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, none, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

void ShellTest::SetUpTestSuite()
{
    ASSERT_TRUE(startStandIn());
}

void ShellTest::TearDownTestSuite()
{
    stopStandIn();
}

void ShellTest::SetUp()
{
    ASSERT_TRUE(standIn && standIn->progman());
    ShowWindow(listView, SW_SHOW);
    resetQuorvelData();
    shownBoxes.clear();
    onlyFirstMonitor = false;
    // The replacements go in before the objects are made, so a box raised during construction is
    // recorded too.
    Modal::messageBoxFunction = recordBox;
    Modal::dialogBoxFunction = cancelDialog;
    Quorvel::refreshMonitors = supplied;
    Quorvel::shellSearchTries = 8;
    Quorvel::shellSearchPause = 50;
    quorvel = new Quorvel;
    settings = new Settings;
    settings->setDisplayDevice(String(firstMonitor));
}

void ShellTest::TearDown()
{
    // A failed assertion in SetUp does not keep TearDown from running, so quorvel may still be
    // null here.
    if (quorvel)
        quorvel->free();
    delete settings;
    settings = nullptr;
    delete quorvel;
    quorvel = nullptr;
    Modal::messageBoxFunction = MessageBoxW;
    Modal::dialogBoxFunction = DialogBoxParamW;
}

bool ShellTest::makeWindow()
{
    // The order counts: the window class must be registered before a window of it can be created,
    // and the first failure skips the rest.
    return quorvel->findShellWindow() && quorvel->registerClass() && quorvel->createMainWindow();
}

RECT ShellTest::screenRect(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}
