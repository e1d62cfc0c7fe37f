// Stored meshes, their process-wide registry, and the scenes' counted uses of them.
#include "scene/StoredMesh.h"

#include "core/CrashTrace.h"
#include "scene/SubEntity.h"

#include <new>

// Keeps each stored mesh in one process-wide list and counts its users on two levels. A scene's
// acquire finds or makes one record per mesh in the scene's own list and counts sub-entities
// there; only a new record raises the mesh's own count. Releases run back the same way: the last
// one on a record deletes it, its destructor releases the mesh, and the last release of the mesh
// deletes that too, which takes it off the process-wide list.
TRACE_FILE(L"scene/StoredMesh.cpp");

namespace {

// The registry in creation order. Emptied before the list itself goes, so that no stored mesh
// unlinks itself from a list that is being destroyed.
struct Registry {
    SCList<EntityManager::StoredMesh> list;
    ~Registry() { EntityManager::StoredMesh::clearRegistry(); }
};

Registry& registry()
{
    // Made on the first call, so a stored mesh constructed during static initialisation still
    // finds a list to join.
    static Registry instance;
    return instance;
}

} // namespace

EntityManager::StoredMesh::StoredMesh(SourceMesh* mesh, bool takeTree)
    : uses(0), registryNode(nullptr), triangleTree(nullptr), ownsTree(takeTree ? 1 : 0), boneAnim(nullptr),
      texCoords(nullptr)
{
    registryNode = registry().list.append(this);
    if (mesh)
        build(*mesh, takeTree);
}

EntityManager::StoredMesh::~StoredMesh()
{
    if (registryNode) {
        registryNode->unlink();
        registryNode = nullptr;
    }
    releaseContents();
}

void EntityManager::StoredMesh::releaseContents()
{
    if (ownsTree)
        delete triangleTree;
    triangleTree = nullptr;
    delete[] texCoords;
    texCoords = nullptr;
    boneAnim = nullptr;
    releaseBuffers();
}

void EntityManager::StoredMesh::build(SourceMesh& mesh, bool takeTree)
{
    TRACE_HERE();
    releaseContents();
    bool built = false;
    // A tree built here belongs to nobody yet, so built makes this object take it even without
    // takeTree. A tree the mesh already had is only borrowed unless takeTree is set, and the mesh
    // must then keep it alive while this pointer is in use.
    if (!mesh.triangleTree) {
        MeshTools::buildTriangleTree(mesh);
        built = mesh.triangleTree != nullptr;
    }
    name = mesh.getName();
    bbox3d bounds = *mesh.getBounds();
    bounds.updateCenter();
    box.setFromBBox(bounds);
    triangleTree = mesh.triangleTree;
    if (takeTree || built) {
        mesh.triangleTree = nullptr;
        ownsTree = 1;
    } else {
        ownsTree = 0;
    }
    texCoords = MeshTools::copyTexCoords(mesh);
    BoneAnim* bones = static_cast<BoneAnim*>(mesh.getBoneRoot());
    boneAnim = bones && bones->bones.getHead() ? bones : nullptr;
    upload(mesh);
}

void EntityManager::StoredMesh::rewriteVertices(SourceMesh& mesh, bool posed)
{
    // copyVertices is asked for exactly vertexCount vertices, so a mesh of another size is refused
    // before the buffer is locked.
    if (!vertexBuffer || mesh.vertexCount() != vertexCount)
        return;
    void* data = nullptr;
    if (FAILED(vertexBuffer->Lock(0, 0, &data, 0)) || !data)
        return;
    mesh.copyVertices(static_cast<EntityManager::MeshVertex*>(data), vertexCount, true, posed);
    vertexBuffer->Unlock();
}

void EntityManager::StoredMesh::release()
{
    if (--uses > 0)
        return;
    delete this;
}

EntityManager::StoredMesh* EntityManager::StoredMesh::find(const String& name)
{
    for (SCList<StoredMesh>::Node* n = registry().list.getHead(); n; n = n->next)
        if (stringsEqual(n->element->name, name))
            return n->element;
    return nullptr;
}

void EntityManager::StoredMesh::clearRegistry()
{
    SCList<StoredMesh>& list = registry().list;
    while (SCList<StoredMesh>::Node* n = list.getHead()) {
        StoredMesh* mesh = n->unlink();
        // The node is already unlinked; without this null the destructor would unlink it a second
        // time.
        mesh->registryNode = nullptr;
        delete mesh;
    }
}

void EntityManager::StoredMesh::releaseAll()
{
    for (SCList<StoredMesh>::Node* n = registry().list.getHead(); n; n = n->next)
        n->element->releaseBuffers();
}

int EntityManager::StoredMesh::registryCount()
{
    return *registry().list.getCountRef();
}

SCList<EntityManager::StoredMesh>::Node* EntityManager::StoredMesh::registryHead()
{
    return registry().list.getHead();
}

EntityManager::MeshUse* EntityManager::MeshUse::acquire(StoredMesh* mesh, SCList<MeshUse>& list)
{
    if (!mesh)
        return nullptr;
    for (SCList<MeshUse>::Node* n = list.getHead(); n; n = n->next) {
        if (n->element->storedMesh == mesh) {
            // Two sub-entities of one scene give count 2 and uses 1; a second scene's record
            // brings uses to 2.
            ++n->element->count;
            return n->element;
        }
    }
    MeshUse* use = new (std::nothrow) MeshUse(mesh);
    if (!use)
        return nullptr;
    use->node = list.append(use);
    if (!use->node) {
        // The mesh's count has not been raised yet, so the destructor must not find the mesh, or
        // it would release a use that was never added.
        use->storedMesh = nullptr;
        delete use;
        return nullptr;
    }
    ++mesh->uses;
    return use;
}

void EntityManager::MeshUse::release()
{
    if (--count > 0)
        return;
    // The destructor leaves the node alone, so the record has to leave the scene's list before it
    // is deleted.
    if (node) {
        node->unlink();
        node = nullptr;
    }
    delete this;
}

EntityManager::MeshUse::~MeshUse()
{
    delete octree;
    octree = nullptr;
    if (storedMesh)
        storedMesh->release();
}
