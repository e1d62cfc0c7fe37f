// Butterflies: landing on a test floor through the landing callback, sitting and taking off,
// swarms, batches through the ring buffer, the vertices of one butterfly and the shadow tests.
#include "RenderViewFixture.h"
#include "RingRecorder.h"

#include "core/Timer.h"
#include "nature/InsectSystem.h"
#include "core/Scalar.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/Mesh.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

typedef InsectSystem::Butterfly Butterfly;

// The test floor: the plane z = floorZ, seen from above (up is -z).
float floorZ = 0.0f;
// Time stands still unless a test writes here, so update can run thousands of times without a
// leave time coming due.
uint32_t now = 0;

uint32_t testClock()
{
    return now;
}

// Replaces end with the point where the segment meets the floor and leaves the normal in
// EntityManager::lastHitNormal, where the landing code's normal is expected to come from. On a
// miss it returns 0 and changes neither.
int floorCallback(D3D::Device::SwapChain*, const vec3d& start, vec3d& end)
{
    // A positive product means both ends lie on one side. An end exactly on the floor gives 0 and
    // counts as a hit. The second test keeps a segment lying in the floor from dividing by zero
    // below.
    if ((start.z - floorZ) * (end.z - floorZ) > 0.0f || start.z == end.z)
        return 0;
    // From z = -0.6 to z = 0.6 with the floor at 0, f is 0.6 / 1.2 = 0.5, the middle of the
    // segment. The z value is set to floorZ itself, so no rounding gets into it.
    float f = (floorZ - start.z) / (end.z - start.z);
    end.set(start.x + (end.x - start.x) * f, start.y + (end.y - start.y) * f, floorZ);
    EntityManager::lastHitNormal = vec3d(0.0f, 0.0f, -1.0f);
    return 1;
}

// Sets nothing, since the slab that uses it is there to block paths and its test never renders.
void plainShader(EntityManager::Entity*, void*, Shader&) {}

// A box mesh of the given size with its near corner at the origin.
void makeBox(Mesh<EntityManager::MeshVertex, 274>& mesh, const vec3d& size)
{
    // The bits of i pick the corner: 5 is binary 101, so it takes the far x and z and the near y.
    for (int i = 0; i < 8; ++i) {
        VertexPointers* v = mesh.getVertex(i);
        v->position[0] = (i & 1) ? size.x : 0.0f;
        v->position[1] = (i & 2) ? size.y : 0.0f;
        v->position[2] = (i & 4) ? size.z : 0.0f;
        v->normal[2] = -1.0f;
    }
    mesh.vertexCount() = 8;
    // Each row lists a face's corners so that the edge from the second to the third splits it. Row
    // {0, 1, 2, 3} gives triangles (0, 2, 1) and (1, 2, 3). The order gives the six faces the same
    // outward winding, so keep it when editing a row.
    const int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 6, 2}, {1, 5, 3, 7}, {2, 3, 6, 7}, {4, 5, 0, 1}};
    for (const auto& f : faces) {
        mesh.addTriangle(f[0], f[2], f[1]);
        mesh.addTriangle(f[1], f[2], f[3]);
    }
    // Has to come after the corners and the vertex count are set, because the bounds are taken
    // from them.
    mesh.updateBounds();
}

