// The desk objects' base: numbered names, the start-up load by kind from the records, a newer
// version's additions, saving and deleting, and the view that frames an object.
#include "deskobjects/Decoration.h"

#include "PhysicsScene.h"

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

namespace {

// Checks the static side of Decoration, which loads, saves, deletes and numbers desk objects, with
// a small subclass in place of the real kinds. Loading runs through the maker table and
// presetMaker; the makers here build Desk objects and note each call in madeLog, so a test can
// compare what was made and in which order. The list, the makers, the key and the kept records are
// static, so SetUp fills what it needs and TearDown clears them for the next test.
const wchar_t* const testKeyPath = L"Software\\QuorvelDecorationBaseTest";

// The least a desk object needs for a record: kind and variant are fixed at construction and the
// note texts are simply held. The base class enters each object in Decoration::list, even one on
// the stack.
class Desk : public Decoration
{
public:
    Desk(EntityManager* scene, const String& name, int kind, int variant)
        : Decoration(scene, name, 1), kind(kind), variant(variant)
    {
    }
    int getKind() const override { return kind; }
    int getVariant() const override { return variant; }
    // Only a plant reports a pot, so a 2 in a saved record must have come from this call.
    int getPot() const override { return kind == kindPlant ? 2 : 0; }
    // The texts used here are shorter than their fields, so wcsncpy fills the rest with zeros and
    // they end properly. The colour is fixed at 1, 2, 3 and ignores what a record held.
    void getNote(wchar_t* t, int tu, wchar_t* b, int bu, uint8_t* bgr) const override
    {
        wcsncpy(t, title.c_str(), size_t(tu));
        wcsncpy(b, body.c_str(), size_t(bu));
        bgr[0] = 1;
        bgr[1] = 2;
        bgr[2] = 3;
    }
    void setNoteTexts(const wchar_t* t, const wchar_t* b) override
    {
        title = t;
        body = b;
    }
    int kind;
    int variant;
    std::wstring title, body;
};

// The makers are given no scene, so SetUp leaves the current one here for them.
EntityManager* currentScene = nullptr;
std::vector<std::wstring> madeLog;

// Logs kind and name, such as "14:Board", before building the object.
Decoration* makeFromRecord(const DecorationRecord& r)
{
    madeLog.push_back(std::to_wstring(r.kind) + L":" + r.name.getText());
    return new Desk(currentScene, r.name, r.kind, r.variant);
}

// Logs "preset kind/mode/variant", which keeps presets apart from loaded records in the same log.
Decoration* makePreset(int kind, int mode, int variant)
{
    madeLog.push_back(L"preset " + std::to_wstring(kind) + L"/" + std::to_wstring(mode) + L"/" +
                      std::to_wstring(variant));
    return new Desk(currentScene, String(), kind, variant);
}

class DecorationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, testKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        Decoration::key = key;
        currentScene = &physics.scene;
        madeLog.clear();
        // Every kind gets a maker, so when a record is not built the decision was made by the load
        // itself and not by an empty slot.
        for (Decoration::Maker& maker : Decoration::makers)
            maker = makeFromRecord;
        Decoration::presetMaker = makePreset;
    }
    void TearDown() override
    {
        // The loop ends because each deleted object leaves the list. Objects a test keeps on the
        // stack are gone by now, so only those made with new are deleted here.
        while (!Decoration::list.empty())
            delete Decoration::list.back();
        for (Decoration::Maker& maker : Decoration::makers)
            maker = nullptr;
        Decoration::presetMaker = nullptr;
        Decoration::key = nullptr;
        Decoration::kept.clear();
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
    }
    // Writes the record only; the test must also write the count, or a load will not reach it.
    void store(int index, const wchar_t* name, int kind, int variant)
    {
        DecorationRecord r;
        r.name = String(name);
        r.kind = kind;
        r.variant = variant;
        ASSERT_TRUE(DecorationRecord::write(key, index, r.encode()));
    }
    std::vector<std::wstring> storedNames()
    {
        std::vector<std::wstring> names;
        // Walks the indexes from 1 to the stored count, so values beyond the count do not appear
        // and gaps show as a marker.
        for (int i = 1; i <= DecorationRecord::readCount(key); ++i) {
            DecorationRecord r;
            names.push_back(DecorationRecord::read(key, i, r) ? r.name.getText() : L"<missing>");
        }
        return names;
    }
    // A member, so it is destroyed after TearDown and the objects deleted there still have their
    // scene.
    PhysicsScene physics{128, 16};
    HKEY key = nullptr;
};

