// Skeletons of meshes: joints, bones with their angles, limits, vertex weights and skinning
// matrices, and the owning list of root bones. Bones answer the editor's move and rotation
// handles.
#pragma once

#include "core/ArrayHeap.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/SCList.h"
#include "scene/EditorInterfaces.h"
#include "scene/MeshTriangle.h"

#include <stdint.h>

class FileInterface;
class MeshTools;

// A positioned frame: rows 1-3 of the world matrix are the axes, row 4 the position.
class Joint
{
public:
    explicit Joint(const vec3d& position);
    virtual ~Joint() {}
    virtual bool isLeaf() { return false; }

    matrix3d world;
    // Degrees; turned as matrix3d::setRotationDegrees(y, x, z).
    vec3d angles;
};

// A bone starts at its position and extends along the negative y axis of its world matrix for
// its length; a child starts at its parent's end.
class Bone : public Joint, public EditorJustificationInterface, public EditorRotationInterface
{
public:
    // Most bones of one skeleton (an animation frame holds one rotation per bone).
    static constexpr int kMaxBones = 64;

    // One vertex weight: the mesh vertex and which matrix poses it (0 skin, 1 blend).
    struct Vertex {
        uint16_t vertex;
        uint16_t blend;
    };

    class Root;

    // What the decoration editor hangs on a bone it edits.
    class EditorLink
    {
    public:
        virtual ~EditorLink() {}
        // True when the handle sits at the bone's end, false at its start.
        virtual bool isAtEnd() = 0;
        virtual Root* getRoot() = 0;
        // Called after a handle changed the bone.
        virtual void changed() = 0;
    };

    // Owns the root bones.
    class Root
    {
    public:
        Root() {}
        virtual ~Root() { bones.clear(true); }
        Root(const Root&) = delete;
        Root& operator=(const Root&) = delete;

        // Unlinks the bone from its parent (or the root list) and deletes it with its subtree;
        // nothing for a bone of no list.
        virtual void removeBone(Bone* bone);
        // A root bone with other null is moved: every root bone goes to target. Otherwise the
        // bone's parent (bone itself when it has none or other is set) is turned so that its
        // end points at target, within its limits.
        virtual void pointBoneAt(Bone* bone, const vec3d& target, Bone* other);
        // Replaces the skeleton by the bone records of the file (root count, root position,
        // records). False, with whatever was read so far left in place, on a short file or a
        // skeleton of more than kMaxBones bones.
        virtual bool readBones(FileInterface& file);
        // The root count, the first root's position and the records; false on a short write.
        virtual bool writeBones(FileInterface& file);
        // Deletes every bone.
        virtual void clear() { bones.clear(true); }

        // A parentless bone at position, only while there is no root bone; else null (also
        // when the skeleton is full).
        Bone* addFirstRootBone(const vec3d& position, float length);
        // A new last child of at (asChild), else a sibling of at (a root sibling starts at the
        // first root's position); at is updated. Null for a null bone or a full skeleton.
        Bone* addBone(Bone* at, float length, bool asChild);
        // The i-th bone of the walk, or null.
        Bone* boneAt(int i);
        int countBones();
        // Calls visit for every bone in walk order: the root bones are pushed on a stack in
        // list order, then the top bone is visited and its children pushed, so the last root
        // comes first and within a bone the last child next. At most kMaxBones are visited.
        template<class Visit>
        void walk(Visit visit)
        {
            Bone* stack[kMaxBones];
            int top = 0, visited = 0;
            for (SCList<Bone>::Node* n = bones.getHead(); n && top < kMaxBones; n = n->next)
                stack[top++] = n->element;
            while (top > 0 && visited < kMaxBones) {
                Bone* bone = stack[--top];
                visit(*bone, visited++);
                for (SCList<Bone>::Node* n = bone->children.getHead(); n && top < kMaxBones; n = n->next)
                    stack[top++] = n->element;
            }
        }

        SCList<Bone> bones;
    };

    // A bone of the given length at the origin (at parent's end for a child), default limits,
    // then updated.
    Bone(Bone* parent, float length);
    ~Bone() override { children.clear(true); }
    Bone(const Bone&) = delete;
    Bone& operator=(const Bone&) = delete;

    bool isLeaf() override { return children.getHead() == nullptr; }
    // Makes target a parentless bone of length 0 at this bone's end, without children or
    // weights.
    virtual void placeAtEnd(Bone& target);
    virtual Bone* getParent() { return parent; }

    // Recomputes the world, skin and blend matrices and the box; the override turns a child
    // bone on top of its angles (a root ignores it). Unless noRecurse the children follow.
    void update(const matrix3d* override, bool noRecurse);
    // The same without an override, children included.
    void update() { update(nullptr, false); }
    // Each angle clamped to its limits, then update.
    void setAngles(const vec3d& newAngles);
    // The position, or with end set the end (position - y axis x length).
    void getEnd(bool end, vec3d& out) const;
    // One bone record with its children's records. False on a short file or when the
    // skeleton of root would pass kMaxBones bones.
    bool read(Root& root, FileInterface& file);
    bool write(FileInterface& file);
    // The mesh triangles near the bone and its descendants (weights naming a vertex past the
    // mesh's count are left out).
    void buildTriangles(MeshTools& mesh);

    // The angles that setRotationDegrees(y, x, z) turns into m's rotation.
    static vec3d anglesOf(const matrix3d& m);

    // Editor handles: the position (start or end as the editor link says) and the angles.
    void getPosition(vec3d& out) override;
    void setPosition(const vec3d& position) override;
    void getRotation(vec3d& out) override;
    void getCenter(vec3d& out) override;
    void setRotation(const vec3d& newAngles) override;
    // The parent's world matrix; the identity for a root bone.
    void getReferenceMatrix(matrix3d& out) override;

    // Inverse bind matrix times world matrix.
    matrix3d skinMatrix;
    // For vertices on the joint to a child: columns 1-3 the average of this skin matrix and
    // that of the child updated last.
    matrix3d blendMatrix;
    // The pose without the override; written by an update with an override.
    matrix3d unoverriddenWorld;
    // Centre halfway along the bone, world axes; half extents from buildTriangles.
    OrientedBox box;
    float length;
    vec3d minAngles;
    vec3d maxAngles;
    Bone* parent;
    SCList<Bone> children;
    ArrayHeap<Vertex> weights;
    // Weights in use (at most the size of weights).
    int32_t weightCount;
    ArrayHeap<triangle3dex> triangles;
    // Inverse of the world matrix when the bone was read.
    matrix3d inverseBind;
    EditorLink* editorLink;
};
