/*
 * Feeds model files built in memory to the MDL, MD2 and OBJ readers and checks the mesh that
 * results. The small read functions wrap the bytes in a memory file, call the reader with an
 * identity matrix and hand back its result: 1 for a file that was read, 0 for one that was
 * refused. A refused file has to leave the mesh as it was, so those tests load a good file first
 * and look at its vertex count again afterwards. The skin tests at the end also need a graphics
 * device.
 */
#include "ModelFixtures.h"

#include "DeviceFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ModelFixtures;

namespace {

// Takes a pointer to three floats in a row, so it serves vertex data as well as a box corner
// passed as &box.min.x.
#define EXPECT_POINT(p, ex, ey, ez)                                                                                    \
    do {                                                                                                               \
        const float* point_ = (p);                                                                                     \
        EXPECT_NEAR(point_[0], (ex), 1e-5f);                                                                           \
        EXPECT_NEAR(point_[1], (ey), 1e-5f);                                                                           \
        EXPECT_NEAR(point_[2], (ez), 1e-5f);                                                                           \
    } while (0)

// readMDL() and readOBJ() take the file first, readMD2() the mesh; these wrappers give all three
// the same order of arguments.
int readMdl(const std::vector<uint8_t>& bytes, MeshTools& mesh)
{
    return readFrom(bytes, [&](FileInterface& f) { return MeshTools::readMDL(f, mesh, matrix3d()); });
}

int readMd2(const std::vector<uint8_t>& bytes, MeshTools& mesh)
{
    return readFrom(bytes, [&](FileInterface& f) { return MeshTools::readMD2(mesh, f, matrix3d()); });
}

int readObj(const std::string& text, MeshTools& mesh)
{
    return readFrom(bytesOf(text), [&](FileInterface& f) { return MeshTools::readOBJ(f, mesh, matrix3d()); });
}

// Vertex i of a mesh as the file's vertex it must be (OBJ positions are 1-based).
void expectObjCorner(MeshTools& mesh, int i, const vec3d& position, float u, float v)
{
    VertexPointers* p = mesh.getVertex(i);
    EXPECT_POINT(p->position, position.x, position.y, position.z);
    EXPECT_NEAR(p->texCoords[0], u, 1e-6f) << "vertex " << i;
    EXPECT_NEAR(p->texCoords[1], v, 1e-6f) << "vertex " << i;
    // Corners are not shared between triangles, so each index is simply its own position.
    EXPECT_EQ(*mesh.getIndex(i), i);
}

} // namespace

