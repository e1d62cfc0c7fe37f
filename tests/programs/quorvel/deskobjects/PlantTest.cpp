// The plant: a pot change that survives a restart and is written verbatim, the pots' shared
// knocks, the pick region near the pot (flat grab there, free elsewhere) and the pot menu.
#include "deskobjects/Plant.h"

#include "DeskFixture.h"

#include <string>

namespace {

// Adds one helper to the shared fixture: a plant placed through its physics body, for the tests
// that aim rays at it.
class PlantTest : public DeskFixture
{
protected:
    Plant& standing(int pot)
    {
        Plant* plant = new Plant(&physics.scene, 2, 3, pot, String(L"Green"));
        matrix3d m;
        // Only the z translation is set, so the plant keeps its own axes and its origin lies at
        // (0, 0, 3); the menu test aims its ray at that height.
        m.m43 = 3.0f;
        plant->physics->setTransform(m);
        plant->physics->forceSync = 1;
        plant->physics->syncFromBody();
        return *plant;
    }
};

TEST_F(PlantTest, APotChangeSurvivesARestart)
{
    // The loader picks the maker by the record's kind, so this entry has to be in place before
    // loadAll runs.
    Decoration::makers[Decoration::kindPlant] = Plant::fromRecord;
    DecorationRecord r;
    r.name = String(L"Schafflera");
    r.kind = Decoration::kindPlant;
    r.variant = 3;
    r.pot = 0;
    r.scale = 1.0f;
    r.matrix.m41 = 1.5f;
    r.matrix.m43 = 2.0f;
    ASSERT_TRUE(DecorationRecord::write(key, 1, r.encode()));
    DecorationRecord::writeCount(key, 1);
    Decoration::loadAll(1.0f, 1.0f);
    ASSERT_EQ(Decoration::list.size(), size_t(1));
    Plant* plant = static_cast<Plant*>(Decoration::list[0]);
    EXPECT_EQ(plant->getPot(), 0);

    // Not a plant: nothing changes.
    Decoration::contextObject = nullptr;
    EXPECT_FALSE(Plant::changeContextPot(1));

    Decoration::contextObject = plant;
    // No saveAll follows, so the stored record checked below can carry pot 1 only if
    // changeContextPot writes it itself.
    EXPECT_TRUE(Plant::changeContextPot(1));
    EXPECT_EQ(plant->getPot(), 1);
    EXPECT_EQ(plant->getVariant(), 3);
    EXPECT_NEAR(plant->worldMatrix.m41, 1.5f, 1e-5f);
    EXPECT_TRUE(storedRecordMatches(1, "plant", "{\"name\": \"Schafflera\", \"kind\": 2, \"variant\": 3, \"pot\": 1, "
                                                "\"scale\": 1.0, \"matrix\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5, "
                                                "0, 2.0, 1]}"));

    // The restart.
    delete plant;
    Decoration::loadAll(1.0f, 1.0f);
    // One entry again: the deleted plant has left the list. The pointer plant is dangling from
    // here on, so the checks go through the list.
    ASSERT_EQ(Decoration::list.size(), size_t(1));
    EXPECT_EQ(Decoration::list[0]->getPot(), 1);
    EXPECT_EQ(Decoration::list[0]->getVariant(), 3);
}

TEST_F(PlantTest, PotsShareTheirMeshAndKnock)
{
    // Tuscany has its own knock; the two cane pots share one.
    PlantPot* tuscany = Plant::sharedPot(0);
    PlantPot* square = Plant::sharedPot(1);
    PlantPot* round = Plant::sharedPot(2);
    ASSERT_TRUE(tuscany && square && round);
    // Pots are numbered 0 to 2; the first number past them gives null.
    EXPECT_EQ(Plant::sharedPot(3), nullptr);
    EXPECT_STREQ(round->name, L"FlowerPotCaneRound");
    ASSERT_NE(tuscany->sound, nullptr);
    EXPECT_NE(tuscany->sound, square->sound);
    EXPECT_EQ(square->sound, round->sound);
    EXPECT_NE(tuscany->mesh->indexCount(), 0) << "the generated pot";
    // Two plants of different variants but the same pot 2: making them must not replace the pot
    // already handed out.
    Plant a(&physics.scene, 2, 0, 2, String());
    Plant b(&physics.scene, 2, 1, 2, String());
    EXPECT_EQ(Plant::sharedPot(2), round) << "the first plant's pot";
}

TEST_F(PlantTest, APressOnThePotGrabsFlatElsewhereFreely)
{
    Plant& plant = standing(0);
    OrientedBox region;
    plant.getBounds(region);
    // The region is a small box below the object's middle (the room's z points to the floor).
    const float middle = (plant.worldBox.min.z + plant.worldBox.max.z) * 0.5f;
    EXPECT_GT(region.center.z, middle + 0.01f);
    // half3 is half an extent, so staying below 0.1 of the plant's height keeps the whole region
    // under a fifth of it.
    EXPECT_LT(region.half3, (plant.worldBox.max.z - plant.worldBox.min.z) * 0.1f);
    const vec3d eye(-5.0f, 0.0f, 0.0f);
    struct
    {
        const char* label;
        vec3d target;
        bool flat;
        int cursor;
    } table[] = {
        {"pot", region.center, true, 2},
        {"top", vec3d(0.0f, 0.0f, plant.worldBox.min.z + 0.02f), false, 3},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        // Taking y and z from the target keeps the ray parallel to the x axis, so it meets the
        // plant at exactly the row's height.
        const vec3d from(eye.x, row.target.y, row.target.z);
        host.cursors.clear();
        // Code 3 is a hover, which only sets the cursor; code 0 below is the press that grabs.
        pick(plant, 3, from, row.target);
        EXPECT_EQ(host.cursors, std::vector<int>{row.cursor});
        pick(plant, 0, from, row.target);
        EXPECT_EQ(GrabEntity::heldObject(), &plant);
        EXPECT_EQ(GrabEntity::isFlatMode(), row.flat);
        plant.releaseGrab();
        // The grab state is static and outlives the row, so it is reset to keep one row's flat
        // mode out of the next.
        GrabEntity::state = GrabEntity::State();
    }
}

TEST_F(PlantTest, TheMenuOffersThePots)
{
    Plant& plant = standing(1);
    pick(plant, 1, vec3d(-5.0f, 0.0f, 3.0f), vec3d(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(Decoration::contextObject, &plant);
    ASSERT_EQ(host.menus.size(), size_t(1));
    EXPECT_EQ(host.menus[0], (std::vector<std::wstring>{L"Pot>", L"-", L"Fix:30040", L"Delete:30036"}));
}

} // namespace
