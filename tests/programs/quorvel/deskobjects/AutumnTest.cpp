// The autumn forms: each record's form with its knock and written back verbatim, the shared
// meshes, the never-flat grab, Shift's scaling, the hover cursor and the menu.
#include "deskobjects/Autumn.h"

#include "DeskFixture.h"

#include "platform/SoundFile.h"

#include <algorithm>
#include <string>

namespace {

// Drives the Autumn desk object through DeskFixture: stored records are loaded through
// Decoration's maker table and saved back, the physics boxes of two forms are measured, and pick
// events are sent with and without Shift. Shift reaches the object through the thread's keyboard
// state, which holdShift writes. That state outlives a test, so TearDown releases the key before
// the base fixture cleans up.
class AutumnTest : public DeskFixture
{
protected:
    void holdShift(bool down)
    {
        // All 256 key states are read first so that writing them back changes Shift alone; the
        // high bit, 0x80, marks a key as down.
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    }
    void TearDown() override
    {
        holdShift(false);
        DeskFixture::TearDown();
    }
};

TEST_F(AutumnTest, RecordsBringBackEachFormWithItsKnock)
{
    // The maker must be in its slot before loadAll, which builds a record's object through the
    // slot of its kind.
    Decoration::makers[Decoration::kindAutumn] = Autumn::fromRecord;
    struct
    {
        int variant;
        const wchar_t* sound;
    } table[] = {{0, L"WoodHit"}, {1, L"WoodHit"}, {2, L"BasketHit"}};
    // Records count from 1 and the list from 0, so form i is record i + 1. The x position is i,
    // which gives each record its own matrix.
    for (int i = 0; i < 3; ++i)
        storeRecord(i + 1, (L"Form" + std::to_wstring(i)).c_str(), Decoration::kindAutumn, table[i].variant,
                    vec3d(float(i), 0.0f, 2.0f));
    Decoration::loadAll(1.0f, 1.0f);
    ASSERT_EQ(Decoration::list.size(), size_t(3));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Autumn* form = dynamic_cast<Autumn*>(Decoration::list[size_t(i)]);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isAutumn());
        EXPECT_EQ(form->getVariant(), table[i].variant);
        ASSERT_NE(form->hitSound, nullptr) << "the WAV resource";
        EXPECT_STREQ(form->hitSound->name.getText(), table[i].sound);
        EXPECT_STREQ(Autumn::soundName(table[i].variant), table[i].sound);
    }
    // Two of a form share its knock; the two forms of wood share theirs.
    EXPECT_EQ(static_cast<Autumn*>(Decoration::list[0])->hitSound, static_cast<Autumn*>(Decoration::list[1])->hitSound);
    EXPECT_NE(static_cast<Autumn*>(Decoration::list[0])->hitSound, static_cast<Autumn*>(Decoration::list[2])->hitSound);

    Decoration::saveAll();
    // The third record was stored at x = 2 and z = 2, hence the two 2.0 entries in the last matrix
    // row.
    EXPECT_TRUE(storedRecordMatches(3, "autumn", "{\"name\": \"Form2\", \"kind\": 16, \"variant\": 2, \"scale\": 1.0, "
                                                 "\"matrix\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2.0, 0, 2.0, 1]}"));
}

TEST_F(AutumnTest, TheBodyIsTheFormsMeshBox)
{
    // The basket (radius 16, 14 high, times 0.01) and the hedgehog (radius 14) against the
    // generated meshes, at the object's scale: the box follows the form, not a stand-in.
    Autumn basket(&physics.scene, 2, 2, String());
    Autumn hedgehog(&physics.scene, 2, 1, String());
    ASSERT_NE(basket.mainPiece, nullptr);
    ASSERT_NE(hedgehog.mainPiece, nullptr);
    OrientedBox a, b;
    basket.mainPiece->getOrientedBox(a);
    hedgehog.mainPiece->getOrientedBox(b);
    const float basketHalves[3] = {a.half1, a.half2, a.half3};
    const float hedgehogHalves[3] = {b.half1, b.half2, b.half3};
    // The largest half size is compared, so the test does not depend on which box axis the mesh's
    // radius falls on.
    float basketLargest = 0.0f, hedgehogLargest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        basketLargest = std::max(basketLargest, basketHalves[i]);
        hedgehogLargest = std::max(hedgehogLargest, hedgehogHalves[i]);
    }
    // A radius is already a half size: 16 * 0.01 = 0.16, while the height of 14 gives a half of
    // only 0.07.
    EXPECT_NEAR(basketLargest, 0.16f * basket.getScale(), 0.005f);
    EXPECT_NEAR(hedgehogLargest, 0.14f * hedgehog.getScale(), 0.005f);
}

TEST_F(AutumnTest, PicksGrabFreelyScaleWithShiftAndShowFixAndDelete)
{
    Autumn form(&physics.scene, 2, 0, String());
    matrix3d m;
    m.m43 = 3.0f;
    // No simulation step runs in this test, so the entity is brought to the moved body by hand.
    form.physics->setTransform(m);
    form.physics->forceSync = 1;
    form.physics->syncFromBody();
    const vec3d eye(-5.0f, 0.0f, 3.0f), centre(0.0f, 0.0f, 3.0f);

    for (bool shift : {false, true}) {
        holdShift(shift);
        // Cleared on each pass, so the comparison also proves that one hover sets exactly one
        // cursor.
        host.cursors.clear();
        pick(form, 3, eye, centre);
        EXPECT_EQ(host.cursors, std::vector<int>{shift ? 4 : 3}) << "shift " << shift;
    }

    holdShift(true);
    pick(form, 0, eye, centre);
    EXPECT_TRUE(form.isScaling());
    EXPECT_EQ(GrabEntity::heldObject(), nullptr);
    // Scaling is ended before the plain grab below, which must start with nothing in progress.
    form.stopScaling();

    holdShift(false);
    pick(form, 0, eye, centre);
    EXPECT_EQ(GrabEntity::heldObject(), &form);
    EXPECT_FALSE(GrabEntity::isFlatMode());
    form.releaseGrab();
    // Both picks with code 0 count as presses, the one that scaled and the one that grabbed.
    EXPECT_EQ(host.presses.size(), size_t(2));

    pick(form, 1, eye, centre);
    EXPECT_EQ(Decoration::contextObject, &form);
    ASSERT_EQ(host.menus.size(), size_t(1));
    EXPECT_EQ(host.menus[0], (std::vector<std::wstring>{L"Fix:30040", L"Delete:30036"}));
}

} // namespace
