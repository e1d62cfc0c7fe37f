// The scene's per-frame passes on the real device: update order, draws grouped by stored mesh,
// the render-mask and frustum tests, shadow casters, and state blocks around a device reset.
#include "EntityScene.h"

#include "core/ViewFrustrum.h"

namespace {

const uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;
const uint32_t kBlack = 0xFF000000u;

// Drops the alpha byte, because pixels read back from the view are compared as 0xRRGGBB:
// rgb(0xFF00FF00) gives 0x00FF00.
uint32_t rgb(uint32_t argb) { return argb & 0xFFFFFFu; }

using Entries = std::vector<std::string>;

} // namespace

TEST_F(EntityScene, UpdateRunsFrameHooksInListOrderHiddenOnesIncluded)
{
    ProbeEntity* a = addEntity("a");
    ProbeEntity* b = addEntity("b");
    ProbeEntity* noMesh = addEntity("none");
    ProbeEntity* c = addEntity("c");
    // The meshes go on in the order c, a, b, unlike the order of construction, so the log can tell
    // which of the two the scene follows.
    addQuad(c, L"q", -1, -1, 1, 1, 10);
    addQuad(a, L"q", -1, -1, 1, 1, 10);
    addQuad(b, L"q", -1, -1, 1, 1, 10);
    b->hidden = 1;
    (void)noMesh;

    scene().update();

    // An entity joins with its first mesh: the list follows the order of first meshes.
    EXPECT_EQ(entries("frame"), (Entries{"frame c", "frame a", "frame b"}));
    // Four entities were made, but the one without a mesh is not listed. The hidden b is.
    EXPECT_EQ(scene().entityCount(), 3);
}

TEST_F(EntityScene, DrawsGroupedByStoredMeshBetweenPreAndPostHooks)
{
    // a and c share the stored mesh "first"; b has its own, created after it.
    ProbeEntity* a = addEntity("a", kRed);
    ProbeEntity* b = addEntity("b", kGreen);
    ProbeEntity* c = addEntity("c", kBlue);
    addQuad(a, L"first", -2, -2, 2, 2, 10);
    addQuad(b, L"second", -2, -2, 2, 2, 10);
    addQuad(c, L"first", -2, -2, 2, 2, 10);

    // Depth test off in the draws: the last one drawn colours the middle.
    const uint32_t middle = renderFrame(kBlack, width() / 2, height() / 2);

    // The hooks follow the list order a, b, c, while the draws go mesh by mesh: both users of
    // "first", then b. All pre hooks come before the first draw and all post hooks after the last.
    EXPECT_EQ(log, (Entries{"pre a", "pre b", "pre c", "draw a", "draw c", "draw b", "post a", "post b", "post c"}));
    EXPECT_EQ(middle, rgb(kGreen)) << "b's mesh is drawn after both users of the first mesh";
}

TEST_F(EntityScene, RenderMaskSharingABitWithTheDeviceSkipsTheEntity)
{
    // The device mask below is 2. Mask 6 is 4 + 2 and shares that bit, so the entity is skipped;
    // mask 1 shares none and is drawn, as is 0. The last row keeps mask 0, so that only the hidden
    // flag can stop the draw.
    struct Case {
        int32_t entityMask;
        int32_t hidden;
        bool drawn;
    } cases[] = {{0, 0, true}, {1, 0, true}, {2, 0, false}, {6, 0, false}, {0, 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << k.entityMask << " hidden " << k.hidden);
        log.clear();
        // Deletes the previous case's entity, which takes it out of the scene; otherwise its quad
        // could still colour the middle pixel.
        owned.clear();
        // The mask belongs to the device and not to the entity, so it outlives the case. TearDown
        // sets it back to 0.
        D3D::getDevice()->renderMask = 2;
        ProbeEntity* e = addEntity("e", kRed);
        addQuad(e, L"q", -2, -2, 2, 2, 10);
        e->renderMask = k.entityMask;
        e->hidden = k.hidden;

        const uint32_t middle = renderFrame(kBlack, width() / 2, height() / 2);

        EXPECT_EQ(middle, k.drawn ? rgb(kRed) : rgb(kBlack));
        // A skipped entity gets no pre or post hook either, so the whole log has to stay empty.
        EXPECT_EQ(log, k.drawn ? (Entries{"pre e", "draw e", "post e"}) : Entries{});
    }
}

