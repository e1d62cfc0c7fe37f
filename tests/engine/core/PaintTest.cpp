// Paint: compositing and growth of the canvas, fills, flood fill, circle, ring and crop.
#include "core/Paint.h"
#include "core/Vector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Each of these is opaque, so none of them equals the transparent black Color() of a new
    // canvas. LargeAreaGrowsTheStack depends on that, because its border colour black must differ
    // from the untouched pixels.
    const Color black = Color::ColorARGB(255, 0, 0, 0);
    const Color white = Color::ColorARGB(255, 255, 255, 255);
    const Color red = Color::ColorARGB(255, 255, 0, 0);
    const Color blue = Color::ColorARGB(255, 0, 0, 255);

    // One text line per row: '#' where the pixel is `mark`, '.' elsewhere.
    std::vector<std::string> picture(const surface2d<Color>& s, const Color& mark)
    {
        // The outer loop runs over y, so rows[y][x] reads like the picture as drawn, while pixel()
        // takes x first. The comparison is exact: a pixel of a third colour, even one level off,
        // becomes '.'.
        std::vector<std::string> rows;
        for (int y = 0; y < s.height; y++) {
            std::string line;
            for (int x = 0; x < s.width; x++)
                line += s.pixel(x, y) == mark ? '#' : '.';
            rows.push_back(line);
        }
        return rows;
    }

    // Paints '#' of the rows in colour on a canvas of their size, the rest in background.
    void draw(Paint& p, const std::vector<std::string>& rows, const Color& colour, const Color& background)
    {
        // The first row sets the width, so there must be at least one row and no row may be
        // shorter than the first. Since allocate sets the size and the loops then write each
        // pixel, the earlier size and contents of the canvas do not matter.
        p.allocate(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
        for (int y = 0; y < p.height; y++)
            for (int x = 0; x < p.width; x++)
                p.pixel(x, y) = rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#' ? colour : background;
    }
}

TEST(Paint, NewCanvasIsTransparentBlackAndFillCoversIt)
{
    Paint p(3, 2);
    // An ASSERT, because picture() would otherwise go on to read pixels from a canvas without
    // storage.
    ASSERT_NE(p.columns, nullptr);
    EXPECT_EQ(picture(p, Color()), (std::vector<std::string>{"###", "###"}));
    p.fill(red);
    EXPECT_EQ(picture(p, red), (std::vector<std::string>{"###", "###"}));
}

TEST(PaintBlit, CompositesWithTheSourceAlpha)
{
    Paint p(2, 2);
    p.fill(Color::ColorARGB(255, 255, 100, 0));
    surface2d<Color> source(1, 1);
    // Green is 100 in both the source and the canvas, so (100 x 128 + 100 x 127) / 255 has to stay
    // 100.
    source.pixel(0, 0) = Color::ColorARGB(128, 0, 100, 200);
    // At (1, 1) the single source pixel still lies inside the 2 x 2 canvas, so nothing grows and
    // the white background must not show up.
    Paint& same = p.blit(intvec2d(1, 1), source, white);
    EXPECT_EQ(&same, &p);
    EXPECT_EQ(p.width, 2);
    // blue (200 x 128) / 255 = 100, red (255 x 127) / 255 = 127, alpha (128 x 128 + 255 x 127) / 255 = 191.
    EXPECT_EQ(p.pixel(1, 1), Color::ColorARGB(191, 127, 100, 100));
    EXPECT_EQ(p.pixel(0, 0), Color::ColorARGB(255, 255, 100, 0));

    // With alpha 0 the canvas keeps its full weight of 255, so the 9s leave no trace and the alpha
    // stays 255.
    source.pixel(0, 0) = Color::ColorARGB(0, 9, 9, 9);
    p.blit(intvec2d(0, 0), source, white);
    EXPECT_EQ(p.pixel(0, 0), Color::ColorARGB(255 * 255 / 255, 255, 100, 0));
}

