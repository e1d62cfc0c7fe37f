// The manager of a window's spaces: the share of the view each space gets, the limit of four,
// closing at once or through the fade, and keys that reach the active space first.
#include "SpaceFixture.h"

#include "platform/ShellFolder.h"

#include <wchar.h>

namespace {

// The larger spread of the anchors decides how two spaces share the view: x differing by 4 and y
// by 0.5 gives left and right, while a tie gives upper and lower. Halves are 0 right, 1 left, 2
// lower and 3 upper. Quadrants are 0 upper left, 1 upper right, 2 lower left and 3 lower right.
TEST(VirtualSpaceRegions, HalvesAndQuadrantsFollowTheAnchors)
{
    struct Case
    {
        const char* what;
        std::vector<float> x, y;
        int arrangement;
        std::vector<int> regions;
    };
    const std::vector<Case> cases = {
        {"one space uses the whole view", {3.0f}, {1.0f}, 0, {-1}},
        {"side by side, first right", {2.0f, -2.0f}, {0.0f, 0.5f}, 1, {0, 1}},
        {"side by side, first left", {-2.0f, 2.0f}, {0.5f, 0.0f}, 1, {1, 0}},
        {"stacked, first lower", {0.0f, 0.5f}, {-1.0f, 1.0f}, 1, {2, 3}},
        {"stacked, first upper", {0.5f, 0.0f}, {1.0f, -1.0f}, 1, {3, 2}},
        {"equal spreads are upper and lower", {0.0f, 1.0f}, {0.0f, 1.0f}, 1, {2, 3}},
        {"the same point: first upper", {1.0f, 1.0f}, {1.0f, 1.0f}, 1, {3, 2}},
        {"three leave the upper-left free", {1.0f, -1.0f, 1.0f}, {1.0f, -1.0f, -1.0f}, 2, {1, 2, 3}},
        {"three at one point take the first ordering", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 2, {0, 1, 2}},
        {"four corners", {1.0f, -1.0f, -1.0f, 1.0f}, {-1.0f, 1.0f, -1.0f, 1.0f}, 2, {3, 0, 2, 1}},
    };
    for (const Case& c : cases) {
        // Filled with 7, which is no region, so an entry that was not written would fail the
        // comparison.
        int regions[4] = {7, 7, 7, 7};
        int n = int(c.x.size());
        EXPECT_EQ(c.arrangement, VirtualSpaceManager::assignRegions(c.x.data(), c.y.data(), n, regions)) << c.what;
        EXPECT_EQ(c.regions, std::vector<int>(regions, regions + n)) << c.what;
    }
}

class Manager : public SpaceTest
{
protected:
    // The folder can be made only after the base set-up; most tests here open their spaces on it.
    void SetUp() override
    {
        SpaceTest::SetUp();
        path = makeFolder(L"one", {L"a.txt", L"b.txt"});
    }

