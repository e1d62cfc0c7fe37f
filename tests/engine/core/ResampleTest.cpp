// Bilinear sampling and resampling: the sampling neighbourhood, hand-computed samples, the
// area-averaging prefilter (float and 16-bit fixed point), row flips, odd and 1-pixel sizes.
#include "core/Surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    Color grey(int value, int alpha = 255) { return Color::ColorARGB(alpha, value, value, value); }

    // One opaque row of the given blue values.
    void setRow(surface1d<Color>& s, const std::vector<int>& blues)
    {
        s.allocate(static_cast<int>(blues.size()), 1);
        for (size_t i = 0; i < blues.size(); i++)
            s.pixels[i] = Color::ColorARGB(255, 0, 0, blues[i]);
    }

    // The pixels are read as one run of width x height, row after row. The Color24 overload below
    // loops over y outside and x inside to give the same order, so expected lists are written
    // alike for both surfaces.
    std::vector<int> blues(const surface1d<Color>& s)
    {
        std::vector<int> out;
        for (int i = 0; i < s.width * s.height; i++)
            out.push_back(s.pixels[i].b);
        return out;
    }

    // This surface is addressed through pixel(x, y) and not by a running index, because it stores
    // its pixels by columns.
    void setRow(surface2d<Color24>& s, const std::vector<int>& blues)
    {
        s.allocate(static_cast<int>(blues.size()), 1);
        for (size_t i = 0; i < blues.size(); i++)
            s.pixel(static_cast<int>(i), 0) = Color24(0, 0, blues[i]);
    }

    std::vector<int> blues(const surface2d<Color24>& s)
    {
        std::vector<int> out;
        for (int y = 0; y < s.height; y++)
            for (int x = 0; x < s.width; x++)
                out.push_back(s.pixel(x, y).b);
        return out;
    }
}

TEST(Bilinear, NeighbourhoodClampsOrWrapsAtTheLastColumn)
{
    surface1d<Color> s(4, 2);
    s.u = 0.875f;  // scaledU 3.5
    s.v = 0.25f;   // scaledV 0.5
    // The fractions count in 255ths and are truncated: 0.5 x 255 = 127.5 gives 127. Without wrap
    // the neighbour of column 3 is column 3 itself.
    s.prepareBilinear();
    EXPECT_FLOAT_EQ(s.scaledU, 3.5f);
    EXPECT_EQ(s.x0, 3);
    EXPECT_EQ(s.x1, 3);
    EXPECT_EQ(s.y0, 0);
    EXPECT_EQ(s.y1, 1);
    EXPECT_EQ(s.fx, 127);
    EXPECT_EQ(s.fy, 127);

    s.wrap = 1;
    s.v = 0.75f;
    // With wrap the neighbour past the end is index 0 on both axes; v = 0.75 on two rows is 1.5,
    // so row 1 blends with row 0.
    s.prepareBilinear();
    EXPECT_EQ(s.x0, 3);
    EXPECT_EQ(s.x1, 0);
    EXPECT_EQ(s.y0, 1);
    EXPECT_EQ(s.y1, 0);
}

TEST(Bilinear, PositionsOffTheSurfaceStayOnIt)
{
    surface1d<Color> s(4, 4);
    // The positions cover both sides, the exact end 1.0, which scales to 4 and so one past the
    // last index, a value just below 0, and values too large for an int, which must be limited
    // before they are converted.
    const float positions[][2] = {{-3.0f, 0.5f}, {7.5f, 1.0f}, {1.0f, -0.01f}, {1e30f, -1e30f}};
    for (int wrap = 0; wrap < 2; wrap++)
        for (const auto& p : positions) {
            s.wrap = wrap;
            s.u = p[0];
            s.v = p[1];
            s.sampleBilinear();
            for (int n : {s.x0, s.x1, s.y0, s.y1}) {
                EXPECT_GE(n, 0);
                EXPECT_LE(n, 3);
            }
            EXPECT_GE(s.fx, 0);
            EXPECT_LE(s.fx, 255);
        }
}

