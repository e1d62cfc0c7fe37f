// Stored meshes without a device: the registry, sharing and counting across scenes, tree
// ownership, and sub-entity placement in the octree of their mesh use.
#include "SceneMeshes.h"

#include "scene/Entity.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The registry of stored meshes is shared by the whole program and names such as "table" and "Box"
// come back in several places, so each test here starts and ends with an empty registry. Otherwise
// a mesh left by one test would be found by name in the next and change its counts.
class StoredMeshRegistry : public ::testing::Test
{
protected:
    void SetUp() override { EntityManager::StoredMesh::clearRegistry(); }
    void TearDown() override { EntityManager::StoredMesh::clearRegistry(); }

    // Only forceNew and ownMatrix vary between the tests. They reach addMesh in another order:
    // ownMatrix is its second argument and forceNew its fifth. Both callbacks stay empty because
    // nothing is drawn without a device.
    static EntityManager::SubEntity* add(EntityManager::Entity& entity, EntityMesh& mesh, bool forceNew = false,
                                         bool ownMatrix = false)
    {
        return entity.addMesh(mesh, ownMatrix, true, false, forceNew, EntityManager::Entity::ShaderCallback(),
                              EntityManager::Entity::DrawCallback());
    }
};

// Counts the different stored meshes the scene uses, not its sub-entities: two sub-entities
// showing one mesh still give 1.
int meshUseCount(const EntityManager& scene)
{
    return *scene.meshUses.getCountRef();
}

} // namespace

TEST_F(StoredMeshRegistry, SameNameInTwoScenesSharesOneStoredMeshUntilTheLastUseGoes)
{
    EntityManager sceneA(nullptr), sceneB(nullptr);
    EntityMesh meshA(L"chair"), meshB(L"chair");
    makeQuad(meshA, 0, 0, 1, 1, 0);
    makeQuad(meshB, 0, 0, 1, 1, 0);
    // The entities are held by pointer so that the test can end each one at a chosen moment while
    // both scenes are still alive.
    auto a = std::make_unique<EntityManager::Entity>(&sceneA);
    auto b = std::make_unique<EntityManager::Entity>(&sceneB);
    EntityManager::SubEntity* subA = add(*a, meshA);
    EntityManager::SubEntity* subB = add(*b, meshB);
    ASSERT_NE(subA, nullptr);
    ASSERT_NE(subB, nullptr);
    EXPECT_EQ(EntityManager::StoredMesh::registryCount(), 1);
    EntityManager::StoredMesh* stored = subA->getStoredMesh();
    EXPECT_EQ(subB->getStoredMesh(), stored);
    // One use for each scene, so 2 here, while each scene's own list holds a single mesh use.
    EXPECT_EQ(stored->uses, 2);
    EXPECT_EQ(meshUseCount(sceneA), 1);
    EXPECT_EQ(meshUseCount(sceneB), 1);

    // Deleting the entity removes the only sub-entity with this mesh in sceneA, so that scene's
    // mesh use goes and the stored count falls from 2 to 1. The stored mesh stays, since sceneB
    // still counts on it.
    a.reset();
    EXPECT_EQ(meshUseCount(sceneA), 0);
    EXPECT_EQ(EntityManager::StoredMesh::find(L"chair"), stored);
    EXPECT_EQ(stored->uses, 1);
    // The count falls from 1 to 0 and the stored mesh leaves the registry. From here on only the
    // registry is asked; the pointer in stored must not be followed any more.
    b.reset();
    EXPECT_EQ(EntityManager::StoredMesh::registryCount(), 0);
    EXPECT_EQ(EntityManager::StoredMesh::find(L"chair"), nullptr);
}

