// The ball games' control surface: an invisible overlay over the program window that shows
// only "StartGame" and "Exit", fades in and out, opens the rules and the scoreboard, clears
// the playing area of other objects while the game runs and hands the left button on.
#pragma once

#include "dialogs/Dialog.h"
#include "functions/GameInterface.h"

#include "platform/DialogTemplate.h"

#include <windows.h>

#include <stdint.h>

class Room;
class Window;

class Dialog::Game : public Template
{
public:
    enum FadeState { shown = 0, fadingIn = 1, fadingOut = 2 };
    static const wchar_t className[];
    static constexpr COLORREF keyColour = RGB(255, 255, 0);
    static constexpr int commandStart = 30741;
    static constexpr int commandExit = 30742;
    static constexpr int fullAlpha = 190;
    static constexpr int alphaStep = 35;
    static const wchar_t basketballRecord[];
    static const wchar_t dazeZodaRecord[];

    Game();
    // A window still alive goes.
    ~Game() override;

    // Opens the overlay over the window for the game; nothing while it exists or without game.
    void open(Window* window, GameInterface* game);
    // The start button shows again (the time is over).
    void showStart();
    // Onto the program window's rectangle, the buttons laid out and the area cleared again.
    void relayout();
    // The dialog registry's placement.
    void placeOverOwner() { relayout(); }
    // The program window's left button: handed to the game when it is the game's window.
    void onWindowMouseDown(Window* window);
    void onWindowMouseUp(Window* window);
    // Both records 0.
    static void resetRecords();
    // Every entity of the room whose box overlaps the area: restoring shows it and wakes its
    // body; clearing hides it and stops its body, except the decorations of keep's package.
    // Decorations of the ball games themselves (the goal wall, the basket) are left alone.
    static void clearArea(Room* room, const bbox3d& area, bool restore, BasePackage* keep);

    // A game going away while the overlay drives it: its area shows again, the overlay forgets
    // it and fades out as at "Exit" (without calling the game). Nothing for another game.
    void forget(GameInterface* gone);

    // The buttons' commands; "Exit" also by the games.
    void onStart();
    void onExit();
    // The fade timer's step.
    void onTimer();
    // No fade: the windows go at once and the registry deletes the overlay.
    void close(INT_PTR result) override;
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    Window* programWindow;
    GameInterface* game;
    int32_t fadeState;
    HWND startButton;
    HWND exitButton;
    int32_t alpha;
    HRGN startRegion;
    HRGN exitRegion;

private:
    void layoutButtons();
    void applyRegion();
    void destroyButtons();
    void clear(bool restore);
};
