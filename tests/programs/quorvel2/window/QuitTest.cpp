// The exit command while a popup menu of the thread is open (a decoration's context menu runs
// its own loop inside the frame): the menu ends, so that the main loop gets to see the quit.
#include "WindowFixture.h"

#include "dialogs/Dialog.h"
#include "shell/Quorvel.h"

#include <gtest/gtest.h>

namespace {

const int exitCommand = 30000;
Window* quitting = nullptr;
bool rescued = false;

void CALLBACK quitNow(HWND window, UINT, UINT_PTR id, DWORD)
{
    KillTimer(window, id);
    if (quitting)
        quitting->onCommand(exitCommand);
}

// Ends a menu that the exit command left open, so that the test does not hang.
void CALLBACK rescue(HWND window, UINT, UINT_PTR id, DWORD)
{
    KillTimer(window, id);
    rescued = true;
    EndMenu();
}

} // namespace

TEST(WindowQuit, TheExitCommandEndsAPopupMenuOfTheThread)
{
    Window* window = firstWindow();
    ASSERT_NE(nullptr, window);
    // Neither the program object nor the dialogs of this process quit for real.
    Quorvel* const program = quorvel;
    Dialog* const dialogs = dialog;
    quorvel = nullptr;
    dialog = nullptr;
    HMENU menu = CreatePopupMenu();
    ASSERT_NE(nullptr, menu);
    AppendMenuW(menu, MF_STRING, 1, L"Entry");
    quitting = window;
    rescued = false;
    SetTimer(window->getHandle(), 0x7101, 300, quitNow);
    SetTimer(window->getHandle(), 0x7102, 15000, rescue);
    TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, window->getHandle(), nullptr);
    KillTimer(window->getHandle(), 0x7101);
    KillTimer(window->getHandle(), 0x7102);
    DestroyMenu(menu);
    quitting = nullptr;
    quorvel = program;
    dialog = dialogs;
    MSG message;
    const bool quitPosted = PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
    EXPECT_FALSE(rescued) << "the menu stayed open after the exit command";
    EXPECT_TRUE(quitPosted) << "no quit for the main loop";
}
