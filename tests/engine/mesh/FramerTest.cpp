// Rounded rectangles of the framer: outline, arcs, texture mapping, winding and the
// unshared vertex layout, checked against the plain frame where they must agree.
#include "MeshTestVertices.h"

#include "scene/Framer.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

const vec3d noteNormal(0.0f, 0.0f, -1.0f);
const vec3d noteUp(0.0f, -1.0f, 0.0f);

// Twice the signed area of the triangle's projection on the plane of normal: positive when
// it turns as addFrame's triangles do.
float turn(EntityMesh& mesh, int t, const vec3d& normal)
{
    const vec3d a = positionOf(mesh, *mesh.getIndex(3 * t));
    const vec3d b = positionOf(mesh, *mesh.getIndex(3 * t + 1));
    const vec3d c = positionOf(mesh, *mesh.getIndex(3 * t + 2));
    vec3d ab(b.x - a.x, b.y - a.y, b.z - a.z), ac(c.x - a.x, c.y - a.y, c.z - a.z), n;
    vec3d::cross(n, ab, ac);
    return n.x * normal.x + n.y * normal.y + n.z * normal.z;
}

float areaOf(EntityMesh& mesh, const vec3d& normal)
{
    float total = 0.0f;
    for (int t = 0; t < mesh.indexCount() / 3; ++t)
        total += fabsf(turn(mesh, t, normal)) * 0.5f;
    return total;
}

} // namespace

TEST(Framer, SquareCornersGiveThePlainFrame)
{
    EntityMesh plain(L"plain"), rounded(L"rounded");
    static_cast<Framer&>(plain).addFrame(vec3d(1.0f, 2.0f, 3.0f), noteNormal, noteUp, vec2d(4.0f, 2.0f));
    static_cast<Framer&>(rounded).addRoundedRectangle(vec3d(1.0f, 2.0f, 3.0f), noteNormal, noteUp,
                                                      vec2d(4.0f, 2.0f), 0.0f, 3, true, true);
    ASSERT_EQ(4, rounded.vertexCount());
    ASSERT_EQ(6, rounded.indexCount());
    // The same four corners with the same texture coordinates, in outline order.
    for (int i = 0; i < 4; ++i) {
        const vec3d p = positionOf(rounded, i);
        bool found = false;
        for (int j = 0; j < 4; ++j) {
            const vec3d q = positionOf(plain, j);
            if (fabsf(p.x - q.x) < 1e-5f && fabsf(p.y - q.y) < 1e-5f && fabsf(p.z - q.z) < 1e-5f) {
                found = true;
                EXPECT_FLOAT_EQ(plain.getVertex(j)->texCoords[0], rounded.getVertex(i)->texCoords[0]) << i;
                EXPECT_FLOAT_EQ(plain.getVertex(j)->texCoords[1], rounded.getVertex(i)->texCoords[1]) << i;
            }
        }
        EXPECT_TRUE(found) << "corner " << i;
    }
    for (int t = 0; t < 2; ++t)
        EXPECT_GT(turn(rounded, t, noteNormal) * turn(plain, 0, noteNormal), 0.0f) << "triangle " << t;
    EXPECT_NEAR(8.0f, areaOf(rounded, noteNormal), 1e-4f);
}

