// Stored meshes and sub-entities on the real device: one upload per name, drawing into a
// captured frame with the recorded state blocks, clip planes, shadow and projection draws,
// vertex rewrites, and a device reset.
#include "SceneMeshes.h"

#include "RenderViewFixture.h"
#include "render/FrameStatistics.h"
#include "scene/Entity.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <memory>

namespace {

// Unlit, coloured by the texture factor: red, whatever the vertices hold.
void redThroughTextureFactor(EntityManager::Entity*, void*, Shader&)
{
    // As the shader callback this supplies the states that updateShader records for the
    // sub-entity. One test also calls it directly, to set the same states by hand.
    IDirect3DDevice9* d = D3D::Device::device;
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000u);
    // SELECTARG1 passes the first argument through alone, so neither a texture nor the vertex
    // colours can alter the red.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
}

// Set to 0 before each test. Its address also serves as the user pointer that addRed hands over,
// so countDraw can tell that the right pointer came back.
int drawCallbackCalls = 0;
// Not reset between tests, so it means something only after a draw in the same test.
Shader* drawnMaterial = nullptr;
void countDraw(EntityManager::Entity*, void* part, Shader& material)
{
    ++drawCallbackCalls;
    EXPECT_EQ(part, &drawCallbackCalls);
    drawnMaterial = &material;
}

// Tests add red quads with addRed and draw them from a callback inside a rendered frame, then
// compare captured pixels. Drawing has to happen in that callback, since frame() clears the target
// at its start.
class SubEntityDraw : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be asked for here
        // before the view is touched.
        if (IsSkipped())
            return;
        EntityManager::StoredMesh::clearRegistry();
        ASSERT_NE(view->entities, nullptr) << "the test view is made with its entity scene";
        drawCallbackCalls = 0;
    }
    void TearDown() override
    {
        // The order matters: the entities go first because their sub-entities still use stored
        // meshes and the view's scene, then the registry, and the base fixture comes last.
        entities.clear();
        EntityManager::StoredMesh::clearRegistry();
        // The callback still refers to the argument of a frame() call that has returned, so it
        // must not run again.
        recorder.onRenderBegin = nullptr;
        RenderViewFixture::TearDown();
    }

    // A new entity of the view showing a red quad of the mesh.
    EntityManager::SubEntity* addRed(EntityMesh& mesh, bool forceNew = false)
    {
        entities.push_back(std::make_unique<EntityManager::Entity>(view, -1));
        EntityManager::SubEntity* sub =
            entities.back()->addMesh(mesh, false, true, false, forceNew,
                                     EntityManager::Entity::ShaderCallback(redThroughTextureFactor, nullptr),
                                     EntityManager::Entity::DrawCallback(countDraw, &drawCallbackCalls));
        // Records the state blocks from the shader callback. addMesh may give no sub-entity; null
        // is then passed on and the tests assert on it.
        if (sub)
            sub->updateShader();
        // The entity in the list owns the sub-entity, so the pointer stays good only until the
        // list is cleared or the sub-entity is removed.
        return sub;
    }

    // Renders a frame cleared to black in which draw runs, and reads pixel (x, y).
    uint32_t frame(const std::function<void()>& draw, int x, int y)
    {
        // Capturing by reference works because render runs the callback before this function
        // returns.
        recorder.onRenderBegin = [&]() {
            // Depth is cleared along with the colour, so a quad drawn in an earlier frame cannot
            // hide the next one.
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
            draw();
        };
        view->makeCurrent();
        view->render(1, false, false, 0, 1, false, false, false, false);
        return capturedPixel(view, x, y);
    }

    // Renders a frame with draw and gives the pixels at the left and right quarter and the middle.
    struct Samples {
        uint32_t left, middle, right;
    };
    Samples frameSamples(const std::function<void()>& draw)
    {
        const D3DPRESENT_PARAMETERS& p = view->presentParameters();
        const int w = static_cast<int>(p.BackBufferWidth), h = static_cast<int>(p.BackBufferHeight);
        Samples s;
        // This call renders the frame and has to come first. The other two samples only read what
        // it captured, so draw runs once for each set of samples. For a width of 640 the columns
        // are 160, 320 and 480.
        s.middle = frame(draw, w / 2, h / 2);
        s.left = capturedPixel(view, w / 4, h / 2);
        s.right = capturedPixel(view, 3 * w / 4, h / 2);
        return s;
    }

    std::vector<std::unique_ptr<EntityManager::Entity>> entities;
};

