// Trays and piles: slots, the fill level a frame shows, identifiers, the room's default tray,
// releasing and deleting empty piles; the accumulation's filter.
#include "InstancesFixture.h"

#include "decorations/DecoFunctions.h"
#include "functions/AccumulationInstance.h"
#include "functions/Tray.h"
#include "functions/TrayInstance.h"

#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef DecoManager::Functions F;
typedef class DecoManager::Functions::Tray::Instance TrayInstance;

// Each test here places piles from one package with standing(), gets the tray side of a pile
// through trayOf() and puts icons into its slots with fill(). The files behind the icons must be
// shown first, since fill() only works on icons the room already has.
class Trays : public InstancesTest
{
protected:
    void SetUp() override
    {
        InstancesTest::SetUp();
        // A skip in the base SetUp returns from that function only and this one runs on, so it has
        // to leave by itself before it uses anything the base did not set up.
        if (IsSkipped())
            return;
        pile = package(L"DefPile", DecoManager::categorySysPile);
        ASSERT_NE(nullptr, pile);
    }

    static TrayInstance* trayOf(Decoration* decoration) { return TrayInstance::of(decoration); }
    // The reference leads to the package's own definition, so a write through it changes the
    // setting for the package and not for one decoration. The cast is unchecked and rests on the
    // kind asked for.
    class DecoManager::Functions::Tray& definition()
    {
        return *static_cast<class DecoManager::Functions::Tray*>(pile->getFunctions().getDefinition(F::Kind::Tray));
    }
    // n files, every one in the slot.
    void fill(EntityManager::SubEntity* slot, int n)
    {
        IconManager* icons = room->getIconManager();
        // The loop runs over the room's whole icon list, so icons from n on are taken out of
        // whatever slot they were in. A call with 3 after one with 5 therefore leaves exactly 3
        // icons in the slot, and an n above the item count puts them all in.
        for (int i = 0; i < icons->getItemCount(); ++i)
            static_cast<IconManager::Icon*>(icons->getItems()[i])->setTraySlot(i < n ? slot : nullptr, 5);
    }
    // The names run from f0.txt to f(n-1).txt. They differ from each other, so n names give n
    // files in one folder and n icons in the room.
    void showNumberedFiles(int n)
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < n; ++i)
            names.push_back(L"f" + std::to_wstring(i) + L".txt");
        showFiles(names);
    }

    DecoManager::Package* pile = nullptr;
};

TEST_F(Trays, SlotsComeFromTheDefinitionsMeshNames)
{
    Decoration* tray = standing(pile, vec3d(0.0f, 0.0f, 3.0f), 0.0f, nullptr);
    TrayInstance* instance = trayOf(tray);
    ASSERT_NE(nullptr, instance);
    const wchar_t* names[3] = {L"Slot1", L"Slot2", L"Slot3"};
    // Indices count from 0 and the mesh names from 1, so index 0 belongs to Slot1. Name and index
    // are read back from the mesh to test both directions.
    for (int i = 0; i < 3; ++i) {
        EntityManager::SubEntity* slot = instance->getFillMesh(i);
        ASSERT_NE(nullptr, slot) << i;
        EXPECT_STREQ(names[i], instance->meshName(slot).getText());
        EXPECT_EQ(i, instance->getSlotIndex(slot));
        EXPECT_TRUE(slot->clipPlaneOn);
    }
    // One index past the last slot gives null, so a caller can step through the slots until null
    // comes back.
    EXPECT_EQ(nullptr, instance->getFillMesh(3));
    EXPECT_EQ(instance->getFillMesh(0), instance->getFirstFillMesh());
    // With several slots there is no single answer, so the result is null although the first slot
    // can still be asked for.
    EXPECT_EQ(nullptr, instance->getOnlyFillMesh()) << "three slots";
    EntityManager::SubEntity* base = instance->findMesh(String(L"Base"));
    ASSERT_NE(nullptr, base);
    EXPECT_FALSE(instance->acceptsMesh(base)) << "with three slots only they answer";
    EXPECT_TRUE(instance->acceptsMesh(instance->getFillMesh(1)));
    // Without a slot the count is -1, which keeps "no slot" apart from an empty slot, whose count
    // is 0.
    EXPECT_EQ(-1, instance->countIcons(nullptr));
}