TEST_F(EntityScene, FrustumClassesDecideWhatIsDrawn)
{
    ProbeEntity* inside = addEntity("inside", kRed);
    addQuad(inside, L"q", -1, -1, 1, 1, 10);
    ProbeEntity* behind = addEntity("behind", kGreen);
    addQuad(behind, L"behindQuad", -1, -1, 1, 1, -10);
    // One mesh in view, one behind the camera: the entity crosses the frustum and each of its
    // sub-entities is tested on its own.
    ProbeEntity* crossing = addEntity("crossing", kBlue);
    addQuad(crossing, L"front", 3, -1, 4, 1, 10);
    addQuad(crossing, L"back", 3, -1, 4, 1, -10);

    // The returned pixel is not used. The frame is rendered for the visibility values and the log
    // it leaves behind.
    renderFrame(kBlack, 0, 0);

    EXPECT_EQ(inside->visibility, EntityManager::visibleInside);
    EXPECT_EQ(behind->visibility, EntityManager::visibleOutside);
    EXPECT_EQ(crossing->visibility, EntityManager::visibleCrossing);
    // The entity behind the camera is classed as outside before the hooks run, so it gets no pre
    // hook and no draw.
    EXPECT_EQ(entries("pre"), (Entries{"pre inside", "pre crossing"}));
    EXPECT_EQ(entries("draw"), (Entries{"draw inside", "draw crossing"}));
}

TEST_F(EntityScene, ShadowCastersAreCountedInsideTheFrustum)
{
    ProbeEntity* a = addEntity("a");
    addQuad(a, L"q", -1, -1, 1, 1, 10);
    ProbeEntity* b = addEntity("b");
    addQuad(b, L"right", 2, -1, 3, 1, 10);
    ProbeEntity* behind = addEntity("behind");
    addQuad(behind, L"behindQuad", -1, -1, 1, 1, -10);
    ProbeEntity* hidden = addEntity("hidden");
    addQuad(hidden, L"hiddenQuad", -1, -1, 1, 1, 12);
    hidden->hidden = 1;
    // b now holds one visible and one hidden quad, so it still casts through "right" while "extra"
    // must add nothing.
    EntityManager::SubEntity* hiddenSub = addQuad(b, L"extra", -3, -1, -2, 1, 10);
    hiddenSub->hidden = 1;
    const ViewFrustrum& frustum = view->camera.worldFrustum;

    int allStatic = 1;
    // The 2 comes from a and from b's "right" quad. The others drop out: one lies behind the
    // camera, one entity is hidden and one sub-entity is hidden.
    EXPECT_EQ(scene().countShadowCasters(frustum, nullptr, &allStatic), 2);
    EXPECT_EQ(allStatic, 1);
    // The entity passed as second argument is left out of the count, which leaves b.
    EXPECT_EQ(scene().countShadowCasters(frustum, a, &allStatic), 1);
    EXPECT_EQ(scene().countShadowCasters(frustum, nullptr, nullptr), 1) << "without the flag it stops at the first";
    // The full count returns once the flag pointer is passed again, so the early stop above has
    // left nothing behind.
    EXPECT_EQ(scene().countShadowCasters(frustum, nullptr, &allStatic), 2);

    a->hidden = 1;
    b->hidden = 1;
    EXPECT_EQ(scene().countShadowCasters(frustum, nullptr, nullptr), 0);
}

