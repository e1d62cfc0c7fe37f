/*
 * Tests the triangle tree of a mesh and the operations that work from it: ray tracing, normal
 * smoothing and vertex welding, followed by edits that need no tree. A typical test fills an
 * EntityMesh, calls buildTriangleTree, and then traces from the returned root or lets smoothing
 * and welding use the tree the mesh keeps. The geometry therefore has to be complete before the
 * tree is built. Expected results are worked out by hand or by plain loops over all triangles,
 * such as bruteForceTrace.
 */
#include "MeshTestVertices.h"

#include <gtest/gtest.h>

#include <float.h>
#include <random>

namespace {

// Frees the mesh's triangle tree when the test ends.
class TreeOwner
{
public:
    // Holds a reference, so it must be declared after the mesh: locals are destroyed in reverse
    // order, and the tree is then freed while the mesh still exists.
    explicit TreeOwner(MeshTools& mesh) : mesh(mesh) {}
    // Also runs when a failed ASSERT leaves the test early. The mesh may have no tree by then, as
    // in the test that frees it by hand first.
    ~TreeOwner() { MeshTools::freeTriangleTree(mesh); }

private:
    MeshTools& mesh;
};

// Appends three new vertices, shared with no other triangle, with zero normals. In a mesh built by
// this helper alone, triangle k has its indices at positions 3k to 3k + 2, so a leaf's firstIndex
// tells which call made it: 0 for the first, 3 for the second.
void addTriangle(EntityMesh& mesh, const vec3d& a, const vec3d& b, const vec3d& c)
{
    int v = mesh.vertexCount();
    setVertex(mesh, v, a);
    setVertex(mesh, v + 1, b);
    setVertex(mesh, v + 2, c);
    // setVertex leaves the count alone, so it is raised here; otherwise the next call would start
    // at the same v and overwrite these corners.
    mesh.vertexCount() = v + 3;
    mesh.addTriangle(v, v + 1, v + 2);
}

// A small triangle of the x-y plane centred at (x, y, z): corners turn counter-clockwise seen
// from -z, so its normal (c1 - c0) x (c2 - c0) is -z and rays along +z meet its front with
// winding 1.
void addSmallTriangle(EntityMesh& mesh, float x, float y, float z)
{
    // (x, y) is the centre of the 0.2 by 0.2 box, not the centroid, which lies about 0.033 lower
    // in y. A ray through (x, y) crosses halfway up, where the triangle is 0.1 wide, so it is well
    // inside the edges.
    addTriangle(mesh, vec3d(x - 0.1f, y - 0.1f, z), vec3d(x, y + 0.1f, z), vec3d(x + 0.1f, y - 0.1f, z));
}

// A set triangle pointer marks a leaf. Inner nodes add nothing of their own and a null child
// counts as 0, so the sum is the number of leaves.
int leafCount(const MeshTools::BinaryTiangleTree* node)
{
    if (!node)
        return 0;
    if (node->triangle)
        return 1;
    return leafCount(node->left) + leafCount(node->right);
}

// Every corner of every leaf lies in the box of each node above it.
bool boxesEnclose(const MeshTools::BinaryTiangleTree* node, std::vector<const bbox3d*>& above)
{
    // Null fails the check, so an empty tree and an inner node with one child are both reported as
    // errors.
    if (!node)
        return false;
    // above holds the boxes on the path from the root down to this node, including its own, so a
    // leaf is compared with all of them.
    above.push_back(&node->box);
    bool ok = true;
    if (node->triangle) {
        // The limits are inclusive, because the outermost corners lie exactly on the faces of a
        // tight box.
        for (const bbox3d* box : above)
            for (const vec3d& c : node->triangle->corners)
                ok = ok && c.x >= box->min.x && c.x <= box->max.x && c.y >= box->min.y && c.y <= box->max.y &&
                     c.z >= box->min.z && c.z <= box->max.z;
    } else {
        ok = boxesEnclose(node->left, above) && boxesEnclose(node->right, above);
    }
    // Takes this node's box off again before the sibling is visited. The early end of the && above
    // does not skip this, so the path stays balanced after a failure too.
    above.pop_back();
    return ok;
}

// The triangle test written out directly over all triangles: the index-list position of the
// nearest facing triangle hit with 0 < t < maxT, or -1.
int bruteForceTrace(EntityMesh& mesh, const vec3d& origin, const vec3d& direction, int winding, float& bestT)
{
    int best = -1;
    bestT = FLT_MAX;
    // The division drops an incomplete triple at the end of the index list.
    for (int t = 0; t < mesh.indexCount() / 3; ++t) {
        vec3d c0 = positionOf(mesh, *mesh.getIndex(3 * t));
        vec3d c1 = positionOf(mesh, *mesh.getIndex(3 * t + 1));
        vec3d c2 = positionOf(mesh, *mesh.getIndex(3 * t + 2));
        vec3d e1, e2, p, s, q;
        // Winding 0 swaps the two edges, which reverses the sign of det and so the side that
        // counts as the front.
        vec3d::minus(e1, winding ? c1 : c2, c0);
        vec3d::minus(e2, winding ? c2 : c1, c0);
        vec3d::cross(p, direction, e2);
        // Positive when the ray meets the chosen front side. For the small triangle with direction
        // +z and winding 1, e1 = (0.1, 0.2, 0) and p = (0, 0.2, 0) give 0.04. Zero means the ray
        // is parallel to the plane or the triangle has no area.
        float det = vec3d::dot(e1, p);
        if (det <= 0.0f)
            continue;
        vec3d::minus(s, origin, c0);
        // u and v are left multiplied by det, so they are compared with det instead of 1 and the
        // division waits until a hit is certain. A ray exactly on an edge counts as a hit.
        float u = vec3d::dot(s, p);
        if (u < 0.0f || u > det)
            continue;
        vec3d::cross(q, s, e1);
        float v = vec3d::dot(direction, q);
        if (v < 0.0f || u + v > det)
            continue;
        float hit = vec3d::dot(e2, q) / det;
        // The strict comparison keeps the earlier triangle when two lie at the same distance. The
        // distance is in multiples of the direction's length, since the direction is not
        // normalized.
        if (hit > 0.0f && hit < bestT) {
            bestT = hit;
            best = 3 * t;
        }
    }
    return best;
}

} // namespace