// Colours are compared without alpha: the frame is cleared to 0xFF000000 and an untouched pixel is
// expected as 0x000000.
const uint32_t kRed = 0xFF0000u;
const uint32_t kBlack = 0x000000u;

} // namespace

TEST_F(SubEntityDraw, TwoUsersOfOneNameUploadOnce)
{
    EntityMesh first(L"quad"), second(L"quad");
    makeQuad(first, -1, -1, 1, 1, 10);
    makeQuad(second, -1, -1, 1, 1, 10);
    EntityManager::SubEntity* a = addRed(first);
    EntityManager::SubEntity* b = addRed(second);
    ASSERT_TRUE(a && b);
    EntityManager::StoredMesh* stored = a->getStoredMesh();
    // The second mesh has the same name, so it brings no buffers of its own and uses those
    // uploaded for the first.
    ASSERT_EQ(b->getStoredMesh(), stored);
    ASSERT_NE(stored->vertexBuffer, nullptr);
    ASSERT_NE(stored->indexBuffer, nullptr);
    EXPECT_EQ(stored->vertexCount, 4);
    // The two triangles share two of the four corners, so there are six indices for four vertices.
    EXPECT_EQ(stored->indexCount, 6);
    EXPECT_EQ(stored->triangleCount, 2);
    EXPECT_EQ(EntityManager::StoredMesh::registryCount(), 1);

    EntityMesh forced(L"quad");
    makeQuad(forced, -1, -1, 1, 1, 10);
    EntityManager::SubEntity* c = addRed(forced, true);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->getStoredMesh()->vertexBuffer, stored->vertexBuffer) << "forceNew uploads its own copy";
}

TEST_F(SubEntityDraw, DrawsWithItsStateBlocksAndRestoresTheStatesAfterwards)
{
    EntityMesh mesh(L"red quad");
    makeQuad(mesh, -20, -20, 20, 20, 10);
    EntityManager::SubEntity* sub = addRed(mesh);
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->stateBlocks.isRecorded());

    DWORD lightingAfter = 0, colourOpAfter = 0;
    D3D::FrameStatistics::startFrame();
    const Samples s = frameSamples([&]() {
        // These are the opposite of what the red callback sets, so a draw that left its states
        // behind would show in the values read afterwards.
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        // Binding the buffers is the caller's part and comes before each draw.
        sub->getStoredMesh()->bind();
        sub->draw();
        // Read inside the callback, right after the draw, before the rest of the frame can change
        // the states.
        device->GetRenderState(D3DRS_LIGHTING, &lightingAfter);
        device->GetTextureStageState(0, D3DTSS_COLOROP, &colourOpAfter);
    });
    EXPECT_EQ(s.middle, kRed);
    EXPECT_EQ(s.left, kRed);
    EXPECT_EQ(D3D::FrameStatistics::triangles, 2);
    EXPECT_EQ(drawCallbackCalls, 1);
    EXPECT_EQ(drawnMaterial, &sub->material);
    EXPECT_EQ(lightingAfter, static_cast<DWORD>(TRUE)) << "the save block brings the states back";
    EXPECT_EQ(colourOpAfter, static_cast<DWORD>(D3DTOP_MODULATE));
}

TEST_F(SubEntityDraw, BackFacingQuadIsCulledByTheDefaultCullMode)
{
    EntityMesh mesh(L"turned away");
    makeQuad(mesh, -20, -20, 20, 20, 10);
    // Turns the triangles' vertex order round, so the quad faces away from the viewer although its
    // corners stay in place.
    MeshTools::flipWinding(mesh);
    EntityManager::SubEntity* sub = addRed(mesh);
    ASSERT_NE(sub, nullptr);
    auto draw = [&]() {
        sub->getStoredMesh()->bind();
        sub->draw();
    };
    EXPECT_EQ(frameSamples(draw).middle, kBlack);
    // No updateShader follows, and the next frame is red all the same: the cull setting is read at
    // draw time, not only when the blocks are recorded.
    sub->material.cullSetting = ShaderMethod::cullNone;
    EXPECT_EQ(frameSamples(draw).middle, kRed);
}

