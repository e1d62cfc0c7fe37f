// Nodes per second of the morris engine's search against a bare alpha-beta over a 24-byte
// array with the same tables, move order and state counting (target: at least 0.8 times the
// bare speed), and the depth of the last completed pass per root move within the real
// budget, for five positions.
#include "functions/MillLogic.h"

#include "RatioReporter.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

namespace {

typedef MillLogic::State State;
typedef MillLogic::Move Move;
typedef MillLogic::Board Board;

// Supplies the overrides needed to create an engine without a table or stones to show. The
// searches here work on the Board passed to them, so the stubs can do nothing.
class BenchMill : public MillLogic
{
public:
    int showMove(const Move&) override { return 0; }
    Stone* createStone(int) override { return nullptr; }
    void deleteStone(Stone*) override {}
    matrix3d boardMatrix() override { return matrix3d(); }
    void createReserveStones() override {}
};

struct Position
{
    const char* name;
    // One character per point, in the order of the engine's point numbers, so each string needs
    // pointCount characters.
    const char* types; // '.' empty, 'w' side 0, 'b' side 1
    int phase;
    int placed;
    int depth;
};

// Side 1 to move in each.
const Position positions[] = {
    {"EarlyPlacing", "w......................w", MillLogic::Placing, 3, 5},
    {"LatePlacing", "wwb.b.w.bw.b..w.b.wb....", MillLogic::Placing, 13, 5},
    {"Moving", "w.bwb.w..bwb.bw.b.wbw...", MillLogic::Moving, 18, 6},
    {"Flying", "w.bw..w.bw..w..b..w.....", MillLogic::Flying, 18, 4},
    {"Removing", "wwwbb.w..b.bw.b..b.w..b.", MillLogic::Removing, 18, 6},
};

// Builds the start state that both searches receive, so they begin from equal counts. The side to
// move is fixed at 1.
State stateOf(const Board& board, int phase, int placed)
{
    State s = {};
    s.phase = phase;
    s.side = 1;
    s.placed = placed;
    for (int p = 0; p < MillLogic::pointCount; ++p) {
        if (board[p] != MillLogic::White && board[p] != MillLogic::Black)
            continue;
        int free = 0;
        // Entry 0 of a row is the number of neighbours and the neighbours follow it. An empty
        // point next to two stones is counted once for each of them.
        for (int i = 1; i <= MillLogic::neighbours[p][0]; ++i)
            free += board[MillLogic::neighbours[p][i]] == MillLogic::Empty;
        (board[p] == MillLogic::White ? s.onBoard0 : s.onBoard1) += 1;
        (board[p] == MillLogic::White ? s.mobility0 : s.mobility1) += free;
    }
    // Losses can be derived only once all 18 stones have been placed; before that a missing stone
    // may just not have been played yet. In Flying, side 0 has 6 stones and side 1 has 3, which
    // gives losses of 3 and 6.
    if (placed >= 18) {
        s.lost0 = 9 - s.onBoard0;
        s.lost1 = 9 - s.onBoard1;
    }
    MillLogic::countMills(board, s);
    MillLogic::countOpenTwos(board, s);
    return s;
}

void boardOf(const char* types, Board& board)
{
    for (int p = 0; p < MillLogic::pointCount; ++p)
        board[p] = static_cast<uint8_t>(types[p] == 'w' ? 1 : types[p] == 'b' ? 2 : 0);
}

// ---- The bare search: the same rules written plainly over the byte array.
namespace bare {

// These point at the engine's own tables, so a difference in speed comes from the search code and
// not from the data.
const uint8_t (*lines)[4] = MillLogic::lines;
const uint8_t (*around)[5] = MillLogic::neighbours;
const int weights[8] = {-110, 70, -3, 2, -80, 70, -60, 50};
long long nodes = 0;

// A row of lines holds two pairs, each being the other two points of a line through p. The result
// is the stone's value, 1 or 2, so the caller gets the side by subtracting 1; an empty point gives
// 0.
int millAt(int p, const uint8_t* b)
{
    const uint8_t t = b[p];
    const uint8_t* l = lines[p];
    return (b[l[0]] == t && b[l[1]] == t) || (b[l[2]] == t && b[l[3]] == t) ? t : 0;
}

// Moves come out in ascending point order, which decides how early alpha-beta cuts off, so
// changing it changes the node count. The array must have room for maxMoves entries.
int generate(Move* out, const uint8_t* b, const State& s)
{
    int n = 0;
    if (s.phase == MillLogic::Placing) {
        for (int p = 0; p < 24; ++p)
            if (b[p] != 1 && b[p] != 2)
                out[n++] = Move{uint8_t(p), 0};
    } else if (s.phase == MillLogic::Moving || s.phase == MillLogic::Flying) {
        for (int p = 0; p < 24; ++p) {
            if (b[p] != s.side + 1)
                continue;
            if (s.phase == MillLogic::Flying) {
                for (int q = 0; q < 24; ++q)
                    if (b[q] != 1 && b[q] != 2)
                        out[n++] = Move{uint8_t(p), uint8_t(q)};
            } else {
                for (int i = 1; i <= around[p][0]; ++i)
                    if (b[around[p][i]] != 1 && b[around[p][i]] != 2)
                        out[n++] = Move{uint8_t(p), around[p][i]};
            }
        }
    } else if (s.phase == MillLogic::Removing) {
        // 2 - side is the opponent's stone value: 2 for side 0 and 1 for side 1. Stones standing
        // in a mill are left out, so the list can be empty, a case that next handles.
        for (int p = 0; p < 24; ++p)
            if (b[p] == 2 - s.side && millAt(p, b) == 0)
                out[n++] = Move{uint8_t(p), 0};
    }
    return n;
}

// Expects the move to be on the board already. Stone totals and losses carry over from prev, while
// mobility, mills and open twos are cleared and counted again over the whole board. point matters
// only when the move was not a removal.
void next(const uint8_t* b, State& n, const State& prev, int point)
{
    n = prev;
    n.mobility0 = n.mobility1 = n.mills0 = n.mills1 = n.twos0 = n.twos1 = 0;
    if (prev.phase == MillLogic::Removing) {
        if (prev.side == 0) {
            --n.onBoard1;
            ++n.lost1;
        } else {
            --n.onBoard0;
            ++n.lost0;
        }
        n.phase = n.placed >= 18 ? MillLogic::Moving : MillLogic::Placing;
        n.side = 1 - prev.side;
    } else {
        if (prev.phase == MillLogic::Placing) {
            ++(prev.side == 0 ? n.onBoard0 : n.onBoard1);
            // The 18th stone ends placing, but if it closes a mill the phase is overwritten with
            // Removing below. The removal then leads to Moving, because placed has reached 18.
            if (++n.placed == 18)
                n.phase = MillLogic::Moving;
        }
        const int m = millAt(point, b);
        if (m == 0) {
            // Flying belongs to the side to move, not to the game, so it is dropped when the turn
            // passes. The end of this function sets it again if the new side has exactly three
            // stones.
            if (prev.phase == MillLogic::Flying)
                n.phase = MillLogic::Moving;
            n.side = 1 - prev.side;
        } else {
            n.phase = MillLogic::Removing;
            // Whoever closes a mill keeps the turn for the removal, so sides do not strictly
            // alternate from ply to ply.
            n.side = m - 1;
        }
    }
    uint8_t millMark[24] = {}, twoMark[24] = {};
    for (int p = 0; p < 24; ++p) {
        const uint8_t t = b[p];
        if (t != 1 && t != 2)
            continue;
        int free = 0;
        for (int i = 1; i <= around[p][0]; ++i)
            free += b[around[p][i]] == 0;
        (t == 1 ? n.mobility0 : n.mobility1) += free;
    }
    for (int p = 0; p < 24; ++p) {
        const uint8_t t = b[p];
        if (millMark[p] || t == 0)
            continue;
        const uint8_t* l = lines[p];
        for (int k = 0; k < 4; k += 2)
            if (b[l[k]] == t && b[l[k + 1]] == t) {
                // Marking the other two points keeps the same line from being counted again from
                // them. A marked point is skipped for both of its lines.
                millMark[l[k]] = millMark[l[k + 1]] = 1;
                if (t == 1 || t == 2)
                    ++(t == 1 ? n.mills0 : n.mills1);
            }
    }
    // Each pair names a mate and the point that must be empty, covering both lines through p in
    // both directions. If p and its mate hold the same stone and the third point is free, that is
    // one open two, and marking the mate stops it from being counted again from the other end.
    static const int cases[4][2] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}};
    for (int p = 0; p < 24; ++p) {
        const uint8_t t = b[p];
        if (twoMark[p] || t == 0)
            continue;
        for (int k = 0; k < 4; ++k) {
            const uint8_t mate = lines[p][cases[k][0]];
            if (b[mate] == t && b[lines[p][cases[k][1]]] == 0) {
                twoMark[mate] = 1;
                if (t == 1 || t == 2)
                    ++(t == 1 ? n.twos0 : n.twos1);
            }
        }
    }
    // When all of the opponent's stones stand in mills nothing can be removed, so the turn passes
    // at once. This has to come before the test below, since it can switch the phase to Moving.
    if (n.phase == MillLogic::Removing) {
        Move moves[MillLogic::maxMoves];
        if (generate(moves, b, n) == 0) {
            n.phase = n.placed >= 18 ? MillLogic::Moving : MillLogic::Placing;
            n.side = 1 - prev.side;
        }
    }
    // A side loses with fewer than three stones, or when it has more than three and none can move;
    // with exactly three it may fly and so is not blocked. For Over, side holds the winner, which
    // evaluate depends on.
    if (n.phase == MillLogic::Moving) {
        if (n.onBoard0 < 3 || (n.mobility0 == 0 && n.onBoard0 > 3)) {
            n.phase = MillLogic::Over;
            n.side = 1;
        } else if (n.onBoard1 < 3 || (n.mobility1 == 0 && n.onBoard1 > 3)) {
            n.phase = MillLogic::Over;
            n.side = 0;
        } else if ((n.side == 0 ? n.onBoard0 : n.onBoard1) == 3) {
            n.phase = MillLogic::Flying;
        }
    }
}

