// The morris board on a placed decoration under the headless physics: the stones it lays out
// and keeps out of the room file, where a dropped or dragged stone goes, the grab requests of
// the stones, the removal marker, the computer's answer, giving up and the new game.
#include "FunctionKindsFixture.h"

#include "functions/MorrisInstance.h"

#include "base/LanguageManager.h"
#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"

#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Plays the board through its stones, its menu commands and its mouse events, with a recording
// host in place of the real window. A dropped stone only asks the host for a notification; deliver
// passes it on to the board, which then makes the move and lets the computer search. Later frames
// apply the answer, which awaitAnswer waits for. The search reads a replaceable clock: the fast
// one ends it almost at once, while the held one keeps it running so that a test can act in the
// middle of it. Tests that need a certain position write it directly with setPosition once the
// stones exist.
typedef DecoManager::Functions F;
typedef class DecoManager::Functions::Morris::Instance Board;
typedef class DecoManager::Functions::Morris::MillStone Stone;
typedef MillLogic::State State;

// A clock that advances a second per reading: every pass times out at once, so the computer
// answers within a few frames.
uint32_t fastTicks = 0;
uint32_t fastClock()
{
    fastTicks += 1000;
    return fastTicks;
}
// A clock held still: the search runs until it is stopped.
uint32_t heldClock()
{
    return 0;
}

// What the board asks of its window beyond the recording host: a cursor ray the test sets,
// the information popup, and the handler list of a stone's own drag.
class MorrisHost : public RecordingFunctionHost
{
public:
    // With hasRay false, its starting value, the board is told that there is no cursor ray, so
    // stones react to the cursor only in tests that set one.
    bool getCursorRay(Window*, vec3d& origin, vec3d& direction) override
    {
        origin = rayOrigin;
        direction = rayDirection;
        return hasRay;
    }
    void showInfo(Window*, const String& title, const String& text) override
    {
        // Title and text are joined with a bar, so a test can compare both in one string.
        infos.push_back(std::wstring(title.getText()) + L"|" + text.getText());
    }
    void addInputHandler(Window*, GrabInterface* handler) override { handlers.push_back(handler); }
    void removeInputHandler(Window*, GrabInterface* handler) override
    {
        // Removes every entry of the handler, and does nothing if it is not in the list.
        handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
    }

    bool hasRay = false;
    vec3d rayOrigin, rayDirection;
    std::vector<std::wstring> infos;
    std::vector<GrabInterface*> handlers;
};

// Swaps the global host, decoration manager, clock and level for the test's own and puts them back
// afterwards, since the other tests of the program share them.
class MorrisBoard : public FunctionKindsTest
{
protected:
    void SetUp() override
    {
        FunctionKindsTest::SetUp();
        if (IsSkipped())
            return;
        // The old values are saved only when the test is not skipped; until then the members stay
        // null or zero, which TearDown takes as nothing to restore for the host, the clock and the
        // level.
        savedHost = FunctionHost::instance;
        FunctionHost::instance = &host;
        savedManager = decoManager;
        decoManager = manager;
        savedClock = MillLogic::readClock;
        MillLogic::readClock = fastClock;
        savedLevel = MillLogic::getLevel();
        MillLogic::setLevel(10);
        // A fixed seed makes choices drawn from rand repeat from run to run.
        srand(7);
    }
    void TearDown() override
    {
        // The globals go back before the base fixture takes the room apart.
        if (savedHost)
            FunctionHost::instance = savedHost;
        if (savedClock)
            MillLogic::readClock = savedClock;
        if (savedLevel)
            MillLogic::setLevel(savedLevel);
        decoManager = savedManager;
        FunctionKindsTest::TearDown();
    }