TEST_F(SubEntityDraw, ClipPlaneCutsTheQuadAndIsPoppedAgain)
{
    EntityMesh mesh(L"clipped");
    makeQuad(mesh, -20, -20, 20, 20, 10);
    EntityManager::SubEntity* sub = addRed(mesh);
    ASSERT_NE(sub, nullptr);
    sub->clipPlaneOn = 1;
    // The normal points along +x from the origin, so the half with x > 0 stays. The left sample
    // lies in the other half.
    sub->clipPlane.setNormalPoint(vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, 0.0f));
    const int planesBefore = D3D::getDevice()->clipPlaneCount;
    // Starts at a value no count can have, so the comparison below fails if the callback never
    // runs.
    int planesAfter = -1;
    const Samples s = frameSamples([&]() {
        sub->getStoredMesh()->bind();
        sub->draw();
        planesAfter = D3D::getDevice()->clipPlaneCount;
    });
    EXPECT_EQ(s.left, kBlack) << "x < 0 is cut away";
    EXPECT_EQ(s.right, kRed);
    EXPECT_EQ(planesAfter, planesBefore);
}

TEST_F(SubEntityDraw, WithoutStateBlocksItStillDraws)
{
    EntityMesh mesh(L"no blocks");
    makeQuad(mesh, -20, -20, 20, 20, 10);
    EntityManager::SubEntity* sub = addRed(mesh);
    ASSERT_NE(sub, nullptr);
    sub->releaseStateBlocks();
    const Samples s = frameSamples([&]() {
        // With the blocks gone, draw works with whatever the device is set to, so the red states
        // are set by hand.
        redThroughTextureFactor(nullptr, nullptr, sub->material);
        sub->getStoredMesh()->bind();
        sub->draw();
        // There is no save block to bring the states back either, so the ones changed by hand are
        // put back to Direct3D's defaults here.
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    });
    EXPECT_EQ(s.middle, kRed);
}

TEST_F(SubEntityDraw, ShadowDrawIsBlackThroughTheTextureFactor)
{
    EntityMesh mesh(L"caster");
    makeQuad(mesh, -20, -20, 20, 20, 10);
    EntityManager::SubEntity* sub = addRed(mesh);
    ASSERT_NE(sub, nullptr);
    const Samples s = frameSamples([&]() {
        // Clears to white over the black of frame(), since a black shadow could not be told from a
        // black background.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        // Starting from a white factor means that the black in the middle can only come from
        // drawShadow setting its own.
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
        sub->getStoredMesh()->bind();
        sub->drawShadow();
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
    });
    EXPECT_EQ(s.middle, kBlack);
}

TEST_F(SubEntityDraw, RewrittenVerticesAreDrawnAndAMismatchedCountIsIgnored)
{
    EntityMesh mesh(L"moving");
    makeQuad(mesh, -20, -20, 20, 20, 10);
    EntityManager::SubEntity* sub = addRed(mesh);
    ASSERT_NE(sub, nullptr);
    auto draw = [&]() {
        sub->getStoredMesh()->bind();
        sub->draw();
    };
    // Only the right half now.
    EntityMesh moved(L"moving");
    // The quad now runs from x = 0.5 to 20, so its centre is 20.5 / 2 = 10.25 and the left sample
    // falls outside it.
    makeQuad(moved, 0.5f, -20, 20, 20, 10);
    bbox3d bounds = *moved.getBounds();
    sub->refreshVertices(moved, bounds, false);
    EXPECT_FLOAT_EQ(sub->box.center.x, 10.25f);
    Samples s = frameSamples(draw);
    EXPECT_EQ(s.left, kBlack);
    EXPECT_EQ(s.right, kRed);

    // Five vertices do not fit the four stored ones: nothing changes.
    EntityMesh bigger(L"moving");
    makeQuad(bigger, -20, -20, 20, 20, 10);
    VertexPointers* extra = bigger.getVertex(4);
    extra->position[2] = 10.0f;
    // The count is raised by hand to 5, against the 4 the stored mesh was built with.
    bigger.vertexCount() = 5;
    // Had this been accepted, the full-width corners would be back and the left sample would turn
    // red.
    sub->getStoredMesh()->rewriteVertices(bigger, false);
    s = frameSamples(draw);
    EXPECT_EQ(s.left, kBlack);
}