TEST(TriangleTree, OneTriangleIsALeafAndTwoMakeAnInnerRoot)
{
    EntityMesh one(L"one");
    TreeOwner ownOne(one);
    addTriangle(one, vec3d(0.0f, 0.0f, 0.0f), vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 2.0f, 0.0f));
    MeshTools::BinaryTiangleTree* root = MeshTools::buildTriangleTree(one);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(one.getTriangleTree(), root);
    // With a single triangle the root is itself the leaf: it has a triangle and no children.
    ASSERT_NE(root->triangle, nullptr);
    EXPECT_EQ(root->left, nullptr);
    EXPECT_EQ(root->right, nullptr);
    EXPECT_EQ(root->depth, 0);
    const triangle3dex& r = *root->triangle;
    EXPECT_VEC3_NEAR(r.corners[2], 0.0f, 2.0f, 0.0f, 0.0f);
    // The mean of the corners: x = (0 + 1 + 0) / 3 and y = (0 + 0 + 2) / 3.
    EXPECT_VEC3_NEAR(r.centroid, 1.0f / 3.0f, 2.0f / 3.0f, 0.0f, 1e-6f);
    // The edges (1, 0, 0) and (0, 2, 0) have the cross product (0, 0, 2), so a stored normal of
    // length 1 shows that it was normalized.
    EXPECT_VEC3_NEAR(r.normal, 0.0f, 0.0f, 1.0f, 1e-4f);
    EXPECT_EQ(r.firstIndex, 0);
    EXPECT_VEC3_NEAR(root->box.max, 1.0f, 2.0f, 0.0f, 0.0f);
    EXPECT_VEC3_NEAR(root->box.center, 0.5f, 1.0f, 0.0f, 0.0f);

    EntityMesh two(L"two");
    TreeOwner ownTwo(two);
    addSmallTriangle(two, 0.0f, 0.0f, 0.0f);
    addSmallTriangle(two, 5.0f, 0.0f, 0.0f);
    root = MeshTools::buildTriangleTree(two);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->triangle, nullptr);
    EXPECT_EQ(root->depth, 0);
    ASSERT_NE(root->left, nullptr);
    ASSERT_NE(root->right, nullptr);
    ASSERT_NE(root->left->triangle, nullptr);
    ASSERT_NE(root->right->triangle, nullptr);
    // The triangle at x = 5 goes to the right. It was added second, so its indices start at
    // position 3 and its last vertex is 5.
    EXPECT_EQ(root->right->triangle->firstIndex, 3);
    EXPECT_EQ(root->right->triangle->vertices[2], 5);
}

