/*
 * Tests the box, cylinder and cone that a mesh can append to itself. A table of shapes drives the
 * general checks: counts, bounds, unit normals, winding, and the index offset when a shape follows
 * earlier geometry. Separate tests then pin down single vertices, indices and texture coordinates,
 * so they depend on the order in which each shape writes its vertices. The last one repeats the
 * shapes in other vertex formats.
 */
#include "MeshTestVertices.h"

#include "core/OrientedBox.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A placement turned 30 degrees about y and 20 about x, at (1, -2, 3).
matrix3d turnedPlacement()
{
    matrix3d m;
    // Rotation alone, without scale, so the rows of the matrix stay unit length and can serve as
    // box axes below.
    m.setRotationDegrees(30.0f, 20.0f, 0.0f);
    m.m41 = 1.0f;
    m.m42 = -2.0f;
    m.m43 = 3.0f;
    return m;
}

// One row per shape: build appends it to a mesh under a placement, and the other fields say what
// must come out.
struct ShapeCase {
    const char* name;
    std::function<void(EntityMesh&, const matrix3d&)> build;
    int vertices;
    int indices;
    // Local centre and half extents of the shape's box.
    vec3d center;
    vec3d half;
};

// The box and the cylinder are centred on the origin, while the cone stands on it. A cone of
// height 3 therefore has its box centre at y = 1.5 and a half height of 1.5.
const ShapeCase shapeCases[] = {
    {"box", [](EntityMesh& m, const matrix3d& p) { m.addBox(p, vec3d(2.0f, 4.0f, 6.0f), false, vec3d()); }, 24, 36,
     vec3d(0.0f, 0.0f, 0.0f), vec3d(1.0f, 2.0f, 3.0f)},
    {"cylinder", [](EntityMesh& m, const matrix3d& p) { m.addCylinder(p, 1.5f, 4.0f); }, 50, 144,
     vec3d(0.0f, 0.0f, 0.0f), vec3d(1.5f, 2.0f, 1.5f)},
    {"cone", [](EntityMesh& m, const matrix3d& p) { m.addCone(p, 1.0f, 3.0f); }, 28, 72, vec3d(0.0f, 1.5f, 0.0f),
     vec3d(1.0f, 1.5f, 1.0f)},
};

// Not normalized: the length is twice the triangle's area, which lets the caller recognize
// triangles with hardly any area.
vec3d faceNormal(const vec3d& a, const vec3d& b, const vec3d& c)
{
    vec3d e1, e2, n;
    vec3d::minus(e1, b, a);
    vec3d::minus(e2, c, a);
    vec3d::cross(n, e1, e2);
    return n;
}

} // namespace

TEST(PrimitiveShapes, CountsBoundsAndNormalsOfEveryShape)
{
    const matrix3d placements[2] = {matrix3d(), turnedPlacement()};
    for (const ShapeCase& shape : shapeCases) {
        for (const matrix3d& placement : placements) {
            SCOPED_TRACE(shape.name);
            EntityMesh mesh(L"shape");
            shape.build(mesh, placement);
            ASSERT_EQ(mesh.vertexCount(), shape.vertices);
            ASSERT_EQ(mesh.indexCount(), shape.indices);

            // The bounds are the world box of the placed shape box, and hold every vertex.
            OrientedBox local;
            vec3d::transform(local.center, shape.center, placement);
            // The rows of the placement are the directions of the shape's own axes in the world,
            // in the same order as the half extents.
            local.axis1 = placement.getRow(1);
            local.axis2 = placement.getRow(2);
            local.axis3 = placement.getRow(3);
            local.half1 = shape.half.x;
            local.half2 = shape.half.y;
            local.half3 = shape.half.z;
            bbox3d expected;
            expected.setFromOBB(local);
            const bbox3d& b = *mesh.getBounds();
            EXPECT_VEC3_NEAR(b.min, expected.min.x, expected.min.y, expected.min.z, 1e-4f);
            EXPECT_VEC3_NEAR(b.max, expected.max.x, expected.max.y, expected.max.z, 1e-4f);
            // The vertices need only lie inside. For a turned cylinder or cone the box around the
            // turned shape box can be larger than the box around the vertices.
            for (int i = 0; i < mesh.vertexCount(); ++i) {
                vec3d p = positionOf(mesh, i);
                EXPECT_TRUE(p.x >= b.min.x - 1e-4f && p.x <= b.max.x + 1e-4f && p.y >= b.min.y - 1e-4f &&
                            p.y <= b.max.y + 1e-4f && p.z >= b.min.z - 1e-4f && p.z <= b.max.z + 1e-4f)
                    << "vertex " << i;
                EXPECT_NEAR(normalOf(mesh, i).length(), 1.0f, 1e-3f) << "vertex " << i;
            }

            // Every triangle winds so that its face normal agrees with its corners' normals,
            // and its indices name vertices of the shape.
            for (int t = 0; t < mesh.indexCount() / 3; ++t) {
                int a = *mesh.getIndex(3 * t), c1 = *mesh.getIndex(3 * t + 1), c2 = *mesh.getIndex(3 * t + 2);
                // Checked with ASSERT before the indices are used to read vertices.
                ASSERT_LT(std::max(a, std::max(c1, c2)), shape.vertices);
                vec3d n = faceNormal(positionOf(mesh, a), positionOf(mesh, c1), positionOf(mesh, c2));
                // Without area a triangle has no dependable direction, so its winding is not
                // judged.
                if (n.length() < 1e-5f)
                    continue;
                // A positive dot product puts the corner normal on the same side as the face
                // normal. They need not be parallel, since the sides of a round shape have sloping
                // corner normals.
                for (int k : {a, c1, c2})
                    EXPECT_GT(vec3d::dot(n, normalOf(mesh, k)), 0.0f) << "triangle " << t << " vertex " << k;
            }
        }
    }
}

