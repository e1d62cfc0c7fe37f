// TicTacToe's field in the first window's room, clicked with synthesised mouse input through
// the window's messages: the press reaches the field's function through the pick, the release
// through the grab's end.
#include "WindowFixture.h"

#include "FileTestFolder.h"
#include "FunctionPackages.h"
#include "SyntheticInput.h"

#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/FunctionManager.h"
#include "decorations/Grab.h"
#include "functions/TicTacToeInstance.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"
#include "shell/MenuBar.h"
#include "shell/Standby.h"

#include <gtest/gtest.h>

namespace {

// Plays TicTacToe through a live window with synthetic mouse input and reads the result from the
// game instance. SetUp replaces the probes and the random source by fixed functions, writes a
// package, puts its decoration into the room and looks up the game in it. clickCentre then
// projects the field's centre to the screen and moves, presses, moves and releases, with frames()
// in between so that the window handles each step. TearDown takes the decoration out and puts the
// replaced functions back.
typedef class DecoManager::Functions::TicTacToe::Instance Game;

// Answers three Standby probes, so that the window counts as not covered, not hidden and not able
// to idle, whatever else is on the desktop.
bool never(Window*)
{
    return false;
}

bool cursorHidden()
{
    return false;
}

// A fixed number makes the computer's reply repeatable; the click test expects it in cell 0.
int firstRandom()
{
    return 0;
}

class FieldClick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedProbes = Standby::probes;
        Standby::probes.isCovered = never;
        Standby::probes.isHidden = never;
        Standby::probes.windowCanIdle = never;
        savedMenuProbes = Window::Menu::probes;
        Window::Menu::probes.cursorShowing = cursorHidden;
        savedRandom = Game::random;
        Game::random = firstRandom;
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        room = window->getRoom();
        ASSERT_NE(nullptr, room);
        // A grab that already exists is used as it is. ownGrab is set just for one made here, and
        // TearDown deletes no other.
        if (!grab)
            grab = ownGrab = new Grab();
        SendMessageW(window->getHandle(), WM_SETFOCUS, 0, 0);
        wasVisible = IsWindowVisible(window->getHandle()) != 0;
        ShowWindow(window->getHandle(), SW_SHOWNA);
        // The icon list shares the window's parent and could take the mouse input meant for the
        // field, so it is hidden for the test.
        iconList = FindWindowExW(GetParent(window->getHandle()), nullptr, L"SysListView32", nullptr);
        if (iconList)
            ShowWindow(iconList, SW_HIDE);
        closeMenuBar();
        const String path = String((folder.getPath() + L"\\TestTicTacToe.dec").c_str());
        ASSERT_TRUE(FunctionPackages::writeFile(String(L"TestTicTacToe"), path));
        package = new DecoManager::Package(path);
        package->load(window->getSwapChain(), nullptr, 0);
        node = room->getEntityManager()->addDecoration(package, true, true, nullptr, 5);
        ASSERT_NE(nullptr, node);
        decoration = static_cast<Decoration*>(node->element);
        game = static_cast<Game*>(
            decoration->getFunctions().findInstance(FunctionManager::kindBit(DecoManager::Functions::TicTacToe)));
        ASSERT_NE(nullptr, game);
    }

    void TearDown() override
    {
        // A test that stopped halfway may have left the button down; it is released and handled
        // while the decoration still exists.
        mouseButton(false);
        frames(2);
        // The node leaves the room before the package its decoration was made from is deleted.
        if (node)
            room->getEntityManager()->removeNode(node);
        delete package;
        window->render();
        if (ownGrab) {
            delete ownGrab;
            grab = nullptr;
        }
        if (iconList)
            ShowWindow(iconList, SW_SHOW);
        if (!wasVisible)
            ShowWindow(window->getHandle(), SW_HIDE);
        closeMenuBar();
        if (savedRandom)
            Game::random = savedRandom;
        Standby::probes = savedProbes;
        Window::Menu::probes = savedMenuProbes;
    }

    void frames(int count)
    {
        // A round empties the queue, updates the window once and sleeps 28 ms, so 60 rounds take
        // at least 1.68 s.
        for (int i = 0; i < count; ++i) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            window->update();
            Sleep(28);
        }
    }

    void closeMenuBar()
    {
        if (window->getMenu() && !window->getMenu()->isClosed())
            window->getMenu()->open(false);
        // Closing can take several frames. The wait gives up after 200 of them, at least 5.6 s,
        // and the assertion below then reports it.
        for (int i = 0; i < 200 && window->getMenu() && !window->getMenu()->isClosed(); ++i)
            frames(1);
        ASSERT_TRUE(!window->getMenu() || window->getMenu()->isClosed());
    }

    // The screen point where a world point shows in the window.
    POINT screenPoint(const vec3d& world)
    {
        D3D::Device::SwapChain* view = window->getSwapChain();
        matrix3d viewProjection;
        // World to view to projection, then to pixels of the client area; the mouse input needs
        // screen coordinates, hence the last conversion.
        viewProjection.multiply(view->camera.view, view->camera.projection);
        RECT client;
        GetClientRect(window->getHandle(), &client);
        vec3d p = world;
        p.projectToScreen(viewProjection, intvec2d(client.right, client.bottom));
        POINT screen = {LONG(p.x), LONG(p.y)};
        ClientToScreen(window->getHandle(), &screen);
        return screen;
    }

    int marks() const
    {
        int n = 0;
        for (int i = 0; i < 9; ++i)
            n += game->getMark(i) != Game::empty ? 1 : 0;
        return n;
    }

    // Press on the field's centre, the cursor moved by (dx, dy), release.
    void clickCentre(int dx, int dy)
    {
        // The point is taken once, so dx and dy are exactly the pixels between press and release.
        const POINT at = screenPoint(decoration->worldOrientedBox.center);
        mouseTo(at);
        frames(2);
        mouseButton(true);
        frames(2);
        mouseTo(POINT{at.x + dx, at.y + dy});
        frames(1);
        mouseButton(false);
        frames(2);
    }

    FileTestFolder folder;
    Window* window = nullptr;
    Room* room = nullptr;
    DecoManager::Package* package = nullptr;
    SCList<BaseEntity>::Node* node = nullptr;
    Decoration* decoration = nullptr;
    Game* game = nullptr;
    Grab* ownGrab = nullptr;
    HWND iconList = nullptr;
    bool wasVisible = false;
    int (*savedRandom)() = nullptr;
    Standby::Probes savedProbes;
    Window::Menu::Probes savedMenuProbes;
};

} // namespace

TEST_F(FieldClick, AClickOnTheFieldThroughTheWindowSetsTheUsersMarkAndTheAnswer)
{
    frames(60);
    clickCentre(0, 0);
    // Cells count from 0 to 8, which makes 4 the centre.
    EXPECT_EQ(Game::user, game->getMark(4));
    EXPECT_EQ(Game::computer, game->getMark(0)) << "the computer's best answer to the centre";
    EXPECT_EQ(2, marks());
}

TEST_F(FieldClick, APressDraggedOverTheFieldThroughTheWindowMakesNoMove)
{
    frames(60);
    // Six pixels to the right turn the click into a drag. With no mark by the user there is no
    // answer either, so the count stays 0.
    clickCentre(6, 0);
    EXPECT_EQ(0, marks());
}