class InsectSystemTest : public RenderViewFixture
{
protected:
    // A skip in the base class only returns from the base SetUp, hence the check before view is
    // used. The globals are set anew because tests change them, and the fixed seed makes the
    // random paths repeatable.
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        if (IsSkipped())
            return;
        srand(7);
        floorZ = 0.0f;
        now = 1000;
        Timer::frameFactor = 1.0f;
        system.reset(new InsectSystem(view));
        system->clock = testClock;
        system->createIndexBuffer();
        system->createVertexBuffer();
        if (!system->vertexBuffer || !system->indexBuffer)
            GTEST_SKIP() << "no insect buffers";
    }

    // The system goes before the base class takes down the view it was created with. After a
    // skipped SetUp the pointer is null and reset does nothing.
    void TearDown() override
    {
        system.reset();
        Timer::frameFactor = 1.0f;
        RenderViewFixture::TearDown();
    }

    // A swarm whose random points lie above the floor, with one butterfly diving through it.
    Butterfly* diver()
    {
        // Up is -z, so this box lies one to two units above the floor. The butterfly starts below
        // it at z = -0.6, heading down. The swarm is created empty, which makes the list's tail
        // the butterfly just added.
        bbox3d box;
        box.min = vec3d(-1.0f, -1.0f, -2.0f);
        box.max = vec3d(1.0f, 1.0f, -1.0f);
        InsectSystem::Swarm* swarm = system->addSwarm(&box, 0, 0);
        swarm->addButterfly(vec3d(0.0f, 0.0f, -0.6f), vec3d(0.2f, 0.0f, 1.2f));
        return static_cast<Butterfly*>(swarm->insects.getTail()->element);
    }

    // Updates until the butterfly is in the state; false after the frame limit.
    bool runUntil(Butterfly* b, void (Butterfly::*state)(float), int frames)
    {
        // A butterfly's state is the member function that drives it, so comparing pointers tells
        // what it is doing. The check comes before each update: one already in the state is not
        // moved on.
        for (int i = 0; i < frames && b->state != state; ++i)
            system->update();
        return b->state == state;
    }

    void renderSwarms()
    {
        // Direct3D 9 takes draw calls only between BeginScene and EndScene.
        device->BeginScene();
        system->render();
        device->EndScene();
    }

    std::unique_ptr<InsectSystem> system;
};

// Follows one butterfly through land, sit and fly. The target lies 0.05 above the landing point
// along the normal, and sitting starts exactly on that target.
TEST_F(InsectSystemTest, ButterflyLandsOnTheFloorSitsAndLeavesAfterItsLeaveTime)
{
    system->setLandingCallback(floorCallback);
    Butterfly* b = diver();
    ASSERT_TRUE(runUntil(b, &Butterfly::land, 2000));
    EXPECT_FLOAT_EQ(-1.0f, b->normal.z);
    EXPECT_NEAR(-0.05f, b->target.z, 1e-5f);
    EXPECT_NEAR(0.0f, b->landingPoint.z, 1e-5f);

    ASSERT_TRUE(runUntil(b, &Butterfly::sit, 2000));
    vec3d position = b->matrix.getRow(4);
    EXPECT_FLOAT_EQ(b->target.x, position.x);
    EXPECT_FLOAT_EQ(b->target.z, position.z);
    EXPECT_FLOAT_EQ(1.0f, b->blend);
    // The clock has not moved since the butterfly sat down, so this difference is the whole wait
    // it drew.
    int32_t wait = clockDifference(b->leaveTime, now);
    EXPECT_GE(wait, 2000);
    EXPECT_LE(wait, 18383);

    // One tick before the leave time it must still sit; on the tick itself, below, it must go.
    now = b->leaveTime - 1;
    system->update();
    EXPECT_TRUE(b->state == &Butterfly::sit);
    // The rotation stays the landing one: up along the floor's normal.
    EXPECT_NEAR(-1.0f, b->matrix.m23, 1e-4f);

    now = b->leaveTime;
    system->update();
    EXPECT_TRUE(b->state == &Butterfly::fly);
    EXPECT_FLOAT_EQ(0.4f, b->approach);
    EXPECT_FLOAT_EQ(system->settings.flySpeed, b->speed);
    // Two units up from the target is minus 2 in z, so a target at -0.05 gives a path point at
    // -2.05.
    EXPECT_FLOAT_EQ(b->target.z - 2.0f, b->path[1].z);
}