    std::wstring path;
};

TEST_F(Manager, TwoSpacesTakeTheHalvesOfTheirAnchorsAndStayInThem)
{
    // Left and right of the camera's view line on the floor.
    VirtualSpace* left = open(path, vec3d(-3.0f, 1.0f, 7.5f));
    // The first space had the whole view until now; this second one makes the manager divide it
    // and give both a region.
    VirtualSpace* right = open(path, vec3d(3.0f, 1.0f, 7.5f));
    ASSERT_TRUE(left && right);
    EXPECT_EQ(VirtualSpaceManager::Halves, manager->getArrangement());
    EXPECT_EQ(1, left->getRegion());
    EXPECT_EQ(0, right->getRegion());
    settle(left);
    // Both panels must be at rest before their corners are taken, since a panel still opening has
    // not reached its final place and size.
    settle(right);
    // Each panel lies on its own side of the plane through the eye along the view.
    vec3d corners[8];
    const vec3d& eye = link.camera.position;
    const vec3d& r = link.camera.right;
    left->getPanel().getCorners(corners);
    // The product of the corner's offset from the eye with the camera's right vector is negative
    // on the left and positive on the right. The 0.01 lets a panel touch the dividing plane.
    for (const vec3d& corner : corners)
        EXPECT_LT((corner.x - eye.x) * r.x + (corner.y - eye.y) * r.y + (corner.z - eye.z) * r.z, 0.01f);
    right->getPanel().getCorners(corners);
    for (const vec3d& corner : corners)
        EXPECT_GT((corner.x - eye.x) * r.x + (corner.y - eye.y) * r.y + (corner.z - eye.z) * r.z, -0.01f);
}

TEST_F(Manager, OneSpaceKeepsNoRegion)
{
    VirtualSpace* space = open(path, vec3d(0.0f, 0.0f, 7.5f));
    ASSERT_TRUE(space);
    EXPECT_EQ(VirtualSpaceManager::WholeView, manager->getArrangement());
    EXPECT_EQ(-1, space->getRegion());
    EXPECT_TRUE(space->isActive());
    EXPECT_EQ(1u, link.handlers.size());
}

TEST_F(Manager, AFifthSpaceIsRefusedUntilOneHasClosed)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(open(path, vec3d(float(i) - 2.0f, 0.0f, 7.5f))) << i;
    // The refusal comes back as a null space, and the handle made for it stays closed.
    EXPECT_EQ(nullptr, open(path, vec3d(0.0f, 2.0f, 7.5f)));
    EXPECT_FALSE(handles.back()->isOpen());
    // A handle with a space asks in vain.
    vec3d anchor;
    // This handle already holds a space, so the call returns 0 and the number of handlers stays at
    // four.
    EXPECT_EQ(0, handles[0]->open(nullptr, &anchor, ItemIDList::fromPath(String(path.c_str())), nullptr, 0));
    EXPECT_EQ(4u, link.handlers.size());

    // Closing through the handle takes effect at once, without any frames, and frees the place for
    // the next space.
    handles[1]->close();
    EXPECT_FALSE(handles[1]->isOpen());
    EXPECT_EQ(3u, link.handlers.size());
    EXPECT_TRUE(open(path, vec3d(0.0f, 2.0f, 7.5f)));
}

TEST_F(Manager, TheCloseButtonFadesTheSpaceOutBeforeItGoes)
{
    VirtualSpace* space = open(path, vec3d(0.0f, 0.0f, 7.5f));
    ASSERT_TRUE(space);
    VirtualSpaceManager::Handle& handle = *handles.back();
    // The manager counts as busy while a space fades in or out, and is idle in between.
    EXPECT_TRUE(manager->isBusy());
    settle(space);
    EXPECT_FALSE(manager->isBusy());
    EXPECT_EQ(1.0f, space->getOpenFraction());

    // Hover the close button, then press.
    link.pointAt(space->getButton(0).getBox().center);
    ASSERT_TRUE(space->onLeftButtonDown(link.context));
    EXPECT_TRUE(manager->isBusy());
    int frames = 0;
    // The limit of 40 makes a fade that never ends fail the test instead of hanging it. The space
    // is still drawn in the pass whose update closes the handle, so it has to outlive that update.
    while (handle.isOpen() && frames < 40) {
        handle.update();
        space->render();
        manager->arrange();
        ++frames;
    }
    // 1 / 0.09 steps of the fade, then the update reports the end.
    EXPECT_FALSE(handle.isOpen());
    // At 0.09 a step the fade needs 1 / 0.09, about 11.1 steps, so fewer than 11 frames would mean
    // that it was cut short.
    EXPECT_GE(frames, 11);
    manager->arrange();
    EXPECT_FALSE(manager->hasSpaces());
    EXPECT_TRUE(link.handlers.empty());
}

TEST_F(Manager, KeysReachOnlyAnActiveSpace)
{
    VirtualSpace* first = open(makeFolder(L"two", {L"x.txt", L"y.txt", L"z.txt"}), vec3d(-3.0f, 0.0f, 7.5f));
    VirtualSpace* second = open(path, vec3d(3.0f, 0.0f, 7.5f));
    ASSERT_TRUE(first && second);
    settle(first);
    settle(second);
    // The space opened last is the active one, so the first has to be activated before it receives
    // keys.
    EXPECT_EQ(second, manager->getActive());

    manager->activate(first);
    EXPECT_TRUE(manager->onWindowKey('Y'));
    EXPECT_EQ(std::vector<std::wstring>{L"y.txt"}, selected(first));
    EXPECT_TRUE(manager->onWindowKey(VK_RIGHT));
    EXPECT_EQ(std::vector<std::wstring>{L"z.txt"}, selected(first));
    // Selects all three items, although a letter such as Y above picks the item whose name begins
    // with it.
    EXPECT_TRUE(manager->onWindowKey('A'));
    EXPECT_EQ(3u, selected(first).size());
    EXPECT_TRUE(selected(second).empty());

    manager->deactivateAll();
    // Returning false reports that no space took the key. Deleting is different and still answers
    // 1 with no active space.
    EXPECT_FALSE(manager->onWindowKey(VK_LEFT));
    EXPECT_FALSE(manager->onWindowKey('C'));
    EXPECT_FALSE(manager->pasteIntoActive());
    EXPECT_EQ(1, manager->deleteInActive(true, true));
}

