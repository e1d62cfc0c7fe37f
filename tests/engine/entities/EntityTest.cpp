// Entities in their scene: joining and leaving the list, stored-mesh sharing, bounds and cell
// ranges, clearing, the projection lists, and a scene deleting what is left in it.
#include "EntityScene.h"

#include "core/ViewFrustrum.h"

namespace {

// Stand-in projections: every one is on and reaches what its frustum holds.
ViewFrustrum projectionFrustum;
// Neither function looks at its argument, which is what lets the tests pass made-up projection
// pointers.
bool alwaysOn(TextureProj*) { return true; }
const ViewFrustrum* fixedFrustum(TextureProj*) { return &projectionFrustum; }

// Swaps the static call table for the length of a scope. The destructor restores it even when a
// failed ASSERT leaves the test early, so later tests get the saved calls back.
class ScopedProjectionCalls
{
public:
    ScopedProjectionCalls() : saved(EntityManager::projectionCalls)
    {
        // Starts from a default table, so that none of the saved calls can be reached with a
        // made-up pointer.
        EntityManager::projectionCalls = EntityManager::ProjectionCalls();
        EntityManager::projectionCalls.isOn = alwaysOn;
        EntityManager::projectionCalls.frustum = fixedFrustum;
    }
    ~ScopedProjectionCalls() { EntityManager::projectionCalls = saved; }

private:
    EntityManager::ProjectionCalls saved;
};

// The result serves as an identity only: 1 gives 0x1000, 2 gives 0x2000. It points to no object
// and must never be dereferenced.
TextureProj* fakeProjection(int n) { return reinterpret_cast<TextureProj*>(static_cast<intptr_t>(0x1000 * n)); }

// Counts how often the projection's list names the entity, so a duplicate would show as 2. Empty
// slots are passed over.
int entriesReaching(const EntityManager::ProjectionEntry& entry, const EntityManager::Entity* e)
{
    int n = 0;
    for (int i = 0; i < entry.count; ++i) {
        EntityManager::EntityTexProj* const* slot = const_cast<EntityManager::ProjectionEntry&>(entry).reached.at(i);
        if (*slot && (*slot)->entity == e)
            ++n;
    }
    return n;
}

} // namespace

TEST_F(EntityScene, MeshesOfOneNameShareAStoredMeshUnlessForcedNew)
{
    ProbeEntity* e = addEntity("e");
    EntityManager::SubEntity* first = addQuad(e, L"same", -1, -1, 1, 1, 10);
    EntityManager::SubEntity* second = addQuad(e, L"same", -1, -1, 1, 1, 10);
    EXPECT_EQ(first->getStoredMesh(), second->getStoredMesh());

    EntityMesh again(L"same");
    makeQuad(again, -1, -1, 1, 1, 10);
    // The last of the four flags is what differs from addQuad's call. It forces a stored mesh of
    // its own although the name is already registered.
    EntityManager::SubEntity* forced =
        e->addMesh(again, false, true, false, true, EntityManager::Entity::ShaderCallback(),
                   EntityManager::Entity::DrawCallback());
    ASSERT_NE(forced, nullptr);
    EXPECT_NE(forced->getStoredMesh(), first->getStoredMesh());
    // Three sub-entities now bear this name, and the search returns the one added first. The name
    // must match in case.
    EXPECT_EQ(e->findSubEntity(L"same"), first);
    EXPECT_EQ(e->findSubEntity(L"SAME"), nullptr);
}

TEST_F(EntityScene, OwnMatrixMeshEntersTheWorldBoundsNotTheLocalBox)
{
    ProbeEntity* e = addEntity("e");
    addQuad(e, L"fixed", -1, -1, 1, 1, 10);
    EntityManager::SubEntity* moving = addQuad(e, L"moving", -1, -1, 1, 1, 10, true);
    // The moving quad now spans x from 4 to 6. The world box joins it with the fixed quad, giving
    // -1 to 6, while the local box keeps to the fixed quad's 1.
    moving->localMatrix.m41 = 5.0f;
    e->update();

    EXPECT_FLOAT_EQ(e->localBox.max.x, 1.0f);
    EXPECT_FLOAT_EQ(e->worldBox.max.x, 6.0f);
    EXPECT_FLOAT_EQ(e->worldBox.min.x, -1.0f);
}

