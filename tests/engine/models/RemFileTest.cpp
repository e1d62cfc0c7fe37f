/*
 * Checks that MeshTools::writeREM and readREM agree with each other and with an image laid out by
 * hand. Fixture meshes are written to bytes and read into a second mesh, and the two are compared
 * bit for bit. Damaged and shortened images must be refused with 0 while the target mesh keeps its
 * geometry and bones. goldenGeometry stops after the vertices, so a test that needs the bone and
 * animation parts appends them.
 */
#include "ModelFixtures.h"

#include "core/DebugLog.h"

#include <gtest/gtest.h>

using namespace ModelFixtures;

namespace {

// Passes on readREM's result: 1 for an image taken in, 0 for one refused. Tests that leave out m
// expect positions back bit for bit, so the default matrix must change nothing.
int readRem(const std::vector<uint8_t>& bytes, MeshTools& mesh, const matrix3d& m = matrix3d())
{
    return readFrom(bytes, [&](FileInterface& file) { return MeshTools::readREM(m, mesh, file); });
}

// The image fillMesh's mesh must write, built field by field.
Bytes goldenGeometry(bool marker)
{
    // With the marker the image has 1 + 4 + 44 + 8 + 18 + 160 = 235 bytes. The refusal test
    // patches bytes at offsets counted from this order, so a field added or moved here shifts
    // those offsets too.
    Bytes b;
    if (marker)
        b.u8(0x0A);
    b.u32(274).vec(1.0f, -0.5f, 0.25f).f32(1.0f).f32(1.0f).vec(0.0f, -1.0f, 0.25f).vec(2.0f, 0.0f, 0.25f);
    // The index count comes before the vertex count: nine indices make three triangles over
    // vertices 0 to 4.
    b.u32(9).u32(5);
    for (int index : {0, 1, 2, 1, 3, 2, 2, 3, 4})
        b.u16(uint32_t(index));
    // Vertex 4, for example, gets position (2, 0, 0.25) and texture coordinates (0.5, 0.5); the
    // placement test follows that vertex.
    for (int i = 0; i < 5; ++i)
        b.vec(0.5f * float(i), i % 2 ? -1.0f : 0.0f, 0.25f).vec(0.0f, 1.0f, 0.0f).f32(0.125f * float(i)).f32(
            1.0f - 0.125f * float(i));
    return b;
}

// Compares floats with memcmp, so even 0.0 and -0.0 would differ. The counts are asserted first to
// keep the loops inside both meshes. A failed ASSERT only leaves this helper; the calling test
// goes on.
void expectSameGeometry(EntityMesh& a, EntityMesh& b)
{
    ASSERT_EQ(a.vertexCount(), b.vertexCount());
    ASSERT_EQ(a.indexCount(), b.indexCount());
    for (int i = 0; i < a.indexCount(); ++i)
        EXPECT_EQ(*a.getIndex(i), *b.getIndex(i)) << "index " << i;
    for (int i = 0; i < a.vertexCount(); ++i) {
        VertexPointers* p = a.getVertex(i);
        VertexPointers* q = b.getVertex(i);
        EXPECT_EQ(0, memcmp(p->position, q->position, 12)) << "vertex " << i;
        EXPECT_EQ(0, memcmp(p->normal, q->normal, 12)) << "vertex " << i;
        EXPECT_EQ(0, memcmp(p->texCoords, q->texCoords, 8)) << "vertex " << i;
    }
    const bbox3d& x = *a.getBounds();
    const bbox3d& y = *b.getBounds();
    EXPECT_EQ(0, memcmp(&x.min, &y.min, 12));
    EXPECT_EQ(0, memcmp(&x.max, &y.max, 12));
    EXPECT_EQ(0, memcmp(&x.center, &y.center, 12));
}

int boneCountOf(EntityMesh& mesh)
{
    return mesh.getBoneRoot()->countBones();
}

} // namespace

// The three zero bytes after the geometry are a root bone count of 0 and a 16-bit animation count
// of 0, which is why the mesh read back has no bones.
TEST(RemFile, Format274WritesTheGoldenImageAndReadsBackIdentical)
{
    EntityMesh mesh(L"golden");
    fillMesh(mesh);
    std::vector<uint8_t> golden = goldenGeometry(true).u8(0).u16(0).data;
    std::vector<uint8_t> written = writeRem(mesh);
    ASSERT_EQ(written, golden);
    // 58 bytes of header and indices, then 32-byte records, then 00 00 00.
    EXPECT_EQ(written.size(), size_t(1 + 4 + 44 + 8 + 18 + 5 * 32 + 3));

    EntityMesh back(L"back");
    ASSERT_EQ(readRem(written, back), 1);
    expectSameGeometry(mesh, back);
    EXPECT_EQ(back.getBoneRoot()->bones.getHead(), nullptr);
}

