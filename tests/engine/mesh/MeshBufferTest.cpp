/*
 * Checks what a mesh hands to Direct3D: the size, format and contents of its vertex and index
 * buffers, and the pixels and triangle count of a draw from system memory. The buffer tests fill a
 * mesh, create the buffer on the fixture's device, read its description and lock it to compare the
 * contents. The draw tests work between beginFrame and endFrame and restart the frame statistics
 * first, because the triangle counter is static and would otherwise keep earlier draws.
 */
#include "MeshTestVertices.h"

#include "DeviceFixture.h"
#include "render/FrameStatistics.h"

#include <gtest/gtest.h>

namespace {

class MeshBuffers : public DeviceFixture
{
};

} // namespace

TEST_F(MeshBuffers, VertexBufferHoldsTheVerticesWithWeightedOnesPosed)
{
    EntityMesh mesh(L"upload");
    for (int i = 0; i < 3; ++i)
        setVertex(mesh, i, vec3d(float(i), 1.0f, 2.0f), vec3d(0.0f, 0.0f, -1.0f), 0.5f * i, 0.25f);
    mesh.vertexCount() = 3;
    Bone* bone = new Bone(nullptr, 1.0f);
    // m43 is the z translation, and a weight with blend 0 uses skinMatrix. Only vertex 1 is
    // weighted, so its z goes from 2 to 6 while its neighbours keep theirs.
    bone->skinMatrix.m43 = 4.0f;
    bone->weights.resize(1);
    bone->weights.at(0)->vertex = 1;
    bone->weights.at(0)->blend = 0;
    bone->weightCount = 1;
    mesh.getBoneRoot()->bones.append(bone);

    IDirect3DVertexBuffer9* buffer = mesh.createVertexBuffer(0, D3DPOOL_MANAGED);
    ASSERT_NE(buffer, nullptr);
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
    // A vertex takes 12 bytes of position, 12 of normal and 8 of texture coordinates. The format
    // is D3DFVF_XYZ (2) + D3DFVF_NORMAL (16) + D3DFVF_TEX1 (256) = 274.
    EXPECT_EQ(desc.Size, 3u * 32u);
    EXPECT_EQ(desc.FVF, 274u);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const EntityMeshVertex* v = static_cast<const EntityMeshVertex*>(data);
    EXPECT_VEC3_NEAR(v[0].position, 0.0f, 1.0f, 2.0f, 0.0f);
    EXPECT_VEC3_NEAR(v[1].position, 1.0f, 1.0f, 6.0f, 0.0f);
    EXPECT_VEC3_NEAR(v[2].normal, 0.0f, 0.0f, -1.0f, 0.0f);
    EXPECT_EQ(v[2].u, 1.0f);
    EXPECT_EQ(v[2].v, 0.25f);
    buffer->Unlock();
    buffer->Release();
}

TEST_F(MeshBuffers, IndexBufferHoldsTheIndexList)
{
    EntityMesh mesh(L"indices");
    mesh.addBox(matrix3d(), vec3d(1.0f, 1.0f, 1.0f), false, vec3d());
    IDirect3DIndexBuffer9* buffer = mesh.createIndexBuffer(0, D3DPOOL_MANAGED);
    ASSERT_NE(buffer, nullptr);
    D3DINDEXBUFFER_DESC desc;
    ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
    // 12 triangles x 3 indices x 2 bytes.
    EXPECT_EQ(desc.Size, 72u);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const unsigned short* indices = static_cast<const unsigned short*>(data);
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(indices[i], *mesh.getIndex(i)) << "index " << i;
    buffer->Unlock();
    buffer->Release();
}

TEST_F(MeshBuffers, DrawFromSystemMemoryShowsTheMeshAndCountsItsTriangles)
{
    EntityMesh mesh(L"drawn");
    matrix3d ahead;
    ahead.m43 = 5.0f;
    mesh.addBox(ahead, vec3d(2.0f, 2.0f, 2.0f), false, vec3d());
    // With lighting and culling off, neither lights nor winding decide whether the box is seen.
    // Both states are set back at the end so that they do not carry over on the device.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    beginFrame(0xff000000u);
    D3D::FrameStatistics::startFrame();
    mesh.draw(true, true);
    EXPECT_EQ(D3D::FrameStatistics::triangles, 12);
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    // The mask drops alpha, which the clear colour sets to 0xff. The centre must show the box, the
    // corner only the background.
    EXPECT_NE(pixel(pixels, width / 2, height / 2) & 0xffffffu, 0u);
    EXPECT_EQ(pixel(pixels, 2, 2) & 0xffffffu, 0u);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

TEST_F(MeshBuffers, DrawRefusesIndicesPastTheVertexCount)
{
    EntityMesh mesh(L"broken");
    mesh.addBox(matrix3d(), vec3d(2.0f, 2.0f, 2.0f), false, vec3d());
    // One index past the vertices makes the whole draw fail: the box's own 12 valid triangles are
    // not counted either.
    mesh.addTriangle(0, 1, 5000);
    beginFrame(0xff000000u);
    D3D::FrameStatistics::startFrame();
    mesh.draw(false, false);
    endFrame();
    EXPECT_EQ(D3D::FrameStatistics::triangles, 0);
}
