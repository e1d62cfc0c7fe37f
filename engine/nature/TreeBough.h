// A bough hierarchy of a tree: bones, roots, rings and children, the four generation steps
// (bones, roots, rings, meshes), object placement along boughs and the untagged bough record.
#pragma once

#include "core/ArrayHeap.h"
#include "core/DynArray.h"
#include "nature/Tree.h"

class Tree::Bough
{
public:
    typedef TreeBoughParam Param;
    typedef TreeObjectParam ObjectParam;
    typedef ArrayHeap<Bone> Root;

    // A placement of an object (leaf or card): 76 bytes in memory.
    struct ObjectInfo {
        matrix3d transform;
        int32_t mirror;
        Color tint;
        int32_t variant;
    };

    struct RingVertex {
        vec3d position;
        vec3d normal;
        float u, v;
    };

    // A ring of vertices with each vertex's angle around the axis.
    struct Node {
        ArrayHeap<RingVertex> vertices;
        ArrayHeap<float> angles;
        int32_t vertexCount;
        Node() : vertexCount(0) {}
    };

    // The most bones a bough holds.
    static constexpr int maxBones = 150;
    // The most rings a bough gets and the most ring vertices; bounds for hostile parameters.
    static constexpr int maxRings = 2048;
    static constexpr int maxRingVertices = 1024;
    // The most boughs one generation makes and the most positions of one distribution.
    static constexpr int maxBoughs = 4096;
    static constexpr int maxSlots = 1024;
    // The most placements of one placeObjects and the most impostor positions of a branch.
    static constexpr int maxPlacements = 16384;
    static constexpr int maxPositions = 1 << 20;

    Bough();
    // Deletes the roots, rings and children.
    ~Bough();
    Bough(const Bough&) = delete;
    Bough& operator=(const Bough&) = delete;
    // Empties bones, roots, rings and children.
    void clear();
    Root& root(int i) { return **roots.at(i); }
    Node& node(int i) { return **nodes.at(i); }
    Bough& child(int i) { return **children.at(i); }

    // Bones and children of the trunk and all descendants from the parameters.
    static void genBones(Bough& trunk, const Param& param);
    // The roots of the trunk; needs its bones.
    static void generateRoots(const Param& param, Bough& trunk);
    // Rings and bounds of the hierarchy; out becomes the union of the bough boxes.
    static void generateNodes(Bough& trunk, const Param& param, bbox3d& out);
    // Clears both meshes and fills them from the rings; with positions and count, the wood
    // vertices are appended to positions after count, which grows.
    static void generateMesh(Bough& trunk, SourceMesh* wood, SourceMesh* frond, DynArray<vec3d>* positions,
                             int* count, const Param& param);
    // Sorted positions along a bough (see the generation notes in the source); their number.
    static int distributeSlots(int leading, int requested, int segments, float exponent, float length, float start,
                               float end, bool tip, DynArray<float>& out);
    // Placements of objects along the hierarchy into out; their number.
    static int placeObjects(Bough& trunk, DynArray<ObjectInfo>& out, const ObjectParam& param,
                            const bbox3d& branchBox);

    // Writes vertex index of the mesh (the mesh grows to hold it; its count is the caller's).
    static void putVertex(SourceMesh& mesh, int index, const vec3d& position, const vec3d& normal, float u, float v);

    // The bough record of the hierarchy (depth first). False when a hostile count was met
    // (the reader is marked refused); a short file ends it early.
    bool read(TreeRecord::Reader& reader);
    void write(FileInterface& file);
    // Inclusive overlap on all three axes.
    bool overlaps(const bbox3d& box) const;

    bbox3d bounds;
    ArrayHeap<Bone> bones;
    // Owned elements.
    ArrayHeap<Root*> roots;
    ArrayHeap<Node*> nodes;
    ArrayHeap<Bough*> children;
    int32_t boneCount;
    int32_t rootCount;
    int32_t rootBoneCount;
    int32_t nodeCount;
    int32_t childCount;
    int32_t level;
    float end;
    int32_t overlap;
};

static_assert(sizeof(Tree::Bone) == 36, "a bone is 36 bytes in tree files");
static_assert(sizeof(Tree::Bough::ObjectInfo) == 76, "a placement is 76 bytes");