TEST(TriangleTree, SplitsAlongTheLongestAxisByCentroid)
{
    EntityMesh mesh(L"along y");
    TreeOwner own(mesh);
    // The boxes together span 13.2 in y but 0.2 in x, so y is the axis to split. Sorted along it,
    // the triangles come as y = -4, 3, 9, which are index positions 3, 6, 0 and not the order of
    // insertion.
    addSmallTriangle(mesh, 0.0f, 9.0f, 0.0f);
    addSmallTriangle(mesh, 0.0f, -4.0f, 0.0f);
    addSmallTriangle(mesh, 0.0f, 3.0f, 0.0f);
    MeshTools::BinaryTiangleTree* root = MeshTools::buildTriangleTree(mesh);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->left, nullptr);
    ASSERT_NE(root->left->triangle, nullptr);
    // Three triangles divide into one on the left and two on the right; the lowest, at y = -4,
    // stands alone.
    EXPECT_EQ(root->left->triangle->firstIndex, 3);
    const MeshTools::BinaryTiangleTree* right = root->right;
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->depth, 1);
    ASSERT_NE(right->left, nullptr);
    ASSERT_NE(right->right, nullptr);
    EXPECT_EQ(right->left->triangle->firstIndex, 6);
    EXPECT_EQ(right->right->triangle->firstIndex, 0);
    // The right box starts at the lower edge of the triangle at y = 3, which is 3 - 0.1, and no
    // longer includes the one at -4.
    EXPECT_NEAR(right->box.min.y, 2.9f, 1e-5f);
}

TEST(TriangleTree, EveryTriangleIsOneLeafInsideEveryBoxAboveIt)
{
    EntityMesh mesh(L"soup");
    TreeOwner own(mesh);
    // The fixed seed repeats the scene from run to run. How the distribution turns the generator's
    // numbers into floats is up to the standard library, so the checks below rely on no particular
    // position.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f);
    for (int i = 0; i < 333; ++i)
        addSmallTriangle(mesh, place(random), place(random), place(random));
    MeshTools::BinaryTiangleTree* root = MeshTools::buildTriangleTree(mesh);
    // No check for null is needed first: a null root gives 0 leaves here and false from
    // boxesEnclose. As 333 is odd, the root cannot divide its triangles evenly.
    EXPECT_EQ(leafCount(root), 333);
    std::vector<const bbox3d*> above;
    EXPECT_TRUE(boxesEnclose(root, above));
}

TEST(TriangleTree, MeshWithoutTrianglesHasNoTreeAndKeepsTheOld)
{
    EntityMesh mesh(L"none");
    TreeOwner own(mesh);
    EXPECT_EQ(MeshTools::buildTriangleTree(mesh), nullptr);
    addSmallTriangle(mesh, 0.0f, 0.0f, 0.0f);
    MeshTools::BinaryTiangleTree* root = MeshTools::buildTriangleTree(mesh);
    ASSERT_NE(root, nullptr);
    // Two indices make no whole triangle, so the build returns null. The mesh still holds the
    // earlier tree, so a null result does not mean that getTriangleTree is null as well.
    mesh.indexCount() = 2;
    EXPECT_EQ(MeshTools::buildTriangleTree(mesh), nullptr);
    EXPECT_EQ(mesh.getTriangleTree(), root);
    // Freeing also clears the mesh's pointer, and TreeOwner then calls the same function once more
    // on a mesh without a tree.
    MeshTools::freeTriangleTree(mesh);
    EXPECT_EQ(mesh.getTriangleTree(), nullptr);
}

