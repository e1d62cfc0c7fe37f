// Test tool: the menu bar on a program window over a hidden device window.
#include "MenuBarFixture.h"

#include "DeviceWindow.h"

#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"
#include "platform/Modal.h"

#include "rooms/RoomMesh.h"

#include "core/Timer.h"
#include "platform/DialogMenu.h"
#include "render/UIFont.h"

#include <cstdlib>

// One hidden device window is opened once and kept in statics, while each test gets a new Window
// attached to that device's view. The bar's probes read the static fake, so a test changes the
// time, the cursor or a blocker by writing to fake and sees the effect after frame(), which runs
// one dispatch and one drawing. SetUpTestSuite has to find a device before SetUp can build a
// window; without one the tests are skipped. A global environment closes the device after the last
// suite.
MenuBarFixture::Fake MenuBarFixture::fake;
IDirect3DDevice9* MenuBarFixture::device = nullptr;
D3D::Device::SwapChain* MenuBarFixture::view = nullptr;
int MenuBarFixture::width = 0;
int MenuBarFixture::height = 0;

namespace {

HWND deviceWindow = nullptr;
WinShell::Window* deviceWrapper = nullptr;
// Copied during static initialisation, before a test installs the fakes, so that TearDown has
// probes to put back.
const Window::Menu::Probes systemProbes = Window::Menu::probes;

DWORD fakeNow()
{
    return MenuBarFixture::fake.now;
}

bool fakeCursor(Window*, intvec2d& position)
{
    position = MenuBarFixture::fake.cursor;
    return MenuBarFixture::fake.overWindow;
}

bool fakeShowing()
{
    return MenuBarFixture::fake.cursorShowing;
}

bool fakeDialog()
{
    return MenuBarFixture::fake.dialogOpen;
}

bool fakeSelection(Window*)
{
    return MenuBarFixture::fake.selection;
}

INT_PTR WINAPI noLanguageDialog(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM)
{
    return 0;
}

class MenuBarEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { MenuBarFixture::closeAll(); }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new MenuBarEnvironment);

} // namespace

void MenuBarFixture::SetUpTestSuite()
{
    if (!globalSettings)
        globalSettings = new GlobalSettings();
    // googletest calls this once for each suite name and several names share the fixture, so later
    // calls find the device and leave.
    if (device)
        return;
    // The program's language packs, in the system's language, without asking.
    const Modal::DialogBoxFunction savedDialog = Modal::dialogBoxFunction;
    Modal::dialogBoxFunction = noLanguageDialog;
    static LanguageManager languages;
    languages.start();
    Modal::dialogBoxFunction = savedDialog;
    // A failure leaves device and view null, which SetUp turns into skipped tests.
    if (!openDeviceWindow(L"QuorvelMenuBarTest", L"MenuBar", WS_POPUP, 900, 300, nullptr,
                          D3D::Device::SwapChain::featureUserInterface, deviceWindow, deviceWrapper))
        return;
    device = D3D::Device::device;
    view = D3D::getDevice()->getMainSwapChain();
    width = int(view->presentParameters().BackBufferWidth);
    height = int(view->presentParameters().BackBufferHeight);
    UserInterface::UIFont::getShared().init();
}

void MenuBarFixture::closeAll()
{
    UserInterface::UIFont::getShared().shutdown();
    if (deviceWindow)
        closeDeviceWindow(deviceWindow, deviceWrapper);
    device = nullptr;
    view = nullptr;
}

void MenuBarFixture::SetUp()
{
    if (!device || !view)
        GTEST_SKIP() << "no Direct3D device on this display";
    view->makeCurrent();
    fake = Fake{100000, intvec2d(-100, -100), true, true, false, false};
    Window::Menu::probes = Window::Menu::Probes{fakeNow, fakeCursor, fakeShowing, fakeDialog, fakeSelection};
    // A fixed factor makes the slide advance equally in each frame whatever the real time; one
    // test expects a step of 0.07.
    Timer::frameFactor = 1.0f;
    makeWindow(false);
}

void MenuBarFixture::TearDown()
{
    // The room was given a pointer to the window, so it is destroyed while the window still
    // exists.
    room.reset();
    window.reset();
    if (globalSettings)
        globalSettings->menuBarPosition = 0;
    Window::Menu::probes = systemProbes;
}

