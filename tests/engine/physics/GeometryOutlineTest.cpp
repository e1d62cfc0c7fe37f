// Editor outlines of collision geometries and of a physics body's kit geometries, checked on the
// read-back render target of the real device.
#include "DeviceFixture.h"

#include "PhysicsScene.h"
#include "core/BoundingBox.h"
#include "render/SwapChain.h"

#include <cmath>
#include <functional>

namespace {

// Pure red, so that a test of the red bits alone tells drawn pixels from the black background.
const Color red = Color::ColorARGB(255, 255, 0, 0);

// Doubles both measures, so the same provider fits a box, which goes by size, and a sphere, which
// goes by diameter.
struct Doubler : EntityManager::CollisionBody::Geometry::Interface {
    void adjust(int, EntityManager::CollisionBody::GeometryValues& v) override
    {
        vec3d::scaled(v.size, v.size, 2.0f);
        v.diameter *= 2.0f;
    }
};

class GeometryOutline : public DeviceFixture
{
protected:
    // Projects a world point with the view's current matrix and cuts the result to whole pixels.
    // The result can therefore be a pixel away from where a line was rasterized, which redNear()
    // allows for.
    static intvec2d toPixel(const vec3d& p)
    {
        vec3d s = p;
        s.projectToScreen(view->camera.viewProjection, intvec2d(width, height));
        return intvec2d(int(s.x), int(s.y));
    }

    // True when a pixel within one of the point's pixel has red in it (the drawing colour).
    static bool redNear(const std::vector<uint32_t>& pixels, const vec3d& p)
    {
        intvec2d at = toPixel(p);
        // Neighbours outside the target are skipped before pixel() is called, so a point projected
        // off the image counts as not red.
        for (int y = at.y - 1; y <= at.y + 1; ++y)
            for (int x = at.x - 1; x <= at.x + 1; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height && (pixel(pixels, x, y) & 0xff0000) != 0)
                    return true;
        return false;
    }

    // Exact pixel with no tolerance, meant for areas well away from an edge. There is no range
    // check here, so the point must project inside the target. The mask drops alpha: black
    // compares as 0 whatever its alpha.
    static uint32_t rgbAt(const std::vector<uint32_t>& pixels, const vec3d& p)
    {
        intvec2d at = toPixel(p);
        return pixel(pixels, at.x, at.y) & 0xffffff;
    }

    // Distance in pixels from the point's pixel to the farthest lit pixel.
    static float farthestLit(const std::vector<uint32_t>& pixels, const vec3d& centre)
    {
        intvec2d c = toPixel(centre);
        // Stays at -1 when nothing is lit, so an empty image cannot pass for a small radius.
        float best = -1.0f;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((pixel(pixels, x, y) & 0xffffff) != 0)
                    best = std::fmax(best, std::hypot(float(x - c.x), float(y - c.y)));
        return best;
    }

    // Runs one whole device frame around the given drawing and returns its pixels. The target is
    // read only after endFrame(), when the drawing has been handed to the device.
    template <typename Draw>
    static std::vector<uint32_t> frame(Draw draw)
    {
        beginFrame(0);
        draw();
        endFrame();
        std::vector<uint32_t> pixels = readTarget();
        // Comes last because toPixel() reads the camera after this function returns; the checks
        // project with the view that this call leaves behind.
        lookAlongZ();
        return pixels;
    }

    // A body turned 90 degrees about y and placed at (0, 0, 12); a geometry at (2, 0, 0) of size
    // (1, 2, 2) in it spans x and y from -1 to 1 and z from 9.5 to 10.5 in the world.
    static matrix3d turnedBody()
    {
        matrix3d m;
        // The turn takes local +x to world -z. Local x from 1.5 to 2.5 thus becomes z from 12 -
        // 1.5 = 10.5 to 12 - 2.5 = 9.5, and the local z side ends up along world x.
        m.setRotationY(90.0f);
        m.m43 = 12.0f;
        return m;
    }