// The level is tested twice for each case: as the number the instance reports, and as the share of
// the sheet that is really drawn into an offscreen picture.
TEST_F(Trays, AFrameShowsTheFillLevelOfTheIconsInASlot)
{
    showNumberedFiles(12);
    // The largest case below needs 12 icons. With fewer items fill() would run out of icons and
    // the counts would not match.
    ASSERT_EQ(12, room->getIconManager()->getItemCount());
    // Turned so that the sheets' length (their z) runs across the view.
    Decoration* tray = standing(pile, vec3d(0.0f, 0.0f, 3.0f), 90.0f, nullptr);
    TrayInstance* instance = trayOf(tray);
    ASSERT_NE(nullptr, instance);
    EntityManager::SubEntity* slot = instance->getFillMesh(1);
    ASSERT_NE(nullptr, slot);
    // The sheet's two ends along its length.
    OrientedBox world;
    slot->box.transform(world, tray->worldMatrix);
    vec3d reach, ends[2];
    // The third axis times its half length leads from the middle of the box to one end, so the
    // middle minus and plus this vector gives the two ends in world space.
    vec3d::scaled(reach, world.axis3, world.half3);
    vec3d::minus(ends[0], world.center, reach);
    vec3d::plus(ends[1], world.center, reach);
    struct Case {
        int icons;
        int subdivision;
        float level;
    };
    // The levels fit one pattern: icons times subdivision over ten, rounded up to whole parts,
    // then parts over subdivision, cut to tenths and held at 1. Four icons at 3 make 1.2, so 2
    // parts of 3, which is 0.66 and becomes 0.6. Three icons at 4 also make 1.2, so 2 parts of 4,
    // which is 0.5. Twelve icons at 10 would be 1.2 and stay at 1.
    const Case cases[] = {{0, 10, 0.0f}, {1, 10, 0.1f}, {3, 10, 0.3f}, {5, 10, 0.5f}, {10, 10, 1.0f},
                          {12, 10, 1.0f}, {1, 3, 0.3f}, {4, 3, 0.6f},  {7, 3, 1.0f},  {3, 4, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.icons) + " icons, subdivision " + std::to_string(c.subdivision));
        definition().subdivision = c.subdivision;
        fill(slot, c.icons);
        EXPECT_EQ(c.icons, instance->countIcons(slot));
        // The subdivision was changed directly in the definition, so the test asks for a new level
        // itself and then runs the step that follows an update before it reads the level.
        instance->refreshFillLevel();
        instance->postUpdate();
        EXPECT_FLOAT_EQ(c.level, instance->getFillLevel(slot));
        EXPECT_EQ(c.level == 0.0f, slot->hidden != 0);
        // An empty slot is hidden, so there is no run of pixels to measure.
        if (c.level == 0.0f)
            continue;
        // The opaque black background serves as the mark for "not drawn": below, a pixel of any
        // other colour counts as part of the sheet.
        OffscreenTarget target(view, side, 0xFF000000u);
        ASSERT_TRUE(target.ok());
        ASSERT_TRUE(target.draw([&] {
            // With lighting on, a sheet turned away from the lights could come out black and be
            // taken for background.
            device->SetRenderState(D3DRS_LIGHTING, FALSE);
            slot->getStoredMesh()->bind();
            slot->draw();
        }));
        // The drawn pixels along the sheet, as a part of its length, in one run from one end.
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        target.project(ends[0], x0, y0);
        target.project(ends[1], x1, y1);
        // The longer of the two pixel distances is the step count, so neighbouring samples lie at
        // most one pixel apart and no pixel along the line is skipped.
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        // This also keeps the divisions by steps below from dividing by zero.
        ASSERT_GT(steps, 8) << "the sheet runs across the view";
        std::vector<bool> on(size_t(steps + 1));
        int drawn = 0;
        for (int i = 0; i <= steps; ++i) {
            // The product is taken before the division to keep the integer steps exact. From x 10
            // to 50 in 40 steps, sample 10 lies at 10 + 40 * 10 / 40 = 20. It works in the same
            // way when the second end lies to the left of the first.
            on[size_t(i)] = target.pixel(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps) != 0xFF000000u;
            drawn += on[size_t(i)] ? 1 : 0;
        }
        int first = -1, last = -1;
        for (int i = 0; i <= steps; ++i)
            if (on[size_t(i)]) {
                // The index is set once, at the first drawn sample, while last moves on with each
                // further one. Both stay -1 if nothing was drawn.
                first = first < 0 ? i : first;
                last = i;
            }
        // Within a pixel and a half.
        const float pixel = 1.5f / float(steps + 1);
        // With 101 samples the tolerance is about 0.015, so a level of 0.3 accepts 29 to 31 drawn
        // samples.
        EXPECT_NEAR(c.level, float(drawn) / float(steps + 1), pixel);
        // Samples 0 to 30 span 31 places. A gap inside the run would make the span larger than the
        // number drawn.
        EXPECT_EQ(last - first + 1, drawn) << "one run";
        // Either end may be the filled one, since the test does not fix at which end the sheet
        // starts to fill. Two samples of slack allow for rounding at the edge.
        EXPECT_TRUE(first <= 2 || steps - last <= 2) << "from one end: " << first << " to " << last << " of " << steps;
    }
}

