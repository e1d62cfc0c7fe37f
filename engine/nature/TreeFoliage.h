// Foliage of a tree: foliage objects whose branch (a small tree with leaves) is rendered once
// into an impostor texture that cards carry, placed over the tree per variant.
#pragma once

#include "core/String.h"
#include "nature/TreeBough.h"
#include "scene/D3DMesh.h"

class Tree::Branch
{
public:
    typedef TreeBranchParam Param;
    typedef D3DMesh<EntityManager::MeshVertex, 274> DeviceMesh;
    typedef Bough::ObjectInfo ObjectInfo;

    // One leaf shape: its curved surface, texture and device mesh.
    class Leaf
    {
    public:
        typedef TreeLeafParam Param;

        // The surface from the shape (random heights drawn), kept in positions and uploaded.
        void buildSurface();
        // The leaf record; false when refused.
        bool read(TreeRecord::Reader& reader);
        void write(FileInterface& file);

        Param shape;
        StructTexture texture;
        ArrayHeap<vec3d> positions;
        DeviceMesh mesh;
    };

    Branch();
    // Empties leaves, placements, skeleton, positions and meshes.
    void clear();

    // The branch-content record; false when refused.
    bool read(TreeRecord::Reader& reader);
    void write(FileInterface& file);

    // Grows the skeleton from the parameters, places the leaves, makes impostor and card.
    void buildFromParams(SourceMesh& card, StructTexture* target, Param& param, const StructTexture& bark);
    // The same from the stored skeleton and placements.
    void buildFromStored(SourceMesh& card, StructTexture* target, Param& param, const StructTexture& bark);
    // Places the leaves when there are no placements, and adds the placed leaf positions.
    void placeLeaves(Param& param);

    // Renders the branch into target (when given), measures aspect and origin, builds the card.
    void makeImpostor(SourceMesh& card, StructTexture* target, Param& param, const StructTexture& bark);
    // The 4 x 4 gradient of the shade colour; alpha rows 0, 49, 138, 255.
    void makeShadeTexture(const Color& colour);
    // Largest impostor width and height; a larger textureSize is made at this size.
    static constexpr int maxEdge = 1024;

    // The picture into target: false when no render texture could be made (target unchanged).
    bool renderImpostor(StructTexture& target, Param& param, const StructTexture& bark, float& aspect,
                        float& origin);
    // View and projection that frame the positions, looking along +z; the aspect.
    void frameBranch(matrix3d& view, matrix3d& projection, float& aspect);
    void drawBranch(Param& param, const StructTexture& bark);
    static void buildCurvedCard(SourceMesh& card, const Param& param);
    static void buildFinCard(SourceMesh& card, float aspect, float origin);

    bbox3d bounds;
    SCList<Leaf> leaves;
    ArrayHeap<Leaf*> leafTable;
    DynArray<ObjectInfo> placements;
    int32_t placementCount;
    Bough bough;
    DynArray<vec3d> positions;
    int32_t positionCount;
    DeviceMesh woodMesh;
    StructTexture shadeTexture;

private:
    void refreshLeafTable();
    // Rings and wood mesh from the skeleton (positions collected).
    void buildWood(Param& param);
};

class Tree::Foliage
{
public:
    typedef TreeFoliageParam Param;
    typedef Bough::ObjectInfo ObjectInfo;

    // Empty, default parameters, three empty stored meshes (one reference each), named.
    Foliage(Tree* owner, const String& name, bool automatic);
    ~Foliage();
    Foliage(const Foliage&) = delete;
    Foliage& operator=(const Foliage&) = delete;

    // The foliage-object record; false when refused. The reader builds the object
    // (buildFromStored) once its tree has taken the file's bark.
    bool read(TreeRecord::Reader& reader);
    void write(FileInterface& file);
    // Card (and impostor unless the texture is stored) and the mesh of the owner's variant.
    void buildFromStored();
    // The scene mesh of the variant from the card and the variant's placements.
    void buildMesh(int variant);
    StoredMesh* meshOf(int variant);
    // "A%X%s", "B%X%s", "C%X%s" with the owner's seed and the name.
    void setMeshNames();

    Tree* owner;
    String name;
    Editor* editor;
    Param param;
    Branch branch;
    SourceMesh card;
    DynArray<ObjectInfo> placementsByVariant[3];
    int32_t placementCounts[3];
    StoredMesh* meshByVariant[3];
    StructTexture texture;
    int32_t automatic;
};

namespace TreeTexture {
// A texture block of the file's version; bark skips the stored level count; version 10 is
// converted to the format given. False when nothing was read.
bool read(TreeRecord::Reader& reader, StructTexture& texture, bool skipLevels, D3DFORMAT rawFormat);
// The tag and the block; an empty or unwritable texture takes the tag back.
void write(FileInterface& file, uint8_t tag, const StructTexture& texture);
} // namespace TreeTexture