TEST_F(EntityScene, ShadowCastersAreDrawnInTheTextureFactorAndReportMovement)
{
    ProbeEntity* left = addEntity("left");
    // The two quads lie on opposite sides of x = 0, so the pixels at a quarter and at three
    // quarters of the width test one entity each.
    addQuad(left, L"leftQuad", -9, -1, -0.5f, 1, 10);
    ProbeEntity* behind = addEntity("behind");
    addQuad(behind, L"behindQuad", 0.5f, -1, 9, 1, -10);

    // Starts at 0 so that the 1 expected below must have been written by the pass.
    int allStatic = 0;
    view->makeCurrent();
    // The shadow pass is called directly and not through the view's render, so the test opens the
    // scene itself. It clears to white because the caster is expected in black.
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kWhite, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    const bool drew = scene().renderShadowCasters(view->camera.worldFrustum, &allStatic);
    device->EndScene();

    EXPECT_TRUE(drew);
    EXPECT_EQ(allStatic, 1);
    EXPECT_EQ(capturedPixel(view, width() / 4, height() / 2), rgb(kBlack)) << "the caster, black";
    EXPECT_EQ(capturedPixel(view, 3 * width() / 4, height() / 2), rgb(kWhite)) << "nothing behind the camera";

    // An entity whose shadow hook changes device state does not count as static.
    left->changesStateInShadow = true;
    // No clear is needed this time, since only the return value and the flag are checked.
    device->BeginScene();
    EXPECT_TRUE(scene().renderShadowCasters(view->camera.worldFrustum, &allStatic));
    device->EndScene();
    EXPECT_EQ(allStatic, 0);

    left->hidden = 1;
    device->BeginScene();
    // With the last visible caster hidden the pass reports that nothing was drawn, and it sets the
    // flag back to 1 from the 0 of the call before.
    EXPECT_FALSE(scene().renderShadowCasters(view->camera.worldFrustum, &allStatic));
    device->EndScene();
    EXPECT_EQ(allStatic, 1);
}

TEST_F(EntityScene, MovingOwnMatrixSubEntityClearsTheStaticFlag)
{
    ProbeEntity* e = addEntity("e");
    EntityManager::SubEntity* sub = addQuad(e, L"q", -1, -1, 1, 1, 10, true);
    // Only the sub-entity's own matrix changes; the entity's world matrix stays as it was. The
    // update must still notice the movement and set changed.
    sub->localMatrix.m41 = 0.5f;
    e->update();
    EXPECT_TRUE(e->changed);

    int allStatic = 1;
    EXPECT_EQ(scene().countShadowCasters(view->camera.worldFrustum, nullptr, &allStatic), 1);
    EXPECT_EQ(allStatic, 0);

    // A second update with the same matrices finds no movement, so changed does not stick. The
    // flag is put back to 1 first, because the count above left it at 0.
    e->update();
    allStatic = 1;
    scene().countShadowCasters(view->camera.worldFrustum, nullptr, &allStatic);
    EXPECT_EQ(allStatic, 1) << "standing still again";
}

TEST_F(EntityScene, StateBlocksAreReleasedAndRecordedAroundAReset)
{
    ProbeEntity* e = addEntity("e", kRed);
    EntityManager::SubEntity* sub = addQuad(e, L"q", -2, -2, 2, 2, 10);
    sub->updateShader();
    ASSERT_TRUE(sub->stateBlocks.isRecorded());

    // Direct3D 9 refuses to reset a device while state blocks are alive, so they must be gone
    // after this call. The test runs only the two halves around a reset, not the reset itself.
    scene().releaseDevice();
    EXPECT_FALSE(sub->stateBlocks.isRecorded());
    EXPECT_EQ(sub->stateBlocks.saveBlock, nullptr);

    scene().restoreDevice();
    EXPECT_TRUE(sub->stateBlocks.isRecorded());
    // The frame checks that the entity still draws its colour with the blocks recorded anew.
    EXPECT_EQ(renderFrame(kBlack, width() / 2, height() / 2), rgb(kRed));
}
