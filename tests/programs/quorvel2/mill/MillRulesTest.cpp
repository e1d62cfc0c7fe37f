// The morris engine's rules and search against the Python reference's positions (games.txt,
// solved.txt in the build folder), and the rules that differ from the usual game.
#include "functions/MillLogic.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

typedef MillLogic::State State;
typedef MillLogic::Move Move;

// An engine without a scene: stones are plain engine stones.
class BareMill : public MillLogic
{
public:
    class BareStone : public Stone
    {
    public:
        explicit BareStone(MillLogic* owner) : Stone(owner) {}
        void placeOnBoard() override {}
    };

    ~BareMill() override { freeStones(); }
    int showMove(const Move&) override { return 0; }
    Stone* createStone(int type) override
    {
        Stone* stone = new BareStone(this);
        stone->type = type;
        return stone;
    }
    void deleteStone(Stone* stone) override { delete stone; }
    matrix3d boardMatrix() override { return matrix3d(); }
    void createReserveStones() override {}
};

struct Position
{
    std::string name;
    MillLogic::Board board;
    State state;
    std::vector<Move> moves;
    std::vector<State> next;
    // Solved positions: 'W' or 'D' and the moves to choose from.
    char kind;
};

std::string referencePath(const char* file)
{
    return std::string(QUORVEL_BUILD_DIR) + "/mill-reference/" + file;
}

bool readState(const char*& text, State& state)
{
    int32_t* fields = &state.phase;
    for (int i = 0; i < 13; ++i) {
        char* end = nullptr;
        fields[i] = static_cast<int32_t>(strtol(text, &end, 10));
        if (end == text)
            return false;
        text = end;
    }
    return true;
}

bool readHead(const char*& text, Position& position)
{
    char name[64];
    char types[32];
    int used = 0;
    if (sscanf(text, "%63s %31s%n", name, types, &used) != 2 || strlen(types) != 24)
        return false;
    position.name = name;
    for (int p = 0; p < 24; ++p)
        position.board[p] = static_cast<uint8_t>(types[p] - '0');
    text += used;
    return readState(text, position.state);
}

std::vector<Position> readGames()
{
    std::vector<Position> out;
    FILE* file = fopen(referencePath("games.txt").c_str(), "r");
    if (!file)
        return out;
    char line[512];
    while (fgets(line, sizeof line, file)) {
        const char* text = line + 2;
        if (line[0] == 'P') {
            out.emplace_back();
            out.back().kind = 0;
            if (!readHead(text, out.back()))
                out.pop_back();
        } else if (line[0] == 'M' && !out.empty()) {
            int first = 0, second = 0, used = 0;
            if (sscanf(text, "%d %d%n", &first, &second, &used) != 2)
                continue;
            text += used;
            State next;
            if (!readState(text, next))
                continue;
            out.back().moves.push_back(Move{static_cast<uint8_t>(first), static_cast<uint8_t>(second)});
            out.back().next.push_back(next);
        }
    }
    fclose(file);
    return out;
}

std::vector<Position> readSolved()
{
    std::vector<Position> out;
    FILE* file = fopen(referencePath("solved.txt").c_str(), "r");
    if (!file)
        return out;
    char line[1024];
    while (fgets(line, sizeof line, file)) {
        const char* text = line + 2;
        Position position;
        if (line[0] != 'S' || !readHead(text, position))
            continue;
        char kind = 0;
        int count = 0, used = 0;
        if (sscanf(text, " %c %d%n", &kind, &count, &used) != 2)
            continue;
        text += used;
        position.kind = kind;
        for (int i = 0; i < count; ++i) {
            int first = 0, second = 0;
            if (sscanf(text, "%d %d%n", &first, &second, &used) != 2)
                break;
            text += used;
            position.moves.push_back(Move{static_cast<uint8_t>(first), static_cast<uint8_t>(second)});
        }
        out.push_back(position);
    }
    fclose(file);
    return out;
}

std::string describe(const State& s)
{
    char text[160];
    snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d %d %d %d %d %d", s.phase, s.side, s.placed, s.onBoard0,
             s.onBoard1, s.lost1, s.lost0, s.mobility0, s.mobility1, s.mills0, s.mills1, s.twos0, s.twos1);
    return text;
}

const Position* findGame(const std::vector<Position>& games, const char* name)
{
    for (const Position& position : games)
        if (position.name == name)
            return &position;
    return nullptr;
}

