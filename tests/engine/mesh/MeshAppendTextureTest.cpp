// Appending textured meshes: one combined texture, coordinates moved into each mesh's part.
#include "MeshTestVertices.h"

#include "core/String.h"
#include "DeviceFixture.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

// A managed A8R8G8B8 texture of one colour; false when it could not be made.
bool makeTexture(StructTexture& texture, int width, int height, uint32_t colour, D3DFORMAT format = D3DFMT_A8R8G8B8)
{
    // A single level in the managed pool can be locked and filled directly. The loop below steps
    // four bytes per texel, so format has to be a 32-bit one such as A8R8G8B8 or X8R8G8B8.
    texture.create(String(L"mesh texture"), width, height, 1, 0, format, D3DPOOL_MANAGED);
    IDirect3DTexture9* d3d = texture.getD3DTexture();
    D3DLOCKED_RECT locked;
    if (texture.isEmpty() || !d3d || FAILED(d3d->LockRect(0, &locked, nullptr, 0)))
        return false;
    // Rows are stepped by Pitch and not by width * 4, because a locked surface may have padding at
    // the end of each row.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &colour, 4);
    d3d->UnlockRect(0);
    return true;
}

// Returns 0 when the texture cannot be locked. The colours expected by the tests have alpha 0xFF,
// so a failed lock cannot pass for one of them.
uint32_t texelOf(StructTexture& texture, int x, int y)
{
    D3DLOCKED_RECT locked;
    IDirect3DTexture9* d3d = texture.getD3DTexture();
    if (!d3d || FAILED(d3d->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return 0;
    uint32_t value = 0;
    memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    d3d->UnlockRect(0);
    return value;
}

// Two vertices at texture coordinates (0, 0) and (1, 1), one triangle.
void fillCorners(EntityMesh& mesh, float z)
{
    // The coordinates sit at both ends of the texture, so after an append they show where a mesh's
    // part begins and where it ends.
    setVertex(mesh, 0, vec3d(0.0f, 0.0f, z), vec3d(), 0.0f, 0.0f);
    setVertex(mesh, 1, vec3d(1.0f, 1.0f, z), vec3d(), 1.0f, 1.0f);
    mesh.vertexCount() = 2;
    mesh.addTriangle(0, 1, 1);
    mesh.updateBounds();
}

} // namespace

class MeshAppendTexture : public DeviceFixture
{
protected:
    EntityMesh target{String(L"target")};
    EntityMesh source{String(L"source")};
};

TEST_F(MeshAppendTexture, BothTexturesEndInOneAndCoordinatesInTheirHalves)
{
    StructTexture red, blue;
    ASSERT_TRUE(makeTexture(red, 4, 4, 0xFFFF0000));
    ASSERT_TRUE(makeTexture(blue, 4, 4, 0xFF0000FF));
    fillCorners(target, 0.0f);
    fillCorners(source, 2.0f);
    target.setTexture(red);
    source.setTexture(blue);

    EntityMesh::append(target, source);
    ASSERT_EQ(target.vertexCount(), 4);
    StructTexture& combined = *target.getTexture();
    // A different record means that the append made a new texture and did not write into the red
    // one.
    EXPECT_NE(combined.getRecord(), red.getRecord());
    // Two 4 x 4 textures side by side give 8 x 4. Column 1 lies in the target's left four columns,
    // column 6 in the source's right four.
    EXPECT_EQ(combined.getLevelDesc(0).Width, 8u);
    EXPECT_EQ(combined.getLevelDesc(0).Height, 4u);
    EXPECT_EQ(texelOf(combined, 1, 2), 0xFFFF0000u);
    EXPECT_EQ(texelOf(combined, 6, 2), 0xFF0000FFu);

    // The target's u is halved; the source's is halved and moved by 0.5, so 0 becomes 0.5 and 1
    // stays 1. Both textures are equally high, so v does not change.
    const float expected[4][2] = {{0.0f, 0.0f}, {0.5f, 1.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(target.getVertex(i)->texCoords[0], expected[i][0]) << "vertex " << i;
        EXPECT_FLOAT_EQ(target.getVertex(i)->texCoords[1], expected[i][1]) << "vertex " << i;
    }
    // The source keeps its own texture and coordinates.
    EXPECT_EQ(source.getTexture()->getRecord(), blue.getRecord());
    EXPECT_FLOAT_EQ(source.getVertex(1)->texCoords[0], 1.0f);
}

TEST_F(MeshAppendTexture, SharedOrUncombinableTexturesLeaveTextureAndCoordinates)
{
    struct Case
    {
        // The name appears in the failure trace. sourceFormat matters only when sameTexture is
        // false, as the other branch makes no second texture.
        const char* what;
        bool sameTexture;
        D3DFORMAT sourceFormat;
    };
    const Case cases[] = {
        {"same texture", true, D3DFMT_A8R8G8B8},
        {"formats differ", false, D3DFMT_X8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntityMesh first(String(L"first")), second(String(L"second"));
        StructTexture mine, theirs;
        ASSERT_TRUE(makeTexture(mine, 4, 4, 0xFFFF0000));
        if (c.sameTexture)
            theirs.assign(mine);
        else
            ASSERT_TRUE(makeTexture(theirs, 4, 4, 0xFF0000FF, c.sourceFormat));
        fillCorners(first, 0.0f);
        fillCorners(second, 2.0f);
        first.setTexture(mine);
        second.setTexture(theirs);

        EntityMesh::append(first, second);
        // The geometry is appended all the same, 2 + 2 vertices; only the textures stay
        // uncombined. Had they been combined, u of vertex 1 would have dropped from 1 to 0.5.
        EXPECT_EQ(first.vertexCount(), 4);
        EXPECT_EQ(first.getTexture()->getRecord(), mine.getRecord());
        EXPECT_FLOAT_EQ(first.getVertex(1)->texCoords[0], 1.0f);
        EXPECT_FLOAT_EQ(first.getVertex(3)->texCoords[0], 1.0f);
        EXPECT_FLOAT_EQ(first.getVertex(3)->texCoords[1], 1.0f);
    }
}

TEST_F(MeshAppendTexture, RefusedAppendLeavesTheTextureAlone)
{
    StructTexture red, blue;
    ASSERT_TRUE(makeTexture(red, 4, 4, 0xFFFF0000));
    ASSERT_TRUE(makeTexture(blue, 4, 4, 0xFF0000FF));
    // Touching element 65535 makes the array large enough for the count set next. Two more
    // vertices would make 65537, while 16-bit indices reach only 65536. The two textures have the
    // same size and format as the pair that does combine, so an unchanged record comes from the
    // refusal.
    target.getVertex(65535);
    target.vertexCount() = 65535;
    fillCorners(source, 2.0f);
    target.setTexture(red);
    source.setTexture(blue);
    EntityMesh::append(target, source);
    EXPECT_EQ(target.vertexCount(), 65535);
    EXPECT_EQ(target.getTexture()->getRecord(), red.getRecord());
}
