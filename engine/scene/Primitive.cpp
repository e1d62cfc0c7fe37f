// Box, cylinder and cone appended to a mesh through MeshInterface.
#include "scene/Primitive.h"

#include "core/Matrix.h"
#include "core/OrientedBox.h"

#include <math.h>

namespace {

void writeVec3(float* p, const vec3d& v)
{
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

// a + b s1 + c s2 + d s3.
vec3d combine(const vec3d& a, const vec3d& b, float s1, const vec3d& c, float s2, const vec3d& d, float s3)
{
    return vec3d(a.x + b.x * s1 + c.x * s2 + d.x * s3, a.y + b.y * s1 + c.y * s2 + d.y * s3,
                 a.z + b.z * s1 + c.z * s2 + d.z * s3);
}

} // namespace

// Grows the mesh bounds by the axis-aligned box around a shape's oriented box. The centre is
// passed separately from the placement because a cone's middle is not at its placement's origin.
void Primitive::mergeShapeBounds(const matrix3d& placement, const vec3d& center, const vec3d& half)
{
    OrientedBox shape;
    shape.center = center;
    shape.axis1 = placement.getRow(1);
    shape.axis2 = placement.getRow(2);
    shape.axis3 = placement.getRow(3);
    shape.half1 = half.x;
    shape.half2 = half.y;
    shape.half3 = half.z;
    bbox3d box;
    box.setFromOBB(shape);
    getBounds()->merge(box);
}

// Appends a box centred on the placement's origin, with four vertices per face because the three
// faces meeting at a corner need different normals and texture coordinates. As in the other
// shapes, indices count from 0 within the shape and v0 is handed to addIndices as their base. The
// vertex count is raised only after the vertices and indices are written, so getVertex is asked
// for slots beyond the current count.
void Primitive::addBox(const matrix3d& placement, const vec3d& size, bool scaleTexture, const vec3d& textureScale)
{
    // Corner signs along X, Y, Z, the face normal (0 -Y, 1 +Y, 2 -X, 3 +X, 4 -Z, 5 +Z) and the
    // texture coordinate as extents: 0 none, 1 tx, 2 ty, 3 tz.
    static const signed char corners[24][3] = {
        {-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {-1, 1, 1}, {1, 1, 1}, {-1, 1, -1}, {1, 1, -1},
        {-1, -1, 1}, {-1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}, {1, -1, 1}, {1, -1, -1}, {1, 1, 1}, {1, 1, -1},
        {-1, -1, -1}, {-1, 1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, -1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, 1}};
    // Each pair selects the two texture coordinates from extent: {1, 3} gives (tx, tz).
    static const unsigned char texture[24][2] = {
        {1, 0}, {0, 0}, {1, 3}, {0, 3}, {0, 0}, {1, 0}, {0, 3}, {1, 3}, {0, 2}, {3, 2}, {0, 0}, {3, 0},
        {3, 2}, {0, 2}, {3, 0}, {0, 0}, {0, 2}, {0, 0}, {1, 2}, {1, 0}, {1, 2}, {1, 0}, {0, 2}, {0, 0}};
    // Two triangles per face, wound so that the cross product of the first two edges, (b - a) x (c
    // - a), points out of the box. A changed order would turn a face around.
    static const unsigned short triangles[36] = {0,  2,  1,  1,  2,  3,  4,  5,  6,  6,  5,  7,
                                                 8,  10, 9,  9,  10, 11, 12, 13, 14, 14, 13, 15,
                                                 16, 17, 18, 18, 17, 19, 20, 22, 21, 21, 22, 23};

    const int v0 = vertexCount();
    const vec3d x = placement.getRow(1);
    const vec3d y = placement.getRow(2);
    const vec3d z = placement.getRow(3);
    const vec3d p = placement.getRow(4);
    const vec3d half(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
    // Without scaling, each face spans 0 to 1. With it, the span follows the size: a size.x of 4
    // and a textureScale.x of 0.5 give 0 to 2.
    const float extent[4] = {0.0f, scaleTexture ? size.x * textureScale.x : 1.0f,
                             scaleTexture ? size.y * textureScale.y : 1.0f,
                             scaleTexture ? size.z * textureScale.z : 1.0f};
    vec3d normals[6];
    vec3d::negated(normals[0], y);
    normals[1] = y;
    vec3d::negated(normals[2], x);
    normals[3] = x;
    vec3d::negated(normals[4], z);
    normals[5] = z;

    reserveIndices(indexCount() + 36);
    for (int i = 0; i < 24; ++i) {
        VertexPointers* v = getVertex(v0 + i);
        writeVec3(v->position, combine(p, x, corners[i][0] * half.x, y, corners[i][1] * half.y, z,
                                       corners[i][2] * half.z));
        // Four consecutive vertices share a face, so vertex 13 takes normals[3], the +X side.
        writeVec3(v->normal, normals[i / 4]);
        v->texCoords[0] = extent[texture[i][0]];
        v->texCoords[1] = extent[texture[i][1]];
    }
    addIndices(triangles, 36, v0, false);
    vertexCount() = v0 + 24;
    mergeShapeBounds(placement, p, half);
}

// Appends only the side wall, without caps, centred on the placement's origin with its axis along
// row 2. It has 25 columns of a lower and an upper vertex, 50 in all, and 24 quads with 144
// indices. Texture coordinates are not written.
void Primitive::addCylinder(const matrix3d& placement, float radius, float height)
{
    const int v0 = vertexCount();
    const vec3d x = placement.getRow(1);
    const vec3d y = placement.getRow(2);
    const vec3d z = placement.getRow(3);
    const vec3d p = placement.getRow(4);
    const vec3d bottom = combine(p, y, -height * 0.5f, x, 0.0f, z, 0.0f);
    const vec3d top = combine(p, y, height * 0.5f, x, 0.0f, z, 0.0f);

    reserveIndices(indexCount() + 144);
    // The 25th column repeats the first one's place, so the last quad can use the next column like
    // the others without wrapping round.
    for (int i = 0; i <= 24; ++i) {
        // The step is a twenty-fourth of a full turn, 15 degrees in radians.
        float a = i * 0.2617994f;
        float s = sinf(a);
        float c = cosf(a);
        vec3d normal(s, 0.0f, c);
        // The wall runs parallel to the axis, so both ends of a column share one horizontal
        // normal, turned into the placement's orientation.
        normal.rotateBy(placement);
        VertexPointers* lower = getVertex(v0 + 2 * i);
        writeVec3(lower->position, combine(bottom, x, s * radius, z, c * radius, y, 0.0f));
        writeVec3(lower->normal, normal);
        VertexPointers* upper = getVertex(v0 + 2 * i + 1);
        writeVec3(upper->position, combine(top, x, s * radius, z, c * radius, y, 0.0f));
        writeVec3(upper->normal, normal);
    }
    for (int i = 0; i < 24; ++i) {
        // Even numbers are lower vertices, odd ones upper. The last quad has d = 46 and uses 46 to
        // 49, the end of the 50 vertices.
        const unsigned short d = static_cast<unsigned short>(2 * i);
        const unsigned short quad[6] = {d, static_cast<unsigned short>(d + 2), static_cast<unsigned short>(d + 1),
                                        static_cast<unsigned short>(d + 1), static_cast<unsigned short>(d + 2),
                                        static_cast<unsigned short>(d + 3)};
        addIndices(quad, 6, v0, false);
    }
    vertexCount() = v0 + 50;
    mergeShapeBounds(placement, p, vec3d(radius, height * 0.5f, radius));
}

// Appends a cone whose base centre, not its middle, sits at the placement's origin; the apex lies
// height along row 2. Vertex 0 is the base centre, followed by nine steps of three vertices, 28 in
// all. The ninth step repeats the first one's place to close the ring.
void Primitive::addCone(const matrix3d& placement, float radius, float height)
{
    const int v0 = vertexCount();
    const vec3d x = placement.getRow(1);
    const vec3d y = placement.getRow(2);
    const vec3d z = placement.getRow(3);
    const vec3d p = placement.getRow(4);
    vec3d down;
    vec3d::negated(down, y);
    const vec3d apex = combine(p, y, height, x, 0.0f, z, 0.0f);

    reserveIndices(indexCount() + 72);
    VertexPointers* base = getVertex(v0);
    writeVec3(base->position, p);
    writeVec3(base->normal, down);
    for (int i = 0; i <= 8; ++i) {
        float a = i * 0.7853982f;
        float s = sinf(a);
        float c = cosf(a);
        const vec3d rim = combine(p, x, s * radius, z, c * radius, y, 0.0f);
        // A flat cone (height 0) has its side normals along y.
        vec3d normal = height != 0.0f ? vec3d(s, radius / height, c) : vec3d(0.0f, 1.0f, 0.0f);
        // The y part radius / height makes the normal perpendicular to the slanted side: radius 1
        // and height 2 give (s, 0.5, c) before normalizing, whose dot product with the edge (-s,
        // 2, -c) is 0.
        normal.normalize();
        normal.rotateBy(placement);
        // Each step stores the apex, the rim with the side normal and the rim again with the
        // downward normal. Sharing the rim vertex would smooth the edge between side and base.
        const int e = v0 + 1 + 3 * i;
        VertexPointers* v = getVertex(e);
        writeVec3(v->position, apex);
        writeVec3(v->normal, normal);
        v = getVertex(e + 1);
        writeVec3(v->position, rim);
        writeVec3(v->normal, normal);
        v = getVertex(e + 2);
        writeVec3(v->position, rim);
        writeVec3(v->normal, down);
    }
    for (int i = 0; i < 8; ++i) {
        const unsigned short e = static_cast<unsigned short>(1 + 3 * i);
        // The first two triangles form a side quad whose upper corners both lie at the apex, so
        // only the second covers an area. The third belongs to the base and ends at the shared
        // centre, vertex 0. For i = 7, e is 22 and e + 5 is 27, the last vertex.
        const unsigned short faces[9] = {static_cast<unsigned short>(e + 1), static_cast<unsigned short>(e + 3), e,
                                         static_cast<unsigned short>(e + 1), static_cast<unsigned short>(e + 4),
                                         static_cast<unsigned short>(e + 3), static_cast<unsigned short>(e + 5),
                                         static_cast<unsigned short>(e + 2), 0};
        addIndices(faces, 9, v0, false);
    }
    vertexCount() = v0 + 28;
    // The bounds are centred half the height above the base, unlike the box and cylinder, which
    // use the origin itself.
    mergeShapeBounds(placement, combine(p, y, height * 0.5f, x, 0.0f, z, 0.0f),
                     vec3d(radius, height * 0.5f, radius));
}
