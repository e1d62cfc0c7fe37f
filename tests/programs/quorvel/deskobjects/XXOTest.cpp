// The tic-tac-toe board without a device: the line table, the computer's search and its
// weakening, clicks and their cells, the fade, the shared difficulty with its value and menu,
// and the board's record.
#include "deskobjects/XXO.h"

#include "PhysicsScene.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const wchar_t* const testKeyPath = L"Software\\QuorvelXXOTest";

// rand replaced by a fixed sequence (then zeros), counting the calls.
std::vector<int> sequence;
size_t drawn = 0;
int fromSequence()
{
    const int value = drawn < sequence.size() ? sequence[drawn] : 0;
    ++drawn;
    return value;
}
void useSequence(std::vector<int> values)
{
    sequence = std::move(values);
    drawn = 0;
    XXO::random = fromSequence;
}

// A board from a picture: 'X', 'O' or '.' per cell, row by row.
void setCells(XXO& board, const char* picture)
{
    for (int i = 0; i < 9; ++i)
        board.cells[i].state = picture[i] == 'X' ? 1 : picture[i] == 'O' ? 2 : 0;
    board.result = 0;
}

std::string cellsOf(const XXO& board)
{
    std::string out;
    for (const XXO::Cell& cell : board.cells)
        out += cell.state == 1 ? 'X' : cell.state == 2 ? 'O' : '.';
    return out;
}

class XXOTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, testKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        Decoration::key = key;
        XXO::difficulty = XXO::defaultDifficulty;
        XXO::random = rand;
        XXO::sceneForNew = &physics.scene;
    }
    void TearDown() override
    {
        while (!Decoration::list.empty())
            delete Decoration::list.back();
        XXO::freeShared();
        XXO::random = rand;
        XXO::sceneForNew = nullptr;
        Decoration::makers[Decoration::kindXXO] = nullptr;
        Decoration::contextObject = nullptr;
        Decoration::key = nullptr;
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
    }
    XXO* newBoard() { return new XXO(&physics.scene, 2, String()); }

    PhysicsScene physics{128, 16};
    HKEY key = nullptr;
};

TEST_F(XXOTest, LinesAreFoundInTheirOrder)
{
    XXO* board = newBoard();
    const struct
    {
        const char* picture;
        int result;
        int line;
    } cases[] = {
        {"XXX......", 1, 1}, {"...OOO...", 2, 2}, {"......XXX", 1, 3}, {"O..O..O..", 2, 4},
        {".X..X..X.", 1, 5}, {"..O..O..O", 2, 6}, {"X...X...X", 1, 7}, {"..O.O.O..", 2, 8},
        // Two complete lines: the first in the order wins.
        {"XXXX..X..", 1, 1}, {"O.O.O.OOO", 2, 3}, {"X.XX.XX.X", 1, 4},
        // Full without a line; open without a line.
        {"XOXXOOOXX", 3, 0}, {"XOX.O....", 0, 0}, {".........", 0, 0},
    };
    for (const auto& c : cases) {
        setCells(*board, c.picture);
        int line = -1;
        EXPECT_EQ(c.result, board->checkBoard(&line)) << c.picture;
        EXPECT_EQ(c.line, line) << c.picture;
    }
    setCells(*board, "XXX.OO...");
    EXPECT_EQ(-100, board->scoreBoard(2));
    EXPECT_EQ(100, board->scoreBoard(1));
    setCells(*board, "XOXXOOOXX");
    EXPECT_EQ(0, board->scoreBoard(2));
    setCells(*board, "XO.......");
    EXPECT_EQ(-1, board->scoreBoard(2));
}

TEST_F(XXOTest, TheSearchDividesByThePly)
{
    XXO* board = newBoard();
    // O wins at once in cell 2: the value at ply 1 is 100 / 1; X's win one ply later counts -50.
    setCells(*board, "OO.XX....");
    board->cells[2].state = 2;
    EXPECT_EQ(100, board->minValue(2, 1));
    board->cells[2].state = 0;
    board->cells[8].state = 2;
    EXPECT_EQ(-50, board->minValue(2, 1));
    board->cells[8].state = 0;
    // The same loss one ply deeper: -100 / 3 truncated towards zero.
    board->cells[8].state = 2;
    EXPECT_EQ(-33, board->minValue(2, 2));
}