TEST_F(Trays, IdentifiersAreKeptFromTheRecordAndUniqueInTheRoom)
{
    // In a tray's record itemName holds the identifier and itemName2 the name of the default mesh.
    // The stored identifier has 12 characters, the same length as the one checked on the first
    // pile, which was placed without this record.
    BaseEntityData stored;
    stored.itemName = String(L"ABCDEFGHIJKL");
    stored.itemName2 = String(L"Slot3");
    Decoration* first = standing(pile, vec3d(-1.0f, 0.0f, 3.0f), 0.0f, nullptr);
    stored.matrix.m43 = 3.0f;
    // Built by hand because the record has to reach the constructor. It must be appended before
    // the lookups below, which search the room's entities.
    Decoration* second = new Decoration(view, room, pile, nullptr, &stored, 4, false, true, nullptr);
    ASSERT_TRUE(room->getEntityManager()->getEntities().append(second));
    TrayInstance* a = trayOf(first);
    TrayInstance* b = trayOf(second);
    EXPECT_EQ(12, a->getIdentifier().getLength());
    EXPECT_STREQ(L"ABCDEFGHIJKL", b->getIdentifier().getText());
    EXPECT_EQ(b->getFillMesh(2), b->getDefaultMesh()) << "the stored default mesh name";
    EXPECT_EQ(second, room->getEntityManager()->findTray(String(L"ABCDEFGHIJKL")));
    EXPECT_EQ(first, room->getEntityManager()->findTray(a->getIdentifier()));
    // A new identifier never repeats one of the room's.
    for (int i = 0; i < 200; ++i) {
        // The new identifiers are not given to any tray, so each is tested against the two trays
        // in the room and not against the others made in this loop.
        String made = TrayInstance::makeIdentifier(first);
        EXPECT_EQ(nullptr, room->getEntityManager()->findTray(made));
    }
    BaseEntityData written;
    // Writing gives back the same two names, so an identifier outlives saving and loading.
    second->writeData(written);
    EXPECT_STREQ(L"ABCDEFGHIJKL", written.itemName.getText());
    EXPECT_STREQ(L"Slot3", written.itemName2.getText());
}

TEST_F(Trays, ThePutHereTrayIsTheFirstWithADefaultMeshUnlessBulkOrSuspended)
{
    Decoration* first = standing(pile, vec3d(-1.0f, 0.0f, 3.0f), 0.0f, nullptr);
    Decoration* second = standing(pile, vec3d(1.0f, 0.0f, 3.0f), 0.0f, nullptr);
    Room::EntityManager* entities = room->getEntityManager();
    // Neither pile has a default mesh yet, so there is no answer even with true.
    EXPECT_EQ(nullptr, entities->findPutHereTray(true));
    // Only the second pile gets a default mesh. The first stands earlier in the room and must be
    // passed over.
    trayOf(second)->setDefaultMesh(trayOf(second)->getFillMesh(0));
    EXPECT_EQ(second, entities->findPutHereTray(false));
    // Suspending hides the tray from a call with false, while a call with true still finds it. The
    // bulk state below is tested with false only.
    entities->suspendDefaultTray(true);
    EXPECT_EQ(nullptr, entities->findPutHereTray(false));
    EXPECT_EQ(second, entities->findPutHereTray(true));
    entities->suspendDefaultTray(false);
    entities->setBulk(true);
    EXPECT_EQ(nullptr, entities->findPutHereTray(false));
    entities->setBulk(false);
    (void)first;
}

TEST_F(Trays, RemovingATrayReleasesItsIconsAndEmptyPilesGo)
{
    showNumberedFiles(3);
    Decoration* full = standing(pile, vec3d(-1.0f, 0.0f, 3.0f), 0.0f, nullptr);
    Decoration* empty = standing(pile, vec3d(1.0f, 0.0f, 3.0f), 0.0f, nullptr);
    TrayInstance* instance = trayOf(full);
    fill(instance->getFirstFillMesh(), 2);
    // The call deletes the empty pile, so the pointer to it must not be followed from here on.
    room->getEntityManager()->delEmptyPiles();
    EXPECT_EQ(full, room->getEntityManager()->findTray(instance->getIdentifier()));
    EXPECT_EQ(1, *room->getEntityManager()->getEntities().getCountRef()) << "the empty pile went";
    (void)empty;
    // After the removal the test looks at the icons and no longer at the tray or its slots. The
    // third icon was never in a slot and must be without one too.
    full->remove();
    IconManager* icons = room->getIconManager();
    for (int i = 0; i < icons->getItemCount(); ++i)
        EXPECT_EQ(nullptr, static_cast<IconManager::Icon*>(icons->getItems()[i])->getTraySlot()) << i;
}