TEST_F(StoredMeshRegistry, SubEntitiesOfOneSceneShareOneMeshUse)
{
    EntityManager scene(nullptr);
    EntityMesh mesh(L"lamp");
    makeQuad(mesh, 0, 0, 1, 1, 0);
    auto first = std::make_unique<EntityManager::Entity>(&scene);
    auto second = std::make_unique<EntityManager::Entity>(&scene);
    EntityManager::SubEntity* a = add(*first, mesh);
    EntityManager::SubEntity* b = add(*second, mesh);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(meshUseCount(scene), 1);
    // Counting has two levels: MeshUse::count is the number of sub-entities within a scene,
    // StoredMesh::uses the number of scenes. Here they are 2 and 1.
    EntityManager::MeshUse* use = a->meshUse;
    EXPECT_EQ(b->meshUse, use);
    EXPECT_EQ(use->count, 2);
    EXPECT_EQ(a->getStoredMesh()->uses, 1) << "a scene counts once however many sub-entities it has";

    // Takes b out of its entity and lowers the shared count from 2 to 1. The use can still be read
    // afterwards because a holds it.
    b->remove();
    EXPECT_EQ(second->subEntities.getHead(), nullptr);
    EXPECT_EQ(meshUseCount(scene), 1);
    EXPECT_EQ(use->count, 1);
    // The last sub-entity goes, which ends the scene's mesh use and with it the stored mesh, so
    // neither use nor a may be read after this.
    first->clear();
    EXPECT_EQ(meshUseCount(scene), 0);
    EXPECT_EQ(EntityManager::StoredMesh::registryCount(), 0);
}

TEST_F(StoredMeshRegistry, FindIsCaseSensitiveAndTheFirstRegisteredWins)
{
    EntityManager scene(nullptr);
    EntityMesh box(L"Box"), sameName(L"Box"), lower(L"box");
    makeQuad(box, 0, 0, 1, 1, 0);
    makeQuad(sameName, 0, 0, 2, 2, 0);
    makeQuad(lower, 0, 0, 3, 3, 0);
    EntityManager::Entity entity(&scene);
    EntityManager::SubEntity* first = add(entity, box);
    // The forced mesh is registered under a name that is already taken. It raises the registry
    // count, but find keeps returning the one registered before it.
    EntityManager::SubEntity* forced = add(entity, sameName, true);
    EntityManager::SubEntity* other = add(entity, lower);
    ASSERT_TRUE(first && forced && other);
    EXPECT_NE(forced->getStoredMesh(), first->getStoredMesh()) << "forceNew makes its own stored mesh";
    EXPECT_NE(other->getStoredMesh(), first->getStoredMesh());
    EXPECT_EQ(EntityManager::StoredMesh::registryCount(), 3);
    EXPECT_EQ(EntityManager::StoredMesh::find(L"Box"), first->getStoredMesh());
    EXPECT_EQ(EntityManager::StoredMesh::find(L"box"), other->getStoredMesh());
    // The whole name has to match exactly: neither another case nor a mere beginning of the name
    // finds anything.
    EXPECT_EQ(EntityManager::StoredMesh::find(L"BOX"), nullptr);
    EXPECT_EQ(EntityManager::StoredMesh::find(L"Bo"), nullptr);
    // Two sub-entities of this entity carry the name "Box" by now, and the search gives the one
    // that was added first.
    EXPECT_EQ(entity.findSubEntity(L"Box"), first);
    EXPECT_EQ(entity.findSubEntity(L"box"), other);

    // A later mesh of that name goes to the first stored mesh again.
    EntityMesh again(L"Box");
    makeQuad(again, 0, 0, 1, 1, 0);
    EXPECT_EQ(add(entity, again)->getStoredMesh(), first->getStoredMesh());
    EXPECT_EQ(EntityManager::StoredMesh::registryCount(), 3);
}

TEST_F(StoredMeshRegistry, BuildTakesBoxNameAndTexCoordsFromTheMesh)
{
    EntityMesh mesh(L"table");
    // The corners are (-2, 1) and (4, 3) at z = 5. That gives the centre ((-2 + 4) / 2, (1 + 3) /
    // 2) = (1, 2) and the half sizes 6 / 2 = 3 and 2 / 2 = 1.
    makeQuad(mesh, -2, 1, 4, 3, 5);
    EntityManager::StoredMesh stored(&mesh, false);
    EXPECT_TRUE(stringsEqual(stored.name, String(L"table")));
    EXPECT_FLOAT_EQ(stored.box.center.x, 1.0f);
    EXPECT_FLOAT_EQ(stored.box.center.y, 2.0f);
    EXPECT_FLOAT_EQ(stored.box.half1, 3.0f);
    EXPECT_FLOAT_EQ(stored.box.half2, 1.0f);
    ASSERT_NE(stored.texCoords, nullptr);
    EXPECT_FLOAT_EQ(stored.texCoords[3].x, 1.0f);
    EXPECT_FLOAT_EQ(stored.texCoords[3].y, 1.0f);
    EXPECT_EQ(stored.boneAnim, nullptr);
    EXPECT_EQ(stored.vertexCount, 4);
    EXPECT_EQ(stored.triangleCount, 2);
}

