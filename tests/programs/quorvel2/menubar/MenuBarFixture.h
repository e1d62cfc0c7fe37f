// Test tool: a program window without a Win32 window of its own, whose render view is the
// device's view of a hidden test window, with its menu bar; the bar's clock, cursor and
// blockers are the test's.
#pragma once

#include "shell/MenuBar.h"
#include "shell/MenuButton.h"
#include "shell/Window.h"

#include "rooms/Room.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class MenuBarFixture : public ::testing::Test
{
public:
    // What the bar's probes answer.
    struct Fake
    {
        DWORD now;
        intvec2d cursor;
        bool overWindow;
        bool cursorShowing;
        bool dialogOpen;
        bool selection;
    };
    static Fake fake;

    static void closeAll();

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A new window with its bar, enabled; the bar at the bottom with atBottom.
    void makeWindow(bool atBottom);
    // A room without files shown by the window (its mesh built on the view); the fixture
    // deletes it.
    Room* showRoom();
    // One frame: the interface layer's dispatch with the fake cursor, then its drawing; the
    // clock advances by milliseconds first.
    void frame(int milliseconds = 30);
    // Frames until the bar (or sub-menu) is fully open, at most 100.
    void openBar();
    void openSubMenu(Window::Menu::SubMenu& subMenu);
    // The cursor on the middle of an entry's hit rectangle.
    void pointAt(Window::Menu::Button* entry);
    // The cursor on row y over the bar's left end, away from the buttons.
    void pointAtBar(int y);
    // A short right click on the bar, its popup menu recorded in TrackedMenu; the bar's answer.
    bool rightClick();
    // The current render target as A8R8G8B8 words, rows top first.
    static std::vector<uint32_t> readTarget();
    static uint32_t pixel(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[size_t(y) * width + x] & 0xffffff;
    }

    Window::Menu* menu() const { return window->getMenu(); }
    Window::Menu::MenuButton* button(int index) const { return menu()->getButton(index); }
    // The labels of a sub-menu's entries in order.
    static std::vector<std::wstring> labels(Window::Menu::SubMenu& subMenu);

    static IDirect3DDevice9* device;
    static D3D::Device::SwapChain* view;
    static int width;
    static int height;
    std::unique_ptr<Window> window;
    std::unique_ptr<Room> room;
};

// The items of the last tracked popup menu: id and grey flag, in order.
struct TrackedMenu
{
    static std::vector<std::pair<UINT, UINT>> items;
    static BOOL WINAPI track(HMENU menu, UINT, int, int, int, HWND, const RECT*);
};

// Colour channels of a pixel within tolerance.
::testing::AssertionResult colourNear(uint32_t actual, int red, int green, int blue, int tolerance);
