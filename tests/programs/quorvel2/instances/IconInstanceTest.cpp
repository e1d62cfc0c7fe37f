// An icon's picture projected onto its body and its caption below it, in frames drawn off
// screen by the real device.
#include "InstancesFixture.h"

#include "decorations/DecoFunctions.h"
#include "decorations/Design.h"
#include "functions/FilenameLabelInstance.h"
#include "functions/IconProjection.h"
#include "functions/IconProjectionInstance.h"
#include "core/Timer.h"
#include "render/UIFont.h"
#include "render/UserInterface.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <algorithm>

namespace {

// Places decorations of the default file package for shown files, steps or draws them on the real
// device, and checks the pixels, alpha values and flags that result. The picture tests work
// through a decal mesh that the projection definition builds and the placed cards use. The caption
// tests drive the fade by moving a false cursor and advancing Timer::frameCounter, because
// captions reuse the cursor reading of the current frame. Design colours and the item's selection
// are the other inputs, set before the step or draw that is checked.
typedef DecoManager::Functions F;
typedef class DecoManager::Functions::FilenameLabel::Instance Caption;

const uint32_t red = 0xFFFF0000u;
const uint32_t blue = 0xFF0000FFu;

// Compares the three low bytes, one channel at a time, and ignores alpha in the top byte. The
// tolerance is inclusive: with 24, a red of 231 still matches 255, while 230 does not.
bool closeTo(uint32_t pixel, uint32_t colour, int tolerance = 24)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int a = int(pixel >> shift & 0xFF), b = int(colour >> shift & 0xFF);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

// The screen point the cursor is said to be at.
POINT cursorAt = {0, 0};
// Replaces the cursor query through BaseEntity::cursorPosition, so the real mouse can't change a
// result. The point is in screen coordinates, as GetCursorPos would give it.
BOOL WINAPI testCursor(POINT* point)
{
    *point = cursorAt;
    return TRUE;
}

// Holds the default file package and the false cursor for the tests below. The design, room and
// view come from the base fixture.
class IconInstances : public InstancesTest
{
protected:
    void SetUp() override
    {
        InstancesTest::SetUp();
        if (IsSkipped())
            return;
        // The hook is static, so the earlier function is kept for TearDown to put back.
        previousCursor = BaseEntity::cursorPosition;
        BaseEntity::cursorPosition = testCursor;
        file = package(L"DefFile", DecoManager::categorySysFile);
        ASSERT_NE(nullptr, file);
    }
    void TearDown() override
    {
        BaseEntity::cursorPosition = previousCursor;
        InstancesTest::TearDown();
        // showFilesWithBodies leaves its classifier installed; clearing it keeps the next test
        // from inheriting it.
        FolderManager::classifyFolder = nullptr;
    }

    // Files of those names shown by icons with bodies of the default file package.
    void showFilesWithBodies(const std::vector<std::wstring>& names)
    {
        // One fixed kind for every item, whatever the file is. The classifier and the style
        // packages are set up before showFiles, so they are there when the icons appear.
        FolderManager::classifyFolder = [](const ItemIDList&, const ShellFolder*) { return 2; };
        room->getIconManager()->loadStylePackages();
        showFiles(names);
    }

    FolderManager::Item* firstItem() { return room->getIconManager()->getItems()[0]; }

    static Caption* captionOf(Decoration* decoration) { return Caption::of(decoration); }

    // A Tahoma face of the size and weight for the caption (a room without a window gives
    // none), and its release.
    static void giveFace(Caption& caption, int size, int weight)
    {
        // The caption only borrows this shared face, so a test that calls giveFace ends with
        // dropFace.
        caption.face = UserInterface::UIFont::getShared().create(String(L"Tahoma"), size, weight, 0, -1.0f,
                                                                  vec2d(0.0f, 0.0f), 1.0f, Color::ColorARGB(0, 0, 0, 0));
    }
    static void dropFace(Caption& caption)
    {
        UserInterface::UIFont::getShared().release(caption.face);
        // The pointer is cleared so that the caption does not go on using a face it has given
        // back.
        caption.face = nullptr;
    }