TEST(Framer, NoteOutlineHasRoundedCorners)
{
    // The note: 2 x 2, corner parameter 0.1 (radius 0.05), three points per corner.
    EntityMesh mesh(L"note");
    static_cast<Framer&>(mesh).addRoundedRectangle(vec3d(), noteNormal, noteUp, vec2d(2.0f, 2.0f), 0.1f, 3, true,
                                                   true);
    const int outline = 4 * (3 + 2);
    ASSERT_EQ(outline, mesh.vertexCount());
    ASSERT_EQ(3 * (outline - 2), mesh.indexCount());
    const float r = 0.05f;
    for (int i = 0; i < outline; ++i) {
        const vec3d p = positionOf(mesh, i);
        EXPECT_FLOAT_EQ(0.0f, p.z) << i;
        EXPECT_VEC3_NEAR(normalOf(mesh, i), 0.0f, 0.0f, -1.0f, 0.0f);
        // On the arc around its corner's centre, inside the square.
        const float cx = p.x > 0.0f ? 1.0f - r : -1.0f + r;
        const float cy = p.y > 0.0f ? 1.0f - r : -1.0f + r;
        EXPECT_NEAR(r, hypotf(p.x - cx, p.y - cy), 1e-5f) << i;
        EXPECT_LE(fabsf(p.x), 1.0f + 1e-6f);
        EXPECT_LE(fabsf(p.y), 1.0f + 1e-6f);
        // The texture spans the square: u along normal x up (here -x), v against up (here +y).
        EXPECT_NEAR((1.0f - p.x) / 2.0f, mesh.getVertex(i)->texCoords[0], 1e-5f) << i;
        EXPECT_NEAR((1.0f + p.y) / 2.0f, mesh.getVertex(i)->texCoords[1], 1e-5f) << i;
    }
    // The middle arc point of a corner lies at 45 degrees.
    const vec3d middle = positionOf(mesh, 2);
    EXPECT_NEAR(fabsf(middle.x) - (1.0f - r), fabsf(middle.y) - (1.0f - r), 1e-5f);
    // A fan over a convex outline: every triangle turns the same way; the area is the
    // square's less what each corner cuts off: the corner square (1 - pi / 4) r^2 and the
    // circle's segments outside the four chords of the arc.
    EntityMesh plain(L"plain");
    static_cast<Framer&>(plain).addFrame(vec3d(), noteNormal, noteUp, vec2d(2.0f, 2.0f));
    for (int t = 0; t < mesh.indexCount() / 3; ++t)
        EXPECT_GT(turn(mesh, t, noteNormal) * turn(plain, 0, noteNormal), 0.0f) << "triangle " << t;
    const float arc = 2.0f * sinf(3.14159265f / 8.0f);
    const float expected = 4.0f - 4.0f * (1.0f - arc) * r * r;
    EXPECT_NEAR(expected, areaOf(mesh, noteNormal), 1e-5f);
}

TEST(Framer, UnsharedVerticesAreWrittenTwiceAndIndexedOnce)
{
    EntityMesh shared(L"shared"), unshared(L"unshared");
    static_cast<Framer&>(shared).addRoundedRectangle(vec3d(), noteNormal, noteUp, vec2d(2.0f, 1.0f), 0.4f, 2, true,
                                                     true);
    // Appended after a vertex already in the mesh: indices count from the first new one.
    setVertex(unshared, 0, vec3d(9.0f, 9.0f, 9.0f));
    unshared.vertexCount() = 1;
    static_cast<Framer&>(unshared).addRoundedRectangle(vec3d(), noteNormal, noteUp, vec2d(2.0f, 1.0f), 0.4f, 2, true,
                                                       false);
    ASSERT_EQ(1 + 2 * shared.vertexCount(), unshared.vertexCount());
    ASSERT_EQ(shared.indexCount(), unshared.indexCount());
    for (int i = 0; i < shared.vertexCount(); ++i)
        for (int copy = 0; copy < 2; ++copy) {
            const vec3d a = positionOf(shared, i), b = positionOf(unshared, 1 + 2 * i + copy);
            EXPECT_VEC3_NEAR(b, a.x, a.y, a.z, 0.0f);
        }
    for (int i = 0; i < shared.indexCount(); ++i)
        EXPECT_EQ(1 + 2 * *shared.getIndex(i), *unshared.getIndex(i)) << i;
}

TEST(Framer, WithoutIndicesOnlyVerticesAreAdded)
{
    EntityMesh mesh(L"bare");
    static_cast<Framer&>(mesh).addRoundedRectangle(vec3d(), noteNormal, noteUp, vec2d(2.0f, 2.0f), 0.1f, 3, false,
                                                   true);
    EXPECT_EQ(20, mesh.vertexCount());
    EXPECT_EQ(0, mesh.indexCount());
}
