// Software painting of control faces: the drawing operations and the face recipes, without a device.
#include "core/Paint.h"
#include "core/Scalar.h"
#include "core/Vector.h"
#include "core/WindowPainting.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace WindowPainting;

namespace {

const Color kRed = Color::ColorARGB(255, 255, 0, 0);
const Color kBlue = Color::ColorARGB(255, 0, 0, 255);
const Color kClear;

// Sizes come first, as the loops index both surfaces by the size of a. The comparison has no
// tolerance: one colour step in one pixel fails it.
bool samePixels(const surface2d<Color>& a, const surface2d<Color>& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int x = 0; x < a.width; x++)
        for (int y = 0; y < a.height; y++)
            if (a.columns[x][y] != b.columns[x][y])
                return false;
    return true;
}

} // namespace

// Two columns are added on the left and one row on top, so 2 x 2 becomes 4 x 3 and each old pixel
// (x, y) moves to (x + 2, y + 1): the blue one from (1, 1) to (3, 2). The source then lies at (0,
// 0).
TEST(WindowPaintingComposite, NegativePositionGrowsLeftAndUpKeepingOldPixels)
{
    Paint target(2, 2);
    target.fill(kRed);
    target.columns[1][1] = kBlue;
    Paint source(1, 1);
    source.fill(Color::ColorARGB(255, 0, 255, 0));
    composite(target, source, intvec2d(-2, -1), true, 0, 255, kClear);
    ASSERT_EQ(target.width, 4);
    ASSERT_EQ(target.height, 3);
    EXPECT_EQ(target.columns[0][0], Color::ColorARGB(255, 0, 255, 0));
    EXPECT_EQ(target.columns[2][1], kRed);
    EXPECT_EQ(target.columns[3][2], kBlue);
    EXPECT_EQ(target.columns[1][2], kClear);  // grown area
}

// With both ends of the range at 0 there is no blending: alpha 1 already replaces the pixel whole,
// its low alpha included, and only alpha 0 keeps the red.
TEST(WindowPaintingComposite, AlphaRangeZeroCopiesAllButFullyTransparentPixels)
{
    Paint target(3, 1);
    target.fill(kRed);
    Paint source(3, 1);
    source.columns[0][0] = Color::ColorARGB(0, 0, 0, 255);
    source.columns[1][0] = Color::ColorARGB(1, 0, 0, 255);
    source.columns[2][0] = Color::ColorARGB(128, 0, 0, 255);
    composite(target, source, intvec2d(0, 0), true, 0, 0, kClear);
    EXPECT_EQ(target.columns[0][0], kRed);
    EXPECT_EQ(target.columns[1][0], source.columns[1][0]);
    EXPECT_EQ(target.columns[2][0], source.columns[2][0]);
}

TEST(WindowPaintingComposite, KeyedBlendAndPlainCopyValues)
{
    // Keyed 0..255: colour (S*A + T*(255-A)) / 255, alpha (A*A + T.a*(255-A)) / 255.
    Paint target(1, 1);
    target.fill(Color::ColorARGB(200, 100, 50, 10));
    Paint source(1, 1);
    source.fill(Color::ColorARGB(100, 200, 0, 255));
    composite(target, source, intvec2d(0, 0), true, 0, 255, kClear);
    // The weights are 100 and 155, and each division drops the remainder: alpha 41000 / 255 = 160,
    // red 35500 / 255 = 139, green 7750 / 255 = 30, blue 27050 / 255 = 106.
    EXPECT_EQ(target.columns[0][0], Color::ColorARGB((100 * 100 + 200 * 155) / 255, (200 * 100 + 100 * 155) / 255,
                                                     (0 + 50 * 155) / 255, (255 * 100 + 10 * 155) / 255));
    Paint copy(1, 1);
    copy.fill(kRed);
    composite(copy, source, intvec2d(0, 0), false, 0, 255, kClear);
    EXPECT_EQ(copy.columns[0][0], source.columns[0][0]);
}