TEST(PrimitiveShapes, ShapesAppendAfterExistingGeometry)
{
    matrix3d moved;
    moved.m41 = 10.0f;
    for (const ShapeCase& shape : shapeCases) {
        SCOPED_TRACE(shape.name);
        EntityMesh mesh(L"two");
        shape.build(mesh, matrix3d());
        shape.build(mesh, moved);
        ASSERT_EQ(mesh.vertexCount(), 2 * shape.vertices);
        ASSERT_EQ(mesh.indexCount(), 2 * shape.indices);
        for (int i = 0; i < shape.indices; ++i) {
            // Indices are absolute, so the second copy repeats the first one's shifted by the
            // vertices already there: by 24 for the box.
            ASSERT_EQ(*mesh.getIndex(shape.indices + i), *mesh.getIndex(i) + shape.vertices);
        }
        for (int i = 0; i < shape.vertices; ++i)
            EXPECT_NEAR(positionOf(mesh, shape.vertices + i).x, positionOf(mesh, i).x + 10.0f, 1e-4f);
        const bbox3d& b = *mesh.getBounds();
        // The bounds must grow to hold both copies. For the box, min x is -1 from the first and
        // max x is 11 from the second, with the centre at 5.
        EXPECT_NEAR(b.min.x, -shape.half.x, 1e-4f);
        EXPECT_NEAR(b.max.x, 10.0f + shape.half.x, 1e-4f);
        EXPECT_NEAR(b.center.x, 5.0f, 1e-4f);
    }
}