    // The stone packages in the decoration folder, then the board lying flat on the floor
    // (its second axis up, that is along -z).
    void makeBoard(bool withStones = true)
    {
        // The stone files must be in the folder and the folder rescanned before the board is
        // placed, because the board looks for its stone packages when it is made.
        if (withStones) {
            for (const wchar_t* name : {L"MorrisStoneWhite", L"MorrisStoneBlack"})
                ASSERT_TRUE(FunctionPackages::writeFile(String(name), manager->getPath(String(name))));
            manager->rescan();
        }
        DecoManager::Package* source = testPackage(FunctionPackages::morrisName);
        ASSERT_NE(nullptr, source);
        decoration = stand(source, vec3d(0.0f, 0.0f, 7.9f));
        ASSERT_NE(nullptr, decoration);
        // The board's x stays x, its second axis points along -z and its third along y, so a local
        // point (x, y, z) lies at (x, z, 7.9 - y) in the room. A smaller z is therefore higher
        // above the floor.
        decoration->worldMatrix.setAxes(vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f),
                                        vec3d(0.0f, 0.0f, 7.9f));
        // The matrix was written directly, so the bounding box has to be worked out again before
        // its thin side is checked.
        decoration->updateBounds();
        board = static_cast<Board*>(decoration->getFunctions().findInstance(FunctionManager::kindBit(F::Morris)));
        ASSERT_NE(nullptr, board);
        // The board's thin side lies along its second axis, as the points expect.
        ASSERT_NEAR(0.15f, decoration->worldOrientedBox.half2, 0.01f);
    }
    // Returns null until the board has created its stones, which takes a first frame.
    Stone* at(int point) const { return static_cast<Stone*>(board->board[point]); }
    Stone* reserveStone(int index) const { return static_cast<Stone*>(board->reserve[index]); }
    // Counts the points that show the given type; points without a stone object count as nothing.
    // A stone under the marker counts as Marker and not as its own colour.
    int countType(int type) const
    {
        int n = 0;
        for (int p = 0; p < MillLogic::pointCount; ++p)
            n += board->board[p] && board->board[p]->type == type ? 1 : 0;
        return n;
    }
    // The window manager's step: the notification asked for reaches the board.
    void deliver()
    {
        // The request is cleared before the board is refreshed, so that a new request made during
        // the refresh is kept for the next call.
        if (host.notified) {
            host.notified = nullptr;
            board->refresh();
        }
    }
    // Frames until the computer has answered (the user to move again) or the limit.
    bool awaitAnswer(int frames)
    {
        // Each pass hands over a pending notification, steps the room and calls preRender by hand,
        // since nothing is drawn here.
        for (int i = 0; i < frames; ++i) {
            deliver();
            run(1);
            board->preRender(decoration->worldMatrix);
            // The answer is complete when the turn is back with side 0 and no search, animation,
            // unused result or rising text is left. A finished game also ends the wait, because
            // the turn need not come back then.
            const State& s = board->getState();
            if (s.phase == MillLogic::Over || (s.side == 0 && !board->isSearching() && !board->animationActive &&
                                               !board->resultReady && board->getProgress() == 0.0f))
                return true;
            // The search runs alongside the frames, so the pause gives it time; 400 frames allow
            // it at least about two seconds.
            Sleep(5);
        }
        return false;
    }
    // The user places a reserve stone on the point as a drop from above it does.
    void placeOn(int index, int point)
    {
        // Puts the stone right at the point and lets findTarget choose, which must give that same
        // point. The drop itself only asks for a notification, and the move is made in deliver.
        Stone* stone = reserveStone(index);
        ASSERT_NE(nullptr, stone);
        stone->position = board->pointWorld(point);
        stone->target = board->findTarget(stone, -1, false);
        ASSERT_EQ(point, stone->target);
        stone->drop();
        ASSERT_EQ(decoration, host.notified) << "the release asks for the board's notification";
        deliver();
    }
    // Writes a position straight onto the board. Every point must already have its stone object,
    // so a test runs one frame after makeBoard before calling this.
    void setPosition(int phase, int side, const std::vector<std::pair<int, int>>& stones)
    {
        for (int p = 0; p < MillLogic::pointCount; ++p)
            board->board[p]->setType(MillLogic::Empty, 0);
        int white = 0, black = 0;
        for (const auto& s : stones) {
            board->board[s.first]->setType(s.second, 0);
            (s.second == MillLogic::White ? white : black) += 1;
        }
        // The remaining fields start at zero. Placed is 18 because both sides have laid their nine
        // stones, and the counts on the board come from the list, where anything that is not White
        // counts for the computer.
        State s = {};
        s.phase = phase;
        s.side = side;
        s.placed = 18;
        s.onBoard0 = white;
        s.onBoard1 = black;
        board->setState(s);
    }

    MorrisHost host;
    Decoration* decoration = nullptr;
    Board* board = nullptr;

private:
    FunctionHost* savedHost = nullptr;
    DecoManager* savedManager = nullptr;
    uint32_t (*savedClock)() = nullptr;
    int savedLevel = 0;
};

