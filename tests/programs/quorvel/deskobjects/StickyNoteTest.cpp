// The sticky note: its record's texts and colour come back verbatim and are written as an
// independent reader expects, the texts' cut, the texts' matrices on the pad, and the grab
// that is flat on the inner area only.
#include "deskobjects/StickyNote.h"

#include "DeskFixture.h"

#include <string>

namespace {

// Adds a helper that lays a note at z 3 through its physics body; the pick tests aim at points on
// that plane.
class StickyNoteTest : public DeskFixture
{
protected:
    StickyNote& lying()
    {
        StickyNote* note = new StickyNote(&physics.scene, 2, StickyNote::newColour, String(L"Note"));
        matrix3d m;
        m.m43 = 3.0f;
        note->physics->setTransform(m);
        note->physics->forceSync = 1;
        note->physics->syncFromBody();
        return *note;
    }
};

TEST_F(StickyNoteTest, TheRecordBringsBackTitleBodyAndColourVerbatim)
{
    Decoration::makers[Decoration::kindStickyNote] = StickyNote::fromRecord;
    DecorationRecord r;
    r.name = String(L"Memo");
    r.kind = Decoration::kindStickyNote;
    r.scale = 1.0f;
    r.matrix.m43 = 2.0f;
    // wcscpy checks no length, so these texts must fit the record's fields. The letters outside
    // ASCII and the CR LF pair show up any conversion on the way to storage and back.
    wcscpy(r.text1, L"Call \u00c5sa");
    wcscpy(r.text2, L"Line one\r\nLine two \u20ac");
    // Three different values, so that two swapped channels cannot go unnoticed.
    r.colour[0] = 22;  // blue
    r.colour[1] = 254; // green
    r.colour[2] = 248; // red
    ASSERT_TRUE(DecorationRecord::write(key, 1, r.encode()));
    DecorationRecord::writeCount(key, 1);
    Decoration::loadAll(1.0f, 1.0f);
    ASSERT_EQ(Decoration::list.size(), size_t(1));
    StickyNote* note = static_cast<StickyNote*>(Decoration::list[0]);
    // static_cast checks nothing at run time, so the kind is asserted before the note's own
    // getters are used.
    ASSERT_TRUE(note->isStickyNote());
    EXPECT_STREQ(note->getTitle(), L"Call \u00c5sa");
    EXPECT_STREQ(note->getBody(), L"Line one\r\nLine two \u20ac");
    EXPECT_EQ(note->getColor()[0], 22);
    EXPECT_EQ(note->getColor()[1], 254);
    EXPECT_EQ(note->getColor()[2], 248);

    // The note is unchanged since loading, so the round trip may add the fixation fields and
    // nothing else.
    Decoration::saveAll();
    // The note's fixation goes with it, unpinned (side 7, no point).
    EXPECT_TRUE(storedRecordMatches(1, "note", "{\"name\": \"Memo\", \"kind\": 5, \"scale\": 1.0, "
                                               "\"fixation\": 1, \"pinned\": 0, \"side\": 7, \"title\": "
                                               "\"Call \\u00c5sa\", \"body\": \"Line one\\r\\nLine two \\u20ac\", "
                                               "\"bgr\": [22, 254, 248], \"matrix\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, "
                                               "0, 0, 0, 2.0, 1]}"));
}

TEST_F(StickyNoteTest, TextsAreCutToTheirFields)
{
    StickyNote& note = lying();
    // Both texts are longer than the note keeps: of 45 characters 39 remain, of 600 there remain
    // 499. That fits fields of 40 and 500 with their terminating zero.
    const std::wstring title(45, L'T'), body(600, L'b');
    note.setNoteTexts(title.c_str(), body.c_str());
    EXPECT_EQ(std::wstring(note.getTitle()), std::wstring(39, L'T'));
    EXPECT_EQ(std::wstring(note.getBody()), std::wstring(499, L'b'));
    // A null title empties the old one instead of keeping it, and a shorter body leaves nothing of
    // the 499 characters before it.
    note.setNoteTexts(nullptr, L"short");
    EXPECT_STREQ(note.getTitle(), L"");
    EXPECT_STREQ(note.getBody(), L"short");
}

TEST_F(StickyNoteTest, TheTextsSitOnThePadsFace)
{
    struct
    {
        const char* label;
        matrix3d paper;
        float width;
    } table[3];
    table[0] = {"flat at the origin", matrix3d(), 200.0f};
    matrix3d turned;
    turned.setRotationDegrees(30.0f, 0.0f, 45.0f);
    // The source is a copy because the target is the same matrix; otherwise elements already
    // scaled could be read again. The factor 1.25 makes the rows longer than 1, so offsets that
    // ignore the paper's scale would fail.
    turned.setScaled3x3(matrix3d(turned), 1.25f);
    turned.m41 = 1.0f;
    turned.m42 = -2.0f;
    turned.m43 = 3.5f;
    table[1] = {"turned, scaled, moved", turned, 200.0f};
    // At 0.006 a pixel, 900 pixels make a title 5.4 wide on a pad 2 wide. Only the width differs
    // from the row before, so this row tests the centring alone.
    table[2] = {"a title wider than the pad", turned, 900.0f};
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        const matrix3d& m = row.paper;
        matrix3d t, b;
        StickyNote::textMatrices(m, row.width, t, b);
        // The rows are the axes in the room: row 0 runs along the pad's width, row 1 up its face,
        // row 2 through its thickness. The position is kept apart in m41 to m43.
        const float rows[3][3] = {{m.m11, m.m12, m.m13}, {m.m21, m.m22, m.m23}, {m.m31, m.m32, m.m33}};
        const float titleRows[3][3] = {{t.m11, t.m12, t.m13}, {t.m21, t.m22, t.m23}, {t.m31, t.m32, t.m33}};
        const float bodyRows[3][3] = {{b.m11, b.m12, b.m13}, {b.m21, b.m22, b.m23}, {b.m31, b.m32, b.m33}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Text is laid out downwards while the pad's second row points up, so that row is
                // negated. The third is negated with it, which makes the change a half turn about
                // x and not a mirroring. The first row keeps its sign, so the text still reads
                // left to right.
                EXPECT_FLOAT_EQ(titleRows[i][j], rows[i][j] * (i == 0 ? 0.006f : -0.006f));
                EXPECT_FLOAT_EQ(bodyRows[i][j], rows[i][j] * (i == 0 ? 0.0035f : -0.0035f));
            }
        // The title centred near the top edge: its middle at 0.95 up and 0.05 left of the
        // pad's centre line, whatever its width; the body from 0.94 left, 0.62 up.
        const float half = row.width * 0.5f * 0.006f + 0.05f;
        const float p[3] = {m.m41, m.m42, m.m43};
        const float titleAt[3] = {t.m41, t.m42, t.m43};
        const float bodyAt[3] = {b.m41, b.m42, b.m43};
        for (int j = 0; j < 3; ++j) {
            // For the flat paper and 200 pixels, half is 200 * 0.5 * 0.006 + 0.05 = 0.65, so the
            // title starts at (-0.65, 0.95, -0.01). With 900 pixels half is 2.75 and the start
            // moves further left. The 0.01 against the third row holds the text just in front of
            // the face, on the side the picks come from.
            EXPECT_NEAR(titleAt[j], p[j] + 0.95f * rows[1][j] - half * rows[0][j] - 0.01f * rows[2][j], 1e-5f);
            // The body's start does not depend on the title's width: on the flat paper it is
            // (-0.94, 0.62, -0.01).
            EXPECT_NEAR(bodyAt[j], p[j] + 0.62f * rows[1][j] - 0.94f * rows[0][j] - 0.01f * rows[2][j], 1e-5f);
            // The title's laid-out middle (width / 2 pixels along its x row) is 0.05 left of
            // the centre line.
            EXPECT_NEAR(titleAt[j] + row.width * 0.5f * titleRows[0][j],
                        p[j] + 0.95f * rows[1][j] - 0.05f * rows[0][j] - 0.01f * rows[2][j], 1e-4f);
        }
    }
}

