// The scene's static triangles as the kit sees them: entities without physics whose meshes lie in
// the query box, placed in world space; bodies resting on them and bouncing off them.
#include <gtest/gtest.h>

#include <math.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "PhysicsScene.h"
#include "scene/Primitive.h"
#include "scene/SubEntity.h"
#include "scene/TriangleCollision.h"

namespace {

typedef Mesh<EntityManager::MeshVertex, 274> EntityMesh;

class SceneTriangles : public ::testing::Test
{
protected:
    // An entity of the scene showing a box mesh (centred on the mesh origin) at the placement.
    // The entity belongs to the scene, which deletes it.
    EntityManager::Entity* addStaticBox(const wchar_t* meshName, const vec3d& size, const matrix3d& placement)
    {
        EntityMesh mesh(meshName);
        Primitive& shapes = mesh;
        shapes.addBox(matrix3d(), size, false, vec3d(1.0f, 1.0f, 1.0f));
        EntityManager::Entity* e = new EntityManager::Entity(&s.scene);
        if (!e->addMesh(mesh, false, true, false, false, {}, {})) {
            delete e;
            return nullptr;
        }
        e->worldMatrix = placement;
        e->update();
        return e;
    }

    struct Answer {
        int count;
        std::vector<vec3d> corners;
    };

    // One query of the kit over the box; the corners of every triangle handed back, in order.
    Answer query(const vec3d& min, const vec3d& max)
    {
        const vec3d* vertices = nullptr;
        const PhysicsKit::Triangle* triangles = nullptr;
        Answer a;
        a.count = TriangleCollision::query(&s.scene, min, max, &vertices, &triangles);
        for (int i = 0; i < a.count; ++i)
            for (int k = 0; k < 3; ++k)
                a.corners.push_back(vertices[triangles[i].indices[k]]);
        return a;
    }

    void TearDown() override { TriangleCollision::minimumLevel = 0; }