    // The box above: edges on its front face lit, the face's middle dark.
    static void expectTurnedBoxOutline(const std::vector<uint32_t>& pixels)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(redNear(pixels, vec3d(0.0f, 1.0f, 9.5f)));
        EXPECT_TRUE(redNear(pixels, vec3d(0.0f, -1.0f, 9.5f)));
        EXPECT_TRUE(redNear(pixels, vec3d(-1.0f, 0.0f, 9.5f)));
        EXPECT_TRUE(redNear(pixels, vec3d(1.0f, 0.0f, 9.5f)));
        // Both dark points lie on a diagonal of the front face, so an outline made of triangle
        // edges would fail here as well as a filled face.
        EXPECT_EQ(rgbAt(pixels, vec3d(0.0f, 0.0f, 9.5f)), 0u);
        EXPECT_EQ(rgbAt(pixels, vec3d(0.5f, 0.5f, 9.5f)), 0u);
    }
};

TEST_F(GeometryOutline, BoxLightsItsEdgesInTheBodysSpaceNotItsMiddle)
{
    EntityManager::CollisionBody body;
    EntityManager::CollisionBody::Geometry* g = body.addGeometry(nullptr, nullptr)->element;
    g->setBox(vec3d(2.0f, 0.0f, 0.0f), vec3d(), vec3d(1.0f, 2.0f, 2.0f));
    // The body belongs to no scene: draw() gets the body's transform as an argument and needs no
    // kit body.
    std::vector<uint32_t> pixels = frame([&] { g->draw(turnedBody(), red); });
    expectTurnedBoxOutline(pixels);
}

TEST_F(GeometryOutline, BoxOutlineTakesTheProvidersSize)
{
    // Declared before the body and so destroyed after it, since the geometry keeps using the
    // provider when it draws.
    Doubler doubler;
    EntityManager::CollisionBody body;
    EntityManager::CollisionBody::Geometry* g = body.addGeometry(&doubler, nullptr)->element;
    g->setBox(vec3d(), vec3d(), vec3d(1.0f, 1.0f, 1.0f));
    matrix3d at;
    at.m43 = 10.0f;
    std::vector<uint32_t> pixels = frame([&] { g->draw(at, red); });
    ASSERT_FALSE(pixels.empty());
    // Drawn at size 2: front face at z 9 with edges at +-1; nothing where size 1 would be.
    EXPECT_TRUE(redNear(pixels, vec3d(0.0f, 1.0f, 9.0f)));
    EXPECT_TRUE(redNear(pixels, vec3d(-1.0f, 0.0f, 9.0f)));
    EXPECT_FALSE(redNear(pixels, vec3d(0.0f, 0.5f, 9.5f)));
    EXPECT_FALSE(redNear(pixels, vec3d(-0.5f, 0.0f, 9.5f)));
    // The doubled size is used for drawing only; the geometry's own size is still 1.
    EXPECT_FLOAT_EQ(g->size.x, 1.0f);
}

TEST_F(GeometryOutline, SphereHasHalfItsDiameterAsRadius)
{
    EntityManager::CollisionBody body;
    EntityManager::CollisionBody::Geometry* g = body.addGeometry(nullptr, nullptr)->element;
    bbox3d bounds;
    bounds.min = vec3d(-1.0f, -1.0f, -1.0f);
    bounds.max = vec3d(1.0f, 1.0f, 1.0f);
    // Bounds of 2 on each axis give a diameter of 2, hence a world radius of 1.
    g->setSphereFromBounds(bounds);
    matrix3d at;
    at.m43 = 10.0f;
    std::vector<uint32_t> pixels = frame([&] { g->draw(at, red); });
    ASSERT_FALSE(pixels.empty());
    // The expected radius in pixels is one world unit projected at the sphere's depth, so the test
    // does not depend on the target's size or the field of view.
    float radius = float(toPixel(vec3d(1.0f, 0.0f, 10.0f)).x - toPixel(vec3d(0.0f, 0.0f, 10.0f)).x);
    // Keeps the tolerance of 2 meaningful. A sphere drawn with its diameter as radius would be off
    // by a whole radius, which is then more than 4 pixels.
    ASSERT_GT(radius, 4.0f);
    EXPECT_NEAR(farthestLit(pixels, vec3d(0.0f, 0.0f, 10.0f)), radius, 2.0f);
}

