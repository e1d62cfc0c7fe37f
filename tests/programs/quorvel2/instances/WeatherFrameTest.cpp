// The weather decoration drawn off screen on the real device: the plates behind its texts and
// the animation's sprites at the animation element.
#include "InstancesFixture.h"

#include "online/WeatherInstance.h"

#include "scene/SpriteManager.h"

namespace
{
    typedef class DecoManager::Functions::Weather WeatherDefinition;
    const uint32_t clearColour = 0xFF204060u;

    bool isClear(uint32_t pixel)
    {
        return (pixel & 0xFFFFFFu) == (clearColour & 0xFFFFFFu);
    }
}

class WeatherFrame : public InstancesTest
{
};

TEST_F(WeatherFrame, ThePreviewShowsPlatesAndSpritesAtTheirElements)
{
    WeatherDefinition definition(nullptr);
    // The animation to the right of the texts.
    definition.getAnimationElement()->position = vec3d(0.8f, 0.0f, 0.0f);
    definition.getAnimationElement()->rebuild();
    WeatherDefinition::Instance preview(definition, view, nullptr, nullptr);
    definition.setPreview(&preview);
    ASSERT_NE(nullptr, preview.getCityText());
    ASSERT_GT(preview.getCityText()->getWidth(), 0.0f) << "the city text has its glyphs";
    ASSERT_EQ(7u, preview.getAnimation().getOrder().size());
    for (int slot = 0; slot < WeatherDefinition::Instance::Animation::slotCount; ++slot)
        ASSERT_NE(nullptr, preview.getAnimation().getSprite(slot)) << slot;

    matrix3d world;
    world.setIdentity();
    world.m43 = 4.0f;
    OffscreenTarget target(view, side, clearColour);
    ASSERT_TRUE(target.ok());
    ASSERT_TRUE(target.draw([&] {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        preview.preRender(world);
        SpriteManager::beginSprites();
        SpriteManager::renderList(view->sprites);
        SpriteManager::endSprites();
    }));
    // The city's black plate stands on the element, a little wider than the text.
    const float h = preview.getCityText()->getHeight() * 0.002f;
    const float w = preview.getCityText()->getWidth() * 0.001f;
    const uint32_t plateEdge = target.pixelAt(vec3d(w + 0.02f, h * 0.5f, 4.0f));
    EXPECT_EQ(0u, plateEdge & 0xFFFFFFu) << std::hex << plateEdge;
    EXPECT_TRUE(isClear(target.pixelAt(vec3d(w + 0.06f, h * 0.5f, 4.0f)))) << "beyond the plate's margin";
    // The sprites around the animation element's box (0.6 high, standing on (0.8, 0, 4)).
    int covered = 0;
    for (float y : {0.1f, 0.3f, 0.5f})
        for (float x : {0.7f, 0.8f, 0.9f})
            covered += isClear(target.pixelAt(vec3d(x, y, 4.0f))) ? 0 : 1;
    EXPECT_GE(covered, 6) << "sprites at the element";
    EXPECT_TRUE(isClear(target.pixelAt(vec3d(-0.8f, 0.5f, 4.0f)))) << "nothing on the other side";
    definition.setPreview(nullptr);
}
