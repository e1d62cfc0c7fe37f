// The records inside a decoration package: shader, collision shape, physics, light, mesh
// and function settings, against bytes built here.
#include "PackageFiles.h"

#include "core/StringConvert.h"
#include "decorations/BasePackage.h"
#include "decorations/DecoFunctions.h"
#include "decorations/DecoGeometry.h"
#include "decorations/DecoLight.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPhysics.h"
#include "decorations/DecoShader.h"
#include "nature/TreeBough.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
    // The cast is needed because write() is not const, and it may really change the record: a
    // light's write() recomputes its range. Tests that compare fields after this call see the
    // changed values.
    template<class T>
    std::vector<uint8_t> written(const T& record)
    {
        FileArray out(256);
        EXPECT_TRUE(const_cast<T&>(record).write(out));
        return contentOf(out);
    }
}

// The second shader starts with three fields moved off their defaults, so it can only produce the
// same bytes if read() really overwrites them.
TEST(DecoShader, DefaultRecordIsByteExactAndReadsBack)
{
    DecoManager::Shader shader;
    std::vector<uint8_t> bytes = written(shader);
    EXPECT_EQ(shaderRecord().v, bytes);

    DecoManager::Shader other;
    other.addressMode = 1;
    other.alphaReference = 9;
    other.material.ambient.a = 0.25f;
    FileArray in = viewOf(bytes);
    ASSERT_TRUE(other.read(in));
    EXPECT_EQ(bytes, written(other));
}

// Reading changes just the fields whose tags occur. This record holds tag 1 with the value 1 and
// the end tag 0, so the 77 set beforehand must survive, and culling stays at its default of 1.
TEST(DecoShader, RecordOfOneTagKeepsTheOtherFields)
{
    std::vector<uint8_t> bytes = Bytes().i32(1).i32(1).i32(0).v;
    FileArray in = viewOf(bytes);
    DecoManager::Shader shader;
    shader.reflectionPower = 77;
    ASSERT_TRUE(shader.read(in));
    EXPECT_EQ(1, shader.addressMode);
    EXPECT_EQ(77, shader.reflectionPower);
    EXPECT_EQ(1, shader.backfaceCulling);
}

TEST(DecoShader, TagsThreeAndFiveAreOneByteAndSixIsEnhanceEdges)
{
    DecoManager::Shader shader;
    shader.alphaReference = 0x80;
    shader.reflectionPower = 0xFF;
    shader.enhanceEdges = 1;
    shader.backfaceCulling = 0;
    std::vector<uint8_t> bytes = written(shader);
    // Tag 3 at 4 + 4 + 4 + 68.
    size_t tag3 = 80;
    // Tag 3 takes 4 bytes and its value one, so tag 4 starts at +5 and, with a 4-byte value, ends
    // before +13. Tag 5 at +13 again has a one-byte value at +17, which puts tag 6 at +18 and,
    // after its 4-byte value, tag 7 at +26. Widening either one-byte value to an int would shift
    // everything after it.
    EXPECT_EQ(3, bytes[tag3]);
    EXPECT_EQ(0x80, bytes[tag3 + 4]);
    EXPECT_EQ(5, bytes[tag3 + 13]);
    EXPECT_EQ(0xFF, bytes[tag3 + 17]);
    EXPECT_EQ(6, bytes[tag3 + 18]);
    EXPECT_EQ(1, bytes[tag3 + 22]);
    EXPECT_EQ(7, bytes[tag3 + 26]);
    EXPECT_EQ(0, bytes[tag3 + 30]);
}

// Taking four bytes off removes exactly the closing zero tag. Every field is still there, but the
// result is false, so a caller can tell a cut record from a complete one.
TEST(DecoShader, RecordWithoutEndTagIsReportedCut)
{
    std::vector<uint8_t> bytes = shaderRecord().v;
    bytes.resize(bytes.size() - 4);
    FileArray in = viewOf(bytes);
    DecoManager::Shader shader;
    EXPECT_FALSE(shader.read(in));
}