TEST_F(EntityScene, WorldBoxDecidesTheCellRange)
{
    // Cells are 512 units wide and the quad spans x to x + 1. From 511 it reaches 512, the first
    // point of cell 1. Negative positions round down and not towards zero: -1024.5 / 512 is just
    // below -2, so it falls into cell -3.
    struct Case {
        float x;
        int lowestCell;
        int highestCell;
    } cases[] = {{-0.5f, -1, 0}, {0.5f, 0, 0}, {511.0f, 0, 1}, {-1024.5f, -3, -2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x);
        owned.clear();
        ProbeEntity* e = addEntity("e");
        addQuad(e, L"q", 0, 0, 1, 1, 10);
        moveTo(e, k.x, 0.0f, 0.0f);
        EXPECT_EQ(e->lowestCell.x, k.lowestCell);
        EXPECT_EQ(e->highestCell.x, k.highestCell);
        // Every sub-entity sits in the octree node that covers the entity's cells.
        EntityManager::SubEntity* sub = e->subEntities.getHead()->element;
        ASSERT_NE(sub->octreeNode, nullptr);
        // The node may span more cells than the entity does, so the test asks for covering and not
        // for equality.
        EXPECT_LE(sub->octreeNode->lowestCell.x, k.lowestCell);
        EXPECT_GE(sub->octreeNode->highestCell.x, k.highestCell);
    }
}

TEST_F(EntityScene, LaterMeshOfAPlacedEntityJoinsItsCells)
{
    ProbeEntity* e = addEntity("e");
    addQuad(e, L"first", 0, 0, 1, 1, 10);
    moveTo(e, 2000.0f, 0.0f, 0.0f);
    // Added after the move, so the new sub-entity has to be placed by the entity's present
    // position: 2000 / 512 is about 3.9, which is cell 3. The query below must then find both
    // quads there.
    EntityManager::SubEntity* later = addQuad(e, L"second", 0, 0, 1, 1, 10);

    EXPECT_EQ(e->lowestCell.x, 3);
    ASSERT_NE(later->octreeNode, nullptr);
    EXPECT_LE(later->octreeNode->lowestCell.x, 3);
    EXPECT_GE(later->octreeNode->highestCell.x, 3);
    int count = 0;
    bbox3d region;
    region.min = vec3d(2000.0f, 0.0f, 9.0f);
    region.max = vec3d(2001.0f, 1.0f, 11.0f);
    region.updateCenter();
    OrientedBox query;
    query.setFromBBox(region);
    scene().queryBox(query, &count);
    EXPECT_EQ(count, 2);
}

TEST_F(EntityScene, ClearEmptiesTheEntityButKeepsItListed)
{
    ScopedProjectionCalls projections;
    // The projections borrow the camera's frustum, so they reach what the camera sees.
    ViewFrustrum::extractFromMatrix(view->camera.viewProjection, projectionFrustum);
    ProbeEntity* e = addEntity("e");
    addQuad(e, L"q", -1, -1, 1, 1, 10);
    // Moved off the identity so that the test can tell whether clear keeps the world matrix.
    moveTo(e, 1.0f, 0.0f, 0.0f);
    e->hidden = 0;
    e->renderMask = 4;
    scene().addTexProj(fakeProjection(1));
    scene().update();
    const EntityManager::ProjectionEntry& entry = *scene().projections.getHead()->element;
    ASSERT_EQ(entriesReaching(entry, e), 1);

    e->clear();

    EXPECT_EQ(e->subEntities.getHead(), nullptr);
    EXPECT_FALSE(e->isPlaced());
    EXPECT_EQ(e->visibility, EntityManager::visibleFresh);
    EXPECT_EQ(e->renderMask, 0);
    EXPECT_EQ(e->updateCounter, 0);
    EXPECT_EQ(e->texProjCount, 0);
    // The link has to go from both sides: the entity's own count and the projection's list of
    // reached entities.
    EXPECT_EQ(entriesReaching(entry, e), 0);
    EXPECT_FLOAT_EQ(e->worldMatrix.m41, 1.0f);
    EXPECT_EQ(scene().entityCount(), 1);
    EXPECT_EQ(scene().meshUses.getHead(), nullptr) << "the mesh use went with its last sub-entity";
    // Taken out before the scope ends, because the scene would otherwise still hold the made-up
    // pointer when the saved calls come back.
    scene().removeTexProj(fakeProjection(1));
}

