// Projected entity shadows on the real device: the silhouette on the receiving wall, the volume's
// near face, the owner's exclusion, caching, fading with distance, image sizes, the opacity
// bound and switching a shadow off.
#include "ShadowScene.h"

#include "render/RenderTexture.h"

#include <gtest/gtest.h>

namespace {

// Checks entity shadows by their pixels on a receiving wall and by the state kept in the shadow,
// its projection and the links of the sub-entities. Each test builds its entities, gives them
// shadows through addShadow, then either draws whole frames or calls the shadow's update directly.
// Pixels, links and caching are checked after whole frames, while opacity and attachment are
// checked after update alone. Caching depends on the number of updates without movement, so the
// number of frames a test draws is part of what it checks.
int redOf(uint32_t c)
{
    return int((c >> 16) & 0xFF);
}

} // namespace

TEST_F(ShadowScene, BoxSilhouetteDarkensTheWallBehindItOnly)
{
    ProbeEntity* wall = addEntity("wall");
    addQuad(wall, L"wall", -100.0f, -100.0f, 100.0f, 100.0f, 10.0f);
    ProbeEntity* box = addEntity("box");
    addBox(box, L"box", vec3d(-1.0f, -1.0f, 4.9f), vec3d(1.0f, 1.0f, 5.1f));
    EntityManager::Shadow* shadow = addShadow(box);
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(shadow->scratch, nullptr) << "no scratch target: nothing would be drawn";

    // The first frame links the wall, the second collects its triangles.
    frame();
    const uint32_t centre = framePixel(width() / 2, height() / 2);
    // Read without another frame, so the centre and the corner come from the same picture.
    const uint32_t corner = capturedPixel(view, 4, 4);
    EXPECT_EQ(shadow->attached, 1);
    EXPECT_EQ(shadow->alpha, 255);
    // Grey 128 less the full opacity where the box stands, untouched grey around it.
    EXPECT_LT(redOf(centre), 16) << std::hex << centre;
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(corner & 0xFFFFFF, kGrey & 0xFFFFFF) << std::hex << corner;

    // Cached after a few more still frames, the wall keeps its shadow.
    for (int i = 0; i < 6; ++i)
        frame();
    // Eight updates have run by now: two for the first pixels and six in the loop. That is past
    // the seventh, at which a still shadow is cached.
    ASSERT_EQ(shadow->cached, 1);
    EXPECT_LT(redOf(framePixel(width() / 2, height() / 2)), 16);
    EXPECT_EQ(capturedPixel(view, 4, 4) & 0xFFFFFF, kGrey & 0xFFFFFF);
}

TEST_F(ShadowScene, OnlySurfacesBeyondTheNearFaceReceiveAndNeverTheOwner)
{
    // A deep box around the apex (z 5): its back part lies inside the volume, which starts
    // 0.75 behind the apex.
    ProbeEntity* box = addEntity("box");
    // The box is centred on z 5 and reaches to z 7, beyond the near face at 5.75. Its back part
    // would therefore qualify as a receiver, and only the exclusion of the owner can keep its link
    // count at 0.
    EntityManager::SubEntity* boxSub = addBox(box, L"deep box", vec3d(-1.0f, -1.0f, 3.0f), vec3d(1.0f, 1.0f, 7.0f));
    struct Receiver {
        float z;
        int links;
    };
    // The near face lies at 5 + 0.75 = 5.75, so 5.7 and 5.8 test it closely from both sides.
    const Receiver receivers[] = {{5.5f, 0}, {5.7f, 0}, {5.8f, 1}, {6.5f, 1}, {10.0f, 1}};
    std::vector<EntityManager::SubEntity*> subs;
    for (const Receiver& r : receivers) {
        ProbeEntity* e = addEntity("receiver");
        // The entities share one name, but the mesh names differ through the depth.
        const std::wstring name = L"receiver " + std::to_wstring(r.z);
        subs.push_back(addQuad(e, name.c_str(), -3.0f, -3.0f, 3.0f, 3.0f, r.z));
    }
    ASSERT_NE(addShadow(box), nullptr);
    frame();
    frame();
    EXPECT_EQ(linkCount(boxSub), 0) << "the owner received its own shadow";
    for (size_t i = 0; i < subs.size(); ++i)
        EXPECT_EQ(linkCount(subs[i]), receivers[i].links) << "receiver at z " << receivers[i].z;
}