TEST_F(XXOTest, UnbeatableNeverLosesToAnySequenceOfMoves)
{
    XXO* board = newBoard();
    // Read from the value at the first board; set after it.
    XXO::difficulty = 10;
    srand(1234);
    int games = 0, lost = 0, draws = 0;
    std::function<void()> play = [&]() {
        int saved[9];
        for (int i = 0; i < 9; ++i)
            saved[i] = board->cells[i].state;
        for (int cell = 0; cell < 9; ++cell) {
            if (saved[cell] != 0)
                continue;
            board->click(cell);
            const int result = board->result;
            if (result == 0) {
                play();
            } else {
                ++games;
                lost += result == 1;
                draws += result == 3;
            }
            for (int i = 0; i < 9; ++i)
                board->cells[i].state = saved[i];
            board->result = 0;
        }
    };
    play();
    EXPECT_GT(games, 100);
    EXPECT_GT(draws, 0);
    EXPECT_EQ(0, lost);
}

TEST_F(XXOTest, TiesFollowRandModuloTheirCountAndNeverTakeTheLast)
{
    XXO* board = newBoard();
    XXO::difficulty = 10;
    // X in the centre: the four corners hold; the edges lose. k = 3 ties after the first corner.
    const struct
    {
        int tie;
        int cell;
    } cases[] = {{0, 0}, {1, 2}, {2, 6}, {3, 0}, {5, 6}, {32767, 2}};
    for (const auto& c : cases) {
        setCells(*board, "....X....");
        useSequence({c.tie, 32767});
        EXPECT_EQ(c.cell, board->chooseMove(2)) << c.tie;
        EXPECT_EQ(size_t(2), drawn);
    }
    // One best move: no tie draw, only the strength's.
    setCells(*board, "XX..O....");
    useSequence({32767, 0});
    EXPECT_EQ(2, board->chooseMove(2));
    EXPECT_EQ(size_t(1), drawn);
}

TEST_F(XXOTest, TheDifficultyDecidesARandomMoveByTheFormula)
{
    XXO* board = newBoard();
    // Sequence: the tie draw, c = rand / 32767, then the free cell's draw. X in the centre: the
    // free cells are 0 1 2 3 5 6 7 8; a random draw of 1 takes cell 1 (an edge, never a best
    // move).
    const struct
    {
        int difficulty;
        int c;
        bool random;
    } cases[] = {
        {1, 0, true},      {1, 32766, true},  {1, 32767, false},
        // (2/9)^2 x 32767 = 1618.1
        {8, 1618, true},   {8, 1619, false},
        // (5/9)^2 x 32767 = 10113.3; (7/9)^2 x 32767 = 19822.0
        {5, 10113, true},  {5, 10114, false}, {3, 19821, true}, {3, 19823, false},
        {10, 0, false},
    };
    for (const auto& c : cases) {
        XXO::difficulty = c.difficulty;
        setCells(*board, "....X....");
        useSequence({0, c.c, 1});
        const int cell = board->chooseMove(2);
        EXPECT_EQ(c.random ? 1 : 0, cell) << c.difficulty << " " << c.c;
        EXPECT_EQ(size_t(c.random ? 3 : 2), drawn);
    }
}

TEST_F(XXOTest, AtEightAboutFourIn81MovesAreRandom)
{
    XXO* board = newBoard();
    XXO::difficulty = 8;
    // The same stream, read as the formula reads it.
    srand(99);
    const int moves = 1000;
    int expected = 0;
    for (int i = 0; i < moves; ++i) {
        rand();
        if (4.0f / 81.0f > float(rand()) / 32767.0f) {
            ++expected;
            rand();
        }
    }
    srand(99);
    static int calls;
    calls = 0;
    XXO::random = []() {
        ++calls;
        return rand();
    };
    for (int i = 0; i < moves; ++i) {
        setCells(*board, "....X....");
        board->chooseMove(2);
    }
    EXPECT_EQ(expected, calls - 2 * moves);
    EXPECT_NEAR(double(expected) / moves, 4.0 / 81.0, 0.02);
}

TEST_F(XXOTest, ClicksPlayAndDecide)
{
    XXO* board = newBoard();
    XXO::difficulty = 10;
    // The user's move fills the board: a draw without a computer move.
    setCells(*board, "XOXXOOOX.");
    useSequence({});
    board->click(8);
    EXPECT_EQ(3, board->result);
    EXPECT_EQ(0, board->line);
    EXPECT_EQ(size_t(0), drawn);
    EXPECT_EQ("XOXXOOOXX", cellsOf(*board));
    // The user's line is found before the computer moves.
    setCells(*board, "XX.OO....");
    useSequence({});
    board->click(2);
    EXPECT_EQ(1, board->result);
    EXPECT_EQ(1, board->line);
    EXPECT_EQ("XXXOO....", cellsOf(*board));
    EXPECT_EQ(size_t(0), drawn);
    // The computer's line after its move.
    setCells(*board, "OO.XX.X..");
    useSequence({0, 32767});
    board->click(7);
    EXPECT_EQ(2, board->result);
    EXPECT_EQ(1, board->line);
    EXPECT_EQ("OOOXX.XX.", cellsOf(*board));
    EXPECT_FLOAT_EQ(0.0f, board->fade);
    // A decided board: the next click clears every cell, whatever it hits.
    board->click(8);
    EXPECT_EQ(0, board->result);
    EXPECT_EQ(".........", cellsOf(*board));
    EXPECT_FLOAT_EQ(1.0f, board->fade);
    // An occupied cell changes nothing; an empty one gets X and an answer.
    setCells(*board, "X...O....");
    useSequence({0, 32767});
    board->click(4);
    board->click(-1);
    EXPECT_EQ("X...O....", cellsOf(*board));
    board->click(8);
    EXPECT_EQ(0, board->result);
    int xs = 0, os = 0;
    for (const XXO::Cell& cell : board->cells) {
        xs += cell.state == 1;
        os += cell.state == 2;
    }
    EXPECT_EQ(2, xs);
    EXPECT_EQ(2, os);
}

