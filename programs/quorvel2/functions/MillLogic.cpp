// Rules and search of the morris engine. The search works on a copy of the board's types
// taken when the worker starts, so the shared stones are never written by the worker.
#include "functions/MillLogic.h"

#include <windows.h>
#include <mmsystem.h>

#include <stdlib.h>
#include <string.h>

namespace {

uint32_t systemClock()
{
    // Milliseconds that wrap around after about 49.7 days, so times may only be compared through
    // their signed difference, as search does.
    return timeGetTime();
}

// One row per opponent, in the order evaluate reads them: stones lost by side 1 and side 0,
// mobility of 0 and 1, mills of 0 and 1, open twos of 0 and 1. Positive weights favour side 1.
const int opponentWeights[3][8] = {
    {-110, 70, -3, 2, -80, 70, -60, 50},
    {-80, 110, -2, 4, -70, 100, -50, 70},
    {-130, 70, -5, 2, -100, 70, -80, 50},
};

bool isFree(uint8_t type)
{
    return type != MillLogic::White && type != MillLogic::Black;
}

} // namespace

const uint8_t MillLogic::lines[pointCount][4] = {
    {1, 2, 9, 21},    {0, 2, 4, 7},     {0, 1, 14, 23},   {4, 5, 10, 18},   {1, 7, 3, 5},     {3, 4, 13, 20},
    {7, 8, 11, 15},   {1, 4, 6, 8},     {6, 7, 12, 17},   {0, 21, 10, 11},  {9, 11, 3, 18},   {9, 10, 6, 15},
    {8, 17, 13, 14},  {5, 20, 12, 14},  {12, 13, 2, 23},  {6, 11, 16, 17},  {15, 17, 19, 22}, {15, 16, 8, 12},
    {3, 10, 19, 20},  {16, 22, 18, 20}, {18, 19, 5, 13},  {0, 9, 22, 23},   {21, 23, 16, 19}, {21, 22, 2, 14},
};

// The first entry is the number of neighbours, the rest are the points. Point 0 has {2, 1, 9}: two
// neighbours, 1 and 9. Unused places hold zeros that must not be read as point 0.
const uint8_t MillLogic::neighbours[pointCount][5] = {
    {2, 1, 9},         {3, 0, 2, 4},      {2, 1, 14},        {2, 4, 10},        {4, 1, 3, 5, 7},   {2, 4, 13},
    {2, 7, 11},        {3, 4, 6, 8},      {2, 7, 12},        {3, 0, 10, 21},    {4, 9, 3, 11, 18}, {3, 6, 10, 15},
    {3, 8, 13, 17},    {4, 5, 12, 14, 20}, {3, 2, 13, 23},   {2, 11, 16},       {3, 15, 17, 19},   {2, 16, 12},
    {2, 10, 19},       {4, 16, 18, 20, 22}, {2, 19, 13},     {2, 9, 22},        {3, 19, 21, 23},   {2, 14, 22},
};

int MillLogic::level = 5;
int MillLogic::opponent = 0;
// The same numbers as row 0 of opponentWeights, matching the initial opponent 0.
int MillLogic::weights[8] = {-110, 70, -3, 2, -80, 70, -60, 50};
uint32_t (*MillLogic::readClock)() = systemClock;

void MillLogic::Stone::setType(int value, int)
{
    type = value;
}

MillLogic::MillLogic()
    : reserve(), board(), state(), thread(this, 0), lastPoint(0), resultReady(0), animationActive(0), removable(),
      chosen(), removableCount(0), reserveNeeded(1), searchBoard(), searchState()
{
}

MillLogic::~MillLogic()
{
    // The stones themselves belong to the owner's scene and go in its destructor
    // (freeStones), which runs before this one.
    stopSearch();
}

void MillLogic::createBoard()
{
    for (int i = 0; i < reserveCount; ++i)
        reserve[i] = nullptr;
    for (int p = 0; p < pointCount; ++p) {
        Stone* stone = createStone(Empty);
        board[p] = stone;
        // A stone that could not be made leaves a null in board; readBoard counts that point as
        // empty and the loops over the board skip it.
        if (!stone)
            continue;
        stone->placeOnBoard();
        stone->setPoint(static_cast<uint8_t>(p));
    }
}

