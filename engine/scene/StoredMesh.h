// A mesh uploaded once into Direct3D buffers and shared process-wide by name: every scene that
// shows a mesh of that name draws from the same buffers. Each scene counts its use of a stored
// mesh in a MeshUse, which also holds that scene's octree of the sub-entities drawing it.
#pragma once

#include "core/OrientedBox.h"
#include "core/SCList.h"
#include "core/String.h"
#include "scene/D3DMesh.h"
#include "scene/EntityManager.h"
#include "scene/BoneAnim.h"
#include "scene/SceneOctree.h"

class EntityManager::StoredMesh : public D3DMesh<EntityManager::MeshVertex, 274>
{
public:
    typedef Mesh<EntityManager::MeshVertex, 274> SourceMesh;

    // Empty, no uses, appended to the registry; built from mesh when one is given.
    StoredMesh(SourceMesh* mesh, bool takeTree);
    // Leaves the registry; frees the owned tree and the texture coordinates.
    ~StoredMesh() override;

    // Rebuilds from mesh in place (registry entry and uses kept): tree, name, box, texture
    // coordinates, bone animation and buffers. With takeTree the mesh's tree moves here; a tree
    // this call had to build always moves here, so that one side owns it.
    void build(SourceMesh& mesh, bool takeTree);
    // Writes the mesh's vertices into the vertex buffer when it exists and the mesh has exactly
    // as many vertices; otherwise nothing. posed also writes the posed vertices to the mesh's
    // skinned array.
    void rewriteVertices(SourceMesh& mesh, bool posed);

    // One use fewer; at none the stored mesh leaves the registry and is deleted.
    void release();

    // The first registered stored mesh of that name (case-sensitive), or null.
    static StoredMesh* find(const String& name);
    // Deletes every stored mesh and empties the registry (device teardown, program end).
    static void clearRegistry();
    // Releases the Direct3D buffers of every stored mesh; the meshes stay registered (device
    // shut-down, while scenes still refer to them).
    static void releaseAll();
    // Stored meshes in the registry.
    static int registryCount();
    static SCList<StoredMesh>::Node* registryHead();

    String name;
    // MeshUse records, over all scenes, that refer to it.
    int32_t uses;
    SCList<StoredMesh>::Node* registryNode;
    OrientedBox box;
    MeshTools::BinaryTiangleTree* triangleTree;
    int32_t ownsTree;
    // The source mesh's bone animation when it has a root bone; not owned.
    BoneAnim* boneAnim;
    // Texture coordinate of every vertex, owned.
    vec2d* texCoords;

private:
    void releaseContents();
};

// A scene's count of its sub-entities that draw one stored mesh, and their octree.
class EntityManager::MeshUse
{
public:
    typedef SceneOctree<EntityManager::SubEntity, empty> Octree;

    // The scene's mesh use of the stored mesh with one more count, or a new one (count 1,
    // appended to the list) that adds a use to the stored mesh. Null when out of memory.
    static MeshUse* acquire(StoredMesh* mesh, SCList<MeshUse>& list);
    // One count fewer; at none the record leaves its list and is deleted.
    void release();

    // Deletes the octree and releases the stored mesh; the list node is the caller's.
    ~MeshUse();
    MeshUse(const MeshUse&) = delete;
    MeshUse& operator=(const MeshUse&) = delete;

    StoredMesh* storedMesh;
    int32_t count;
    SCList<MeshUse>::Node* node;
    Octree* octree;
    // 0 when, at the scene's last findTriangleSources, every sub-entity drawing it belonged to
    // an entity with physics, so it has no static triangles to give; 1 otherwise and when new.
    int32_t givesTriangles;

private:
    explicit MeshUse(StoredMesh* mesh)
        : storedMesh(mesh), count(1), node(nullptr), octree(nullptr), givesTriangles(1)
    {
    }
};