TEST_F(XXOTest, HitCellsAndTheFaceEdges)
{
    OrientedBox local, box;
    bbox3d face;
    face.setCenterSize(vec3d(), vec3d(2.0f, 2.0f, 0.075f));
    local.setFromBBox(face);
    // Turned a quarter about z, scaled by 1.5 and moved: u runs along the turned x axis.
    matrix3d world;
    world.setRotationZ(90.0f);
    matrix3d scaled;
    scaled.setScaled3x3(world, 1.5f);
    scaled.m41 = 3.0f;
    scaled.m42 = -2.0f;
    scaled.m43 = 7.0f;
    local.transform(box, scaled);
    auto at = [&](float u, float v, float depth) {
        // u from the left edge (-axis1) to the right, v from the top (+axis2) to the bottom.
        const float a = (u * 2.0f - 1.0f) * box.half1, b = (1.0f - v * 2.0f) * box.half2, c = depth * box.half3;
        return vec3d(box.center.x + box.axis1.x * a + box.axis2.x * b + box.axis3.x * c,
                     box.center.y + box.axis1.y * a + box.axis2.y * b + box.axis3.y * c,
                     box.center.z + box.axis1.z * a + box.axis2.z * b + box.axis3.z * c);
    };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(i, XXO::hitCell(box, at((i % 3 + 0.5f) / 3.0f, (i / 3 + 0.5f) / 3.0f, 1.0f))) << i;
    const struct
    {
        float u, v;
        int cell;
    } edges[] = {
        {0.0f, 0.0f, 0},   {0.999f, 0.999f, 8}, {0.999f, 0.0f, 2}, {1.0f, 0.5f, -1}, {0.5f, 1.0f, -1},
        {-0.001f, 0.5f, -1}, {0.5f, -0.2f, -1}, {1.3f, 0.5f, -1},  {0.5f, 2.0f, -1},
    };
    for (const auto& e : edges)
        EXPECT_EQ(e.cell, XXO::hitCell(box, at(e.u, e.v, 1.0f))) << e.u << " " << e.v;
}

TEST_F(XXOTest, AReleaseWithinTwoPixelsIsAClick)
{
    XXO* board = newBoard();
    XXO::difficulty = 10;
    OrientedBox box;
    board->getBounds(box);
    // The centre cell's point on the face.
    const vec3d centre = box.center;
    const struct
    {
        int dx, dy;
        bool click;
    } cases[] = {{0, 0, true}, {1, 1, true}, {-1, 1, true}, {2, 0, false}, {0, -2, false}, {1, 2, false}};
    for (const auto& c : cases) {
        setCells(*board, ".........");
        board->pressed = 1;
        board->pressPoint = POINT{100, 200};
        board->pressHit = centre;
        useSequence({0, 32767});
        board->releaseAt(100 + c.dx, 200 + c.dy);
        EXPECT_EQ(c.click ? 1 : 0, board->cells[4].state) << c.dx << "," << c.dy;
        EXPECT_EQ(c.click ? 0 : 1, board->pressed);
    }
    // A press beside the face names no cell: nothing changes.
    setCells(*board, ".........");
    board->pressed = 1;
    board->pressHit = vec3d(centre.x + box.axis1.x * box.half1 * 1.01f, centre.y + box.axis1.y * box.half1 * 1.01f,
                            centre.z + box.axis1.z * box.half1 * 1.01f);
    board->releaseAt(100, 200);
    EXPECT_EQ(".........", cellsOf(*board));
    // No press, no click.
    board->pressHit = centre;
    board->releaseAt(100, 200);
    EXPECT_EQ(".........", cellsOf(*board));
}