void MillLogic::prepare()
{
    // The reserve is made on demand, once after construction and once after each reset, which
    // deletes the stones and raises the flag again.
    if (reserveNeeded) {
        createReserveStones();
        reserveNeeded = 0;
    }
}

void MillLogic::reset()
{
    // The worker has to stop first: stopped later, it could set resultReady again after it was
    // cleared here and deliver a move for the old game.
    stopSearch();
    memset(&state, 0, sizeof state);
    resultReady = 0;
    animationActive = 0;
    removableCount = 0;
    for (int p = 0; p < pointCount; ++p)
        if (board[p])
            board[p]->setType(Empty, 0);
    deleteReserve();
    reserveNeeded = 1;
}

void MillLogic::deleteReserve()
{
    for (int i = 0; i < reserveCount; ++i) {
        if (reserve[i])
            deleteStone(reserve[i]);
        reserve[i] = nullptr;
    }
}

void MillLogic::freeStones()
{
    // The pointers are cleared as the stones go, so a second call finds nothing to delete.
    stopSearch();
    for (int p = 0; p < pointCount; ++p) {
        if (board[p])
            deleteStone(board[p]);
        board[p] = nullptr;
    }
    deleteReserve();
}

// The type of the stone at point if it stands in a full line, otherwise 0. With White on 0, 1 and
// 2, asking for any of the three gives White. The point has to hold a stone for the answer to mean
// anything.
int MillLogic::millOwnerAt(int point, const Board& board)
{
    const uint8_t t = board[point];
    const uint8_t* l = lines[point];
    if (board[l[0]] == t && board[l[1]] == t)
        return t;
    if (board[l[2]] == t && board[l[3]] == t)
        return t;
    return 0;
}

void MillLogic::listFreeTargets(TargetList& list, int phase, const Board& board, int point)
{
    int n = 0;
    // Flying may go to any free point, so the starting point matters only when moving. Entry 0
    // receives the count and the targets follow from index 1.
    if (phase == Placing || phase == Flying) {
        for (int p = 0; p < pointCount; ++p)
            if (isFree(board[p]))
                list[1 + n++] = static_cast<uint8_t>(p);
    } else if (phase == Moving) {
        const uint8_t* around = neighbours[point];
        for (int i = 1; i <= around[0]; ++i)
            if (isFree(board[around[i]]))
                list[1 + n++] = around[i];
    }
    list[0] = static_cast<uint8_t>(n);
}

int MillLogic::generateMoves(Move* moves, const Board& board, const State& state)
{
    int n = 0;
    switch (state.phase) {
    case Placing:
        // Placing and removing use one point; second is set to 0, a valid index, so search can
        // save and restore both points without a special case.
        for (int p = 0; p < pointCount; ++p)
            if (isFree(board[p]))
                moves[n++] = Move{static_cast<uint8_t>(p), 0};
        break;
    case Moving:
    case Flying: {
        // Side 0 plays type 1 and side 1 type 2: side + 1 is the player's own type, and 2 - side
        // the other's.
        const uint8_t own = static_cast<uint8_t>(state.side + 1);
        TargetList targets;
        for (int p = 0; p < pointCount; ++p) {
            if (board[p] != own)
                continue;
            listFreeTargets(targets, state.phase, board, p);
            for (int i = 1; i <= targets[0]; ++i)
                moves[n++] = Move{static_cast<uint8_t>(p), targets[i]};
        }
        break;
    }
    case Removing: {
        const uint8_t other = static_cast<uint8_t>(2 - state.side);
        for (int p = 0; p < pointCount; ++p)
            if (board[p] == other && millOwnerAt(p, board) == 0)
                moves[n++] = Move{static_cast<uint8_t>(p), 0};
        break;
    }
    default:
        break;
    }
    return n;
}

