// Soft shadow maps: the blurred edge a smoothed map casts on the wall against the hard step,
// a smoothing change rebuilding the map, cube faces blurred face by face, the frozen copy of
// the blurred picture, and a soft map across a device reset.
#include "ProjectionScene.h"

#include "core/String.h"
#include "render/RenderTexture.h"
#include "render/TextureData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A caster covering the left half of a light at the origin looking along +z, at z = 5.
const FakeCasters::Quad kLeftHalf = {-50.0f, -50.0f, 0.0f, 50.0f, 5.0f};
// A small map under a wide cone, so that a map texel covers a few pixels of the wall.
const int kMapSize = 64;
const float kCone = 40.0f;
// Half the width of the row read across the shadow's edge, in pixels (inside the cone).
const int kRowReach = 40;

// What a row across the edge shows: the red values from left to right.
struct EdgeRow
{
    std::vector<int> red;

    // Values clearly between the shadowed grey (0x40) and the lit white.
    int intermediates() const
    {
        int count = 0;
        for (int r : red)
            if (r > 0x40 + 8 && r < 0xFF - 8)
                ++count;
        return count;
    }
    bool rises() const
    {
        for (size_t i = 1; i < red.size(); ++i)
            if (red[i] + 2 < red[i - 1])
                return false;
        return true;
    }
    std::string text() const
    {
        std::string s;
        for (int r : red)
            s += std::to_string(r) + " ";
        return s;
    }
};

// Alpha along the middle row of one face of a cube texture (a managed copy is read).
std::vector<int> cubeFaceAlphaRow(const StructTexture& cube, int edge, int face)
{
    std::vector<int> row;
    StructTexture copy;
    copy.createCube(String(L"ShadowSoftTestCube"), UINT(edge), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DCubeTexture9* texture = copy.isEmpty() ? nullptr : copy.getCubeTexture();
    if (!texture || !copy.copyFromRenderTarget(cube))
        return row;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, D3DLOCK_READONLY)))
        return row;
    const uint8_t* line = static_cast<const uint8_t*>(locked.pBits) + locked.Pitch * (edge / 2);
    for (int x = 0; x < edge; ++x)
        row.push_back(line[x * 4 + 3]);
    texture->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    return row;
}

int countBetween(const std::vector<int>& values, int low, int high)
{
    int count = 0;
    for (int v : values)
        if (v > low && v < high)
            ++count;
    return count;
}

} // namespace

class ShadowSoftFrame : public ProjectionFrame
{
protected:
    void SetUp() override
    {
        ProjectionFrame::SetUp();
        casters.quads.push_back(kLeftHalf);
    }

    // A spot light aimed along +z that shines white.
    void aim(LightProj& light)
    {
        makeSplitTexture(light.texture, 0xFFFFFFFFu, 0xFFFFFFFFu);
        aimAlongZ(light, kCone);
    }

    void renderMap(LightProj& light)
    {
        ASSERT_EQ(D3D_OK, device->BeginScene());
        light.shadowMap.render(view);
        device->EndScene();
    }

    // The wall under the light and its map, and the row across the shadow's edge.
    EdgeRow litEdge(LightProj& light)
    {
        EdgeRow row;
        if (device->BeginScene() != D3D_OK)
            return row;
        drawWall();
        drawWallUnder(light, &light.shadowMap);
        device->EndScene();
        surface2d<Color24> image;
        if (!view->captureImage(image, -1, -1, false))
            return row;
        const int y = height() / 2;
        for (int x = width() / 2 - kRowReach; x <= width() / 2 + kRowReach; ++x)
            row.red.push_back(image.pixel(x, y).r);
        return row;
    }

    // A hard edge: shadowed on the left, lit on the right, at most the filtered texel between.
    static void expectStep(const EdgeRow& row)
    {
        ASSERT_FALSE(row.red.empty());
        EXPECT_EQ(0x40, row.red.front()) << row.text();
        EXPECT_EQ(0xFF, row.red.back()) << row.text();
        EXPECT_LE(row.intermediates(), 3) << row.text();
    }
    // A soft edge: the same ends with a run of values rising between them.
    static void expectGradient(const EdgeRow& row)
    {
        ASSERT_FALSE(row.red.empty());
        EXPECT_NEAR(0x40, row.red.front(), 4) << row.text();
        EXPECT_NEAR(0xFF, row.red.back(), 4) << row.text();
        EXPECT_GE(row.intermediates(), 8) << row.text();
        EXPECT_TRUE(row.rises()) << row.text();
    }
};

TEST_F(ShadowSoftFrame, SmoothedMapCastsAGradientWhereTheHardMapSteps)
{
    struct Case {
        float smoothing;
        bool soft;
    };
    const Case cases[] = {{0.0f, false}, {2.0f, true}, {5.0f, true}};
    int previousIntermediates = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smoothing);
        LightProj light(TextureProj::kindSpot, kMapSize, c.smoothing);
        aim(light);
        ShadowMap& map = light.shadowMap;
        ASSERT_NE(nullptr, map.renderTexture);
        renderMap(light);
        const EdgeRow row = litEdge(light);
        if (!c.soft) {
            EXPECT_EQ(map.renderTexture->getTexture(), map.boundTexture) << "a hard map binds its raw target";
            expectStep(row);
            continue;
        }
        EXPECT_EQ(map.smoother.resultTexture(), map.boundTexture);
        EXPECT_NE(map.targetTexture, map.boundTexture);
        expectGradient(row);
        EXPECT_GT(row.intermediates(), previousIntermediates) << "a stronger blur should widen the edge";
        previousIntermediates = row.intermediates();
    }
}