TEST(Bilinear, SampleBlendsFourNeighboursWithIntegerFractions)
{
    // a = 100 top left, b = 200 top right, c = 0 bottom left, d = 50 bottom right; fx = fy = 127:
    // ((128 x 100 + 127 x 200) x 128 + (128 x 0 + 127 x 50) x 127) / 65025 = 87.
    surface1d<Color> flat(2, 2);
    // The alphas differ from the grey values to show that alpha is blended like a colour channel:
    // ((128 x 10 + 127 x 20) x 128 + (128 x 30 + 127 x 40) x 127) / 65025 = 24.
    flat.pixel(0, 0) = grey(100, 10);
    flat.pixel(1, 0) = grey(200, 20);
    flat.pixel(0, 1) = grey(0, 30);
    flat.pixel(1, 1) = grey(50, 40);
    // On two columns and two rows 0.25 scales to 0.5, the middle between the neighbours.
    flat.u = flat.v = 0.25f;
    EXPECT_EQ(flat.sampleBilinear(), grey(87, 24));  // alpha 10, 20, 30, 40 blend to 24
    EXPECT_EQ(flat.sample, grey(87, 24));

    surface2d<Color> columns(2, 2);
    surface2d<Color24> columns24(2, 2);
    // The first index is x, so {100, 0} is the left column from top to bottom, the same picture as
    // in flat.
    const int values[2][2] = {{100, 0}, {200, 50}};  // [x][y]
    for (int x = 0; x < 2; x++)
        for (int y = 0; y < 2; y++) {
            columns.pixel(x, y) = grey(values[x][y]);
            columns24.pixel(x, y) = Color24(values[x][y], values[x][y], values[x][y]);
        }
    columns.u = columns.v = columns24.u = columns24.v = 0.25f;
    EXPECT_EQ(columns.sampleBilinear(), grey(87));
    EXPECT_EQ(columns24.sampleBilinear(), Color24(87, 87, 87));
}

TEST(Resize, EnlargingSamplesWithTheLastColumnAsItsOwnNeighbour)
{
    surface1d<Color> s(2, 1);
    s.pixels[0] = grey(0);
    s.pixels[1] = grey(255);
    // The four samples lie at source columns 0, 0.5, 1 and 1.5. The second gives 255 x 127 / 255 =
    // 127; the last blends column 1 with itself and stays 255.
    ASSERT_TRUE(s.resize(4, 1, false, false));
    EXPECT_EQ(s.width, 4);
    EXPECT_EQ(s.ownsPixels, 1);
    EXPECT_EQ(s.pixels[0], grey(0));
    EXPECT_EQ(s.pixels[1], grey(127));
    EXPECT_EQ(s.pixels[2], grey(255));
    EXPECT_EQ(s.pixels[3], grey(255));
}

TEST(Resize, PrefilterAveragesWithEachAdditionTruncated)
{
    struct Case {
        std::vector<int> source;
        int width;
        bool prefilter;
        std::vector<int> expected;
    };
    // Halving 255, 0, 255, 0 without the prefilter samples columns 0 and 2 and so misses the
    // zeros; with it each pair averages to 127.5, cut to 127. For three pixels into one, 3 + 30 =
    // 33, then 33 + 66.67 is cut to 99.
    const Case cases[] = {
        {{255, 0, 255, 0}, 2, true, {127, 127}},
        {{255, 0, 255, 0}, 2, false, {255, 255}},
        // 4 to 3: weights 0.75 | 0.25 0.5 | 0.5 0.25 | 0.75; 75.75 + 50.75 gives 125, not 126.
        {{101, 203, 41, 81}, 3, true, {125, 121, 70}},
        {{200, 200, 200, 200}, 2, true, {200, 200}},
        {{9, 90, 200}, 1, true, {99}},
    };
    for (const Case& c : cases) {
        surface1d<Color> s;
        setRow(s, c.source);
        ASSERT_TRUE(s.resize(c.width, 1, c.prefilter, false));
        EXPECT_EQ(blues(s), c.expected) << "to " << c.width << (c.prefilter ? " with" : " without") << " prefilter";
    }
}