    // The file package loaded; its projection definition, or null.
    class DecoManager::Functions::IconProjection* loadedProjection()
    {
        // The definition is asked for only after the load. The static cast relies on the
        // IconProjection kind being stored as that class.
        file->load(view, &defaultTexture, 0);
        return static_cast<class DecoManager::Functions::IconProjection*>(
            file->getFunctions().getDefinition(F::Kind::IconProjection));
    }

    // Puts the cursor p pixels right of the caption's position (client pixels of the view's
    // window) and runs the caption step.
    void cursorRightOf(Caption& caption, int p)
    {
        // The first step brings the caption's position up to date, because the cursor is placed
        // relative to it. Only the second step, in a new frame, sees the cursor moved, so callers
        // can read colour and visibility straight afterwards.
        caption.step();
        POINT at = {caption.position.x + p, caption.position.y};
        // The caption's position is in client pixels while the cursor hook answers in screen
        // pixels. Without the conversion the distance would be off by the window's place on the
        // screen.
        ClientToScreen(view->presentParameters().hDeviceWindow, &at);
        cursorAt = at;
        // The captions read the cursor once per frame.
        ++Timer::frameCounter;
        caption.step();
    }

    BOOL(WINAPI* previousCursor)(POINT*) = nullptr;
    DecoManager::Package* file = nullptr;
    StructTexture defaultTexture;
};

// Draws the card at 0 and 180 degrees and samples the same world points both times. A picture that
// merely turned with the card would show its halves swapped from behind.
TEST_F(IconInstances, TheItemsPictureReadsUnmirroredOnTheFaceTheCameraSees)
{
    showFiles({L"picture.txt"});
    ASSERT_EQ(1, room->getIconManager()->getItemCount());
    FolderManager::Item* item = firstItem();
    makePicture(item->getThumbnailTexture(), red, blue);

    // Seen from the front and, turned half round, from behind: the left half red, the right
    // half blue both times; the card's rim outside the projected square keeps its colour.
    for (float degrees : {0.0f, 180.0f}) {
        SCOPED_TRACE(degrees);
        Decoration* card = standing(file, vec3d(0.0f, 0.0f, 4.0f), degrees, item);
        ASSERT_NE(nullptr, card);
        ASSERT_NE(nullptr, card->findMesh(8)) << "the decal is a mesh of its own";
        // A fresh target for each angle, cleared to opaque black, so pixels of the first pass
        // can't satisfy the second.
        OffscreenTarget target(view, side, 0xFF000000u);
        ASSERT_TRUE(target.ok());
        ASSERT_TRUE(frame(target, card, false));
        EXPECT_TRUE(closeTo(target.pixelAt(vec3d(-0.1f, 0.0f, 4.0f)), red)) << std::hex << target.pixelAt(vec3d(-0.1f, 0.0f, 4.0f));
        EXPECT_TRUE(closeTo(target.pixelAt(vec3d(0.1f, 0.0f, 4.0f)), blue)) << std::hex << target.pixelAt(vec3d(0.1f, 0.0f, 4.0f));
        // The square's edge lies 0.225 from the centre.
        uint32_t inside = target.pixelAt(vec3d(0.1f, 0.21f, 4.0f));
        uint32_t rim = target.pixelAt(vec3d(0.1f, 0.243f, 4.0f));
        EXPECT_TRUE(closeTo(inside, blue)) << std::hex << inside;
        EXPECT_FALSE(closeTo(rim, blue)) << std::hex << rim;
        // The next card stands in the same place, so this one has to go first.
        card->remove();
    }
}

// The picture is red throughout and the highlight pure green, so a green pixel at the centre can
// only come from the highlight covering the picture.
TEST_F(IconInstances, ASelectedItemsPictureTakesTheDesignsHighlight)
{
    showFiles({L"selected.txt"});
    FolderManager::Item* item = firstItem();
    makePicture(item->getThumbnailTexture(), red, red);
    design->iconSurface = Color::ColorARGB(255, 0, 255, 0);
    Decoration* card = standing(file, vec3d(0.0f, 0.0f, 4.0f), 0.0f, item);
    ASSERT_NE(nullptr, card);
    item->setSelected(true, false);
    // The card was placed while the item was unselected; this makes it take up the selection
    // before it is drawn.
    card->updateShaders();
    OffscreenTarget target(view, side, 0xFF000000u);
    ASSERT_TRUE(frame(target, card, false));
    EXPECT_TRUE(closeTo(target.pixelAt(vec3d(0.0f, 0.0f, 4.0f)), 0xFF00FF00u)) << std::hex
                                                                           << target.pixelAt(vec3d(0.0f, 0.0f, 4.0f));
}

TEST_F(IconInstances, AFrameWhereTheModelHasNoSurfaceAddsNoDecal)
{
    class DecoManager::Functions::IconProjection* projection = loadedProjection();
    ASSERT_NE(nullptr, projection);
    // Five units sideways and up takes the projection frame clear of the card, which reaches about
    // 0.25 from its centre. The position takes effect on the decal only with buildMesh.
    projection->setPosition(vec3d(5.0f, 5.0f, 0.0f));
    projection->buildMesh();
    EXPECT_EQ(0, projection->decal.indexCount());
    Decoration* card = standing(file, vec3d(0.0f, 0.0f, 4.0f), 0.0f, nullptr);
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(nullptr, card->findMesh(8));
    // The missing mesh must not cost the decoration its function instance; only the decal is left
    // out.
    EXPECT_NE(nullptr, card->getFunctions().findInstance(FunctionManager::kindBit(F::Kind::IconProjection)));
}

// A card placed earlier keeps its pointer to the stored mesh, so a rebuild has to refill that same
// object. The test holds on to the pointer and checks it after an empty rebuild and after a full
// one.
TEST_F(IconInstances, ARebuiltDecalReachesTheIconsAlreadyPlaced)
{
    class DecoManager::Functions::IconProjection* projection = loadedProjection();
    ASSERT_NE(nullptr, projection);
    Decoration* card = standing(file, vec3d(0.0f, 0.0f, 4.0f), 0.0f, nullptr);
    ASSERT_NE(nullptr, card);
    Decoration::Mesh* decal = card->findMesh(8);
    ASSERT_NE(nullptr, decal);
    EntityManager::StoredMesh* stored = decal->subEntity->getStoredMesh();
    // The decal must start with triangles, or the drop to zero below would prove nothing.
    ASSERT_GT(stored->triangleCount, 0);
    // The frame moved off the model: the placed card's decal is empty too.
    projection->setPosition(vec3d(5.0f, 5.0f, 0.0f));
    projection->buildMesh();
    EXPECT_EQ(0, stored->triangleCount);
    // The triangle tree has to follow the rebuild too, otherwise the placed mesh would keep a tree
    // for triangles it no longer has.
    EXPECT_EQ(projection->decal.triangleTree, stored->triangleTree);
    // And back onto the card.
    projection->setPosition(vec3d(0.0f, 0.0f, 0.0f));
    projection->buildMesh();
    // Three indices make one triangle, so the definition's index count divided by three must equal
    // the stored count.
    EXPECT_EQ(projection->decal.indexCount() / 3, stored->triangleCount);
    EXPECT_GT(stored->triangleCount, 0);
}

// The file name contains printf conversions. Were it passed on as a format string, %s and %d would
// be replaced or read arguments that don't exist, so the caption has to match the display name
// character for character.
TEST_F(IconInstances, TheCaptionIsTheDisplayNameWithEveryPercentSign)
{
    showFiles({L"100% %s%d%n.txt"});
    FolderManager::Item* item = firstItem();
    Decoration* card = standing(file, vec3d(0.0f, 0.0f, 4.0f), 0.0f, item);
    Caption* caption = captionOf(card);
    ASSERT_NE(nullptr, caption);
    wchar_t name[ItemIDList::nameSize];
    EXPECT_STREQ(item->getDisplayName(name), caption->getText());
    EXPECT_NE(nullptr, wcsstr(caption->getText(), L"%s%d%n"));
    // A text set later takes a different way in from the file's name, and its percent sign must
    // survive as well.
    caption->setText(L"renamed 50%");
    EXPECT_STREQ(L"renamed 50%", caption->getText());
}

TEST_F(IconInstances, TheCaptionFadesWithTheCursorsDistance)
{
    showFiles({L"fading.txt"});
    Decoration* card = standing(file, vec3d(0.0f, 0.0f, 4.0f), 0.0f, firstItem());
    Caption* caption = captionOf(card);
    ASSERT_NE(nullptr, caption);
    // The two alphas differ on purpose: 230 for the text and 200 for the selection colour, so the
    // result tells which of them limits the fade.
    design->textColor = Color::ColorARGB(230, 255, 255, 255);
    design->selectionBorder = Color::ColorARGB(200, 0, 0, 0);
    // Radius 250, largest alpha the selection colour's 200: whole within a third of the
    // radius, (250 - p) / 166.67 x 200 beyond, nothing at the radius.
    struct Case {
        int distance;
        int alpha;
        bool visible;
    };
    // At 80 pixels the formula gives more than 200 and is held at 200. At 125 it gives 125 /
    // 166.67 x 200 = 150. At 249 it gives 1.2, kept as 1, which still counts as visible; only 0 at
    // the radius hides the caption.
    const Case cases[] = {{0, 200, true},   {80, 200, true},  {125, 150, true},
                          {200, 59, true},  {249, 1, true},   {250, 0, false}, {400, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        cursorRightOf(*caption, c.distance);
        EXPECT_EQ(c.alpha, caption->colour.a);
        EXPECT_EQ(c.visible, caption->isVisible());
        // Red stays at the text colour's 255 while the selection colour has 0, so the selection
        // colour lends its alpha and not its hue.
        EXPECT_EQ(255, caption->colour.r);
    }
    // With the fade off for this caption the design's caption colour counts whole.
    caption->onCommand(Caption::commandFadeOutFilename, nullptr);
    // At 400 pixels the fade gave 0 above. Now the text colour's own 230 comes through, without
    // the selection colour's limit of 200.
    cursorRightOf(*caption, 400);
    EXPECT_EQ(230, caption->colour.a);
    EXPECT_TRUE(caption->isVisible());
}

namespace {

int cursorReads = 0;
// Answers like testCursor but counts the calls, so a test can tell a fresh reading from a reused
// one.
BOOL WINAPI countingCursor(POINT* point)
{
    ++cursorReads;
    *point = cursorAt;
    return TRUE;
}

} // namespace

// Every caption of a frame fades by one reading of the cursor; the next frame reads it again.
TEST_F(IconInstances, TheCaptionsOfAFrameReadTheCursorOnce)
{
    showFiles({L"one.txt", L"two.txt", L"three.txt"});
    IconManager* icons = room->getIconManager();
    std::vector<Caption*> captions;
    for (int i = 0; i < 3; ++i) {
        Decoration* card = standing(file, vec3d(-1.0f + float(i), 0.0f, 4.0f), 0.0f, icons->getItems()[i]);
        captions.push_back(captionOf(card));
        ASSERT_NE(nullptr, captions.back());
    }
    design->textColor = Color::ColorARGB(255, 255, 255, 255);
    design->selectionBorder = Color::ColorARGB(200, 0, 0, 0);
    // Far outside the fade radius of the three captions, so they start at alpha 0.
    cursorAt = POINT{-10000, -10000};
    BaseEntity::cursorPosition = countingCursor;
    cursorReads = 0;
    // A new frame makes sure that a reading left over from placing the cards can't stand in for
    // the one counted here.
    ++Timer::frameCounter;
    for (Caption* caption : captions)
        caption->step();
    EXPECT_EQ(1, cursorReads);
    // The cursor moved onto the first caption: the same frame still sees it where it was.
    POINT at = {captions[0]->position.x, captions[0]->position.y};
    ClientToScreen(view->presentParameters().hDeviceWindow, &at);
    cursorAt = at;
    // No new frame has begun, so this step works with the old distant reading and the alpha stays
    // 0.
    captions[0]->step();
    const int before = captions[0]->colour.a;
    ++Timer::frameCounter;
    captions[0]->step();
    // Two readings in total: one for the first frame and one for the second. The extra step
    // between them added none.
    EXPECT_EQ(2, cursorReads);
    EXPECT_EQ(0, before);
    EXPECT_EQ(200, int(captions[0]->colour.a));
}

// A resting room's idle pass fades the captions towards a cursor that moved; with the cursor
// still it leaves them as the last frame drew them.
TEST_F(IconInstances, TheRestingRoomsIdlePassFadesTheCaptionsOnlyAfterTheCursorMoved)
{
    showFiles({L"resting.txt"});
    Decoration* card = standing(file, vec3d(0.0f, 0.0f, 4.0f), 0.0f, firstItem());
    Caption* caption = captionOf(card);
    ASSERT_NE(nullptr, caption);
    design->textColor = Color::ColorARGB(255, 255, 255, 255);
    design->selectionBorder = Color::ColorARGB(200, 0, 0, 0);
    // Starts the caption fully faded, so a later change of alpha can only come from the idle pass.
    cursorRightOf(*caption, 2000);
    ASSERT_EQ(0, int(caption->colour.a));
    POINT at = {caption->position.x, caption->position.y};
    ClientToScreen(view->presentParameters().hDeviceWindow, &at);
    cursorAt = at;
    // The frame advances before both idle passes. The unchanged alpha after the first is therefore
    // due to its argument, not to a cursor reading kept from the earlier frame.
    ++Timer::frameCounter;
    room->onIdle(false);
    EXPECT_EQ(0, int(caption->colour.a));
    // The same cursor position and the same frame as before; only the argument differs, and the
    // caption now reaches the full 200.
    room->onIdle(true);
    EXPECT_EQ(200, int(caption->colour.a));
}

// Draws the caption with the cursor on it and 400 pixels away, beyond the fade radius of 250. The
// glyphs are looked for in the drawn pixels, and the caption's place is checked both times, since
// fading must not move it.
TEST_F(IconInstances, TheCaptionIsDrawnBelowTheIconNearTheCursorOnly)
{
    showFiles({L"drawn.txt"});
    Decoration* card = standing(file, vec3d(0.0f, 0.0f, 4.0f), 0.0f, firstItem());
    Caption* caption = captionOf(card);
    ASSERT_NE(nullptr, caption);
    giveFace(*caption, 16, 700);
    design->textColor = Color::ColorARGB(255, 255, 255, 255);
    design->selectionBorder = Color::ColorARGB(255, 0, 0, 0);
    for (int distance : {0, 400}) {
        SCOPED_TRACE(distance);
        OffscreenTarget target(view, side, 0xFF000000u);
        ASSERT_TRUE(target.ok());
        cursorRightOf(*caption, distance);
        // The caption's text is laid out here, so height and width are measured only afterwards.
        caption->update();
        int cardX = 0, cardY = 0, bottomX = 0, bottomY = 0;
        target.project(vec3d(0.0f, 0.0f, 4.0f), cardX, cardY);
        // The card's lower edge lies 0.25 below its centre; projected, it gives the first row to
        // search.
        target.project(vec3d(0.0f, -0.25f, 4.0f), bottomX, bottomY);
        // The visibility check is made here, as the draw call is the test's own. A faded caption
        // leaves the target black.
        ASSERT_TRUE(target.draw([&] {
            if (caption->isVisible())
                caption->draw();
        }));
        // White glyph pixels in the rows under the card's lower edge, centred under it.
        int white = 0;
        // Searches 40 rows by 120 columns centred on the card, and stops at the target's last row
        // so that no pixel outside it is read.
        for (int y = bottomY; y < side && y < bottomY + 40; ++y)
            for (int x = cardX - 60; x < cardX + 60; ++x)
                white += closeTo(target.pixel(x, y), 0xFFFFFFFFu, 40);
        if (distance == 0)
            EXPECT_GT(white, 10);
        else
            EXPECT_EQ(0, white);
        EXPECT_GT(caption->getHeight(), 0.0f);
        EXPECT_GE(caption->position.y, cardY);
        // The caption's left edge plus half its width must meet the card's centre column; two
        // pixels are allowed for rounding.
        EXPECT_NEAR(float(cardX), caption->position.x + caption->getWidth() * 0.5f, 2.0f);
    }
    dropFace(*caption);
}

// Goes from unselected to selected and back. The first pass measures the height of the two-line
// caption, the second must exceed it, and the third must return to it exactly.
TEST_F(IconInstances, ASelectedCaptionShowsAllItsLinesOverItsSelectionColour)
{
    const std::wstring name = L"one two three four five six seven eight nine.txt";
    showFilesWithBodies({name});
    FolderManager::Item* item = firstItem();
    Decoration* card = standing(file, vec3d(0.0f, 0.0f, 4.0f), 0.0f, item);
    Caption* caption = captionOf(card);
    ASSERT_NE(nullptr, caption);
    giveFace(*caption, 16, 700);
    design->textColor = Color::ColorARGB(255, 255, 255, 255);
    design->selectionBorder = Color::ColorARGB(255, 0, 0, 255);
    // Zero means that nothing has been measured yet, which lets the first unselected pass skip the
    // comparison.
    int unselectedRows = 0;
    for (bool selected : {false, true, false}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        // The card stands for the item beside the icon's own body, whose caption follows the
        // selection by itself.
        item->setSelected(selected, false);
        caption->setSelected(selected);
        cursorRightOf(*caption, 0);
        caption->update();
        EXPECT_EQ(selected ? Caption::selectedLayer : Caption::unselectedLayer, caption->getLayer());
        if (selected) {
            EXPECT_GT(caption->getLineCount(), 2);
            // Each character of the name is drawn, so the longer block comes from showing the
            // whole text and not from a larger spacing.
            EXPECT_EQ(int(name.size()), caption->getDrawCount()) << "nothing cut";
        } else {
            EXPECT_EQ(2, caption->getLineCount());
            EXPECT_LT(caption->getDrawCount(), int(name.size())) << "cut with an ellipsis";
        }
        OffscreenTarget target(view, side, 0xFF000000u);
        ASSERT_TRUE(target.ok());
        // Drawn without asking isVisible, since the cursor sits on the caption and the look is the
        // only question.
        ASSERT_TRUE(target.draw([&] { caption->draw(); }));
        // The selection colour behind the glyphs, and the rows the caption covers.
        int selection = 0, firstRow = side, lastRow = -1;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const uint32_t pixel = target.pixel(x, y);
                selection += closeTo(pixel, blue, 8);
                // The target is cleared to black, so a pixel of another value belongs to the
                // caption, whether glyph or background.
                if (pixel != 0xFF000000u) {
                    firstRow = std::min(firstRow, y);
                    lastRow = std::max(lastRow, y);
                }
            }
        const int rows = lastRow - firstRow + 1;
        if (selected) {
            EXPECT_GT(selection, 200);
            // The margin of ten rows keeps the padding of the selection background from passing as
            // additional text.
            EXPECT_GT(rows, unselectedRows + 10) << "more lines drawn";
        } else {
            EXPECT_EQ(0, selection);
            EXPECT_GT(rows, 0);
            if (unselectedRows) {
                EXPECT_EQ(unselectedRows, rows) << "back to two lines";
            }
            unselectedRows = rows;
        }
    }
    // The icon's own body was never told of the selection directly. Its caption must have followed
    // the item through the loop and ended unselected, and it must follow again below.
    Caption* own = captionOf(static_cast<IconManager::Icon*>(item)->getDecoration());
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(Caption::unselectedLayer, own->getLayer());
    EXPECT_EQ(Caption::unselectedLines, own->maxLines);
    item->setSelected(true, false);
    EXPECT_EQ(Caption::selectedLayer, own->getLayer());
    EXPECT_EQ(Caption::selectedLines, own->maxLines);
    item->setSelected(false, false);
    // A caption made for an icon that is already selected starts with the selected look.
    item->setSelected(true, false);
    // Nothing calls setSelected on this caption, so its layer and line limit must come from the
    // item's state when it is made.
    Decoration* rebuilt = standing(file, vec3d(1.0f, 0.0f, 4.0f), 0.0f, item);
    ASSERT_NE(nullptr, captionOf(rebuilt));
    EXPECT_EQ(Caption::selectedLayer, captionOf(rebuilt)->getLayer());
    EXPECT_EQ(Caption::selectedLines, captionOf(rebuilt)->maxLines);
    dropFace(*caption);
}

// Lays out one caption at three label widths. Each line must stay narrower than the width, and
// each wider setting must need fewer lines than the one before.
TEST_F(IconInstances, EveryCaptionWrapsAtTheLabelWidth)
{
    showFilesWithBodies({L"aa bb cc dd ee ff gg hh ii jj kk ll.txt"});
    Caption* caption = captionOf(static_cast<IconManager::Icon*>(firstItem())->getDecoration());
    ASSERT_NE(nullptr, caption);
    giveFace(*caption, 12, 400);
    // A selected caption may use more than two lines; unselected, the line limit would hide the
    // differences in wrapping.
    firstItem()->setSelected(true, false);
    // Higher than a real line count here, so the first width passes the comparison.
    int previousLines = 1000;
    for (int width : {50, 95, 150}) {
        SCOPED_TRACE(width);
        room->getIconManager()->setLabelWidth(width);
        // The new width reaches the caption's layout with this call, which is why wrapWidth and
        // the lines are read after it.
        caption->update();
        EXPECT_EQ(width, caption->wrapWidth);
        ASSERT_GT(caption->getLineCount(), 1);
        for (int line = 0; line < caption->getLineCount(); ++line)
            EXPECT_LT(caption->getLineWidth(line), width) << line;
        EXPECT_LT(caption->getLineCount(), previousLines) << "wider captions take fewer lines";
        previousLines = caption->getLineCount();
    }
    dropFace(*caption);
}

TEST_F(IconInstances, ShowFilenameSetsEverySelectedCaptionToTheOppositeOfTheChosenOne)
{
    // The icons get their bodies from the program's decoration manager.
    DecoManager* programs = decoManager;
    // The fixture's manager takes the place of the global one only while the icons are created. It
    // is put back before the first assertion, so a failing test can't leave it exchanged.
    decoManager = manager;
    int (*classify)(const ItemIDList&, const ShellFolder*) = FolderManager::classifyFolder;
    FolderManager::classifyFolder = [](const ItemIDList&, const ShellFolder*) { return int(FolderManager::KindFile); };
    IconManager* icons = room->getIconManager();
    icons->loadStylePackages();
    showFiles({L"a.txt", L"b.txt", L"c.txt"});
    decoManager = programs;
    FolderManager::classifyFolder = classify;
    Caption* captions[3] = {};
    for (int i = 0; i < 3; ++i) {
        captions[i] = captionOf(static_cast<IconManager::Icon*>(icons->getItems()[i])->getDecoration());
        ASSERT_NE(nullptr, captions[i]) << i;
    }
    icons->getItems()[0]->setSelected(true, false);
    icons->getItems()[1]->setSelected(true, false);
    // The first caption starts hidden, the second shown, and both are selected. The selected pair
    // thus disagrees at first, and the outcome must follow the chosen one rather than flip each on
    // its own.
    captions[0]->hide();
    captions[2]->hide();
    // Chosen on a hidden caption the selected ones show; on a shown one they hide. The
    // unselected third keeps its state.
    struct Case {
        int chosen;
        bool hidden[3];
    };
    // The cases build on each other. Choosing the hidden first shows both selected captions,
    // choosing the second, now shown, hides both, and choosing the first again shows them. The
    // third is unselected and stays hidden throughout.
    const Case cases[] = {{0, {false, false, true}}, {1, {true, true, true}}, {0, {false, false, true}}};
    for (const Case& c : cases) {
        captions[c.chosen]->onCommand(Caption::commandShowFilename, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.hidden[i], captions[i]->isHidden()) << "chosen " << c.chosen << ", caption " << i;
    }
    // The fade switch is the chosen caption's own.
    captions[1]->onCommand(Caption::commandFadeOutFilename, nullptr);
    // Both captions are selected, yet only the chosen one changes. A second command on it switches
    // the fade back on.
    EXPECT_TRUE(captions[1]->isFadeOff());
    EXPECT_FALSE(captions[0]->isFadeOff());
    captions[1]->onCommand(Caption::commandFadeOutFilename, nullptr);
    EXPECT_FALSE(captions[1]->isFadeOff());
}

// Checks three separate reasons for a caption not to show, next to a plain case that does. The
// cursor is on the caption each time, so the fade can't be the cause.
TEST_F(IconInstances, ACaptionIsHiddenBehindTheCameraInAPileOrByItsFlag)
{
    showFiles({L"a.txt", L"b.txt"});
    IconManager* icons = room->getIconManager();
    BaseEntityData hiddenRecord;
    // Two flags are set though one would hide the caption, so that the write-back below covers
    // both.
    hiddenRecord.flags = Caption::flagHidden | Caption::flagFadeOff;
    struct Case {
        const char* what;
        float z;
        bool inPile;
        BaseEntityData* data;
        bool visible;
    };
    Case cases[] = {{"in front", 4.0f, false, nullptr, true},
                    {"behind the camera", -4.0f, false, nullptr, false},
                    {"in a pile", 4.0f, true, nullptr, false},
                    {"hidden by its record", 4.0f, false, &hiddenRecord, false}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* item = static_cast<IconManager::Icon*>(icons->getItems()[0]);
        Decoration* card = nullptr;
        if (c.data) {
            // The record carries the placement itself; m43 is the z translation of its matrix.
            c.data->matrix.m43 = c.z;
            // Built directly because the record has to go into the constructor, which the helper
            // used for the other cases does not take from the test. Being appended to the room's
            // entities, it can be removed like those.
            card = new Decoration(view, room, file, nullptr, c.data, 4, false, true, item);
            ASSERT_TRUE(room->getEntityManager()->getEntities().append(card));
        } else {
            card = standing(file, vec3d(0.0f, 0.0f, c.z), 0.0f, item);
        }
        // The card itself serves as the pile; here it only matters that the item has one.
        item->setPile(c.inPile ? card : nullptr);
        Caption* caption = captionOf(card);
        ASSERT_NE(nullptr, caption);
        cursorRightOf(*caption, 0);
        EXPECT_EQ(c.visible, caption->isVisible());
        // The flags go back into the record as they came.
        BaseEntityData written;
        card->writeData(written);
        // Cards without a record must write neither flag. Being in a pile or behind the camera
        // hides a caption for the moment and must not be saved as a hidden flag.
        EXPECT_EQ(c.data ? (Caption::flagHidden | Caption::flagFadeOff) : 0,
                  written.flags & (Caption::flagHidden | Caption::flagFadeOff));
        // The item must stop pointing at the card before the card is removed.
        item->setPile(nullptr);
        card->remove();
    }
}

} // namespace
