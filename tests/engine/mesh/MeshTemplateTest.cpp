/*
 * Exercises the mesh template, mostly as EntityMesh: growing arrays, editing indices, bounds,
 * clearing, posing by bones and appending. Tests write vertices through element pointers and then
 * set the count by hand, because reaching an element can grow the array but does not change the
 * count. Results are read back through copyVertices, the skinned array or indicesOf. The bone
 * tests share a fixture with a two-bone tree, and a static hook can be replaced by a counter while
 * a test runs.
 */
#include "MeshTestVertices.h"

#include <gtest/gtest.h>

namespace {

// Calls of the pose beep, counted while a test replaces it.
int beeps = 0;
void countBeep()
{
    ++beeps;
}

// Puts countBeep in place of the static hook for its own lifetime. The destructor restores the
// saved function, so the hook also comes back when a failed ASSERT leaves the test early.
class BeepCounter
{
public:
    BeepCounter() : saved(MeshTools::poseOutOfRange)
    {
        // The count is static, so each new counter has to start it from zero.
        beeps = 0;
        MeshTools::poseOutOfRange = countBeep;
    }
    ~BeepCounter() { MeshTools::poseOutOfRange = saved; }

private:
    void (*saved)();
};

std::vector<int> indicesOf(EntityMesh& mesh)
{
    std::vector<int> out;
    for (int i = 0; i < mesh.indexCount(); ++i)
        out.push_back(*mesh.getIndex(i));
    return out;
}

// A mesh of n vertices at (i, 0, 0) with normal (0, 1, 0) and texture coordinate (i, 0).
void fillLine(EntityMesh& mesh, int n)
{
    for (int i = 0; i < n; ++i)
        setVertex(mesh, i, vec3d(float(i), 0.0f, 0.0f), vec3d(0.0f, 1.0f, 0.0f), float(i), 0.0f);
    mesh.vertexCount() = n;
}

} // namespace