TEST(ModelReaders, TypesComeFromTheExtension)
{
    // Case is ignored and only the part after the last dot counts: the dot in the folder a.b
    // doesn't matter, and model.mdl.gz is judged by gz. No extension, an empty one or an unknown
    // one gives 0.
    const struct {
        const wchar_t* name;
        int type;
    } cases[] = {{L"model.MDL", 1}, {L"model.mdl", 1}, {L"C:\\a.b\\x.Md2", 2}, {L"x.obj", 3}, {L"x.rem", 4},
                 {L"oak.tree", 5},  {L"scene.dae", 6}, {L"model", 0},          {L"model.mdl.gz", 0}, {L"x.", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MeshTools::modelTypeFromName(String(c.name)), c.type) << "case " << (&c - cases);
}

TEST(ModelReaders, ReadModelRunsTheReaderOfTheType)
{
    EntityMesh mesh(L"by type");
    std::vector<uint8_t> obj = bytesOf("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    FileArray file(obj.data(), uint32_t(obj.size()), false);
    // Type 5 has no reader here that fills the mesh, so it stays empty although the bytes are a
    // good OBJ.
    MeshTools::readModel(matrix3d(), mesh, &file, 5);
    EXPECT_EQ(mesh.vertexCount(), 0);
    // A null file has to be accepted without a crash.
    MeshTools::readModel(matrix3d(), mesh, nullptr, 3);
    // The return value is the mesh that was passed in, not a copy.
    EXPECT_EQ(&MeshTools::readModel(matrix3d(), mesh, &file, 3), &mesh);
    EXPECT_EQ(mesh.vertexCount(), 3);
}

TEST(ModelReaders, MdlFramesOfBothVertexSizesGiveTheSameTriangles)
{
    // Frame type 0 stores packed coordinates as bytes and type 2 as 16-bit values; the expected
    // mesh is the same for both.
    for (int32_t frameType : {0, 2}) {
        EntityMesh mesh(L"mdl");
        ASSERT_EQ(readMdl(makeMdl('3', frameType, {}), mesh), 1) << frameType;
        // Two triangles of three corners each; the two file vertices they share are written twice.
        ASSERT_EQ(mesh.vertexCount(), 6);
        ASSERT_EQ(mesh.indexCount(), 6);
        // Packed (x, y, z) becomes (x + 10, 3 z + 30, 2 y + 20): the second and third axes swap.
        EXPECT_POINT(mesh.getVertex(0)->position, 10.0f, 30.0f, 20.0f);
        EXPECT_POINT(mesh.getVertex(1)->position, 11.0f, 30.0f, 20.0f);
        EXPECT_POINT(mesh.getVertex(2)->position, 10.0f, 30.0f, 22.0f);
        EXPECT_POINT(mesh.getVertex(5)->position, 10.0f, 33.0f, 20.0f);
        EXPECT_POINT(mesh.getVertex(1)->normal, 0.0f, -1.0f, 0.0f);
        // Skin vertex 2 is at (16, 8). Without skins in the file, the header's 64 x 32 scales it
        // to (0.25, 0.25).
        EXPECT_NEAR(mesh.getVertex(2)->texCoords[0], 16.0f / 64.0f, 1e-6f);
        EXPECT_NEAR(mesh.getVertex(2)->texCoords[1], 8.0f / 32.0f, 1e-6f);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(*mesh.getIndex(i), i);
        const bbox3d& box = *mesh.getBounds();
        EXPECT_POINT(&box.min.x, 10.0f, 30.0f, 20.0f);
        EXPECT_POINT(&box.max.x, 11.0f, 33.0f, 22.0f);
        // The terms are the squares of the box's half sides 0.5, 1.5 and 1, so the radius is half
        // the diagonal.
        EXPECT_NEAR(box.radius, std::sqrt(0.25f + 2.25f + 1.0f), 1e-5f);
    }
}

TEST(ModelReaders, MdlFilesItCannotReadAreRefusedAndLeaveTheMesh)
{
    std::vector<uint8_t> badIndex = makeMdl('4', 0, {});
    // The first triangle's second vertex index (after the header and four skin vertices).
    badIndex[84 + 16 + 2] = 4;
    std::vector<uint8_t> full = makeMdl('5', 0, {});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"version 6", makeMdl('6', 0, {})},
        {"skin of version 3", makeMdl('3', 0, {{2, 8, 8, 0}})},
        {"skin of type 5", makeMdl('5', 0, {{5, 8, 8, 0}})},
        {"index past the vertices", badIndex},
        {"cut in the frame", std::vector<uint8_t>(full.begin(), full.end() - 1)},
        {"cut in the header", std::vector<uint8_t>(full.begin(), full.begin() + 83)},
    };
    for (const auto& c : cases) {
        EntityMesh mesh(L"kept");
        // One triangle gives 3 vertices. The files below have two triangles and would give 6, so a
        // count of 3 shows that the old mesh was kept.
        ASSERT_EQ(readMdl(makeMdl('5', 0, {}, 1), mesh), 1);
        EXPECT_EQ(readMdl(c.bytes, mesh), 0) << c.name;
        EXPECT_EQ(mesh.vertexCount(), 3) << c.name;
        EXPECT_POINT(mesh.getVertex(1)->position, 11.0f, 30.0f, 20.0f);
    }
}

TEST(ModelReaders, SkinPixelsLoseTheLowestGreenBitAndGainAlpha)
{
    // From 5-6-5 to 1-5-5-5: red and green move down one bit, blue stays and the top bit is set.
    // Pure red 0xF800 becomes 0x7C00, and with alpha 0xFC00.
    const uint16_t cases[][2] = {{0xFFFF, 0xFFFF}, {0x0000, 0x8000}, {0x07E0, 0x83E0}, {0xF800, 0xFC00}, {0x001F, 0x801F}};
    for (const auto& c : cases)
        EXPECT_EQ(MeshTools::skinPixel(c[0]), c[1]) << std::hex << c[0];
}