TEST(DecoGeometry, RecordRoundTripAndUnknownTagsAreBare)
{
    DecoManager::Geometry shape(nullptr);
    EXPECT_EQ(shapeRecord().v, written(shape));

    // An unknown tag is passed over as four bytes with no payload, so the next int is taken as a
    // tag again. The reader sees 99 and moves on, then 2 with the scale, 4 with kind 1, 1 with the
    // offset, and 0 as the end. The tags need not be in ascending order.
    std::vector<uint8_t> bytes =
        Bytes().i32(99).i32(2).vec(2, 1, 0.5f).i32(4).i32(1).i32(1).vec(0.5f, 0, 0).i32(0).v;
    FileArray in = viewOf(bytes);
    DecoManager::Geometry read(nullptr);
    ASSERT_TRUE(read.read(in));
    EXPECT_EQ(1, read.kind);
    EXPECT_FLOAT_EQ(0.5f, read.scale.z);
    EXPECT_FLOAT_EQ(0.5f, read.offset.x);
}

// The starting size and diameter are 1, so the results show the scale factors directly. Kind 0
// scales the size axis by axis, kind 1 scales only the diameter and takes the factor from x (2,
// with the fives ignored), and kind 2 changes neither. Offset and rotation are applied for all
// three kinds.
TEST(DecoGeometry, ScaleActsByKind)
{
    struct Case {
        int kind;
        vec3d scale;
        vec3d size;
        float diameter;
    } cases[] = {
        {0, vec3d(2, 1, 0.5f), vec3d(2, 1, 0.5f), 1.0f},
        {1, vec3d(2, 5, 5), vec3d(1, 1, 1), 2.0f},
        {2, vec3d(3, 3, 3), vec3d(1, 1, 1), 1.0f},
    };
    for (const Case& c : cases) {
        DecoManager::Geometry shape(nullptr);
        shape.scale = c.scale;
        shape.offset = vec3d(1, 2, 3);
        shape.rotation = vec3d(10, 0, 0);
        EntityManager::CollisionBody::GeometryValues v{vec3d(), vec3d(), vec3d(1, 1, 1), 1.0f, 1.0f, 0};
        shape.adjust(c.kind, v);
        EXPECT_FLOAT_EQ(c.size.x, v.size.x) << c.kind;
        EXPECT_FLOAT_EQ(c.size.z, v.size.z) << c.kind;
        EXPECT_FLOAT_EQ(c.diameter, v.diameter) << c.kind;
        EXPECT_FLOAT_EQ(3.0f, v.position.z);
        EXPECT_FLOAT_EQ(10.0f, v.rotation.x);
    }
}

// A shape and its geometry in the body live and die together. A newly added shape becomes the
// selected one; after a deletion the selection moves to the shape that is left, and to null once
// there is none.
TEST(DecoGeometry, DeletingAnAttachedShapeRemovesItsBodyGeometry)
{
    // The body has to outlive the mesh, whose shapes reach into it when they are deleted, hence
    // this order of declaration.
    EntityManager::CollisionBody body;
    DecoManager::Mesh mesh(nullptr, String(L"M"));
    mesh.addGeometry(&body);
    mesh.addGeometry(&body);
    ASSERT_EQ(2, *body.geometries.getCountRef());
    EXPECT_EQ(mesh.getGeometries().getTail()->element, mesh.getSelectedGeometry());
    mesh.deleteSelectedGeometry();
    EXPECT_EQ(1, *body.geometries.getCountRef());
    EXPECT_EQ(mesh.getGeometries().getHead()->element, mesh.getSelectedGeometry());
    mesh.deleteSelectedGeometry();
    EXPECT_EQ(0, *body.geometries.getCountRef());
    EXPECT_EQ(nullptr, mesh.getSelectedGeometry());
}

// With no custom sound set, this fixes the plain layout of the record. The next test covers the
// other form, in which tags 8 and 10 are each followed by a type and a data block.
TEST(DecoPhysics, RecordWithDefaultSoundsLetsTagsStandAlone)
{
    DecoManager::Physics physics(nullptr);
    EXPECT_EQ(physicsRecord().v, written(physics));
}

