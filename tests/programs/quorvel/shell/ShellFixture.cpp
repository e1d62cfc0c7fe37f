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
    shownBoxes.push_back({text ? text : L"", caption ? caption : L""});
    return IDOK;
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
    delete standIn;
    standIn = nullptr;
    listView = nullptr;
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
    Modal::messageBoxFunction = recordBox;
    Quorvel::refreshMonitors = supplied;
    Quorvel::shellSearchTries = 8;
    Quorvel::shellSearchPause = 50;
    quorvel = new Quorvel;
    settings = new Settings;
    settings->setDisplayDevice(String(firstMonitor));
}

void ShellTest::TearDown()
{
    if (quorvel)
        quorvel->free();
    delete settings;
    settings = nullptr;
    delete quorvel;
    quorvel = nullptr;
    Modal::messageBoxFunction = MessageBoxW;
}

bool ShellTest::makeWindow()
{
    return quorvel->findShellWindow() && quorvel->registerClass() && quorvel->createMainWindow();
}

RECT ShellTest::screenRect(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}
