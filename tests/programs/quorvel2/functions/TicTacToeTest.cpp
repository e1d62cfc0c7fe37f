// TicTacToe's game: the lines, the cell under a hit, the computer's search and its
// weakening, and a click's move on the field.
#include "functions/TicTacToe.h"
#include "functions/TicTacToeInstance.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdlib.h>
#include <vector>

namespace
{
    typedef class DecoManager::Functions::TicTacToe::Instance Game;

    // Marks from a picture: 'X' the user, 'O' the computer, anything else empty.
    void fill(int32_t marks[9], const char* picture)
    {
        for (int i = 0; i < 9; ++i)
            marks[i] = picture[i] == 'X' ? Game::user : picture[i] == 'O' ? Game::computer : Game::empty;
    }

    // The replaced random generator: a fixed value, or the run-time generator.
    int fixedValue = 0;
    int fixedRandom() { return fixedValue; }

    struct RandomGuard {
        int (*saved)() = Game::random;
        ~RandomGuard() { Game::random = saved; }
    };

    TEST(TicTacToeGame, LinesAreFoundInTheirOrderAndFullFieldsDraw)
    {
        struct Case {
            const char* picture;
            int state;
            int line;
        } cases[] = {
            {"XXX......", Game::userWon, 1},
            {"...OOO...", Game::computerWon, 2},
            {"......XXX", Game::userWon, 3},
            {"O..O..O..", Game::computerWon, 4},
            {".X..X..X.", Game::userWon, 5},
            {"..O..O..O", Game::computerWon, 6},
            {"X...X...X", Game::userWon, 7},
            {"..O.O.O..", Game::computerWon, 8},
            // Two lines: the first in the test order is named.
            {"XXXX..X..", Game::userWon, 1},
            {"XOXXOOOXX", Game::draw, 0},
            {"XO.......", Game::playing, 0},
            {".........", Game::playing, 0},
        };
        for (const Case& c : cases) {
            int32_t marks[9];
            fill(marks, c.picture);
            int line = -1;
            EXPECT_EQ(c.state, Game::testGame(marks, &line)) << c.picture;
            EXPECT_EQ(c.line, line) << c.picture;
        }
    }

    TEST(TicTacToeGame, HitsNameTheCellsOfTheFaceAndOutsideHitsNone)
    {
        // A field of 2 x 2 turned about the z axis and moved: the third axis faces the viewer.
        OrientedBox box;
        box.center = vec3d(1.0f, 2.0f, 3.0f);
        box.axis1 = vec3d(0.0f, 1.0f, 0.0f);
        box.axis2 = vec3d(-1.0f, 0.0f, 0.0f);
        box.axis3 = vec3d(0.0f, 0.0f, 1.0f);
        box.half1 = box.half2 = 1.0f;
        box.half3 = 0.05f;
        // The point at a along the first axis (0 = its negative side), b down the second.
        auto at = [&](float a, float b) {
            const float u = -1.0f + 2.0f * a, v = 1.0f - 2.0f * b;
            return vec3d(box.center.x + box.axis1.x * u + box.axis2.x * v,
                         box.center.y + box.axis1.y * u + box.axis2.y * v, box.center.z + box.half3);
        };
        struct Case {
            float a, b;
            int cell;
        } cases[] = {
            {0.1f, 0.1f, 0},   {0.5f, 0.1f, 1},  {0.9f, 0.1f, 2},  {0.1f, 0.5f, 3},    {0.5f, 0.5f, 4},
            {0.9f, 0.5f, 5},   {0.1f, 0.9f, 6},  {0.5f, 0.9f, 7},  {0.99f, 0.99f, 8},  {0.0f, 0.0f, 0},
            {-0.01f, 0.5f, -1}, {0.5f, -0.2f, -1}, {1.0f, 0.5f, -1}, {0.5f, 1.5f, -1}, {-3.0f, -3.0f, -1},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.cell, Game::cellAt(box, at(c.a, c.b))) << c.a << ", " << c.b;
        // A flat box names no cell at all.
        OrientedBox flat = box;
        flat.half1 = 0.0f;
        EXPECT_EQ(-1, Game::cellAt(flat, box.center));
    }

