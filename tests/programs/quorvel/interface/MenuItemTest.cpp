// Menu items on a user-interface layer without a device: layout direction, tree widths,
// closing, and the leaf press that starts a lesson or, while one runs, only clicks.
#include "interface/MiniTutorial.h"
#include "platform/Sound2D.h"
#include "render/SwapChain.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Shared by the whole program, because the hook is a free function. SetUp empties it, so each test
// compares only its own sounds, in play order.
std::vector<Audio::SoundData*> played;
void recordPlay(Audio::SoundData* data)
{
    played.push_back(data);
}

// Stand-ins for the two sound files: only their identity is compared.
char hoverTag, clickTag;
// These pointers hold the address of a one-byte tag and are only compared. Code under test that
// read sound data through them would read past that byte.
Audio::SoundData* const kHover = reinterpret_cast<Audio::SoundData*>(&hoverTag);
Audio::SoundData* const kClick = reinterpret_cast<Audio::SoundData*>(&clickTag);

// Replaces the tutorial's reactions with records the tests can compare, and its lesson with a loop
// the test controls.
class TestTutorial : public MiniTutorial
{
public:
    explicit TestTutorial(D3D::Device::SwapChain* view) : MiniTutorial(view, 20, 1.0f, 1.0f)
    {
        hoverSound = kHover;
        clickSound = kClick;
    }
    // The order matters: stop waits without limit, so release has to be set first or run would
    // never leave its loop. Both happen here because run and release belong to this class and are
    // gone once the base destructor runs.
    ~TestTutorial() override
    {
        release = 1;
        thread.stop(true, INFINITE);
    }
    // Packs both arguments into one number: rebuild 1 with direction d gives 10 + d, rebuild 0
    // gives d alone.
    void layoutMenu(int rebuild, int direction) override { layouts.push_back(rebuild * 10 + direction); }
    void onItemChosen(MenuItem*, const String& chosenName) override { chosen.push_back(chosenName.getText()); }
    // The lesson: waits until released.
    int run(Thread*, int) override
    {
        // Runs on the lesson's thread while the test reads the count, hence the atomics. A count
        // of 1 tells the test that the thread has reached the lesson.
        lessons++;
        while (!release.load())
            Sleep(5);
        return 0;
    }

    std::vector<int> layouts;
    std::vector<std::wstring> chosen;
    std::atomic<int> lessons{0};
    std::atomic<int> release{0};
};

class Menu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.reset(new D3D::Device::SwapChain(D3D::Device::SwapChain::featureUserInterface, nullptr, nullptr, nullptr));
        tutorial.reset(new TestTutorial(view.get()));
        played.clear();
        Audio::Sound2D::playHook = recordPlay;
    }
    void TearDown() override
    {
        // The hook goes first, so nothing played during teardown is recorded. The tutorial then
        // goes while the view it was built on still exists.
        Audio::Sound2D::playHook = nullptr;
        tutorial.reset();
    }

    MenuItem* add(MenuItem* to, const wchar_t* name)
    {
        return to->addSubItem(view.get(), String(name), nullptr, Color::ColorARGB(255, 0, 0, 0), String(name));
    }

    std::unique_ptr<D3D::Device::SwapChain> view;
    std::unique_ptr<TestTutorial> tutorial;
};

std::pair<int, int> at(const MenuItem* item)
{
    return std::make_pair(item->position.x, item->position.y);
}

} // namespace