TEST_F(EntityScene, ProjectionsReachOnlyTheEntitiesInTheirFrustum)
{
    ScopedProjectionCalls projections;
    ViewFrustrum::extractFromMatrix(view->camera.viewProjection, projectionFrustum);
    ProbeEntity* seen = addEntity("seen");
    addQuad(seen, L"q", -1, -1, 1, 1, 10);
    ProbeEntity* behind = addEntity("behind");
    addQuad(behind, L"behindQuad", -1, -1, 1, 1, -10);
    ProbeEntity* hidden = addEntity("hidden");
    addQuad(hidden, L"hiddenQuad", -1, -1, 1, 1, 12);
    hidden->hidden = 1;
    scene().addTexProj(fakeProjection(1));
    scene().addTexProj(fakeProjection(2));

    scene().update();
    // The second update repeats the pass on unchanged entities. Lists that were appended to would
    // then show 2 for the projection and 4 for the entity.
    scene().update();

    EXPECT_EQ(seen->texProjCount, 2);
    EXPECT_EQ(behind->texProjCount, 0);
    EXPECT_EQ(hidden->texProjCount, 0);
    const EntityManager::ProjectionEntry& first = *scene().projections.getHead()->element;
    EXPECT_EQ(first.count, 1) << "rebuilt, not appended, every frame";
    EXPECT_EQ(entriesReaching(first, seen), 1);

    scene().removeTexProj(fakeProjection(1));
    EXPECT_EQ(*scene().projections.getCountRef(), 1);
    // Only the address of first is used here, as its entry has already been taken off the list.
    for (int i = 0; i < seen->texProjCount; ++i)
        EXPECT_NE(seen->texProjs.at(i)->entry, &first);
    scene().removeTexProj(fakeProjection(7));
    EXPECT_EQ(*scene().projections.getCountRef(), 1) << "an unknown projection is ignored";
    scene().removeTexProj(fakeProjection(2));
}

namespace {

int destroyed = 0;
class CountedEntity : public EntityManager::Entity
{
public:
    explicit CountedEntity(EntityManager* scene) : Entity(scene) {}
    ~CountedEntity() override { ++destroyed; }
};

} // namespace

TEST_F(EntityScene, SceneDeletesTheEntitiesLeftInIt)
{
    // The counter is global and keeps its value when the test is repeated in one run.
    destroyed = 0;
    {
        EntityManager own(nullptr);
        // Made with new because the scene deletes what is still listed when it is destroyed. An
        // entity owned elsewhere as well would be deleted twice.
        CountedEntity* listed = new CountedEntity(&own);
        // Declared after the scene, so it is destroyed before it. The entity still listed must not
        // need the source mesh by then.
        EntityMesh mesh(L"counted");
        makeQuad(mesh, -1, -1, 1, 1, 10);
        ASSERT_NE(listed->addMesh(mesh, false, true, false, false, EntityManager::Entity::ShaderCallback(),
                                  EntityManager::Entity::DrawCallback()),
                  nullptr);
        CountedEntity* gone = new CountedEntity(&own);
        ASSERT_NE(gone->addMesh(mesh, false, true, false, false, EntityManager::Entity::ShaderCallback(),
                                EntityManager::Entity::DrawCallback()),
                  nullptr);
        // Deleting an entity takes it off the list, so the scene does not delete it again. The
        // counter therefore goes to 1 here and to 2 when the scene ends.
        delete gone;
        EXPECT_EQ(own.entityCount(), 1);
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(EntityManager::StoredMesh::registryCount(), 0) << "the last use freed the stored mesh";
}
