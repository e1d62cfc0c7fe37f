// The scene's linked projection pass: which sub-entities a projection links, which of their
// triangles it collects, and which links a pass visits again.
#include "ShadowScene.h"

#include "scene/BoneAnim.h"
#include "scene/StoredMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Sum of a quad's indices: triangles (0, 1, 2) and (1, 3, 2).
const int kQuadChecksum = 9;

} // namespace

class ProjectionLinks : public ShadowScene
{
protected:
    void SetUp() override
    {
        ShadowScene::SetUp();
        if (IsSkipped())
            return;
        projection = std::make_unique<TextureProj>(nullptr, TextureProj::kindSpot);
        // Looking along +z over x and y from -3 to 3, from z 4 on.
        OrientedBox area;
        area.center.set(0.0f, 0.0f, 5.0f);
        area.half1 = area.half2 = 3.0f;
        area.half3 = 0.5f;
        TextureProj::fitOrthoToBox(vec3d(0.0f, 0.0f, -1.0f), area, *projection, 10.0f, 1.0f, 100.0f, 0.0f);
        projection->addReceiver(&receiver);
        projection->attachToReceivers();
        projection->changed = 1;
    }
    void TearDown() override
    {
        owned.clear();
        projection.reset();
        ShadowScene::TearDown();
    }

    // A receiver entity with one quad at z 10.
    EntityManager::SubEntity* addReceiver(const char* name, float x0, float x1)
    {
        ProbeEntity* e = addEntity(name);
        const std::wstring mesh(name, name + strlen(name));
        return addQuad(e, mesh.c_str(), x0, -1.0f, x1, 1.0f, 10.0f);
    }
    // A quad from four corners (triangles 0 1 2 and 1 3 2).
    EntityManager::SubEntity* addCorners(const char* name, const vec3d corners[4])
    {
        ProbeEntity* e = addEntity(name);
        const std::wstring meshName(name, name + strlen(name));
        meshes.push_back(std::make_unique<EntityMesh>(meshName.c_str()));
        EntityMesh& mesh = *meshes.back();
        for (int i = 0; i < 4; ++i) {
            VertexPointers* v = mesh.getVertex(i);
            v->position[0] = corners[i].x;
            v->position[1] = corners[i].y;
            v->position[2] = corners[i].z;
            v->texCoords[0] = v->texCoords[1] = 0.0f;
        }
        mesh.vertexCount() = 4;
        mesh.addTriangle(0, 1, 2);
        mesh.addTriangle(1, 3, 2);
        mesh.updateBounds();
        EntityManager::SubEntity* sub = e->addMesh(mesh, false, true, false, false,
                                                   EntityManager::Entity::ShaderCallback(),
                                                   EntityManager::Entity::DrawCallback());
        e->update();
        return sub;
    }
    static EntityManager::ProjectionLink* firstLink(EntityManager::SubEntity* sub)
    {
        SCList<EntityManager::ProjectionLink>::Node* n = sub->projectionLinks.getHead();
        return n ? n->element : nullptr;
    }
    // Indices in the sub-entity's first link's range; 0 without link or range.
    static int indicesOf(EntityManager::SubEntity* sub)
    {
        EntityManager::ProjectionLink* link = firstLink(sub);
        return link && link->range.range ? link->range.range->count : 0;
    }

    std::unique_ptr<TextureProj> projection;
};

TEST_F(ProjectionLinks, LinksReceiversInsideAndCollectsTheirTrianglesOnTheNextPass)
{
    EntityManager::SubEntity* inside = addReceiver("inside", -2.0f, -1.0f);
    EntityManager::SubEntity* outside = addReceiver("outside", 4.0f, 5.0f);
    scene().updateProjections();
    ASSERT_EQ(linkCount(inside), 1);
    EXPECT_EQ(linkCount(outside), 0);
    EXPECT_EQ(firstLink(inside)->range.range, nullptr) << "collected in the same pass";
    scene().updateProjections();
    EntityManager::ProjectionLink* link = firstLink(inside);
    ASSERT_NE(link->range.range, nullptr);
    EXPECT_EQ(link->range.range->count, 6);
    EXPECT_EQ(link->range.stamp, kQuadChecksum);
    EXPECT_EQ(link->wholeMesh, 0);
    // A second pass does not link again.
    scene().updateProjections();
    EXPECT_EQ(linkCount(inside), 1);
}

