// Whether a room may drop into its idle state with the icon kinds' instances at work, and
// that an instance that asks to stay awake holds it awake.
#include "InstancesFixture.h"

#include "decorations/DecoFunctions.h"
#include "decorations/FunctionManager.h"

#include <string>

namespace {

typedef DecoManager::Functions F;

class Idling : public InstancesTest
{
};

// An instance that keeps its window awake.
class Sleepless : public FuncInstInterface
{
public:
    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}
    bool canIdle() const override { return false; }
};

TEST_F(Idling, TheIconKindsLetTheRoomIdle)
{
    DecoManager::Package* file = package(L"DefFile", DecoManager::categorySysFile);
    DecoManager::Package* pile = package(L"DefPile", DecoManager::categorySysPile);
    ASSERT_NE(nullptr, file);
    ASSERT_NE(nullptr, pile);
    StructTexture texture;
    file->load(view, &texture, 0);
    ASSERT_NE(nullptr, file->getFunctions().enable(F::Kind::Accumulation));
    showFiles({L"a.txt"});
    Decoration* card = standing(file, vec3d(0.0f, 0.0f, 4.0f), 0.0f, room->getIconManager()->getItems()[0]);
    Decoration* tray = standing(pile, vec3d(1.0f, 0.0f, 4.0f), 0.0f, nullptr);
    ASSERT_NE(nullptr, card);
    ASSERT_NE(nullptr, tray);
    const int32_t cardKinds = FunctionManager::kindBit(F::Kind::FilenameLabel) |
                              FunctionManager::kindBit(F::Kind::IconProjection) |
                              FunctionManager::kindBit(F::Kind::Accumulation);
    EXPECT_EQ(cardKinds, card->getFunctions().getKinds() & cardKinds);
    EXPECT_TRUE(tray->getFunctions().has(FunctionManager::kindBit(F::Kind::Tray)));
    // A few frames of the room (every instance steps), then the window's idle step.
    run(3);
    for (Decoration* decoration : {card, tray}) {
        decoration->getFunctions().onIdle();
        EXPECT_TRUE(decoration->canIdle());
    }
    EXPECT_EQ(1, room->getEntityManager()->allAllowSleep());
}

TEST_F(Idling, AnInstanceThatAsksToStayAwakeHoldsTheRoomAwake)
{
    DecoManager::Package* file = package(L"DefFile", DecoManager::categorySysFile);
    ASSERT_NE(nullptr, file);
    StructTexture texture;
    file->load(view, &texture, 0);
    Decoration* card = standing(file, vec3d(0.0f, 0.0f, 4.0f), 0.0f, nullptr);
    ASSERT_NE(nullptr, card);
    run(3);
    ASSERT_TRUE(card->canIdle());
    ASSERT_EQ(1, room->getEntityManager()->allAllowSleep());
    // Whatever its kind: here a label's place in the list.
    card->getFunctions().add(FunctionManager::kindBit(F::Kind::Label), new Sleepless);
    EXPECT_FALSE(card->canIdle());
    EXPECT_EQ(0, room->getEntityManager()->allAllowSleep());
    // A failed instance (a null entry) lets it idle.
    Decoration* other = standing(file, vec3d(1.0f, 0.0f, 4.0f), 0.0f, nullptr);
    ASSERT_NE(nullptr, other);
    other->getFunctions().add(FunctionManager::kindBit(F::Kind::Label), nullptr);
    run(3);
    EXPECT_TRUE(other->canIdle());
}

} // namespace