// Positive scores favour side 1. A win is shifted by the remaining depth so that earlier wins
// count more: 80000 with three plies left, 10000 with none. With two stones lost on each side, the
// loss terms give 2 * -110 + 2 * 70 = -80.
int evaluate(const State& s, int depth)
{
    if (s.phase == MillLogic::Over)
        return s.side == 1 ? (10000 << depth) : -(10000 << depth);
    int v = s.lost1 * weights[0] + s.lost0 * weights[1] + s.mills0 * weights[4] + s.mills1 * weights[5] +
            s.twos0 * weights[6] + s.twos1 * weights[7];
    if (s.phase == MillLogic::Placing || s.phase == MillLogic::Moving)
        v += s.mobility0 * weights[2] + s.mobility1 * weights[3];
    return v;
}

// Side 1 maximises and side 0 minimises, read from the state at each node instead of negating per
// ply, because a mill gives the same side another turn. Without moves the loop is skipped and the
// current bound is returned.
int search(uint8_t* b, const State& s, int depth, int alpha, int beta)
{
    ++nodes;
    if (depth <= 0 || s.phase == MillLogic::Over)
        return evaluate(s, depth);
    Move moves[MillLogic::maxMoves];
    const int count = generate(moves, b, s);
    for (int i = 0; i < count; ++i) {
        // Both points are saved and put back for every kind of move. Placing and removing leave
        // second at 0, so point 0 is merely rewritten with the value it had before.
        const uint8_t first = b[moves[i].first], second = b[moves[i].second];
        int point;
        if (s.phase == MillLogic::Placing) {
            b[moves[i].first] = uint8_t(s.side + 1);
            point = moves[i].first;
        } else if (s.phase == MillLogic::Moving || s.phase == MillLogic::Flying) {
            b[moves[i].first] = 0;
            b[moves[i].second] = uint8_t(s.side + 1);
            point = moves[i].second;
        } else {
            b[moves[i].first] = 0;
            point = moves[i].first;
        }
        State child;
        next(b, child, s, point);
        const int v = search(b, child, depth - 1, alpha, beta);
        b[moves[i].first] = first;
        b[moves[i].second] = second;
        if (s.side == 1) {
            if (v > alpha)
                alpha = v;
            if (beta <= alpha)
                return alpha;
        } else {
            if (v < beta)
                beta = v;
            if (beta <= alpha)
                return beta;
        }
    }
    return s.side == 1 ? alpha : beta;
}

} // namespace bare

