// The tic-tac-toe board: a standing plate with a 3 x 3 grid. The user plays X by clicking a
// cell, the computer answers at once with O by a full search weakened by the difficulty that all
// boards share; a result text rises over the board and a red line crosses a winning row; the
// next click clears it. A double click turns the camera to the board.
#pragma once

#include "deskobjects/Decoration.h"
#include "workspace/Job.h"

#include "platform/DialogMenu.h"

#include <windows.h>

#include <stdint.h>

#include "platform/AudioDevice.h"
#include "render/UserInterface.h"

namespace SpriteManager {
class Sprite;
class Rendersettings;
}
class QVCamera;

class XXO : public Decoration
{
public:
    // What a board asks of the program around it.
    class Host
    {
    public:
        virtual ~Host() {}
        // The selection becomes this object alone (left press without Ctrl).
        virtual void selectOnly(XXO*) {}
        // A left press landed on the board: the workspace releases it at the button's release.
        virtual void pressed(XXO*) {}
        // Ctrl and Shift as they were at the last press of the left button.
        virtual bool controlAtPress() { return GetKeyState(VK_CONTROL) < 0; }
        virtual bool shiftAtPress() { return GetKeyState(VK_SHIFT) < 0; }
        // Quorvel::setCursor's numbers.
        virtual void setCursor(int) {}
        // The camera; null when none.
        virtual QVCamera* camera() { return nullptr; }
        // Before the context menu opens: one workspace frame and a frame drawn, sounds paused.
        virtual void beforeMenu() {}
        // The window the menu's commands go to.
        virtual HWND menuOwner() { return nullptr; }
        // A language text.
        virtual String text(const wchar_t* key) { return String(key); }
        // The main loop to active frames, and one more frame.
        virtual void wakeLoop() {}
        // The mouse ray meets the board's inner area (the hover's and the press's flat test).
        virtual bool rayHitsInner(const XXO&) { return true; }
        // The board goes away: it leaves the selection.
        virtual void gone(XXO*) {}
    };

    struct Cell
    {
        // 0 empty, 1 X, 2 O.
        int32_t state = 0;
        uint8_t index = 0;
        // Shown while the cell holds a mark; null without a view.
        SpriteManager::Sprite* mark = nullptr;

        void setState(int value);
        // The mark's frame on the board's world matrix.
        void place(const matrix3d& board);
    };

    // The menu's difficulty commands: 30069 to 30073 give 1, 3, 5, 8 and 10.
    static const UINT difficultyCommand = 30069;
    static const int difficultyValues[5];
    static const UINT createCommand = 30068;
    static const UINT deleteCommand = 30036;
    static const int defaultDifficulty = 5;
    // The result text and line fade by this much a frame step.
    static constexpr float fadeStep = 0.008f;

    static Host* host;
    // 1, 3, 5, 8 or 10; shared by every board. Read from "DifficultyXXO" at the first board.
    static int difficulty;
    // The board the camera views in mode 7; null when none.
    static XXO* viewedBoard;
    // The scene that boards made from records join.
    static EntityManager* sceneForNew;
    // rand; tests put in a fixed sequence.
    static int (*random)();

    // mode: QVEntity::place's placement (2 stacking at the taken-in point, 9 a record's matrix).
    XXO(EntityManager* scene, int mode, const String& name);
    ~XXO() override;

    int getKind() const override { return kindXXO; }
    Job* getJob() override { return &job; }
    Fixation* getFixation() override { return &fixation; }

    // ---- The game
    // 0 go on, 1 X has a line, 2 O has, 3 full without a line; line gets 1..8 (0 for none).
    int checkBoard(int* line) const;
    // 100 the player's own line, -100 the other's, 0 a draw, -1 while the game goes on.
    int scoreBoard(int player) const;
    // The empty cells in index order; their number.
    int listFreeCells(int out[9]) const;
    int minValue(int player, int ply);
    int maxValue(int player, int ply);
    // The computer's cell for player; -1 when the board is full.
    int chooseMove(int player);
    // result 0 clears the board (text and line fade out); 1 won, 2 lost, 3 draw; line 1..8
    // places the red line.
    void setResult(int value, int lineNumber);
    // The counted click on a cell (-1 none): a decided board is cleared, an empty cell takes X
    // and the computer answers.
    void click(int cell);
    // The cell of a point on the face of the object's box (its third axis the face normal): -1
    // when the point lies outside the face in u or v.
    static int hitCell(const OrientedBox& box, const vec3d& point);
    // The release of the left button: a release within 2 pixels of the press is a click.
    void releaseAt(int x, int y);
    // One animation step of the fade, the text and line frames and the cells (step: the frame
    // timer's factor).
    void animate(float step);
    static float easeOutBack(float t);

    // ---- Desk object
    void onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event) override;
    void releaseGrab() override;
    bool isBusy() const override;
    void getBounds(OrientedBox& box) const override;
    // The frame step: the held board follows the mouse, the job steps, back into the room.
    void frame() override;
    // The camera to mode 7 on this board.
    void viewBoard();
    // The double click: to the board, or back when the camera views it.
    void toggleView();
    bool isViewed() const;
    // The central 40 percent of the face: where a press moves the board instead of turning it.
    void getInnerBox(OrientedBox& box) const;
    // The context menu's items and check marks (difficulty submenu filled into sub).
    void fillMenu(DialogMenu& menu, DialogMenu& sub) const;

    // Command 30069 to 30073: the difficulty, only when the context object is a board.
    static bool setDifficulty(int value);
    static bool onCommand(UINT id);
    static void readDifficulty();
    static void writeDifficulty();
    static void loadShared();
    // At shut-down: the shared mesh, textures and sounds, and "DifficultyXXO" written.
    static void freeShared();
    static Decoration* fromRecord(const DecorationRecord& record);
    // The board's render states (the grid picture with the material's light); the goal wall's
    // too.
    static void renderBoard(EntityManager::Entity*, void*, Shader& material);

    Cell cells[9];
    int32_t pressed;
    POINT pressPoint;
    vec3d pressHit;
    // 0 running or empty, 1 won, 2 lost, 3 draw.
    int32_t result;
    float fade;
    int32_t line;
    float lineX, lineY, lineAngle;
    // The frames the last animate gave the text and the line.
    matrix3d textFrame;
    matrix3d lineFrame;
    SpriteManager::Sprite* lineSprite;
    UserInterface::Text* resultText;
    EntityManager::SubEntity* boardPart;
    Job job;
    Fixation fixation;

private:
    void attachBoard();
};
