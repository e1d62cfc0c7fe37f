// A window's glow on the real device: a decoration's halo is added over the frame only within
// the union of the glowing objects' screen boxes grown by 0.027 of the view.
#include "FrameReadBack.h"
#include "WindowFixture.h"

#include "FileTestFolder.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/GlowManager.h"
#include "rooms/Room.h"

#include "render/RenderTexture.h"
#include "render/SwapChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Two cards on the floor: a frame without glow, then one with both cards glowing. Only pixels
// within the overlay rectangle change, and they turn bluer.
TEST(WindowGlow, TheHaloStaysWithinTheObjectsBoxesGrownByTheMargin)
{
    Window* window = firstWindow();
    ASSERT_NE(nullptr, window);
    D3D::Device::SwapChain* view = window->getSwapChain();
    Room* room = window->getRoom();
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, room);
    FileTestFolder folder;
    DecoManager manager(String((folder.getPath() + L"\\").c_str()));
    manager.loadAll();
    DecoManager::Package* card = manager.getPackage(String(L"DefFile"), DecoManager::categorySysFile);
    ASSERT_NE(nullptr, card);

    const bbox3d& box = room->getRoomBox();
    Decoration* cards[2] = {};
    for (int i = 0; i < 2; ++i) {
        BaseEntityData record;
        record.matrix.m41 = box.center.x + (i == 0 ? -0.3f : 0.3f) * (box.max.x - box.min.x);
        record.matrix.m42 = box.center.y;
        record.matrix.m43 = box.max.z - 0.3f;
        cards[i] = new (std::nothrow) Decoration(view, room, card, nullptr, &record, 4, false, true, nullptr);
        ASSERT_NE(nullptr, cards[i]);
    }
    Frame before;
    ASSERT_TRUE(drawFrame(view, before));

    // Flag 4: the scene draws the cards themselves, as in the frame before.
    for (Decoration* d : cards)
        EXPECT_EQ(1, d->getGlow().start(d, nullptr, 4));
    GlowManager& glow = window->getGlowManager();
    ASSERT_TRUE(glow.hasTexture());
    view->makeCurrent();
    glow.update();
    Frame after;
    ASSERT_TRUE(drawFrame(view, after));
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);

    float left, top, right, bottom;
    glow.overlayRect(left, top, right, bottom);
    EXPECT_NEAR(glow.getBounds().min.x - GlowManager::margin, left, 1e-6f);
    EXPECT_NEAR(glow.getBounds().max.y + GlowManager::margin, bottom, 1e-6f);
    int bluer = 0, changedOutside = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            const float fx = (float(x) + 0.5f) / float(after.width), fy = (float(y) + 0.5f) / float(after.height);
            const bool inside = fx >= left - 0.01f && fx <= right + 0.01f && fy >= top - 0.01f && fy <= bottom + 0.01f;
            const bool changed = std::abs(after.brightest(x, y) - before.brightest(x, y)) > 8;
            if (inside && after.blue(x, y) > before.blue(x, y) + 8)
                ++bluer;
            if (!inside && changed)
                ++changedOutside;
        }
    EXPECT_GT(bluer, 20) << "a blue halo around the cards";
    EXPECT_EQ(0, changedOutside);

    for (Decoration* d : cards)
        delete d;
    EXPECT_FALSE(glow.hasTexture()) << "freed with the last glow";
}