    // Every sequence of user moves against the unbeatable computer, each of its equally good
    // answers followed: the user never wins.
    void playAll(int32_t marks[9], std::set<std::vector<int32_t>>& seen, int& userWins, int& games)
    {
        if (!seen.insert(std::vector<int32_t>(marks, marks + 9)).second)
            return;
        for (int cell = 0; cell < 9; ++cell) {
            if (marks[cell] != Game::empty)
                continue;
            marks[cell] = Game::user;
            int state = Game::testGame(marks, nullptr);
            if (state == Game::userWon)
                ++userWins;
            if (state != Game::playing) {
                ++games;
                marks[cell] = Game::empty;
                continue;
            }
            // Every answer the tie-break can give: the index value runs through all residues.
            std::set<int> answers;
            for (fixedValue = 0; fixedValue < 9; ++fixedValue)
                answers.insert(Game::chooseCell(marks, 10, 100));
            for (int answer : answers) {
                ASSERT_GE(answer, 0);
                ASSERT_EQ(Game::empty, marks[answer]);
                marks[answer] = Game::computer;
                state = Game::testGame(marks, nullptr);
                if (state != Game::playing)
                    ++games;
                else
                    playAll(marks, seen, userWins, games);
                marks[answer] = Game::empty;
            }
            marks[cell] = Game::empty;
        }
    }

    TEST(TicTacToeGame, UnbeatableComputerNeverLoses)
    {
        RandomGuard guard;
        Game::random = fixedRandom;
        int32_t marks[9] = {};
        std::set<std::vector<int32_t>> seen;
        int userWins = 0, games = 0;
        playAll(marks, seen, userWins, games);
        EXPECT_EQ(0, userWins);
        EXPECT_GT(games, 100);
    }

    TEST(TicTacToeGame, ComputerTakesTheWinBeforeTheBlockAndTheBlockBeforeRest)
    {
        RandomGuard guard;
        Game::random = fixedRandom;
        fixedValue = 0;
        struct Case {
            const char* picture;
            int cell;
        } cases[] = {
            // Its own line at 5 wins, rather than blocking the user's at 2.
            {"XX.OO.X..", 5},
            // Blocking the user's line.
            {"XX..O....", 2},
            {"X...O...X", 1},
        };
        for (const Case& c : cases) {
            int32_t marks[9];
            fill(marks, c.picture);
            EXPECT_EQ(c.cell, Game::chooseCell(marks, 10, 100)) << c.picture;
            int32_t again[9];
            fill(again, c.picture);
            EXPECT_EQ(0, memcmp(marks, again, sizeof(marks))) << "the search leaves the marks as they were";
        }
        // A win sooner is worth more than a win later: S / d with d the marks set.
        int32_t marks[9];
        fill(marks, "XX.OO.X..");
        marks[5] = Game::computer;
        EXPECT_EQ(100, Game::searchValue(marks, 1, false, 100));
        EXPECT_EQ(50, Game::searchValue(marks, 2, false, 100));
        EXPECT_EQ(33, Game::searchValue(marks, 3, false, 100));
    }

    TEST(TicTacToeGame, TiedBestCellsAreChosenAboutEquallyAndWeakLevelsPlayAtRandom)
    {
        RandomGuard guard;
        Game::random = [] { return rand() & 0x7FFF; };
        srand(412);
        // After the user's centre, the four corners draw and the edges lose.
        const int runs = 800;
        std::map<int, int> counts;
        for (int i = 0; i < runs; ++i) {
            int32_t marks[9];
            fill(marks, "....X....");
            ++counts[Game::chooseCell(marks, 10, 100)];
        }
        EXPECT_EQ(4u, counts.size());
        for (int corner : {0, 2, 6, 8})
            EXPECT_NEAR(runs / 4, counts[corner], runs / 4 / 5) << "corner " << corner;

        // Level 1 ignores the search: every empty cell, edges too.
        counts.clear();
        for (int i = 0; i < runs; ++i) {
            int32_t marks[9];
            fill(marks, "....X....");
            ++counts[Game::chooseCell(marks, 1, 100)];
        }
        EXPECT_EQ(8u, counts.size());
        for (int edge : {1, 3, 5, 7})
            EXPECT_NEAR(runs / 8, counts[edge], runs / 8 / 3) << "edge " << edge;
    }

