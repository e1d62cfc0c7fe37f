// Rules and computer opponent of nine men's morris: the board of 24 points, the user's
// reserve, the game state, move generation and a timed alpha-beta search run on a worker.
// The scene side (stones as decorations) is supplied by the owner through the pure
// operations.
#pragma once

#include "core/Matrix.h"
#include "core/Thread.h"

#include <stdint.h>

class MillLogic : public Thread::Method
{
public:
    enum Phase { Placing = 0, Moving = 1, Removing = 2, Flying = 3, Over = 4 };
    // Types of a point: empty, side 0 (the user), side 1 (the computer), the marker
    // (treated as empty).
    enum StoneType { Empty = 0, White = 1, Black = 2, Marker = 3 };
    static const int pointCount = 24;
    static const int reserveCount = 9;
    // Room for the moves of one position (the rules never give more than 54).
    static const int maxMoves = 64;
    static const int scoreLoss = -10000;
    static const int scoreWin = 10000;
    static const int scoreTimeOut = -999999;

    struct State
    {
        int32_t phase;
        int32_t side; // to move; in Removing the remover, in Over the winner
        int32_t placed;
        int32_t onBoard0;
        int32_t onBoard1;
        int32_t lost1;
        int32_t lost0;
        int32_t mobility0;
        int32_t mobility1;
        int32_t mills0;
        int32_t mills1;
        int32_t twos0;
        int32_t twos1;
    };

    // Placing and Removing use only the first point.
    struct Move
    {
        uint8_t first;
        uint8_t second;
    };

    // Types by point: what the rules and the search work on.
    typedef uint8_t Board[pointCount];
    // A count followed by the points.
    typedef uint8_t TargetList[pointCount + 1];

    class Stone
    {
    public:
        explicit Stone(MillLogic* owner) : type(Empty), point(0), owner(owner) {}
        virtual ~Stone() {}
        // The stone becomes one of the 24 board stones.
        virtual void placeOnBoard() = 0;
        virtual void setPoint(uint8_t value) { point = value; }
        // Stores the type; the scene's stone rebuilds what it shows.
        virtual void setType(int value, int force);

        int type;
        uint8_t point;
        MillLogic* owner;
    };

    // The first and the second line through each point (its two other points each), and
    // the neighbours (count, then the points) in the order that fixes move order.
    static const uint8_t lines[pointCount][4];
    static const uint8_t neighbours[pointCount][5];

    MillLogic();
    // The worker is stopped and waited for; the stones are freed.
    virtual ~MillLogic();

    // The 24 board stones, empty, one per point in order.
    void createBoard();
    // Lays out a fresh reserve when one is needed; the owner calls it every frame.
    virtual void prepare();
    // A new game: state zeroed, board emptied, reserve to be laid out again. Stops and waits
    // for a running search first.
    void reset();
    // Board and reserve stones go.
    void freeStones();

    // The state after a move that the board already shows; point decides the mill test.
    static void nextState(const Board& board, State& next, const State& prev, int point);
    // Fills moves in generation order; their number.
    static int generateMoves(Move* moves, const Board& board, const State& state);
    // Sets the types of the move; the point that decides the next state.
    static int applyMove(const Move& move, const State& state, Board& board);
    // The free points a stone on point may go to in the phase.
    static void listFreeTargets(TargetList& list, int phase, const Board& board, int point);
    // The type closing a line through point, or 0.
    static int millOwnerAt(int point, const Board& board);
    static void countMills(const Board& board, State& state);
    static void countOpenTwos(const Board& board, State& state);
    // Side 1's view of the state at the remaining depth.
    static int evaluate(const State& state, int depth);

    // Fail-hard alpha-beta on board (restored on return), side 1 maximising; the time-out
    // marker once the clock passes deadline.
    int search(Board& board, const State& state, uint32_t deadline, int depth, int alpha, int beta);
    // Scores the root moves at depth, each with 6000 / count ms and a fresh window, into
    // ranked (best first); the number tied at the best score, -1 when a search timed out.
    int rankRootMoves(Board& board, const State& state, const Move* moves, int count, int depth, Move* ranked);
    // The computer's move for the position (random numbers from rand on this thread).
    Move chooseMove(const Board& board, const State& state);

    // The board's types as the rules see them (the marker and missing stones empty).
    void readBoard(Board& out) const;
    // The current state advances after a shown move deciding on point.
    void advance(int point);
    // The current state becomes the given one.
    void setState(const State& value) { state = value; }
    const State& getState() const { return state; }
    // Starts the search for the current board and state on the worker (normal priority);
    // false when no worker could start.
    bool startSearch();
    // Stops a running search and waits for its end.
    void stopSearch();
    bool isSearching() { return thread.hasHandle(); }
    // The chosen move once the result-ready flag is set.
    Move getChosenMove() const { return chosen; }
    // The computer's stones that side 0 may take, generated into the removable list.
    void listRemovable();

    int run(Thread* worker, int parameter) override;

    static void setLevel(int value) { level = value; }
    static int getLevel() { return level; }
    // Stores the number; 0..2 load that opponent's weights.
    static void setOpponent(int value);
    static int getOpponent() { return opponent; }

    // The millisecond clock of the search (timeGetTime); tests replace it.
    static uint32_t (*readClock)();

    // ---- Supplied by the owner.
    // Puts the move into the scene; the point for nextState.
    virtual int showMove(const Move& move) = 0;
    virtual Stone* createStone(int type) = 0;
    virtual void deleteStone(Stone* stone) = 0;
    virtual matrix3d boardMatrix() = 0;
    virtual void createReserveStones() = 0;

    Stone* reserve[reserveCount];
    Stone* board[pointCount];

protected:
    void deleteReserve();

    State state;
    Thread thread;

public:
    uint8_t lastPoint;
    // Set by the worker when chosen holds its move; cleared by the owner.
    volatile int32_t resultReady;
    int32_t animationActive;
    Move removable[reserveCount];

protected:
    Move chosen;

public:
    int32_t removableCount;
    int32_t reserveNeeded;

private:
    // The position the worker searches, copied when it starts.
    Board searchBoard;
    State searchState;

    static int level;
    static int opponent;
    // lost1, lost0, mobility0, mobility1, mills0, mills1, twos0, twos1.
    static int weights[8];
};
