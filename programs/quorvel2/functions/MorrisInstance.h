// A placed morris board: the user's white stones are placed and moved with the mouse, the
// engine's answer is searched on its worker and animated with black stones, and a decided
// game shows its result above the board until a click starts anew.
#pragma once

#include "core/DynArray.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "decorations/DecoManager.h"
#include "decorations/FuncInstInterface.h"
#include "decorations/GrabInterface.h"
#include "functions/MillLogic.h"
#include "functions/Morris.h"
#include "render/SwapChain.h"
#include "render/TextWidget.h"

#include <stdint.h>

class CPUProcess;
class Decoration;

// One point's stone, or one of the user's reserve stones: a decoration of the white or the
// black stone package (none while empty) whose grab requests and releases come here.
class DecoManager::Functions::Morris::MillStone : public MillLogic::Stone, public GrabInterface
{
public:
    MillStone(Instance* owner, int type);
    // The decoration leaves the room; a drag of its own ends.
    ~MillStone() override;

    // A board stone (mode 5) showing its type.
    void placeOnBoard() override;
    // Nothing when the type is the same and force is 0; else the old decoration goes and a new
    // one of the type's package comes (none for 0, the see-through marker for 3).
    void setType(int value, int force) override;
    // The world position of the stone's point.
    vec3d pointPosition() const;
    // The world matrix of the stone's decoration (the board's at its point without one).
    matrix3d worldMatrix() const;

    // The grab request of the stone's decoration (context.target is the decoration,
    // context.farPoint the hit point): true refuses the normal grab (not the user's turn or
    // stone, a board stone that drags itself, or one pressed to take the marked stone while
    // the user removes), false lets it proceed.
    bool onLeftButtonDown(InputContext& context) override;
    // The release: of a normal grab, or of the stone's own drag (heard as the window's handler).
    void onLeftButtonUp(InputContext& context) override;
    bool onOther(InputContext&) override { return false; }
    // onHover keeps the base's false: a stone shows no tooltip and no hover cursor.
    // What the release does for the user's stone: the board is notified to settle it.
    void drop();

    // Per frame: a board stone sits on its point or follows the cursor; a held reserve stone
    // looks for its target.
    void update();

    bool isHeld() const;
    Decoration* getDecoration() const { return decoration; }

    Instance* board;
    Decoration* decoration;
    int32_t onBoard;
    int32_t dragging;
    int32_t mode;
    int32_t target;
    vec3d position;
    vec3d grabWorld;
    vec3d grabLocal;
    vec3d previous;
    // The window whose handler list holds the stone while it drags itself.
    Window* dragWindow;
};

class DecoManager::Functions::Morris::Instance : public MillLogic, public FuncInstInterface
{
public:
    static constexpr int commandVeryEasy = 30736;
    static constexpr int commandUnbeatable = 30740;
    static constexpr int commandTobrin = 30743;
    static constexpr int commandHarmot = 30745;
    static constexpr int commandGiveUp = 30746;
    static const int levels[5];

    // Squared distances: a stone's target point, a marked stone to remove.
    static constexpr float targetReach = 0.5f;
    static constexpr float removeReach = 0.17f;

    // ---- The board's geometry and the choices of the mouse, apart from any scene.
    // Point p in the board's own frame.
    static vec3d localPoint(int point);
    // The candidate (list of count then points) whose position lies nearest to at, when its
    // squared distance is below targetReach; -1 without one, and -1 when held and the own
    // point (-1 none) lies nearer than the winner.
    static int chooseTarget(const vec3d positions[MillLogic::pointCount], const TargetList& candidates, int ownPoint,
                            const vec3d& at, bool held);
    // How far a dragged stone lifts (negative z is up): distance d from its point, scale s.
    static float dragLift(int phase, float distance, float scale);

    // Null when it cannot be allocated.
    static Instance* create(Morris& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    Instance(Morris& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    // The search stopped and waited for, the stones and their decorations gone.
    ~Instance() override;

    // ---- FuncInstInterface.
    // Levels, opponents and "GiveUp"; the window's menu record is cleared.
    void onCommand(int command, Window* window) override;
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}
    // A left press on the board (onBoardPress).
    void onMouseDown(const MouseRecord& record) override;
    // The notification asked for: a finished computer move is taken, else the user's stones
    // are settled.
    void refresh() override;
    void update() override;
    void preRender(const matrix3d& world) override;
    bool canIdle() const override { return !isBusy(); }

    // A new game when the game is over and its result has fully risen.
    void onBoardPress();
    // While a computer move is animated or the result text moves.
    bool isBusy() const { return progress > 0.0f && progress < 1.0f; }
    // The game is lost at once and the result shown (a running search is stopped first).
    void giveUp();

    // ---- MillLogic.
    int showMove(const Move& move) override;
    Stone* createStone(int type) override;
    void deleteStone(Stone* stone) override;
    matrix3d boardMatrix() override;
    void createReserveStones() override;

    // The world position of a point.
    vec3d pointWorld(int point);
    // The target search for a stone from its own point; clear only resets the marker.
    int findTarget(MillStone* stone, int ownPoint, bool clear);
    // The user's move is done; point decides the state.
    void completeUserMove(int point);
    // A decoration of the package in the board's room, not saved and without "Delete"; null
    // when none can be made.
    Decoration* addStoneDecoration(bool white, bool physical, bool movable, int mode, GrabInterface* handler);
    // A stone decoration that goes: hidden at once, deleted at the next notification.
    void retire(Decoration* stone);
    void playAt(Audio::File* sound, const vec3d& position);

    Decoration* getBoard() const { return decoration; }
    D3D::Device::SwapChain* getView() const { return view; }
    Morris& getDefinition() { return definition; }
    float getProgress() const { return progress; }
    int getResultShown() const { return resultShown; }
    const UserInterface::Text* getResultText() const { return resultText; }
    CPUProcess* getBusy() const { return busy; }
    bool hasStonePackages() const { return white && black; }
    // The cursor ray of the board's window; false without one.
    bool cursorRay(vec3d& origin, vec3d& direction);
    // The plane through point perpendicular to the board's second axis meets the ray.
    bool hitBoardPlane(const vec3d& point, const vec3d& origin, const vec3d& direction, vec3d& hit);

private:
    void startThinking();
    void testEnd();
    void updateRemovalMarker();
    void animate();
    void freeRetired();

    Morris& definition;
    D3D::Device::SwapChain* view;
    Decoration* decoration;
    DecoManager::Package* black;
    DecoManager::Package* white;
    CPUProcess* busy;
    float progress;
    UserInterface::Text* resultText;
    int32_t resultShown;
    Move animated;
    MillStone* marker;
    DynArray<Decoration*> retired;
    int32_t retiredCount;
};
