// Debug and screen-space drawings, checked on the read-back render target.
#include "DeviceFixture.h"

#include "core/BoundingBox.h"
#include "core/BoundingBox2d.h"
#include "core/BoundingSphere.h"
#include "core/LineSegment.h"
#include "core/OrientedBox.h"
#include "core/Polygon3d.h"
#include "core/ViewFrustrum.h"
#include "render/DebugDraw.h"
#include "render/ScreenDraw.h"
#include "render/SwapChain.h"

#include <algorithm>
#include <cmath>

namespace {

// With alpha masked off, red reads back as 0xff0000, green as 0x00ff00 and blue as 0x0000ff, which
// are the values the tests compare against.
const Color red = Color::ColorARGB(255, 255, 0, 0);
const Color green = Color::ColorARGB(255, 0, 255, 0);
const Color blue = Color::ColorARGB(255, 0, 0, 255);

// Each drawing test renders between beginFrame and endFrame, copies the target with readTarget and
// then looks up pixels. World points are found through the same camera matrix the view draws with,
// so the expectations do not depend on the target's size.
class DebugDraw : public DeviceFixture
{
protected:
    // Pixel of a world point seen by the view.
    static intvec2d toPixel(const vec3d& p)
    {
        // projectToScreen overwrites the vector it is called on, so it works on a copy.
        vec3d s = p;
        s.projectToScreen(view->camera.viewProjection, intvec2d(width, height));
        // The cast drops the fraction, so the result can be one pixel away from where the
        // rasterizer puts a line. That is why line checks go through colourNear and not rgbAt.
        return intvec2d(int(s.x), int(s.y));
    }

    // True when some pixel within radius of (x, y) has exactly the colour (alpha ignored).
    static bool colourNear(const std::vector<uint32_t>& pixels, intvec2d at, uint32_t rgb, int radius = 1)
    {
        // The window is 2 * radius + 1 pixels wide, so the default covers 3 x 3. Positions outside
        // the target are skipped, which allows a point right at the border.
        for (int y = at.y - radius; y <= at.y + radius; ++y)
            for (int x = at.x - radius; x <= at.x + radius; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height && (pixel(pixels, x, y) & 0xffffff) == rgb)
                    return true;
        return false;
    }

    // There is no bounds test here, so the point has to lie inside the target. It suits filled
    // areas and places expected to stay black.
    static uint32_t rgbAt(const std::vector<uint32_t>& pixels, intvec2d at) { return pixel(pixels, at.x, at.y) & 0xffffff; }

    static DWORD renderState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        device->GetRenderState(state, &value);
        return value;
    }

    static DWORD stageState(D3DTEXTURESTAGESTATETYPE state)
    {
        // Reads stage 0 only, the stage whose settings the drawing helpers are expected to leave
        // in a known state.
        DWORD value = 0;
        device->GetTextureStageState(0, state, &value);
        return value;
    }
};

} // namespace

