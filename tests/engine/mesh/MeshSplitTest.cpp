// Splitting a mesh by a plane: whole triangles on either side, triangles in the plane dropped,
// cut triangles fanned with interpolated texture coordinates and the face normal.
#include "MeshTestVertices.h"

#include "core/Plane.h"

#include <gtest/gtest.h>

namespace {

struct Corner {
    float x, y, z;
    float u, v;
};

// Fills vertices 0 to 2, so the mesh should be empty. The normal (0, 1, 0) deliberately differs
// from the face normal of the triangles cut in the tests, which tells kept corners from newly made
// ones.
void makeTriangle(EntityMesh& mesh, const Corner (&c)[3])
{
    for (int i = 0; i < 3; ++i)
        setVertex(mesh, i, vec3d(c[i].x, c[i].y, c[i].z), vec3d(0, 1, 0), c[i].u, c[i].v);
    mesh.vertexCount() = 3;
    mesh.addTriangle(0, 1, 2);
}

// The plane x = 0 with its normal along +x: greater x is in front, smaller x behind.
plane3d planeX()
{
    plane3d plane;
    plane.setNormalPoint(vec3d(1, 0, 0), vec3d(0, 0, 0));
    return plane;
}

// The vertex of the mesh at the position, -1 when none.
int findVertex(EntityMesh& mesh, const vec3d& p)
{
    for (int i = 0; i < mesh.vertexCount(); ++i)
        if (vec3d::distance(positionOf(mesh, i), p) < 1e-5f)
            return i;
    return -1;
}

} // namespace

TEST(MeshSplit, SortsWholeTrianglesAndCutsTheCrossingOnes)
{
    // In the first cut case the plane crosses two edges; the front gets two corners and two cut
    // points, a quad fanned into 2 triangles, and the back one corner and the same two points. In
    // the last case the corner at the origin lies in the plane and only the edge from (1, 0, 0) to
    // (-1, 2, 0) is crossed, so each side gets one triangle. The touching triangle must stay whole
    // and go to the front.
    const struct {
        const char* name;
        Corner corners[3];
        int frontVertices, frontTriangles, backVertices, backTriangles;
    } cases[] = {
        {"in front", {{1, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {1, 1, 0, 0, 1}}, 3, 1, 0, 0},
        {"behind", {{-1, 0, 0, 0, 0}, {-2, 0, 0, 1, 0}, {-1, 1, 0, 0, 1}}, 0, 0, 3, 1},
        {"in the plane", {{0, 0, 0, 0, 0}, {0, 1, 0, 1, 0}, {0, 0, 1, 0, 1}}, 0, 0, 0, 0},
        {"touching in front", {{0, 0, 0, 0, 0}, {0.0005f, 1, 0, 1, 0}, {1, 0, 1, 0, 1}}, 3, 1, 0, 0},
        {"cut, two corners in front", {{-1, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 2, 0, 1, 1}}, 4, 2, 3, 1},
        {"cut through a corner", {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {-1, 2, 0, 0, 1}}, 3, 1, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EntityMesh source(L"source"), front(L"front"), back(L"back");
        makeTriangle(source, c.corners);
        EntityMesh::splitByPlane(&front, &back, source, planeX());
        EXPECT_EQ(c.frontVertices, front.vertexCount());
        EXPECT_EQ(3 * c.frontTriangles, front.indexCount());
        EXPECT_EQ(c.backVertices, back.vertexCount());
        EXPECT_EQ(3 * c.backTriangles, back.indexCount());
        // Corners that count as lying in the plane may be slightly on the other side, so the limit
        // is the plane's tolerance and not zero.
        for (int i = 0; i < front.vertexCount(); ++i)
            EXPECT_GE(positionOf(front, i).x, -kPlaneTolerance);
        for (int i = 0; i < back.vertexCount(); ++i)
            EXPECT_LE(positionOf(back, i).x, kPlaneTolerance);
    }
}

TEST(MeshSplit, CutCornersTakeInterpolatedTextureAndTheFaceNormal)
{
    EntityMesh source(L"source"), front(L"front"), back(L"back");
    makeTriangle(source, {{-1, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 2, 0, 1, 1}});
    EntityMesh::splitByPlane(&front, &back, source, planeX());
    // Edge 0-1 is cut at (0, 0, 0), edge 2-0 at (0, 1, 0); both sides get both points.
    for (EntityMesh* side : {&front, &back}) {
        const int a = findVertex(*side, vec3d(0, 0, 0));
        const int b = findVertex(*side, vec3d(0, 1, 0));
        // findVertex answers -1 for a missing point, which must not reach getVertex as an index.
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        // Both edges run from x = -1 to x = 1 and are cut halfway. Edge 0-1 goes from (0, 0) to
        // (1, 0) in texture space, giving (0.5, 0); edge 2-0 goes from (1, 1) to (0, 0), giving
        // (0.5, 0.5).
        EXPECT_FLOAT_EQ(0.5f, side->getVertex(a)->texCoords[0]);
        EXPECT_FLOAT_EQ(0.0f, side->getVertex(a)->texCoords[1]);
        EXPECT_FLOAT_EQ(0.5f, side->getVertex(b)->texCoords[0]);
        EXPECT_FLOAT_EQ(0.5f, side->getVertex(b)->texCoords[1]);
        // normalize((c0 - c1) x (c0 - c2)) = (0, 0, 1); the original corners keep (0, 1, 0).
        EXPECT_NEAR(1.0f, normalOf(*side, a).z, 1e-6f);
        EXPECT_NEAR(1.0f, normalOf(*side, b).z, 1e-6f);
    }
    const int kept = findVertex(back, vec3d(-1, 0, 0));
    ASSERT_GE(kept, 0);
    EXPECT_NEAR(1.0f, normalOf(back, kept).y, 1e-6f);
}

TEST(MeshSplit, AppendsAfterWhatTheTargetsHoldAndAcceptsAMissingSide)
{
    EntityMesh source(L"source"), front(L"front");
    makeTriangle(source, {{-1, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 2, 0, 1, 1}});
    makeTriangle(front, {{5, 0, 0, 0, 0}, {6, 0, 0, 0, 0}, {5, 1, 0, 0, 0}});
    // The null back target simply drops the part behind the plane.
    EntityMesh::splitByPlane(&front, nullptr, source, planeX());
    // The front held 3 vertices and 3 indices; the cut adds a quad of 4 vertices and 6 indices.
    // Each new index must be at least 3, or it would point into the triangle that was there
    // before.
    ASSERT_EQ(7, front.vertexCount());
    ASSERT_EQ(9, front.indexCount());
    for (int i = 3; i < 9; ++i)
        EXPECT_GE(*front.getIndex(i), 3);
}
