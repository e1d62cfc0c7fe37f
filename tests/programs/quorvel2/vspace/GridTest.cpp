// The grid of a space: columns and rows by item count, the visible range and the scroll bar,
// the wheel and the thumb within their limits, showItem, the arrow keys at the grid's edges,
// and the captions under the icons.
#include "SpaceFixture.h"

#include <cmath>

namespace {

// Two digits keep the order by name equal to the order by number, f09 before f10, so an item's
// index can be read from its name for counts up to 100.
std::vector<std::wstring> numbered(int count)
{
    std::vector<std::wstring> files;
    for (int i = 0; i < count; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"f%02d.txt", i);
        files.push_back(name);
    }
    return files;
}

// The cells must hold all the items: 26 no longer fit 5 x 5 and go to 7 x 4 = 28, 29 need a fifth
// row, and 1000 get 38 x 27 = 1026. An empty folder still gets one cell, so neither number is ever
// zero here.
TEST(VirtualSpaceGrid, ColumnsAndRowsBeforeFitting)
{
    struct Case
    {
        int items, columns, rows;
    };
    for (const Case& c : std::vector<Case>{{0, 1, 1}, {1, 1, 1}, {4, 2, 2}, {25, 5, 5}, {26, 7, 4}, {28, 7, 4},
                                           {29, 7, 5}, {1000, 38, 27}}) {
        int columns = 0, rows = 0;
        VirtualSpace::gridSize(c.items, columns, rows);
        EXPECT_EQ(c.columns, columns) << c.items;
        EXPECT_EQ(c.rows, rows) << c.items;
    }
}

// The curve passes full size on the way, above 1 at 0.8, yet must end at exactly 1 or the open
// panel would keep a wrong size.
TEST(VirtualSpaceGrid, OpeningEasesOutBeyondFullSize)
{
    EXPECT_FLOAT_EQ(0.0f, VirtualSpace::easeOutBack(0.0f));
    EXPECT_FLOAT_EQ(1.0f, VirtualSpace::easeOutBack(1.0f));
    EXPECT_GT(VirtualSpace::easeOutBack(0.8f), 1.0f);
}

class Grid : public SpaceTest
{
protected:
    // Opens a folder of count files and lets the space settle, so that tests measure the final
    // layout. A failed open gives null, which callers assert on.
    VirtualSpace* openWith(int count)
    {
        VirtualSpace* space = open(makeFolder(L"grid", numbered(count)), vec3d(0.0f, 0.0f, 7.5f));
        if (space)
            settle(space);
        return space;
    }
};