TEST_F(SubEntityDraw, MeshWithoutUsableIndicesGetsNoIndexBufferAndDrawsNothing)
{
    EntityMesh noIndices(L"points");
    makeQuad(noIndices, -20, -20, 20, 20, 10);
    // The vertices stay and only the indices are dropped, so the vertex buffer is still made.
    noIndices.indexCount() = 0;
    EntityManager::StoredMesh a(&noIndices, false);
    EXPECT_NE(a.vertexBuffer, nullptr);
    EXPECT_EQ(a.indexBuffer, nullptr);

    EntityMesh badIndex(L"damaged");
    makeQuad(badIndex, -20, -20, 20, 20, 10);
    // Valid indices run from 0 to 3. One bad triangle costs the mesh its whole index buffer, even
    // though the two before it are sound.
    badIndex.addTriangle(0, 1, 9);
    EntityManager::StoredMesh b(&badIndex, false);
    EXPECT_EQ(b.indexBuffer, nullptr) << "an index past the vertices is refused";

    D3D::FrameStatistics::startFrame();
    const Samples s = frameSamples([&]() {
        a.bind();
        // Without an index buffer the call has to return without drawing and without counting
        // triangles.
        a.drawTriangles();
        b.bind();
        b.drawTriangles();
    });
    EXPECT_EQ(s.middle, kBlack);
    EXPECT_EQ(D3D::FrameStatistics::triangles, 0);
}

namespace {

// The describer is given no user pointer, so the test passes the light's values to it through this
// variable.
EntityManager::SubEntity::ProjectionInfo testLight;
// Leaves the projection argument unread, which lets the test call drawProjection with a null one.
bool describeTestLight(TextureProj*, EntityManager::SubEntity::ProjectionInfo& info)
{
    info = testLight;
    return true;
}

} // namespace

TEST_F(SubEntityDraw, ProjectedLightBelowTheIntensityThresholdDrawsNothing)
{
    EntityMesh mesh(L"lit");
    makeQuad(mesh, -20, -20, 20, 20, 10);
    EntityManager::SubEntity* sub = addRed(mesh);
    ASSERT_NE(sub, nullptr);
    // The hook is static and shared by all sub-entities, so it is kept here and put back at the
    // end.
    auto saved = EntityManager::SubEntity::describeProjection;
    testLight = EntityManager::SubEntity::ProjectionInfo();
    testLight.isLight = 1;
    // This kind has no falloff with distance, so the quad's position plays no part in the result.
    testLight.kind = 2;

    const struct {
        bool describer;
        float intensity;
        // Without a describer nothing is drawn however bright the light is. With one, 0.0009 draws
        // nothing and 0.001 already draws both triangles.
        int triangles;
    } cases[] = {{false, 1.0f, 0}, {true, 0.0009f, 0}, {true, 0.001f, 2}, {true, 1.0f, 2}};
    for (const auto& c : cases) {
        EntityManager::SubEntity::describeProjection = c.describer ? describeTestLight : nullptr;
        testLight.intensity = c.intensity;
        // Starts the triangle count again for each case, so that one case's 2 does not add to the
        // next.
        D3D::FrameStatistics::startFrame();
        frame(
            [&]() {
                sub->getStoredMesh()->bind();
                sub->drawProjection(nullptr, false);
            },
            0, 0);
        // The triangle count is the measure here; the pixel that frame() returns is ignored.
        EXPECT_EQ(D3D::FrameStatistics::triangles, c.triangles) << "intensity " << c.intensity;
    }
    EntityManager::SubEntity::describeProjection = saved;
}

TEST_F(SubEntityDraw, StoredMeshSurvivesADeviceResetAndStateBlocksAreRecordedAgain)
{
    EntityMesh mesh(L"kept");
    makeQuad(mesh, -20, -20, 20, 20, 10);
    EntityManager::SubEntity* sub = addRed(mesh);
    ASSERT_NE(sub, nullptr);
    IDirect3DVertexBuffer9* buffer = sub->getStoredMesh()->vertexBuffer;

    // Direct3D 9 refuses a reset while state blocks exist, so they are released before it and
    // recorded again after it.
    sub->releaseStateBlocks();
    ASSERT_TRUE(D3D::getDevice()->reset(nullptr));
    sub->updateShader();
    ASSERT_TRUE(sub->stateBlocks.isRecorded());
    EXPECT_EQ(sub->getStoredMesh()->vertexBuffer, buffer) << "managed buffers need no new upload";

    // An unchanged pointer does not prove the contents, so the quad is drawn once more from the
    // old buffers.
    const Samples s = frameSamples([&]() {
        sub->getStoredMesh()->bind();
        sub->draw();
    });
    EXPECT_EQ(s.middle, kRed);
}