TEST(MeshTemplate, VerticesKeepTheirValuesAndPointersWhenTheArrayGrows)
{
    EntityMesh mesh(L"grow");
    fillLine(mesh, 10);
    // Reaching for element 5000 forces the array to grow; the count stays at 10 and the values
    // must survive the move.
    mesh.getVertex(5000);
    EXPECT_EQ(mesh.vertexCount(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_VEC3_NEAR(positionOf(mesh, i), float(i), 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(mesh.getVertex(i)->texCoords[0], float(i));
    }
    // The pointers of an element moved by the growth point into the new element.
    mesh.getVertex(3)->position[1] = 7.0f;
    EntityMeshVertex out[10];
    // copyVertices reads the stored elements. A pointer still aimed at the old memory would lose
    // the 7, and vertex 4 shows that the write did not hit a neighbour.
    ASSERT_EQ(mesh.copyVertices(out, 10, true, false), 10);
    EXPECT_EQ(out[3].position.y, 7.0f);
    EXPECT_EQ(out[4].position.y, 0.0f);
}

TEST(MeshTemplate, AccessThatCannotGrowGetsAScratchElement)
{
    EntityMesh mesh(L"scratch");
    fillLine(mesh, 3);
    // One index lies below the array, the other is too large to grow to. Both must give a pointer
    // that can be written without harm to the real vertices, so callers need no null check.
    for (int i : {-1, 0x7ffffff0}) {
        VertexPointers* v = mesh.getVertex(i);
        ASSERT_NE(v, nullptr);
        v->position[0] = 99.0f;
        VertexPointers* s = mesh.getSkinnedVertex(i);
        ASSERT_NE(s, nullptr);
        s->normal[0] = 99.0f;
    }
    mesh.addTriangle(0, 1, 2);
    unsigned short* beyond = mesh.getIndex(0x7fffffff);
    ASSERT_NE(beyond, nullptr);
    *beyond = 55;
    // Neither the write past the end nor the earlier ones may show up in the list.
    EXPECT_EQ(indicesOf(mesh), (std::vector<int>{0, 1, 2}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(positionOf(mesh, i).x, float(i));
}

TEST(MeshTemplate, AbsentComponentsCanBeWrittenWithoutTouchingTheVertex)
{
    // The format 66 is D3DFVF_XYZ (2) + D3DFVF_DIFFUSE (64), a vertex without normal or texture
    // coordinates. Their pointers must still be writable, and what is written there must not spill
    // into position or colour.
    Mesh<SkyVertex, 66> sky(L"sky");
    VertexPointers* v = sky.getVertex(0);
    v->position[0] = 1.0f;
    *v->diffuse = 0xff102030u;
    v->normal[0] = 5.0f;
    v->normal[1] = 6.0f;
    v->texCoords[0] = 7.0f;
    sky.vertexCount() = 1;
    SkyVertex out;
    sky.copyVertices(&out, 1, true, false);
    EXPECT_EQ(out.position.x, 1.0f);
    EXPECT_EQ(out.position.y, 0.0f);
    EXPECT_EQ(out.color, 0xff102030u);

    // Format 2 is the position alone, so here the colour is absent as well.
    Mesh<vec3d, 2> points(L"points");
    VertexPointers* p = points.getVertex(0);
    p->position[2] = 3.0f;
    *p->diffuse = 0x12345678u;
    p->texCoords[1] = 4.0f;
    points.vertexCount() = 1;
    vec3d q;
    points.copyVertices(&q, 1, true, false);
    EXPECT_VEC3_NEAR(q, 0.0f, 0.0f, 3.0f, 0.0f);
}

TEST(MeshTemplate, AddIndicesOffsetsAndOptionallyReverses)
{
    const unsigned short values[3] = {0, 1, 2};
    EntityMesh mesh(L"indices");
    // Each value gets the offset added. Reversed, 0, 1, 2 with offset 10 become 12, 11, 10; the
    // next call gives 4, 5, 6. A count of zero and a null array add nothing.
    mesh.addIndices(values, 3, 10, true);
    mesh.addIndices(values, 3, 4, false);
    mesh.addIndices(values, 0, 4, false);
    mesh.addIndices(nullptr, 3, 4, false);
    EXPECT_EQ(indicesOf(mesh), (std::vector<int>{12, 11, 10, 4, 5, 6}));
}

TEST(MeshTemplate, IndexListGrowsPastItsFirstBlock)
{
    EntityMesh mesh(L"many");
    for (int i = 0; i < 700; ++i)
        mesh.addIndex(i);
    mesh.addTriangle(1, 2, 3);
    // 700 single indices and one triangle make 703, so the triangle's last index sits at position
    // 702.
    ASSERT_EQ(mesh.indexCount(), 703);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(*mesh.getIndex(i), i);
    EXPECT_EQ(*mesh.getIndex(702), 3);
}

TEST(MeshTemplate, RemovingIndicesAndTriangles)
{
    struct Case {
        const char* what;
        bool triangle;
        // Counts triangles when triangle is true, otherwise single indices: 1 then stands for
        // positions 3 to 5. A number outside the list must leave it unchanged.
        int at;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"first index", false, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"middle index", false, 4, {0, 1, 2, 3, 5, 6, 7, 8}},
        {"last index", false, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"index past the count", false, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"negative index", false, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"first triangle", true, 0, {3, 4, 5, 6, 7, 8}},
        {"middle triangle", true, 1, {0, 1, 2, 6, 7, 8}},
        {"last triangle", true, 2, {0, 1, 2, 3, 4, 5}},
        {"triangle past the count", true, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"negative triangle", true, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntityMesh mesh(L"remove");
        // Each index equals its own position, 0 to 8, so the expected lists show directly which
        // entries were taken out.
        for (int t = 0; t < 3; ++t)
            mesh.addTriangle(3 * t, 3 * t + 1, 3 * t + 2);
        if (c.triangle)
            mesh.removeTriangle(c.at);
        else
            mesh.removeIndex(c.at);
        EXPECT_EQ(indicesOf(mesh), c.expected);
    }
}

TEST(MeshTemplate, RemovingTheLastTriangleOfAPartialListKeepsTheRest)
{
    EntityMesh mesh(L"partial");
    for (int i = 0; i < 7; ++i)
        mesh.addIndex(i);
    // Seven indices hold two whole triangles and one loose index. Triangle 2 would need positions
    // 6 to 8, so nothing is removed. Triangle 1 takes out positions 3 to 5, and the loose 6 moves
    // down behind the first triangle.
    mesh.removeTriangle(2);
    EXPECT_EQ(mesh.indexCount(), 7);
    mesh.removeTriangle(1);
    EXPECT_EQ(indicesOf(mesh), (std::vector<int>{0, 1, 2, 6}));
}

TEST(MeshTemplate, UpdateBoundsSpansThePositions)
{
    EntityMesh mesh(L"bounds");
    mesh.getBounds()->min.set(-5.0f, -5.0f, -5.0f);
    mesh.getBounds()->max.set(5.0f, 5.0f, 5.0f);
    // With no vertices there is nothing to span, so the box set by hand stays.
    mesh.updateBounds();
    EXPECT_VEC3_NEAR(mesh.getBounds()->min, -5.0f, -5.0f, -5.0f, 0.0f);

    setVertex(mesh, 0, vec3d(1.0f, 2.0f, 3.0f));
    mesh.vertexCount() = 1;
    mesh.updateBounds();
    // The box must start anew from the vertices; if it merely grew from the old one, min would
    // still be -5.
    EXPECT_VEC3_NEAR(mesh.getBounds()->min, 1.0f, 2.0f, 3.0f, 0.0f);
    EXPECT_VEC3_NEAR(mesh.getBounds()->max, 1.0f, 2.0f, 3.0f, 0.0f);
    EXPECT_VEC3_NEAR(mesh.getBounds()->center, 1.0f, 2.0f, 3.0f, 0.0f);

    setVertex(mesh, 1, vec3d(-1.0f, 4.0f, 0.0f));
    setVertex(mesh, 2, vec3d(0.0f, 0.0f, 9.0f));
    // A vertex past the count does not count.
    setVertex(mesh, 3, vec3d(100.0f, 100.0f, 100.0f));
    mesh.vertexCount() = 3;
    // updateBounds recomputes min, max and center but leaves the radius alone. The centre is the
    // middle of the box: for z, (0 + 9) / 2 = 4.5.
    mesh.getBounds()->setRadius(7.0f);
    mesh.updateBounds();
    EXPECT_VEC3_NEAR(mesh.getBounds()->min, -1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_VEC3_NEAR(mesh.getBounds()->max, 1.0f, 4.0f, 9.0f, 0.0f);
    EXPECT_VEC3_NEAR(mesh.getBounds()->center, 0.0f, 2.0f, 4.5f, 0.0f);
    EXPECT_EQ(mesh.getBounds()->radius, 7.0f);
}

TEST(MeshTemplate, CountsSetPastTheArraysAreNeverReadBeyondThem)
{
    EntityMesh mesh(L"overcount");
    fillLine(mesh, 2);
    // The counts can be written freely through their references, so the methods have to limit
    // themselves to the elements that exist.
    mesh.vertexCount() = 100000;
    mesh.addTriangle(0, 1, 0);
    mesh.indexCount() = 100000;
    mesh.updateBounds();
    // The wide tolerance accepts an x from 0 to 510, as the real extent depends on how many
    // elements were allocated.
    EXPECT_VEC3_NEAR(mesh.getBounds()->max, 255.0f, 0.0f, 0.0f, 255.0f);
    std::vector<EntityMeshVertex> out(100000);
    EXPECT_LE(mesh.copyVertices(out.data(), 100000, true, false), 256);
    mesh.removeTriangle(0);
    mesh.removeIndex(0);
    // Removal works on the count as it was set: 100000 - 3 - 1 = 99996.
    EXPECT_EQ(mesh.indexCount(), 99996);
}

TEST(MeshTemplate, ClearKeepsNameSkinnedVerticesAndTree)
{
    EntityMesh mesh(L"keep");
    fillLine(mesh, 3);
    mesh.addTriangle(0, 1, 2);
    mesh.getVertex(2)->position[1] = 1.0f;
    mesh.getSkinnedVertex(1)->position[0] = 42.0f;
    ASSERT_NE(MeshTools::buildTriangleTree(mesh), nullptr);
    mesh.getBoneRoot()->bones.append(new Bone(nullptr, 1.0f));
    // clear resets both counts and empties the list of bones, while the name, the skinned array
    // and the triangle tree stay.
    mesh.clear();
    EXPECT_EQ(mesh.vertexCount(), 0);
    EXPECT_EQ(mesh.indexCount(), 0);
    EXPECT_TRUE(stringsEqual(mesh.getName(), String(L"keep")));
    EXPECT_EQ(mesh.getSkinnedVertex(1)->position[0], 42.0f);
    EXPECT_NE(mesh.getTriangleTree(), nullptr);
    EXPECT_EQ(mesh.getBoneRoot()->bones.getHead(), nullptr);
    EXPECT_EQ(positionOf(mesh, 0).x, 0.0f);
    // The tree outlives clear, so the test has to free it itself.
    MeshTools::freeTriangleTree(mesh);
}

TEST(MeshTemplate, BuildersSeeTheSameMeshThroughEveryPart)
{
    EntityMesh mesh(L"parts");
    // The three references are base parts of the same object. A vertex added through one and a
    // triangle added through another must be visible through the third, so the parts share one set
    // of arrays, counts and bounds.
    Primitive& primitive = mesh;
    Framer& framer = mesh;
    MeshTools& tools = mesh;
    setVertex(framer, 0, vec3d(1.0f, 0.0f, 0.0f));
    framer.vertexCount() = 1;
    primitive.addTriangle(0, 0, 0);
    EXPECT_EQ(tools.vertexCount(), 1);
    EXPECT_EQ(tools.indexCount(), 3);
    EXPECT_EQ(positionOf(tools, 0).x, 1.0f);
    EXPECT_EQ(primitive.getBounds(), framer.getBounds());
    EXPECT_EQ(framer.getFVF(), 274);
}

// Two bones: the root moves its weighted vertices by +10 in x (skin matrix), its child moves
// vertex 2 with its blend matrix (+0 5 0) and vertex 3 with its skin matrix (scaled by 2).
class MeshBonesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fillLine(mesh, 5);
        Bone* root = new Bone(nullptr, 1.0f);
        root->skinMatrix.m41 = 10.0f;
        addWeight(*root, 0, 0);
        addWeight(*root, 1, 0);
        // Vertex 40 lies past the five in the mesh, so each posing in these tests also has to skip
        // a weight without a vertex.
        addWeight(*root, 40, 0);
        Bone* child = new Bone(nullptr, 1.0f);
        child->parent = root;
        child->blendMatrix.m42 = 5.0f;
        child->skinMatrix.m11 = child->skinMatrix.m22 = child->skinMatrix.m33 = 2.0f;
        // The last argument picks the matrix: 1 uses blendMatrix, 0 uses skinMatrix.
        addWeight(*child, 2, 1);
        addWeight(*child, 3, 0);
        root->children.append(child);
        mesh.getBoneRoot()->bones.append(root);
    }
    static void addWeight(Bone& bone, int vertex, int blend)
    {
        // The array and weightCount are separate and have to grow together; the new slot is filled
        // at the old count, which is then raised.
        bone.weights.resize(bone.weightCount + 1);
        Bone::Vertex* w = bone.weights.at(bone.weightCount++);
        w->vertex = uint16_t(vertex);
        w->blend = uint16_t(blend);
    }

    EntityMesh mesh{L"boned"};
};

TEST_F(MeshBonesTest, CopyAllPosesWeightedVerticesAndCopiesTheRest)
{
    // The counter has to be in place before the copy, because the hook is called while the
    // vertices are being posed.
    BeepCounter counter;
    EntityMeshVertex out[5];
    EXPECT_EQ(mesh.copyVertices(out, 5, true, false), 5);
    EXPECT_VEC3_NEAR(out[0].position, 10.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_VEC3_NEAR(out[1].position, 11.0f, 0.0f, 0.0f, 0.0f);
    // The child's vertices do not get the root's +10: each bone applies its own matrix as it
    // stands, not combined with its parent's.
    EXPECT_VEC3_NEAR(out[2].position, 2.0f, 5.0f, 0.0f, 0.0f);
    EXPECT_VEC3_NEAR(out[3].position, 6.0f, 0.0f, 0.0f, 0.0f);
    // The normal is scaled with the matrix and not made unit length again, so (0, 1, 0) becomes
    // (0, 2, 0).
    EXPECT_VEC3_NEAR(out[3].normal, 0.0f, 2.0f, 0.0f, 0.0f);
    EXPECT_EQ(out[3].u, 3.0f);
    EXPECT_VEC3_NEAR(out[4].position, 4.0f, 0.0f, 0.0f, 0.0f);
    // Vertex 1 lands at x = 11.
    EXPECT_EQ(beeps, 1);
    // The source stays unposed.
    EXPECT_EQ(positionOf(mesh, 0).x, 0.0f);
}

TEST_F(MeshBonesTest, WithoutCopyAllOnlyWeightedVerticesAreWritten)
{
    EntityMeshVertex out[5];
    // The -1 marks untouched elements; vertex 4 has no weight and must keep it.
    for (EntityMeshVertex& v : out)
        v.position.set(-1.0f, -1.0f, -1.0f);
    mesh.copyVertices(out, 5, false, false);
    EXPECT_EQ(out[0].position.x, 10.0f);
    EXPECT_EQ(out[3].position.x, 6.0f);
    EXPECT_VEC3_NEAR(out[4].position, -1.0f, -1.0f, -1.0f, 0.0f);
}

TEST_F(MeshBonesTest, ShortOutputGetsOnlyItsOwnVertices)
{
    EntityMeshVertex out[3];
    EntityMeshVertex guard;
    guard.u = 123.0f;
    // out has room for three, but only two are asked for, so the third element shows whether the
    // copy writes too far.
    EXPECT_EQ(mesh.copyVertices(out, 2, true, true), 2);
    EXPECT_EQ(out[1].position.x, 11.0f);
    EXPECT_EQ(out[2].u, 0.0f);
    // The skinned array still gets every weighted vertex.
    EXPECT_EQ(mesh.getSkinnedVertex(3)->position[0], 6.0f);
    EXPECT_EQ(guard.u, 123.0f);
}

TEST_F(MeshBonesTest, ApplyBonesWritesPosedVerticesIntoTheSkinnedArray)
{
    // Vertex 4 belongs to no bone, so applyBones must leave this marker alone.
    mesh.getSkinnedVertex(4)->position[0] = -7.0f;
    mesh.applyBones();
    EXPECT_EQ(mesh.getSkinnedVertex(0)->position[0], 10.0f);
    EXPECT_EQ(mesh.getSkinnedVertex(2)->position[1], 5.0f);
    EXPECT_EQ(mesh.getSkinnedVertex(4)->position[0], -7.0f);
    EXPECT_EQ(positionOf(mesh, 0).x, 0.0f);
}

TEST(MeshTemplate, AVertexOfSeveralBonesEndsWithTheOneHandledLast)
{
    // Walk order: the last root first, so the first root is handled last.
    Mesh<LitVertex, 18> mesh(L"two roots");
    setVertex(mesh, 0, vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
    mesh.vertexCount() = 1;
    // Both bones weight vertex 0. Each one poses the source vertex afresh, so the shifts do not
    // add up to 9: the bone appended first is handled last and leaves y at 3.
    for (float shift : {3.0f, 6.0f}) {
        Bone* bone = new Bone(nullptr, 1.0f);
        bone->skinMatrix.m42 = shift;
        bone->weights.resize(1);
        bone->weights.at(0)->vertex = 0;
        bone->weights.at(0)->blend = 0;
        bone->weightCount = 1;
        mesh.getBoneRoot()->bones.append(bone);
    }
    mesh.applyBones();
    const float* p = mesh.getSkinnedVertex(0)->position;
    EXPECT_EQ(p[1], 3.0f);
    EXPECT_EQ(mesh.getSkinnedVertex(0)->normal[2], 1.0f);
}

TEST(MeshTemplate, BufferCreatorsAnswerNullForAnEmptyMesh)
{
    EntityMesh mesh(L"empty");
    // The mesh has neither vertices nor indices, so there is nothing to size a buffer by, and
    // callers must be ready for null.
    EXPECT_EQ(mesh.createVertexBuffer(D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED), nullptr);
    EXPECT_EQ(mesh.createIndexBuffer(D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED), nullptr);
}

TEST(MeshTemplate, AppendOffsetsIndicesAndMergesBounds)
{
    EntityMesh target(L"target");
    EntityMesh source(L"source");
    fillLine(target, 3);
    target.addTriangle(0, 1, 2);
    target.updateBounds();
    setVertex(source, 0, vec3d(0.0f, -2.0f, 0.0f), vec3d(), 0.5f, 0.25f);
    setVertex(source, 1, vec3d(0.0f, 0.0f, 4.0f));
    source.vertexCount() = 2;
    source.addTriangle(0, 1, 1);
    source.updateBounds();

    EntityMesh::append(target, source);
    EXPECT_EQ(target.vertexCount(), 5);
    // The source's 0, 1, 1 are moved by the target's old count of 3 and become 3, 4, 4.
    EXPECT_EQ(indicesOf(target), (std::vector<int>{0, 1, 2, 3, 4, 4}));
    EXPECT_VEC3_NEAR(positionOf(target, 3), 0.0f, -2.0f, 0.0f, 0.0f);
    EXPECT_EQ(target.getVertex(3)->texCoords[1], 0.25f);
    // The target spans x from 0 to 2, the source y from -2 to 0 and z from 0 to 4; the merged box
    // covers all three ranges.
    EXPECT_VEC3_NEAR(target.getBounds()->min, 0.0f, -2.0f, 0.0f, 0.0f);
    EXPECT_VEC3_NEAR(target.getBounds()->max, 2.0f, 0.0f, 4.0f, 0.0f);
    // The source is unchanged.
    EXPECT_EQ(source.vertexCount(), 2);
    EXPECT_EQ(indicesOf(source), (std::vector<int>{0, 1, 1}));
}

TEST(MeshTemplate, AppendRefusesToPassSixteenBitIndices)
{
    EntityMesh target(L"big");
    EntityMesh source(L"small");
    // Element 65529 is the last of 65530, so the array really backs the count set next.
    target.getVertex(65529);
    target.vertexCount() = 65530;
    fillLine(source, 10);
    source.addTriangle(0, 9, 5);
    // 65530 + 10 vertices would pass the 65536 that 16-bit indices can reach: the source's index 9
    // would become 65539 and wrap to 3. The append is refused as a whole, with neither vertices
    // nor indices added.
    EntityMesh::append(target, source);
    EXPECT_EQ(target.vertexCount(), 65530);
    EXPECT_EQ(target.indexCount(), 0);
}