TEST_F(Grid, VisibleRangeAndScrollRangeByItemCount)
{
    struct Case
    {
        int items, columns, rows, end;
        bool scrolls;
    };
    // 25 items: 5 columns of 5 rows, one row more than fits; 26 to 28: 7 x 4 without
    // scrolling; 60: still 7 columns and 4 rows in view, the rest below. The rows laid out are
    // those in view and one more.
    const std::vector<Case> cases = {{25, 5, 6, 25, true}, {26, 7, 6, 26, false}, {28, 7, 6, 28, false},
                                     {60, 7, 6, 42, true}, {0, 1, 3, 0, false}};
    // The end of the visible range is columns times rows, limited by the item count: 7 x 6 = 42 of
    // 60 items, but 25 and not 30 for 5 x 6.
    for (const Case& c : cases) {
        VirtualSpace* space = openWith(c.items);
        ASSERT_TRUE(space) << c.items;
        EXPECT_EQ(c.columns, space->getColumns()) << c.items;
        EXPECT_EQ(c.rows, space->getRows()) << c.items;
        EXPECT_EQ(0, space->getFirstVisible()) << c.items;
        EXPECT_EQ(c.end, space->getEndVisible()) << c.items;
        EXPECT_EQ(c.scrolls, space->getScrollRange() > 0.001f) << c.items;
        if (c.items == 25) {
            EXPECT_NEAR(1.18f, space->getScrollRange(), 0.002f);
        }
        // Each case reuses the folder name, so the fixture is taken down and set up again; files
        // left from the 60 items would otherwise be listed in the empty case. Ending on SetUp
        // keeps the pair balanced for the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(Grid, TheWheelScrollsHalfAUnitPerNotchWithinTheRange)
{
    VirtualSpace* space = openWith(40);
    ASSERT_TRUE(space);
    const float range = space->getScrollRange();
    ASSERT_GT(range, 1.0f);
    link.pointAt(space->getPanel().center);
    EXPECT_TRUE(space->onWheel(link.context, -1));
    EXPECT_FLOAT_EQ(0.5f, space->getScroll());
    // A hundred notches would be 50 units, so the scroll must stop at the range.
    EXPECT_TRUE(space->onWheel(link.context, -100));
    EXPECT_FLOAT_EQ(range, space->getScroll());
    // The visible range follows the scroll only after an update. The first visible item is the
    // number of whole rows passed times the 7 columns.
    space->updateIfChanged();
    // Rows scrolled out of view are no longer laid out.
    EXPECT_EQ(int(std::floor(range / VirtualSpace::rowPitch)) * 7, space->getFirstVisible());
    EXPECT_TRUE(space->onWheel(link.context, 100));
    EXPECT_FLOAT_EQ(0.0f, space->getScroll());
    // Off the panel the wheel is not taken.
    link.pointAt(vec3d(space->getPanel().center.x + 60.0f, 0.0f, 7.4f));
    EXPECT_FALSE(space->onWheel(link.context, -1));
    EXPECT_FLOAT_EQ(0.0f, space->getScroll());
}

TEST_F(Grid, TheThumbDraggedToItsEndsGivesTheScrollLimits)
{
    VirtualSpace* space = openWith(40);
    ASSERT_TRUE(space);
    const float range = space->getScrollRange();
    VirtualSpace::Scrollbar& bar = space->getScrollbar();
    link.pointAt(bar.getThumb().center);
    ASSERT_TRUE(space->onLeftButtonDown(link.context));
    ASSERT_TRUE(bar.isDragging());
    const OrientedBox& track = bar.getTrack();
    // Gives a point on the track's long axis, measured from its centre, so plus and minus half2
    // are the two ends.
    auto trackPoint = [&](float along) {
        return vec3d(track.center.x + track.axis2.x * along, track.center.y + track.axis2.y * along,
                     track.center.z + track.axis2.z * along);
    };
    // Beyond the +Y end: the whole range; beyond the -Y end: 0.
    link.pointAt(trackPoint(track.half2 + 0.3f));
    // Moving the cursor does not scroll by itself; the drag is applied in the update, so each move
    // here is followed by one.
    space->updateIfChanged();
    EXPECT_FLOAT_EQ(range, space->getScroll());
    link.pointAt(trackPoint(-track.half2 - 0.3f));
    space->updateIfChanged();
    EXPECT_FLOAT_EQ(0.0f, space->getScroll());
    // Far from the bar the scroll returns to where the drag began.
    link.pointAt(trackPoint(0.0f));
    space->updateIfChanged();
    // The scroll must stand strictly between the limits first, otherwise the return to 0 below
    // could not be told from no change.
    const float middle = space->getScroll();
    EXPECT_GT(middle, 0.0f);
    EXPECT_LT(middle, range);
    const vec3d& x = space->getPanel().axis1;
    vec3d away = trackPoint(0.0f);
    // Three units sideways along the panel's first axis, level with the track's centre. The drag
    // began at scroll 0, so that is the value to come back.
    away = vec3d(away.x + x.x * 3.0f, away.y + x.y * 3.0f, away.z + x.z * 3.0f);
    link.pointAt(away);
    space->updateIfChanged();
    EXPECT_FLOAT_EQ(0.0f, space->getScroll());
    space->onLeftButtonUp(link.context);
    EXPECT_FALSE(bar.isDragging());
}

TEST_F(Grid, ShowItemScrollsTheRowIntoView)
{
    VirtualSpace* space = openWith(25);
    ASSERT_TRUE(space);
    // Item 24 is in the last of five rows, so showing it takes the scroll to the end of the range.
    EXPECT_EQ(1, space->showItem(24));
    EXPECT_NEAR(space->getScrollRange(), space->getScroll(), 0.002f);
    EXPECT_EQ(1, space->showItem(0));
    EXPECT_FLOAT_EQ(0.0f, space->getScroll());
    // A value between the limits, so that any movement would show. Index 25 is one past the last
    // item and is refused like -1.
    space->setScroll(0.7f);
    EXPECT_EQ(0, space->showItem(25));
    EXPECT_EQ(0, space->showItem(-1));
    EXPECT_FLOAT_EQ(0.7f, space->getScroll());
}

TEST_F(Grid, ArrowKeysMoveTheSelectionAndStopAtTheEdges)
{
    VirtualSpace* space = openWith(12);
    ASSERT_TRUE(space);
    ASSERT_EQ(4, space->getColumns());
    struct Case
    {
        const wchar_t* from;
        int key;
        const wchar_t* to;
    };
    // Twelve items in 4 columns make the rows f00 to f03, f04 to f07 and f08 to f11. Left from f04
    // runs on to the end of the row above, while down from f09 would be index 13 and stays put. Q
    // begins no name and leads to the first item.
    const std::vector<Case> cases = {
        {L"f00.txt", VK_LEFT, L"f00.txt"},  {L"f00.txt", VK_UP, L"f00.txt"},   {L"f00.txt", VK_RIGHT, L"f01.txt"},
        {L"f01.txt", VK_DOWN, L"f05.txt"},  {L"f09.txt", VK_DOWN, L"f09.txt"}, {L"f11.txt", VK_RIGHT, L"f11.txt"},
        {L"f04.txt", VK_LEFT, L"f03.txt"},  {L"f06.txt", VK_UP, L"f02.txt"},   {L"f07.txt", 'Q', L"f00.txt"},
    };
    for (const Case& c : cases) {
        space->unselectAll();
        find(space, c.from)->setSelected(true, true);
        space->onKey(c.key);
        EXPECT_EQ(std::vector<std::wstring>{c.to}, selected(space)) << c.from << L" " << c.key;
    }
    // Nothing selected: the move starts at the first item.
    space->unselectAll();
    space->onKey(VK_RIGHT);
    EXPECT_EQ(std::vector<std::wstring>{L"f01.txt"}, selected(space));
}

// Only the last extension is dropped, so archive.tar.gz keeps .tar. Link extensions go even when
// extensions are shown, in upper case too. A trailing dot with no text after it stays, and kind 1
// keeps the name whole.
TEST(VirtualSpaceCaption, ExtensionsAsTheShellShowsThem)
{
    struct Case
    {
        const wchar_t* name;
        int kind;
        bool shown;
        const wchar_t* caption;
    };
    const std::vector<Case> cases = {
        {L"report.txt", 2, false, L"report"},    {L"report.txt", 2, true, L"report.txt"},
        {L"Mail.lnk", 2, false, L"Mail"},        {L"Mail.lnk", 2, true, L"Mail"},
        {L"Page.URL", 2, true, L"Page"},         {L"photo.jpeg", 2, false, L"photo"},
        {L"photo.jpeg", 2, true, L"photo.jpeg"}, {L"a.b", 1, false, L"a.b"},
        {L"a.b", 1, true, L"a.b"},               {L"trail.", 2, false, L"trail."},
        {L"", 2, false, L""},                    {L"archive.tar.gz", 2, false, L"archive.tar"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(c.caption), VirtualSpace::Item::captionOf(c.name, c.kind, c.shown).getText())
            << c.name << " " << c.shown;
}

TEST_F(Grid, ItemsCaptionTheirNamesThroughTheWindowsSetting)
{
    CreateDirectoryW(at(L"cap").c_str(), nullptr);
    makeFile(L"cap\\report.txt", 5);
    makeLink(L"cap\\Mail.lnk", at(L"cap\\report.txt"));
    CreateDirectoryW(at(L"cap\\a.b").c_str(), nullptr);
    for (bool shown : {false, true}) {
        // Set before the space opens, so the captions are made under the value being tested.
        window->extensionsShown = shown;
        VirtualSpace* space = open(at(L"cap"), vec3d(0.0f, 0.0f, 7.5f));
        ASSERT_TRUE(space);
        std::vector<std::wstring> captions;
        for (int i = 0; i < space->getItemCount(); ++i)
            captions.push_back(static_cast<VirtualSpace::Item*>(space->getItems()[i])->getCaption());
        // The listing order is not under test. Sorting by character value puts the capital M
        // before the small letters, as in the expected lists.
        std::sort(captions.begin(), captions.end());
        const std::vector<std::wstring> expected =
            shown ? std::vector<std::wstring>{L"Mail", L"a.b", L"report.txt"}
                  : std::vector<std::wstring>{L"Mail", L"a.b", L"report"};
        EXPECT_EQ(expected, captions) << shown;
        // Closes the space opened in this pass, so that the next pass lists the folder afresh.
        handles.back()->close();
    }
}

} // namespace