// The source's alphas run from 0 to 220 and the position (-1, 1) makes both surfaces grow to 3 x
// 3, so growth, background and blending are compared with blit() at once.
TEST(WindowPaintingComposite, KeyedFullRangeEqualsTheEngineBlit)
{
    Paint source(3, 2);
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 2; y++)
            source.columns[x][y] = Color::ColorARGB(x * 100 + y * 20, 10 * x, 200 - y, 77);
    Paint a(2, 2), b(2, 2);
    a.fill(Color::ColorARGB(90, 1, 2, 3));
    b.fill(Color::ColorARGB(90, 1, 2, 3));
    composite(a, source, intvec2d(-1, 1), true, 0, 255, kBlue);
    b.blit(intvec2d(-1, 1), source, kBlue);
    EXPECT_TRUE(samePixels(a, b));
}

// Each channel becomes target x source / 255: alpha 255 x 128 / 255 = 128, blue 50 x 51 / 255 =
// 10. Source 255 leaves red at 200 and source 0 clears green. Alpha is multiplied as well, so a
// translucent source makes the target translucent.
TEST(WindowPaintingModulate, MultipliesOnlyTheOverlap)
{
    Paint target(2, 1);
    target.fill(Color::ColorARGB(255, 200, 100, 50));
    Paint source(1, 1);
    source.fill(Color::ColorARGB(128, 255, 0, 51));
    modulate(target, source, intvec2d(1, 0));
    EXPECT_EQ(target.columns[0][0], Color::ColorARGB(255, 200, 100, 50));
    EXPECT_EQ(target.columns[1][0], Color::ColorARGB(128, 200, 0, 10));
    modulate(target, source, intvec2d(5, 5));  // no overlap
    EXPECT_EQ(target.columns[1][0], Color::ColorARGB(128, 200, 0, 10));
}

// Mode 0 spreads until it meets the fourth argument, here the red wall, so columns 0 and 1 turn
// blue and column 3 is not reached. In mode 1 the same argument is the colour to be replaced.
TEST(WindowPaintingFloodFill, BoundaryAndReplaceModes)
{
    // A 5 x 5 square with a wall at column 2.
    Paint p(5, 5);
    p.fill(kClear);
    for (int y = 0; y < 5; y++)
        p.columns[2][y] = kRed;
    Paint boundary(1, 1);
    // A copy for mode 0, since the mode 1 fill below needs p unpainted; crop() resizes the 1 x 1
    // target to 5 x 5.
    p.crop(boundary, 0, 0, 5, 5);
    boundary.floodFill(0, 0, kBlue, kRed, 0);
    EXPECT_EQ(boundary.columns[1][4], kBlue);
    EXPECT_EQ(boundary.columns[2][2], kRed);
    EXPECT_EQ(boundary.columns[3][0], kClear);
    // Mode 1 replaces the connected pixels of the other colour: the wall.
    p.floodFill(2, 0, kBlue, kRed, 1);
    EXPECT_EQ(p.columns[2][4], kBlue);
    EXPECT_EQ(p.columns[0][0], kClear);
    // A seed off the surface fills nothing.
    p.floodFill(9, 9, kRed, kClear, 1);
    EXPECT_EQ(p.columns[0][0], kClear);
}

TEST(WindowPaintingLine, EndsAreSetAndEitherOrderDrawsTheSamePixels)
{
    struct Case
    {
        int x0, y0, x1, y1;
    };
    for (const Case& c : {Case{0, 0, 6, 2}, Case{0, 3, 5, 0}, Case{0, 0, 2, 7}, Case{4, 0, 0, 4}, Case{0, 0, 5, 0}}) {
        Paint forward(1, 1), backward(1, 1);
        line(forward, c.x0, c.y0, c.x1, c.y1, kRed, kClear);
        line(backward, c.x1, c.y1, c.x0, c.y0, kRed, kClear);
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
        // The 1 x 1 surface grows just enough for both ends: (0, 3) to (5, 0) gives 6 x 4.
        ASSERT_EQ(forward.width, abs(c.x1 - c.x0) + 1);
        ASSERT_EQ(forward.height, abs(c.y1 - c.y0) + 1);
        EXPECT_EQ(forward.columns[c.x0][c.y0], kRed);
        EXPECT_EQ(forward.columns[c.x1][c.y1], kRed);
        EXPECT_TRUE(samePixels(forward, backward));
        // One pixel per step along the longer axis.
        int set = 0;
        for (int x = 0; x < forward.width; x++)
            for (int y = 0; y < forward.height; y++)
                set += forward.columns[x][y] == kRed;
        // From (0, 0) to (6, 2) that is 7 pixels on a 7 x 3 surface: more would mean a doubled
        // step, fewer a gap.
        EXPECT_EQ(set, std::max(forward.width, forward.height));
    }
}