TEST(DecoPhysics, CustomSoundsCarryTypeAndDataAndReadBack)
{
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 1, 2, 3};
    Bytes record;
    // Tag 1 sets material 3. Tags 7 and 9 carry 0, and tags 8 and 10 then bring the two sounds:
    // type 1 with the seven bytes above, and type 2 with two bytes. Tags 2 to 6 are left out on
    // purpose.
    record.i32(1).i32(3).i32(7).i32(0).i32(8).i32(1).block(wav).i32(9).i32(0).i32(10).i32(2).block({9, 9});
    record.i32(0);
    std::vector<uint8_t> bytes = record.v;
    FileArray in = viewOf(bytes);
    DecoManager::Physics physics(nullptr);
    ASSERT_TRUE(physics.read(in));
    EXPECT_EQ(3, physics.material);
    // Fields without a tag keep their defaults.
    EXPECT_FLOAT_EQ(0.5f, physics.density);
    EXPECT_FLOAT_EQ(0.1f, physics.linearDamping);
    ASSERT_NE(nullptr, physics.getBodySound());
    EXPECT_EQ(1, physics.getBodySound()->type);
    EXPECT_EQ(2, physics.getTerrainSound()->type);
    EXPECT_EQ(wav, contentOf(physics.bodySoundData));

    // Writing fills in what the input left out: tags 2 to 6 appear with their default values, so
    // the output is longer than the record that was read, while the sound data must come through
    // unchanged.
    Bytes expected;
    expected.i32(1).i32(3).i32(2).f32(0.45f).i32(3).f32(0.05f).i32(4).f32(0.1f).i32(5).f32(0.1f);
    expected.i32(6).f32(0.5f).i32(7).i32(0).i32(8).i32(1).block(wav).i32(9).i32(0).i32(10).i32(2).block({9, 9});
    expected.i32(0);
    EXPECT_EQ(expected.v, written(physics));
}

// A block is its length followed by its bytes. This one claims 1000 bytes and has one, so the read
// must fail before a sound is made from it, which the null pointer confirms.
TEST(DecoPhysics, SoundBlockLongerThanTheFileIsRefused)
{
    std::vector<uint8_t> bytes = Bytes().i32(7).i32(0).i32(8).i32(1).i32(1000).u8(1).v;
    FileArray in = viewOf(bytes);
    DecoManager::Physics physics(nullptr);
    EXPECT_FALSE(physics.read(in));
    EXPECT_EQ(nullptr, physics.bodySound);
}

// The range is derived from the intensity each time the record is written, so the 99 set here does
// not reach the file. The default intensity 0.6 gives 13.2, and 0.5 gives 11.5.
TEST(DecoLight, DefaultRecordRewritesTheRangeFromTheIntensity)
{
    DecoManager::Light light(nullptr);
    light.range = 99.0f;
    std::vector<uint8_t> bytes = written(light);
    float range;
    // The offset is tag 1 and its vector (16 bytes), tag 2 and its vector (16), then tag 3 itself
    // (4). The float read here goes into the expected bytes, so a rounding difference in its last
    // digit cannot break the exact comparison.
    memcpy(&range, &bytes[36], 4);
    EXPECT_NEAR(13.2f, range, 1e-5f);
    Bytes expected;
    expected.i32(1).vec(0, 0, 0).i32(2).vec(0, 0, 0).i32(3).f32(range);
    expected.i32(4).u8(235).u8(245).u8(255).u8(255).i32(5).f32(0.6f).i32(6).f32(30).i32(7).i32(0);
    expected.i32(8).str("DefTex").i32(9).i32(256).i32(10).i32(1).i32(11).f32(0).i32(12).i32(1).i32(13).i32(0);
    expected.i32(0);
    EXPECT_EQ(expected.v, bytes);

    light.intensity = 0.5f;
    // The call is made for its side effect on the range; the returned bytes are not needed.
    written(light);
    EXPECT_FLOAT_EQ(11.5f, light.range);
}

TEST(DecoLight, RecordReadsIntoItsFields)
{
    Bytes record;
    // The colour is stored as four single bytes, blue first and alpha last. Tag 10 with 0 makes
    // the light no spot, tag 13 with 1 has it off by default, and the unknown tag 42 stands
    // without a payload just before the end.
    record.i32(4).u8(1).u8(2).u8(3).u8(4).i32(10).i32(0).i32(13).i32(1).i32(42).i32(0);
    std::vector<uint8_t> bytes = record.v;
    FileArray in = viewOf(bytes);
    DecoManager::Light light(nullptr);
    ASSERT_TRUE(light.read(in));
    EXPECT_EQ(1, light.colour.b);
    EXPECT_EQ(4, light.colour.a);
    EXPECT_FALSE(light.isSpot());
    EXPECT_EQ(1, light.offByDefault);
}

