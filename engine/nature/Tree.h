// A procedural tree as a scene object: bough skeletons of up to three variants, foliage objects
// with impostor cards, the bark texture; loaded from and saved to a tree file, built into stored
// meshes that an entity shows with the tree's own shading.
#pragma once

#include "core/BoundingBox.h"
#include "core/SCList.h"
#include "nature/TreeParam.h"
#include "render/StructTexture.h"
#include "scene/Entity.h"

#include <stdint.h>

class FileInterface;
class Shader;

class Tree
{
public:
    typedef TreeParameter Parameter;
    typedef EntityManager::Entity::ShaderCallback ShaderCallback;
    typedef EntityManager::StoredMesh StoredMesh;
    typedef Mesh<EntityManager::MeshVertex, 274> SourceMesh;

    // A bone, also the layout of a root point (36 bytes in files).
    struct Bone {
        vec3d position;
        vec3d direction;
        float distance;
        float radius;
        int32_t fork;
    };

    class Bough;
    class Foliage;
    class Branch;

    // An attached parameter editor; the tree refreshes it after every load and deletes it.
    class Editor
    {
    public:
        virtual ~Editor() = default;
        // Shows every value of the tree again.
        virtual void refresh() = 0;
        // The object the editor shows is about to be deleted (argument 0).
        virtual void objectRemoved(int value) = 0;
    };

    // Defaults, a drawn seed, three empty stored meshes (one reference each), named.
    explicit Tree(int creationValue);
    virtual ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // The entity that shows this tree; none here.
    virtual EntityManager::Entity* entity() { return nullptr; }
    // The callbacks the sub-entities of the bark and the foliage use; empty here.
    virtual ShaderCallback barkCallback() { return ShaderCallback(); }
    virtual ShaderCallback foliageCallback() { return ShaderCallback(); }
    // The shading steps of the bark and of one foliage object.
    virtual void shadeBark(Shader& material);
    virtual void shadeFoliage(Foliage& foliage, Shader& material);
    // 1 when a visited bough's overlap with the box changed, 0 otherwise; kept in
    // lastOverlapChanged.
    virtual int testOverlap(const bbox3d& box);

    // The callbacks that run shadeBark (part: the tree) and shadeFoliage (part: the foliage
    // object) for an entity that shows the tree.
    ShaderCallback barkShading();
    ShaderCallback foliageShading();

    // More foliage objects than any real tree has; a file with more is refused.
    static constexpr int maxFoliageObjects = 8;

    // Reads a tree file and builds the current variant, each foliage object once. A version
    // other than "v1.0" and "v1.1", a count beyond the bytes left or more than
    // maxFoliageObjects foliage objects leave the tree as it was (false); a short file keeps
    // what was read.
    bool load(FileInterface& file);
    // Writes the tree file ("v1.1").
    void save(FileInterface& file);
    // Adds the variant's bark and foliage meshes to the entity (building them when needed);
    // true when the entity took every sub-entity.
    bool addToEntity(EntityManager::Entity& target, ShaderCallback bark, ShaderCallback foliage, int variantNumber,
                     const matrix3d* localMatrix, bool clear);

    int getVariant() const { return variant; }
    Bough& boughOf(int variantNumber);
    StoredMesh* barkMeshOf(int variantNumber);
    SCList<Foliage>& foliageList() { return foliage; }
    bool hasVariant(int variantNumber) const;
    int vertexCount();
    int triangleCount();
    void bounds(bbox3d& out);
    // Draw the current variant with the world transform already set.
    void drawBark();
    void drawFoliage();
    // The stored mesh for the fronds of the variant, making the automatic foliage object when
    // a level is flagged as frond; null when none is.
    StoredMesh* frondFoliage(int variantNumber);
    // Names the bark meshes "A%X", "B%X", "C%X" and every foliage object's meshes.
    void setMeshNames();

    Editor* editor;
    float barkAmbient;
    float barkDiffuse;
    uint32_t seed;
    int32_t storedValue;
    int32_t variant;
    TreeBoughParam params;
    StoredMesh* barkMesh[3];
    StructTexture barkTexture;
    int32_t creationValue;
    int32_t lastOverlapChanged;

private:
    // Rings, bark and frond meshes of the variant into its stored meshes.
    void buildVariant(int variantNumber);

    // boughs[0] always exists; 1 and 2 only when the file holds them.
    Bough* boughs[3];
    SCList<Foliage> foliage;
};