TEST_F(Menu, TreeWidthAddsEachOpenLevel)
{
    MenuItem* a = add(tutorial.get(), L"a");
    MenuItem* b = add(tutorial.get(), L"b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    add(add(a, L"a1"), L"a11");
    // Without a font every caption is 0 wide: each level is 17.
    EXPECT_EQ(tutorial->subWidth, 17);
    // a11 0; a1 17 + (0 + 3); a 17 + (20 + 3); the root 17 + (40 + 3).
    EXPECT_EQ(tutorial->treeWidth(), 17 + (17 + (17 + (0 + 3) + 3) + 3));
    // An item without sub-items is 0 wide. That is the innermost 0 in the sum above, which comes
    // to 60.
    EXPECT_EQ(b->treeWidth(), 0);
    EXPECT_EQ(a->parentItem, tutorial.get());
    EXPECT_EQ(a->getLayer(), tutorial->getLayer() + 1);
}

TEST_F(Menu, TooWideTreeOpensLeftElseRight)
{
    MenuItem* a = add(tutorial.get(), L"a");
    add(a, L"a1");
    // Here the width is 17 + (20 + 3) = 40. At x = 600 the tree ends exactly at 640 and still
    // opens right; at 601 it would end at 641 and opens left.
    const int width = tutorial->treeWidth();
    // The render target of a view without a device is 640 wide.
    tutorial->position = intvec2d(640 - width, 10);
    a->onPress();
    tutorial->position = intvec2d(640 - width + 1, 10);
    a->onPress();
    // Comparing with the bare direction also checks that both presses passed rebuild as 0.
    EXPECT_EQ(tutorial->layouts, (std::vector<int>{MenuItem::openRight, MenuItem::openLeft}));
    EXPECT_EQ(tutorial->chosen, (std::vector<std::wstring>{L"a", L"a"}));
}

TEST_F(Menu, PlaceSubItemsStacksThirtyApartAndNestsBesideTheLevel)
{
    MenuItem* a = add(tutorial.get(), L"a");
    MenuItem* b = add(tutorial.get(), L"b");
    MenuItem* a1 = add(a, L"a1");
    // The first item sits 3 below the given point, at 50 + 3 = 53, and the next at 53 + 30 = 83.
    // The nested item takes its parent's height, and lies at x = 120 when opening right or 80 when
    // opening left.
    tutorial->placeSubItems(intvec2d(100, 50), false, MenuItem::openRight);
    EXPECT_EQ(at(a), std::make_pair(100, 53));
    EXPECT_EQ(at(b), std::make_pair(100, 83));
    EXPECT_EQ(at(a1), std::make_pair(100 + 17 + 3, 53));
    tutorial->placeSubItems(intvec2d(100, 50), false, MenuItem::openLeft);
    EXPECT_EQ(at(a1), std::make_pair(100 - 3 - 17, 53));
}

TEST_F(Menu, CloseSubMenusKeepsTheDirectItemsAndHidesTheRest)
{
    MenuItem* a = add(tutorial.get(), L"a");
    MenuItem* a1 = add(a, L"a1");
    MenuItem* a11 = add(a1, L"a11");
    for (MenuItem* item : {a, a1, a11})
        item->show();
    tutorial->closeSubMenus(nullptr);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(a1->isVisible());
    EXPECT_FALSE(a11->isVisible());
}

TEST_F(Menu, LeafPressStartsTheLessonOnceAndAlwaysClicks)
{
    MenuItem* a = add(tutorial.get(), L"a");
    MenuItem* leaf = add(a, L"leaf");
    MenuItem* other = add(a, L"other");
    // Starts the lesson on its own thread, so the loop below polls for up to about a second
    // instead of expecting the count at once.
    leaf->onPress();
    for (int i = 0; i < 200 && tutorial->lessons.load() == 0; i++)
        Sleep(5);
    ASSERT_EQ(tutorial->lessons.load(), 1);
    // The root's own parentItem now names the pressed leaf. The second press below must leave it
    // alone.
    EXPECT_EQ(tutorial->parentItem, leaf);
    EXPECT_EQ(played, (std::vector<Audio::SoundData*>{kClick}));

    // While the lesson runs: the click plays, the menus close, nothing starts.
    other->onPress();
    EXPECT_EQ(played, (std::vector<Audio::SoundData*>{kClick, kClick}));
    EXPECT_EQ(tutorial->parentItem, leaf);
    EXPECT_EQ(tutorial->lessons.load(), 1);
}

TEST_F(Menu, HoverEnterPlaysTheHoverSound)
{
    MenuItem* a = add(tutorial.get(), L"a");
    a->onHoverEnter();
    EXPECT_EQ(played, (std::vector<Audio::SoundData*>{kHover}));
}