// The engine's clock, read once per node: counts the nodes and never runs out.
long long engineNodes = 0;
// Returning 0 each time keeps the clock below the limit of 0x7fffffff that BM_Mill passes, so
// depth alone ends the search.
uint32_t countingClock()
{
    ++engineNodes;
    return 0;
}

void BM_Mill(benchmark::State& run, const Position& position)
{
    Board board;
    boardOf(position.types, board);
    const State state = stateOf(board, position.phase, position.placed);
    BenchMill engine;
    // The clock is shared by all engines, so it is put back after the loop; reportDepths needs the
    // real one for its time budget.
    uint32_t (*saved)() = MillLogic::readClock;
    MillLogic::readClock = countingClock;
    engineNodes = 0;
    for (auto _ : run)
        benchmark::DoNotOptimize(engine.search(board, state, 0x7fffffff, position.depth, -10000, 10000));
    MillLogic::readClock = saved;
    run.counters["nodes/s"] = benchmark::Counter(static_cast<double>(engineNodes), benchmark::Counter::kIsRate);
}

void BM_Bare(benchmark::State& run, const Position& position)
{
    Board board;
    boardOf(position.types, board);
    const State state = stateOf(board, position.phase, position.placed);
    // The library may call this function several times with different iteration counts, so the
    // total starts afresh and belongs to this call's elapsed time.
    bare::nodes = 0;
    for (auto _ : run)
        benchmark::DoNotOptimize(bare::search(board, state, position.depth, -10000, 10000));
    run.counters["nodes/s"] = benchmark::Counter(static_cast<double>(bare::nodes), benchmark::Counter::kIsRate);
}