// Changes the board alone; counters, phase and side follow in nextState. Returns the point where
// the stone landed, which nextState tests for a new mill. For a removal that point is now empty
// and the test is not made.
int MillLogic::applyMove(const Move& move, const State& state, Board& board)
{
    switch (state.phase) {
    case Placing:
        board[move.first] = static_cast<uint8_t>(state.side + 1);
        return move.first;
    case Moving:
    case Flying:
        board[move.first] = Empty;
        board[move.second] = static_cast<uint8_t>(state.side + 1);
        return move.second;
    default:
        board[move.first] = Empty;
        return move.first;
    }
}

// Adds to the counters without clearing them, so the caller must set them to zero first, as
// nextState does. Marking the partners keeps one line from counting again: White on 0, 1, 2 is
// counted at 0, and 1 and 2 are then skipped.
void MillLogic::countMills(const Board& board, State& state)
{
    uint8_t marked[pointCount] = {};
    for (int p = 0; p < pointCount; ++p) {
        const uint8_t t = board[p];
        if (marked[p] || t == Empty)
            continue;
        const uint8_t* l = lines[p];
        for (int k = 0; k < 4; k += 2) {
            if (board[l[k]] == t && board[l[k + 1]] == t) {
                marked[l[k]] = 1;
                marked[l[k + 1]] = 1;
                if (t == White)
                    ++state.mills0;
                else if (t == Black)
                    ++state.mills1;
            }
        }
    }
}

// Counts pairs with an empty third point. With White on 0 and 1 and point 2 empty, point 0 finds
// mate 1, adds one to twos0 and marks 1 so the pair is not counted again from there.
void MillLogic::countOpenTwos(const Board& board, State& state)
{
    uint8_t marked[pointCount] = {};
    for (int p = 0; p < pointCount; ++p) {
        const uint8_t t = board[p];
        if (marked[p] || t == Empty)
            continue;
        const uint8_t* l = lines[p];
        // Partner holding t, the other partner empty: (a, b), (b, a), (c, d), (d, c).
        static const int cases[4][2] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}};
        for (int k = 0; k < 4; ++k) {
            const uint8_t mate = l[cases[k][0]];
            if (board[mate] == t && board[l[cases[k][1]]] == Empty) {
                marked[mate] = 1;
                if (t == White)
                    ++state.twos0;
                else if (t == Black)
                    ++state.twos1;
            }
        }
    }
}

// Works out the state after a move that is already on the board. next and prev must be different
// objects, since prev is still read after next has been changed.
void MillLogic::nextState(const Board& board, State& next, const State& prev, int point)
{
    if (prev.phase == Over) {
        next = prev;
        return;
    }
    next = prev;
    // These six are counted afresh from the board below; the stones placed, on the board and lost
    // carry over from prev.
    next.mobility0 = next.mobility1 = next.mills0 = next.mills1 = next.twos0 = next.twos1 = 0;

    if (prev.phase == Removing) {
        if (prev.side == 0) {
            --next.onBoard1;
            ++next.lost1;
        } else {
            --next.onBoard0;
            ++next.lost0;
        }
        // Back to the phase the mill interrupted: with 18 stones placed, nine for each side, the
        // game is in its moving part.
        next.phase = next.placed >= 18 ? Moving : Placing;
        next.side = 1 - prev.side;
    } else {
        if (prev.phase == Placing) {
            if (prev.side == 0)
                ++next.onBoard0;
            else
                ++next.onBoard1;
            if (++next.placed == 18)
                next.phase = Moving;
        }
        const int m = millOwnerAt(point, board);
        if (m == 0) {
            // Flying belongs to the side to move, so it is dropped here and decided again for the
            // next side at the end.
            if (prev.phase == Flying)
                next.phase = Moving;
            next.side = 1 - prev.side;
        } else {
            next.phase = Removing;
            // The mill's owner is the side that has just moved; it keeps the turn to take a stone.
            next.side = m - 1;
        }
    }

    for (int p = 0; p < pointCount; ++p) {
        const uint8_t t = board[p];
        if (t != White && t != Black)
            continue;
        int free = 0;
        const uint8_t* around = neighbours[p];
        // An empty point next to two stones of one side counts twice, so this measures possible
        // steps, not distinct points.
        for (int i = 1; i <= around[0]; ++i)
            free += board[around[i]] == Empty;
        if (t == White)
            next.mobility0 += free;
        else
            next.mobility1 += free;
    }
    countMills(board, next);
    countOpenTwos(board, next);

    if (next.phase == Removing) {
        Move moves[maxMoves];
        // A mill with nothing to take passes the turn at once; otherwise the game would wait for a
        // removal that cannot be made.
        if (generateMoves(moves, board, next) == 0) {
            next.phase = next.placed >= 18 ? Moving : Placing;
            next.side = 1 - prev.side;
        }
    }

    // Needs the mobility counted above. A side loses with fewer than three stones, or with no step
    // left while it has more than three; with exactly three it can fly, so being shut in does not
    // count. In Over, side names the winner.
    if (next.phase == Moving) {
        if (next.onBoard0 < 3 || (next.mobility0 == 0 && next.onBoard0 > 3)) {
            next.phase = Over;
            next.side = 1;
        } else if (next.onBoard1 < 3 || (next.mobility1 == 0 && next.onBoard1 > 3)) {
            next.phase = Over;
            next.side = 0;
        } else if ((next.side == 0 ? next.onBoard0 : next.onBoard1) == 3) {
            next.phase = Flying;
        }
    }
}

