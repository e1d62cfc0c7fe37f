// Reading render targets back into textures and colour surfaces.
#include "TextureOpsHelpers.h"

#include "core/Surface.h"
#include "core/String.h"

// Checks copies out of render targets cleared to one known colour, so a single value per pixel is
// enough to judge the result. makeTarget builds the source, and the copy then goes either into a
// colour surface or into a managed texture made by makeTexture and read with pixelsOf. A refused
// copy must leave the destination as it was.
class TextureReadBack : public TextureTestDevice
{
protected:
    // A render-target texture cleared to the colour; false when it could not be made.
    bool makeTarget(StructTexture& target, int width, int height, D3DCOLOR colour)
    {
        // Direct3D 9 takes render targets only in the default pool, so this texture cannot be
        // managed like the ones from makeTexture.
        target.create(String(L"target"), width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
        IDirect3DSurface9* surface = nullptr;
        // isEmpty is tested first, so getD3DTexture is not used on a texture that was not made.
        if (target.isEmpty() || FAILED(target.getD3DTexture()->GetSurfaceLevel(0, &surface)))
            return false;
        const bool cleared = SUCCEEDED(device->ColorFill(surface, nullptr, colour));
        // GetSurfaceLevel added a reference, which has to be given back whether or not the fill
        // worked.
        surface->Release();
        return cleared;
    }
};

TEST_F(TextureReadBack, RenderTargetIntoColourSurface)
{
    StructTexture target;
    ASSERT_TRUE(makeTarget(target, 8, 4, 0x80123456));
    // Color24 has no alpha, so the 0x80 of 0x80123456 is dropped and 0x12, 0x34, 0x56 remain.
    surface2d<Color24> surface;
    ASSERT_TRUE(target.copyToImage(surface));
    ASSERT_EQ(surface.width, 8);
    ASSERT_EQ(surface.height, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(surface.pixel(x, y), Color24(0x12, 0x34, 0x56)) << x << "," << y;
    EXPECT_EQ(recordCount(), 1) << "the read-back texture is released";
}

TEST_F(TextureReadBack, RenderTargetIntoManagedTexture)
{
    StructTexture target, copy;
    ASSERT_TRUE(makeTarget(target, 8, 4, 0x80654321));
    // Starts as zeros, so a copy that reports success without writing is noticed.
    ASSERT_TRUE(makeTexture(copy, 8, 4, 1, filled(8, 4, 0)));
    ASSERT_TRUE(copy.copyFromRenderTarget(target));
    EXPECT_EQ(pixelsOf(copy), filled(8, 4, 0x80654321));
}

TEST_F(TextureReadBack, DifferentSizeOrFormatCopiesNothing)
{
    StructTexture target, smaller, otherFormat;
    ASSERT_TRUE(makeTarget(target, 8, 4, 0x80654321));
    ASSERT_TRUE(makeTexture(smaller, 4, 4, 1, filled(4, 4, 0)));
    // Same size and also 32 bits per pixel, so only a comparison of the formats themselves can
    // refuse it.
    ASSERT_TRUE(makeTexture(otherFormat, 8, 4, 1, filled(8, 4, 0), D3DFMT_X8R8G8B8));
    EXPECT_FALSE(smaller.copyFromRenderTarget(target));
    EXPECT_FALSE(otherFormat.copyFromRenderTarget(target));
    EXPECT_EQ(pixelsOf(smaller), filled(4, 4, 0));
    EXPECT_EQ(pixelsOf(otherFormat), filled(8, 4, 0));
}
