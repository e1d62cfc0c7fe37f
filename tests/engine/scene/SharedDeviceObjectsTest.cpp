// The scene's shared device objects at the device's shut-down: nothing of the stored meshes or
// the projection pools is left holding the device.
#include "SceneMeshes.h"

#include "DeviceWindow.h"
#include "platform/Window.h"
#include "render/TextureProj.h"
#include "scene/StoredMesh.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(0, TextureProj::IndexRange::poolCount());
    EXPECT_EQ(nullptr, stored->vertexBuffer);
    EXPECT_EQ(EntityManager::StoredMesh::registryCount(), 1) << "scenes may still refer to it";
    EXPECT_EQ(0u, device->Release());
    EntityManager::StoredMesh::clearRegistry();
}