TEST_F(ShadowSoftFrame, SmoothingChangeRebuildsTheMapBothWays)
{
    LightProj light(TextureProj::kindSpot, kMapSize, 0.0f);
    aim(light);
    ShadowMap& map = light.shadowMap;
    renderMap(light);
    expectStep(litEdge(light));
    EXPECT_EQ(nullptr, map.smoother.vertexBuffer) << "a hard map set up a blur";

    // Switched on: blur made, rendered and blurred at once, the result bound.
    const int renders = casters.renders;
    light.changed = 0;
    ASSERT_EQ(D3D_OK, device->BeginScene());
    map.setSmoothing(3.0f, view);
    device->EndScene();
    EXPECT_EQ(renders + 1, casters.renders);
    EXPECT_EQ(1, light.changed) << "the rebuilt map must render dynamically";
    EXPECT_NE(nullptr, map.smoother.vertexBuffer);
    EXPECT_EQ(map.smoother.resultTexture(), map.boundTexture);
    expectGradient(litEdge(light));

    // And off again: the raw target is bound and the edge is a step once more.
    ASSERT_EQ(D3D_OK, device->BeginScene());
    map.setSmoothing(0.0f, view);
    device->EndScene();
    EXPECT_EQ(nullptr, map.smoother.vertexBuffer);
    EXPECT_EQ(map.renderTexture->getTexture(), map.boundTexture);
    expectStep(litEdge(light));
}

TEST_F(ShadowSoftFrame, FrozenSoftMapKeepsTheBlurredEdge)
{
    LightProj light(TextureProj::kindSpot, kMapSize, 3.0f);
    aim(light);
    light.changed = 0;
    ShadowMap& map = light.shadowMap;
    renderMap(light);
    FakeClock::now += ShadowMap::freezeDelay + 1;
    renderMap(light);
    ASSERT_EQ(ShadowMap::modeStatic, map.getMode());
    EXPECT_EQ(&map.staticTexture, map.boundTexture);
    // The raw target is cleared so that only the frozen copy can give the edge.
    ASSERT_EQ(D3D_OK, device->BeginScene());
    ASSERT_TRUE(view->pushRenderTexture(map.renderTexture, nullptr));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    view->popRenderTarget();
    device->EndScene();
    expectGradient(litEdge(light));
}

TEST_F(ShadowSoftFrame, SoftMapWorksAgainAfterADeviceReset)
{
    LightProj light(TextureProj::kindSpot, kMapSize, 3.0f);
    aim(light);
    ShadowMap& map = light.shadowMap;
    renderMap(light);
    expectGradient(litEdge(light));
    ASSERT_TRUE(D3D::getDevice()->reset(nullptr));
    EXPECT_EQ(ShadowMap::modeDynamic, map.getMode());
    EXPECT_NE(nullptr, map.smoother.vertexBuffer) << "the blur was not set up again";
    EXPECT_EQ(map.smoother.resultTexture(), map.boundTexture);
    lookAlongZ(view);
    renderMap(light);
    expectGradient(litEdge(light));
}

TEST_F(ShadowSoftFrame, SoftCubeMapBlursEveryFaceIntoTheSmoothersCube)
{
    const int edge = 64;
    LightProj hard(TextureProj::kindPoint, edge, 0.0f);
    LightProj soft(TextureProj::kindPoint, edge, 2.0f);
    for (LightProj* light : {&hard, &soft}) {
        light->local.setIdentity();
        light->setRange(10.0f);
        light->updateFrustum();
    }
    EXPECT_EQ(nullptr, hard.shadowMap.renderTexture);
    ASSERT_NE(nullptr, soft.shadowMap.renderTexture) << "a soft cube map renders its faces through the flat target";
    EXPECT_EQ(ShadowMap::renderTextureKey, soft.shadowMap.renderTexture->key);
    const StructTexture* result = soft.shadowMap.smoother.resultTexture();
    ASSERT_NE(nullptr, result);
    ASSERT_NE(nullptr, result->getCubeTexture());
    EXPECT_EQ(result, soft.shadowMap.boundTexture);
    EXPECT_EQ(&soft.shadowMap.cubeTarget, soft.shadowMap.targetTexture);
    renderMap(hard);
    renderMap(soft);
    EXPECT_EQ(12, casters.renders);

    // The caster covers the left half of the +z face (face 4): black with alpha 0 there.
    const std::vector<int> hardRow = cubeFaceAlphaRow(hard.shadowMap.cubeTarget, edge, 4);
    const std::vector<int> softRow = cubeFaceAlphaRow(*result, edge, 4);
    ASSERT_EQ(size_t(edge), hardRow.size());
    ASSERT_EQ(size_t(edge), softRow.size());
    EXPECT_EQ(0, hardRow[4]);
    EXPECT_EQ(255, hardRow[edge - 5]);
    EXPECT_EQ(0, countBetween(hardRow, 8, 247));
    EXPECT_NEAR(0, softRow[2], 8);
    EXPECT_NEAR(255, softRow[edge - 3], 8);
    EXPECT_GE(countBetween(softRow, 8, 247), 4);
    // A face without casters stays lit after the blur.
    const std::vector<int> lit = cubeFaceAlphaRow(*result, edge, 0);
    ASSERT_EQ(size_t(edge), lit.size());
    EXPECT_NEAR(255, lit[edge / 2], 8);
}