TEST_F(Trays, ANewPileTakesTheSelectedIconsIntoItsFirstSlot)
{
    showNumberedFiles(3);
    IconManager* icons = room->getIconManager();
    // The first and third icons are selected and the middle one is left out, so the result shows
    // that the selection decides and not the order.
    icons->getItems()[0]->setSelected(true, false);
    icons->getItems()[2]->setSelected(true, false);
    StructTexture empty;
    pile->load(view, &empty, 0);
    Decoration* made =
        room->getEntityManager()->createPile(pile, vec3d(0.0f, 0.0f, centre.z), vec3d(0.0f, 0.0f, 1.0f));
    ASSERT_NE(nullptr, made);
    TrayInstance* instance = trayOf(made);
    ASSERT_NE(nullptr, instance);
    EntityManager::SubEntity* slot = instance->getFirstFillMesh();
    EXPECT_EQ(2, instance->countIcons(slot));
    EXPECT_EQ(nullptr, static_cast<IconManager::Icon*>(icons->getItems()[1])->getTraySlot());
}

// A pile answers a click or menu on its board or an empty slot too: with the slot that holds
// icons, else its first slot. A slot with icons answers for itself.
TEST_F(Trays, APileAnswersOnItsBoardWithTheSlotThatHoldsIcons)
{
    showNumberedFiles(3);
    Decoration* made = standing(pile, vec3d(0.0f, 0.0f, 3.0f), 0.0f, nullptr);
    TrayInstance* instance = trayOf(made);
    ASSERT_NE(nullptr, instance);
    EntityManager::SubEntity* base = instance->findMesh(String(L"Base"));
    ASSERT_NE(nullptr, base);
    EXPECT_EQ(instance->getFillMesh(0), instance->clickTarget(base)) << "empty: the first slot";
    // The last slot is used because the first is also the answer for an empty pile, and filling
    // that one could not tell the two rules apart.
    fill(instance->getFillMesh(2), 2);
    EXPECT_EQ(instance->getFillMesh(2), instance->clickTarget(base)) << "the slot with the icons";
    EXPECT_EQ(instance->getFillMesh(2), instance->clickTarget(instance->getFillMesh(1)))
        << "an empty slot lies hidden on the board";
    EXPECT_EQ(instance->getFillMesh(2), instance->clickTarget(instance->getFillMesh(2)));
}

TEST_F(Trays, TakingOutNeedsASlotAndMovesOnlyTheListedIcons)
{
    showNumberedFiles(3);
    Decoration* tray = standing(pile, vec3d(0.0f, 0.0f, 3.0f), 0.0f, nullptr);
    TrayInstance* instance = trayOf(tray);
    EntityManager::SubEntity* slot = instance->getFirstFillMesh();
    fill(slot, 3);
    IconManager* icons = room->getIconManager();
    ItemIDList absolute;
    icons->getItems()[0]->getFullId(absolute);
    // One icon is listed by its full identifier and the other by its own within the folder. Both
    // forms must be recognised.
    const ItemIDList listed[2] = {absolute, icons->getItems()[2]->getId()};
    // Without a slot nothing is taken out: the result is 0 and the three icons stay.
    EXPECT_EQ(0, instance->takeOut(listed, 2, nullptr));
    EXPECT_EQ(3, instance->countIcons(slot));
    // The result tells success and not a number of icons: two icons leave, from 3 down to 1, and
    // the call still returns 1.
    EXPECT_EQ(1, instance->takeOut(listed, 2, slot));
    EXPECT_EQ(1, instance->countIcons(slot));
    EXPECT_EQ(slot, static_cast<IconManager::Icon*>(icons->getItems()[1])->getTraySlot());
    // accepts() takes the slot as an untyped pointer, so the conversion starts from the sub-entity
    // type itself.
    auto value = [](EntityManager::SubEntity* sub) { return static_cast<void*>(sub); };
    // An icon is accepted only together with the slot it lies in: the taken-out icon fails for
    // this slot, and the remaining icon fails for another slot.
    EXPECT_TRUE(instance->accepts(icons->getItems()[1]->getId(), value(slot)));
    EXPECT_FALSE(instance->accepts(icons->getItems()[0]->getId(), value(slot)));
    EXPECT_FALSE(instance->accepts(icons->getItems()[1]->getId(), value(instance->getFillMesh(1))));
}