TEST(MeshTrace, WindingDecidesWhichSideIsHit)
{
    EntityMesh mesh(L"one");
    TreeOwner own(mesh);
    addSmallTriangle(mesh, 0.0f, 0.0f, 0.0f);
    MeshTools::BinaryTiangleTree* root = MeshTools::buildTriangleTree(mesh);
    // One ray along z through the middle of the triangle at z = 0; hit is the value trace must
    // return.
    struct Case {
        const char* what;
        float originZ;
        float directionZ;
        int winding;
        int hit;
    };
    // The first four rows pair both sides with both windings. The last two look at the front with
    // winding 1, so they miss only because of the distance: t is -5 in one and 0 in the other, and
    // a hit needs t > 0.
    const Case cases[] = {
        {"front, winding 1", -5.0f, 1.0f, 1, 1},
        {"back, winding 1", 5.0f, -1.0f, 1, 0},
        {"back, winding 0", 5.0f, -1.0f, 0, 1},
        {"front, winding 0", -5.0f, 1.0f, 0, 0},
        {"hit behind the origin", 5.0f, 1.0f, 1, 0},
        {"origin on the triangle", 0.0f, 1.0f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tracer for each row, because a hit lowers maxT and would limit the rows after it.
        MeshTools::MeshTrace trace;
        // The direction comes before the origin. Both are vec3d, so swapped arguments would still
        // compile.
        EXPECT_EQ(trace.trace(matrix3d(), vec3d(0.0f, 0.0f, c.directionZ), vec3d(0.0f, 0.0f, c.originZ), root,
                              c.winding),
                  c.hit);
        EXPECT_EQ(trace.hitTriangle != nullptr, c.hit == 1);
    }
}

TEST(MeshTrace, HitPointsInWorldAndMeshSpace)
{
    EntityMesh mesh(L"placed");
    TreeOwner own(mesh);
    addSmallTriangle(mesh, 0.0f, 0.0f, 0.0f);
    MeshTools::BinaryTiangleTree* root = MeshTools::buildTriangleTree(mesh);
    // The mesh stands at (10, 0, 0), scaled by 2.
    matrix3d world;
    // The diagonal holds the scale and m41 the x translation, so a mesh point p lands at 2p + (10,
    // 0, 0).
    world.m11 = world.m22 = world.m33 = 2.0f;
    world.m41 = 10.0f;
    MeshTools::MeshTrace trace;
    ASSERT_EQ(trace.trace(world, vec3d(0.0f, 0.0f, 1.0f), vec3d(10.0f, 0.0f, -4.0f), root, 1), 1);
    // The ray starts at z = -4 and meets the plane z = 0 after 4 world units. worldHit is the
    // placed point, hit the same point before placement, and maxT stays a world distance: 4,
    // although that is 2 units in mesh space.
    EXPECT_VEC3_NEAR(trace.worldHit, 10.0f, 0.0f, 0.0f, 1e-5f);
    EXPECT_VEC3_NEAR(trace.hit, 0.0f, 0.0f, 0.0f, 1e-5f);
    EXPECT_NEAR(trace.maxT, 4.0f, 1e-5f);
    EXPECT_EQ(trace.hitTriangle, root->triangle);
    // Beside the placed triangle (which spans 9.8..10.2 in x) the ray misses.
    EXPECT_EQ(trace.trace(world, vec3d(0.0f, 0.0f, 1.0f), vec3d(10.3f, 0.0f, -4.0f), root, 1), 0);
}

TEST(MeshTrace, LaterTracesOnlyAcceptNearerHitsUntilReset)
{
    EntityMesh mesh(L"layers");
    TreeOwner own(mesh);
    addSmallTriangle(mesh, 0.0f, 0.0f, 1.0f);
    addSmallTriangle(mesh, 0.0f, 0.0f, 3.0f);
    MeshTools::BinaryTiangleTree* root = MeshTools::buildTriangleTree(mesh);
    // The same tracer serves all the calls below, since its kept maxT is what is being tested.
    MeshTools::MeshTrace trace;
    const vec3d direction(0.0f, 0.0f, 1.0f);
    ASSERT_EQ(trace.trace(matrix3d(), direction, vec3d(0.0f, 0.0f, 0.0f), root, 1), 1);
    // This hit is at distance 1, so maxT is now 1. The next ray starts one unit further back and
    // would meet the same triangle at 2, which is rejected.
    EXPECT_EQ(trace.hitTriangle->firstIndex, 0);
    // From further back the same triangle lies beyond the kept maximum.
    EXPECT_EQ(trace.trace(matrix3d(), direction, vec3d(0.0f, 0.0f, -1.0f), root, 1), 0);
    // Resetting clears the hit triangle and sets a new limit, so the ray that was just rejected is
    // accepted at distance 2.
    trace.reset(FLT_MAX);
    EXPECT_EQ(trace.hitTriangle, nullptr);
    ASSERT_EQ(trace.trace(matrix3d(), direction, vec3d(0.0f, 0.0f, -1.0f), root, 1), 1);
    EXPECT_EQ(trace.hitTriangle->firstIndex, 0);
    EXPECT_NEAR(trace.maxT, 2.0f, 1e-5f);
    // Past the first triangle the second one is hit.
    trace.reset(FLT_MAX);
    // From z = 2 the triangle at z = 1 lies behind the origin and the one at z = 3 is one unit
    // ahead.
    ASSERT_EQ(trace.trace(matrix3d(), direction, vec3d(0.0f, 0.0f, 2.0f), root, 1), 1);
    EXPECT_EQ(trace.hitTriangle->firstIndex, 3);
}

TEST(MeshTrace, NullRootHitsNothing)
{
    MeshTools::MeshTrace trace;
    EXPECT_EQ(trace.trace(matrix3d(), vec3d(0.0f, 0.0f, 1.0f), vec3d(), nullptr, 1), 0);
    // Without a root there is nothing to visit, so a new tracer keeps its null hitTriangle.
    EXPECT_EQ(trace.hitTriangle, nullptr);
}

TEST(MeshTrace, TreeFindsTheSameHitsAsBruteForce)
{
    EntityMesh mesh(L"scene");
    TreeOwner own(mesh);
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> place(-10.0f, 10.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 400; ++i) {
        // The other two corners lie within 3 units of a on each axis, so the triangles are small
        // against the scene of 20 units and overlap at random.
        vec3d a(place(random), place(random), place(random));
        vec3d b(a.x + unit(random) * 3.0f, a.y + unit(random) * 3.0f, a.z + unit(random) * 3.0f);
        vec3d c(a.x + unit(random) * 3.0f, a.y + unit(random) * 3.0f, a.z + unit(random) * 3.0f);
        addTriangle(mesh, a, b, c);
    }
    // Closed shapes with shared vertices and axis-aligned faces.
    matrix3d at;
    at.m41 = 3.0f;
    mesh.addBox(at, vec3d(4.0f, 4.0f, 4.0f), false, vec3d());
    at.m41 = -5.0f;
    mesh.addCylinder(at, 2.0f, 6.0f);
    MeshTools::BinaryTiangleTree* root = MeshTools::buildTriangleTree(mesh);
    ASSERT_NE(root, nullptr);

    int hits = 0;
    for (int r = 0; r < 2000; ++r) {
        // Origins spread over twice the range of the scene, so rays start both inside and outside
        // it.
        vec3d origin(place(random) * 2.0f, place(random) * 2.0f, place(random) * 2.0f);
        // Half the rays aim at a point inside the scene, so that most of them hit.
        vec3d target(place(random), place(random), place(random));
        vec3d direction;
        vec3d::minus(direction, target, origin);
        if (r % 2)
            direction.set(unit(random), unit(random), unit(random));
        // Taken modulo 3 while the aim alternates modulo 2, so both windings meet both kinds of
        // ray within six rounds.
        int winding = r % 3 ? 1 : 0;
        float expectedT;
        // Both traces get the same direction without normalizing it, so their distances are in the
        // same unit and can be compared directly.
        int expected = bruteForceTrace(mesh, origin, direction, winding, expectedT);
        // A tracer kept from an earlier ray would carry that ray's maxT and could miss hits that
        // bruteForceTrace finds.
        MeshTools::MeshTrace trace;
        int result = trace.trace(matrix3d(), direction, origin, root, winding);
        ASSERT_EQ(result, expected >= 0 ? 1 : 0) << "ray " << r;
        if (expected < 0)
            continue;
        ++hits;
        // The tolerance grows with the distance, as the rounding error does.
        ASSERT_NEAR(trace.maxT, expectedT, 1e-4f * expectedT) << "ray " << r;
        ASSERT_EQ(trace.hitTriangle->firstIndex, expected) << "ray " << r;
    }
    // Agreement on misses alone would prove little, so at least a quarter of the rays must have
    // hit something.
    EXPECT_GT(hits, 500);
}

namespace {

// A cube of side 2 around the origin whose faces each have their own four vertices.
void buildCube(EntityMesh& mesh)
{
    mesh.addBox(matrix3d(), vec3d(2.0f, 2.0f, 2.0f), false, vec3d());
}

} // namespace

TEST(MeshSmoothing, NormalsBeyondTheLimitStayApart)
{
    EntityMesh mesh(L"cube");
    TreeOwner own(mesh);
    buildCube(mesh);
    MeshTools::buildTriangleTree(mesh);
    // Neighbouring faces of the cube are perpendicular, which is beyond the limit of 0.5, so
    // smoothing has to leave each vertex with its face's normal.
    MeshTools::smoothNormals(mesh, 0.5f);
    // An untouched cube supplies the expected normals. Comparing by vertex number also shows that
    // smoothing does not reorder vertices.
    EntityMesh fresh(L"fresh");
    buildCube(fresh);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        vec3d n = normalOf(fresh, i);
        EXPECT_VEC3_NEAR(normalOf(mesh, i), n.x, n.y, n.z, 1e-4f);
    }
}