TEST(PaintBlit, GrowsToTheUnionAndMovesOldPixels)
{
    Paint p(20, 20);
    p.fill(red);
    p.pixel(0, 0) = white;
    surface2d<Color> source(10, 10);
    for (int x = 0; x < 10; x++)
        for (int y = 0; y < 10; y++)
            source.pixel(x, y) = black;
    // The union reaches from -5 to 20 on both axes, which gives 25. The canvas starts at 0, so old
    // pixels move by (5, 5), and the opaque source covers (0, 0) to (9, 9), including the white
    // mark that moved to (5, 5).
    p.blit(intvec2d(-5, -5), source, blue);
    ASSERT_EQ(p.width, 25);
    ASSERT_EQ(p.height, 25);
    EXPECT_EQ(p.ownsPixels, 1);
    EXPECT_EQ(p.pixel(4, 4), black);
    EXPECT_EQ(p.pixel(9, 9), black);
    EXPECT_EQ(p.pixel(10, 10), red);    // old (5, 5)
    // Old pixels now begin at column 5 and the source ends at row 9, so neither covers this corner
    // and it takes the background.
    EXPECT_EQ(p.pixel(0, 24), blue);    // new margin
    EXPECT_EQ(p.pixel(24, 0), blue);
    EXPECT_EQ(p.pixel(24, 24), red);    // old (19, 19)

    Paint q(20, 20);
    q.pixel(0, 0) = white;
    // Growth to the right and downwards leaves the old origin in place: 15 + 10 = 25 columns and
    // 18 + 10 = 28 rows, with old pixels unmoved.
    q.blit(intvec2d(15, 18), source, blue);
    EXPECT_EQ(q.width, 25);
    EXPECT_EQ(q.height, 28);
    EXPECT_EQ(q.pixel(0, 0), white);
    EXPECT_EQ(q.pixel(24, 27), black);
    EXPECT_EQ(q.pixel(0, 27), blue);
}

TEST(PaintBlit, EmptyCanvasTakesTheSourceAndEmptySourceChangesNothing)
{
    Paint p(0, 0);
    surface2d<Color> source(2, 1);
    source.pixel(1, 0) = white;
    // The union still counts from the origin although the canvas is empty: 1 + 2 = 3 columns.
    // Column 0 is background, and source pixel (1, 0) lands in column 2.
    p.blit(intvec2d(1, 0), source, blue);
    ASSERT_EQ(p.width, 3);
    ASSERT_EQ(p.height, 1);
    EXPECT_EQ(p.pixel(0, 0), blue);
    EXPECT_EQ(p.pixel(2, 0), white);

    surface2d<Color> empty;
    // Position (-10, -10) would enlarge the canvas if an empty source took part in the union.
    p.blit(intvec2d(-10, -10), empty, red);
    EXPECT_EQ(p.width, 3);
}

TEST(PaintFloodFill, BoundaryFillStopsAtTheBorder)
{
    const std::vector<std::string> shape = {
        "#######",
        "#.....#",
        "#.###.#",
        "#.#.#.#",
        "#.###.#",
        "#######",
        ".......",
    };
    Paint p(1, 1);
    draw(p, shape, black, white);
    // In mode 0 the fourth argument is the border colour. The white pixel enclosed at (3, 3) and
    // the white bottom row stay white, which shows that the fill spreads by connection and does
    // not recolour each white pixel.
    p.floodFill(1, 1, red, black, 0);
    EXPECT_EQ(picture(p, red), (std::vector<std::string>{
        ".......",
        ".#####.",
        ".#...#.",
        ".#...#.",
        ".#...#.",
        ".......",
        ".......",
    }));
}

TEST(PaintFloodFill, StartOnABorderOrFilledPixelFillsNothing)
{
    Paint p(1, 1);
    draw(p, {"#..", "#..", "###"}, black, white);
    p.floodFill(0, 0, red, black, 0);
    EXPECT_EQ(picture(p, red), (std::vector<std::string>{"...", "...", "..."}));

    // The same call from a white pixel does fill, so the empty result above comes from the
    // starting point and not from the shape.
    p.floodFill(2, 0, red, black, 0);
    EXPECT_EQ(picture(p, red), (std::vector<std::string>{".##", ".##", "..."}));
    p.floodFill(1, 1, black, red, 0);  // the border colour is now red: nothing but red around
    EXPECT_EQ(picture(p, black), (std::vector<std::string>{"#..", "#..", "###"}));
    // The start lies off the 3 x 3 canvas on both axes; the call must return without touching a
    // pixel.
    p.floodFill(-1, 5, red, black, 0);
    EXPECT_EQ(picture(p, red), (std::vector<std::string>{".##", ".##", "..."}));
}

