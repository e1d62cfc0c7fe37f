// The part of the skeleton that a mesh needs to pose its vertices: bones with their vertex
// weights, skin and blend matrices and children, and the owning list of root bones. Posing,
// reading and animating bones are not here.
#pragma once

#include "core/ArrayHeap.h"
#include "core/Matrix.h"
#include "core/SCList.h"

#include <stdint.h>

class Bone
{
public:
    // One vertex weight: the mesh vertex and which matrix poses it (0 skin, 1 blend).
    struct Vertex {
        uint16_t vertex;
        uint16_t blend;
    };

    // Owns the root bones.
    class Root
    {
    public:
        Root() {}
        virtual ~Root() { bones.clear(true); }
        Root(const Root&) = delete;
        Root& operator=(const Root&) = delete;

        // Deletes every bone.
        virtual void clear() { bones.clear(true); }

        SCList<Bone> bones;
    };

    Bone() : parent(nullptr), weightCount(0) {}
    ~Bone() { children.clear(true); }
    Bone(const Bone&) = delete;
    Bone& operator=(const Bone&) = delete;

    // Inverse bind matrix times world matrix.
    matrix3d skinMatrix;
    // For vertices on the joint to a child.
    matrix3d blendMatrix;
    Bone* parent;
    SCList<Bone> children;
    ArrayHeap<Vertex> weights;
    // Weights in use (at most the size of weights).
    int weightCount;
};

// The bone root that every mesh embeds.
class BoneAnim : public Bone::Root
{
public:
    BoneAnim() {}
};
