// Simple solids appended to a mesh through MeshInterface only, so they serve every vertex type:
// a textured box, an open cylinder and a closed cone. A placement's rows 1-3 are the shape's
// axes, row 4 its position. Each shape is written after the vertices and indices the mesh has,
// both counts are raised at the end, and its box is merged into the mesh's bounds.
#pragma once

#include "scene/MeshInterface.h"

struct matrix3d;
struct vec3d;

class Primitive : public MeshInterface
{
public:
    // 24 vertices (four per face, face normals) and 36 indices. Texture coordinates span 1, or
    // size times textureScale per axis when scaleTexture is set.
    void addBox(const matrix3d& placement, const vec3d& size, bool scaleTexture, const vec3d& textureScale);
    // Open tube along the placement's y axis, centred on its position: 50 vertices, 144 indices.
    void addCylinder(const matrix3d& placement, float radius, float height);
    // Cone from a base centred on the position to the apex height along y, with its base cap:
    // 28 vertices, 72 indices.
    void addCone(const matrix3d& placement, float radius, float height);

private:
    // Merges the box of centre, the placement's axes and the half extents into the bounds.
    void mergeShapeBounds(const matrix3d& placement, const vec3d& center, const vec3d& half);
};
