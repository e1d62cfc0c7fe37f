// A second builder view of a mesh, with the same operations as MeshInterface, and the flat
// rectangles of frames.
#pragma once

#include "scene/MeshInterface.h"

class Framer : public MeshInterface
{
public:
    // Appends a rectangle of size (width along side = normal x up, height along up) around
    // centre: corners -side+up, +side+up, -side-up, +side-up with texture coordinates (0,0),
    // (1,0), (0,1), (1,1), all with the normal, and the indices 0, 1, 2, 2, 1, 3 from its
    // first vertex. Nothing when the vertex array cannot grow.
    void addFrame(const vec3d& centre, const vec3d& normal, const vec3d& up, const vec2d& size);
    // Appends a flat rectangle of the same size and side axis whose corners are rounded with
    // radius corner / 2 (at most half the shorter edge) by points extra points each, at
    // j / (points + 1) x 90 degrees; corner 0 gives the four plain corners. Texture
    // coordinates map the extent to 0..1 as addFrame's do; every vertex has the normal. With
    // indices, a fan of triangles (wound as addFrame's) over the outline. Without shared,
    // every vertex is written twice and only the first copies are indexed. Returns the mesh.
    Framer& addRoundedRectangle(const vec3d& centre, const vec3d& normal, const vec3d& up, const vec2d& size,
                                float corner, int points, bool indices, bool shared);
};