int MillLogic::evaluate(const State& s, int depth)
{
    // depth is what remains of the search, so a win reached sooner scores higher: 8 * scoreWin
    // with 3 left, 2 * scoreWin with 1. scoreWin << 13, the largest shift chooseMove leads to,
    // must still fit an int.
    if (s.phase == Over)
        return s.side == 1 ? (scoreWin << depth) : -(scoreWin << depth);
    int v = s.lost1 * weights[0] + s.lost0 * weights[1] + s.mills0 * weights[4] + s.mills1 * weights[5] +
            s.twos0 * weights[6] + s.twos1 * weights[7];
    // Mobility is left out when flying, where stones are not bound to neighbouring points, and
    // while a stone is being removed.
    if (s.phase == Placing || s.phase == Moving)
        v += s.mobility0 * weights[2] + s.mobility1 * weights[3];
    return v;
}

// Minimax with alpha-beta cuts: side 1 raises alpha and side 0 lowers beta. The side is read from
// the state instead of alternating by level, because a mill gives the same side a second turn.
int MillLogic::search(Board& board, const State& s, uint32_t deadline, int depth, int alpha, int beta)
{
    // The signed difference survives the clock's wrap: at 0xFFFFFFFE with deadline 5 it is -7, so
    // there is still time.
    if (static_cast<int32_t>(readClock() - deadline) > 0)
        return scoreTimeOut;
    if (depth <= 0 || s.phase == Over || thread.isStopRequested())
        return evaluate(s, depth);
    Move moves[maxMoves];
    const int count = generateMoves(moves, board, s);
    const bool maximising = s.side == 1;
    for (int i = 0; i < count; ++i) {
        const Move& move = moves[i];
        // Both points are read before the move, so restoring them undoes a placement, a step and a
        // removal alike.
        const uint8_t first = board[move.first];
        const uint8_t second = board[move.second];
        const int point = applyMove(move, s, board);
        State child;
        nextState(board, child, s, point);
        const int v = search(board, child, deadline, depth - 1, alpha, beta);
        // The board is restored before the time-out test; returning first would leave the trial
        // move in the caller's board.
        board[move.first] = first;
        board[move.second] = second;
        if (v == scoreTimeOut)
            return v;
        if (maximising) {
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
    return maximising ? alpha : beta;
}

// Scores each root move and sorts ranked from the highest score, which is the best for side 1.
// Returns how many moves share the top score, or -1 if a search ran out of time.
int MillLogic::rankRootMoves(Board& board, const State& s, const Move* moves, int count, int depth, Move* ranked)
{
    if (count <= 0)
        return 0;
    // Milliseconds for each root move: 24 moves get 250 each, so a whole pass takes about six
    // seconds at most.
    const uint32_t budget = 6000 / count;
    int scores[maxMoves];
    int done = 0;
    for (int i = 0; i < count && !thread.isStopRequested(); ++i) {
        const Move& move = moves[i];
        const uint8_t first = board[move.first];
        const uint8_t second = board[move.second];
        const int point = applyMove(move, s, board);
        State child;
        nextState(board, child, s, point);
        const int score = search(board, child, readClock() + budget, depth, scoreLoss, scoreWin);
        board[move.first] = first;
        board[move.second] = second;
        // One time-out drops the whole pass, since moves scored to full depth cannot be compared
        // with one that was not. chooseMove then tries a smaller depth.
        if (score == scoreTimeOut)
            return -1;
        // Insertion keeps equal scores in generation order.
        int at = done;
        while (at > 0 && scores[at - 1] < score) {
            scores[at] = scores[at - 1];
            ranked[at] = ranked[at - 1];
            --at;
        }
        scores[at] = score;
        ranked[at] = move;
        ++done;
    }
    if (done < 2)
        return done;
    int tied = 1;
    // Scores 40, 40, 10 give 2, and chooseMove picks among the first two at random.
    while (tied < done && scores[tied] == scores[0])
        ++tied;
    return tied;
}

MillLogic::Move MillLogic::chooseMove(const Board& position, const State& s)
{
    Board work;
    // search plays its trial moves on this copy, so the caller's position stays as it was.
    memcpy(work, position, sizeof work);
    Move moves[maxMoves];
    const int count = generateMoves(moves, work, s);
    if (count == 0)
        return Move{0, 0};
    Move ranked[maxMoves];
    int depth = 13;
    int tied = rankRootMoves(work, s, moves, count, depth, ranked);
    // Starts at depth 13 and goes down one level per time-out, so the depth reached depends on the
    // machine's speed and the number of moves.
    while (tied == -1 && depth > 1) {
        --depth;
        tied = rankRootMoves(work, s, moves, count, depth, ranked);
    }
    const int r = rand();
    // No ranking, because even depth 1 ran out of time or the thread was told to stop before a
    // move was scored: any legal move is taken.
    if (tied <= 0)
        return moves[r % count];
    const int i = r % tied;
    const float u = static_cast<float>(rand()) / 32767.0f;
    // The chance of a random move falls as level rises: level 5 gives (5 - 2) / 9 = 1/3, squared
    // about 11 percent, and level 10 gives none.
    const float share = static_cast<float>(5 - (level >> 1)) / 9.0f;
    if (u < share * share)
        return moves[rand() % count];
    return ranked[i];
}

void MillLogic::readBoard(Board& out) const
{
    for (int p = 0; p < pointCount; ++p) {
        const int t = board[p] ? board[p]->type : Empty;
        // Any other type a stone may have becomes Empty, so the tests against Empty agree with
        // isFree.
        out[p] = static_cast<uint8_t>(t == White || t == Black ? t : Empty);
    }
}

// The stones must already show the move; point is where the stone landed.
void MillLogic::advance(int point)
{
    Board types;
    readBoard(types);
    State next;
    nextState(types, next, state, point);
    state = next;
}

void MillLogic::listRemovable()
{
    Board types;
    // The list holds removable stones only while state.phase is Removing, so advance has to come
    // first.
    readBoard(types);
    Move moves[maxMoves];
    const int count = generateMoves(moves, types, state);
    removableCount = count < reserveCount ? count : reserveCount;
    for (int i = 0; i < removableCount; ++i)
        removable[i] = moves[i];
}

bool MillLogic::startSearch()
{
    // While the thread has a handle nothing is copied or restarted, and the call still reports
    // success.
    if (thread.hasHandle())
        return true;
    readBoard(searchBoard);
    searchState = state;
    // Cleared before the start; cleared afterwards, it could wipe out the result of a quick
    // worker.
    resultReady = 0;
    return thread.start(0);
}

void MillLogic::stopSearch()
{
    thread.terminate();
}

int MillLogic::run(Thread*, int)
{
    chosen = chooseMove(searchBoard, searchState);
    // Raised last: set any earlier, it could let a reader take the previous move from chosen.
    resultReady = 1;
    return 0;
}

void MillLogic::setOpponent(int value)
{
    // A value outside 0 to 2 is still stored, but the weights stay those of the last valid
    // opponent.
    opponent = value;
    if (value < 0 || value > 2)
        return;
    for (int i = 0; i < 8; ++i)
        weights[i] = opponentWeights[value][i];
}
