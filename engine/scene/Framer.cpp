// Flat frame rectangles appended to a mesh through MeshInterface.
#include "scene/Framer.h"

#include <math.h>

// Builds flat rectangles in the plane of up and normal x up, appended behind what the mesh already
// holds. Both methods take vertexCount() as their base, write through getVertex from there and
// raise the count after the vertices are written. The side axis is a plain cross product, so
// normal and up must be perpendicular unit vectors for size to hold.
void Framer::addFrame(const vec3d& centre, const vec3d& normal, const vec3d& up, const vec2d& size)
{
    static const float corners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
    static const float texture[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    static const unsigned short triangles[6] = {0, 1, 2, 2, 1, 3};

    vec3d side;
    vec3d::cross(side, normal, up);
    const int v0 = vertexCount();
    for (int i = 0; i < 4; ++i) {
        VertexPointers* v = getVertex(v0 + i);
        const float s = corners[i][0] * size.x * 0.5f;
        const float u = corners[i][1] * size.y * 0.5f;
        v->position[0] = centre.x + side.x * s + up.x * u;
        v->position[1] = centre.y + side.y * s + up.y * u;
        v->position[2] = centre.z + side.z * s + up.z * u;
        v->normal[0] = normal.x;
        v->normal[1] = normal.y;
        v->normal[2] = normal.z;
        v->texCoords[0] = texture[i][0];
        v->texCoords[1] = texture[i][1];
    }
    addIndices(triangles, 6, v0, false);
    vertexCount() = v0 + 4;
}

Framer& Framer::addRoundedRectangle(const vec3d& centre, const vec3d& normal, const vec3d& up, const vec2d& size,
                                    float corner, int points, bool indices, bool shared)
{
    const float halfWidth = size.x * 0.5f;
    const float halfHeight = size.y * 0.5f;
    // With size 1 by 0.2, a corner of 0.4 gives radius 0.2, cut to 0.1, and the short sides become
    // half circles.
    float radius = corner * 0.5f;
    const float limit = halfWidth < halfHeight ? halfWidth : halfHeight;
    if (radius > limit)
        radius = limit;
    if (radius <= 0.0f || points < 0)
        points = 0;
    const bool rounded = radius > 0.0f;
    // Clockwise in (side, up) as addFrame's first triangle: top right, bottom right, bottom
    // left, top left; each corner's arc runs from its start angle down by 90 degrees.
    static const float signs[4][2] = {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}};
    static const float startAngles[4] = {90.0f, 0.0f, -90.0f, -180.0f};
    // Both arc ends are written besides the extra points: points 1 gives 3 positions a corner and
    // 12 in the outline.
    const int perCorner = rounded ? points + 2 : 1;
    const int outline = 4 * perCorner;
    const int copies = shared ? 1 : 2;

    vec3d side;
    vec3d::cross(side, normal, up);
    const int v0 = vertexCount();
    int written = 0;
    for (int c = 0; c < 4; ++c) {
        const float cs = signs[c][0] * (halfWidth - radius);
        const float cu = signs[c][1] * (halfHeight - radius);
        for (int k = 0; k < perCorner; ++k) {
            float s = signs[c][0] * halfWidth;
            float u = signs[c][1] * halfHeight;
            if (rounded) {
                // With points 1 the top right corner visits 90, 45 and 0 degrees, from the top
                // edge to the right one. points is at least 0 by now, so the divisor cannot be
                // zero.
                const float degrees = startAngles[c] - 90.0f * float(k) / float(points + 1);
                const float radians = degrees * 3.14159265f / 180.0f;
                s = cs + radius * cosf(radians);
                u = cu + radius * sinf(radians);
            }
            for (int copy = 0; copy < copies; ++copy) {
                VertexPointers* v = getVertex(v0 + written);
                v->position[0] = centre.x + side.x * s + up.x * u;
                v->position[1] = centre.y + side.y * s + up.y * u;
                v->position[2] = centre.z + side.z * s + up.z * u;
                v->normal[0] = normal.x;
                v->normal[1] = normal.y;
                v->normal[2] = normal.z;
                v->texCoords[0] = size.x != 0.0f ? (s + halfWidth) / size.x : 0.0f;
                v->texCoords[1] = size.y != 0.0f ? (halfHeight - u) / size.y : 0.0f;
                ++written;
            }
        }
    }
    vertexCount() = v0 + written;
    // The outline is convex, so a fan from its first vertex covers it: 12 positions give 10
    // triangles. Stepping by copies passes over the duplicates; with two copies the first triangle
    // is v0, v0 + 2, v0 + 4.
    if (indices)
        for (int i = 1; i + 1 < outline; ++i)
            addTriangle(v0, v0 + i * copies, v0 + (i + 1) * copies);
    return *this;
}
