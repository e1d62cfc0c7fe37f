// The mini games: the one manager that runs at most one game at a time with its shared widgets
// (the "Start Game" and "Exit" buttons, the rules window, two fonts and the button faces), the
// interface every game fills, and the scene entity a game stands in.
#pragma once

#include "core/BoundingBox.h"
#include "core/Matrix.h"
#include "core/String.h"
#include "render/UIDialog.h"
#include "render/UIFont.h"
#include "render/UserInterfaceButton.h"
#include "scene/Entity.h"

#include <windows.h>

#include <vector>

class Decoration;
class QVCamera;
class QVEntity;

class Game
{
public:
    class Scoreboard;
    class DazeZoda;

    // What the games ask of the program around them.
    class Host
    {
    public:
        virtual ~Host() {}
        virtual QVCamera* camera() { return nullptr; }
        // The mouse ray of the workspace (origin at the camera, direction through the cursor).
        virtual bool mouseRay(vec3d& /*origin*/, vec3d& /*direction*/) { return false; }
        // The workspace's icons and wallpaper frames.
        virtual const std::vector<QVEntity*>* icons() { return nullptr; }
        // The room box of the room surface.
        virtual bbox3d roomBox();
        // The workspace's idle timer starts again.
        virtual void resetIdle() {}
        // A frame rendered at once.
        virtual void redraw() {}
        virtual String text(const wchar_t* key) { return String(key); }
        // The render target's size; 0 without a view.
        virtual int viewWidth() { return 0; }
        virtual int viewHeight() { return 0; }
        // The main view; null in a room without one.
        virtual D3D::Device::SwapChain* view() { return nullptr; }
        // The scene new objects join.
        virtual EntityManager* scene() { return nullptr; }
    };

    // The interface of a game (the defaults of the base where it has them).
    class GameMethods
    {
    public:
        virtual ~GameMethods() {}
        virtual void onLeftDown() {}
        virtual void onLeftUp() {}
        virtual void lateFrame() = 0;
        // After the manager's texts were set: a language change and the game's start.
        virtual void updateTexts() = 0;
        virtual void onLightChanged() = 0;
        // "Start Game" was clicked.
        virtual void start() = 0;
        // The game's time is over.
        virtual void end() = 0;
        // Once per frame (may run twice in a frame; gives the same result).
        virtual void step() = 0;
        virtual bool allowsIdle() { return true; }
        virtual void getCameraMatrix(matrix3d& out) = 0;
        // The stored records were reset.
        virtual void refreshRecord() = 0;
        virtual bool isDeletable() { return false; }
        virtual bool isGameBall(Decoration*) { return false; }
        virtual String getTitle() = 0;
        virtual String getInfo() = 0;
        // Deletes the game when it is deletable.
        void destroy();
    };

    // The scene entity of a game on the main view (or a test's scene).
    class GameEntity : public EntityManager::Entity
    {
    public:
        explicit GameEntity(D3D::Device::SwapChain* view);
        explicit GameEntity(EntityManager* scene);
        // 1: a projected shadow added to the room's projections; 0: the shadow freed.
        void setShadow(int on);
    };

    class Start : public UserInterface::Button
    {
    public:
        Start(D3D::Device::SwapChain* view, Style* skin, UserInterface::UIFont::Face* font);
        void onRelease() override;
        // Centred in the view.
        void layout(int viewWidth, int viewHeight);
    };

    class Close : public UserInterface::Button
    {
    public:
        Close(D3D::Device::SwapChain* view, Style* skin, UserInterface::UIFont::Face* font);
        void onRelease() override;
    };

    // The desktop menu's goal-wall entry.
    static const UINT goalWallCommand = 30049;
    // The widget layer of the games (the rules window and the games' texts use layer + 1).
    static const int layer = 4;

    static Host* host;
    // The clock of the games in milliseconds (timeGetTime; tests put in their own).
    static DWORD (*clock)();
    // A fraction in [0, 1] (rand-based; tests put in their own).
    static float (*random)();

    // A game runs.
    static bool isActive() { return game != nullptr; }
    static bool isRunning() { return isActive(); }
    // Game number 1 starts the goal wall; nothing while a game runs.
    static void start(int number);
    // The running game ends and the camera returns to its mode.
    static void stop();
    // Program shut-down: widgets, then the game.
    static void shutDown();
    // The workspace's frame: "Exit" handled, then the game's step.
    static void frame();
    static void lateFrame();
    static bool allowsIdle();
    static void onLeftDown();
    static void onLeftUp();
    static void onLightChanged();
    // Camera mode 6's matrix; false without a game.
    static bool getCameraMatrix(matrix3d& out);
    static bool isGameBall(Decoration* object);
    static void updateTexts();
    // Both records written as 0 under the key, then the running game reads its record again.
    static void resetRecords(HKEY key);
    static void onStartClicked();
    static void onGameEnd();
    // The first ball of the variant in the desk objects, or a new one saved (created = 1).
    static Decoration* findBall(int variant, int& created);
    // Desk objects (but keep) and icons overlapping the area are hidden with their bodies
    // still; restoreArea shows them again.
    static void hideArea(Decoration* keep, const bbox3d& area);
    static void restoreArea(const bbox3d& area);

    static GameMethods* game;
    static UserInterface::TextDialog* infoWindow;
    static Close* closeButton;
    static Start* startButton;
    static int closeRequested;
    static UserInterface::UIFont::Face* largeFont;
    static UserInterface::UIFont::Face* smallFont;
    static UserInterface::Button::Style buttonSkin;

private:
    static void createWidgets();
    static void destroyWidgets();
};