// Taking off tries random paths and gives up looking after ten. The test repeats the random
// numbers to prove which of them was kept.
TEST_F(InsectSystemTest, AfterTenBlockedTakeOffPathsTheTenthIsUsed)
{
    system->setLandingCallback(floorCallback);
    Butterfly* b = diver();
    ASSERT_TRUE(runUntil(b, &Butterfly::sit, 4000));

    // A slab above the whole room blocks every way up.
    Mesh<EntityManager::MeshVertex, 274> mesh(L"insect-test-slab");
    makeBox(mesh, vec3d(100.0f, 100.0f, 0.6f));
    std::unique_ptr<EntityManager::Entity> slab(new EntityManager::Entity(view, -1));
    ASSERT_NE(nullptr, slab->addMesh(mesh, false, true, false, false,
                                     EntityManager::Entity::ShaderCallback(plainShader, nullptr),
                                     EntityManager::Entity::DrawCallback()));
    // The slab covers -50 to 50 in x and y, and -1.8 to -1.2 in z. A climb from about -0.05 to
    // -2.05 has to cross it. It is placed only after the landing, so it can't disturb that.
    slab->worldMatrix.m41 = -50.0f;
    slab->worldMatrix.m42 = -50.0f;
    slab->worldMatrix.m43 = -1.8f;
    slab->update();

    now = b->leaveTime;
    // Seeded right before the update, so the take-off's tries draw from the start of a known
    // sequence. The swarm has just this one butterfly to draw from it.
    srand(99);
    system->update();
    ASSERT_TRUE(b->state == &Butterfly::fly);
    EXPECT_TRUE(b->isPathBlocked(0.1f));

    // Each try draws one random point; the path holds the tenth.
    srand(99);
    // Nine failed tries at three numbers each use up 27; the next three are the tenth point. They
    // are drawn in separate statements because x, y and z must come in that order.
    for (int i = 0; i < 27; ++i)
        randomFloat();
    const bbox3d& box = b->swarm->box;
    float x = box.min.x + randomFloat() * (box.max.x - box.min.x);
    float y = box.min.y + randomFloat() * (box.max.y - box.min.y);
    float z = box.min.z + randomFloat() * (box.max.z - box.min.z);
    EXPECT_FLOAT_EQ(x, b->path[2].x);
    EXPECT_FLOAT_EQ(y, b->path[2].y);
    EXPECT_FLOAT_EQ(z, b->path[2].z);

    // The entity is destroyed before the registry of stored meshes is emptied, not after.
    slab.reset();
    EntityManager::StoredMesh::clearRegistry();
}

// The clock starts 256 ticks before its wrap. A wait of 2000 then ends at 1744, a smaller number
// than now. At 0xFFFFFFF0 a plain comparison would call that time past, while the signed
// difference still gives 1760 ticks to go.
TEST_F(InsectSystemTest, LeaveTimeHoldsAcrossTheClockWrap)
{
    system->setLandingCallback(floorCallback);
    now = 0xFFFFFF00u;
    Butterfly* b = diver();
    ASSERT_TRUE(runUntil(b, &Butterfly::sit, 4000));
    ASSERT_LT(b->leaveTime, 0x10000000u) << "the leave time wrapped past zero";
    now = 0xFFFFFFF0u;
    system->update();
    EXPECT_TRUE(b->state == &Butterfly::sit);
}

// The clock stays put, so only the floor can cause the take-off. The update before the move shows
// that the butterfly stays while the floor does, and then a shift of 0.01 is enough.
TEST_F(InsectSystemTest, SittingButterflyLeavesAtOnceWhenTheSurfaceMoves)
{
    system->setLandingCallback(floorCallback);
    Butterfly* b = diver();
    ASSERT_TRUE(runUntil(b, &Butterfly::sit, 4000));
    system->update();
    ASSERT_TRUE(b->state == &Butterfly::sit);
    floorZ = 0.01f;
    system->update();
    EXPECT_TRUE(b->state == &Butterfly::fly);
}

// Two separate reasons not to land: first no callback at all, then a callback with landing
// switched off for the swarm.
TEST_F(InsectSystemTest, WithoutCallbackOrLandingButterfliesKeepFlying)
{
    Butterfly* b = diver();
    EXPECT_FALSE(runUntil(b, &Butterfly::land, 300));

    system->setLandingCallback(floorCallback);
    b->swarm->setLandingAllowed(0);
    EXPECT_FALSE(runUntil(b, &Butterfly::land, 300));
    // The path keeps its current, next and one more point as segments pass.
    EXPECT_GE(b->pathCount, 3);
    EXPECT_LE(b->pathCount, InsectSystem::Insect::kMaxPathPoints);
}