TEST(MeshSmoothing, NoLimitAveragesEveryTriangleAtAPosition)
{
    EntityMesh mesh(L"cube");
    TreeOwner own(mesh);
    buildCube(mesh);
    MeshTools::buildTriangleTree(mesh);
    // With -1 no angle is excluded, so the 24 vertices, four per face, take normals averaged
    // across the faces that meet at their position.
    MeshTools::smoothNormals(mesh, -1.0f);
    for (int i = 0; i < 24; ++i) {
        const vec3d p = positionOf(mesh, i);
        // The face normals of the triangles that touch this corner, summed.
        vec3d sum;
        for (int t = 0; t < 12; ++t) {
            vec3d c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = positionOf(mesh, *mesh.getIndex(3 * t + k));
            // The exact comparison works because the copies of a cube corner on different faces
            // have equal coordinates.
            if (!(vec3d::distance(c[0], p) == 0.0f || vec3d::distance(c[1], p) == 0.0f ||
                  vec3d::distance(c[2], p) == 0.0f))
                continue;
            vec3d e1, e2, n;
            vec3d::minus(e1, c[1], c[0]);
            vec3d::minus(e2, c[2], c[0]);
            vec3d::cross(n, e1, e2);
            n.normalize();
            // Each triangle adds one unit normal whatever its area, so a face that touches the
            // corner with both its triangles counts twice. Face counts of 2, 1 and 1 give the
            // direction (2, 1, 1), which leans away from the true diagonal.
            sum.addAssign(n);
        }
        sum.normalize();
        SCOPED_TRACE(i);
        EXPECT_VEC3_NEAR(normalOf(mesh, i), sum.x, sum.y, sum.z, 1e-3f);
        // Every corner of the cube points outwards along its diagonal-ish direction.
        EXPECT_GT(vec3d::dot(normalOf(mesh, i), p), 0.5f);
    }
}

