// TicTacToe on a placed decoration: the field's collision box and sprites, and the press and
// release that make a click on a cell, a drag or a hit beside the field that make none.
#include "FunctionKindsFixture.h"

#include "functions/TicTacToeInstance.h"

#include "decorations/BaseEntity.h"
#include "scene/SpriteManager.h"

namespace {

typedef DecoManager::Functions F;
typedef class DecoManager::Functions::TicTacToe::Instance Game;

POINT cursor = {0, 0};
BOOL WINAPI testCursor(POINT* point)
{
    *point = cursor;
    return TRUE;
}

int firstRandom()
{
    return 0;
}

class TicTacToeField : public FunctionKindsTest
{
protected:
    void SetUp() override
    {
        FunctionKindsTest::SetUp();
        if (IsSkipped())
            return;
        savedCursor = BaseEntity::cursorPosition;
        BaseEntity::cursorPosition = testCursor;
        savedRandom = Game::random;
        Game::random = firstRandom;
        source = testPackage(L"TestTicTacToe");
        ASSERT_NE(nullptr, source);
        decoration = stand(source, vec3d(0.0f, 0.0f, 3.0f));
        ASSERT_NE(nullptr, decoration);
        game = static_cast<Game*>(decoration->getFunctions().findInstance(FunctionManager::kindBit(F::TicTacToe)));
        ASSERT_NE(nullptr, game);
    }
    void TearDown() override
    {
        if (savedCursor)
            BaseEntity::cursorPosition = savedCursor;
        if (savedRandom)
            Game::random = savedRandom;
        FunctionKindsTest::TearDown();
    }

    // The point of the field's face at a along its first axis and b down its second.
    vec3d facePoint(float a, float b) const
    {
        const OrientedBox& box = decoration->worldOrientedBox;
        vec3d k0, k1, k3;
        box.getCorner(k0, 0);
        box.getCorner(k1, 1);
        box.getCorner(k3, 3);
        return vec3d(k1.x + a * (k0.x - k1.x) + b * (k3.x - k1.x), k1.y + a * (k0.y - k1.y) + b * (k3.y - k1.y),
                     k1.z + a * (k0.z - k1.z) + b * (k3.z - k1.z));
    }
    // A press at the hit with the cursor at (100, 100), a release with the cursor moved.
    void press(const vec3d& hit, int moveX, int moveY)
    {
        cursor = POINT{100, 100};
        MouseRecord record;
        record.hitPoint = hit;
        record.event = 1;
        game->onMouseDown(record);
        cursor = POINT{100 + moveX, 100 + moveY};
        game->onRelease();
    }
    int marks() const
    {
        int n = 0;
        for (int i = 0; i < 9; ++i)
            n += game->getMark(i) != Game::empty ? 1 : 0;
        return n;
    }

    BOOL(WINAPI* savedCursor)(POINT*) = nullptr;
    int (*savedRandom)() = nullptr;
    DecoManager::Package* source = nullptr;
    Decoration* decoration = nullptr;
    Game* game = nullptr;
};

TEST_F(TicTacToeField, AReleaseWithinAPixelSetsTheCellAndTheComputerAnswers)
{
    // The centre cell, the cursor moved by one pixel each way (squared distance 2).
    press(facePoint(0.5f, 0.5f), 1, 1);
    EXPECT_EQ(Game::user, game->getMark(4));
    EXPECT_EQ(2, marks());
    // The first corner is the computer's best answer to the centre.
    EXPECT_EQ(Game::computer, game->getMark(0));
    game->update();
    EXPECT_EQ(0, game->getCellSprite(4)->hidden);
    EXPECT_EQ(0, game->getCellSprite(0)->hidden);
    EXPECT_EQ(1, game->getCellSprite(8)->hidden);

    // The lower right cell.
    press(facePoint(0.9f, 0.9f), 0, 0);
    EXPECT_EQ(Game::user, game->getMark(8));
    EXPECT_EQ(4, marks());
}

TEST_F(TicTacToeField, ADragOrAHitBesideTheFieldMakesNoMove)
{
    struct Case
    {
        float a, b;
        int moveX, moveY;
    } cases[] = {
        {0.5f, 0.5f, 2, 0},
        {0.5f, 0.5f, 0, -2},
        {0.5f, 0.5f, 5, 5},
        {-0.2f, 0.5f, 0, 0},
        {0.5f, 1.3f, 0, 0},
    };
    for (const Case& c : cases) {
        press(facePoint(c.a, c.b), c.moveX, c.moveY);
        EXPECT_EQ(0, marks()) << c.a << ", " << c.b << " moved " << c.moveX << ", " << c.moveY;
    }
    // A release without a press on the field is no click either.
    cursor = POINT{100, 100};
    game->onRelease();
    EXPECT_EQ(0, marks());
}

TEST_F(TicTacToeField, TheLevelMenuChecksTheCurrentLevelAndSetsThePackagesLevel)
{
    game->onCommand(Game::commandVeryEasy + 3, shownBy);
    EXPECT_EQ(8, static_cast<class DecoManager::Functions::TicTacToe*>(source->getFunctions().getDefinition(F::TicTacToe))
                     ->level);
    EXPECT_EQ(1u, functionHost.cleared.size());
    // Commands of other kinds leave it.
    game->onCommand(30031, shownBy);
    EXPECT_EQ(8, static_cast<class DecoManager::Functions::TicTacToe*>(source->getFunctions().getDefinition(F::TicTacToe))
                     ->level);
}

} // namespace