TEST_F(MorrisBoard, PointsLieOnTheThreeSquaresOfTheBoard)
{
    struct Case
    {
        int point;
        float x, z;
    };
    // The points are numbered from left to right and from the top row down, so 0 is the upper left
    // corner and 23 the lower right. The squares reach 0.7888, 0.5168 and 0.2516 from the centre,
    // and all points share one height.
    const Case cases[] = {{0, -0.7888f, 0.7888f},  {1, 0.0f, 0.7888f},   {4, 0.0f, 0.5168f},
                          {9, -0.7888f, 0.0f},     {11, -0.2516f, 0.0f}, {12, 0.2516f, 0.0f},
                          {14, 0.7888f, 0.0f},     {15, -0.2516f, -0.2516f}, {20, 0.5168f, -0.5168f},
                          {23, 0.7888f, -0.7888f}};
    for (const Case& c : cases) {
        const vec3d p = Board::localPoint(c.point);
        EXPECT_FLOAT_EQ(c.x, p.x) << c.point;
        EXPECT_FLOAT_EQ(0.1496f, p.y) << c.point;
        EXPECT_FLOAT_EQ(c.z, p.z) << c.point;
    }
    // Every line of the engine is a straight line of three points on the board.
    for (int p = 0; p < MillLogic::pointCount; ++p)
        for (int k = 0; k < 4; k += 2) {
            const vec3d a = Board::localPoint(p), b = Board::localPoint(MillLogic::lines[p][k]),
                        c = Board::localPoint(MillLogic::lines[p][k + 1]);
            // Twice the area of the triangle through the three points, which is zero when they lie
            // on one line. Each point has two lines, stored as the pairs at k = 0 and k = 2.
            const float cross = (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
            EXPECT_NEAR(0.0f, cross, 1e-5f) << p << " line " << k / 2;
        }
}

TEST_F(MorrisBoard, ATargetIsTheNearestCandidateWithinTheSquareRootOfAHalf)
{
    vec3d positions[MillLogic::pointCount];
    for (int p = 0; p < MillLogic::pointCount; ++p)
        positions[p] = Board::localPoint(p);
    // The first number is the count and the points follow: two candidates, 0 and 1, here, and the
    // single candidate 23 below.
    const MillLogic::TargetList both = {2, 0, 1};
    const MillLogic::TargetList farOnly = {1, 23};
    struct Case
    {
        const char* what;
        const MillLogic::TargetList* candidates;
        int own;
        vec3d at;
        bool held;
        int expected;
    };
    const vec3d p0 = positions[0], p1 = positions[1];
    // The reach is about 0.7071, so 0.7 above point 23 finds it and 0.71 does not. In the first
    // case the stone is 0.3 from point 0 and 0.4888 from point 1. In the last two it is 0.05 from
    // its own point 4 and 0.322 from point 1, so only a held stone stays without a target.
    const Case cases[] = {
        {"between two points, nearer the first", &both, -1, vec3d(p0.x + 0.3f, p0.y, p0.z), false, 0},
        {"between two points, nearer the second", &both, -1, vec3d(p1.x - 0.3f, p1.y, p1.z), false, 1},
        {"just inside the reach", &farOnly, -1,
         vec3d(positions[23].x, positions[23].y + 0.7f, positions[23].z), false, 23},
        {"just outside the reach", &farOnly, -1,
         vec3d(positions[23].x, positions[23].y + 0.71f, positions[23].z), false, -1},
        {"held nearer its own point", &both, 4, vec3d(positions[4].x, positions[4].y, positions[4].z - 0.05f), true,
         -1},
        {"not held nearer its own point", &both, 4, vec3d(positions[4].x, positions[4].y, positions[4].z - 0.05f),
         false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Board::chooseTarget(positions, *c.candidates, c.own, c.at, c.held)) << c.what;
}

TEST_F(MorrisBoard, ADraggedStoneLiftsAtMostAFifthWhenFlying)
{
    struct Case
    {
        int phase;
        float distance, scale, lift;
    };
    // Lifts are negative because up is -z. A flying stone rises with the distance until it reaches
    // 0.2, and half the scale doubles the lift: 0.1 gives 0.02136 at scale 1 and 0.04271 at 0.5. A
    // moving stone rises by only 0.002 even at distance 1.
    const Case cases[] = {{MillLogic::Flying, 0.0f, 1.0f, 0.0f},   {MillLogic::Flying, 0.1f, 1.0f, -0.02136f},
                          {MillLogic::Flying, 1.0f, 1.0f, -0.2f},  {MillLogic::Flying, 50.0f, 1.0f, -0.2f},
                          {MillLogic::Flying, 0.1f, 0.5f, -0.04271f}, {MillLogic::Moving, 1.0f, 1.0f, -0.002f},
                          {MillLogic::Moving, 0.0f, 1.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.lift, Board::dragLift(c.phase, c.distance, c.scale), 1e-4f)
            << c.phase << " at " << c.distance << " scale " << c.scale;
}

TEST_F(MorrisBoard, LaysOutNineWhiteStonesThatFallAndAreNotSaved)
{
    makeBoard();
    ASSERT_TRUE(board->hasStonePackages());
    EXPECT_TRUE(host.infos.empty());
    // The stones are created during a frame and not when the board is placed.
    run(1);
    float firstZ[MillLogic::reserveCount];
    for (int i = 0; i < MillLogic::reserveCount; ++i) {
        Stone* stone = reserveStone(i);
        ASSERT_NE(nullptr, stone) << i;
        EXPECT_EQ(MillLogic::White, stone->type);
        Decoration* body = stone->getDecoration();
        ASSERT_NE(nullptr, body) << i;
        EXPECT_STREQ(L"MorrisStoneWhite", body->getDecoPackage()->getName().getText());
        EXPECT_TRUE(body->isTransient());
        EXPECT_TRUE(body->isUndeletable());
        EXPECT_NE(nullptr, body->getBody()) << "a physical stone";
        EXPECT_FALSE(body->showsTooltip());
        // Starts with a letter, so an empty result shows that the stone clears the text instead of
        // leaving it as it was.
        String tip(L"x");
        body->getTooltipText(tip);
        EXPECT_TRUE(tip.isEmpty()) << "a stone has no tooltip";
        firstZ[i] = body->worldMatrix.m43;
    }
    EXPECT_TRUE(decoration->showsTooltip()) << "the board keeps its tooltip";
    run(70);
    int fell = 0;
    // Falling makes z grow. One stone that has moved by more than 0.01 is enough, since the others
    // may already rest on something.
    for (int i = 0; i < MillLogic::reserveCount; ++i)
        fell += reserveStone(i)->getDecoration()->worldMatrix.m43 > firstZ[i] + 0.01f ? 1 : 0;
    EXPECT_GT(fell, 0) << "the stones fall towards the floor";
    // The room file keeps the board but none of the stones.
    SCList<BaseEntityData> records;
    // Collects what a saved room would hold and looks for the stones by name.
    room->getEntityManager()->collectEntityRecords(records);
    int stones = 0;
    for (SCList<BaseEntityData>::Node* n = records.getHead(); n; n = n->next)
        stones += wcsstr(n->element->name.getText(), L"MorrisStone") ? 1 : 0;
    EXPECT_EQ(0, stones);
    records.clear(true);
}

TEST_F(MorrisBoard, WithoutTheStonePackagesTheInformationPopupExplains)
{
    makeBoard(false);
    EXPECT_FALSE(board->hasStonePackages());
    ASSERT_EQ(1u, host.infos.size());
    // The same form that showInfo records: the title, a bar, then the two lines of the text.
    const std::wstring expected = std::wstring(LanguageManager::getText(L"NeedMorrisStones").getText()) + L"|" +
                                  LanguageManager::getText(L"ClickHere").getText() + L"\r\n\t\t" +
                                  LanguageManager::getText(L"DecosFreeHere").getText();
    EXPECT_EQ(expected, host.infos[0]);
    // Even after two frames no stone objects appear, neither in the reserve nor on the points.
    run(2);
    EXPECT_EQ(nullptr, board->reserve[0]);
    EXPECT_EQ(nullptr, board->board[0]);
}

TEST_F(MorrisBoard, APlacedStoneGetsTheComputersAnswer)
{
    makeBoard();
    run(1);
    placeOn(0, 0);
    EXPECT_EQ(MillLogic::White, at(0)->type);
    EXPECT_TRUE(reserveStone(0)->getDecoration()->hidden) << "the dropped reserve stone is gone from view";
    // The turn passes to side 1 as soon as the stone is placed, before any answer exists.
    EXPECT_EQ(1, board->getState().side) << "the computer thinks";
    ASSERT_TRUE(awaitAnswer(400));
    EXPECT_EQ(1, countType(MillLogic::Black));
    EXPECT_EQ(1, countType(MillLogic::White));
    EXPECT_EQ(0, countType(MillLogic::Marker)) << "the target marker went";
    // One stone from each side has been placed.
    EXPECT_EQ(2, board->getState().placed);
    for (int p = 0; p < MillLogic::pointCount; ++p)
        if (at(p)->type == MillLogic::Black) {
            ASSERT_NE(nullptr, at(p)->getDecoration());
            EXPECT_STREQ(L"MorrisStoneBlack", at(p)->getDecoration()->getDecoPackage()->getName().getText());
            // Compares the place where the black stone is shown with the world position of its
            // point, so an animation that stopped short would be noticed.
            const vec3d shown = at(p)->getDecoration()->worldMatrix.getRow(4), point = board->pointWorld(p);
            EXPECT_NEAR(point.x, shown.x, 1e-4f);
            EXPECT_NEAR(point.y, shown.y, 1e-4f);
            EXPECT_NEAR(point.z, shown.z, 1e-4f);
            EXPECT_LT(point.z, decoration->worldMatrix.m43) << "the points lie on the board's upper face";
        }
}

TEST_F(MorrisBoard, GrabRequestsReachOnlyTheUsersStonesOnHisTurn)
{
    makeBoard();
    run(1);
    // White has four stones, so its phase is Moving and not Flying, and of the neighbours of 4
    // only point 1 is taken.
    setPosition(MillLogic::Moving, 0, {{0, MillLogic::White}, {1, MillLogic::White}, {2, MillLogic::White},
                                       {4, MillLogic::White}, {9, MillLogic::Black}, {10, MillLogic::Black},
                                       {11, MillLogic::Black}, {22, MillLogic::Black}});
    // Presses the left button on the stone's own decoration. True means that the stone has used up
    // the press, which happens both when it refuses and when it starts a drag; the dragging field
    // tells the two apart.
    auto request = [&](Stone* stone) {
        InputContext context;
        context.target = stone->getDecoration();
        context.window = shownBy;
        context.farPoint = stone->pointPosition();
        return stone->onLeftButtonDown(context);
    };
    EXPECT_TRUE(request(at(9))) << "a computer stone is refused";
    EXPECT_EQ(0, at(9)->dragging);
    InputContext elsewhere;
    elsewhere.target = nullptr;
    // False lets the press go on to whatever else may want it.
    EXPECT_FALSE(at(4)->onLeftButtonDown(elsewhere)) << "a press that is not on the stone's decoration";
    EXPECT_TRUE(request(at(4))) << "a board stone in Moving drags itself";
    EXPECT_EQ(1, at(4)->dragging);
    ASSERT_EQ(1u, host.handlers.size()) << "it hears the window's release";
    // The cursor is over the free neighbour 7: that is the target, the move is made.
    const vec3d to = board->pointWorld(7);
    host.hasRay = true;
    // The ray starts five units above point 7 and points straight down at it, since the floor lies
    // towards larger z.
    host.rayOrigin = vec3d(to.x, to.y, to.z - 5.0f);
    host.rayDirection = vec3d(0.0f, 0.0f, 1.0f);
    // The dragged stone follows the ray during a frame, so the target is known only after this
    // step.
    run(1);
    EXPECT_EQ(7, at(4)->target);
    EXPECT_EQ(MillLogic::Marker, at(7)->type);
    InputContext release;
    // The release goes through the handler the stone registered, as the window would send it. It
    // ends the drag, and the move follows in deliver.
    host.handlers[0]->onLeftButtonUp(release);
    EXPECT_TRUE(host.handlers.empty());
    deliver();
    EXPECT_EQ(MillLogic::Empty, at(4)->type);
    EXPECT_EQ(MillLogic::White, at(7)->type);
    EXPECT_EQ(0, at(4)->dragging);
    EXPECT_EQ(1, board->getState().side);
    // While the computer thinks every request is refused.
    MillLogic::readClock = heldClock;
    // The search began with the fast clock and may already have ended, so an answer that waits to
    // be applied counts as thinking too.
    ASSERT_TRUE(board->isSearching() || board->resultReady);
    EXPECT_TRUE(request(at(7)));
}

TEST_F(MorrisBoard, MovingReachesOnlyFreeNeighbours)
{
    makeBoard();
    run(1);
    // Black holds point 1, which leaves 3, 5 and 7 as the free neighbours of 4.
    setPosition(MillLogic::Moving, 0, {{4, MillLogic::White}, {1, MillLogic::Black}, {0, MillLogic::White},
                                       {9, MillLogic::White}, {23, MillLogic::Black}, {22, MillLogic::Black},
                                       {21, MillLogic::Black}, {12, MillLogic::Black}});
    Stone* stone = at(4);
    struct Case
    {
        int over, expected;
    };
    // 4's neighbours are 1 (taken), 3, 5 and 7: over a point that is not one of them the stone
    // goes to the nearest of them within reach, or nowhere.
    const Case cases[] = {{3, 3}, {5, 5}, {7, 7}, {1, 7}, {10, 3}, {13, 5}, {19, -1}, {22, -1}};
    // Over point 1 the stone is 0.537 from 7 and 0.584 from 3 or 5, so 7 wins. Over 10 it is 0.517
    // from 3 and 0.575 from 7, so 3 wins. Over 19 the nearest is 7 at 0.768, beyond the reach of
    // 0.7071, and so there is no target.
    for (const Case& c : cases) {
        stone->position = board->pointWorld(c.over);
        // The stone's own point is passed but it is not held, so being near point 4 does not stop
        // it from getting a target.
        EXPECT_EQ(c.expected, board->findTarget(stone, 4, false)) << "over " << c.over;
    }
    board->findTarget(stone, 4, true);
    EXPECT_EQ(0, countType(MillLogic::Marker)) << "clearing resets the marker";
}

TEST_F(MorrisBoard, AStoneInAMillCannotBeMarkedForRemoval)
{
    makeBoard();
    run(1);
    // The user has just closed a mill; the computer's 0-1-2 is a mill, 9 stands alone.
    setPosition(MillLogic::Removing, 0, {{3, MillLogic::White}, {4, MillLogic::White}, {5, MillLogic::White},
                                         {0, MillLogic::Black}, {1, MillLogic::Black}, {2, MillLogic::Black},
                                         {9, MillLogic::Black}});
    // The position was written directly without a move that closes a mill, so the list of
    // removable stones has to be built by hand. Stones 0, 1 and 2 protect each other, which leaves
    // only 9.
    board->listRemovable();
    ASSERT_EQ(1, board->removableCount);
    host.hasRay = true;
    host.rayDirection = vec3d(0.0f, 0.0f, 1.0f);
    const vec3d inMill = board->pointWorld(1);
    host.rayOrigin = vec3d(inMill.x, inMill.y, inMill.z - 5.0f);
    run(1);
    EXPECT_EQ(0, countType(MillLogic::Marker)) << "pointing at a stone of a mill marks nothing";
    const vec3d alone = board->pointWorld(9);
    host.rayOrigin = vec3d(alone.x, alone.y, alone.z - 5.0f);
    run(1);
    // The marker takes the place of the stone's type while the cursor is on it, and the stone must
    // get its colour back when the cursor leaves.
    EXPECT_EQ(MillLogic::Marker, at(9)->type);
    // Away again: the mark goes back.
    host.rayOrigin = vec3d(alone.x + 2.0f, alone.y, alone.z - 5.0f);
    // Two units to the side is well beyond the reach of the only removable stone.
    run(1);
    EXPECT_EQ(MillLogic::Black, at(9)->type);
    // Marked, then the user lets go of one of his board stones: the stone is taken.
    host.rayOrigin = vec3d(alone.x, alone.y, alone.z - 5.0f);
    // Gives the reserve stone a target by hand, so that its drop below has a free point it could
    // go to and only the Removing phase holds it back.
    reserveStone(1)->target = 6;
    run(1);
    InputContext press;
    press.target = at(3)->getDecoration();
    press.window = shownBy;
    EXPECT_TRUE(at(3)->onLeftButtonDown(press)) << "the board stone has no body to grab";
    ASSERT_EQ(1u, host.handlers.size()) << "it hears the release";
    // A reserve stone let go of meanwhile places nothing.
    reserveStone(1)->drop();
    // A placed reserve stone would be hidden, as in the test of the computer's answer.
    EXPECT_FALSE(reserveStone(1)->getDecoration()->hidden);
    InputContext release;
    // Letting go of the user's stone confirms the marked one, and the removal itself is carried
    // out by the notification.
    host.handlers[0]->onLeftButtonUp(release);
    deliver();
    EXPECT_EQ(MillLogic::Empty, at(9)->type);
    // Black began with four stones and has lost the one at 9.
    EXPECT_EQ(3, countType(MillLogic::Black));
    EXPECT_NE(MillLogic::Removing, board->getState().phase);
}

TEST_F(MorrisBoard, GivingUpDuringTheSearchLosesAndKeepsThePendingMoveOut)
{
    makeBoard();
    run(1);
    // The clock is stopped before the stone is placed, because placing it starts the search, which
    // must still be running when the user gives up.
    MillLogic::readClock = heldClock;
    placeOn(0, 0);
    ASSERT_TRUE(board->isSearching());
    board->onCommand(Board::commandGiveUp, shownBy);
    EXPECT_FALSE(board->isSearching());
    EXPECT_EQ(MillLogic::Over, board->getState().phase);
    // The turn stays with the computer, whose move was being searched for when the game ended.
    EXPECT_EQ(1, board->getState().side);
    ASSERT_NE(nullptr, board->getResultText());
    EXPECT_STREQ(LanguageManager::getText(L"YouLose").getText(), board->getResultText()->getText());
    ASSERT_FALSE(host.cleared.empty());
    EXPECT_EQ(shownBy, host.cleared.back());
    ASSERT_FALSE(host.woken.empty());
    // These frames give a leftover result the chance to be applied, which the count of black
    // stones then rules out.
    for (int i = 0; i < 20; ++i) {
        run(1);
        board->preRender(decoration->worldMatrix);
    }
    EXPECT_EQ(0, countType(MillLogic::Black)) << "the pending move is never applied";
    EXPECT_TRUE(board->isBusy()) << "the text rises";
    EXPECT_FALSE(board->canIdle());
    // A click before the text has fully risen does not restart.
    board->onBoardPress();
    EXPECT_EQ(MillLogic::Over, board->getState().phase);
    // Drawing alone moves the text on, and the limit of 200 keeps a text that never finishes from
    // hanging the test.
    for (int i = 0; i < 200 && board->getProgress() < 1.0f; ++i)
        board->preRender(decoration->worldMatrix);
    // With the text at rest the board no longer keeps the room awake, although the game is still
    // over.
    EXPECT_TRUE(board->canIdle());
    MouseRecord press;
    press.event = 1;
    // The same click that was ignored while the text rose now starts a new game with an empty
    // board.
    board->onMouseDown(press);
    EXPECT_EQ(MillLogic::Placing, board->getState().phase);
    EXPECT_EQ(0, countType(MillLogic::White));
    // The reserve is laid out again during a frame. Stone 0 was hidden when it was placed, so it
    // must be visible again.
    run(1);
    for (int i = 0; i < MillLogic::reserveCount; ++i) {
        ASSERT_NE(nullptr, reserveStone(i));
        EXPECT_FALSE(reserveStone(i)->getDecoration()->hidden) << "a fresh reserve";
    }
}

TEST_F(MorrisBoard, MenuCommandsSetTheSharedLevelAndOpponent)
{
    makeBoard();
    struct Case
    {
        int command, level, opponent;
    };
    // The cases build on each other: the level commands leave the opponent at 0, and the opponent
    // commands keep the level 5 set before them. The last case puts the opponent back to 0, since
    // TearDown restores only the level.
    const Case cases[] = {{30736, 1, 0}, {30740, 10, 0}, {30738, 5, 0}, {30745, 5, 2}, {30744, 5, 1}, {30743, 5, 0}};
    for (const Case& c : cases) {
        board->onCommand(c.command, shownBy);
        EXPECT_EQ(c.level, MillLogic::getLevel()) << c.command;
        EXPECT_EQ(c.opponent, MillLogic::getOpponent()) << c.command;
    }
    // Every handled command clears the menu context, so an unchanged count shows that the board
    // did not act on this number.
    const size_t cleared = host.cleared.size();
    board->onCommand(30741, shownBy);
    EXPECT_EQ(cleared, host.cleared.size()) << "an unknown command is left alone";
}

TEST_F(MorrisBoard, RemovingTheBoardDuringASearchReturns)
{
    makeBoard();
    run(1);
    MillLogic::readClock = heldClock;
    placeOn(0, 0);
    ASSERT_TRUE(board->isSearching());
    // With the held clock the search would not end by itself, so removing the board has to stop
    // it; otherwise this call would not return.
    decoration->remove();
    EXPECT_EQ(0, *room->getEntityManager()->getEntities().getCountRef())
        << "the board and all its stones leave the room";
}

} // namespace
