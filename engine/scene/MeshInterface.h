// The operations through which every builder, reader and uploader reaches a mesh, whatever its
// vertex type: vertices through their component pointers, the 16-bit index list, the bounds,
// the texture and the bones.
#pragma once

#include "core/BoundingBox.h"
#include "core/String.h"
#include "render/ShaderMethod.h"
#include "render/StructTexture.h"
#include "scene/BoneAnim.h"

class MeshInterface
{
public:
    virtual ~MeshInterface() {}

    virtual String& getName() = 0;
    // The vertex format code of the mesh.
    virtual int getFVF() = 0;
    // Pointers into source vertex i, growing the array to hold i; never null (a scratch vertex
    // when i is negative or the array cannot grow). The vertex count is not changed.
    virtual VertexPointers* getVertex(int i) = 0;
    // The same for the posed (skinned) vertices.
    virtual VertexPointers* getSkinnedVertex(int i) = 0;
    // The number of valid vertices; builders set it through the reference.
    virtual int& vertexCount() = 0;
    // Stores v at the end of the index list and counts it; the address of the stored index
    // (a scratch index, with the count unchanged, when the list cannot grow).
    virtual unsigned short* addIndex(int v) = 0;
    // Appends base + values[i] for i = 0..n-1 (taken from the end when reverse is set); nothing
    // when the list cannot grow to hold them.
    virtual void addIndices(const unsigned short* values, int n, int base, bool reverse) = 0;
    // Removes the index at position and moves the later ones down; nothing for a position
    // outside the list.
    virtual void removeIndex(int position) = 0;
    // Address of index i, growing the list to hold it; a scratch index when it cannot grow.
    virtual unsigned short* getIndex(int i) = 0;
    // The first index (null while the list has no block).
    virtual unsigned short* getIndices() = 0;
    // Grows the list to hold at least n indices; the first index (null when it has no block).
    virtual unsigned short* reserveIndices(int n) = 0;
    // The number of valid indices; builders set it through the reference.
    virtual int& indexCount() = 0;
    // Appends the triangle a, b, c; nothing when the list cannot grow by three.
    virtual void addTriangle(int a, int b, int c) = 0;
    // Removes triangle t (indices 3t..3t+2); nothing when it lies past the count.
    virtual void removeTriangle(int t) = 0;
    virtual void setBounds(const bbox3d& bounds) = 0;
    virtual bbox3d* getBounds() = 0;
    // Min and max over the source positions, centre their middle; the radius is kept. A mesh
    // without vertices keeps its box.
    virtual void updateBounds() = 0;
    // Shares the texture of the handle.
    virtual void setTexture(const StructTexture& texture) = 0;
    virtual StructTexture* getTexture() = 0;
    virtual Bone::Root* getBoneRoot() = 0;
    // Poses every weighted vertex by its bone into the skinned array.
    virtual void applyBones() = 0;
};