// The state after the move from the position, computed by the engine.
State engineNext(const Position& position, const Move& move)
{
    MillLogic::Board board;
    memcpy(board, position.board, sizeof board);
    const int point = MillLogic::applyMove(move, position.state, board);
    State next;
    MillLogic::nextState(board, next, position.state, point);
    return next;
}

// A clock that advances by a fixed step (in thousandths of a millisecond) per reading.
uint64_t clockTicks = 0;
uint64_t clockStep = 0;
uint32_t steppedClock()
{
    clockTicks += clockStep;
    return static_cast<uint32_t>(clockTicks / 1000);
}

struct ClockSeam
{
    explicit ClockSeam(uint64_t step)
    {
        clockTicks = 0;
        clockStep = step;
        MillLogic::readClock = steppedClock;
    }
    ~ClockSeam() { MillLogic::readClock = saved; }
    uint32_t (*saved)() = MillLogic::readClock;
};

struct LevelSeam
{
    explicit LevelSeam(int level) { MillLogic::setLevel(level); }
    ~LevelSeam() { MillLogic::setLevel(saved); }
    int saved = MillLogic::getLevel();
};

class MillRules : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        games = new std::vector<Position>(readGames());
        solved = new std::vector<Position>(readSolved());
    }
    static void TearDownTestSuite()
    {
        delete games;
        delete solved;
    }
    void SetUp() override
    {
        ASSERT_GT(games->size(), 1000u) << "the reference's games are missing: " << referencePath("games.txt");
    }

    static std::vector<Position>* games;
    static std::vector<Position>* solved;
};

std::vector<Position>* MillRules::games = nullptr;
std::vector<Position>* MillRules::solved = nullptr;

TEST_F(MillRules, MovesAndNextStatesMatchTheReference)
{
    for (const Position& position : *games) {
        Move moves[MillLogic::maxMoves];
        const int count = MillLogic::generateMoves(moves, position.board, position.state);
        ASSERT_EQ(static_cast<size_t>(count), position.moves.size()) << position.name;
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(moves[i].first, position.moves[i].first) << position.name << " move " << i;
            ASSERT_EQ(moves[i].second, position.moves[i].second) << position.name << " move " << i;
            ASSERT_EQ(describe(engineNext(position, moves[i])), describe(position.next[i]))
                << position.name << " move " << int(moves[i].first) << "," << int(moves[i].second);
        }
    }
}

// The built positions of the rules that differ from the usual game: the reference and the
// engine agree on every move (above); here the outcome each rule asks for.
TEST_F(MillRules, RulesThatDifferFromTheUsualGame)
{
    struct Case
    {
        const char* name;
        Move move;
        int phase;
        int side;
    };
    const Case cases[] = {
        // A mill while every opposing stone stands in a mill: no removal, the turn passes.
        {"all-in-mills", {2, 0}, MillLogic::Placing, 1},
        // Two mills by one placement: one removal.
        {"two-mills", {0, 0}, MillLogic::Removing, 0},
        // A side with more than 3 stones and no move loses at once.
        {"blocks-other", {22, 21}, MillLogic::Over, 1},
        // Also when it blocked itself and the other side is to move.
        {"blocks-itself", {4, 0}, MillLogic::Over, 1},
        // Both blocked: side 1 wins.
        {"both-blocked", {11, 0}, MillLogic::Over, 1},
        // Down to exactly 3: flying.
        {"to-flying", {0, 0}, MillLogic::Flying, 0},
        // A flying move without a mill: Moving, then re-tested for the other side's turn.
        {"flying", {0, 2}, MillLogic::Moving, 1},
        // The 18th placement closing a mill removes first.
        {"last-placement", {2, 0}, MillLogic::Removing, 0},
    };
    for (const Case& c : cases) {
        const Position* position = findGame(*games, c.name);
        ASSERT_TRUE(position) << c.name;
        const State next = engineNext(*position, c.move);
        EXPECT_EQ(next.phase, c.phase) << c.name;
        EXPECT_EQ(next.side, c.side) << c.name;
    }
    // After two mills, the one removal gives the turn back.
    const Position* two = findGame(*games, "two-mills");
    MillLogic::Board board;
    memcpy(board, two->board, sizeof board);
    State after;
    MillLogic::nextState(board, after, two->state, MillLogic::applyMove(Move{0, 0}, two->state, board));
    const State removed = [&] {
        State next;
        MillLogic::nextState(board, next, after, MillLogic::applyMove(Move{4, 0}, after, board));
        return next;
    }();
    EXPECT_EQ(removed.phase, MillLogic::Placing);
    EXPECT_EQ(removed.side, 1);
    EXPECT_EQ(removed.lost1, 1);
    // After the last placement's removal the game moves.
    const Position* last = findGame(*games, "last-placement");
    memcpy(board, last->board, sizeof board);
    MillLogic::nextState(board, after, last->state, MillLogic::applyMove(Move{2, 0}, last->state, board));
    State moving;
    MillLogic::nextState(board, moving, after, MillLogic::applyMove(Move{3, 0}, after, board));
    EXPECT_EQ(moving.phase, MillLogic::Moving);
    EXPECT_EQ(moving.side, 1);
}