TEST(WindowPaintingLine, AntialiasedSlantBlendsTheNeighbours)
{
    Paint p(1, 1);
    antialiasedLine(p, kRed, 0, 0, 6, 2, Color::ColorARGB(0, 255, 0, 0));
    EXPECT_EQ(p.columns[0][0], kRed);
    EXPECT_EQ(p.columns[6][2], kRed);
    int partial = 0;
    for (int x = 0; x < p.width; x++)
        for (int y = 0; y < p.height; y++)
            partial += p.columns[x][y].a > 0 && p.columns[x][y].a < 255;
    EXPECT_GT(partial, 0);
    Paint straight(1, 1);
    antialiasedLine(straight, kRed, 0, 0, 4, 0, kClear);
    for (int x = 0; x < 5; x++)
        EXPECT_EQ(straight.columns[x][0], kRed);
}

// engine.ring() takes no radius, and its result equals ring() at 30 to the pixel. Radius 5 is
// checked at chosen points instead: width 2 x 5 + 1 = 11, centre (5, 5).
TEST(WindowPaintingRing, RadiusThirtyGivesTheEngineRingAndCoverageRuns)
{
    for (float width : {1.0f, 2.5f}) {
        Paint ours(1, 1), engine(1, 1);
        ring(ours, 30, width, kRed, kBlue, kClear, intvec2d(0, 0));
        engine.ring(vec2d(0.0f, 0.0f), width, kRed, kBlue, kClear);
        EXPECT_TRUE(samePixels(ours, engine)) << width;
    }
    Paint small(1, 1);
    ring(small, 5, 1.0f, kRed, kBlue, kClear, intvec2d(0, 0));
    ASSERT_EQ(small.width, 11);
    EXPECT_EQ(small.columns[5][5], kBlue);    // inside
    EXPECT_EQ(small.columns[0][0], kClear);   // outside
    EXPECT_EQ(small.columns[5][0], kRed);     // on the ring: full coverage
}

// The third call shows the limits: left -5 becomes 0 and bottom 99 becomes 4, so the cut runs from
// 0 to 2 and from 1 to 4, with right and bottom excluded, which gives 2 x 3. The height tells that
// this crop, unlike the two before, did replace the target.
TEST(WindowPaintingCrop, EmptyOrInvertedRectangleLeavesTheTarget)
{
    Paint source(4, 4);
    source.fill(kRed);
    Paint out(2, 2);
    out.fill(kBlue);
    source.crop(out, 2, 0, 2, 4);
    source.crop(out, 3, 3, 1, 1);
    ASSERT_EQ(out.width, 2);
    EXPECT_EQ(out.columns[0][0], kBlue);
    source.crop(out, -5, 1, 2, 99);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 3);
}

TEST(WindowPaintingSizes, NextPowerOfTwo)
{
    EXPECT_EQ(nextPowerOfTwo(1), 2);
    EXPECT_EQ(nextPowerOfTwo(9), 16);
    EXPECT_EQ(nextPowerOfTwo(16), 16);
}

// 200 x 1.6 = 320 would overflow a byte, so it is limited to 255. The pixel (2, 2) lies outside
// the rectangle yet next to the clear one, so its unchanged 200 shows that the blur kept to its
// bounds.
TEST(WindowPaintingBlur, FactorAboveOneLimitsAt255AndRectangleBoundsHold)
{
    Paint p(4, 4);
    p.fill(Color::ColorARGB(200, 200, 200, 200));
    p.columns[3][3] = kClear;
    blur(p, 1, 1, 1.6f, 0, 0, 1, 1);
    EXPECT_EQ(p.columns[0][0], Color::ColorARGB(255, 255, 255, 255));
    EXPECT_EQ(p.columns[2][2], Color::ColorARGB(200, 200, 200, 200));
    EXPECT_EQ(p.columns[3][3], kClear);
}