TEST(PrimitiveShapes, BoxCornersAndTextureExtent)
{
    EntityMesh mesh(L"box");
    mesh.addBox(matrix3d(), vec3d(2.0f, 2.0f, 2.0f), false, vec3d());
    EXPECT_VEC3_NEAR(positionOf(mesh, 0), -1.0f, -1.0f, 1.0f, 0.0f);
    EXPECT_EQ(mesh.getVertex(0)->texCoords[0], 1.0f);
    EXPECT_EQ(mesh.getVertex(0)->texCoords[1], 0.0f);
    EXPECT_VEC3_NEAR(normalOf(mesh, 0), 0.0f, -1.0f, 0.0f, 0.0f);
    EXPECT_VEC3_NEAR(normalOf(mesh, 23), 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_VEC3_NEAR(mesh.getBounds()->min, -1.0f, -1.0f, -1.0f, 0.0f);
    EXPECT_VEC3_NEAR(mesh.getBounds()->max, 1.0f, 1.0f, 1.0f, 0.0f);

    EntityMesh scaled(L"scaled");
    // With the flag set, the texture extent is the size times the last argument, per axis: (4, 2,
    // 1) times 0.5.
    scaled.addBox(matrix3d(), vec3d(4.0f, 2.0f, 1.0f), true, vec3d(0.5f, 0.5f, 0.5f));
    // Extent (2, 1, 0.5): vertex 2 takes (tx, tz), vertex 9 (tz, ty).
    EXPECT_EQ(scaled.getVertex(2)->texCoords[0], 2.0f);
    EXPECT_EQ(scaled.getVertex(2)->texCoords[1], 0.5f);
    EXPECT_EQ(scaled.getVertex(9)->texCoords[0], 0.5f);
    EXPECT_EQ(scaled.getVertex(9)->texCoords[1], 1.0f);
}

TEST(PrimitiveShapes, CylinderRingClosesOnItsFirstStep)
{
    EntityMesh mesh(L"cylinder");
    mesh.addCylinder(matrix3d(), 1.0f, 2.0f);
    EXPECT_VEC3_NEAR(positionOf(mesh, 0), 0.0f, -1.0f, 1.0f, 1e-6f);
    EXPECT_VEC3_NEAR(positionOf(mesh, 1), 0.0f, 1.0f, 1.0f, 1e-6f);
    EXPECT_VEC3_NEAR(normalOf(mesh, 0), 0.0f, 0.0f, 1.0f, 1e-6f);
    EXPECT_VEC3_NEAR(normalOf(mesh, 1), 0.0f, 0.0f, 1.0f, 1e-6f);
    // Vertices come in pairs, bottom at y = -1 and top at y = 1. The last pair, 48 and 49, lies on
    // the first again, which closes the ring.
    for (int k : {0, 1}) {
        vec3d first = positionOf(mesh, k);
        EXPECT_VEC3_NEAR(positionOf(mesh, 48 + k), first.x, first.y, first.z, 1e-5f);
    }
}

TEST(PrimitiveShapes, ConeAppendedAfterTenVertices)
{
    EntityMesh mesh(L"cone");
    // Vertex 9 is reached before the count is set to 10, so the mesh holds ten vertices that no
    // triangle uses.
    mesh.getVertex(9);
    mesh.vertexCount() = 10;
    mesh.addCone(matrix3d(), 1.0f, 2.0f);
    // The cone adds 28 vertices to the ten. Its base centre becomes vertex 10 and its apex 11, and
    // the indices below include that offset.
    EXPECT_EQ(mesh.vertexCount(), 38);
    EXPECT_VEC3_NEAR(positionOf(mesh, 10), 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_VEC3_NEAR(positionOf(mesh, 11), 0.0f, 2.0f, 0.0f, 0.0f);
    EXPECT_EQ(*mesh.getIndex(0), 12);
    EXPECT_EQ(*mesh.getIndex(1), 14);
    EXPECT_EQ(*mesh.getIndex(2), 11);
    // First base-cap triangle.
    EXPECT_EQ(*mesh.getIndex(6), 16);
    EXPECT_EQ(*mesh.getIndex(7), 13);
    EXPECT_EQ(*mesh.getIndex(8), 10);

    EntityMesh unit(L"unit cone");
    unit.addCone(matrix3d(), 1.0f, 1.0f);
    // One over the square root of two. With radius and height both 1 the side slopes at 45
    // degrees, so its normal towards +z has equal y and z parts.
    const float s = 0.70710678f;
    EXPECT_VEC3_NEAR(normalOf(unit, 1), 0.0f, s, s, 1e-4f);
    EXPECT_VEC3_NEAR(normalOf(unit, 2), 0.0f, s, s, 1e-4f);
    EXPECT_VEC3_NEAR(normalOf(unit, 3), 0.0f, -1.0f, 0.0f, 0.0f);
}

TEST(PrimitiveShapes, FlatConeHasFiniteNormals)
{
    EntityMesh mesh(L"flat");
    // At height 0 the apex falls onto the base centre and the side has no slope to take a normal
    // from. A NaN length would fail the comparison below, so this also shows that the normals are
    // finite.
    mesh.addCone(matrix3d(), 1.0f, 0.0f);
    for (int i = 0; i < mesh.vertexCount(); ++i) {
        vec3d n = normalOf(mesh, i);
        EXPECT_NEAR(n.length(), 1.0f, 1e-3f) << "vertex " << i;
    }
}

TEST(PrimitiveShapes, ShapesServeFormatsWithoutNormalsOrTextures)
{
    Mesh<vec3d, 2> points(L"points");
    points.addBox(matrix3d(), vec3d(2.0f, 2.0f, 2.0f), false, vec3d());
    points.addCone(matrix3d(), 1.0f, 1.0f);
    // The box gives 24 vertices and 36 indices, the cone 28 and 72. The cone starts at vertex 24,
    // so vertex 25 is its apex at height 1.
    EXPECT_EQ(points.vertexCount(), 52);
    EXPECT_EQ(points.indexCount(), 108);
    EXPECT_VEC3_NEAR(positionOf(points, 7), 1.0f, 1.0f, -1.0f, 0.0f);
    EXPECT_VEC3_NEAR(positionOf(points, 25), 0.0f, 1.0f, 0.0f, 0.0f);

    Mesh<ColoredVertex, 338> colored(L"colored");
    colored.addCylinder(matrix3d(), 1.0f, 1.0f);
    // Sized to the 50 vertices of a cylinder, the same number that is passed to copyVertices.
    ColoredVertex out[50];
    colored.copyVertices(out, 50, true, false);
    EXPECT_EQ(out[0].color, 0u);
    EXPECT_VEC3_NEAR(out[0].normal, 0.0f, 0.0f, 1.0f, 1e-6f);
}