TEST(MeshSmoothing, WithoutTreeNothingChanges)
{
    EntityMesh mesh(L"cube");
    buildCube(mesh);
    // buildTriangleTree was not called, so smoothing finds no tree, and vertex 0 must keep the
    // exact -y normal that addBox gave it.
    MeshTools::smoothNormals(mesh, -1.0f);
    EXPECT_VEC3_NEAR(normalOf(mesh, 0), 0.0f, -1.0f, 0.0f, 0.0f);
}

namespace {

// A unit quad written as two triangles of three vertices each.
void buildSplitQuad(EntityMesh& mesh, float secondU)
{
    // Vertex 4 repeats vertex 1, and vertex 3 repeats vertex 2 except for its u. With secondU = 1
    // there are four distinct vertices; any other value makes a texture seam with five.
    const vec3d up(0.0f, 1.0f, 0.0f);
    setVertex(mesh, 0, vec3d(0.0f, 0.0f, 0.0f), up, 0.0f, 0.0f);
    setVertex(mesh, 1, vec3d(0.0f, 0.0f, 1.0f), up, 0.0f, 1.0f);
    setVertex(mesh, 2, vec3d(1.0f, 0.0f, 0.0f), up, 1.0f, 0.0f);
    setVertex(mesh, 3, vec3d(1.0f, 0.0f, 0.0f), up, secondU, 0.0f);
    setVertex(mesh, 4, vec3d(0.0f, 0.0f, 1.0f), up, 0.0f, 1.0f);
    setVertex(mesh, 5, vec3d(1.0f, 0.0f, 1.0f), up, 1.0f, 1.0f);
    mesh.vertexCount() = 6;
    mesh.addTriangle(0, 1, 2);
    mesh.addTriangle(3, 4, 5);
}

// Positions of the triangle corners, in index order.
std::vector<float> cornerPositions(EntityMesh& mesh)
{
    // Reads through the index list, so the result describes the triangles whatever numbers their
    // vertices have. Welding may renumber vertices but must leave this list equal.
    std::vector<float> out;
    for (int i = 0; i < mesh.indexCount(); ++i) {
        vec3d p = positionOf(mesh, *mesh.getIndex(i));
        out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
}

} // namespace

TEST(MeshWelding, SharedCornersOfAQuadBecomeOneVertex)
{
    EntityMesh mesh(L"quad");
    TreeOwner own(mesh);
    buildSplitQuad(mesh, 1.0f);
    const std::vector<float> before = cornerPositions(mesh);
    MeshTools::buildTriangleTree(mesh);
    MeshTools::weldVertices(mesh);
    // Of six vertices, 4 merges with 1 and 3 with 2. The six indices remain, now naming vertices
    // below 4.
    EXPECT_EQ(mesh.vertexCount(), 4);
    EXPECT_EQ(mesh.indexCount(), 6);
    EXPECT_EQ(cornerPositions(mesh), before);
    for (int i = 0; i < mesh.indexCount(); ++i)
        EXPECT_LT(*mesh.getIndex(i), 4);

    // The leaves hold vertex numbers, which welding has just changed, so the tree is built anew
    // before the next weld.
    MeshTools::buildTriangleTree(mesh);
    std::vector<int> indices;
    for (int i = 0; i < 6; ++i)
        indices.push_back(*mesh.getIndex(i));
    // Nothing is left to merge, so a second weld must keep both the count and the numbering.
    MeshTools::weldVertices(mesh);
    EXPECT_EQ(mesh.vertexCount(), 4);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(*mesh.getIndex(i), indices[size_t(i)]);
}

TEST(MeshWelding, DifferentTextureCoordinatesStayApartAndUnusedVerticesGo)
{
    EntityMesh mesh(L"seam");
    TreeOwner own(mesh);
    buildSplitQuad(mesh, 0.5f);
    // An unused vertex after the quad.
    setVertex(mesh, 6, vec3d(5.0f, 5.0f, 5.0f));
    mesh.vertexCount() = 7;
    const std::vector<float> before = cornerPositions(mesh);
    MeshTools::buildTriangleTree(mesh);
    MeshTools::weldVertices(mesh);
    // Seven vertices lose the copy of vertex 1 and the unused one. Vertices 2 and 3 share a
    // position but differ in u, 1 against 0.5, and both remain.
    EXPECT_EQ(mesh.vertexCount(), 5);
    EXPECT_EQ(cornerPositions(mesh), before);
    // Index positions 3 and 2 are the two sides of the seam, and each must still lead to its own
    // u.
    EXPECT_EQ(mesh.getVertex(*mesh.getIndex(3))->texCoords[0], 0.5f);
    EXPECT_EQ(mesh.getVertex(*mesh.getIndex(2))->texCoords[0], 1.0f);
}

TEST(MeshWelding, VerticesThatAreNotNumbersKeepTheirTriangles)
{
    EntityMesh mesh(L"nan");
    TreeOwner own(mesh);
    buildSplitQuad(mesh, 1.0f);
    // A NaN compares unequal even to itself, so a weld that looks a vertex up by equality would
    // not find this one again. Its triangle must still end up with a valid index.
    mesh.getVertex(5)->position[0] = std::numeric_limits<float>::quiet_NaN();
    MeshTools::buildTriangleTree(mesh);
    MeshTools::weldVertices(mesh);
    // The three shared corners and the one that is not a number.
    EXPECT_EQ(mesh.vertexCount(), 4);
    for (int i = 0; i < mesh.indexCount(); ++i)
        EXPECT_LT(*mesh.getIndex(i), mesh.vertexCount());
    // The value is compared with itself on purpose: the two sides differ only if it is NaN, so the
    // corner has kept its own vertex.
    EXPECT_NE(positionOf(mesh, *mesh.getIndex(5)).x, positionOf(mesh, *mesh.getIndex(5)).x);
}

TEST(MeshTools, FlipWindingSwapsTheLastTwoCornersOfWholeTriangles)
{
    EntityMesh mesh(L"flip");
    mesh.addTriangle(0, 1, 2);
    mesh.addTriangle(3, 4, 5);
    // Two more indices, too few for a third triangle. Position 8 is then written without addIndex,
    // so it lies past the count, and all three values must stay in place.
    mesh.addIndex(6);
    mesh.addIndex(7);
    *mesh.getIndex(8) = 8;
    MeshTools::flipWinding(mesh);
    std::vector<int> indices;
    for (int i = 0; i < 9; ++i)
        indices.push_back(*mesh.getIndex(i));
    EXPECT_EQ(indices, (std::vector<int>{0, 2, 1, 3, 5, 4, 6, 7, 8}));
}

TEST(MeshTools, NegateNormalsAndCopyTexCoords)
{
    EntityMesh mesh(L"normals");
    setVertex(mesh, 0, vec3d(), vec3d(0.0f, 1.0f, 0.0f), 0.25f, 0.75f);
    setVertex(mesh, 1, vec3d(), vec3d(1.0f, 0.0f, -1.0f), 0.5f, 1.0f);
    mesh.vertexCount() = 2;
    MeshTools::negateNormals(mesh);
    EXPECT_VEC3_NEAR(normalOf(mesh, 0), 0.0f, -1.0f, 0.0f, 0.0f);
    EXPECT_VEC3_NEAR(normalOf(mesh, 1), -1.0f, 0.0f, 1.0f, 0.0f);
    // Returns a new array with one entry per vertex. The caller owns it and releases it with
    // delete[]; a mesh without vertices gives null instead of an empty array.
    vec2d* coords = MeshTools::copyTexCoords(mesh);
    ASSERT_NE(coords, nullptr);
    EXPECT_EQ(coords[0].x, 0.25f);
    EXPECT_EQ(coords[0].y, 0.75f);
    EXPECT_EQ(coords[1].x, 0.5f);
    delete[] coords;
    EntityMesh empty(L"empty");
    EXPECT_EQ(MeshTools::copyTexCoords(empty), nullptr);
}

TEST(MeshTools, TransformMovesPositionsTurnsNormalsAndRefitsBounds)
{
    EntityMesh mesh(L"transform");
    mesh.addBox(matrix3d(), vec3d(2.0f, 2.0f, 2.0f), false, vec3d());
    // Scaled by 3 in x, turned 90 degrees about z, moved by (5, 0, 0).
    matrix3d m;
    // The first three rows are the images of the axes: x goes to (0, 3, 0), y to (-1, 0, 0), z
    // stays. The last row is the move. Vertex 0 therefore lands at (0, -3, 0) + (1, 0, 0) + (0, 0,
    // 1) + (5, 0, 0) = (6, -3, 1).
    m.set(0.0f, 3.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 5.0f, 0.0f, 0.0f, 1.0f);
    MeshTools::transformMesh(mesh, m);
    // Vertex 0 (-1, -1, 1) with normal -y.
    EXPECT_VEC3_NEAR(positionOf(mesh, 0), 6.0f, -3.0f, 1.0f, 1e-5f);
    EXPECT_VEC3_NEAR(normalOf(mesh, 0), 1.0f, 0.0f, 0.0f, 1e-4f);
    // Vertex 12 (+x face) gets a unit normal despite the scale.
    EXPECT_VEC3_NEAR(normalOf(mesh, 12), 0.0f, 1.0f, 0.0f, 1e-4f);
    // The turn puts the tripled x extent on y, giving -3 to 3, and the old y extent on x, giving 5
    // - 1 to 5 + 1.
    EXPECT_VEC3_NEAR(mesh.getBounds()->min, 4.0f, -3.0f, -1.0f, 1e-5f);
    EXPECT_VEC3_NEAR(mesh.getBounds()->max, 6.0f, 3.0f, 1.0f, 1e-5f);
    EXPECT_VEC3_NEAR(mesh.getBounds()->center, 5.0f, 0.0f, 0.0f, 1e-5f);
}