TEST_F(ProjectionLinks, MovingTheProjectorVisitsEveryLinkAndMovingAnEntityOnlyItsOwn)
{
    EntityManager::SubEntity* a = addReceiver("a", -2.0f, -1.0f);
    EntityManager::SubEntity* b = addReceiver("b", 1.0f, 2.0f);
    scene().updateProjections();
    scene().updateProjections();
    ASSERT_EQ(firstLink(a)->range.stamp, kQuadChecksum);
    ASSERT_EQ(firstLink(b)->range.stamp, kQuadChecksum);
    // Spoilt stamps show which links a pass collects again.
    firstLink(a)->range.stamp = -1;
    firstLink(b)->range.stamp = -1;
    projection->changed = 0;
    scene().updateProjections();
    EXPECT_EQ(firstLink(a)->range.stamp, -1) << "nothing changed";

    moveTo(static_cast<ProbeEntity*>(a->owner), 0.0f, 0.1f, 0.0f);
    scene().updateProjections();
    EXPECT_EQ(firstLink(a)->range.stamp, kQuadChecksum);
    EXPECT_EQ(firstLink(b)->range.stamp, -1);
    EXPECT_EQ(a->owner->projectionChanged, 0);

    projection->changed = 1;
    scene().updateProjections();
    EXPECT_EQ(firstLink(b)->range.stamp, kQuadChecksum);
}

TEST_F(ProjectionLinks, FewerThanThreePlanesRemoveTheLinks)
{
    EntityManager::SubEntity* a = addReceiver("a", -2.0f, -1.0f);
    scene().updateProjections();
    scene().updateProjections();
    ASSERT_EQ(linkCount(a), 1);
    projection->frustum.count = 2;
    scene().updateProjections();
    EXPECT_EQ(linkCount(a), 0);
    EXPECT_EQ(*scene().projections.getHead()->element->links.getCountRef(), 0);
}

TEST_F(ProjectionLinks, TrianglesFacingAwayAreLeftOutOnlyWithTheCullFlag)
{
    // Seen from the projector (looking along +z): facing it, facing away, edge on.
    const vec3d facing[4] = {vec3d(-2, 1, 10), vec3d(-1, 1, 10), vec3d(-2, -1, 10), vec3d(-1, -1, 10)};
    const vec3d away[4] = {vec3d(-1, 1, 10), vec3d(-2, 1, 10), vec3d(-1, -1, 10), vec3d(-2, -1, 10)};
    const vec3d edgeOn[4] = {vec3d(1, 1, 9), vec3d(1, 1, 11), vec3d(1, -1, 9), vec3d(1, -1, 11)};
    struct Case {
        int cull;
        int facingIndices, awayIndices, edgeIndices;
    };
    const Case cases[] = {{1, 6, 0, 6}, {0, 6, 6, 6}};
    for (const Case& c : cases) {
        projection->skipFacingAway = c.cull;
        projection->changed = 1;
        const std::string tag = std::to_string(c.cull);
        EntityManager::SubEntity* f = addCorners(("facing " + tag).c_str(), facing);
        EntityManager::SubEntity* w = addCorners(("away " + tag).c_str(), away);
        EntityManager::SubEntity* e = addCorners(("edge " + tag).c_str(), edgeOn);
        scene().updateProjections();
        // Collected by a pass that finds the entities moved while the projection stands still
        // (a changed projection would link the emptied receiver again at once).
        projection->changed = 0;
        f->owner->projectionChanged = w->owner->projectionChanged = e->owner->projectionChanged = 1;
        scene().updateProjections();
        EXPECT_EQ(indicesOf(f), c.facingIndices) << "cull " << c.cull;
        EXPECT_EQ(indicesOf(w), c.awayIndices) << "cull " << c.cull;
        EXPECT_EQ(linkCount(w), c.awayIndices ? 1 : 0) << "cull " << c.cull;
        EXPECT_EQ(indicesOf(e), c.edgeIndices) << "cull " << c.cull;
        f->owner->hidden = w->owner->hidden = e->owner->hidden = 1;
    }
}

TEST_F(ProjectionLinks, SkinnedMeshTouchingTheVolumeReceivesWhole)
{
    EntityManager::SubEntity* a = addReceiver("skinned", 2.5f, 4.0f);
    EntityManager::StoredMesh* stored = a->getStoredMesh();
    ASSERT_NE(stored, nullptr);
    // Any skeleton makes the mesh skinned for the pass; the animation itself is not read.
    BoneAnim* before = stored->boneAnim;
    stored->boneAnim = reinterpret_cast<BoneAnim*>(&before);
    scene().updateProjections();
    scene().updateProjections();
    ASSERT_EQ(linkCount(a), 1);
    EXPECT_EQ(firstLink(a)->wholeMesh, 1);
    EXPECT_EQ(firstLink(a)->range.range, nullptr);

    // Moved wholly out of the volume, it loses the link.
    moveTo(static_cast<ProbeEntity*>(a->owner), 10.0f, 0.0f, 0.0f);
    scene().updateProjections();
    EXPECT_EQ(linkCount(a), 0);
    stored->boneAnim = before;
}

TEST_F(ProjectionLinks, RemovingTheProjectionFreesItsLinks)
{
    EntityManager::SubEntity* a = addReceiver("a", -2.0f, -1.0f);
    scene().updateProjections();
    scene().updateProjections();
    ASSERT_EQ(linkCount(a), 1);
    projection->detachFromReceivers();
    EXPECT_EQ(linkCount(a), 0);
}
