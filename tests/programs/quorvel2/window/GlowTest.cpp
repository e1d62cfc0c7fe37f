// A window's glow on the real device: a decoration's halo is added over the frame only within
// the union of the glowing objects' screen boxes grown by 0.027 of the view.
#include "WindowFixture.h"

#include "engine/core/FileTestFolder.h"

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

namespace {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    int blue(int x, int y) const { return int(pixels[size_t(y * width + x)] & 0xFF); }
    int brightest(int x, int y) const
    {
        const uint32_t p = pixels[size_t(y * width + x)];
        return std::max({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
    }
};

// The view's main pass drawn into a render texture of its size and read back.
bool drawFrame(D3D::Device::SwapChain* view, Frame& frame)
{
    IDirect3DDevice9* device = D3D::Device::device;
    const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
    frame.width = int(parameters.BackBufferWidth);
    frame.height = int(parameters.BackBufferHeight);
    RenderTexture* target = RenderTexture::acquire(61, frame.width, &RenderTexture::getList(), frame.height,
                                                   D3DFMT_A8R8G8B8, false, true);
    if (!device || !target)
        return false;
    view->makeCurrent();
    if (!view->pushRenderTexture(target, nullptr))
        return false;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
    view->render(1, true, false, 0, 0, true, true, true, true);
    view->popRenderTarget();
    IDirect3DSurface9* copy = nullptr;
    bool read = false;
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(UINT(frame.width), UINT(frame.height), D3DFMT_A8R8G8B8,
                                                      D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(target->targetSurface, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            frame.pixels.resize(size_t(frame.width * frame.height));
            for (int y = 0; y < frame.height; ++y)
                std::memcpy(&frame.pixels[size_t(y * frame.width)],
                            static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch, size_t(frame.width) * 4);
            copy->UnlockRect();
            read = true;
        }
    }
    if (copy)
        copy->Release();
    RenderTexture::remove(target, &RenderTexture::getList());
    return read;
}

} // namespace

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