TEST(Resize, ShrinkToOnePixelAveragesBothAxes)
{
    // Rows (100, 201) -> 150 and (50, 51) -> 50, then (150, 50) -> 100.
    surface1d<Color> s(2, 2);
    s.pixel(0, 0) = grey(100);
    s.pixel(1, 0) = grey(201);
    s.pixel(0, 1) = grey(50);
    s.pixel(1, 1) = grey(51);
    // Width is reduced before height. The second pass adds two halves of 127 for alpha and so
    // keeps 254.
    ASSERT_TRUE(s.resize(1, 1, true, false));
    EXPECT_EQ(s.width, 1);
    EXPECT_EQ(s.height, 1);
    EXPECT_EQ(s.pixels[0].b, 100);
    EXPECT_EQ(s.pixels[0].a, 254);  // 127.5 truncated to 127, then 127 + 127.5 to 254
}

TEST(Resize, OnePixelEnlargesToAUniformPicture)
{
    surface1d<Color> s(1, 1);
    // Four different channel values would reveal a swapped channel. The pixel is its own neighbour
    // on both axes, so blending returns it unchanged, and flipping equal rows has no effect.
    s.pixels[0] = Color::ColorARGB(9, 8, 7, 6);
    surface1d<Color> target;
    // The target starts without pixels and is given its size by resize.
    ASSERT_TRUE(s.resize(3, 5, true, true, &target));
    ASSERT_EQ(target.width, 3);
    ASSERT_EQ(target.height, 5);
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(target.pixels[i], s.pixels[0]) << i;
}

TEST(Resize, ShrinkOneAxisAndEnlargeTheOther)
{
    // Rows (200, 100, 40, 60) and zeros: averaged across to (150, 50) and (0, 0), then
    // sampled down at v = 0, 0.25, 0.5, 0.75: 150 x 128 / 255 = 75 on the second row.
    surface1d<Color> s(4, 2);
    const int top[4] = {200, 100, 40, 60};
    for (int x = 0; x < 4; x++)
        s.pixel(x, 0) = Color::ColorARGB(255, 0, 0, top[x]);
    // Here one axis goes through the prefilter and the other through sampling. On the right, 50 x
    // 128 / 255 = 25 in the second row; the third and fourth rows sample the zero row alone.
    ASSERT_TRUE(s.resize(2, 4, true, false));
    EXPECT_EQ(blues(s), (std::vector<int>{150, 50, 75, 25, 0, 0, 0, 0}));
}

TEST(Resize, FlipRowsTurnsThePictureUpsideDown)
{
    // Each pixel has its own value, so a wrong row or a mirrored column would show. With three
    // rows the middle one must stay where it is.
    surface1d<Color> s(2, 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++)
            s.pixel(x, y) = grey(10 * y + x);

    surface1d<Color> target;
    // The call with a target has to come first, since it leaves s as it was; the next call turns s
    // itself over. Both keep the size, so a flip is carried out even when nothing is resampled.
    ASSERT_TRUE(s.resize(2, 3, false, true, &target));
    ASSERT_TRUE(s.resize(2, 3, true, true));
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++) {
            EXPECT_EQ(target.pixel(x, y), grey(10 * (2 - y) + x));
            EXPECT_EQ(s.pixel(x, y), grey(10 * (2 - y) + x));
        }
}