// A uniform area stays exact only if rounding does not add up over the passes and pixels beyond
// the edge do not count as empty. Radius 5 on a height of 9 reaches past an edge from every row.
TEST(WindowPaintingBlur, UniformAreaKeepsItsColourOverPasses)
{
    struct Case
    {
        int passes, radius;
        Color colour;
    };
    for (const Case& c : {Case{3, 2, Color::ColorARGB(255, 0, 255, 127)}, Case{3, 5, Color::ColorARGB(200, 1, 254, 3)},
                          Case{2, 1, Color::ColorARGB(255, 255, 255, 255)}}) {
        SCOPED_TRACE(c.radius);
        Paint p(12, 9);
        p.fill(c.colour);
        // Four times -1 stands for the whole surface.
        blur(p, c.passes, c.radius, 1.0f, -1, -1, -1, -1);
        for (int x = 0; x < p.width; x++)
            for (int y = 0; y < p.height; y++)
                ASSERT_EQ(p.columns[x][y], c.colour) << x << "," << y;
    }
}

// Two corners of radius 11 need 2 x 11 = 22 pixels, so 10 x 8 is raised to 22 x 22.
TEST(WindowPaintingButtonFace, NarrowFaceIsPaintedAsTwiceTheRadius)
{
    Paint narrow(1, 1), exact(1, 1);
    const Color outline = Color::ColorARGB(180, 0, 0, 0), highlight = Color::ColorARGB(180, 0, 0, 0);
    paintButtonFace(narrow, 10, 8, 11, 3, 2, outline, highlight, kRed, 4, 4);
    paintButtonFace(exact, 22, 22, 11, 3, 2, outline, highlight, kRed, 4, 4);
    EXPECT_TRUE(samePixels(narrow, exact));
}

TEST(WindowPaintingButtonFace, RimAtThreeThreeTransparentCornersFilledMiddle)
{
    // The three faces of a button style: every one has its rim at (3, 3).
    struct Face
    {
        int inset, blurRadius, offset;
    };
    const Color outline = Color::ColorARGB(255, 10, 20, 30), highlight = Color::ColorARGB(255, 200, 210, 220);
    const Color fill = Color::ColorARGB(255, 0, 255, 127);
    const int w = 60, h = 27, b = 11;
    for (const Face& f : {Face{3, 2, 4}, Face{2, 5, 0}, Face{2, 2, 3}}) {
        SCOPED_TRACE(f.inset * 100 + f.blurRadius * 10 + f.offset);
        // A fill without alpha blends nothing over the rim: the rim alone.
        Paint rim(1, 1);
        paintButtonFace(rim, w, h, b, f.inset, f.blurRadius, outline, highlight, Color::ColorARGB(0, 0, 255, 127),
                        f.offset, f.offset);
        // The face spans x 3 to 62 and y 3 to 29. Column 3 + b = 14 is the first past the rounded
        // corner, where the top edge runs straight; the highlight lies one pixel inside the
        // outline.
        EXPECT_EQ(rim.columns[3 + b][3], outline);
        EXPECT_EQ(rim.columns[3 + w - b - 1][3 + h - 1], outline);
        EXPECT_EQ(rim.columns[3 + b][4], highlight);
        EXPECT_EQ(rim.columns[3 + b][3 + h - 2], highlight);
        EXPECT_EQ(rim.columns[3][3 + b], outline);
        EXPECT_EQ(rim.columns[3 + w - 1][3 + b], outline);
        EXPECT_EQ(rim.columns[4][3 + b], highlight);
        EXPECT_EQ(rim.columns[3 + b][2].a, 0);          // above the rim
        EXPECT_EQ(rim.columns[2][3 + b].a, 0);          // left of it
        EXPECT_EQ(rim.columns[3 + w][3 + b].a, 0);      // right of it
        EXPECT_EQ(rim.columns[3][3].a, 0);              // outside the rounded corner
        EXPECT_EQ(rim.columns[3 + w / 2][3 + h / 2].a, 0);

        // With the fill, its blurred edge is blended over the rim; the middle has the fill's
        // colour, nearly opaque (the wide blur of the hover face reaches it from both edges).
        Paint face(1, 1);
        paintButtonFace(face, w, h, b, f.inset, f.blurRadius, outline, highlight, fill, f.offset, f.offset);
        Color middle = face.columns[3 + w / 2][3 + h / 2];
        EXPECT_GT(middle.a, 240);
        // Alpha was checked above; setting it to 255 leaves the colour channels alone to be
        // compared with the fill.
        middle.a = 255;
        EXPECT_EQ(middle, fill);
        EXPECT_EQ(face.columns[0][0].a, 0);
        const Color& top = face.columns[3 + b][3];
        // Green separates the two best: 20 in the outline, 255 in the fill, so a value below 138
        // counts as outline.
        EXPECT_LT(abs(top.g - outline.g), abs(top.g - fill.g));  // still mostly the outline
        EXPECT_GT(top.a, 128);
    }
}

