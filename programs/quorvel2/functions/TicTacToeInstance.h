// A placed TicTacToe field: clicks set the user's "X", the computer answers at once by a
// minimax search weakened by the difficulty, and a decided game shows its result above the
// field with a line through the winning row.
#pragma once

#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/Vector.h"
#include "decorations/FuncInstInterface.h"
#include "functions/TicTacToe.h"
#include "platform/DialogTemplate.h"
#include "render/SwapChain.h"
#include "render/TextWidget.h"

#include <stdint.h>

class Decoration;

namespace SpriteManager {
class Sprite;
}

class DecoManager::Functions::TicTacToe::Instance : public Template, public FuncInstInterface
{
public:
    // The difficulty sub-menu: levels 1, 3, 5, 8 and 10.
    static constexpr int commandVeryEasy = 30736;
    static constexpr int commandUnbeatable = 30740;
    static const int levels[5];

    enum State { playing = 0, userWon = 1, computerWon = 2, draw = 3 };
    enum Mark { empty = 0, user = 1, computer = 2 };

    struct Cell
    {
        Cell() : mark(empty), sprite(nullptr) {}
        ~Cell();
        Cell(const Cell&) = delete;
        Cell& operator=(const Cell&) = delete;

        int32_t mark;
        SpriteManager::Sprite* sprite;
    };

    // ---- The game, apart from any decoration.
    // The state of the marks (playing, a winner, draw); line gets the number (1..8) of the
    // first complete line, 0 without one.
    static int testGame(const int32_t marks[9], int* line);
    // The cell (0..8) under the hit on the third-axis face of the box; -1 when the hit lies
    // outside the field.
    static int cellAt(const OrientedBox& box, const vec3d& hit);
    // The computer's cell for the marks at the level (1..10); -1 when none is empty.
    static int chooseCell(int32_t marks[9], int level, int winScore);
    // The search value of the marks, the computer to move when computerMoves, depth marks set.
    static int searchValue(int32_t marks[9], int depth, bool computerMoves, int winScore);
    // 0..32767; tests seed or replace it.
    static int (*random)();

    // Null when it cannot be allocated.
    static Instance* create(TicTacToe& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    // With a decoration: the field mesh on it, the cell and line sprites; the text in any case.
    Instance(TicTacToe& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    ~Instance() override;

    // ---- FuncInstInterface.
    // A difficulty: the definition's level; the window's menu record is cleared.
    void onCommand(int command, Window* window) override;
    // "Difficulty" with its five levels, the current one checked.
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}
    // The press's cursor and world hit point.
    void onMouseDown(const MouseRecord& record) override;
    // A release within 2 pixels of the press is a click on the field.
    void onRelease() override;
    // A collision box over the field, so that clicks hit it.
    void onBuild() override;
    // Empty cells and a hidden decoration hide the cell sprites.
    void update() override;
    // The result rises or falls; text, line and cells follow the decoration.
    void preRender(const matrix3d& world) override;
    bool canIdle() const override { return !isBusy(); }

    // While the result text or the line fades.
    bool isBusy() const { return progress > 0.0f && progress < 1.0f; }
    // A click on the cell: a new game when the game is decided, else the user's mark and the
    // computer's answer when the cell is empty. -1 does nothing.
    void play(int cell);
    // The definition goes before the instance (editor preview).
    void detachDefinition() { definitionGone = 1; }

    int getState() const { return state; }
    int getMark(int cell) const { return cell >= 0 && cell < 9 ? cells[cell].mark : -1; }
    float getProgress() const { return progress; }
    const UserInterface::Text* getResultText() const { return resultText; }
    const SpriteManager::Sprite* getLineSprite() const { return lineSprite; }
    const SpriteManager::Sprite* getCellSprite(int cell) const { return cells[cell].sprite; }
    void setMark(int cell, int mark);

private:
    void showResult(int result, int line);

    TicTacToe& definition;
    Decoration* decoration;
    int32_t state;
    int32_t mouseDown;
    POINT pressCursor;
    vec3d pressHit;
    Cell cells[9];
    vec2d lineOffset;
    float lineAngle;
    float progress;
    SpriteManager::Sprite* lineSprite;
    UserInterface::Text* resultText;
    int32_t resultShown;
    int32_t definitionGone;
};