TEST(Resize, FlippedShrinkWritesEveryRowOnce)
{
    // Straight into the destination by the prefilter, then flipped in place.
    surface1d<Color> s(4, 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            s.pixel(x, y) = grey(20 * y + 100);
    ASSERT_TRUE(s.resize(2, 3, true, true));
    EXPECT_EQ(blues(s), (std::vector<int>{140, 140, 120, 120, 100, 100}));
}

TEST(Resize, TargetReceivesTheResultAndTheSourceStays)
{
    surface1d<Color> s;
    setRow(s, {0, 255});
    Color* source = s.getData();
    Color buffer[4];
    // The target already has the requested 4 x 1 size over the caller's buffer, so the result is
    // written there and no new storage replaces it.
    surface1d<Color> target(4, 1, buffer);
    ASSERT_TRUE(s.resize(4, 1, false, false, &target));
    EXPECT_EQ(target.getData(), buffer);
    EXPECT_EQ(buffer[1].b, 127);
    // The same pointer and width show that the source was neither reallocated nor resized.
    EXPECT_EQ(s.getData(), source);
    EXPECT_EQ(s.width, 2);

    // Same size with a target: a copy, whether or not the prefilter runs.
    surface1d<Color> same, sameFiltered;
    ASSERT_TRUE(s.resize(2, 1, false, false, &same));
    ASSERT_TRUE(s.resize(2, 1, true, false, &sameFiltered));
    EXPECT_EQ(blues(same), (std::vector<int>{0, 255}));
    EXPECT_EQ(blues(sameFiltered), (std::vector<int>{0, 255}));
}

TEST(Resize, NothingWithoutPixelsOrWithAnUnchangedSize)
{
    surface1d<Color> empty;
    // A surface without pixels is refused, and no storage is made for it.
    EXPECT_FALSE(empty.resize(4, 4, true, false));
    EXPECT_EQ(empty.getData(), nullptr);

    surface1d<Color> s;
    setRow(s, {1, 2});
    Color* before = s.getData();
    // The same size without a flip or a target counts as success and keeps the buffer, unlike the
    // zero width below, which fails and leaves the surface as it was.
    EXPECT_TRUE(s.resize(2, 1, true, false));
    EXPECT_EQ(s.getData(), before);
    EXPECT_FALSE(s.resize(0, 3, true, false));
    EXPECT_EQ(s.width, 2);
}

TEST(ResampleInto, FixedPointWeightsTruncateBelowTheFloatPrefilter)
{
    struct Case {
        std::vector<int> source;
        int width;
        std::vector<int> expected;
    };
    // A half is weighted 32767 / 65536, slightly too little, so an even area of 200 darkens to 99
    // + 99 = 198 where the float prefilter keeps 200. In the 4 to 3 case the lost fractions do not
    // change the result.
    const Case cases[] = {
        // (200 x 32767) >> 16 = 99 per half.
        {{200, 200, 200, 200}, 2, {198, 198}},
        {{255, 0, 255, 0}, 2, {127, 127}},
        {{101, 203, 41, 81}, 3, {125, 121, 70}},
        // Enlarging: no prefilter effect, plain bilinear.
        {{0, 255}, 4, {0, 127, 255, 255}},
        // Same size: a copy.
        {{3, 4, 5}, 3, {3, 4, 5}},
    };
    for (const Case& c : cases) {
        surface2d<Color24> source, destination;
        setRow(source, c.source);
        ASSERT_TRUE(surface2d<Color24>::resampleInto(destination, source, c.width, 1));
        EXPECT_EQ(blues(destination), c.expected) << "to " << c.width;
        // The source must come through unchanged, as the result goes to a separate surface.
        EXPECT_EQ(blues(source), c.source);
    }
}

TEST(ResampleInto, ShrinksBothAxesOfAColumnSurface)
{
    surface2d<Color24> source(4, 4), destination;
    // The quarters hold 0, 128, 64 and 192, different across and down, so exchanged axes would
    // change the expected list.
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 4; y++)
            source.pixel(x, y) = Color24(0, 0, (x < 2 ? 0 : 128) + (y < 2 ? 0 : 64));
    // The truncation acts once per axis: 128 gives 63 + 63 = 126 across, then 126 gives 62 + 62 =
    // 124 down.
    ASSERT_TRUE(surface2d<Color24>::resampleInto(destination, source, 2, 2));
    // Each half gains (value x 32767) >> 16: across (0, 126) and (62, 190), then down.
    EXPECT_EQ(blues(destination), (std::vector<int>{0, 124, 60, 188}));
}

TEST(ResampleInto, RefusesEmptySourcesAndItself)
{
    surface2d<Color24> empty, destination;
    EXPECT_FALSE(surface2d<Color24>::resampleInto(destination, empty, 2, 2));
    surface2d<Color24> s;
    setRow(s, {1, 2, 3, 4});
    // Source and destination may not be the same surface, since the pixels still to be read would
    // be replaced; the call refuses and leaves them intact.
    EXPECT_FALSE(surface2d<Color24>::resampleInto(s, s, 2, 1));
    EXPECT_EQ(blues(s), (std::vector<int>{1, 2, 3, 4}));
    // A zero width is refused here as it is in resize.
    EXPECT_FALSE(surface2d<Color24>::resampleInto(destination, s, 0, 1));
}