TEST(ModelReaders, Md2WithThreeFramesEndsInTheThird)
{
    EntityMesh mesh(L"md2");
    // The fixture moves frame f by f along x, so an offset of 2 belongs to the last of the three
    // frames.
    ASSERT_EQ(readMd2(makeMd2(3), mesh), 1);
    ASSERT_EQ(mesh.vertexCount(), 3);
    ASSERT_EQ(mesh.indexCount(), 3);
    // Packed (x, y, z) moved by (2, 0, 0), second and third axes swapped.
    EXPECT_POINT(mesh.getVertex(0)->position, 2.0f, 0.0f, 0.0f);
    EXPECT_POINT(mesh.getVertex(1)->position, 3.0f, 0.0f, 0.0f);
    EXPECT_POINT(mesh.getVertex(2)->position, 2.0f, 0.0f, 1.0f);
    EXPECT_POINT(mesh.getVertex(0)->normal, 0.0f, -1.0f, 0.0f);
    // Skin vertices (32, 0) and (64, 16) on a 64 x 32 skin give u = 32 / 64 and v = 16 / 32.
    EXPECT_NEAR(mesh.getVertex(1)->texCoords[0], 0.5f, 1e-6f);
    EXPECT_NEAR(mesh.getVertex(2)->texCoords[1], 0.5f, 1e-6f);
    const bbox3d& box = *mesh.getBounds();
    EXPECT_POINT(&box.min.x, 2.0f, 0.0f, 0.0f);
    EXPECT_POINT(&box.max.x, 3.0f, 0.0f, 1.0f);
}

TEST(ModelReaders, Md2BeyondThirtyTwoSkinsOrShortIsRefused)
{
    EntityMesh mesh(L"skins");
    // 32 skins are still accepted. This read also leaves the three vertices that the refused files
    // below must not touch.
    EXPECT_EQ(readMd2(makeMd2(1, 32), mesh), 1);
    EXPECT_EQ(readMd2(makeMd2(1, 33), mesh), 0);
    std::vector<uint8_t> cut = makeMd2(2);
    cut.resize(cut.size() - 1);
    EXPECT_EQ(readMd2(cut, mesh), 0);
    std::vector<uint8_t> badIndex = makeMd2(1);
    // Behind the 68-byte header, one 64-byte skin name and 12 bytes of skin vertices, offset 4 is
    // the triangle's third index. With three vertices, 3 is one too many.
    badIndex[68 + 64 + 12 + 4] = 3;
    EXPECT_EQ(readMd2(badIndex, mesh), 0);
    EXPECT_EQ(mesh.vertexCount(), 3);
}

TEST(ModelReaders, ObjQuadIsFannedWithZNegatedAndVFlipped)
{
    EntityMesh mesh(L"quad");
    // The comment line must be skipped, since a face naming position 9 of four would get the file
    // refused. The corners use the forms with all parts, without a texture coordinate and with the
    // position alone.
    ASSERT_EQ(readObj("# a quad, f 9 9 9 in a comment\ng quad\n"
                      "v 1 2 3\nv 2 2 3\nv 2 3 3\nv 1 3 3\nvn 0 0 1\n"
                      "vt 0.25 0.25\nvt 1 0\nf 1/1/1 2/2/1 3//1 4\n",
                      mesh),
              1);
    ASSERT_EQ(mesh.vertexCount(), 6);
    ASSERT_EQ(mesh.indexCount(), 6);
    const vec3d p[4] = {vec3d(1, 2, -3), vec3d(2, 2, -3), vec3d(2, 3, -3), vec3d(1, 3, -3)};
    // Triangles (1, 2, 3) and (1, 3, 4) of the file's numbering.
    expectObjCorner(mesh, 0, p[0], 0.25f, 0.75f);
    expectObjCorner(mesh, 1, p[1], 1.0f, 1.0f);
    expectObjCorner(mesh, 2, p[2], 0.0f, 0.0f);
    expectObjCorner(mesh, 3, p[0], 0.25f, 0.75f);
    expectObjCorner(mesh, 4, p[2], 0.0f, 0.0f);
    expectObjCorner(mesh, 5, p[3], 0.0f, 0.0f);
    EXPECT_POINT(mesh.getVertex(0)->normal, 0.0f, 0.0f, 1.0f);
    const bbox3d& box = *mesh.getBounds();
    EXPECT_POINT(&box.min.x, 1.0f, 2.0f, -3.0f);
    EXPECT_POINT(&box.max.x, 2.0f, 3.0f, -3.0f);
    EXPECT_POINT(&box.center.x, 1.5f, 2.5f, -3.0f);
}