TEST_F(DecorationTest, EmptyNamesAreNumberedFromTheCounter)
{
    Desk a(&physics.scene, String(), Decoration::kindXXO, 0);
    Desk b(&physics.scene, String(), Decoration::kindXXO, 0);
    // A given name is kept as it is; only the two empty ones get numbers.
    Desk c(&physics.scene, String(L"Mine"), Decoration::kindXXO, 0);
    EXPECT_STREQ(a.getName().getText(), L"[DECORATION_0000]");
    EXPECT_STREQ(b.getName().getText(), L"[DECORATION_0001]");
    EXPECT_STREQ(c.getName().getText(), L"Mine");
    EXPECT_EQ(Decoration::list.size(), size_t(3));
}

TEST_F(DecorationTest, LoadCreatesOnlyTheKindsThatExist)
{
    // Kinds 4 and 11 appear twice, since for them the variant decides as well: a ball needs 1, and
    // variant 3 of kind 11 is refused. The last three rows lie outside the known kinds.
    struct
    {
        int kind;
        int variant;
        bool made;
    } table[] = {
        {1, 0, false}, {2, 3, true},   {3, 0, false},  {4, 2, false},  {4, 1, true},  {5, 0, true},
        {6, 0, false}, {7, 0, false},  {8, 0, false},  {9, 0, false},  {10, 0, false}, {11, 3, false},
        {11, 1, true}, {12, 0, false}, {13, 0, true},  {14, 0, true},  {15, 0, false}, {16, 2, true},
        {0, 0, false}, {17, 0, false}, {-1, 0, false},
    };
    std::vector<std::wstring> expected;
    int index = 0;
    for (const auto& row : table) {
        ++index;
        // The name carries the row number, so the log tells which row was built: the second gives
        // "2:R2".
        const std::wstring name = L"R" + std::to_wstring(index);
        store(index, name.c_str(), row.kind, row.variant);
        if (row.made)
            expected.push_back(std::to_wstring(row.kind) + L":" + name);
    }
    // A count past the stored values: the missing ones are skipped.
    DecorationRecord::writeCount(key, index + 5);
    // Both versions are equal, so no presets are added to the log.
    Decoration::loadAll(1.7f, 1.7f);
    EXPECT_EQ(madeLog, expected);
    ASSERT_EQ(Decoration::list.size(), expected.size());
}

TEST_F(DecorationTest, NoteTextsComeBackVerbatim)
{
    DecorationRecord r;
    r.name = String(L"Note");
    r.kind = Decoration::kindStickyNote;
    wcscpy(r.text1, L"50% off");
    // Passed through a format function, "%%" would shrink to "%" and "%s" would read a missing
    // argument.
    wcscpy(r.text2, L"%s %d %%");
    ASSERT_TRUE(DecorationRecord::write(key, 1, r.encode()));
    DecorationRecord::writeCount(key, 1);
    Decoration::loadAll(1.7f, 1.7f);
    ASSERT_EQ(Decoration::list.size(), size_t(1));
    Desk* note = static_cast<Desk*>(Decoration::list[0]);
    EXPECT_EQ(note->title, L"50% off");
    EXPECT_EQ(note->body, L"%s %d %%");

    // And are saved again as they are.
    EXPECT_EQ(Decoration::save(*note), 1);
    DecorationRecord back;
    ASSERT_TRUE(DecorationRecord::read(key, 1, back));
    EXPECT_STREQ(back.text1, L"50% off");
    EXPECT_STREQ(back.text2, L"%s %d %%");
    // The 3 comes from Desk::getNote: a save asks the object for its colour and does not reuse the
    // loaded record.
    EXPECT_EQ(back.colour[2], 3);
}

TEST_F(DecorationTest, NewerVersionAddsTheBoardAndPanels)
{
    // From 1.62 or earlier both additions are due, from 1.63 only the board, and from the current
    // 1.7 none. A board that was already loaded is not added a second time.
    struct
    {
        float previous;
        bool boardLoaded;
        bool board;
        bool panels;
    } table[] = {
        {0.0f, false, true, true},  {1.62f, false, true, true}, {1.62f, true, false, true},
        {1.63f, false, true, false}, {1.63f, true, false, false}, {1.7f, false, false, false},
    };
    for (const auto& row : table) {
        const Decoration::Additions a = Decoration::additionsFor(row.previous, 1.7f, row.boardLoaded);
        EXPECT_EQ(a.board, row.board) << row.previous;
        EXPECT_EQ(a.panels, row.panels) << row.previous;
    }

    // 1.62 with a stored web-page panel: the board and the clips panel only.
    store(1, L"Web", Decoration::kindURL, 0);
    DecorationRecord::writeCount(key, 1);
    Decoration::loadAll(1.62f, 1.7f);
    // Stored records are built first and presets after them. The stored panel is kind 11 with
    // variant 0, so of the two panels only the one with variant 1 is added.
    const std::vector<std::wstring> expected = {L"11:Web", L"preset 13/8/0", L"preset 11/6/1"};
    EXPECT_EQ(madeLog, expected);
}