TEST_F(Manager, APanelHidesWhatLiesBehindItFromTheCamera)
{
    VirtualSpace* space = open(path, vec3d(0.0f, 0.0f, 7.5f));
    ASSERT_TRUE(space);
    settle(space);
    const OrientedBox& panel = space->getPanel();
    const vec3d& eye = link.camera.position;
    // A point on the far side of the panel's centre, and one beside the panel.
    vec3d behind(eye.x + (panel.center.x - eye.x) * 1.5f, eye.y + (panel.center.y - eye.y) * 1.5f,
                 eye.z + (panel.center.z - eye.z) * 1.5f);
    EXPECT_FALSE(manager->isPointUnobstructed(behind));
    EXPECT_TRUE(manager->isPointUnobstructed(vec3d(panel.center.x + 40.0f, panel.center.y, panel.center.z)));
    // The whole line counts, whatever the distance: a point before the panel is hidden too.
    vec3d before(eye.x + (panel.center.x - eye.x) * 0.5f, eye.y + (panel.center.y - eye.y) * 0.5f,
                 eye.z + (panel.center.z - eye.z) * 0.5f);
    EXPECT_FALSE(manager->isPointUnobstructed(before));
}

} // namespace

namespace {

// Lists only items whose name starts with the key's text, where it applies.
class NameFilter : public DelimiterInterface
{
public:
    // The item is relative to its folder, so parent must be set before the space opens. The
    // parsing name keeps its extension whatever the shell displays. The comparison minds upper and
    // lower case, and an empty key would accept every item.
    bool accepts(const ItemIDList& item, void* key) override
    {
        wchar_t name[ItemIDList::nameSize] = {0};
        ShellFolder folder;
        folder.bind(parent);
        folder.displayNameOf(item, SHGDN_INFOLDER | SHGDN_FORPARSING, name);
        return wcsncmp(name, static_cast<const wchar_t*>(key), wcslen(static_cast<const wchar_t*>(key))) == 0;
    }
    bool appliesToFolder(const FolderManager&) override { return applies; }

    ItemIDList parent;
    bool applies = true;
};

TEST_F(Manager, AFilterListsOnlyTheItemsItAcceptsWhereItApplies)
{
    std::wstring path = makeFolder(L"filtered", {L"keep1.txt", L"drop.txt", L"keep2.txt"});
    NameFilter filter;
    filter.parent = ItemIDList::fromPath(String(path.c_str()));
    // An array and not a literal, because the key is passed as a pointer to non-const data.
    wchar_t key[] = L"keep";
    vec3d anchor(0.0f, 0.0f, 7.5f);
    for (bool applies : {true, false}) {
        filter.applies = applies;
        // The handle lives for one pass, and its destruction must close the space; the check after
        // the loop relies on that.
        VirtualSpaceManager::Handle handle(manager.get());
        ASSERT_EQ(1, handle.open(nullptr, &anchor, filter.parent, &filter, key));
        // When the filter says it does not apply to the folder, drop.txt is listed too, although
        // accepts would refuse it.
        const std::vector<std::wstring> expected =
            applies ? std::vector<std::wstring>{L"keep1.txt", L"keep2.txt"}
                    : std::vector<std::wstring>{L"drop.txt", L"keep1.txt", L"keep2.txt"};
        EXPECT_EQ(expected, names(handle.getSpace())) << applies;
    }
    EXPECT_FALSE(manager->hasSpaces());
}

} // namespace