TEST_F(XXOTest, TheResultFadesInAndOutIn125Steps)
{
    XXO* board = newBoard();
    EXPECT_FLOAT_EQ(0.0f, XXO::easeOutBack(0.0f));
    EXPECT_FLOAT_EQ(1.0f, XXO::easeOutBack(1.0f));
    EXPECT_GT(XXO::easeOutBack(0.8f), 1.0f);
    board->setResult(1, 7);
    EXPECT_FLOAT_EQ(-45.0f, board->lineAngle);
    int steps = 0;
    while (board->fade < 1.0f && steps < 1000) {
        board->animate(1.0f);
        ++steps;
        EXPECT_TRUE(board->fade == 1.0f || board->isBusy());
    }
    EXPECT_EQ(125, steps);
    board->click(0);
    steps = 0;
    while (board->fade > 0.0f && steps < 1000) {
        board->animate(1.0f);
        ++steps;
    }
    EXPECT_GE(steps, 125);
    EXPECT_LE(steps, 126);
    EXPECT_FALSE(board->isBusy());
    // Twice the step factor halves the count.
    board->setResult(3, 0);
    steps = 0;
    while (board->fade < 1.0f && steps < 1000) {
        board->animate(2.0f);
        ++steps;
    }
    EXPECT_EQ(63, steps);
    // The text rises with the fade: at full fade it stands 1.3 along the board's y axis.
    const float y = board->textFrame.m42 - board->worldMatrix.m42;
    EXPECT_NEAR(1.3f * board->worldMatrix.m22, y, 0.05f);
}

TEST_F(XXOTest, TheDifficultyIsSharedStoredAndTakenOnlyForABoard)
{
    int32_t three = 3;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"DifficultyXXO", 0, REG_BINARY, reinterpret_cast<BYTE*>(&three), 4));
    XXO* a = newBoard();
    XXO* b = newBoard();
    EXPECT_EQ(3, XXO::difficulty);
    // No context object, or one that is no board: the command changes nothing.
    EXPECT_TRUE(XXO::onCommand(30072));
    EXPECT_EQ(3, XXO::difficulty);
    Decoration::contextObject = b;
    EXPECT_FALSE(XXO::onCommand(30068));
    EXPECT_FALSE(XXO::onCommand(30074));
    const int values[5] = {1, 3, 5, 8, 10};
    for (int i = 0; i < 5; ++i) {
        Decoration::contextObject = i % 2 ? a : b;
        EXPECT_TRUE(XXO::onCommand(30069 + UINT(i)));
        EXPECT_EQ(values[i], XXO::difficulty);
        // The menu checks exactly the current difficulty.
        DialogMenu menu, sub;
        a->fillMenu(menu, sub);
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(i == j ? UINT(MF_CHECKED) : 0u, GetMenuState(sub.getMenu(), 30069 + j, MF_BYCOMMAND) & MF_CHECKED);
        EXPECT_EQ(2, GetMenuItemCount(menu.getMenu()));
        EXPECT_EQ(sub.getMenu(), GetSubMenu(menu.getMenu(), 0));
        EXPECT_EQ(UINT(30036), GetMenuItemID(menu.getMenu(), 1));
        RemoveMenu(menu.getMenu(), 0, MF_BYPOSITION);
    }
    XXO::freeShared();
    int32_t stored = 0;
    DWORD type = 0, size = sizeof stored;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(key, L"DifficultyXXO", nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size));
    EXPECT_EQ(DWORD(REG_BINARY), type);
    EXPECT_EQ(DWORD(4), size);
    EXPECT_EQ(10, stored);
}

TEST_F(XXOTest, AMissingValueGivesMedium)
{
    XXO::difficulty = 1;
    newBoard();
    EXPECT_EQ(5, XXO::difficulty);
}

TEST_F(XXOTest, ABoardComesBackFromItsRecordEmpty)
{
    XXO* board = newBoard();
    XXO::difficulty = 10;
    setCells(*board, "X...O....");
    const DecorationRecord record = board->toRecord();
    EXPECT_EQ(14, record.kind);
    EXPECT_EQ(1, record.hasFixation);
    ASSERT_TRUE(DecorationRecord::write(key, 1, record.encode()));
    DecorationRecord::writeCount(key, 1);
    delete board;
    Decoration::makers[Decoration::kindXXO] = XXO::fromRecord;
    Decoration::loadAll(1.81f, 1.81f);
    ASSERT_EQ(size_t(1), Decoration::list.size());
    Decoration* made = Decoration::list[0];
    ASSERT_TRUE(made->isXXO());
    XXO* back = static_cast<XXO*>(made);
    EXPECT_STREQ(record.name.getText(), back->getName().getText());
    EXPECT_EQ(".........", cellsOf(*back));
    EXPECT_EQ(0, back->result);
    EXPECT_NEAR(record.matrix.m41, back->worldMatrix.m41, 1e-3f);
}

} // namespace