TEST_F(ShadowScene, SeventhStillUpdateCachesAndAMoveStartsTheCountAgain)
{
    ProbeEntity* box = addEntity("box");
    addBox(box, L"box", vec3d(-1.0f, -1.0f, 4.9f), vec3d(1.0f, 1.0f, 5.1f));
    EntityManager::Shadow* shadow = addShadow(box);
    ASSERT_NE(shadow, nullptr);
    for (int update = 1; update <= 6; ++update) {
        frame();
        ASSERT_EQ(shadow->cached, 0) << "update " << update;
        EXPECT_EQ(shadow->projection.live, 1);
    }
    frame();
    EXPECT_EQ(shadow->cached, 1);
    EXPECT_EQ(shadow->projection.live, 0);
    EXPECT_FALSE(shadow->ownImage.isEmpty());
    // Once cached, the projection must sample the shadow's own image, so the Direct3D textures
    // behind both handles are compared.
    EXPECT_EQ(shadow->projection.texture.getD3DTexture(), shadow->ownImage.getD3DTexture());

    // A move makes it live again; three still updates later one more move starts over.
    moveTo(box, 0.5f, 0.0f, 0.0f);
    frame();
    EXPECT_EQ(shadow->cached, 0);
    EXPECT_TRUE(shadow->ownImage.isEmpty());
    frame();
    frame();
    moveTo(box, 0.0f, 0.0f, 0.0f);
    // The three updates since the first move must not count any more. Had they been kept, the
    // shadow would be cached at the fourth update here instead of the seventh.
    for (int update = 1; update <= 6; ++update) {
        frame();
        ASSERT_EQ(shadow->cached, 0) << "update " << update << " after the second move";
    }
    frame();
    EXPECT_EQ(shadow->cached, 1);
}

TEST_F(ShadowScene, OwnerMovedEveryFrameNeverCaches)
{
    ProbeEntity* box = addEntity("box");
    addBox(box, L"box", vec3d(-1.0f, -1.0f, 4.9f), vec3d(1.0f, 1.0f, 5.1f));
    EntityManager::Shadow* shadow = addShadow(box);
    ASSERT_NE(shadow, nullptr);
    for (int i = 0; i < 20; ++i) {
        // Switching between x 0 and 0.1 gives each frame after the first a position that differs
        // from the one before. Twenty frames are far more than the seven that would cache a still
        // shadow.
        moveTo(box, (i & 1) ? 0.1f : 0.0f, 0.0f, 0.0f);
        frame();
        ASSERT_EQ(shadow->cached, 0) << "frame " << i;
    }
    EXPECT_TRUE(shadow->ownImage.isEmpty());
}

TEST_F(ShadowScene, OpacityFadesOutTowardsTheMaximumDistance)
{
    ProbeEntity* box = addEntity("box");
    // The box is centred on z 0, so moving it by a distance puts its centre at exactly that z.
    addBox(box, L"box", vec3d(-1.0f, -1.0f, -0.1f), vec3d(1.0f, 1.0f, 0.1f));
    EntityManager::Shadow* shadow = addShadow(box);
    ASSERT_NE(shadow, nullptr);
    struct Case {
        float distance;
        int alpha;
        int attached;
    };
    // (1 - d² / 100²) / 0.28, at most 1: 0.679 at 90, 0 at 100; beyond 100 detached.
    const Case cases[] = {{5.0f, 255, 1},  {84.0f, 255, 1}, {90.0f, 173, 1},
                          {100.0f, 0, 1}, {101.0f, 0, 0},  {50.0f, 255, 1}};
    // The worked value at 90 is (1 - 0.81) / 0.28 = 0.679, times 255 = 173. At 84 the quotient is
    // 1.05 and is cut to 1. The case at 50 comes after the one at 101 on purpose: it shows that a
    // detached shadow attaches again.
    for (const Case& c : cases) {
        moveTo(box, 0.0f, 0.0f, c.distance);
        shadow->update();
        EXPECT_EQ(shadow->attached, c.attached) << c.distance;
        // The opacity is compared only while the shadow is attached, so the 0 listed for distance
        // 101 is not tested.
        if (c.attached) {
            EXPECT_EQ(shadow->alpha, c.alpha) << c.distance;
        }
    }
}