// The raw offsets are checked first and the read-back second, because a writer and a reader that
// were wrong in the same way would still agree with each other.
TEST(DecoMesh, RecordRoundTripIsByteExact)
{
    DecoManager::Mesh mesh(nullptr, String(L"Body"));
    matrix3d placement;
    placement.setIdentity();
    mesh.addBox(placement, vec3d(1, 2, 3), false, vec3d());
    mesh.updateBounds();
    mesh.position = vec3d(1, 0, 0);
    mesh.scale = 2.0f;
    mesh.getGeometries().append(new DecoManager::Geometry(nullptr));
    mesh.getGeometries().append(new DecoManager::Geometry(nullptr));
    std::vector<uint8_t> bytes = written(mesh);

    // Kind 1, then the stream: marker, format 274, bounds, 36 indices, 24 vertices of 32 bytes.
    EXPECT_EQ(Bytes().i32(1).i32(1).i32(2).u8(0x0A).i32(274).v, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 17));
    // The 12 bytes are tag 1, the kind and tag 2. Then come the marker, the format and 44 bytes of
    // bounds, so the index and vertex counts start at 61.
    size_t counts = 12 + 1 + 4 + 44;
    EXPECT_EQ(Bytes().i32(36).i32(24).v, std::vector<uint8_t>(bytes.begin() + counts, bytes.begin() + counts + 8));
    // Two counts of 4 bytes and 36 indices of 2 bytes put the vertices at 61 + 8 + 72 = 141. The
    // second vertex starts 32 bytes later, and its x is the first float in it.
    size_t vertices = counts + 8 + 36 * 2;
    float x;
    memcpy(&x, &bytes[vertices + 32], 4);
    EXPECT_FLOAT_EQ(mesh.getVertex(1)->position[0], x);

    FileArray in = viewOf(bytes);
    DecoManager::Mesh read(nullptr, String());
    ASSERT_TRUE(read.read(in));
    // The reader must stop exactly at the end of the record. Inside a package another record may
    // follow directly, and a wrong position here would spoil it.
    EXPECT_EQ(in.size(), in.tell());
    EXPECT_TRUE(stringsEqual(String(L"Body"), read.meshName));
    EXPECT_TRUE(stringsEqual(mesh.getName(), read.getName()));
    ASSERT_EQ(2, *read.getGeometries().getCountRef());
    // The selection is not taken from the file: after a read the first shape is selected and the
    // others are not.
    EXPECT_TRUE(read.getGeometries().getHead()->element->selected);
    EXPECT_FALSE(read.getGeometries().getTail()->element->selected);
    EXPECT_EQ(24, read.backup.vertexCount());
    EXPECT_EQ(bytes, written(read));
}

// The scale multiplies the rotation part of the matrix. At 90 degrees m13 and m31 carry the turn
// and its direction, while m22 lies on the axis of rotation and shows the bare scale of 2.
TEST(DecoMesh, RotationAndScaleMakeTheWorldMatrix)
{
    DecoManager::Mesh mesh(nullptr, String());
    mesh.rotation = vec3d(0, 90, 0);
    mesh.scale = 2.0f;
    mesh.updateTransform();
    matrix3d world;
    mesh.getWorldMatrix(world);
    matrix3d turn;
    turn.setRotationY(90);
    EXPECT_NEAR(turn.m11 * 2, world.m11, 1e-5f);
    EXPECT_NEAR(turn.m13 * 2, world.m13, 1e-5f);
    EXPECT_NEAR(turn.m31 * 2, world.m31, 1e-5f);
    EXPECT_NEAR(2.0f, world.m22, 1e-5f);
}

TEST(DecoMesh, TreeRecordRoundTripKeepsKindZero)
{
    DecoManager::Mesh mesh(nullptr, String(L"Fir"));
    mesh.tree = new Tree(0);
    // The branches are generated with rand(), so a fixed seed gives the same tree on each run.
    srand(31);
    Tree::Bough::genBones(mesh.tree->boughOf(0), mesh.tree->params);
    std::vector<uint8_t> bytes = written(mesh);
    // The kind is 0 where a triangle mesh has 1, and the data after tag 2 is a tree file that
    // starts with its own version text instead of the mesh marker.
    EXPECT_EQ(Bytes().i32(1).i32(0).i32(2).v, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12));
    EXPECT_EQ(std::vector<uint8_t>({'v', '1', '.', '1'}), std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 16));

    FileArray in = viewOf(bytes);
    DecoManager::Mesh read(nullptr, String());
    ASSERT_TRUE(read.read(in));
    EXPECT_EQ(in.size(), in.tell());
    ASSERT_NE(nullptr, read.tree);
    // A tree mesh has no vertices of its own; its shape lives in the tree object, which must
    // therefore supply the local box too.
    EXPECT_EQ(0, read.vertexCount());
    // The local box is the tree's: 20 units of trunk along y.
    bbox3d box;
    read.tree->bounds(box);
    EXPECT_GT(box.getSizeY(), 15.0f);
    EXPECT_NEAR(box.getSizeY(), read.getLocalBox().getSizeY(), 1e-3f);
    EXPECT_EQ(bytes, written(read));
}

