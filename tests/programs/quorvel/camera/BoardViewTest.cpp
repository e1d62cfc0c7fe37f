// The tic-tac-toe board's camera view: a double click flies the camera to mode 7 on the board,
// framed by the board's view; the next one returns; in mode 7 a press does not grab the board.
#include "CameraFixture.h"

#include "deskobjects/XXO.h"

#include "PhysicsScene.h"

#include <gtest/gtest.h>

namespace {

struct CameraHost : XXO::Host
{
    QVCamera* camera() override { return held; }
    void setCursor(int kind) override { cursor = kind; }
    bool controlAtPress() override { return false; }
    bool shiftAtPress() override { return false; }
    QVCamera* held = nullptr;
    int cursor = 0;
};

class BoardView : public CameraLayer
{
protected:
    void SetUp() override
    {
        CameraLayer::SetUp();
        host.held = &makeCamera();
        XXO::host = &host;
        QVCamera::modeTargets[QVCamera::modeBoard] = [](matrix3d& out) {
            if (!XXO::viewedBoard)
                return false;
            out = XXO::viewedBoard->getViewMatrix();
            return true;
        };
    }
    void TearDown() override
    {
        while (!Decoration::list.empty())
            delete Decoration::list.back();
        XXO::freeShared();
        XXO::host = nullptr;
        XXO::viewedBoard = nullptr;
        QVCamera::modeTargets[QVCamera::modeBoard] = nullptr;
        CameraLayer::TearDown();
    }
    EntityManager::PickEvent event(int code)
    {
        static vec3d start, end(0.0f, 0.0f, 100.0f);
        return EntityManager::PickEvent{&start, &end, 1.0f, nullptr, code};
    }

    PhysicsScene physics{64, 8};
    CameraHost host;
};

TEST_F(BoardView, ADoubleClickTogglesModeSevenOnTheBoard)
{
    XXO* board = new XXO(&physics.scene, 2, String(L"Board"));
    QVCamera& c = *host.held;
    EntityManager::PickEvent twice = event(2);
    board->onPick(nullptr, twice);
    EXPECT_EQ(QVCamera::modeBoard, c.getMode());
    EXPECT_EQ(board, XXO::viewedBoard);
    EXPECT_TRUE(board->isViewed());
    // The flight aims at the board's framing view.
    const matrix3d target = c.getModeMatrix();
    const matrix3d& framing = board->getViewMatrix();
    EXPECT_FLOAT_EQ(framing.m41, target.m41);
    EXPECT_FLOAT_EQ(framing.m43, target.m43);
    EXPECT_NE(0.0f, target.m41 * target.m41 + target.m42 * target.m42 + target.m43 * target.m43);
    // In mode 7 a press records the click but grabs nothing; the hover shows the arrow.
    EntityManager::PickEvent press = event(0);
    board->onPick(nullptr, press);
    EXPECT_EQ(1, board->pressed);
    EXPECT_EQ(nullptr, GrabEntity::heldObject());
    EXPECT_EQ(1, host.cursor);
    // The second double click returns to the normal view.
    board->onPick(nullptr, twice);
    EXPECT_EQ(QVCamera::modeNormal, c.getMode());
    EXPECT_FALSE(board->isViewed());
    // Outside mode 7 a press grabs the board.
    board->onPick(nullptr, press);
    EXPECT_EQ(board, GrabEntity::heldObject());
    board->releaseGrab();
    GrabEntity::state.held = nullptr;
}

TEST_F(BoardView, ADeletedBoardGivesTheCameraBack)
{
    XXO* board = new XXO(&physics.scene, 2, String(L"Board"));
    EntityManager::PickEvent twice = event(2);
    board->onPick(nullptr, twice);
    ASSERT_EQ(QVCamera::modeBoard, host.held->getMode());
    delete board;
    EXPECT_EQ(QVCamera::modeNormal, host.held->getMode());
    EXPECT_EQ(nullptr, XXO::viewedBoard);
}

} // namespace