TEST_F(DecorationTest, SaveAppendsAndDeleteRenumbers)
{
    // Made with new, because deleteContextObject deletes the object itself.
    Desk* a = new Desk(&physics.scene, String(L"A"), Decoration::kindXXO, 0);
    Desk* b = new Desk(&physics.scene, String(L"B"), Decoration::kindPlant, 3);
    Desk* c = new Desk(&physics.scene, String(L"C"), Decoration::kindUserBoard, 0);
    EXPECT_EQ(Decoration::save(*a), 1);
    EXPECT_EQ(Decoration::save(*b), 2);
    EXPECT_EQ(Decoration::save(*c), 3);
    // Saving B again finds its record at 2, and the count stays at 3.
    EXPECT_EQ(Decoration::save(*b), 2);
    EXPECT_EQ(DecorationRecord::readCount(key), 3);
    DecorationRecord plant;
    ASSERT_TRUE(DecorationRecord::read(key, 2, plant));
    EXPECT_EQ(plant.variant, 3);
    EXPECT_EQ(plant.pot, 2);

    Decoration::contextObject = a;
    Decoration::deleteContextObject();
    // The pointer is reset along with the deletion, since it would otherwise refer to a deleted
    // object.
    EXPECT_EQ(Decoration::contextObject, nullptr);
    EXPECT_EQ(storedNames(), (std::vector<std::wstring>{L"B", L"C"}));
    EXPECT_EQ(Decoration::list.size(), size_t(2));
}

DecorationRecord placed(const wchar_t* name, int kind)
{
    DecorationRecord r;
    r.name = String(name);
    r.kind = kind;
    r.scale = 1.25f;
    r.matrix.m41 = 1.5f;
    r.matrix.m43 = 7.0f;
    return r;
}

// Returns the stored bytes without decoding them, or nothing if the value cannot be read. The size
// goes in as the room available and comes back as the real length, to which the buffer is then
// cut.
std::vector<uint8_t> rawValue(HKEY key, int index)
{
    std::vector<uint8_t> bytes(4096);
    DWORD size = DWORD(bytes.size());
    if (RegQueryValueExW(key, DecorationRecord::valueName(index).getText(), nullptr, nullptr, bytes.data(), &size) !=
        ERROR_SUCCESS)
        return {};
    bytes.resize(size);
    return bytes;
}

// The start-up with only some kinds buildable: the records of the others are not lost by the
// saves that follow, and the shut-down deletes what was made.
TEST_F(DecorationTest, StartUpKeepsRecordsOfKindsItCannotMakeAcrossSaves)
{
    for (Decoration::Maker& maker : Decoration::makers)
        maker = nullptr;
    Decoration::makers[Decoration::kindXXO] = makeFromRecord;
    // Cleared so that the check after startUp proves that startUp itself sets the key.
    Decoration::key = nullptr;
    DecorationRecord plant = placed(L"Fern", Decoration::kindPlant);
    plant.variant = 3;
    plant.pot = 2;
    DecorationRecord note = placed(L"Memo", Decoration::kindStickyNote);
    wcscpy(note.text1, L"100% sure");
    note.colour[0] = 9;
    ASSERT_TRUE(DecorationRecord::write(key, 1, plant.encode()));
    store(2, L"Board", Decoration::kindXXO, 0);
    ASSERT_TRUE(DecorationRecord::write(key, 3, note.encode()));
    // Kind 7 is one the load refuses even with a maker, unlike the plant and the note, which only
    // lack theirs. It is therefore not kept, and four records become three.
    store(4, L"Reserved", 7, 0);
    DecorationRecord::writeCount(key, 4);
    // Taken before the start, for comparison with what the saves write later.
    const std::vector<uint8_t> plantBytes = rawValue(key, 1), noteBytes = rawValue(key, 3);

    Decoration::startUp(key, 1.7f, 1.7f);
    EXPECT_EQ(Decoration::key, key);
    EXPECT_EQ(madeLog, (std::vector<std::wstring>{L"14:Board"}));
    ASSERT_EQ(Decoration::list.size(), size_t(1));

    // Twice: the kept records are not appended again.
    Decoration::saveAll();
    Decoration::saveAll();
    // Objects that were made come first and the kept records follow in their old order, so Fern
    // moves from index 1 to 2.
    EXPECT_EQ(storedNames(), (std::vector<std::wstring>{L"Board", L"Fern", L"Memo"}));
    // Comparing raw bytes covers every field of a kept record, also those that no object here
    // could give back.
    EXPECT_EQ(rawValue(key, 2), plantBytes);
    EXPECT_EQ(rawValue(key, 3), noteBytes);

    Decoration::shutDown();
    EXPECT_TRUE(Decoration::list.empty());
    // Kept records must go too; otherwise the next start would add them to the ones it reads
    // again.
    EXPECT_TRUE(Decoration::kept.empty());
    // A second start reads the same records again.
    madeLog.clear();
    Decoration::startUp(key, 1.7f, 1.7f);
    EXPECT_EQ(madeLog, (std::vector<std::wstring>{L"14:Board"}));
    EXPECT_EQ(Decoration::kept.size(), size_t(2));
}