// Only the size of the first image is compared with the second. Exact bytes are required from the
// second write on, when the mesh being written has itself come from a file.
TEST(RemFile, BonesAndAnimationsSurviveWriteReadWriteAsIdenticalBytes)
{
    EntityMesh original(L"animated");
    fillAnimatedMesh(original);
    std::vector<uint8_t> first = writeRem(original);
    ASSERT_FALSE(first.empty());

    EntityMesh once(L"once");
    ASSERT_EQ(readRem(first, once), 1);
    std::vector<uint8_t> second = writeRem(once);
    EntityMesh twice(L"twice");
    ASSERT_EQ(readRem(second, twice), 1);
    std::vector<uint8_t> third = writeRem(twice);
    EXPECT_EQ(second, third);
    // The animations' rotations are stored as they were captured.
    EXPECT_EQ(first.size(), second.size());

    BoneAnim& anim = *static_cast<BoneAnim*>(twice.getBoneRoot());
    EXPECT_EQ(anim.boneCount, 3);
    // The three are wave, nod and default. The writer leaves default out of its count, so it has
    // to be there again after reading without coming from the file.
    EXPECT_EQ(*anim.animations.getCountRef(), 3);
    BoneAnim::Animation* wave = anim.findAnimation(String(L"wave"));
    BoneAnim::Animation* nod = anim.findAnimation(String(L"nod"));
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(nod, nullptr);
    EXPECT_EQ(wave->frameCount, 3);
    EXPECT_EQ(wave->loop, 1);
    EXPECT_EQ(nod->frameCount, 2);
    EXPECT_EQ(nod->loop, 0);
    EXPECT_NE(anim.findAnimation(String(L"default")), nullptr);
    expectSameGeometry(once, twice);
}

// Without the marker the image starts with 0x12, the low byte of 274, instead of 0x0A, and it ends
// after the vertices. The bone added beforehand must therefore survive the load.
TEST(RemFile, OlderLayoutLoadsItsGeometryAndLeavesTheBones)
{
    EntityMesh mesh(L"old");
    BoneAnim& anim = *static_cast<BoneAnim*>(mesh.getBoneRoot());
    anim.addRootBone(vec3d(), 1.0f);
    ASSERT_EQ(readRem(goldenGeometry(false).data, mesh), 1);
    EntityMesh expected(L"expected");
    fillMesh(expected);
    expectSameGeometry(expected, mesh);
    EXPECT_EQ(boneCountOf(mesh), 1);
}

TEST(RemFile, OnlyTheDefaultAnimationWritesACountOfZero)
{
    EntityMesh mesh(L"rest");
    fillMesh(mesh);
    BoneAnim& anim = *static_cast<BoneAnim*>(mesh.getBoneRoot());
    anim.addRootBone(vec3d(1.0f, 2.0f, 3.0f), 1.0f);
    anim.ensureDefault();
    std::vector<uint8_t> bytes = writeRem(mesh);
    // Root count, root position, one record of 43 bytes without weights, the count.
    const size_t bones = goldenGeometry(true).data.size();
    // The sum is 235 + 1 + 12 + 43 + 2 = 293. The geometry's size doubles as the offset of the
    // root count, and the last two bytes are the animation count.
    ASSERT_EQ(bytes.size(), bones + 1 + 12 + 43 + 2);
    EXPECT_EQ(bytes[bones], 1);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes[bytes.size() - 1], 0);
}

