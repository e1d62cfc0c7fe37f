// Sprites drawn into an off-screen target with alpha: the default shader, the list's hidden and
// render-mask rules, the texture rotation and the ownership of the shader.
#include "OffscreenTarget.h"
#include "RenderViewFixture.h"

#include "core/String.h"
#include "scene/SpriteManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The alpha 0x40 is neither clear nor opaque, so a draw that wrote the texture's alpha of 0xFF
// would show. Red drawn over this target must read 0x40FF0000.
const uint32_t kClear = 0x40203040u;
const uint32_t kRed = 0xFFFF0000u;
const uint32_t kBlue = 0xFF0000FFu;

class SpriteFrame : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to stop by
        // itself before it uses the view.
        if (IsSkipped())
            return;
        ASSERT_NE(nullptr, view->sprites);
        ASSERT_NE(nullptr, SpriteManager::sharedQuad);
        texture.create(String(L"SpriteTestTexture"), 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        ASSERT_FALSE(texture.isEmpty());
        // Top half red, bottom half blue.
        texture.fillRect(0, 3, -1, -1, Color::fromARGB(kRed), 0, true, false);
        texture.fillRect(4, 7, -1, -1, Color::fromARGB(kBlue), 0, true, false);
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a skipped or failed SetUp, so release can meet a texture
        // that was never created. It comes before the base TearDown, while the fixture is still
        // up.
        texture.release();
        RenderViewFixture::TearDown();
    }

    // A sprite of side 2 facing the camera at (x, 0, 5), drawing the test texture.
    SpriteManager::Sprite* makeSprite(float x, SpriteManager::Shader* shader = nullptr)
    {
        // The caller deletes the sprite. With no shader given, the sprite draws with the default
        // one.
        SpriteManager::Sprite* sprite = new SpriteManager::Sprite(shader, view, String());
        // The axes are full side lengths: a sprite at x = 0 reaches from -1 to 1, so a probe at
        // 0.5 hits it and one at 1.6 misses.
        sprite->frame.setAxes(vec3d(2, 0, 0), vec3d(0, 2, 0), vec3d(0, 0, 2), vec3d(x, 0, 5));
        sprite->texture.assign(texture);
        return sprite;
    }

    StructTexture texture;
};

// Counts its calls; records its deletion.
class CountingShader : public SpriteManager::Shader
{
public:
    // The flag is written by the destructor, so it must outlive the shader.
    CountingShader(bool owned, bool* deletedFlag) : owned(owned), deleted(deletedFlag) {}
    ~CountingShader() override { *deleted = true; }
    void apply() override { ++applied; }
    void restore() override { ++restored; }
    bool ownedBySprite() override { return owned; }

    bool owned;
    bool* deleted;
    int applied = 0;
    int restored = 0;
};

} // namespace

TEST_F(SpriteFrame, DefaultShaderDrawsOpaqueTextureAndKeepsTheTargetAlpha)
{
    SpriteManager::Sprite* sprite = makeSprite(0.0f);
    OffscreenTarget target(view, 64, kClear);
    ASSERT_TRUE(target.draw([&] { sprite->drawAlone(); }));
    // Colour from the texture, alpha of the target as it was.
    EXPECT_EQ(0x40FF0000u, target.pixelAt(vec3d(0, 0.5f, 5)));
    EXPECT_EQ(0x400000FFu, target.pixelAt(vec3d(0, -0.5f, 5)));
    EXPECT_EQ(kClear, target.pixelAt(vec3d(1.6f, 0, 5)));
    EXPECT_EQ(kClear, target.pixel(0, 0));
    // 15 is the red, green, blue and alpha write bits together: drawing without alpha must put the
    // full mask back. Starting from 0 keeps a failed query from passing.
    DWORD writes = 0;
    device->GetRenderState(D3DRS_COLORWRITEENABLE, &writes);
    EXPECT_EQ(15u, writes);
    delete sprite;
}

TEST_F(SpriteFrame, ListSkipsHiddenSpritesThatDrawAloneStillDraws)
{
    SpriteManager::Sprite* sprite = makeSprite(0.0f);
    sprite->hidden = 1;
    OffscreenTarget target(view, 64, kClear);
    ASSERT_TRUE(target.draw([&] { SpriteManager::renderList(view->sprites); }));
    EXPECT_EQ(kClear, target.pixelAt(vec3d(0, 0.5f, 5)));

    // The hidden flag is still set here; only the list obeys it.
    ASSERT_TRUE(target.draw([&] { sprite->drawAlone(); }));
    EXPECT_EQ(0x40FF0000u, target.pixelAt(vec3d(0, 0.5f, 5)));
    delete sprite;
}

