// The tic-tac-toe board drawn on a real device and read back: the marks darken their cells, the
// red line crosses a won row, the result text rises above the board, and a cleared board fades
// text and line out.
#include "deskobjects/XXO.h"

#include "DeviceWindow.h"
#include "core/Timer.h"
#include "render/SwapChain.h"
#include "render/UserInterface.h"
#include "scene/EntityManager.h"
#include "scene/PhysicsManager.h"
#include "scene/SpriteManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int width = 320;
const int height = 320;

int fixedSequence()
{
    static int calls = 0;
    // Ties take the first best move; the strength's draw never makes a random move.
    return ++calls % 2 ? 0 : 32767;
}

int brightness(uint32_t p)
{
    return int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF);
}

class XXODevice : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!openDeviceWindow(L"QuorvelBoardTest", L"Board", WS_POPUP, width, height, nullptr,
                              D3D::Device::SwapChain::featureUserInterface | D3D::Device::SwapChain::featureSprites |
                                  D3D::Device::SwapChain::featureEntities,
                              window, wrapper))
            return;
        view = D3D::getDevice()->getMainSwapChain();
        if (view && view->entities && view->entities->physics && !view->entities->physics->getSimulator())
            view->entities->physics->init(64, 8, 64, false);
    }
    static void TearDownTestSuite()
    {
        XXO::freeShared();
        closeDeviceWindow(window, wrapper);
        view = nullptr;
    }
    void SetUp() override
    {
        if (!view || !view->entities)
            GTEST_SKIP() << "no Direct3D device on this display";
        XXO::random = fixedSequence;
        board = new XXO(view->entities, 2, String(L"Device board"));
        XXO::difficulty = 10;
        // The board's framing view, moved back so that the text above it shows too.
        const matrix3d m = board->getViewMatrix();
        vec3d forward(m.m31, m.m32, m.m33), up(m.m21, m.m22, m.m23);
        view->camera.position = vec3d(m.m41 - forward.x * 2.0f, m.m42 - forward.y * 2.0f, m.m43 - forward.z * 2.0f);
        view->camera.setOrientation(&forward, up);
        view->camera.update();
        Timer::frameFactor = 1.0f;
    }
    void TearDown() override
    {
        delete board;
        XXO::random = rand;
    }

    std::vector<uint32_t> frame()
    {
        view->makeCurrent();
        view->update(true);
        if (view->userInterface)
            view->userInterface->update(0);
        D3D::Device::device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u,
                                   1.0f, 0);
        view->render(0, true, false, 0, 0, false, false, false, false);
        return readRenderTarget(D3D::Device::device);
    }

    // The pixel of a point on the board's face (board units along its x and y axes).
    bool pixelOf(float u, float v, int& px, int& py) const
    {
        const matrix3d& w = board->worldMatrix;
        const float x = w.m41 + w.m11 * u + w.m21 * v - w.m31 * 0.02f;
        const float y = w.m42 + w.m12 * u + w.m22 * v - w.m32 * 0.02f;
        const float z = w.m43 + w.m13 * u + w.m23 * v - w.m33 * 0.02f;
        const matrix3d& p = view->camera.viewProjection;
        const float cx = x * p.m11 + y * p.m21 + z * p.m31 + p.m41;
        const float cy = x * p.m12 + y * p.m22 + z * p.m32 + p.m42;
        const float cw = x * p.m14 + y * p.m24 + z * p.m34 + p.m44;
        if (cw <= 0.0f)
            return false;
        px = int((cx / cw * 0.5f + 0.5f) * width);
        py = int((0.5f - cy / cw * 0.5f) * height);
        return px >= 0 && px < width && py >= 0 && py < height;
    }
    // The darkest pixel within two pixels of a face point.
    int darkestNear(const std::vector<uint32_t>& pixels, float u, float v) const
    {
        int px = 0, py = 0;
        if (!pixelOf(u, v, px, py))
            return -1;
        int darkest = 765;
        for (int y = py - 2; y <= py + 2; ++y)
            for (int x = px - 2; x <= px + 2; ++x)
                if (x >= 0 && x < width && y >= 0 && y < height)
                    darkest = std::min(darkest, brightness(pixels[size_t(y) * width + x]));
        return darkest;
    }
    // Pixels of a face rectangle that are mostly red.
    int redIn(const std::vector<uint32_t>& pixels, float u0, float v0, float u1, float v1) const
    {
        int x0, y0, x1, y1;
        if (!pixelOf(u0, v0, x0, y0) || !pixelOf(u1, v1, x1, y1))
            return -1;
        int n = 0;
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
                const uint32_t p = pixels[size_t(y) * width + x];
                n += int(p >> 16 & 0xFF) > int(p >> 8 & 0xFF) + 80;
            }
        return n;
    }
    // White pixels in a band above the board's top edge (the text's place).
    int whiteAbove(const std::vector<uint32_t>& pixels) const
    {
        int x0, y0, x1, y1;
        if (!pixelOf(-0.9f, 1.05f, x0, y0) || !pixelOf(0.9f, 1.45f, x1, y1))
            return -1;
        int n = 0;
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
                n += brightness(pixels[size_t(y) * width + x]) > 690;
        return n;
    }

    static HWND window;
    static WinShell::Window* wrapper;
    static D3D::Device::SwapChain* view;
    XXO* board = nullptr;
};