TEST_F(ShadowScene, QualityChoosesTheImageEdgeAndShadowsOfOneSizeShareTheScratchTarget)
{
    struct Case {
        int quality;
        int size;
    };
    // Qualities 0 to 4 double the edge from 64 up to 1024. Values outside that range, here 5 and
    // -1, get the 256 of quality 2.
    const Case cases[] = {{0, 64}, {1, 128}, {2, 256}, {3, 512}, {4, 1024}, {5, 256}, {-1, 256}};
    std::vector<EntityManager::Shadow*> made;
    for (const Case& c : cases) {
        ProbeEntity* e = addEntity("box");
        const std::wstring name = L"box " + std::to_wstring(c.quality);
        addBox(e, name.c_str(), vec3d(-1.0f, -1.0f, 4.9f), vec3d(1.0f, 1.0f, 5.1f));
        EntityManager::Shadow* shadow = addShadow(e, c.quality);
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->size, c.size) << "quality " << c.quality;
        ASSERT_NE(shadow->scratch, nullptr) << "quality " << c.quality;
        EXPECT_EQ(shadow->scratch->width, c.size);
        EXPECT_EQ(shadow->scratch->key, EntityManager::Shadow::kScratchKey);
        made.push_back(shadow);
    }
    // Entries 2, 5 and 6 all have an edge of 256 and must use one target between them, while entry
    // 0 with its edge of 64 must have another.
    EXPECT_EQ(made[2]->scratch, made[5]->scratch);
    EXPECT_EQ(made[5]->scratch, made[6]->scratch);
    EXPECT_NE(made[0]->scratch, made[2]->scratch);
}

TEST_F(ShadowScene, StrengthBoundsTheOpacityWithinZeroAndOne)
{
    ProbeEntity* box = addEntity("box");
    addBox(box, L"box", vec3d(-1.0f, -1.0f, 4.9f), vec3d(1.0f, 1.0f, 5.1f));
    EntityManager::Shadow* shadow = addShadow(box);
    ASSERT_NE(shadow, nullptr);
    struct Case {
        float value, stored;
        int alpha;
    };
    // The box stands about 5 units away, where the distance fade is still at its limit of 1, so
    // the opacity shows the strength alone. 0.5 * 255 = 127.5 is truncated to 127.
    const Case cases[] = {{2.0f, 1.0f, 255}, {-1.0f, 0.0f, 0}, {0.5f, 0.5f, 127}, {1.7f, 1.0f, 255}};
    for (const Case& c : cases) {
        shadows()->setStrength(c.value);
        // Exact comparison works because 0, 0.5 and 1 have exact float values.
        EXPECT_EQ(shadows()->strength, c.stored) << c.value;
        shadow->update();
        EXPECT_EQ(shadow->alpha, c.alpha) << c.value;
    }
}

TEST_F(ShadowScene, ClearingTheOwnerSwitchesTheShadowOffEverywhere)
{
    ProbeEntity* wall = addEntity("wall");
    EntityManager::SubEntity* wallSub = addQuad(wall, L"wall", -100.0f, -100.0f, 100.0f, 100.0f, 10.0f);
    ProbeEntity* box = addEntity("box");
    addBox(box, L"box", vec3d(-1.0f, -1.0f, 4.9f), vec3d(1.0f, 1.0f, 5.1f));
    // The count is taken before the shadow exists, so the checks below hold whatever else the
    // scene has registered.
    const int entriesBefore = *scene().projections.getCountRef();
    ASSERT_NE(addShadow(box), nullptr);
    frame();
    ASSERT_EQ(*scene().projections.getCountRef(), entriesBefore + 1);
    ASSERT_EQ(linkCount(wallSub), 1);
    ASSERT_NE(shadows()->root, nullptr);

    // Clearing the owner has to undo the shadow in four places: the owner's pointer, the scene's
    // projection entries, the link on the wall and the manager's list. The list ends up empty
    // because this was the only shadow.
    box->clear();
    EXPECT_EQ(box->shadow, nullptr);
    EXPECT_EQ(*scene().projections.getCountRef(), entriesBefore);
    EXPECT_EQ(linkCount(wallSub), 0);
    EXPECT_EQ(shadows()->root, nullptr);
    // A frame without it draws nothing.
    EXPECT_EQ(framePixel(width() / 2, height() / 2) & 0xFFFFFF, kGrey & 0xFFFFFF);
}
