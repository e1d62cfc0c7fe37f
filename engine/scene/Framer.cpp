// Flat frame rectangles appended to a mesh through MeshInterface.
#include "scene/Framer.h"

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
