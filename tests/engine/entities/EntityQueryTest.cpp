// The scene's spatial queries: the ray cast with its box-first candidates, the segment test, the
// oriented-box query, and the view's pick ray with its pick event.
#include "EntityScene.h"

#include "core/OrientedBox.h"

#include <cfloat>

namespace {

const vec3d kOrigin(0.0f, 0.0f, 0.0f);

} // namespace

TEST_F(EntityScene, RayHitsTheNearestEntityAndItsTriangle)
{
    // The farther entity is added first, so a cast that took the first hit in list order would
    // return the wrong one.
    ProbeEntity* farther = addEntity("far");
    EntityManager::SubEntity* farSub = addQuad(farther, L"farQuad", -1, -1, 1, 1, 20);
    ProbeEntity* nearer = addEntity("near");
    EntityManager::SubEntity* nearSub = addQuad(nearer, L"nearQuad", -1, -1, 1, 1, 10);
    (void)farSub;

    // The end point is input and output: a hit moves it to the point hit. At z = 10 the ray has
    // gone a tenth of the way, which gives (0.025, 0.05, 10).
    vec3d end(0.25f, 0.5f, 100.0f);
    const vec3d direction = vec3d(0.25f, 0.5f, 100.0f).normalized();
    float distance = 0.0f;
    EntityManager::SubEntity* hit = nullptr;
    ASSERT_TRUE(scene().rayCast(kOrigin, end, 0, &distance, &hit, true));

    EXPECT_EQ(hit, nearSub);
    EXPECT_NEAR(end.z, 10.0f, 1e-4f);
    EXPECT_NEAR(end.x, 0.025f, 1e-4f);
    // The distance runs along the ray and not along z, so the depth of 10 is divided by the
    // direction's z. The result is slightly more than 10.
    EXPECT_NEAR(distance, 10.0f / direction.z, 1e-3f);
    // The normal points back towards the start of the ray, hence -1 in z.
    EXPECT_NEAR(EntityManager::lastHitNormal.z, -1.0f, 1e-5f);
    // The quad's texture runs from (0, 0) at x = -1 to (1, 1) at y = -1.
    EXPECT_NEAR(EntityManager::lastHitTexCoord.x, (0.025f + 1.0f) / 2.0f, 1e-3f);
    // v grows downwards, so y = 0.05 gives (1 - 0.05) / 2 = 0.475, while x = 0.025 gives u =
    // 0.5125.
    EXPECT_NEAR(EntityManager::lastHitTexCoord.y, (1.0f - 0.05f) / 2.0f, 1e-3f);
}

TEST_F(EntityScene, NearerTriangleWinsOverNearerBox)
{
    // deep's box starts at z = 5 (a small triangle off the ray) but its triangle on the ray lies
    // at z = 30; flat's box and triangle are at z = 20.
    ProbeEntity* deep = addEntity("deep");
    addQuad(deep, L"deepQuad", -1, -1, 1, 1, 30);
    addQuad(deep, L"marker", 5, 5, 6, 6, 5);
    ProbeEntity* flat = addEntity("flat");
    EntityManager::SubEntity* flatSub = addQuad(flat, L"flatQuad", -1, -1, 1, 1, 20);

    vec3d end(0.0f, 0.0f, 100.0f);
    EntityManager::SubEntity* hit = nullptr;
    // The ray enters deep's box at z = 5 and flat's at z = 20, yet deep's triangle is hit only at
    // 30. The cast therefore must not settle for the first box that yields a triangle. The
    // distance pointer may be null.
    ASSERT_TRUE(scene().rayCast(kOrigin, end, 0, nullptr, &hit, false));
    EXPECT_EQ(hit, flatSub);
    EXPECT_NEAR(end.z, 20.0f, 1e-4f);
}