TEST(PaintFloodFill, ReplacementFillsTheConnectedColourOnly)
{
    Paint p(1, 1);
    draw(p, {"##.#", "#..#", "####"}, black, white);
    // In mode 1 the fourth argument is the colour to replace. From (3, 0) the fill reaches the top
    // left corner by way of the bottom row, since the white gap separates the two along the top.
    p.floodFill(3, 0, red, black, 1);
    EXPECT_EQ(picture(p, red), (std::vector<std::string>{"##.#", "#..#", "####"}));

    draw(p, {"##.#", "#..#", "####"}, black, white);
    p.floodFill(2, 0, red, black, 1);  // a white pixel: not the colour to replace
    EXPECT_EQ(picture(p, red), (std::vector<std::string>{"....", "....", "...."}));
    // New and replaced colour are equal here, so a filled pixel still looks like one to fill. The
    // call has to end all the same and leave the picture as it was.
    p.floodFill(0, 0, black, black, 1);
    EXPECT_EQ(picture(p, black), (std::vector<std::string>{"##.#", "#..#", "####"}));
    // A mode other than 0 and 1 fills nothing.
    p.floodFill(0, 0, red, black, 2);
    EXPECT_EQ(picture(p, red), (std::vector<std::string>{"....", "....", "...."}));
}

TEST(PaintFloodFill, LargeAreaGrowsTheStack)
{
    Paint p(300, 300);
    // No pixel of the new canvas has the border colour, so the canvas edges alone stop the fill
    // and all 90000 pixels must turn red.
    p.floodFill(150, 150, red, black, 0);
    int filled = 0;
    for (int x = 0; x < 300; x++)
        for (int y = 0; y < 300; y++)
            filled += p.pixel(x, y) == red;
    EXPECT_EQ(filled, 300 * 300);
}

TEST(PaintCircle, MidpointOutlineOfRadiusThree)
{
    Paint p(2, 2);
    // The canvas is replaced by one of 2 x 3 + 1 = 7 pixels a side, with the centre at (3, 3) for
    // an offset of (0, 0).
    p.circle(0, 0, 3, red, white);
    EXPECT_EQ(picture(p, red), (std::vector<std::string>{
        "..###..",
        ".#...#.",
        "#.....#",
        "#.....#",
        "#.....#",
        ".#...#.",
        "..###..",
    }));
    EXPECT_EQ(p.pixel(3, 3), white);
}

TEST(PaintCircle, ZeroRadiusAndMovedCentre)
{
    Paint p(5, 5);
    // Radius 0 gives 2 x 0 + 1 = 1 pixel, which is the outline itself.
    p.circle(0, 0, 0, red, white);
    ASSERT_EQ(p.width, 1);
    EXPECT_EQ(p.pixel(0, 0), red);

    // Centre moved right by 2: the right half falls off the canvas.
    p.circle(2, 0, 3, red, white);
    // The size follows from the radius alone, so it is 7 again with the centre at (5, 3). Outline
    // points in columns 7 and 8 are dropped and do not wrap to the left edge.
    EXPECT_EQ(picture(p, red), (std::vector<std::string>{
        "....###",
        "...#...",
        "..#....",
        "..#....",
        "..#....",
        "...#...",
        "....###",
    }));

    // A negative radius returns before the canvas is resized, so the 7 columns of the last circle
    // remain.
    p.circle(0, 0, -1, red, white);
    EXPECT_EQ(p.width, 7);
}