TEST_F(Trays, AnAccumulationListsTheIconsWhoseBodiesLieInItsArea)
{
    DecoManager::Package* basket = package(L"DefFile", DecoManager::categorySysFile);
    StructTexture texture;
    basket->load(view, &texture, 0);
    // The function is switched on in the package before the decoration is placed, so the new
    // decoration gets an instance of it.
    ASSERT_NE(nullptr, basket->getFunctions().enable(F::Kind::Accumulation));
    showNumberedFiles(2);
    Decoration* holder = standing(basket, vec3d(0.0f, 0.0f, 3.0f), 0.0f, nullptr);
    auto* instance = static_cast<class DecoManager::Functions::Accumulation::Instance*>(
        holder->getFunctions().findInstance(FunctionManager::kindBit(F::Kind::Accumulation)));
    ASSERT_NE(nullptr, instance);
    // The area covers the package's box (0.5 x 0.5 x 0.04) where the decoration stands.
    OrientedBox area;
    instance->getWorldBox(area);
    EXPECT_NEAR(0.0f, area.center.x, 1e-4f);
    EXPECT_NEAR(3.0f, area.center.z, 1e-4f);
    vec3d size;
    area.getSize(size);
    EXPECT_NEAR(0.5f, size.x, 1e-3f);
    EXPECT_NEAR(0.04f, size.z, 1e-3f);
    IconManager* icons = room->getIconManager();
    auto* inside = static_cast<IconManager::Icon*>(icons->getItems()[0]);
    // Membership comes from this link to the holder. The test moves no icon, and the second one
    // stays unlinked for comparison.
    inside->setPile(holder);
    EXPECT_TRUE(instance->accepts(inside->getId(), nullptr));
    EXPECT_FALSE(instance->accepts(icons->getItems()[1]->getId(), nullptr));
    EXPECT_EQ(0, instance->dropInto(nullptr, 0, nullptr));
    EXPECT_TRUE(instance->appliesToFolder(*icons));
}

} // namespace

namespace {

TEST_F(Trays, NewItemsGoIntoThePutHereTrayExceptWhileTheRoomLoads)
{
    // The icons look their style packages up in the program's decoration manager.
    DecoManager* programs = decoManager;
    decoManager = manager;
    int (*classify)(const ItemIDList&, const ShellFolder*) = FolderManager::classifyFolder;
    // Each item counts as a file, whatever it is. The lambda captures nothing, which lets it
    // convert to the plain function pointer.
    FolderManager::classifyFolder = [](const ItemIDList&, const ShellFolder*) { return int(FolderManager::KindFile); };
    room->getIconManager()->loadStylePackages();
    Decoration* tray = standing(pile, vec3d(0.0f, 0.0f, 3.0f), 0.0f, nullptr);
    TrayInstance* instance = trayOf(tray);
    EntityManager::SubEntity* slot = instance->getFillMesh(2);
    instance->setDefaultMesh(slot);
    // The bulk state stands for a room that is loading. It must be off again before the second
    // file is picked up.
    room->getEntityManager()->setBulk(true);
    showFiles({L"loaded.txt"});
    EXPECT_EQ(0, instance->countIcons(slot)) << "while the room loads no tray takes items";
    room->getEntityManager()->setBulk(false);
    FileTestFolder::writeBytes(files / L"new.txt", {'x'});
    // The loaded item keeps its stored place; only the new one goes into the tray.
    room->getIconManager()->reload();
    EXPECT_EQ(1, instance->countIcons(slot));
    // The same level that one icon gives at subdivision 10.
    EXPECT_FLOAT_EQ(0.1f, instance->getFillLevel(slot));
    // Its binding names the tray and the slot's package mesh; it brings the icon back.
    IconManager* icons = room->getIconManager();
    // One binding for two items: the loaded file lies in no slot and adds none.
    EXPECT_EQ(1, icons->collectTrayBindings());
    IconManager::TrayBinding* binding = icons->getTrayBindings().getHead()->element;
    EXPECT_STREQ(instance->getIdentifier().getText(), binding->trayId.getText());
    EXPECT_STREQ(L"Slot3", binding->slotName.getText());
    EXPECT_EQ(2, binding->index);
    decoManager = programs;
    FolderManager::classifyFolder = classify;
}

} // namespace