TEST_F(MillRules, RandomGamesPlayOnThroughRepeatedPositions)
{
    // No draw rule: a game that comes back to an earlier position goes on.
    std::map<std::string, int> seen;
    int repeats = 0;
    for (const Position& position : *games) {
        if (position.name.compare(0, 4, "game") != 0 || position.state.phase == MillLogic::Over)
            continue;
        const std::string game = position.name.substr(0, position.name.find('-'));
        const std::string key = game + std::string(reinterpret_cast<const char*>(position.board), 24) +
                                describe(position.state);
        if (seen[key]++ > 0) {
            ++repeats;
            EXPECT_FALSE(position.moves.empty()) << position.name;
        }
    }
    EXPECT_GT(repeats, 0) << "the seeded games repeat no position";
}

TEST_F(MillRules, MarkerCountsAsAFreePoint)
{
    MillLogic::Board board = {};
    board[1] = MillLogic::White;
    board[4] = MillLogic::Marker;
    board[0] = MillLogic::Black;
    MillLogic::TargetList list;
    MillLogic::listFreeTargets(list, MillLogic::Moving, board, 1);
    ASSERT_EQ(list[0], 2);
    EXPECT_EQ(list[1], 2);
    EXPECT_EQ(list[2], 4);
    MillLogic::listFreeTargets(list, MillLogic::Removing, board, 1);
    EXPECT_EQ(list[0], 0);
    // On an empty board a placing stone may go anywhere: all 24 points fit the list.
    MillLogic::Board empty = {};
    MillLogic::listFreeTargets(list, MillLogic::Placing, empty, 0);
    EXPECT_EQ(list[0], 24);
    EXPECT_EQ(list[24], 23);
}

TEST_F(MillRules, SolvedPositionsPickFromTheWinningSetAtLevel10)
{
    ASSERT_GE(solved->size(), 10u);
    LevelSeam level(10);
    // About 3000 readings of the clock per root move (budget / step).
    for (const Position& position : *solved) {
        Move moves[MillLogic::maxMoves];
        const int count = MillLogic::generateMoves(moves, position.board, position.state);
        ClockSeam clock(static_cast<uint64_t>(6000 / count) * 1000 / 3000 + 1);
        BareMill engine;
        srand(7);
        for (int round = 0; round < 3; ++round) {
            const Move chosen = engine.chooseMove(position.board, position.state);
            bool inSet = false;
            for (const Move& move : position.moves)
                inSet = inSet || (move.first == chosen.first && move.second == chosen.second);
            EXPECT_TRUE(inSet) << position.name << " (" << position.kind << ") chose " << int(chosen.first) << ","
                               << int(chosen.second);
        }
    }
}

// A state for a built board: counts and counters from the board.
State builtState(const MillLogic::Board& board, int phase, int side)
{
    State s = {};
    s.phase = phase;
    s.side = side;
    s.placed = 18;
    for (int p = 0; p < 24; ++p) {
        if (board[p] != MillLogic::White && board[p] != MillLogic::Black)
            continue;
        int free = 0;
        for (int i = 1; i <= MillLogic::neighbours[p][0]; ++i)
            free += board[MillLogic::neighbours[p][i]] == MillLogic::Empty;
        (board[p] == MillLogic::White ? s.onBoard0 : s.onBoard1) += 1;
        (board[p] == MillLogic::White ? s.mobility0 : s.mobility1) += free;
    }
    s.lost0 = 9 - s.onBoard0;
    s.lost1 = 9 - s.onBoard1;
    MillLogic::countMills(board, s);
    MillLogic::countOpenTwos(board, s);
    return s;
}

void placeStones(MillLogic::Board& board, std::initializer_list<int> white, std::initializer_list<int> black)
{
    memset(board, 0, sizeof(MillLogic::Board));
    for (int p : white)
        board[p] = MillLogic::White;
    for (int p : black)
        board[p] = MillLogic::Black;
}