HWND XXODevice::window = nullptr;
WinShell::Window* XXODevice::wrapper = nullptr;
D3D::Device::SwapChain* XXODevice::view = nullptr;

// The centre of a cell's mark (its column and row) and a point on the O's ring.
float markU(int c) { return -0.7f + 2.0f * float(c) / 3.0f; }
float markV(int r) { return 0.65f - 2.0f * float(r) / 3.0f; }

TEST_F(XXODevice, MarksLineAndTextShowAndFade)
{
    const std::vector<uint32_t> empty = frame();
    ASSERT_FALSE(empty.empty());
    const int paper = darkestNear(empty, markU(1), markV(1));
    // The room's lights are not in this scene: the paper shows in its ambient share.
    ASSERT_GT(paper, 120) << "the empty centre cell shows the light grid picture";
    EXPECT_GT(darkestNear(empty, markU(0), markV(0)), paper - 30);
    const int noText = whiteAbove(empty);

    // X in the centre; the computer's first equal best move is the corner 0.
    board->click(4);
    ASSERT_EQ(1, board->cells[4].state);
    ASSERT_EQ(2, board->cells[0].state);
    const std::vector<uint32_t> played = frame();
    EXPECT_LT(darkestNear(played, markU(1), markV(1)), paper / 2) << "the X's crossing darkens the centre";
    // The O's ring, a quarter of a mark from its centre, darkens; its middle stays light.
    EXPECT_LT(darkestNear(played, markU(0) + 0.16f, markV(0)), paper * 2 / 3);
    EXPECT_GT(darkestNear(played, markU(0), markV(0)), paper - 30);
    EXPECT_GT(darkestNear(played, markU(2), markV(2)), paper - 30) << "an empty cell stays light";

    // A won middle row: the red line across it and the text above, once faded in.
    board->setResult(1, 2);
    for (int i = 0; i < 130; ++i)
        board->animate(1.0f);
    const std::vector<uint32_t> won = frame();
    EXPECT_GT(redIn(won, -0.8f, -0.05f, 0.8f, 0.05f), 40) << "the red line crosses the middle row";
    EXPECT_LT(redIn(won, -0.8f, 0.55f, 0.8f, 0.7f), 5) << "not the top row";
    EXPECT_GT(whiteAbove(won), noText + 20) << "the result text stands above the board";

    // The next click clears the board; 125 steps later text and line are gone.
    board->click(8);
    for (int i = 0; i < 127; ++i)
        board->animate(1.0f);
    const std::vector<uint32_t> cleared = frame();
    EXPECT_LT(redIn(cleared, -0.8f, -0.05f, 0.8f, 0.05f), 5);
    EXPECT_LE(whiteAbove(cleared), noText + 2);
    EXPECT_GT(darkestNear(cleared, markU(1), markV(1)), paper - 30) << "the marks are gone";
}

} // namespace