TEST_F(DebugDraw, BoxEdgesDrawTheOutlineOnly)
{
    bbox3d box;
    box.min = vec3d(-1.0f, -1.0f, 10.0f);
    box.max = vec3d(1.0f, 1.0f, 12.0f);
    beginFrame(0);
    D3D::drawEdges(box, red);
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    // The front face lies at z = 10. These two points are the middles of its top and left edges,
    // and the centre of the same face must keep the black clear colour.
    EXPECT_TRUE(colourNear(pixels, toPixel(vec3d(0.0f, 1.0f, 10.0f)), 0xff0000));
    EXPECT_TRUE(colourNear(pixels, toPixel(vec3d(-1.0f, 0.0f, 10.0f)), 0xff0000));
    EXPECT_EQ(rgbAt(pixels, toPixel(vec3d(0.0f, 0.0f, 10.0f))), 0u);
    // The box version switches lighting back on; blending stays off for an opaque colour.
    EXPECT_EQ(renderState(D3DRS_LIGHTING), DWORD(TRUE));
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
    // The drawing must leave the stage modulating, with texture and diffuse as alpha arguments,
    // because later draws on the same device inherit these settings.
    EXPECT_EQ(stageState(D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(stageState(D3DTSS_ALPHAARG1), DWORD(D3DTA_TEXTURE));
    EXPECT_EQ(stageState(D3DTSS_ALPHAARG2), DWORD(D3DTA_DIFFUSE));
}

TEST_F(DebugDraw, TranslucentEdgesBlendWhileDrawingOnly)
{
    OrientedBox box;
    box.center = vec3d(0.0f, 0.0f, 10.0f);
    box.half1 = box.half2 = box.half3 = 1.0f;
    beginFrame(0);
    D3D::drawEdges(box, Color::ColorARGB(128, 255, 0, 0));
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    // The box is centred at z = 10 with half size 1, so its front face is at z = 9 and this is the
    // middle of that face's top edge.
    intvec2d at = toPixel(vec3d(0.0f, 1.0f, 9.0f));
    // Takes the strongest red of three rows, since the line may land one row above or below the
    // computed pixel.
    uint32_t brightest = 0;
    for (int dy = -1; dy <= 1; ++dy)
        brightest = std::max(brightest, (pixel(pixels, at.x, at.y + dy) >> 16) & 0xff);
    // Alpha 128 over black gives 255 * 128 / 255 = 128. An opaque line would read 255 and one
    // blended twice about 192, so both fall outside the range.
    EXPECT_GT(brightest, 100u);
    EXPECT_LT(brightest, 160u);
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
}

TEST_F(DebugDraw, SolidBoxesFillTheirArea)
{
    // The oriented box spans x from -2.5 to -1.5 and the other from 1.5 to 2.5. Both have their
    // front at z = 9.5, and the gap between them must stay black.
    OrientedBox oriented;
    oriented.center = vec3d(-2.0f, 0.0f, 10.0f);
    oriented.half1 = oriented.half2 = oriented.half3 = 0.5f;
    bbox3d box;
    box.min = vec3d(1.5f, -0.5f, 9.5f);
    box.max = vec3d(2.5f, 0.5f, 10.5f);
    beginFrame(0);
    D3D::drawSolid(oriented, green);
    D3D::drawSolid(box, blue);
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    uint32_t left = rgbAt(pixels, toPixel(vec3d(-2.0f, 0.0f, 9.5f)));
    uint32_t right = rgbAt(pixels, toPixel(vec3d(2.0f, 0.0f, 9.5f)));
    // Only the channels are tested, not an exact value: any shade of green passes on the left and
    // any shade of blue on the right, but no other channel may be lit.
    EXPECT_NE(left & 0x00ff00, 0u);
    EXPECT_EQ(left & 0xff00ff, 0u);
    EXPECT_NE(right & 0x0000ff, 0u);
    EXPECT_EQ(right & 0xffff00, 0u);
    EXPECT_EQ(rgbAt(pixels, toPixel(vec3d(0.0f, 0.0f, 10.0f))), 0u);
}

TEST_F(DebugDraw, SegmentAxisCrossAndArrowDrawTheirLines)
{
    beginFrame(0);
    LineSegment segment;
    segment.set(vec3d(-3.0f, 2.0f, 10.0f), vec3d(3.0f, 2.0f, 10.0f));
    D3D::draw(segment, red);
    D3D::drawAxisCross(vec3d(-2.0f, -1.0f, 10.0f), green, 0.5f);
    // The arguments are direction, start, length and colour: from (1, -1) along +x for 2 units the
    // tip is at (3, -1), and x = 1.5 below is a point on the shaft.
    D3D::drawArrow(vec3d(1.0f, 0.0f, 0.0f), vec3d(1.0f, -1.0f, 10.0f), 2.0f, blue);
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(colourNear(pixels, toPixel(vec3d(0.0f, 2.0f, 10.0f)), 0xff0000));
    // Both points are 0.3 from the cross's centre, inside the size of 0.5, one on the x arm and
    // one on the y arm.
    EXPECT_TRUE(colourNear(pixels, toPixel(vec3d(-2.3f, -1.0f, 10.0f)), 0x00ff00));
    EXPECT_TRUE(colourNear(pixels, toPixel(vec3d(-2.0f, -0.7f, 10.0f)), 0x00ff00));
    EXPECT_TRUE(colourNear(pixels, toPixel(vec3d(1.5f, -1.0f, 10.0f)), 0x0000ff));
    // The head reaches back from the tip at (3, -1).
    EXPECT_TRUE(colourNear(pixels, toPixel(vec3d(2.6f, -1.0f, 10.0f)), 0x0000ff, 3));
    EXPECT_EQ(rgbAt(pixels, toPixel(vec3d(0.0f, 0.0f, 10.0f))), 0u);
    EXPECT_EQ(stageState(D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(stageState(D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
}

TEST_F(DebugDraw, ArrowWithZeroDirectionDrawsNothing)
{
    beginFrame(0);
    // A zero vector has no direction to normalize, so the length of 5 must not produce a stray
    // line. The whole target is counted, not just the start point.
    D3D::drawArrow(vec3d(0.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, 10.0f), 5.0f, red);
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(litPixels(pixels), 0);
}

TEST_F(DebugDraw, RectanglesFillAndOutlineInPixels)
{
    bbox2d filled, outlined;
    filled.setCorners(10.0f, 10.0f, 30.0f, 20.0f);
    outlined.setCorners(40.0f, 10.0f, 60.0f, 30.0f);
    beginFrame(0);
    // The first colour is the outline and the second the fill. The second rectangle is given blue
    // too, but with filling off its middle must stay black.
    D3D::drawRectangle2d(filled, true, red, blue, false, 0.0f);
    D3D::drawRectangle2d(outlined, false, red, blue, true, 0.0f);
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixel(pixels, 15, 15) & 0xffffff, 0x0000ffu);
    // (29, 19) is the last pixel inside the corner at (30, 20), and x = 31 is already past the
    // right side. Together they pin the fill to the pixel.
    EXPECT_EQ(pixel(pixels, 29, 19) & 0xffffff, 0x0000ffu);
    EXPECT_EQ(pixel(pixels, 31, 15) & 0xffffff, 0u);
    EXPECT_EQ(pixel(pixels, 5, 5) & 0xffffff, 0u);
    EXPECT_TRUE(colourNear(pixels, intvec2d(50, 10), 0xff0000));
    EXPECT_TRUE(colourNear(pixels, intvec2d(40, 20), 0xff0000));
    EXPECT_EQ(pixel(pixels, 50, 20) & 0xffffff, 0u);
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
}

TEST_F(DebugDraw, FrustumEdgesAreDrawnAroundAnEmptyMiddle)
{
    // A frustum of the view's eye looking along +z, near 9 and far 14, narrower than the view.
    matrix3d projection;
    // The field of view is 20 degrees, so the half angle is 10 and the near half size is 9 *
    // tan(10°), about 1.59. That is the nearHalf computed further down.
    projection.setPerspective(20.0f, 1.0f, 9.0f, 14.0f);
    ViewFrustrum frustum;
    ViewFrustrum::extractFromMatrix(projection, frustum);
    // The drawing is built from the extracted planes, so the test stops here unless all six sides
    // were found.
    ASSERT_EQ(frustum.count, 6);
    beginFrame(0);
    D3D::draw(frustum, green);
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    EXPECT_GT(litPixels(pixels), 20);
    // The axis passes through the near and far faces, so a filled face would show up here.
    EXPECT_EQ(rgbAt(pixels, toPixel(vec3d(0.0f, 0.0f, 12.0f))), 0u);
    // The corner edges run along the frustum's corners from near to far.
    float nearHalf = 9.0f * std::tan(10.0f * 3.14159265f / 180.0f);
    EXPECT_TRUE(colourNear(pixels, toPixel(vec3d(nearHalf, nearHalf, 9.0f)), 0x00ff00, 2));
    EXPECT_EQ(stageState(D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
}

TEST_F(DebugDraw, SpheresDrawSolidOrAsWires)
{
    // A default matrix3d is the identity, so setting m41 and m43 alone gives a pure translation,
    // with the offset in the fourth row.
    matrix3d left, right;
    left.m41 = -2.0f;
    left.m43 = 10.0f;
    right.m41 = 2.0f;
    right.m43 = 10.0f;
    beginFrame(0);
    D3D::drawSphere(left, true, red);
    D3D::drawSphere(right, false, green);
    endFrame();
    matrix3d identity;
    // Sets the world transform to identity so that no sphere's matrix stays on the device. The
    // pixel lookups below use only the camera's matrix and are not affected.
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    // The sphere around (-2, 0, 10) has its nearest point at z = 9. Only red may be present, in
    // whatever shade.
    uint32_t solid = rgbAt(pixels, toPixel(vec3d(-2.0f, 0.0f, 9.0f)));
    EXPECT_NE(solid & 0xff0000, 0u);
    EXPECT_EQ(solid & 0x00ffff, 0u);
    // Counts exact green in a 17 x 17 window around the centre, because where single wires fall
    // depends on the tessellation. More than 5 hits is enough.
    int wires = 0;
    intvec2d c = toPixel(vec3d(2.0f, 0.0f, 10.0f));
    for (int y = c.y - 8; y <= c.y + 8; ++y)
        for (int x = c.x - 8; x <= c.x + 8; ++x)
            wires += (pixel(pixels, x, y) & 0xffffff) == 0x00ff00;
    EXPECT_GT(wires, 5);
    EXPECT_EQ(rgbAt(pixels, toPixel(vec3d(0.0f, 0.0f, 10.0f))), 0u);
    EXPECT_EQ(stageState(D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
}

TEST_F(DebugDraw, ScreenCrossIsTwoLinesThroughThePoint)
{
    beginFrame(0);
    // The centre has fractions, so its lines may round to either neighbouring pixel, which the
    // radius of colourNear absorbs. (44, 34) lies off both lines and must be black.
    D3D::drawCross(40.4f, 30.6f, red, 6.0f);
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(colourNear(pixels, intvec2d(44, 30), 0xff0000));
    EXPECT_TRUE(colourNear(pixels, intvec2d(36, 30), 0xff0000));
    EXPECT_TRUE(colourNear(pixels, intvec2d(40, 34), 0xff0000));
    EXPECT_EQ(pixel(pixels, 44, 34) & 0xffffff, 0u);
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
}

TEST_F(DebugDraw, ScreenQuadCoversTheWholeTarget)
{
    beginFrame(0);
    // Selecting the texture factor as the only colour argument makes the result independent of
    // texture and vertex colour, so each covered pixel is exactly 0x336699.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xff336699);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    D3D::getDevice()->drawScreenQuad(width, height, -1, -1, 0.0f);
    // Stage settings persist on the device, so modulate and the texture argument go back before
    // the frame ends.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    // Equality with width * height means no uncovered pixel, and the two opposite corners show
    // that the first and last rows and columns are included.
    EXPECT_EQ(litPixels(pixels), width * height);
    EXPECT_EQ(pixel(pixels, 0, 0) & 0xffffff, 0x336699u);
    EXPECT_EQ(pixel(pixels, width - 1, height - 1) & 0xffffff, 0x336699u);
}

TEST_F(DebugDraw, BorderAlphaWritesOnlyTheBorderAlpha)
{
    // The clear has alpha 0 and a distinct colour, so the written alpha of 200 stands out and any
    // change to the colour channels is noticed.
    beginFrame(0x00102030);
    D3D::fillBorderAlpha(width, height, 200);
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    int border = 0, inside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixel(pixels, x, y);
            EXPECT_EQ(p & 0xffffff, 0x102030u);
            bool onBorder = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            if (onBorder)
                border += (p >> 24) == 200;
            else
                inside += (p >> 24) == 0;
        }
    }
    // The four corners belong to two sides each and are counted once. A 4 x 3 target has 2 * 7 - 4
    // = 10 border pixels and 2 * 1 = 2 inside.
    EXPECT_EQ(border, 2 * (width + height) - 4);
    EXPECT_EQ(inside, (width - 2) * (height - 2));
    DWORD writes = 0;
    device->GetRenderState(D3DRS_COLORWRITEENABLE, &writes);
    // 0xf is red, green, blue and alpha together: the restriction to alpha must be lifted again,
    // or later draws would write no colour.
    EXPECT_EQ(writes, 0xfu);
}

TEST_F(DebugDraw, SphereScreenRectCoversTheProjectedSphere)
{
    bsphere3d sphere;
    sphere.center = vec3d(0.0f, 0.0f, 10.0f);
    sphere.setRadius(1.0f);
    bbox2d rect;
    // Without corner points the rectangle comes from the sphere alone. It is in 0 to 1 units, so a
    // sphere on the view axis is centred at 0.5.
    D3D::sphereScreenRect(nullptr, view->camera.viewProjection, sphere, rect);
    EXPECT_NEAR(rect.center.x, 0.5f, 1e-4f);
    EXPECT_NEAR(rect.center.y, 0.5f, 1e-4f);
    vec3d top = vec3d(0.0f, 1.0f, 10.0f);
    top.project(view->camera.viewProjection);
    // Screen y grows downwards, so the sphere's highest world point gives the smallest y.
    EXPECT_NEAR(rect.min.y, top.y, 1e-4f);
    EXPECT_LT(rect.min.x, 0.5f);
    EXPECT_GT(rect.max.x, 0.5f);

    // The corners span x from -1 to 3, which moves the centre right of 0.5, while y from -1 to 1
    // stays symmetric.
    const vec3d corners[4] = {vec3d(-1, -1, 10), vec3d(3, -1, 10), vec3d(-1, 1, 10), vec3d(3, 1, 10)};
    D3D::sphereScreenRect(corners, view->camera.viewProjection, sphere, rect);
    EXPECT_GT(rect.center.x, 0.5f);
    EXPECT_NEAR(rect.center.y, 0.5f, 1e-4f);
}

TEST_F(DebugDraw, PolygonDrawsItsIndexedTrianglesAndNothingBelowThreePoints)
{
    polygon3d square;
    const vec3d corners[4] = {vec3d(-1, 1, 10), vec3d(1, 1, 10), vec3d(-1, -1, 10), vec3d(1, -1, 10)};
    for (const vec3d& c : corners)
        ASSERT_TRUE(square.append(c));
    // One triangle of the square (the upper left half), and an eighth index that is dropped.
    const uint16_t indices[4] = {0, 1, 2, 3};
    // Index 4 is one past the last of the four points, and the triangle using it must not be
    // drawn.
    const uint16_t past[3] = {0, 1, 4};
    struct Case {
        int points;
        const uint16_t* indices;
        int indexCount;
        bool upperLeft, lowerRight;
    };
    // Four indices give one whole triangle, 0-1-2, which covers (-0.5, 0.5) but not (0.5, -0.5).
    // Two points cannot form a triangle, and the last case has an index out of range.
    const Case cases[] = {{4, indices, 4, true, false}, {2, indices, 3, false, false}, {4, past, 3, false, false}};
    for (const Case& c : cases) {
        // Only the count changes. The four stored points remain, so the last case can raise it
        // from 2 to 4 again.
        square.count = c.points;
        beginFrame(0);
        // Lighting and culling are off, so neither normals nor winding affect the result, and the
        // green comes from the texture factor.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        matrix3d identity;
        device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
        device->SetFVF(D3DFVF_XYZ);
        square.drawIndexed(c.indices, c.indexCount);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        endFrame();
        std::vector<uint32_t> pixels = readTarget();
        ASSERT_FALSE(pixels.empty());
        // Compares two truth values, so a pixel that should stay black is checked as strictly as
        // one that should be green.
        EXPECT_EQ(rgbAt(pixels, toPixel(vec3d(-0.5f, 0.5f, 10.0f))) == 0x00ff00u, c.upperLeft) << c.points;
        EXPECT_EQ(rgbAt(pixels, toPixel(vec3d(0.5f, -0.5f, 10.0f))) == 0x00ff00u, c.lowerRight) << c.points;
    }
}
