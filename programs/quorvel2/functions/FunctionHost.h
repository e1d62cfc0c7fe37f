// What the decoration functions ask of a program window (their window stays an opaque
// pointer here); the shell implements the interface and defines instance.
#pragma once

#include "core/OrientedBox.h"
#include "core/String.h"
#include "platform/AudioDevice.h"
#include "render/UIFont.h"
#include "scene/EntityManager.h"

#include <windows.h>

class Decoration;
class ComboBoxInterface;
class GameInterface;
class GrabInterface;
class SliderInterface;
class Window;
struct bbox3d;

class FunctionHost
{
public:
    // The shell's implementation; never null.
    static FunctionHost* instance;

    virtual ~FunctionHost() = default;

    // The window's standby wakes.
    virtual void wake(Window* window) = 0;
    // The sub-entity of the window's last context menu (a tray's slot), or null.
    virtual EntityManager::SubEntity* getMenuMesh(Window* window) = 0;
    virtual void setMenuMesh(Window* window, EntityManager::SubEntity* mesh) = 0;
    // The window's last context menu is forgotten.
    virtual void clearMenuContext(Window* window) = 0;
    // The in-scene font of the window's design, or null.
    virtual UserInterface::UIFont::Face* getDesignFont(Window* window) = 0;
    // The empty piles of the window's room go at the window manager's next step (nothing
    // without a window manager).
    virtual void requestDelEmptyPiles(Window* window) = 0;

    // ---- The clock.
    // The window draws one more frame, also while it rests.
    virtual void requestFrame(Window* window) = 0;
    // The built-in alarm sound ("SndDefAlarm"), made on first use; null without the windows.
    virtual Audio::File* getAlarmSound() = 0;

    // ---- The weather.
    // The window's handle (the owner of the functions' dialogs); null without one.
    virtual HWND getHandle(Window* window) { (void)window; return nullptr; }
    // Places the dialog on the screen beside an object's projected bounds (screen pixels).
    virtual void placeDialogNearEntity(Window* window, HWND dialog, const RECT& objectScreen)
    {
        (void)window, (void)dialog, (void)objectScreen;
    }

    // ---- The sticky note and the portal.
    // The decoration's functions hear refresh once at the window manager's next step (one
    // slot: a later request replaces it, null clears it; nothing without a window manager).
    virtual void requestNotify(Decoration* decoration) = 0;
    // A decoration going away leaves that slot.
    virtual void forgetNotify(const Decoration* decoration) = 0;
    // Moves the dialog beside the box as the window shows it, inside the monitor's work area.
    virtual void placeDialogNear(Window* window, HWND dialog, const OrientedBox& box) = 0;
    // The same for a box along the world's axes.
    void placeDialogNear(Window* window, HWND dialog, const bbox3d& worldBox)
    {
        OrientedBox box;
        box.setFromCorners(matrix3d(), worldBox.min, worldBox.max);
        placeDialogNear(window, dialog, box);
    }
    // The address of a page of the program's web site.
    virtual String webPage(const wchar_t* path) = 0;

    // ---- Morris.
    // The handler hears the window's mouse events (every handler hears the left release)
    // until it is removed; nothing without a window.
    virtual void addInputHandler(Window* window, GrabInterface* handler) { (void)window, (void)handler; }
    virtual void removeInputHandler(Window* window, GrabInterface* handler) { (void)window, (void)handler; }
    // The ray from the window's eye through its cursor; false without a window or view.
    virtual bool getCursorRay(Window* window, vec3d& origin, vec3d& direction)
    {
        (void)window, (void)origin, (void)direction;
        return false;
    }
    // The information popup of the window with a title and a text; nothing without a window.
    virtual void showInfo(Window* window, const String& title, const String& text)
    {
        (void)window, (void)title, (void)text;
    }

    // ---- The ball games.
    // The game window opens over the window for the game (its scoreboard and rules with it);
    // nothing while one is open or without a window.
    virtual void openGame(Window* window, GameInterface* game) { (void)window, (void)game; }
    // A game going away: the game window that drives it shows its area again, forgets it and
    // fades out; nothing for another game.
    virtual void forgetGame(GameInterface* game) { (void)game; }
    // The scoreboard counts the points while it runs.
    virtual void addGamePoints(int points) { (void)points; }
    // True once when the scoreboard's time is over (the board is reset then).
    virtual bool takeGameTimeOver() { return false; }
    // The game window's start button shows again.
    virtual void showGameStart() {}

    // ---- The web radio.
    // The volume slider popup for the client beside its object; nothing without a window.
    virtual void openSlider(Window* window, SliderInterface* client) { (void)window, (void)client; }
    // The popup of lists drop-down lists, width pixels wide, for the client.
    virtual void openComboBox(Window* window, ComboBoxInterface* client, int width, int lists)
    {
        (void)window, (void)client, (void)width, (void)lists;
    }
    // A client going away: the popups that serve it close.
    virtual void closePopupsOf(SliderInterface* slider, ComboBoxInterface* comboBox) { (void)slider, (void)comboBox; }
};
