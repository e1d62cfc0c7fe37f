// "Detach" on an icon's body removes the pins of every selected icon's body, and the clicked
// one's own; a decoration's translate box takes a press only in front of the picked point.
#include "DeskFixture.h"

#include "decorations/DecoListeners.h"
#include "decorations/FunctionManager.h"
#include "functions/TranslateBoxInstance.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Detach = DeskTest;

} // namespace

TEST_F(Detach, TheCommandUnpinsTheWholeSelectionAndTheClickedIcon)
{
    const std::vector<std::wstring> names = {L"a.txt", L"b.txt", L"dest"};
    const struct
    {
        const char* name;
        std::vector<std::wstring> selected;
        // Pinned afterwards, in the order of names.
        std::vector<bool> pinned;
    } cases[] = {
        {"both files selected", {L"a.txt", L"b.txt"}, {false, false, true}},
        {"the clicked icon not selected", {L"b.txt"}, {false, false, true}},
        {"nothing selected", {}, {false, true, true}},
        {"everything selected", {L"a.txt", L"b.txt", L"dest"}, {false, false, false}},
    };
    for (const auto& c : cases) {
        for (const std::wstring& name : names) {
            if (!body(name)->getFunctions().getPin())
                body(name)->pin(nullptr);
            ASSERT_NE(nullptr, body(name)->getFunctions().getPin()) << c.name;
        }
        icons->unselectAll();
        for (const std::wstring& name : c.selected)
            icon(name)->setSelected(true, false);
        // The command of a.txt's menu.
        body(L"a.txt")->getFunctions().onCommand(30729, nullptr);
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(c.pinned[i], body(names[i])->getFunctions().getPin() != nullptr)
                << c.name << ": " << std::string(names[i].begin(), names[i].end());
    }
}

TEST_F(PlacedTest, ATranslateBoxTakesOnlyRaysThatMeetItBeforeThePickedPoint)
{
    DecoManager::Package* file = package(L"DefFile", DecoManager::categorySysFile);
    ASSERT_NE(nullptr, file);
    // Instances are made when a decoration is built: the one built before the box has none.
    Decoration* plain = place(file, 5);
    file->getFunctions().setTranslateBox(true);
    Decoration* boxed = place(file, 5);
    ASSERT_NE(nullptr, boxed);
    ASSERT_NE(nullptr, plain);
    using Box = DecoManager::Functions::TranslateBox::Instance;
    EXPECT_EQ(nullptr, Box::of(plain)) << "a decoration without the kind has no box";
    const Box* box = Box::of(boxed);
    ASSERT_NE(nullptr, box);
    OrientedBox world;
    box->getWorldBox(world);
    // Straight down (+z) onto the box's centre from 5 above it.
    const vec3d down(0.0f, 0.0f, 1.0f);
    const vec3d above(world.center.x, world.center.y, world.center.z - 5.0f);
    const vec3d beside(world.center.x + 50.0f, world.center.y, world.center.z - 5.0f);
    const struct
    {
        const char* name;
        vec3d origin;
        float maximum;
        bool hit;
    } cases[] = {
        {"the box lies before the picked point", above, 10.0f, true},
        {"the picked point lies before the box", above, 1.0f, false},
        {"the ray passes beside the box", beside, 10.0f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hit, box->hitTest(c.origin, down, c.maximum)) << c.name;
    // A press picks a point of the model's surface, or of the picture's decal just above it.
    float top = world.center.z;
    for (int i = 0; i < 8; ++i) {
        vec3d corner;
        world.getCorner(corner, i);
        top = std::min(top, corner.z);
    }
    const struct
    {
        const char* name;
        float aboveTop;
        bool hit;
    } picks[] = {
        {"on the top face", 0.0f, true},
        {"on a decal just above the top face", 0.004f, true},
        {"on something well above the box", 0.2f, false},
    };
    for (const auto& p : picks)
        EXPECT_EQ(p.hit, box->hitsPick(above, vec3d(world.center.x, world.center.y, top - p.aboveTop))) << p.name;
}
