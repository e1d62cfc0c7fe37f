// The scene's shared device objects over the device's life: the sprite quad made by the
// device's creation, and nothing of the stored meshes, projection pools or quad left holding
// the device after its shut-down.
#include "SceneMeshes.h"

#include "engine/render/DeviceWindow.h"
#include "engine/render/RenderViewFixture.h"
#include "core/String.h"
#include "platform/Window.h"
#include "render/TextureProj.h"
#include "scene/SpriteManager.h"
#include "scene/StoredMesh.h"

#include <gtest/gtest.h>

namespace {

class SpriteOnCreatedDevice : public RenderViewFixture
{
};

} // namespace

TEST_F(SpriteOnCreatedDevice, SpriteIsDrawnWithTheQuadTheDeviceMade)
{
    ASSERT_NE(nullptr, SpriteManager::sharedQuad);
    SpriteManager::Sprite::Settings settings;
    settings.alphaBlend = 0;
    settings.colour = 0xFFFF0000u;
    SpriteManager::Sprite sprite(view, &settings, nullptr);
    // A white texture, tinted red by the sprite's colour.
    StructTexture white(String(L"sprite test white"), 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9* texture = white.getD3DTexture();
    ASSERT_NE(nullptr, texture);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = 0xFFFFFFFFu;
    texture->UnlockRect(0);
    sprite.texture.assign(white);
    // Two units wide, five ahead of the camera.
    sprite.frame.m11 = 2.0f;
    sprite.frame.m22 = 2.0f;
    sprite.frame.m43 = 5.0f;
    SCList<SpriteManager::Sprite>::Node* node = view->sprites->append(&sprite);
    ASSERT_NE(nullptr, node);
    recorder.onRenderBegin = [&]() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    };
    view->makeCurrent();
    view->render(1, false, false, 0, 1, false, false, false, false);
    const D3DPRESENT_PARAMETERS& p = view->presentParameters();
    const int w = static_cast<int>(p.BackBufferWidth), h = static_cast<int>(p.BackBufferHeight);
    const uint32_t centre = capturedPixel(view, w / 2, h / 2);
    const uint32_t corner = capturedPixel(view, 2, 2);
    node->remove(false);
    EXPECT_EQ(0xFF0000u, centre);
    EXPECT_EQ(0u, corner);
}

TEST(SharedDeviceObjects, ShutDownLeavesNoReferenceOnTheDevice)
{
    HWND window = nullptr;
    WinShell::Window* wrapper = nullptr;
    if (D3D::getDevice()->isCreated() ||
        !openDeviceWindow(L"QuorvelSharedObjectsTest", L"Shared objects", WS_POPUP, 64, 48, nullptr, 0, window,
                          wrapper)) {
        closeDeviceWindow(window, wrapper);
        GTEST_SKIP() << "no Direct3D device of this test's own";
    }
    IDirect3DDevice9* device = D3D::Device::device;
    EXPECT_NE(nullptr, SpriteManager::sharedQuad);
    // A stored mesh with its buffers, and a projection index pool, as scenes leave them.
    EntityMesh mesh(L"shut-down quad");
    makeQuad(mesh, 0, 0, 1, 1, 1);
    EntityManager::StoredMesh* stored = new EntityManager::StoredMesh(&mesh, false);
    ASSERT_NE(nullptr, stored->vertexBuffer);
    TextureProj::IndexRange range;
    ASSERT_TRUE(range.fill(12, 1));
    range.release();
    ASSERT_EQ(1, TextureProj::IndexRange::poolCount());

    device->AddRef();
    closeDeviceWindow(window, wrapper);
    EXPECT_EQ(nullptr, SpriteManager::sharedQuad);
    EXPECT_EQ(0, TextureProj::IndexRange::poolCount());
    EXPECT_EQ(nullptr, stored->vertexBuffer);
    EXPECT_EQ(EntityManager::StoredMesh::registryCount(), 1) << "scenes may still refer to it";
    EXPECT_EQ(0u, device->Release());
    EntityManager::StoredMesh::clearRegistry();
}