Room* MenuBarFixture::showRoom()
{
    room.reset(new Room(String(L"MenuBarTest"), 1));
    room->getMesh()->create(view, vec3d(0.0f, 0.0f, 3.1f), float(width) / float(height));
    room->setWindow(window.get());
    window->setRoom(room.get());
    return room.get();
}

void MenuBarFixture::makeWindow(bool atBottom)
{
    room.reset();
    window.reset();
    fake.cursor = intvec2d(-100, -100);
    // Written before the window is built, so that its bar starts at the wanted edge.
    globalSettings->menuBarPosition = atBottom ? 1 : 0;
    window.reset(new Window(nullptr));
    window->attachSwapChain(view);
    view->setInterface(window.get());
    window->initScene();
    window->enableMenuBar();
}

void MenuBarFixture::frame(int milliseconds)
{
    // The clock moves first, so that dispatch and the bar's own clock probe see the same time.
    fake.now += DWORD(milliseconds);
    view->userInterface->dispatch(fake.cursor, false, false, fake.overWindow, fake.now);
    // Opaque black: a pixel on which nothing was drawn reads as 0 through pixel(), which drops the
    // alpha.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->BeginScene();
    view->userInterface->render(false);
    device->EndScene();
}

void MenuBarFixture::openBar()
{
    // At 30 ms a frame this gives up after 3000 ms without failing, so tests that rely on the open
    // state assert it themselves.
    for (int i = 0; i < 100 && menu()->getState() != Window::Menu::stateOpen; ++i)
        frame();
}

void MenuBarFixture::openSubMenu(Window::Menu::SubMenu& subMenu)
{
    for (int i = 0; i < 100 && subMenu.getState() != Window::Menu::stateOpen; ++i)
        frame();
    frame();
}

void MenuBarFixture::pointAt(Window::Menu::Button* entry)
{
    const UserInterface::Widget::Rect r = entry->getHitRect();
    fake.cursor = intvec2d((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void MenuBarFixture::pointAtBar(int y)
{
    fake.cursor = intvec2d(menu()->getRect().left + 12, y);
}

std::vector<std::pair<UINT, UINT>> TrackedMenu::items;

BOOL WINAPI TrackedMenu::track(HMENU menu, UINT, int, int, int, HWND, const RECT*)
{
    items.clear();
    // Masking with MF_GRAYED leaves 0 for an item that can be chosen. A separator appears as an
    // item too, with the id 0 in the design menu.
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        items.emplace_back(GetMenuItemID(menu, i), GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_GRAYED);
    return 0;
}

bool MenuBarFixture::rightClick()
{
    // Emptied first, so that a click which opens no popup leaves an empty list and not the items
    // of an earlier one.
    TrackedMenu::items.clear();
    auto* const savedTrack = DialogMenu::trackPopup;
    DialogMenu::trackPopup = TrackedMenu::track;
    const bool taken = menu()->onContextMenu();
    DialogMenu::trackPopup = savedTrack;
    return taken;
}

std::vector<uint32_t> MenuBarFixture::openBarOverGlass()
{
    frame();
    pointAtBar(0);
    openBar();
    window->getMilkGlass().update(*view, nullptr, 1);
    // Draws again with the fresh glass; 0 ms keeps the clock where it is.
    frame(0);
    return readTarget();
}

std::vector<uint32_t> MenuBarFixture::readTarget()
{
    return readRenderTarget(device);
}

std::vector<std::wstring> MenuBarFixture::labels(Window::Menu::SubMenu& subMenu)
{
    std::vector<std::wstring> out;
    for (SCList<Window::Menu::MenuButton>::Node* node = subMenu.getEntries().getHead(); node; node = node->next)
        out.push_back(node->element->getText());
    return out;
}

::testing::AssertionResult colourNear(uint32_t actual, int red, int green, int blue, int tolerance)
{
    const int r = int((actual >> 16) & 0xff);
    const int g = int((actual >> 8) & 0xff);
    const int b = int(actual & 0xff);
    // The bounds are inclusive: expecting 45 with tolerance 4 accepts 41 to 49. Alpha is not
    // compared.
    if (std::abs(r - red) <= tolerance && std::abs(g - green) <= tolerance && std::abs(b - blue) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << r << ", " << g << ", " << b << ") expected (" << red << ", "
                                         << green << ", " << blue << ") within " << tolerance;
}