TEST_F(GeometryOutline, PhysicsDrawsBoxOutlineOrFacesAtTheBodysTransform)
{
    PhysicsScene s;
    PhysicsScene::Thing& t = s.add(0, vec3d(1.0f, 1.0f, 1.0f), vec3d());
    // Reuses the geometry that add() made and gives it the turned box's values. They reach the kit
    // body only through apply(), and drawGeometries() draws what the kit holds, so the order
    // matters.
    EntityManager::CollisionBody::Geometry* g = t.shape->geometries.getHead()->element;
    g->setBox(vec3d(2.0f, 0.0f, 0.0f), vec3d(), vec3d(1.0f, 2.0f, 2.0f));
    g->apply();
    t.physics->setTransform(turnedBody());

    std::vector<uint32_t> outline = frame([&] { t.physics->drawGeometries(false, red); });
    expectTurnedBoxOutline(outline);

    std::vector<uint32_t> solid = frame([&] { t.physics->drawGeometries(true, red); });
    ASSERT_FALSE(solid.empty());
    // The same two points that must be dark in the outline are lit once the faces are filled.
    EXPECT_NE(rgbAt(solid, vec3d(0.0f, 0.0f, 9.5f)) & 0xff0000, 0u);
    EXPECT_NE(rgbAt(solid, vec3d(0.5f, 0.5f, 9.5f)) & 0xff0000, 0u);
    // Above the top edge at y 1: the fill must end with the box.
    EXPECT_EQ(rgbAt(solid, vec3d(0.0f, 1.5f, 9.5f)), 0u);
}

TEST_F(GeometryOutline, PhysicsDrawsSphereOfItsDiameter)
{
    PhysicsScene s;
    PhysicsScene::Thing& t = s.add(1, vec3d(2.0f, 2.0f, 2.0f), vec3d(0.0f, 0.0f, 10.0f));
    // Outline and filled sphere must reach equally far from the centre, so one radius serves for
    // both.
    for (bool solid : {false, true}) {
        SCOPED_TRACE(solid ? "solid" : "outline");
        std::vector<uint32_t> pixels = frame([&] { t.physics->drawGeometries(solid, red); });
        ASSERT_FALSE(pixels.empty());
        float radius = float(toPixel(vec3d(1.0f, 0.0f, 10.0f)).x - toPixel(vec3d(0.0f, 0.0f, 10.0f)).x);
        EXPECT_NEAR(farthestLit(pixels, vec3d(0.0f, 0.0f, 10.0f)), radius, 2.0f);
    }
}

TEST_F(GeometryOutline, NothingIsDrawnWithoutABoxOrSphere)
{
    PhysicsScene s;
    PhysicsScene::Thing& cylinder = s.add(2, vec3d(2.0f, 2.0f, 2.0f), vec3d(0.0f, 0.0f, 10.0f));
    EntityManager::Entity bare(&s.scene);
    EntityManager::Physics noGeometries(&bare, &s.manager, 1.0f);
    // Makes sure that the empty image comes from the missing geometries and not from a missing
    // body, which is the separate case below.
    ASSERT_TRUE(noGeometries.hasBody());
    EntityManager::Physics noBody(&bare, nullptr, 1.0f);
    matrix3d at;
    at.m43 = 10.0f;

    // The drawing calls are lambdas of different types, so std::function holds them in one table.
    // They capture by reference and rely on the objects above outliving the loop.
    const struct {
        const char* name;
        std::function<void()> draw;
    } cases[] = {
        {"body without geometries", [&] { noGeometries.drawGeometries(false, red); }},
        {"body without geometries, solid", [&] { noGeometries.drawGeometries(true, red); }},
        {"component without body", [&] { noBody.drawGeometries(true, red); }},
        {"cylinder of a body", [&] { cylinder.physics->drawGeometries(true, red); }},
        {"cylinder geometry", [&] { cylinder.shape->geometries.getHead()->element->draw(at, red); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> pixels = frame(c.draw);
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(litPixels(pixels), 0);
    }
}

} // namespace