// Where a world point lands in a view matrix's frame.
vec3d inView(const matrix3d& view, const vec3d& p)
{
    // Takes off the view's position and projects the rest on each of its three axis rows. This is
    // the inverse only while the rows are perpendicular and of unit length.
    const vec3d d(p.x - view.m41, p.y - view.m42, p.z - view.m43);
    return vec3d(d.x * view.m11 + d.y * view.m12 + d.z * view.m13, d.x * view.m21 + d.y * view.m22 + d.z * view.m23,
                 d.x * view.m31 + d.y * view.m32 + d.z * view.m33);
}

TEST_F(DecorationTest, FramingViewLooksFromTheOriginsSideAndHoldsTheBounds)
{
    const float fov = 45.0f, factor = 0.75f;
    // Dividing by 360 instead of 180 gives half the angle: 22.5 degrees, so ty is about 0.414 and
    // tx, after the division by 0.75, about 0.552.
    const float ty = tanf(fov * 3.14159265f / 360.0f), tx = ty / factor;
    vec3d corners[8];
    bbox3d box;
    box.min = vec3d(-0.5f, -0.3f, -0.1f);
    box.max = vec3d(0.5f, 0.3f, 0.1f);
    box.getCorners(corners);
    struct
    {
        float zSign;
        bool negated;
    } table[] = {{1.0f, false}, {-1.0f, true}};
    for (const auto& row : table) {
        // The object stands at (0, 0, 4); its Z axis points away from or at the origin.
        matrix3d world;
        world.m33 = row.zSign;
        // X is turned together with Z, which makes a half turn about Y; turning Z alone would
        // mirror the object.
        world.m11 = row.zSign;
        world.m41 = 0.0f;
        world.m42 = 0.0f;
        world.m43 = 4.0f;
        const matrix3d view = Decoration::framingView(world, corners, fov, factor);
        // For the turned object both signs cancel, so the expected view has m11 and m33 at 1 in
        // both rows.
        const float s = row.negated ? -1.0f : 1.0f;
        EXPECT_NEAR(view.m11, world.m11 * s, 1e-5f);
        EXPECT_NEAR(view.m33, world.m33 * s, 1e-5f);
        EXPECT_NEAR(view.m22, 1.0f, 1e-5f);
        // Looking along +z from the origin's side, every corner inside the four side planes and
        // one of them on a plane.
        EXPECT_LT(view.m43, 4.0f);
        // Holds the smallest gap between a corner and a side plane. A gap of zero shows that the
        // view stands no farther away than the box needs.
        float tightest = 1e9f;
        for (const vec3d& c : corners) {
            // The world matrix has only diagonal entries besides its position, so one product per
            // axis is enough.
            const vec3d w(c.x * world.m11 + world.m41, c.y * world.m22 + world.m42, c.z * world.m33 + world.m43);
            const vec3d v = inView(view, w);
            // A corner behind the eye would make the limits below negative and the comparison
            // meaningless.
            ASSERT_GT(v.z, 0.0f);
            // With the eye centred, the half width of 0.5 needs a depth of about 0.905 and the
            // half height of 0.3 only 0.724, so here the width decides the distance.
            EXPECT_LE(fabsf(v.x), v.z * tx + 1e-3f);
            EXPECT_LE(fabsf(v.y), v.z * ty + 1e-3f);
            tightest = std::min(tightest, std::min(v.z * tx - fabsf(v.x), v.z * ty - fabsf(v.y)));
        }
        EXPECT_NEAR(tightest, 0.0f, 1e-3f);
    }
}

} // namespace