TEST_F(StoredMeshRegistry, ExactlyOneSideOwnsTheTriangleTree)
{
    // A tree the build had to make moves to the stored mesh, so the mesh keeps no pointer to it.
    {
        EntityMesh mesh(L"built");
        makeQuad(mesh, 0, 0, 1, 1, 0);
        // takeTree is false, yet the stored mesh ends up as owner: the mesh came without a tree,
        // so there was none to share.
        EntityManager::StoredMesh stored(&mesh, false);
        EXPECT_NE(stored.triangleTree, nullptr);
        EXPECT_EQ(mesh.triangleTree, nullptr);
        EXPECT_EQ(stored.ownsTree, 1);
    }
    // The mesh's own tree is shared without takeTree and stays the mesh's.
    {
        EntityMesh mesh(L"shared");
        makeQuad(mesh, 0, 0, 1, 1, 0);
        ASSERT_NE(MeshTools::buildTriangleTree(mesh), nullptr);
        EntityManager::StoredMesh stored(&mesh, false);
        EXPECT_EQ(stored.triangleTree, mesh.triangleTree);
        EXPECT_EQ(stored.ownsTree, 0);
        // The mesh still owns its tree, so the test frees it. The stored mesh is destroyed only
        // later, at the end of the block, and ownsTree must be 0 by then or the tree would be
        // freed twice.
        MeshTools::freeTriangleTree(mesh);
    }
    // With takeTree it moves.
    {
        EntityMesh mesh(L"taken");
        makeQuad(mesh, 0, 0, 1, 1, 0);
        MeshTools::BinaryTiangleTree* tree = MeshTools::buildTriangleTree(mesh);
        ASSERT_NE(tree, nullptr);
        EntityManager::StoredMesh stored(&mesh, true);
        EXPECT_EQ(stored.triangleTree, tree);
        // The mesh's pointer has to be cleared in the same step, or two owners would hold one
        // tree.
        EXPECT_EQ(mesh.triangleTree, nullptr);
        EXPECT_EQ(stored.ownsTree, 1);
    }
}

TEST_F(StoredMeshRegistry, SubEntitiesOfAnEntitySitInOneNodeAndFollowItsCells)
{
    EntityManager scene(nullptr);
    EntityMesh table(L"table"), chair(L"chair");
    makeQuad(table, 0, 0, 100, 100, 0);
    makeQuad(chair, 0, 0, 10, 10, 0);
    EntityManager::Entity entity(&scene);
    EntityManager::SubEntity* a = add(entity, table);
    EntityManager::SubEntity* b = add(entity, chair);
    ASSERT_TRUE(a && b);
    ASSERT_NE(a->octreeNode, nullptr);
    // Every mesh use has an octree of its own. With one sub-entity in it, that sub-entity sits
    // directly in the top node, which is why the two pointers are equal.
    EXPECT_EQ(a->meshUse->octree, a->octreeNode);
    EXPECT_EQ(b->meshUse->octree, b->octreeNode);
    EXPECT_NE(a->meshUse, b->meshUse);

    // Far away on negative x: both move to cells around -4 (x from -2048 - 100 to -2048).
    entity.worldMatrix.m41 = -2148.0f;
    // Writing the matrix alone moves nothing. This call works out the bounds and cells again and
    // brings the sub-entities' nodes into line with them.
    entity.updateBounds();
    EXPECT_EQ(entity.lowestCell.x, -5);
    EXPECT_EQ(entity.highestCell.x, -5);
    for (EntityManager::SubEntity* s : {a, b}) {
        ASSERT_NE(s->octreeNode, nullptr);
        // A node may span more cells than the entity touches, so the check is that its range
        // contains -5, not that it equals it.
        EXPECT_LE(s->octreeNode->lowestCell.x, -5);
        EXPECT_GE(s->octreeNode->highestCell.x, -5);
    }
    entity.clear();
    EXPECT_FALSE(entity.isPlaced());
    EXPECT_EQ(meshUseCount(scene), 0);
}