TEST_F(SpriteFrame, UnderARenderMaskOnlySpritesNotLimitedToUnmaskedPassesDraw)
{
    // The two sprites cover x from -2.5 to -0.5 and from 0.5 to 2.5, so each probe below sees one
    // of them alone.
    SpriteManager::Sprite* left = makeSprite(-1.5f);
    SpriteManager::Sprite* right = makeSprite(1.5f);
    right->unmaskedOnly = 1;
    const struct {
        int mask;
        bool rightDrawn;
    } cases[] = {{0, true}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        OffscreenTarget target(view, 64, kClear);
        D3D::getDevice()->renderMask = c.mask;
        const bool drawn = target.draw([&] { SpriteManager::renderList(view->sprites); });
        // The mask lives on the shared device object. It is reset before the assertion, which
        // would leave the test on failure and pass the mask on to later tests.
        D3D::getDevice()->renderMask = 0;
        ASSERT_TRUE(drawn);
        EXPECT_EQ(0x40FF0000u, target.pixelAt(vec3d(-1.5f, 0.5f, 5)));
        EXPECT_EQ(c.rightDrawn ? 0x40FF0000u : kClear, target.pixelAt(vec3d(1.5f, 0.5f, 5)));
    }
    delete left;
    delete right;
}

TEST(SpriteTextureRotation, QuarterTurnMapsRightMiddleToBottomMiddle)
{
    // The turn is about the centre (0.5, 0.5). For 90 degrees, (1, 0.5) lies (0.5, 0) from the
    // centre, which turns into (0, 0.5) and gives (0.5, 1); the centre itself stays put.
    const struct {
        float degrees;
        float u, v, expectedU, expectedV;
    } cases[] = {
        {90.0f, 1.0f, 0.5f, 0.5f, 1.0f},
        {90.0f, 0.5f, 0.5f, 0.5f, 0.5f},
        {180.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {0.0f, 0.25f, 0.75f, 0.25f, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const matrix3d m = SpriteManager::textureRotationMatrix(c.degrees);
        // A 2D texture coordinate is (u, v, 1) times the matrix.
        EXPECT_NEAR(c.expectedU, c.u * m.m11 + c.v * m.m21 + m.m31, 1e-5f);
        EXPECT_NEAR(c.expectedV, c.u * m.m12 + c.v * m.m22 + m.m32, 1e-5f);
    }
    const matrix3d identity;
    const matrix3d none = SpriteManager::textureRotationMatrix(0.0f);
    // The bytes are compared, so a rounding residue or a negative zero fails here, though the
    // tolerance above would let it pass.
    EXPECT_EQ(0, memcmp(&identity, &none, sizeof(matrix3d)));
}

TEST_F(SpriteFrame, QuarterTurnShowsTheTextureBottomOnTheRight)
{
    SpriteManager::Sprite* sprite = makeSprite(0.0f);
    sprite->textureRotation[0] = 90.0f;
    OffscreenTarget target(view, 64, kClear);
    ASSERT_TRUE(target.draw([&] { sprite->drawAlone(); }));
    // x = 0.6 is u = 0.8 on the sprite, which the turn maps to v = 0.8, in the blue half. x = -0.6
    // gives v = 0.2, in the red half.
    EXPECT_EQ(0x400000FFu, target.pixelAt(vec3d(0.6f, 0, 5)));
    EXPECT_EQ(0x40FF0000u, target.pixelAt(vec3d(-0.6f, 0, 5)));
    delete sprite;
}

TEST_F(SpriteFrame, SpriteDeletesOnlyAShaderItOwns)
{
    for (bool owned : {false, true}) {
        SCOPED_TRACE(owned);
        bool deleted = false;
        CountingShader* shader = new CountingShader(owned, &deleted);
        SpriteManager::Sprite* sprite = makeSprite(0.0f, shader);
        // The count is taken with the new sprite already in the list, so deleting it must leave
        // one less.
        const int listed = *view->sprites->getCountRef();
        OffscreenTarget target(view, 16, kClear);
        EXPECT_TRUE(target.draw([&] { sprite->drawAlone(); }));
        // The counters are read before the sprite goes, since an owned shader is deleted with it.
        EXPECT_EQ(1, shader->applied);
        EXPECT_EQ(1, shader->restored);
        delete sprite;
        EXPECT_EQ(listed - 1, *view->sprites->getCountRef());
        EXPECT_EQ(owned, deleted);
        // The flag is checked first because this delete sets it too. Deleting an owned shader here
        // would free it twice.
        if (!owned)
            delete shader;
    }
}
