// Lasso and rectangle selection: which points are taken, the outline, its triangles and the
// click test.
#include "UiDeviceFixture.h"

#include "render/UserInterfaceAreaSelection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A selection that counts its two hooks and copies its outline into a vector, so tests can check
// both the points and how often a change was announced.
class CountingSelection : public UserInterface::AreaSelection
{
public:
    void onBegin() override { ++begins; }
    void onChange() override { ++changes; }

    std::vector<vec2d> outlinePoints()
    {
        std::vector<vec2d> points;
        for (int i = 0; i < getOutlineCount(); ++i)
            points.push_back(*getOutline().at(i));
        return points;
    }

    int begins = 0;
    int changes = 0;
};

// The size check is an ASSERT because the loop indexes both vectors. It ends only this helper; the
// calling test goes on.
void expectPoints(const std::vector<vec2d>& actual, const std::vector<vec2d>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << i;
    }
}

TEST(AreaSelection, RectangleIgnoresPointsWithinFourPixelsAndSpansTheCorners)
{
    CountingSelection selection;
    selection.setMode(UserInterface::AreaSelection::modeRectangle);
    selection.begin(vec2d(10, 10));
    // About 2.8 pixels from the start, so the outline stays a single point and no change is
    // announced.
    selection.addPoint(vec2d(12, 12));
    expectPoints(selection.outlinePoints(), {vec2d(10, 10)});
    EXPECT_EQ(selection.changes, 0);

    selection.addPoint(vec2d(20, 30));
    // The corners run from the start along its row to the new x, then to the new point, then back
    // to the start's x. This order keeps the outline from crossing itself.
    expectPoints(selection.outlinePoints(), {vec2d(10, 10), vec2d(20, 10), vec2d(20, 30), vec2d(10, 30)});
    // Left of the start, and it replaces the previous opposite corner instead of adding to it. The
    // corners are not sorted: the start stays first even though 10 is greater than 5.
    selection.addPoint(vec2d(5, 40));
    expectPoints(selection.outlinePoints(), {vec2d(10, 10), vec2d(5, 10), vec2d(5, 40), vec2d(10, 40)});
    EXPECT_EQ(selection.begins, 1);
    EXPECT_EQ(selection.changes, 2);
}

TEST(AreaSelection, LassoMeasuresDistanceFromTheLastAcceptedPoint)
{
    CountingSelection selection;
    // No mode is set, so this also pins the lasso as the default.
    selection.begin(vec2d(0, 0));
    selection.addPoint(vec2d(4, 0));  // exactly 4: not taken
    selection.addPoint(vec2d(3, 3));  // 4.24 from the start: taken
    // Measured from the start, (6, 5) would be about 7.8 away and taken. Its refusal shows that
    // the distance counts from (3, 3).
    selection.addPoint(vec2d(6, 5));  // 3.6 from (3, 3): not taken
    selection.addPoint(vec2d(3, 8));  // 5 from (3, 3)
    expectPoints(selection.outlinePoints(), {vec2d(0, 0), vec2d(3, 3), vec2d(3, 8)});
    EXPECT_EQ(selection.begins, 1);
    // Two points were accepted after begin, yet only one change is announced; the rectangle above
    // announced one for each accepted point.
    EXPECT_EQ(selection.changes, 1);
}

TEST(AreaSelection, OutlineIsFannedIntoTrianglesAndClosedForDrawing)
{
    CountingSelection selection;
    selection.begin(vec2d(0, 0));
    for (const vec2d& p : {vec2d(10, 0), vec2d(10, 10), vec2d(0, 10), vec2d(-5, 5)})
        selection.addPoint(p);
    // Five points give 5 - 2 = 3 triangles, each made of the first point and two neighbouring
    // later ones. They lie in one flat list, corner k of triangle t at 3 * t + k.
    ASSERT_EQ(selection.getTriangleCount(), 3);
    const vec2d expected[3][3] = {{vec2d(0, 0), vec2d(10, 0), vec2d(10, 10)},
                                  {vec2d(0, 0), vec2d(10, 10), vec2d(0, 10)},
                                  {vec2d(0, 0), vec2d(0, 10), vec2d(-5, 5)}};
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(selection.getTriangles().at(3 * t + k)->x, expected[t][k].x);
            EXPECT_FLOAT_EQ(selection.getTriangles().at(3 * t + k)->y, expected[t][k].y);
        }
    ASSERT_EQ(selection.getDotCount(), 5);
    // Index 5 is one past the count of 5: the first point is repeated there to close the line, but
    // getDotCount does not include it. Code that draws the edge needs that extra entry.
    const UserInterface::AreaSelection::Dot& closing = *selection.dots.at(5);
    EXPECT_FLOAT_EQ(closing.x, 0.0f);
    EXPECT_FLOAT_EQ(closing.y, 0.0f);
    EXPECT_FLOAT_EQ(closing.rhw, 1.0f);
    EXPECT_FLOAT_EQ(selection.dots.at(4)->x, -5.0f);
}

TEST(AreaSelection, EndTellsAClickFromAnOutlineAndForgetsTheOutline)
{
    CountingSelection selection;
    selection.begin(vec2d(0, 0));
    selection.addPoint(vec2d(10, 0));
    // The return value is 1 for a click and 0 for an outline. Three points are the fewest that
    // enclose an area, so two still count as a click.
    EXPECT_EQ(selection.end(), 1) << "two points are still a click";
    EXPECT_EQ(selection.getOutlineCount(), 0);

    selection.begin(vec2d(0, 0));
    selection.addPoint(vec2d(10, 0));
    selection.addPoint(vec2d(10, 10));
    EXPECT_EQ(selection.end(), 0);
    EXPECT_EQ(selection.getOutlineCount(), 0);
    EXPECT_EQ(selection.getDotCount(), 0);

    // After end the selection is inactive, so even a distant point is ignored until the next
    // begin.
    selection.addPoint(vec2d(50, 50));
    EXPECT_EQ(selection.getOutlineCount(), 0) << "no point is taken before begin";
}

class AreaSelectionDrawing : public UiDeviceFixture
{
};

TEST_F(AreaSelectionDrawing, FillsTheOutlineAndDrawsItsEdge)
{
    CountingSelection selection;
    selection.setMode(UserInterface::AreaSelection::modeRectangle);
    selection.begin(vec2d(20.5f, 20.5f));
    selection.addPoint(vec2d(80.5f, 60.5f));
    beginFrame();
    // The line colour comes first and the fill second: red edge, blue inside.
    selection.draw(Color::ColorARGB(255, 255, 0, 0), Color::ColorARGB(255, 0, 0, 255));
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixel(pixels, 50, 40), 0x0000ffu) << "inside: the fill";
    // Only the red bits are compared, so blue from the fill at the edge does not matter.
    EXPECT_EQ(pixel(pixels, 50, 20) & 0xff0000u, 0xff0000u) << "top edge: the line";
    EXPECT_EQ(pixel(pixels, 50, 70), 0u) << "outside";
    EXPECT_EQ(pixel(pixels, 90, 40), 0u) << "outside";

    // The outline is gone after end, so the same draw call must leave the whole target dark.
    selection.end();
    beginFrame();
    selection.draw(Color::ColorARGB(255, 255, 0, 0), Color::ColorARGB(255, 0, 0, 255));
    endFrame();
    EXPECT_EQ(litPixels(readTarget(), 0, 0, width, height), 0) << "nothing after end";
}

} // namespace