TEST_F(StoredMeshRegistry, OwnMatrixSubEntityReportsMovedOnlyWhenItsWorldMatrixChanges)
{
    EntityManager scene(nullptr);
    EntityMesh mesh(L"arm");
    makeQuad(mesh, 0, 0, 1, 1, 0);
    EntityManager::Entity entity(&scene);
    EntityManager::SubEntity* arm = add(entity, mesh, false, true);
    ASSERT_NE(arm, nullptr);
    // The sub-entity is drawn with a matrix of its own instead of sharing the entity's, so
    // updateBounds has to keep that matrix up to date.
    EXPECT_EQ(arm->drawMatrix, &arm->ownWorldMatrix);
    EXPECT_TRUE(entity.localBox.isEmpty()) << "an own-matrix mesh does not grow the local box";

    arm->localMatrix.m41 = 600.0f;
    EXPECT_TRUE(entity.updateBounds());
    EXPECT_FLOAT_EQ(arm->ownWorldMatrix.m41, 600.0f);
    EXPECT_FLOAT_EQ(entity.worldBox.min.x, 600.0f) << "its box enters the world bounds";
    EXPECT_EQ(entity.lowestCell.x, 1);
    // Nothing changed since the last call, so the result is false. The return value reports a
    // change, not that the work was done.
    EXPECT_FALSE(entity.updateBounds());
    // This time only the entity moves and localMatrix stays as it was. The sub-entity's world
    // matrix combines both, so the 3 appears in it and counts as a change.
    entity.worldMatrix.m42 = 3.0f;
    EXPECT_TRUE(entity.updateBounds());
    EXPECT_FLOAT_EQ(arm->ownWorldMatrix.m42, 3.0f);
    EXPECT_FALSE(entity.updateBounds());
}

// The strength is 1.5 I (1 - a * a) with a = distance * falloff held between 0 and 1, and the
// result is capped at 1. For I = 2 and a = 0.5 that is 3 * 0.75 = 2.25, which becomes 1.
TEST(SubEntityLight, StrengthFallsOffWithDistanceAndIsCapped)
{
    const struct {
        int kind;
        float intensity, falloff, distance, strength;
    } cases[] = {
        {0, 0.5f, 0.01f, 0.0f, 0.75f},          // no distance: 1.5 I
        {0, 0.5f, 0.01f, 50.0f, 0.5625f},       // a = 0.5: (1 - 0.25) 0.75
        {0, 0.5f, 0.01f, 100.0f, 0.0f},         // a = 1
        {0, 0.5f, 0.01f, 300.0f, 0.0f},         // a clamped to 1
        {0, 2.0f, 0.01f, 50.0f, 1.0f},          // capped at 1
        {1, 0.5f, 0.01f, 50.0f, 0.5625f},       // measured from the first plane
        {1, 0.5f, 0.01f, -50.0f, 0.75f},        // behind the plane: a clamped to 0
        {2, 0.4f, 0.01f, 80.0f, 0.6f},          // other kinds: no falloff
    };
    for (const auto& c : cases) {
        EntityManager::SubEntity::ProjectionInfo light;
        light.isLight = 1;
        light.kind = c.kind;
        light.intensity = c.intensity;
        light.falloff = c.falloff;
        light.position.set(0.0f, 0.0f, 0.0f);
        // The plane passes through the origin facing +z, and the light also stands at the origin.
        // For a point on the z axis the signed distance to the plane is therefore its z, which can
        // be negative for kind 1, while kind 0 measures a length.
        light.firstPlane.setNormalPoint(vec3d(0.0f, 0.0f, 1.0f), vec3d(0.0f, 0.0f, 0.0f));
        EXPECT_NEAR(EntityManager::SubEntity::lightStrength(light, vec3d(0.0f, 0.0f, c.distance)), c.strength, 1e-5f)
            << "kind " << c.kind << " distance " << c.distance;
    }
}