TEST(WindowPaintingRecipes, SmallFrameCloseFaceCornerAndArrowShapes)
{
    const Color outside = Color::ColorARGB(0, 0, 0, 0), face = Color::ColorARGB(100, 255, 128, 109);
    Paint frame(1, 1);
    paintSmallFrame(frame, 28, 15, Color::ColorARGB(180, 30, 30, 30), Color::ColorARGB(100, 255, 255, 255), face,
                    outside);
    ASSERT_EQ(frame.width, 32);
    ASSERT_EQ(frame.height, 16);
    EXPECT_EQ(frame.columns[31][15], outside);   // beyond the frame
    EXPECT_EQ(frame.columns[14][7], face);       // inside
    // The outline is blended over the face: (30 x 180 + 109 x 75) / 255 = 53 blue, and so on.
    EXPECT_EQ(frame.columns[14][0], Color::ColorARGB(156, 96, 58, 53));

    Paint close(1, 1);
    paintCloseFace(close, intvec2d(28, 15), intvec2d(9, 7), Color::ColorARGB(255, 0, 0, 0),
                   Color::ColorARGB(255, 255, 255, 255), outside, Color::ColorARGB(180, 30, 30, 30),
                   Color::ColorARGB(100, 255, 255, 255), face);
    ASSERT_EQ(close.width, 32);
    // The cross starts at ((28 - 9) / 2, (15 - 7) / 2) = (9, 4) with its first stroke's corner.
    EXPECT_EQ(close.columns[9][4], Color::ColorARGB(255, 255, 255, 255));
    EXPECT_EQ(close.columns[9 + 8][4 + 6], Color::ColorARGB(255, 255, 255, 255));

    Paint corner(1, 1);
    const Color base = Color::ColorARGB(200, 100, 100, 100);
    paintDialogCorner(corner, 11, base, darken(base), brighten(base));
    ASSERT_EQ(corner.width, 16);
    EXPECT_EQ(corner.columns[0][15], Color::ColorARGB(0, 100, 100, 100));  // left of the corner piece
    EXPECT_EQ(corner.columns[15][15].a, 0);                                 // below the piece

    Paint arrow(1, 1);
    paintArrow(arrow, 16, 16, kRed, kBlue);
    ASSERT_EQ(arrow.width, 16);
    EXPECT_EQ(arrow.columns[0][7], kRed);       // the tip
    EXPECT_EQ(arrow.columns[6][7], kBlue);      // inside the head
    EXPECT_EQ(arrow.columns[15][0].a, 0);       // beside the shaft
}

// Matches the ceiling of x - 0.5: 2.5 gives 2 and -0.5 gives -1. The standard round() would give 3
// for 2.5, as it moves halves away from zero.
TEST(ScalarRound, HalvesGoDown)
{
    struct Case
    {
        float x;
        int rounded;
    };
    for (const Case& c : {Case{2.5f, 2}, Case{2.51f, 3}, Case{-0.5f, -1}, Case{-0.49f, 0}, Case{3.0f, 3}, Case{-2.6f, -3}})
        EXPECT_EQ(Scalar::round(c.x), c.rounded) << c.x;
}