TEST(MillChoice, LevelsPlayRandomMovesAtTheirRate)
{
    // Side 1 removes; only taking 16 leaves side 0 blocked (the others are 9 and 14; 0, 1, 2
    // stand in a mill). A random move misses the best two times in three.
    MillLogic::Board board;
    placeStones(board, {0, 1, 2, 9, 14, 16}, {4, 10, 13, 21, 22, 23});
    const State state = builtState(board, MillLogic::Removing, 1);
    Move moves[MillLogic::maxMoves];
    ASSERT_EQ(MillLogic::generateMoves(moves, board, state), 3);
    struct Case
    {
        int level;
        double random;
    };
    const Case cases[] = {{1, 0.309}, {3, 0.198}, {5, 0.111}, {8, 0.012}, {10, 0.0}};
    BareMill engine;
    for (const Case& c : cases) {
        LevelSeam level(c.level);
        // About 100 readings per root move: the deep passes time out, a shallow one ranks.
        ClockSeam clock(20000);
        srand(1000 + c.level);
        const int trials = 1500;
        int missed = 0;
        for (int i = 0; i < trials; ++i)
            missed += engine.chooseMove(board, state).first != 16;
        EXPECT_NEAR(static_cast<double>(missed) / trials, c.random * 2 / 3, 0.03) << "level " << c.level;
        if (c.level == 10) {
            EXPECT_EQ(missed, 0);
        }
    }
}

TEST(MillChoice, TiedMovesArePickedUniformly)
{
    // Side 1 removes and side 0 has three stones out of mills: every removal wins at once.
    MillLogic::Board board;
    placeStones(board, {0, 7, 16}, {3, 4, 5, 9, 21});
    const State state = builtState(board, MillLogic::Removing, 1);
    Move moves[MillLogic::maxMoves];
    ASSERT_EQ(MillLogic::generateMoves(moves, board, state), 3);
    LevelSeam level(10);
    ClockSeam clock(1000);
    BareMill engine;
    srand(411);
    std::map<int, int> picked;
    const int trials = 3000;
    for (int i = 0; i < trials; ++i)
        ++picked[engine.chooseMove(board, state).first];
    ASSERT_EQ(picked.size(), 3u);
    for (const auto& entry : picked)
        EXPECT_NEAR(entry.second, trials / 3, 120) << "point " << entry.first;
}

// A clock held still: the search at depth 13 runs until it is stopped.
uint32_t heldClock()
{
    return 0;
}

TEST(MillChoice, StopEndsARunningSearch)
{
    MillLogic::Board board = {};
    const State state = {};
    BareMill engine;
    engine.createBoard();
    uint32_t (*saved)() = MillLogic::readClock;
    MillLogic::readClock = heldClock;
    ASSERT_TRUE(engine.startSearch());
    Sleep(200);
    EXPECT_TRUE(engine.isSearching());
    EXPECT_EQ(engine.resultReady, 0);
    engine.stopSearch();
    EXPECT_FALSE(engine.isSearching());
    MillLogic::readClock = saved;
    // The shared stones were never written by the search.
    MillLogic::Board after;
    engine.readBoard(after);
    EXPECT_EQ(memcmp(after, board, sizeof board), 0);
    (void)state;
}

TEST(MillChoice, DestructionDuringASearchReturns)
{
    uint32_t (*saved)() = MillLogic::readClock;
    MillLogic::readClock = heldClock;
    {
        BareMill engine;
        engine.createBoard();
        ASSERT_TRUE(engine.startSearch());
        Sleep(100);
    }
    MillLogic::readClock = saved;
}

TEST(MillChoice, ARealSearchAnswersWithALegalMoveWithinTheBudget)
{
    // Side 0 placed on 0; side 1 answers on its own worker with the real clock.
    BareMill engine;
    engine.createBoard();
    engine.board[0]->type = MillLogic::White;
    State state = {};
    engine.advance(0);
    state = engine.getState();
    ASSERT_EQ(state.side, 1);
    const DWORD start = GetTickCount();
    ASSERT_TRUE(engine.startSearch());
    while (engine.isSearching() && GetTickCount() - start < 30000)
        Sleep(20);
    ASSERT_FALSE(engine.isSearching());
    ASSERT_EQ(engine.resultReady, 1);
    const Move move = engine.getChosenMove();
    EXPECT_NE(move.first, 0);
    EXPECT_LT(move.first, 24);
}

} // namespace