TEST_F(StickyNoteTest, APressOnTheInnerAreaMovesItFlatOnTheRimItTurns)
{
    StickyNote& note = lying();
    OrientedBox inner;
    note.getBounds(inner);
    // The inner area is a rectangle without thickness, not a box like the plant's pot region.
    EXPECT_FLOAT_EQ(inner.half3, 0.0f);
    // The pad spans -1 to 1 at the note's scale; the inner area 40% of that.
    EXPECT_NEAR(inner.half1, 0.4f * note.getScale(), 0.01f);
    // The rim target at 0.8 of the scale lies outside the inner area, which ends at 0.4, but still
    // on the pad, which ends at 1. The ray therefore hits the note and misses the area.
    struct
    {
        const char* label;
        vec3d target;
        bool flat;
        int cursor;
    } table[] = {
        {"middle", vec3d(0.0f, 0.0f, 3.0f), true, 2},
        {"rim", vec3d(0.8f * note.getScale(), 0.0f, 3.0f), false, 3},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        // From above the pad, straight down onto it (the room's z points to the floor).
        const vec3d from(row.target.x, row.target.y, -5.0f);
        host.cursors.clear();
        pick(note, 3, from, row.target);
        EXPECT_EQ(host.cursors, std::vector<int>{row.cursor});
        pick(note, 0, from, row.target);
        EXPECT_EQ(GrabEntity::heldObject(), &note);
        EXPECT_EQ(GrabEntity::isFlatMode(), row.flat);
        note.releaseGrab();
        // releaseGrab ends the hold; replacing the whole static state makes sure the next row's
        // flat mode comes from its own press.
        GrabEntity::state = GrabEntity::State();
    }
    pick(note, 1, vec3d(0.0f, 0.0f, -5.0f), vec3d(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(StickyNote::contextNote(), &note);
    ASSERT_EQ(host.menus.size(), size_t(1));
    EXPECT_EQ(host.menus[0], (std::vector<std::wstring>{L"Edit:30044", L"Delete:30036"}));
}

TEST_F(StickyNoteTest, APickSelectsTheNoteAloneUnlessCtrlIsHeldOrItIsSelected)
{
    StickyNote& note = lying();
    // The column alone says whether the pick must reduce the selection to this note. Press, menu
    // and double click do so; a hover does not, and neither does a press with Ctrl or on a note
    // already selected, so a group stays together.
    struct
    {
        const char* label;
        int code;
        bool control;
        bool selected;
        bool alone;
    } table[] = {
        {"press", 0, false, false, true},     {"menu", 1, false, false, true},
        {"double click", 2, false, false, true}, {"hover", 3, false, false, false},
        {"press with Ctrl", 0, true, false, false}, {"press on a selected note", 0, false, true, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        // The host's logs grow with each call, so they are emptied to let the sizes below count
        // this row's pick only.
        host.selectedAlone.clear();
        host.presses.clear();
        host.control = row.control;
        // This has to come before the pick, which decides by the note's selected state at that
        // moment.
        note.setSelected(row.selected);
        pick(note, row.code, vec3d(0.0f, 0.0f, -5.0f), vec3d(0.0f, 0.0f, 3.0f));
        EXPECT_EQ(host.selectedAlone.size(), size_t(row.alone ? 1 : 0));
        // A press makes the note the one the workspace's release toggles (with Ctrl).
        EXPECT_EQ(host.presses.size(), size_t(row.code == 0 ? 1 : 0));
        note.releaseGrab();
        GrabEntity::state = GrabEntity::State();
    }
}

TEST_F(StickyNoteTest, ARecordedPinHoldsTheNoteOnTheWallAndIsWrittenBack)
{
    // Side 0 is the wall at wallX; a pin on side 3 never comes back.
    struct
    {
        const char* label;
        int side;
        bool pinned;
    } table[] = {{"wall", 0, true}, {"side 3", 3, false}};
    Decoration::makers[Decoration::kindStickyNote] = StickyNote::fromRecord;
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        DecorationRecord r;
        r.name = String(L"Pinned");
        r.kind = Decoration::kindStickyNote;
        r.scale = 1.0f;
        // The note starts at x 3 while its pin is at x 3.5, so the pinned row has a distance to
        // cover.
        r.matrix.m41 = 3.0f;
        r.matrix.m43 = 1.0f;
        r.hasFixation = 1;
        r.pinned = 1;
        r.side = row.side;
        r.point[0] = 3.5f;
        r.point[2] = 1.0f;
        ASSERT_TRUE(DecorationRecord::write(key, 1, r.encode()));
        DecorationRecord::writeCount(key, 1);
        Decoration::loadAll(1.0f, 1.0f);
        ASSERT_EQ(Decoration::list.size(), size_t(1));
        StickyNote& note = *static_cast<StickyNote*>(Decoration::list[0]);
        // Read before the simulation runs: the pin on side 3 is already dropped by loading, not
        // lost later by movement.
        EXPECT_EQ(note.getFixation()->record().pinned, row.pinned ? 1 : 0);
        run(150);
        const DecorationRecord back = note.toRecord();
        EXPECT_EQ(back.hasFixation, 1);
        EXPECT_EQ(back.pinned, row.pinned ? 1 : 0);
        if (row.pinned) {
            // The spring draws it from x 3 to the wall and holds it there, off the floor.
            EXPECT_GT(position(note).x, wallX - 0.5f);
            // z grows towards the floor, so this asks for more than 2 of height above it; a note
            // that had dropped would fail.
            EXPECT_LT(position(note).z, floorZ - 2.0f);
            EXPECT_EQ(back.side, 0);
        }
        // Each row stores its record under number 1 and expects a list of one, so this row's note
        // has to go before the next loadAll.
        delete &note;
    }
}

TEST_F(StickyNoteTest, ItsJobFliesItInItsFramesAndARestoredRecordStopsIt)
{
    StickyNote& note = lying();
    const vec3d target(-2.0f, 1.0f, 2.0f);
    note.getJob()->start(nullptr, target, vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f), 0, 0, nullptr, 7, vec3d(),
                         0, 1.0f, 0, 0, String());
    EXPECT_TRUE(note.isBusy());
    // The note's own frames step the job: 40 steps and the completion.
    for (int i = 0; i < 42; ++i)
        note.frame();
    EXPECT_FALSE(note.isBusy());
    EXPECT_NEAR(position(note).x, target.x, 1e-3f);
    EXPECT_NEAR(position(note).y, target.y, 1e-3f);
    EXPECT_NEAR(position(note).z, target.z, 1e-3f);
    // Applying a record cancels a running job.
    note.getJob()->start(nullptr, vec3d(), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f), 0, 0, nullptr, 7, vec3d(),
                         0, 1.0f, 0, 0, String());
    // No frame runs between the second start and this call, so the job can have ended only through
    // applyRecord, even though the record comes from the note itself.
    note.applyRecord(note.toRecord(), false, false);
    EXPECT_FALSE(note.isBusy());
}

TEST_F(StickyNoteTest, ADeletedNoteLeavesTheSelection)
{
    StickyNote* note = new StickyNote(&physics.scene, 2, StickyNote::newColour, String(L"Gone"));
    delete note;
    // Only the pointer's value is compared; the deleted note is not read. The list must hold it
    // once, so a second report of the same deletion would fail too.
    EXPECT_EQ(host.goneObjects, std::vector<Decoration*>{note});
}

} // namespace
