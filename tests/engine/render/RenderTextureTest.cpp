// Shared render targets: sharing by key, size and format, device release and restore, read-back.
#include "TextureTestDevice.h"

#include "core/String.h"
#include "render/RenderTexture.h"

namespace {

// Exercises the shared list of render textures through a Direct3D 9 device. Requests go through
// acquire, which hands back an existing entry or adds one. Releasing, restoring and reading back
// then work on that entry. The list is static, so it outlives a single test's local pointers, and
// the exact counts expected below hold when a test starts with an empty list.
class RenderTarget : public TextureTestDevice
{
protected:
    static int listCount() { return *RenderTexture::getList().getCountRef(); }
    static RenderTexture* acquire(int key, int width, int height, D3DFORMAT format, bool withLock, bool withDepth)
    {
        // The list stands between width and height in this call, so the two sizes are not
        // neighbours here as they are in the helper's own parameters.
        return RenderTexture::acquire(key, width, &RenderTexture::getList(), height, format, withLock, withDepth);
    }
    // Clears the render texture's target to the colour.
    static void fill(RenderTexture* target, D3DCOLOR colour)
    {
        // A null rectangle fills the whole surface. ColorFill takes the surface directly, so the
        // target need not be bound to the device first.
        device->ColorFill(target->targetSurface, nullptr, colour);
    }
};

TEST_F(RenderTarget, EqualKeySizeAndFormatShareAndKeyMinusOneNeverDoes)
{
    RenderTexture* a = acquire(5, 128, 128, D3DFMT_A8R8G8B8, false, false);
    RenderTexture* b = acquire(5, 128, 128, D3DFMT_A8R8G8B8, false, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(acquire(6, 128, 128, D3DFMT_A8R8G8B8, false, false), a);
    EXPECT_NE(acquire(5, 64, 128, D3DFMT_A8R8G8B8, false, false), a);
    EXPECT_NE(acquire(5, 128, 128, D3DFMT_X8R8G8B8, false, false), a);
    RenderTexture* c = acquire(-1, 128, 128, D3DFMT_A8R8G8B8, false, false);
    RenderTexture* d = acquire(-1, 128, 128, D3DFMT_A8R8G8B8, false, false);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, d);
    // Seven requests give six entries: a and b are one, then come key 6, width 64, the X8R8G8B8
    // format, c and d.
    EXPECT_EQ(listCount(), 6);
    D3DSURFACE_DESC desc = a->getTexture()->getLevelDesc(0);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_RENDERTARGET));
    // Direct3D 9 allows render targets in the default pool alone, and such resources must be
    // released before a device reset.
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
}

TEST_F(RenderTarget, SharingIgnoresDepthAndLock)
{
    RenderTexture* plain = acquire(0, 64, 64, D3DFMT_A8R8G8B8, false, false);
    RenderTexture* asked = acquire(0, 64, 64, D3DFMT_A8R8G8B8, true, true);
    ASSERT_NE(plain, nullptr);
    // The first request decides what an entry has. A later one that matches in key, size and
    // format gets it unchanged, without the depth surface or lock texture it asked for.
    EXPECT_EQ(asked, plain);
    EXPECT_EQ(plain->depthSurface, nullptr);
    EXPECT_TRUE(plain->lockTexture.isEmpty());
    RenderTexture* full = acquire(1, 64, 64, D3DFMT_A8R8G8B8, true, true);
    ASSERT_NE(full, nullptr);
    EXPECT_NE(full->depthSurface, nullptr);
    EXPECT_NE(full->lockSurface, nullptr);
}

TEST_F(RenderTarget, AFailedAcquireLeavesTheListAsItWas)
{
    acquire(3, 32, 32, D3DFMT_A8R8G8B8, false, false);
    const int before = listCount();
    // A width of 1 is refused here even with a valid key, and a height of 0 is refused below for
    // an unshared target.
    EXPECT_EQ(acquire(4, 1, 32, D3DFMT_A8R8G8B8, true, true), nullptr);
    EXPECT_EQ(acquire(-1, 32, 0, D3DFMT_A8R8G8B8, false, false), nullptr);
    EXPECT_EQ(listCount(), before);
    EXPECT_EQ(recordCount(), 1);
}