TEST_F(InsectSystemTest, SwarmsArePopulatedOnlyWithABoxAndOnlyWithButterflies)
{
    bbox3d box;
    box.max = vec3d(1.0f, 1.0f, 1.0f);
    struct Case {
        const bbox3d* box;
        int kind;
        int afterAdd;
        int afterPopulate;
    };
    // Without a box addSwarm leaves the swarm empty, but a direct populate still fills it. With a
    // box, a second populate(5) stays at 5, so the argument is a total and not an addition. Kind 1
    // stays empty both times, and removeLast must accept an empty swarm.
    const Case cases[] = {{nullptr, 0, 0, 5}, {&box, 0, 5, 5}, {&box, 1, 0, 0}};
    for (const Case& c : cases) {
        InsectSystem::Swarm* swarm = system->addSwarm(c.box, c.kind, 5);
        EXPECT_EQ(c.afterAdd, *swarm->insects.getCountRef());
        swarm->populate(5);
        EXPECT_EQ(c.afterPopulate, *swarm->insects.getCountRef());
        swarm->removeLast();
        EXPECT_EQ(c.afterPopulate > 0 ? c.afterPopulate - 1 : 0, *swarm->insects.getCountRef());
        system->removeSwarm(swarm);
    }
    EXPECT_EQ(nullptr, system->swarms.getHead());
}

// A butterfly has 6 vertices and 4 triangles. 170 of them take 1020 vertices and 680 triangles;
// the 171st goes into a second batch with 4 triangles.
TEST_F(InsectSystemTest, ButterfliesDrawIn170PerBatchAndOtherKindsDrawNothing)
{
    bbox3d box;
    box.min = vec3d(-1.0f, -1.0f, 4.0f);
    box.max = vec3d(1.0f, 1.0f, 6.0f);
    system->addSwarm(&box, 0, 171);
    InsectSystem::Swarm* other = system->addSwarm(&box, 1, 0);
    other->addButterfly(vec3d(0.0f, 0.0f, 5.0f), vec3d(0.1f, 0.0f, 0.0f));
    system->update();
    EXPECT_NE(0.0f, other->insects.getHead()->element->t) << "butterflies of other kinds are updated";

    // Created after the update, so it sees only the locks and draws of the rendering.
    RingRecorder recorder(device, system->vertexBuffer);
    ASSERT_TRUE(recorder.isActive());
    renderSwarms();
    ASSERT_EQ(2u, recorder.locks.size());
    EXPECT_EQ(static_cast<DWORD>(D3DLOCK_DISCARD), recorder.locks[0].flags);
    // The ring advances by 1024 vertices of 32 bytes per batch, though the first used only 1020.
    // The second lock can promise not to overwrite, since it lies past the first batch; two
    // batches leave the ring offset at 2048.
    EXPECT_EQ(1024u * 32, recorder.locks[1].offset);
    EXPECT_EQ(static_cast<DWORD>(D3DLOCK_NOOVERWRITE), recorder.locks[1].flags);
    ASSERT_EQ(2u, recorder.draws.size());
    EXPECT_EQ(680u, recorder.draws[0].triangles);
    EXPECT_EQ(4u, recorder.draws[1].triangles);
    EXPECT_EQ(2048, system->ringOffset);
}