TEST_F(EntityScene, RayMissesLeaveEverythingUnchanged)
{
    // The first ray runs along x = 0, through the gap between the quads at x -1 and 1. The other
    // two aim at x = -1.5, within the left quad, so there the minimum level or the hidden flag has
    // to turn the hit down.
    struct Case {
        const char* what;
        vec3d end;
        int minLevel;
        bool hideEntity;
        int cull;
    } cases[] = {
        // Inside the entity's box (which spans both quads) but between the triangles.
        {"box hit, no triangle", vec3d(0.0f, 0.0f, 10.0f), 0, false, ShaderMethod::cullDefault},
        {"level below the minimum", vec3d(-1.5f, 0.0f, 10.0f), 1, false, ShaderMethod::cullDefault},
        {"hidden entity", vec3d(-1.5f, 0.0f, 10.0f), 0, true, ShaderMethod::cullDefault},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        owned.clear();
        ProbeEntity* e = addEntity("e");
        addQuad(e, L"left", -2, -1, -1, 1, 10)->material.cullSetting = k.cull;
        addQuad(e, L"right", 1, -1, 2, 1, 10);
        e->hidden = k.hideEntity ? 1 : 0;

        // The cast takes the end by reference and moves it on a hit, so each case works on a copy
        // and compares it with the original.
        vec3d end = k.end;
        // No cast can return a negative distance, so an unwanted write would show.
        float distance = -7.0f;
        EntityManager::SubEntity* hit = nullptr;
        EXPECT_FALSE(scene().rayCast(kOrigin, end, k.minLevel, &distance, &hit, false));
        EXPECT_EQ(end.x, k.end.x);
        EXPECT_EQ(end.z, k.end.z);
        EXPECT_EQ(distance, -7.0f);
        EXPECT_EQ(hit, nullptr);
    }
}

TEST_F(EntityScene, BackFacesAreHitOnlyWithoutDefaultCulling)
{
    // Default culling makes the quad one-sided for the ray, as it would be when drawn. Both other
    // settings let the ray hit it from behind.
    struct Case {
        int cull;
        bool hit;
    } cases[] = {{ShaderMethod::cullDefault, false}, {ShaderMethod::cullNone, true}, {ShaderMethod::cullOther, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cull);
        owned.clear();
        ProbeEntity* e = addEntity("e");
        addQuad(e, L"q", -1, -1, 1, 1, 10)->material.cullSetting = k.cull;
        // From behind the quad, looking back towards the origin.
        vec3d end(0.0f, 0.0f, 0.0f);
        EXPECT_EQ(scene().rayCast(vec3d(0.0f, 0.0f, 30.0f), end, 0, nullptr, nullptr, false), k.hit);
    }
}

TEST_F(EntityScene, RayTestCountsOnlyTrianglesBeforeTheTarget)
{
    ProbeEntity* e = addEntity("e");
    addQuad(e, L"q", -1, -1, 1, 1, 10);
    EntityManager::RayHit where;
    float distance = 0.0f;
    // The target comes first and the start of the ray second, the reverse of rayCast. From the
    // origin to z = 5 the ray ends before the quad at 10, so nothing counts.
    EXPECT_EQ(scene().rayTest(vec3d(0.0f, 0.0f, 5.0f), kOrigin, &distance, &where), 0);
    EXPECT_EQ(scene().rayTest(vec3d(0.0f, 0.0f, 15.0f), kOrigin, &distance, &where), 1);
    // Measured from the origin; from the target at z = 15 it would be 5.
    EXPECT_NEAR(distance, 10.0f, 1e-4f);
    EXPECT_NEAR(where.position.z, 10.0f, 1e-4f);
}