    PhysicsScene s;
};

matrix3d placedAt(float x, float y, float z, float turnDegrees = 0.0f)
{
    matrix3d m;
    m.setRotationY(turnDegrees);
    m.m41 = x;
    m.m42 = y;
    m.m43 = z;
    return m;
}

// Every corner lies within the axis-aligned box [lo, hi] (with a small tolerance).
::testing::AssertionResult allWithin(const std::vector<vec3d>& corners, const vec3d& lo, const vec3d& hi)
{
    const float e = 1e-3f;
    for (const vec3d& c : corners) {
        if (c.x < lo.x - e || c.y < lo.y - e || c.z < lo.z - e || c.x > hi.x + e || c.y > hi.y + e || c.z > hi.z + e)
            return ::testing::AssertionFailure() << "corner (" << c.x << ", " << c.y << ", " << c.z << ") outside";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(SceneTriangles, QueryHandsOverOnlyTheTrianglesOfEntitiesInItsBoxInWorldSpace)
{
    // Two boxes of 2 x 2 x 2 in different octree cells, one of them at negative coordinates.
    ASSERT_NE(addStaticBox(L"near", vec3d(2, 2, 2), placedAt(10, 0, 0)), nullptr);
    ASSERT_NE(addStaticBox(L"far", vec3d(2, 2, 2), placedAt(-900, 5, 1300)), nullptr);

    Answer a = query(vec3d(8, -2, -2), vec3d(12, 2, 2));
    EXPECT_EQ(a.count, 12);
    EXPECT_TRUE(allWithin(a.corners, vec3d(9, -1, -1), vec3d(11, 1, 1)));

    // A second query starts again: only the other entity's triangles.
    Answer b = query(vec3d(-905, 0, 1295), vec3d(-895, 10, 1305));
    EXPECT_EQ(b.count, 12);
    EXPECT_TRUE(allWithin(b.corners, vec3d(-901, 4, 1299), vec3d(-899, 6, 1301)));

    // A box between them meets neither.
    EXPECT_EQ(query(vec3d(100, -5, 100), vec3d(110, 5, 110)).count, 0);
    // Touching a face counts as meeting it.
    EXPECT_GT(query(vec3d(11, -0.5f, -0.5f), vec3d(12, 0.5f, 0.5f)).count, 0);
}

TEST_F(SceneTriangles, SmallBoxOnATopFaceGetsThatFaceAloneWhateverThePlacement)
{
    // The query box is taken into the mesh's space before the triangle tree is walked.
    struct Case {
        const wchar_t* mesh;
        matrix3d placement;
        float top;
    } cases[] = {
        {L"top-plain", placedAt(0, 0, 0), 1.0f},
        {L"top-moved", placedAt(700, -3, -40), -2.0f},
        {L"top-turned", placedAt(-20, 4, 9, 30.0f), 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "top " << c.top);
        EntityManager::Entity* e = addStaticBox(c.mesh, vec3d(4, 2, 4), c.placement);
        ASSERT_NE(e, nullptr);
        const vec3d centre(c.placement.m41, c.top, c.placement.m43);
        Answer a = query(vec3d(centre.x - 0.1f, c.top - 0.05f, centre.z - 0.1f),
                         vec3d(centre.x + 0.1f, c.top + 0.05f, centre.z + 0.1f));
        EXPECT_EQ(a.count, 2);
        for (const vec3d& corner : a.corners)
            EXPECT_NEAR(corner.y, c.top, 1e-4f);
        delete e;
    }
}

TEST_F(SceneTriangles, EntitiesThatAreNotStaticSceneryGiveNoTriangles)
{
    struct Case {
        const char* what;
        void (*apply)(EntityManager::Entity* e);
        int expected;
    } cases[] = {
        {"visible static entity", [](EntityManager::Entity*) {}, 12},
        {"hidden entity", [](EntityManager::Entity* e) { e->hidden = 1; }, 0},
        {"hidden sub-entity", [](EntityManager::Entity* e) { e->subEntities.getHead()->element->hidden = 1; }, 0},
        {"entity kept out of the static geometry", [](EntityManager::Entity* e) { e->noStaticCollision = 1; }, 0},
        // Bodies take part as bodies: a component without a kit body still counts.
        {"entity with physics",
         [](EntityManager::Entity* e) { e->physics = new EntityManager::Physics(e, nullptr, 1.0f); }, 0},
        {"sub-entity below the minimum level",
         [](EntityManager::Entity*) { TriangleCollision::minimumLevel = 1; }, 0},
        {"sub-entity at the minimum level",
         [](EntityManager::Entity* e) {
             TriangleCollision::minimumLevel = 1;
             e->subEntities.getHead()->element->level = 1;
         },
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntityManager::Entity* e = addStaticBox(L"scenery", vec3d(2, 2, 2), placedAt(0, 0, 0));
        ASSERT_NE(e, nullptr);
        c.apply(e);
        EXPECT_EQ(query(vec3d(-3, -3, -3), vec3d(3, 3, 3)).count, c.expected);
        TriangleCollision::minimumLevel = 0;
        delete e;
    }
}

TEST_F(SceneTriangles, WhileAnEntityIsClearedOnlyTheTerrainAnswers)
{
    PhysicsScene::addFloor(0.0f, 10.0f);
    ASSERT_NE(addStaticBox(L"cleared", vec3d(2, 2, 2), placedAt(0, 1, 0)), nullptr);
    EXPECT_EQ(query(vec3d(-3, -1, -3), vec3d(3, 3, 3)).count, 2 + 12);

    s.scene.deleting = 1;
    EXPECT_EQ(query(vec3d(-3, -1, -3), vec3d(3, 3, 3)).count, 2);
    EXPECT_EQ(s.scene.triangleQueryBusy, 0);
    s.scene.deleting = 0;
    EXPECT_EQ(query(vec3d(-3, -1, -3), vec3d(3, 3, 3)).count, 2 + 12);
    EXPECT_EQ(s.scene.triangleQueryBusy, 0);
}

TEST_F(SceneTriangles, ClearingRaisesDeletingThenWaitsForARunningQuery)
{
    EntityManager::Entity* e = addStaticBox(L"waited", vec3d(2, 2, 2), placedAt(0, 0, 0));
    ASSERT_NE(e, nullptr);
    // A query is reading the scene on another thread.
    s.scene.triangleQueryBusy = 1;
    std::atomic<int> sawDeleting(-1);
    std::thread query([this, &sawDeleting] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        sawDeleting = s.scene.deleting;
        s.scene.triangleQueryBusy = 0;
    });
    const auto start = std::chrono::steady_clock::now();
    e->clear();
    const auto waited = std::chrono::steady_clock::now() - start;
    query.join();
    // The entity kept its parts until the query was done, and no new query could start meanwhile.
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_EQ(sawDeleting.load(), 1);
    EXPECT_EQ(s.scene.deleting, 0);
    EXPECT_EQ(e->subEntities.getHead(), nullptr);
}

TEST_F(SceneTriangles, BoxDroppedOnAFloorEntityComesToRestOnIt)
{
    // No terrain: the floor is an entity whose mesh is a 40 x 1 x 40 box with its top at y = 3,
    // turned and away from the origin.
    ASSERT_NE(addStaticBox(L"floor", vec3d(40, 1, 40), placedAt(30, 2.5f, -20, 20.0f)), nullptr);
    PhysicsScene::Thing& box = s.add(0, vec3d(1, 1, 1), vec3d(31, 6, -19));
    int still = 0, frames = 0;
    for (; frames < 35 * 10 && still < 10; ++frames) {
        s.run(1);
        still = box.physics->atRest ? still + 1 : 0;
    }
    ASSERT_EQ(still, 10) << "never came to rest";
    EXPECT_NEAR(box.position().y, 3.5f, 0.05f);
    EXPECT_NEAR(box.position().x, 31.0f, 0.1f);
    EXPECT_NEAR(box.position().z, -19.0f, 0.1f);
    // The entity's bounds (a point: it shows no mesh) followed the body.
    EXPECT_NEAR(box.entity->worldBox.min.y, box.position().y, 1e-4f);
    EXPECT_NEAR(box.entity->worldBox.max.x, box.position().x, 1e-4f);
}

TEST_F(SceneTriangles, ABodylessEntityInsideABodyPushesItOnlyWhenItIsStaticGeometry)
{
    // A flat board body resting on the floor, and a small body-less token half sunk into its top
    // face near one edge (a marker drawn over a board).
    struct Case {
        const char* what;
        int noStaticCollision;
        bool pushed;
        float x;
    } cases[] = {
        {"token as static geometry", 0, true, -8.0f},
        {"token kept out of the static geometry", 1, false, 8.0f},
    };
    PhysicsScene::addFloor(0.0f, 20.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsScene::Thing& board = s.add(0, vec3d(2, 0.3f, 2), vec3d(c.x, 0.15f, 0));
        s.run(35);
        const vec3d before = board.position();
        ASSERT_NEAR(before.y, 0.15f, 0.02f) << "the board did not rest on the floor";
        EntityManager::Entity* token = addStaticBox(c.noStaticCollision ? L"kept-out" : L"token",
                                                    vec3d(0.3f, 0.2f, 0.3f), placedAt(c.x + 0.7f, 0.3f, 0.1f));
        ASSERT_NE(token, nullptr);
        token->noStaticCollision = c.noStaticCollision;
        // Awake, as a board is while a stone is carried over it.
        board.physics->wake();
        s.run(70);
        const vec3d after = board.position();
        const float dx = after.x - before.x, dy = after.y - before.y, dz = after.z - before.z;
        const float moved = sqrtf(dx * dx + dy * dy + dz * dz);
        if (c.pushed)
            EXPECT_GT(moved, 0.05f);
        else
            EXPECT_LT(moved, 0.005f);
        delete token;
    }
}

TEST_F(SceneTriangles, BoxFallsThroughAHiddenFloorEntity)
{
    EntityManager::Entity* floor = addStaticBox(L"hidden-floor", vec3d(40, 1, 40), placedAt(0, -0.5f, 0));
    ASSERT_NE(floor, nullptr);
    floor->hidden = 1;
    PhysicsScene::Thing& box = s.add(0, vec3d(1, 1, 1), vec3d(0, 2, 0));
    s.run(35);
    EXPECT_LT(box.position().y, -1.0f);
}

TEST_F(SceneTriangles, AnEntityThatLosesItsPhysicsGivesTrianglesFromTheNextStep)
{
    // The floor and the falling body draw the same mesh; the floor first has a component without
    // a kit body, so neither gives static triangles.
    EntityManager::Entity* floor = addStaticBox(L"slab", vec3d(40, 1, 40), placedAt(0, -0.5f, 0));
    ASSERT_NE(floor, nullptr);
    floor->physics = new EntityManager::Physics(floor, nullptr, 1.0f);
    PhysicsScene::Thing& box = s.add(0, vec3d(1, 1, 1), vec3d(0, 4, 0));
    EntityMesh slab(L"slab");
    Primitive& shapes = slab;
    shapes.addBox(matrix3d(), vec3d(40, 1, 40), false, vec3d(1.0f, 1.0f, 1.0f));
    ASSERT_NE(box.entity->addMesh(slab, false, true, false, false, {}, {}), nullptr);
    s.run(2);
    ASSERT_GT(box.position().y, 3.0f);

    delete floor->physics;
    floor->physics = nullptr;
    s.run(70);
    EXPECT_NEAR(box.position().y, 0.5f, 0.05f);
}

// The scene's source of static triangles, counting its calls.
TriangleCollision::Source sceneSourceBefore = nullptr;
int sceneQueries = 0;

void countingSceneSource(EntityManager* scene)
{
    ++sceneQueries;
    sceneSourceBefore(scene);
}

TEST_F(SceneTriangles, BodiesMeetTheStaticTrianglesOnlyWhileSomethingGivesThem)
{
    TriangleCollision::terrainSource = nullptr;
    sceneSourceBefore = TriangleCollision::sceneSource;
    TriangleCollision::sceneSource = countingSceneSource;
    sceneQueries = 0;
    PhysicsScene::Thing& box = s.add(0, vec3d(1, 1, 1), vec3d(0, 4, 0));
    s.run(5);
    const int queriesWithoutSources = sceneQueries;
    const float fallen = box.position().y;
    // A floor entity appears under the falling body: it lands on it.
    const bool floorMade = addStaticBox(L"late-floor", vec3d(40, 1, 40), placedAt(0, -0.5f, 0)) != nullptr;
    s.run(70);
    TriangleCollision::sceneSource = sceneSourceBefore;
    ASSERT_TRUE(floorMade);
    EXPECT_EQ(queriesWithoutSources, 0);
    EXPECT_LT(fallen, 4.0f);
    EXPECT_GT(sceneQueries, 0);
    EXPECT_NEAR(box.position().y, 0.5f, 0.05f);
}

TEST_F(SceneTriangles, BodyThrownAtAWallEntityBouncesBack)
{
    PhysicsScene::addFloor(0.0f, 50.0f);
    // A wall entity whose face towards the body is at x = 5.
    ASSERT_NE(addStaticBox(L"wall", vec3d(1, 10, 40), placedAt(5.5f, 5, 0)), nullptr);
    PhysicsScene::Thing& box = s.add(0, vec3d(1, 1, 1), vec3d(0, 0.5f, 0));
    box.physics->setVelocity(vec3d(12, 0, 0));
    const PhysicsScene::Throw thrown = s.runThrow(box, 70);
    EXPECT_TRUE(thrown.cameBack);
    EXPECT_LT(thrown.maxX, 5.0f);
    EXPECT_LT(box.position().x, 4.6f);
}

} // namespace