TEST_F(InsectSystemTest, AKnownButterflyWritesTheSixVerticesOfItsWings)
{
    bbox3d box;
    InsectSystem::Swarm* swarm = system->addSwarm(&box, 0, 1);
    Butterfly* b = static_cast<Butterfly*>(swarm->insects.getHead()->element);
    // Right along x, up along -z, heading along y, at (1, 2, 3).
    b->matrix.setAxes(vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f),
                      vec3d(1.0f, 2.0f, 3.0f));
    b->size = 0.1f;
    b->wing.set(0.08f, -0.06f);
    b->wingSpeed = 0.5f;
    // The grid has to be set before the cell is chosen. Ten columns make a cell 0.1 wide, which
    // gives the steps of 0.05 and 0.1 in the expected u values.
    system->settings.atlasGrid = intvec2d(10, 1);
    b->chooseAtlasCell();

    // Eight floats in the order the system writes them, 32 bytes in all. The comparison below
    // walks them as a plain float array starting at x.
    struct Vertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    std::vector<Vertex> out(8);
    // Sends the output into the local array in place of a locked vertex buffer. The pointer is
    // cleared after the call because the array ends with this test.
    system->lockPointer = reinterpret_cast<uint8_t*>(out.data());
    system->batchVertices = 0;
    system->batchTriangles = 0;
    b->writeVertices();
    system->lockPointer = nullptr;
    EXPECT_EQ(6, system->batchVertices);
    EXPECT_EQ(4, system->batchTriangles);

    // M(p) = p.x right + p.y up + p.z heading + position; D = 2 size heading.
    // L = (-0.08, 0.06, -0.1), C = (0, 0.6 * 0.5 * -0.06, -0.1), R = (0.08, 0.06, -0.1).
    float left = b->texCoords[0].x;
    // For the first row, x is 1 - 0.08 = 0.92, y is 2 - 0.1 = 1.9 and z is 3 - 0.06 = 2.94. The
    // second row adds D, 0.2 along y. The outer normals have length 0.1, so they are not
    // normalized.
    const Vertex expected[6] = {
        {0.92f, 1.9f, 2.94f, 0.06f, 0.0f, -0.08f, left, 1.0f},
        {0.92f, 2.1f, 2.94f, 0.06f, 0.0f, -0.08f, left, 0.0f},
        {1.0f, 1.9f, 3.018f, 0.0f, 0.0f, -1.0f, left + 0.05f, 1.0f},
        {1.0f, 2.1f, 3.018f, 0.0f, 0.0f, -1.0f, left + 0.05f, 0.0f},
        {1.08f, 1.9f, 2.94f, 0.06f, 0.0f, 0.08f, left + 0.1f, 1.0f},
        {1.08f, 2.1f, 2.94f, 0.06f, 0.0f, 0.08f, left + 0.1f, 0.0f},
    };
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const float* got = &out[k].x;
        const float* want = &expected[k].x;
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(want[i], got[i], 1e-5f) << "component " << i;
    }
}

TEST_F(InsectSystemTest, ShadowPassDrawsOnlyTheButterfliesInTheFrustum)
{
    bbox3d box;
    InsectSystem::Swarm* swarm = system->addSwarm(&box, 0, 6);
    const ViewFrustrum& frustum = view->camera.worldFrustum;
    // Every butterfly behind the camera first.
    int index = 0;
    // The matrices are placed by hand, with no update afterwards that could move the butterflies
    // again.
    for (SCList<InsectSystem::Insect>::Node* node = swarm->insects.getHead(); node; node = node->next, ++index)
        node->element->matrix.setAxes(vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f),
                                      vec3d(0.0f, 0.0f, -5.0f));
    EXPECT_FALSE(system->isAnyVisible(frustum));

    // Butterflies 0, 2 and 4 move in front of the camera, so the pass must draw 3 times 4 = 12
    // triangles in one call.
    index = 0;
    for (SCList<InsectSystem::Insect>::Node* node = swarm->insects.getHead(); node; node = node->next, ++index)
        if (index % 2 == 0)
            node->element->matrix.m43 = 5.0f;
    EXPECT_TRUE(system->isAnyVisible(frustum));

    RingRecorder recorder(device, system->vertexBuffer);
    ASSERT_TRUE(recorder.isActive());
    device->BeginScene();
    EXPECT_TRUE(system->renderVisible(frustum));
    device->EndScene();
    ASSERT_EQ(1u, recorder.draws.size());
    EXPECT_EQ(12u, recorder.draws[0].triangles);
}

} // namespace