TEST_F(EntityScene, BoxQueryFindsOverlappingSubEntitiesHiddenOnesToo)
{
    ProbeEntity* a = addEntity("a");
    EntityManager::SubEntity* aSub = addQuad(a, L"q", -1, -1, 1, 1, 10);
    ProbeEntity* b = addEntity("b");
    EntityManager::SubEntity* bSub = addQuad(b, L"atOrigin", -1, -1, 1, 1, 0);
    // b's quad lies at z = 0 in its own space and reaches the region only through the entity's
    // matrix: 0 + 10.5 lies between 9 and 11. The query must therefore compare world positions.
    moveTo(b, 0.0f, 0.0f, 10.5f);
    b->hidden = 1;
    ProbeEntity* farther = addEntity("far");
    addQuad(farther, L"q", -1, -1, 1, 1, 10);
    // This entity uses the same mesh name as a but stands 600 units away, so a shared stored mesh
    // alone must not bring it into the result.
    moveTo(farther, 600.0f, 0.0f, 0.0f);

    bbox3d region;
    region.min = vec3d(-0.5f, -0.5f, 9.0f);
    region.max = vec3d(0.5f, 0.5f, 11.0f);
    // min and max are written directly, so the box's centre has to be brought into line before the
    // query is built from it.
    region.updateCenter();
    OrientedBox query;
    query.setFromBBox(region);

    int count = -1;
    DynArray<EntityManager::SubEntity*>& found = scene().queryBox(query, &count);
    // An ASSERT, because the next line reads two elements whatever the count.
    ASSERT_EQ(count, 2);
    // Copied out to be searched, since the test does not depend on the order of the results.
    std::vector<EntityManager::SubEntity*> subs = {*found.at(0), *found.at(1)};
    EXPECT_NE(std::find(subs.begin(), subs.end(), aSub), subs.end());
    EXPECT_NE(std::find(subs.begin(), subs.end(), bSub), subs.end());

    region.min = vec3d(100.0f, 100.0f, 100.0f);
    region.max = vec3d(101.0f, 101.0f, 101.0f);
    region.updateCenter();
    query.setFromBBox(region);
    scene().queryBox(query, &count);
    EXPECT_EQ(count, 0);
}

TEST_F(EntityScene, PickEventReachesTheEntityUnderThePixel)
{
    ProbeEntity* left = addEntity("left", 0xFFFF0000u);
    EntityManager::SubEntity* leftSub = addQuad(left, L"leftQuad", -9, -2, -0.5f, 2, 10);
    ProbeEntity* right = addEntity("right", 0xFF00FF00u);
    addQuad(right, L"rightQuad", 0.5f, -2, 9, 2, 10);
    // Rendering first proves that the left quad is what the user would see at the very pixel
    // picked below.
    ASSERT_EQ(renderFrame(0xFF000000u, width() / 4, height() / 2), 0xFF0000u) << "left is under the pixel";

    const Camera& camera = view->camera;
    vec3d direction;
    // Screen positions are fractions of the view: (0.25, 0.5) is the pixel (width / 4, height / 2)
    // checked above.
    direction.setPickDirectionFromScreen(0.25f, 0.5f, camera.projection, camera.view);
    vec3d end;
    vec3d::scaled(end, direction, 1000.0f);
    vec3d::plus(end, end, camera.position);
    int data = 0;
    float distance = 0.0f;

    // The code -1 asks for a plain test: the result is filled in, but onPick is not called.
    EntityManager::PickResult plain = view->pickRay(0, camera.position, end, &distance, 2, &data, -1, false);
    EXPECT_EQ(plain.kind, 1);
    EXPECT_EQ(plain.hit, leftSub);
    EXPECT_EQ(left->picks, 0) << "a plain test delivers no event";

    // The ray is built anew because a hit pulls its end in to the point hit, as the z of 10 read
    // through lastPick.end below shows.
    vec3d::scaled(end, direction, 1000.0f);
    vec3d::plus(end, end, camera.position);
    EntityManager::PickResult picked = view->pickRay(0, camera.position, end, nullptr, 2, &data, 4, false);
    EXPECT_EQ(picked.kind, 1);
    EXPECT_EQ(left->picks, 1);
    EXPECT_EQ(right->picks, 0);
    EXPECT_EQ(left->pickedSub, leftSub);
    EXPECT_EQ(left->lastPick.messageCode, 4);
    // The event carries the caller's own pointer, so the addresses are compared and not the
    // values.
    EXPECT_EQ(left->lastPick.messageData, &data);
    // The second pick was given no distance pointer, yet the event has to hold the same distance
    // as the plain test.
    EXPECT_NEAR(left->lastPick.distance, distance, 1e-3f);
    EXPECT_NEAR(left->lastPick.end->z, 10.0f, 1e-3f);

    // Straight up from the camera the ray misses both quads. The sum of picks staying at 1 shows
    // that a miss delivers no event, even with a message code.
    vec3d upwards(0.0f, 1000.0f, 0.0f);
    EntityManager::PickResult none = view->pickRay(0, camera.position, upwards, nullptr, 2, &data, 4, false);
    EXPECT_EQ(none.kind, 0);
    EXPECT_EQ(none.hit, nullptr);
    EXPECT_EQ(left->picks + right->picks, 1);
}