TEST(PaintRing, SolidCoreSoftEdgesAndBothSides)
{
    Paint p(1, 1);
    // A white ring over black makes each blended channel equal to the weight w. The alphas tell
    // the sides apart: over the opaque outside the result keeps 255, over the transparent inside
    // it falls to w.
    const Color ring = Color::ColorARGB(255, 255, 255, 255);
    const Color inside = Color::ColorARGB(0, 0, 0, 0);
    const Color outside = Color::ColorARGB(255, 0, 0, 0);
    p.ring(vec2d(0.0f, 0.0f), 2.5f, ring, inside, outside);
    ASSERT_EQ(p.width, 63);  // 2 x 2 + 59
    ASSERT_EQ(p.height, 63);
    // Centre (31, 31).
    EXPECT_EQ(p.pixel(31, 31), inside);
    // The corner is about 43.8 from the centre, well past the soft edge.
    EXPECT_EQ(p.pixel(0, 0), outside);
    EXPECT_EQ(p.pixel(61, 31), ring);      // distance 30
    EXPECT_EQ(p.pixel(62, 31), ring);      // distance 31: within the core of 1.5
    // Distance 31.83: r = 0.33 past the core, w = (2.5 - 0.33) x 255 / 2.5 = 221, over the outside.
    EXPECT_EQ(p.pixel(31 + 23, 31 + 22), Color::ColorARGB(255, 221, 221, 221));
    // Distance 28.28: r = -0.22 past the core, w = 232, over the transparent inside.
    EXPECT_EQ(p.pixel(31 - 20, 31 - 20), Color::ColorARGB(232, 232, 232, 232));
}

TEST(PaintRing, NothingWithoutAWidth)
{
    Paint p(4, 4);
    // A zero width leaves both size and pixels alone; neither the inside nor the outside colour is
    // painted.
    p.ring(vec2d(0.0f, 0.0f), 0.0f, white, black, red);
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.pixel(0, 0), Color());
}

TEST(PaintCrop, CopiesTheLimitedRectangleIntoOut)
{
    Paint p(4, 3);
    // Red holds x and green holds y, so each copied pixel tells where it came from.
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 3; y++)
            p.pixel(x, y) = Color::ColorARGB(255, x, y, 0);
    surface2d<Color> out(9, 9);
    // The right and bottom ends are exclusive: 1 to 3 gives two columns and two rows, and out
    // drops its former 9 x 9 size.
    surface2d<Color>& same = p.crop(out, 1, 1, 3, 3);
    EXPECT_EQ(&same, &out);
    ASSERT_EQ(out.width, 2);
    ASSERT_EQ(out.height, 2);
    EXPECT_EQ(out.ownsPixels, 1);
    EXPECT_EQ(out.pixel(0, 0), Color::ColorARGB(255, 1, 1, 0));
    EXPECT_EQ(out.pixel(1, 1), Color::ColorARGB(255, 2, 2, 0));

    // The rectangle is limited to the canvas first: columns -4 to 100 become 0 to 4, rows 2 to 100
    // become 2 to 3.
    p.crop(out, -4, 2, 100, 100);
    ASSERT_EQ(out.width, 4);
    ASSERT_EQ(out.height, 1);
    EXPECT_EQ(out.pixel(3, 0), Color::ColorARGB(255, 3, 2, 0));

    // Source and destination are the same object, so the pixels must be copied before the old
    // storage is given up. Old column 3 becomes column 1.
    p.crop(p, 2, 0, 4, 1);
    ASSERT_EQ(p.width, 2);
    EXPECT_EQ(p.pixel(1, 0), Color::ColorARGB(255, 3, 0, 0));
}

TEST(PaintCrop, EmptyRectangleLeavesOutUnchanged)
{
    Paint p(10, 10);
    surface2d<Color> out(2, 2);
    out.pixel(1, 1) = red;
    Color** before = out.columns;
    // In order: right end before left, top equal to bottom, a right end below 0, and a start
    // beyond the 10 columns. Comparing the columns pointer shows that out was not even
    // reallocated.
    const int rectangles[][4] = {{5, 0, 3, 10}, {0, 4, 10, 4}, {0, 0, -3, 5}, {12, 0, 20, 10}};
    for (const auto& r : rectangles) {
        p.crop(out, r[0], r[1], r[2], r[3]);
        EXPECT_EQ(out.columns, before);
        EXPECT_EQ(out.width, 2);
        EXPECT_EQ(out.pixel(1, 1), red);
    }
}
