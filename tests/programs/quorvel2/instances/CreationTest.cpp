// Which kinds a decoration makes and in which order, with every maker replaced by one that
// logs; a kind whose instance could not be made is passed over by the broadcasts.
#include "InstancesFixture.h"

#include "decorations/DecoFunctions.h"
#include "decorations/FunctionManager.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Swaps the whole table of makers for one function that writes to a shared journal, then builds
// decorations from a package with every kind but CamFocus enabled. The instances it makes journal
// each call they receive, and the tests compare the journal, filtered by event, with one fixed
// order of kinds. The journal and the two switches for failing and for taking a click are globals,
// so a test clears the journal before each stretch it wants to look at.
typedef DecoManager::Functions F;

// What happened, to which kind, in order.
std::vector<std::pair<std::string, F::Kind>> journal;
// The functions of the package under test, by which makeLogged recognises a kind. It must be set
// before a decoration is made, as the maker uses it unchecked.
const DecoManager::Functions* block = nullptr;
// The value kindCount means none here and in clickTaker, as no real kind equals it.
F::Kind failing = F::kindCount;
F::Kind clickTaker = F::kindCount;

// Stands in for a real instance and keeps nothing but its kind. Each override adds its event to
// the journal, the destructor included, so the order of destruction can be checked like that of
// the broadcasts. Only the instance whose kind equals clickTaker claims a click.
class Logged : public FuncInstInterface
{
public:
    explicit Logged(F::Kind made) : kind(made) {}
    ~Logged() override { note("delete"); }
    void onCommand(int, Window*) override { note("command"); }
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override { note("menu"); }
    bool onClick(EntityManager::SubEntity*, Window*) override
    {
        note("click");
        return kind == clickTaker;
    }
    void writeData(BaseEntityData&) override { note("write"); }
    void postUpdate() override { note("postUpdate"); }

private:
    void note(const char* what) { journal.emplace_back(what, kind); }
    F::Kind kind;
};

FuncInstInterface* makeLogged(F::Definition& definition, const FunctionManager::MakeArgs&)
{
    // A maker is handed the definition but not its kind, so the kind is found by comparing
    // addresses with the definitions of the package under test.
    for (int k = 0; k < F::kindCount; ++k) {
        if (block->getDefinition(F::Kind(k)) != &definition)
            continue;
        // Noted before the failure is decided, so a kind that yields null still appears among the
        // made ones.
        journal.emplace_back("make", F::Kind(k));
        return k == failing ? nullptr : new Logged(F::Kind(k));
    }
    return nullptr;
}

// The kinds the journal names for an event, in order.
std::vector<F::Kind> logged(const std::string& event)
{
    std::vector<F::Kind> kinds;
    for (const auto& entry : journal)
        if (entry.first == event)
            kinds.push_back(entry.second);
    return kinds;
}

// The 25 kinds that make an instance, in the order expected of creation, broadcasts and
// destruction alike. CamFocus is left out.
const std::vector<F::Kind> everyKindInOrder = {
    F::StickyNote, F::Wallpaper, F::Zozazodor, F::URL, F::RecycleBin, F::Butterflies, F::ChristmasBalls,
    F::TicTacToe, F::Basketball, F::DazeZoda, F::Label, F::Clock, F::Snow, F::TeddyBear, F::FilenameLabel,
    F::IconProjection, F::Tray, F::TranslateBox, F::Accumulation, F::Fire, F::Portal, F::WebRadio, F::MailCheck,
    F::Weather, F::Morris};

// Works on its own copy and keeps the order of what remains; a kind that is not in the list
// changes nothing.
std::vector<F::Kind> without(std::vector<F::Kind> kinds, std::initializer_list<F::Kind> left)
{
    for (F::Kind kind : left)
        kinds.erase(std::remove(kinds.begin(), kinds.end(), kind), kinds.end());
    return kinds;
}

class Creation : public InstancesTest
{
protected:
    void SetUp() override
    {
        InstancesTest::SetUp();
        if (IsSkipped())
            return;
        // The table is static and shared by all decorations, so its entries are saved here for
        // TearDown to put back.
        std::copy(FunctionManager::makers, FunctionManager::makers + F::kindCount, saved);
        std::fill(FunctionManager::makers, FunctionManager::makers + F::kindCount, &makeLogged);
        every = package(L"DefFile", DecoManager::categorySysFile);
        ASSERT_NE(nullptr, every);
        StructTexture texture;
        every->load(view, &texture, 0);
        // CamFocus makes no instance; its definition would take the clicks.
        for (int k = 0; k < F::kindCount; ++k)
            if (k != F::CamFocus) {
                ASSERT_NE(nullptr, every->getFunctions().enable(F::Kind(k))) << k;
            }
        block = &every->getFunctions();
        // Instances deleted while an earlier test was torn down have written to the journal too.
        journal.clear();
        failing = clickTaker = F::kindCount;
    }
    void TearDown() override
    {
        // The logged instances go before the room looks at its decorations' kinds.
        for (Decoration* decoration : made)
            decoration->getFunctions().clear();
        // Decorations built without a room belong to the test. They are in both lists, so their
        // instances are cleared before they are deleted themselves.
        for (Decoration* decoration : loose)
            delete decoration;
        std::copy(saved, saved + F::kindCount, FunctionManager::makers);
        InstancesTest::TearDown();
    }