TEST(DecoMesh, TreeAndDamagedStreamsAreRefused)
{
    // Builds the smallest stream with n indices and m vertices. All indices are 0 except the last,
    // so a single argument decides whether the stream points past its vertices.
    auto stream = [](int32_t n, int32_t m, uint16_t lastIndex) {
        Bytes s;
        // The five bounds values add up to the same 44 bytes as in a written mesh: three vectors
        // and two floats.
        s.u8(0x0A).i32(274).vec(0, 0, 0).f32(1).f32(1).vec(0, 0, 0).vec(0, 0, 0).i32(n).i32(m);
        for (int i = 0; i < n; ++i)
            s.u16(i == n - 1 ? lastIndex : 0);
        for (int i = 0; i < m * 8; ++i)
            s.f32(0);
        return s;
    };
    // With three vertices the valid indices are 0 to 2, so 3 is one too many, and four indices do
    // not divide into triangles. The fourth record is built valid and changed after the table:
    // byte 65 is the low byte of its vertex count, and 200 vertices would need 6400 bytes where 96
    // follow.
    struct Case {
        const char* what;
        Bytes record;
    } cases[] = {
        {"tree file of an unknown version", Bytes().i32(1).i32(0).i32(2).i32(5).i32(0)},
        {"index past the vertices", Bytes().i32(1).i32(1).i32(2).raw(stream(3, 3, 3)).i32(0)},
        {"indices not whole triangles", Bytes().i32(1).i32(1).i32(2).raw(stream(4, 3, 0)).i32(0)},
        {"vertex count past the bytes", Bytes().i32(1).i32(1).i32(2).raw(stream(3, 3, 0).v).i32(0)},
        {"geometry count past the bytes", Bytes().i32(10).i32(100000).i32(11).i32(0)},
        {"negative geometry count", Bytes().i32(10).i32(-1).i32(0)},
        {"no end tag", Bytes().i32(5).i32(0)},
    };
    // The vertex count past the bytes: claim more vertices than follow.
    cases[3].record.v[12 + 1 + 4 + 44 + 4] = 200;
    for (Case& c : cases) {
        FileArray in = viewOf(c.record.v);
        DecoManager::Mesh mesh(nullptr, String());
        EXPECT_FALSE(mesh.read(in)) << c.what;
    }
}

TEST(DecoFunctions, FreshBlockWritesAllThirtySixTags)
{
    DecoManager::Functions block(nullptr, 0);
    EXPECT_EQ(functionsRecord().v, written(block));
}

TEST(DecoFunctions, ReadKeepsUntaggedFieldsAndPassesUnknownTagsBare)
{
    // Tag 1 turns Resize on, 77 is passed over without a payload, 6 brings the style group and 31
    // turns WebSearch on. LightDimming has no tag here and keeps its default of 1.
    std::vector<uint8_t> bytes = Bytes().i32(1).i32(1).i32(77).i32(6).str("Lamps").i32(31).i32(1).i32(0).v;
    FileArray in = viewOf(bytes);
    DecoManager::Functions block(nullptr, 0);
    ASSERT_TRUE(block.read(in));
    EXPECT_EQ(1, block.Resize);
    EXPECT_EQ(1, block.LightDimming);
    EXPECT_EQ(1, block.WebSearch);
    EXPECT_TRUE(stringsEqual(String(L"Lamps"), block.styleGroup));
}

// The names are joined without a separator in a fixed order, whatever the order in which the flags
// were set. The package digest is built over this text, so changing the order would change the
// digests of packages with several functions enabled.
TEST(DecoFunctions, EnabledNamesFollowTheirOrder)
{
    DecoManager::Functions block(nullptr, 0);
    EXPECT_TRUE(stringsEqual(String(L"LightDimming"), block.getEnabledNames()));
    block.LightDimming = 0;
    block.AutoLiftObjs = 1;
    block.WebSearch = 1;
    block.Pin = 1;
    block.Resize = 1;
    EXPECT_TRUE(stringsEqual(String(L"ResizePinWebSearchAutoLiftObjs"), block.getEnabledNames()));
}