TEST(ModelReaders, ObjFacesOnALastLineOrOfManyCornersAreRead)
{
    // A face of n corners gives n - 2 triangles: twenty corners make 18 * 3 = 54 vertices. Two
    // corners make none, but the file still counts as read.
    const struct {
        const char* name;
        std::string text;
        int vertices;
    } cases[] = {
        {"no vt, last line without line feed", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3", 3},
        {"carriage returns", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", 3},
        {"two corners only", "v 0 0 0\nv 1 0 0\nf 1 2\n", 0},
        {"twenty corners", "", 54},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // An empty text marks the case whose file is generated here.
        if (text.empty()) {
            // The points lie on a parabola, so no three are in one line and no triangle of the fan
            // is flat.
            for (int i = 0; i < 20; ++i)
                text += "v " + std::to_string(i) + " " + std::to_string(i * i) + " 0\n";
            text += "f";
            for (int i = 1; i <= 20; ++i)
                text += " " + std::to_string(i);
            text += "\n";
        }
        EntityMesh mesh(L"obj");
        ASSERT_EQ(readObj(text, mesh), 1) << c.name;
        EXPECT_EQ(mesh.vertexCount(), c.vertices) << c.name;
        for (int i = 0; i < mesh.vertexCount(); ++i) {
            EXPECT_EQ(mesh.getVertex(i)->texCoords[0], 0.0f);
            EXPECT_EQ(mesh.getVertex(i)->texCoords[1], 0.0f);
        }
    }
}

TEST(ModelReaders, ObjFaceNamingAPositionNotGivenIsRefused)
{
    EntityMesh mesh(L"obj");
    ASSERT_EQ(readObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", mesh), 1);
    // Positions count from 1 and must come before the face that names them: the first file gives
    // two of them too late, the second uses 0, and the third a negative number, which is not taken
    // as counting back from the end.
    for (const char* text : {"v 0 0 0\nf 1 2 3\nv 1 0 0\nv 0 1 0\n", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n",
                             "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -1\n"}) {
        EXPECT_EQ(readObj(text, mesh), 0) << text;
        EXPECT_EQ(mesh.vertexCount(), 3);
    }
}

namespace {

// Skins become Direct3D 9 textures, so these cases run on a fixture with a device.
class ModelSkins : public DeviceFixture
{
};

} // namespace

TEST_F(ModelSkins, MdlSkinsGiveOneLevelOrAFullChain)
{
    // A full chain halves the longer side down to 1: 256 takes 9 levels, and 100 takes 7 (100, 50,
    // 25, 12, 6, 3, 1). The type 2 skin of 100 x 60 gets the top level alone, while type 10 gets
    // the chain at the same size.
    const struct {
        MdlSkin skin;
        UINT levels;
    } cases[] = {
        {{2, 100, 60, 0x07E0}, 1},
        {{2, 256, 128, 0x07E0}, 9},
        {{10, 100, 60, 0x07E0}, 7},
    };
    for (const auto& c : cases) {
        EntityMesh mesh(L"skinned");
        // The small white skin comes first, so size and colour show that the last skin's texture
        // is the one the mesh keeps.
        ASSERT_EQ(readMdl(makeMdl('5', 0, {{2, 4, 4, 0xFFFF}, c.skin}), mesh), 1);
        ASSERT_FALSE(mesh.getTexture()->isEmpty());
        IDirect3DTexture9* texture = mesh.getTexture()->getD3DTexture();
        EXPECT_EQ(texture->GetLevelCount(), c.levels) << c.skin.width << " x " << c.skin.height;
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, D3DFMT_A1R5G5B5);
        EXPECT_EQ(desc.Width, c.skin.width);
        D3DLOCKED_RECT rect;
        ASSERT_EQ(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
        // All pixels of the skin have one value, so any in the first row will do, and the row
        // pitch isn't needed. Green 0x07E0 turns into 0x83E0.
        EXPECT_EQ(static_cast<const uint16_t*>(rect.pBits)[3], 0x83E0);
        texture->UnlockRect(0);
        // The last skin's size scales the texture coordinates.
        EXPECT_NEAR(mesh.getVertex(1)->texCoords[0], 8.0f / float(c.skin.width), 1e-6f);
    }
}