    FunctionManager::Maker saved[F::kindCount] = {};
    DecoManager::Package* every = nullptr;
    std::vector<Decoration*> made;
    std::vector<Decoration*> loose;
};

TEST_F(Creation, TheSecondGroupIsMadeFirstThenTheFirstAndRoomKindsOnlyInARoom)
{
    Decoration* inRoom = standing(every, vec3d(0.0f, 0.0f, 4.0f), 0.0f, nullptr);
    ASSERT_NE(nullptr, inRoom);
    made.push_back(inRoom);
    EXPECT_EQ(everyKindInOrder, logged("make"));
    FunctionManager& functions = inRoom->getFunctions();
    EXPECT_EQ(int32_t(everyKindInOrder.size()), functions.getCount());
    // 0x1ffffff has its 25 lowest bits set, one for each kind in the list.
    EXPECT_EQ(0x1ffffff, functions.getKinds()) << "every kind's bit; CamFocus has none";

    // Outside a room there is no snow, caption or tray.
    journal.clear();
    // The null second argument is the room; the other test decorations are given one.
    Decoration* preview = new Decoration(view, nullptr, every, nullptr, nullptr, 4, false, true, nullptr);
    loose.push_back(preview);
    made.push_back(preview);
    preview->build(4, nullptr, false, nullptr);
    EXPECT_EQ(without(everyKindInOrder, {F::Snow, F::FilenameLabel, F::Tray}), logged("make"));
    EXPECT_FALSE(preview->getFunctions().has(FunctionManager::kindBit(F::Tray)));

    // The list's order is the broadcasts' and the destruction's.
    journal.clear();
    functions.postUpdate();
    EXPECT_EQ(everyKindInOrder, logged("postUpdate"));
    functions.clear();
    EXPECT_EQ(everyKindInOrder, logged("delete"));
    EXPECT_EQ(0, functions.getKinds());
}

TEST_F(Creation, AKindThatCouldNotBeMadeIsPassedOverByBroadcastsAndFind)
{
    struct Case {
        F::Kind failing;
        F::Kind clickTaker;
    };
    // The first, a middle and the last of the list; the click taken before, after and by none.
    const Case cases[] = {{F::StickyNote, F::Label}, {F::Clock, F::Tray}, {F::Morris, F::kindCount}};
    for (const Case& c : cases) {
        SCOPED_TRACE("failing kind " + std::to_string(int(c.failing)));
        // Must be set before the decoration is made, because the maker reads it at that moment.
        failing = c.failing;
        clickTaker = c.clickTaker;
        Decoration* decoration = standing(every, vec3d(0.0f, 0.0f, 4.0f), 0.0f, nullptr);
        ASSERT_NE(nullptr, decoration);
        made.push_back(decoration);
        EXPECT_EQ(everyKindInOrder, logged("make")) << "the others are made after it";
        FunctionManager& functions = decoration->getFunctions();
        const int32_t bit = FunctionManager::kindBit(c.failing);
        EXPECT_TRUE(functions.has(bit)) << "the entry is kept";
        // The entry's bit and its instance are separate matters: has() still reports the kind
        // while findInstance() comes back empty.
        EXPECT_EQ(nullptr, functions.findInstance(bit));
        // TranslateBox fails in none of the cases, so it shows that the search still works past or
        // before the empty entry.
        EXPECT_NE(nullptr, functions.findInstance(FunctionManager::kindBit(F::TranslateBox)));

        const std::vector<F::Kind> alive = without(everyKindInOrder, {c.failing});
        // Drops the creation entries, so what follows holds only the broadcasts and the
        // destruction.
        journal.clear();
        functions.onCommand(30000, nullptr);
        BaseEntityData record;
        functions.writeData(record);
        EXPECT_EQ(alive, logged("command"));
        EXPECT_EQ(alive, logged("write"));
        const bool taken = functions.onClick(nullptr, nullptr);
        EXPECT_EQ(c.clickTaker != F::kindCount, taken);
        std::vector<F::Kind> asked = alive;
        auto taker = std::find(asked.begin(), asked.end(), c.clickTaker);
        // Kinds are asked in list order up to and including the taker. With StickyNote failing and
        // Label taking the click, that is the ten kinds from Wallpaper to Label. When nobody takes
        // it, kindCount is not found and all 24 living kinds are asked.
        if (taker != asked.end())
            asked.erase(taker + 1, asked.end());
        EXPECT_EQ(asked, logged("click")) << "the first that takes the click ends the search";
        functions.clear();
        EXPECT_EQ(alive, logged("delete"));
        journal.clear();
    }
}

} // namespace