// The longer side is kept at 1 and the other reduced: a ratio of 4 gives x = 1/4, and a ratio of
// 0.5 gives y = 0.5. No component goes above 1.
TEST(DecoFunctions, FitAspect)
{
    struct Case {
        float ratio, x, y;
    } cases[] = {{2.0f, 0.5f, 1.0f}, {0.5f, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f}, {4.0f, 0.25f, 1.0f}};
    for (const Case& c : cases) {
        vec2d v = DecoManager::Functions::BaseFunction::fitAspect(c.ratio);
        EXPECT_FLOAT_EQ(c.x, v.x) << c.ratio;
        EXPECT_FLOAT_EQ(c.y, v.y) << c.ratio;
    }
}

TEST(DecoFunctions, FrameMeshShowsBorderStripsAndAnInsetFront)
{
    ::Mesh<EntityMeshVertex, 274> mesh(String(L"Frame"));
    DecoManager::Functions::BaseFunction::makeFrameMesh(mesh, 64);
    ASSERT_EQ(24, mesh.vertexCount());
    // For a texture of 64 texels t is one texel (0.015625) and p is six (0.09375). The border
    // strips are measured in p, the front face in t.
    const float t = 1.0f / 64, p = 6 * t;
    EXPECT_FLOAT_EQ(1 - p, mesh.getVertex(0)->texCoords[1]);
    EXPECT_FLOAT_EQ(1.0f, mesh.getVertex(1)->texCoords[0]);
    EXPECT_FLOAT_EQ(p, mesh.getVertex(4)->texCoords[1]);
    EXPECT_FLOAT_EQ(p, mesh.getVertex(8)->texCoords[0]);
    EXPECT_FLOAT_EQ(1 - p, mesh.getVertex(14)->texCoords[0]);
    // These four vertices are the front face. Each coordinate must lie one texel inside the
    // texture, at 0.015625 or 0.984375; the order of the corners is left open.
    for (int i = 16; i < 20; ++i)
        for (int c = 0; c < 2; ++c) {
            float uv = mesh.getVertex(i)->texCoords[c];
            EXPECT_TRUE(std::abs(uv - t) < 1e-6f || std::abs(uv - (1 - t)) < 1e-6f) << i << " " << uv;
        }
    MeshTools::freeTriangleTree(mesh);
}

// Three tags are known, and everything else gives 0, including a wrong letter, a wrong separator
// and a version that is merely higher.
TEST(BasePackage, VersionTags)
{
    struct Case {
        const char* tag;
        int code;
    } cases[] = {{"v1.0", 10}, {"v1.1", 11}, {"v1.2", 12}, {"v0.0", 0}, {"v1.3", 0}, {"x1.1", 0}, {"v1-1", 0}, {"v2.1", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.code, BasePackage::parseVersionTag(c.tag)) << c.tag;
    for (int code : {10, 11, 12}) {
        // The tag is four characters with no terminating zero, so it is compared with memcmp and
        // must not be handed to functions that expect a C string.
        char tag[4];
        BasePackage::makeVersionTag(code, tag);
        EXPECT_EQ(code, BasePackage::parseVersionTag(tag));
    }
    char tag[4];
    BasePackage::makeVersionTag(11, tag);
    EXPECT_EQ(0, memcmp(tag, "v1.1", 4));
    BasePackage::makeVersionTag(0, tag);
    EXPECT_EQ(0, memcmp(tag, "v0.0", 4));
}

// A title becomes a file name, so it may not hold separators, a drive colon, wildcards or control
// characters, nor end in a dot or space, which Windows strips. Device names are refused in either
// case and with an extension, as CON and com1.dec show, but only as a whole name: "console" is
// valid.
TEST(BasePackage, TitlesAreOneFileNameComponent)
{
    struct Case {
        const wchar_t* title;
        bool valid;
    } cases[] = {{L"Lamp", true},     {L"My lamp 2", true}, {L"", false},     {L"a\\b", false},
                 {L"..\\up", false},  {L"a/b", false},      {L"c:x", false},  {L"what?", false},
                 {L"dot.", false},    {L"space ", false},   {L"..", false},   {L"CON", false},
                 {L"com1.dec", false}, {L"console", true},   {L"tab\tx", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, BasePackage::isValidTitle(String(c.title))) << String(c.title).toAnsi().data;
}