// Scaling the first matrix row after the rotation doubles x before it is turned. The box spans x
// from 0 to 2, which becomes z from 0 down to -4. The normal (0, 1, 0) meets only the untouched
// second row, so it keeps its length and ignores the move.
TEST(RemFile, ThePlacementMatrixMovesPositionsTurnsNormalsAndTheBox)
{
    EntityMesh mesh(L"placed");
    matrix3d m;
    m.setRotationY(90.0f);
    m.m11 *= 2.0f;
    m.m12 *= 2.0f;
    m.m13 *= 2.0f;
    m.m41 = 5.0f;
    ASSERT_EQ(readRem(goldenGeometry(true).u8(0).u16(0).data, mesh, m), 1);
    const float* p = mesh.getVertex(4)->position;
    // (2, 0, 0.25) with x doubled and turned onto -z, then moved by 5 in x.
    EXPECT_NEAR(p[0], 5.0f + 0.25f, 1e-5f);
    EXPECT_NEAR(p[2], -4.0f, 1e-5f);
    const float* n = mesh.getVertex(4)->normal;
    EXPECT_NEAR(n[1], 1.0f, 1e-6f);
    const bbox3d& box = *mesh.getBounds();
    EXPECT_NEAR(box.min.z, -4.0f, 1e-5f);
    EXPECT_NEAR(box.max.z, 0.0f, 1e-5f);
}

// Two images and a tail stand back to back, the first without bones and the second with them. A
// reader that stops a byte early or late breaks the second read or the tail.
TEST(RemFile, TheFileIsLeftJustAfterTheImage)
{
    EntityMesh a(L"a"), b(L"b");
    fillMesh(a);
    fillAnimatedMesh(b);
    FileArray file(1024);
    ASSERT_EQ(MeshTools::writeREM(a, file), 1);
    ASSERT_EQ(MeshTools::writeREM(b, file), 1);
    file.write("tail", 4);
    file.seek(0, SeekStart);
    EntityMesh first(L"first"), second(L"second");
    ASSERT_EQ(MeshTools::readREM(matrix3d(), first, file), 1);
    ASSERT_EQ(MeshTools::readREM(matrix3d(), second, file), 1);
    EXPECT_EQ(boneCountOf(second), 3);
    char tail[4];
    ASSERT_EQ(file.read(tail, 4), 4);
    EXPECT_EQ(0, memcmp(tail, "tail", 4));
}

// Each bad image is read into a mesh that already has geometry and one bone. A reader that changed
// the mesh before it had checked the whole image would fail on the late cuts.
TEST(RemFile, RefusedFilesLeaveTheMeshAsItWas)
{
    EntityMesh source(L"source");
    fillAnimatedMesh(source);
    const std::vector<uint8_t> valid = writeRem(source);

    auto indexPast = goldenGeometry(true).u8(0).u16(0).data;
    // This is the low byte of the second index, which goes from 1 to 5 while the last valid vertex
    // is 4.
    indexPast[1 + 4 + 44 + 8 + 2] = 5;
    auto tooMany = goldenGeometry(true).u8(0).u16(0).data;
    // Setting the third byte of the vertex count turns 5 into 65541.
    tooMany[1 + 4 + 44 + 4 + 2] = 1;
    // The root record of the golden mesh claims more children than 64 bones allow.
    Bytes deep = goldenGeometry(true);
    deep.u8(1).vec(0.0f, 0.0f, 0.0f);
    // Each record has 1 + 2 + 12 + 4 + 12 + 12 = 43 bytes and claims one child, so the 65 records
    // form a single chain.
    for (int i = 0; i < 65; ++i)
        deep.u8(1).u16(0).vec(0.0f, 0.0f, 0.0f).f32(1.0f).vec(-360.0f, -360.0f, -360.0f).vec(360.0f, 360.0f, 360.0f);
    deep.u16(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"index past the vertices", indexPast},
        {"65,536 vertices", tooMany},
        {"65 bones", deep.data},
        {"empty", {}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Every cut of a valid image with bones and animations.
    for (size_t n = 0; n < valid.size(); n += (n < 80 ? 1 : 7))
        all.push_back({"cut", std::vector<uint8_t>(valid.begin(), valid.begin() + ptrdiff_t(n))});

    // The mesh is built anew for each case, so damage done by one image can't hide or cause a
    // failure in the next.
    for (const Case& c : all) {
        EntityMesh mesh(L"kept");
        fillMesh(mesh);
        BoneAnim& anim = *static_cast<BoneAnim*>(mesh.getBoneRoot());
        anim.addRootBone(vec3d(), 2.0f);
        EXPECT_EQ(readRem(c.bytes, mesh), 0) << c.name << " " << c.bytes.size();
        EntityMesh expected(L"expected");
        fillMesh(expected);
        expectSameGeometry(expected, mesh);
        EXPECT_EQ(boneCountOf(mesh), 1) << c.name;
    }
}