// The depth of the last pass that completed within the real budget, as the worker runs it.
void reportDepths()
{
    printf("\nDepth of the completed pass per root move within the real budget (6000 ms / moves):\n");
    for (const Position& position : positions) {
        Board board;
        boardOf(position.types, board);
        const State state = stateOf(board, position.phase, position.placed);
        BenchMill engine;
        Move moves[MillLogic::maxMoves], ranked[MillLogic::maxMoves];
        const int count = MillLogic::generateMoves(moves, board, state);
        const DWORD start = timeGetTime();
        int depth = 13;
        // A result of -1 means the pass did not complete, so the next try is one ply shallower,
        // down to 1 at the latest. The printed time covers all the tries, not just the last one.
        while (engine.rankRootMoves(board, state, moves, count, depth, ranked) == -1 && depth > 1)
            --depth;
        printf("  %-14s %2d moves  depth %2d  %5lu ms\n", position.name, count, depth,
               static_cast<unsigned long>(timeGetTime() - start));
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const Position& position : positions) {
        // The names differ only in their prefix, so each engine run can be paired with the bare
        // run of the same position.
        benchmark::RegisterBenchmark((std::string("BM_Mill_") + position.name).c_str(), BM_Mill, position)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_Bare_") + position.name).c_str(), BM_Bare, position)
            ->Unit(benchmark::kMillisecond);
    }
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    RatioReporter reporter;
    reporter.runAll();
    reporter.printRatios("Engine time / bare time (at most 1.25 keeps 0.8 of the bare speed):", "BM_Mill_",
                         "BM_Bare_");
    // Runs after the benchmarks, when the real clock is back in place.
    reportDepths();
    return 0;
}