TEST_F(RenderTarget, ReleaseAndRestoreKeepSizeFormatKeyAndLockTexture)
{
    RenderTexture* target = acquire(17, 256, 256, D3DFMT_A8R8G8B8, true, true);
    ASSERT_NE(target, nullptr);
    StructTexture user;
    // The assigned texture follows the target's own: releasing the target further down empties
    // this user as well.
    user.assign(*target->getTexture());
    IDirect3DTexture9* lock = target->lockTexture.getD3DTexture();

    target->releaseDevice();
    EXPECT_TRUE(target->getTexture()->isEmpty());
    EXPECT_TRUE(user.isEmpty());
    EXPECT_EQ(target->targetSurface, nullptr);
    EXPECT_EQ(target->depthSurface, nullptr);
    EXPECT_EQ(recordCount(), 1); // the lock texture's

    // Takes no arguments: size and format come from what the object kept through the release.
    target->create();
    ASSERT_FALSE(target->getTexture()->isEmpty());
    D3DSURFACE_DESC desc = target->getTexture()->getLevelDesc(0);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 256u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(target->key, 17);
    EXPECT_NE(target->targetSurface, nullptr);
    EXPECT_NE(target->depthSurface, nullptr);
    EXPECT_EQ(target->lockTexture.getD3DTexture(), lock);
    EXPECT_EQ(acquire(17, 256, 256, D3DFMT_A8R8G8B8, true, true), target);

    // Still usable: drawn into and read back.
    fill(target, 0xFF336699u);
    StructTexture copy(String(L"copy"), 256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    target->readBack(copy);
    // Pixel 1000 lies inside the image, at row 3, column 232 (3 * 256 + 232).
    EXPECT_EQ(readPixels(copy.getD3DTexture())[1000], 0xFF336699u);
}

TEST_F(RenderTarget, ReadBackCopiesConvertsAndRefusesOtherSizes)
{
    RenderTexture* target = acquire(-1, 16, 8, D3DFMT_A8R8G8B8, false, false);
    ASSERT_NE(target, nullptr);
    fill(target, 0xFFFF0000u);

    StructTexture same(String(L"same"), 16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    target->readBack(same);
    EXPECT_EQ(readPixels(same.getD3DTexture()), std::vector<uint32_t>(16 * 8, 0xFFFF0000u));
    // A lock texture made for one read-back does not stay.
    EXPECT_TRUE(target->lockTexture.isEmpty());

    StructTexture narrow(String(L"narrow"), 16, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
    target->readBack(narrow);
    // Opaque red becomes 5-6-5: red 255 turns into 31, and 31 << 11 is 0xF800; alpha is dropped.
    EXPECT_EQ(readPixels(narrow.getD3DTexture()), std::vector<uint32_t>(16 * 8, 0xF800u));

    StructTexture other(String(L"other"), 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    std::vector<uint32_t> before = readPixels(other.getD3DTexture());
    target->readBack(other);
    // readBack's result is not looked at, so a refusal shows as unchanged pixels: 8 x 8 does not
    // match 16 x 8.
    EXPECT_EQ(readPixels(other.getD3DTexture()), before);
}

TEST_F(RenderTarget, RemoveAndDestroyAllEmptyTheList)
{
    RenderTexture* a = acquire(8, 32, 32, D3DFMT_A8R8G8B8, true, true);
    RenderTexture* b = acquire(9, 32, 32, D3DFMT_A8R8G8B8, false, true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(RenderTexture::remove(a, &RenderTexture::getList()), nullptr);
    EXPECT_EQ(listCount(), 1);
    EXPECT_EQ(RenderTexture::remove(nullptr, &RenderTexture::getList()), nullptr);
    EXPECT_EQ(listCount(), 1);
    // Removing a frees two records, its target's and its lock texture's. The one left belongs to
    // b, which was made without a lock texture.
    EXPECT_EQ(recordCount(), 1);
    RenderTexture::destroyAll();
    EXPECT_EQ(listCount(), 0);
    EXPECT_EQ(recordCount(), 0);
}

} // namespace