    TEST(TicTacToeGame, LevelWeakensByTheSquareOfItsDistanceFromTen)
    {
        // q = ((10 - L) / 9)^2 in floating point; u at or above q plays the best cell.
        RandomGuard guard;
        Game::random = fixedRandom;
        struct Case {
            int level;
            int u; // the first random value (u = value / 32767)
            bool best;
        } cases[] = {
            {10, 0, true},        {8, 1606, false}, {8, 1700, true},      {5, 10100, false},
            {5, 10200, true},     {3, 19800, false}, {3, 19900, true},    {1, 32766, false},
            {1, 32767, true},
        };
        for (const Case& c : cases) {
            int32_t marks[9];
            // The only good answer is the block at 2; a random pick with the value 2 is the
            // third empty cell, 5 (of 2, 3, 5, 6, 7, 8).
            fill(marks, "XX..O....");
            int calls = 0;
            static int first;
            first = c.u;
            static int* counter;
            counter = &calls;
            Game::random = [] { return (*counter)++ == 0 ? first : 2; };
            const int cell = Game::chooseCell(marks, c.level, 100);
            EXPECT_EQ(c.best ? 2 : 5, cell) << "level " << c.level << " u " << c.u;
        }
    }

    // A field without a decoration: the game alone.
    struct Field {
        class DecoManager::Functions::TicTacToe definition{nullptr};
        Game game{definition, nullptr, nullptr};

        void set(const char* picture)
        {
            for (int i = 0; i < 9; ++i)
                game.setMark(i, picture[i] == 'X' ? Game::user : picture[i] == 'O' ? Game::computer : Game::empty);
        }
        int count(int mark) const
        {
            int n = 0;
            for (int i = 0; i < 9; ++i)
                n += game.getMark(i) == mark ? 1 : 0;
            return n;
        }
    };

    TEST(TicTacToeGame, FillingTheLastCellDrawsAndALineWinsBeforeAnyAnswer)
    {
        RandomGuard guard;
        Game::random = fixedRandom;
        fixedValue = 0;
        Field draw;
        draw.set("XOXXOOOX.");
        draw.game.play(8);
        EXPECT_EQ(Game::draw, draw.game.getState());
        EXPECT_EQ(Game::user, draw.game.getMark(8));
        EXPECT_FLOAT_EQ(0.0f, draw.game.getProgress());

        // The computer would win at 5; the user's line at 2 ends the game first.
        Field won;
        won.definition.level = 10;
        won.set("XX.OO.X..");
        won.game.play(2);
        EXPECT_EQ(Game::userWon, won.game.getState());
        EXPECT_EQ(2, won.count(Game::computer));
        EXPECT_EQ(Game::empty, won.game.getMark(5));

        // The computer's answer completing its line loses the game for the user.
        Field lost;
        lost.definition.level = 10;
        lost.set("X..OO.X..");
        lost.game.play(1);
        EXPECT_EQ(Game::computerWon, lost.game.getState());
        EXPECT_EQ(Game::computer, lost.game.getMark(5));
    }

    TEST(TicTacToeGame, ClicksOnMarkedCellsOutsideTheFieldAndOnADecidedGame)
    {
        RandomGuard guard;
        Game::random = fixedRandom;
        fixedValue = 0;
        Field field;
        field.definition.level = 10;
        field.set("X...O....");
        for (int cell : {0, 4, -1, 9, 100})
            field.game.play(cell);
        EXPECT_EQ(1, field.count(Game::user));
        EXPECT_EQ(1, field.count(Game::computer));
        EXPECT_EQ(Game::playing, field.game.getState());

        // An empty cell: the user's mark and one answer.
        field.game.play(8);
        EXPECT_EQ(2, field.count(Game::user));
        EXPECT_EQ(2, field.count(Game::computer));

        // A decided game: the next click only starts a new one.
        field.set("XX.OO....");
        field.game.play(2);
        ASSERT_EQ(Game::userWon, field.game.getState());
        field.game.play(7);
        EXPECT_EQ(Game::playing, field.game.getState());
        EXPECT_EQ(0, field.count(Game::user) + field.count(Game::computer));
        EXPECT_FLOAT_EQ(1.0f, field.game.getProgress());
    }
}
