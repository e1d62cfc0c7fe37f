// The scene octree: cells of coordinates, root sizing and growth, pruning, and frustum walks
// compared with testing every item.
#include "scene/SceneOctree.h"

#include "core/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {

// The octree keeps its bookkeeping inside the item: placing sets octreeNode and octreeElement, and
// removal or deletion of the tree sets them back to null. cells and box belong to the tests, which
// must set cells to the placed range before checkInvariants reads it; a fresh Item's cells are
// INT_MAX and would fail the upper bound checks.
struct Item {
    SceneOctree<Item>* octreeNode = nullptr;
    SCList<Item>::Node* octreeElement = nullptr;
    OctreeSector cells;
    bbox3d box;
};

typedef SceneOctree<Item> Octree;

// Both ends are inclusive, so cells(0, 0, 0, 2, 1, 0) spans 3 by 2 by 1 cells.
OctreeSector cells(int x0, int y0, int z0, int x1, int y1, int z1)
{
    intvec3d lo, hi;
    lo.set(x0, y0, z0);
    hi.set(x1, y1, z1);
    return OctreeSector(lo, hi);
}

void expectRange(const Octree* node, int x0, int y0, int z0, int x1, int y1, int z1)
{
    // A fatal failure returns from this helper alone; it keeps the lines below from reading
    // through null, but the calling test goes on.
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->lowestCell.x, x0);
    EXPECT_EQ(node->lowestCell.y, y0);
    EXPECT_EQ(node->lowestCell.z, z0);
    EXPECT_EQ(node->highestCell.x, x1);
    EXPECT_EQ(node->highestCell.y, y1);
    EXPECT_EQ(node->highestCell.z, z1);
}

int countNodes(const Octree* node)
{
    // Child slots may be empty, and so may the tree itself, which counts as 0 nodes.
    if (!node)
        return 0;
    int n = 1;
    for (const Octree* child : node->children)
        n += countNodes(child);
    return n;
}

// Every node holds items or children, its links are consistent, children lie inside it, and every
// item's cells lie inside the node that holds it.
void checkInvariants(const Octree* node, const Octree* parent, std::set<const Item*>& seen)
{
    ASSERT_EQ(node->parent, parent);
    // link is the address of the parent's child slot that points to this node. The root has no
    // parent slot, so its link must be null.
    if (parent)
        ASSERT_EQ(*node->link, node);
    else
        ASSERT_EQ(node->link, nullptr);
    ASSERT_TRUE(node->items.getHead() || node->hasChildren()) << "an empty leaf was kept";
    // Cells are 512 units wide and the highest cell is included, hence the extra 512: a node of
    // cells -1..0 reaches from -512 to 512.
    EXPECT_EQ(node->box.min.x, node->lowestCell.x * 512.0f);
    EXPECT_EQ(node->box.max.z, node->highestCell.z * 512.0f + 512.0f);
    for (const SCList<Item>::Node* e = node->items.getHead(); e; e = e->next) {
        const Item* item = e->element;
        ASSERT_EQ(item->octreeNode, node);
        ASSERT_EQ(item->octreeElement, e);
        // The set is shared by the whole recursion, so an item held by two different nodes shows
        // up here. An item missing from the tree does not; callers find that by comparing the size
        // of seen with the number of items.
        EXPECT_TRUE(seen.insert(item).second) << "item held twice";
        EXPECT_GE(item->cells.lowestCell.x, node->lowestCell.x);
        EXPECT_GE(item->cells.lowestCell.y, node->lowestCell.y);
        EXPECT_GE(item->cells.lowestCell.z, node->lowestCell.z);
        EXPECT_LE(item->cells.highestCell.x, node->highestCell.x);
        EXPECT_LE(item->cells.highestCell.y, node->highestCell.y);
        EXPECT_LE(item->cells.highestCell.z, node->highestCell.z);
    }
    for (const Octree* child : node->children) {
        if (!child)
            continue;
        EXPECT_GE(child->lowestCell.x, node->lowestCell.x);
        EXPECT_LE(child->highestCell.x, node->highestCell.x);
        EXPECT_GE(child->lowestCell.y, node->lowestCell.y);
        EXPECT_LE(child->highestCell.y, node->highestCell.y);
        EXPECT_GE(child->lowestCell.z, node->lowestCell.z);
        EXPECT_LE(child->highestCell.z, node->highestCell.z);
        checkInvariants(child, node, seen);
    }
}

} // namespace

// A negative coordinate is cut toward zero after division by 512 and then lowered by one. This
// equals rounding down except on exact multiples: -511.9 gives -1, but -512 gives -2 where
// rounding down would give -1.
TEST(OctreeSector, CellOfCoordinateRoundsTowardNegativeCells)
{
    const struct {
        float coordinate;
        int cell;
    } cases[] = {
        {0.0f, 0},      {0.5f, 0},      {511.9f, 0},     {512.0f, 1},    {1023.9f, 1}, {-0.5f, -1},
        {-511.9f, -1},  {-512.0f, -2},  {-513.0f, -2},   {-1024.0f, -3}, {-1536.5f, -4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OctreeSector::cellOf(c.coordinate), c.cell) << c.coordinate;
}

// Converting a float beyond the range of int is undefined in C++, so huge values must end at the
// limit and NaN needs an answer of its own, cell 0.
TEST(OctreeSector, FarAndInvalidCoordinatesStayWithinTheCellLimit)
{
    EXPECT_EQ(OctreeSector::cellOf(1e30f), OctreeSector::kCellLimit);
    EXPECT_EQ(OctreeSector::cellOf(-1e30f), -OctreeSector::kCellLimit);
    EXPECT_EQ(OctreeSector::cellOf(std::numeric_limits<float>::infinity()), OctreeSector::kCellLimit);
    EXPECT_EQ(OctreeSector::cellOf(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(OctreeSector, NotPlacedIsIntMaxInAllSixComponents)
{
    OctreeSector s;
    EXPECT_FALSE(s.isPlaced());
    EXPECT_EQ(s.lowestCell.x, INT_MAX);
    EXPECT_EQ(s.highestCell.z, INT_MAX);
    // One component that differs from INT_MAX is enough for the sector to count as placed.
    s.lowestCell.x = 0;
    EXPECT_TRUE(s.isPlaced());
}

TEST(OctreeSector, BoxGivesCellRange)
{
    bbox3d box;
    box.min.set(-0.5f, 0.5f, -512.0f);
    box.max.set(512.0f, 511.9f, 0.0f);
    OctreeSector s = OctreeSector::fromBox(box);
    // Lower corner: -0.5 gives -1, 0.5 gives 0 and -512 gives -2. Upper corner: 512 already
    // belongs to cell 1, 511.9 is still in cell 0 and 0 is in cell 0.
    EXPECT_TRUE(s.equals(cells(-1, 0, -2, 1, 0, 0)));
}

TEST(SceneOctree, FirstPlacementMakesCubicRootFromLargestExtent)
{
    Octree* root = nullptr;
    Item item;
    ASSERT_TRUE(Octree::place(root, &item, cells(0, 0, 0, 2, 1, 0)));
    // The extents are 3, 2 and 1 cells. The largest becomes the size on every axis, counted from
    // the lowest cell, so y and z are stretched to 0..2 as well.
    expectRange(root, 0, 0, 0, 2, 2, 2);
    EXPECT_EQ(root->size, 3);
    EXPECT_EQ(item.octreeNode, root);
    EXPECT_EQ(root->box.min.x, 0.0f);
    // Highest cell 2 ends at 2 * 512 + 512 = 1536, and the centre lies halfway at 768.
    EXPECT_EQ(root->box.max.y, 1536.0f);
    EXPECT_EQ(root->box.center.z, 768.0f);
    Octree::remove(root, &item);
}

TEST(SceneOctree, RangesGoDownToTheChildThatHoldsThemOrStayWhenStraddling)
{
    Octree* root = nullptr;
    Item big, corner, straddle;
    ASSERT_TRUE(Octree::place(root, &big, cells(0, 0, 0, 3, 3, 3)));
    ASSERT_EQ(root->size, 4);
    // Upper x, lower y, upper z: child 1 + 4, then its own child of size 1.
    ASSERT_TRUE(Octree::place(root, &corner, cells(3, 0, 3, 3, 0, 3)));
    ASSERT_NE(root->children[5], nullptr);
    // The root 0..3 splits into 0..1 and 2..3 on each axis. Cell (3, 0, 3) takes the upper half on
    // x and z and the lower one on y, which gives 2..3, 0..1, 2..3.
    expectRange(root->children[5], 2, 0, 2, 3, 1, 3);
    EXPECT_EQ(root->children[5]->size, 2);
    EXPECT_EQ(corner.octreeNode->size, 1);
    expectRange(corner.octreeNode, 3, 0, 3, 3, 0, 3);
    EXPECT_EQ(corner.octreeNode->parent, root->children[5]);
    // Cells 1..2 straddle the middle (1 | 2) on x: stays in the root.
    ASSERT_TRUE(Octree::place(root, &straddle, cells(1, 0, 0, 2, 0, 0)));
    EXPECT_EQ(straddle.octreeNode, root);
    EXPECT_EQ(big.octreeNode, root);

    Octree::remove(root, &corner);
    // Removing the item empties its node of size 1, and deleting that node leaves children[5]
    // without items or children, so pruning has to climb more than one level.
    EXPECT_EQ(root->children[5], nullptr) << "the emptied branch is pruned";
    Octree::remove(root, &big);
    Octree::remove(root, &straddle);
    EXPECT_EQ(root, nullptr);
}

TEST(SceneOctree, NodeOfSizeOneNeverGetsChildren)
{
    Octree* root = nullptr;
    Item items[4];
    for (Item& item : items)
        ASSERT_TRUE(Octree::place(root, &item, cells(5, -3, 7, 5, -3, 7)));
    // A single cell cannot be halved, so items with the same cell share one list however many
    // there are.
    EXPECT_EQ(root->size, 1);
    EXPECT_FALSE(root->hasChildren());
    EXPECT_EQ(*root->items.getCountRef(), 4);
    for (Item& item : items)
        Octree::remove(root, &item);
    EXPECT_EQ(root, nullptr);
}

TEST(SceneOctree, MovingBelowRootGrowsItTowardNegativeWithOldRootAsUpperChild)
{
    Octree* root = nullptr;
    Item stays, moves;
    ASSERT_TRUE(Octree::place(root, &stays, cells(0, 0, 0, 0, 0, 0)));
    // The second item shares the first root. Because the other one stays there, the old root is
    // not pruned when this one moves away, and oldRoot remains a valid pointer.
    ASSERT_TRUE(Octree::place(root, &moves, cells(0, 0, 0, 0, 0, 0)));
    Octree* oldRoot = root;
    ASSERT_TRUE(Octree::place(root, &moves, cells(-1, 0, 0, -1, 0, 0)));
    ASSERT_NE(root, oldRoot);
    EXPECT_EQ(root->size, 2);
    // The size doubles from 1 to 2. Only x has to grow downward, to -1..0; y and z grow upward to
    // 0..1. The old root is then the upper half on x and the lower half on y and z, which is child
    // 1.
    expectRange(root, -1, 0, 0, 0, 1, 1);
    EXPECT_EQ(root->children[1], oldRoot);
    EXPECT_EQ(oldRoot->parent, root);
    EXPECT_EQ(oldRoot->link, &root->children[1]);
    EXPECT_EQ(stays.octreeNode, oldRoot);
    expectRange(moves.octreeNode, -1, 0, 0, -1, 0, 0);
    EXPECT_EQ(moves.octreeNode, root->children[0]);
    EXPECT_EQ(*oldRoot->items.getCountRef(), 1) << "the moved item left its old node";

    // Moving back up again keeps a single root and prunes the emptied negative cell.
    ASSERT_TRUE(Octree::place(root, &moves, cells(0, 0, 0, 0, 0, 0)));
    EXPECT_EQ(moves.octreeNode, oldRoot);
    EXPECT_EQ(root->children[0], nullptr);

    Octree::remove(root, &stays);
    Octree::remove(root, &moves);
    EXPECT_EQ(root, nullptr);
}

TEST(SceneOctree, GrowsOnEveryAxisThatSticksOut)
{
    Octree* root = nullptr;
    Item a, b;
    ASSERT_TRUE(Octree::place(root, &a, cells(0, 0, 0, 0, 0, 0)));
    // Above on x, below on y and z: the grown roots end up covering the range.
    ASSERT_TRUE(Octree::place(root, &b, cells(6, -5, -9, 6, -5, -9)));
    std::set<const Item*> seen;
    a.cells = cells(0, 0, 0, 0, 0, 0);
    b.cells = cells(6, -5, -9, 6, -5, -9);
    checkInvariants(root, nullptr, seen);
    EXPECT_EQ(seen.size(), 2u);
    // From z = -9 to 0 there are ten cells, so a root of 8 is too small and the next doubling, 16,
    // is the first that fits.
    EXPECT_EQ(root->size, 16);
    Octree::remove(root, &a);
    Octree::remove(root, &b);
    EXPECT_EQ(root, nullptr);
}

TEST(SceneOctree, RemovingTheOnlyItemDeletesEveryNode)
{
    Octree* root = nullptr;
    Item big, small;
    ASSERT_TRUE(Octree::place(root, &big, cells(0, 0, 0, 7, 7, 7)));
    ASSERT_TRUE(Octree::place(root, &small, cells(7, 7, 7, 7, 7, 7)));
    // The chain for cell (7, 7, 7) has nodes of size 8, 4, 2 and 1.
    EXPECT_EQ(countNodes(root), 4);
    // The root loses its last own item here but must stay, since its child branch still holds the
    // small one. Removing that one then deletes the whole chain up to the root and sets the
    // caller's pointer to null.
    Octree::remove(root, &big);
    Octree::remove(root, &small);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(small.octreeNode, nullptr);
    EXPECT_EQ(small.octreeElement, nullptr);
    // Removing an item that is not placed, from an empty tree, must do nothing; the WalkScene
    // destructor relies on this after a test has emptied the tree.
    Octree::remove(root, &small);
    EXPECT_EQ(root, nullptr);
}

TEST(SceneOctree, DeletingTheTreeUnhooksItemsItDoesNotOwn)
{
    Octree* root = nullptr;
    Item a, b;
    ASSERT_TRUE(Octree::place(root, &a, cells(0, 0, 0, 3, 3, 3)));
    ASSERT_TRUE(Octree::place(root, &b, cells(3, 3, 3, 3, 3, 3)));
    delete root;
    EXPECT_EQ(a.octreeNode, nullptr);
    EXPECT_EQ(b.octreeNode, nullptr);
    EXPECT_EQ(b.octreeElement, nullptr);
}

namespace {

struct WalkScene {
    std::vector<Item> items;
    Octree* root = nullptr;

    WalkScene(int n, unsigned seed)
    {
        // All items are created before the first is placed: the tree stores their addresses, and a
        // later resize could move them and leave those pointers dangling.
        items.resize(static_cast<size_t>(n));
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> position(-6000.0f, 6000.0f);
        std::uniform_real_distribution<float> extent(1.0f, 700.0f);
        for (Item& item : items)
            moveTo(item, position(random), position(random), position(random), extent(random));
    }
    ~WalkScene()
    {
        for (Item& item : items)
            Octree::remove(root, &item);
    }

    // Works for a first placement and for a move alike, since placing takes the item out of its
    // old node. box and cells are updated together, because the checks compare the tree with both.
    void moveTo(Item& item, float x, float y, float z, float e)
    {
        item.box.min.set(x, y, z);
        item.box.max.set(x + e, y + e * 0.5f, z + e);
        item.cells = OctreeSector::fromBox(item.box);
        ASSERT_TRUE(Octree::place(root, &item, item.cells));
    }
};

ViewFrustrum frustumLookingFrom(const vec3d& position, float yaw, float pitch)
{
    const vec3d forward(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
    // With yaw and pitch 0, forward is +z, right is +x and their cross product gives up as +y.
    // right is a unit vector perpendicular to forward at every angle, so up needs no normalizing.
    vec3d right(std::cos(yaw), 0.0f, -std::sin(yaw));
    vec3d up;
    vec3d::cross(up, forward, right);
    matrix3d world, view, projection, viewProjection;
    world.setAxes(right, up, forward, position);
    // The camera's axes and position form its world matrix; the inverse takes world points into
    // view space, and the projection is applied after it.
    view.setInverseOf(world);
    projection.setPerspective(60.0f, 0.75f, 1.0f, 5000.0f);
    viewProjection.multiply(view, projection);
    ViewFrustrum frustum;
    ViewFrustrum::extractFromMatrix(viewProjection, frustum);
    return frustum;
}

} // namespace

TEST(SceneOctree, FrustumWalkVisitsExactlyTheItemsOfNodesNotOutside)
{
    WalkScene scene(600, 7);
    std::set<const Item*> seen;
    checkInvariants(scene.root, nullptr, seen);
    ASSERT_EQ(seen.size(), scene.items.size());

    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-4000.0f, 4000.0f);
    std::uniform_real_distribution<float> angle(-3.14f, 3.14f);
    int visitedTotal = 0;
    for (int view = 0; view < 40; ++view) {
        const ViewFrustrum frustum =
            frustumLookingFrom(vec3d(position(random), position(random), position(random)), angle(random),
                               angle(random) * 0.4f);
        std::vector<const Item*> visited;
        auto visit = [&](const Item* item) { visited.push_back(item); };
        Octree::drawVisible(scene.root, false, frustum, visit);
        const std::set<const Item*> visitedSet(visited.begin(), visited.end());
        EXPECT_EQ(visitedSet.size(), visited.size()) << "an item was visited twice";
        visitedTotal += static_cast<int>(visited.size());
        for (const Item& item : scene.items) {
            const bool nodeNotOutside = ViewFrustrum::testBox(item.octreeNode->box, frustum) != Relation::Outside;
            // The walk decides by node, so an item outside the frustum is still visited if its
            // node's box is not outside. Equality also requires that no node is missed because an
            // ancestor was taken for outside.
            EXPECT_EQ(visitedSet.count(&item) == 1, nodeNotOutside);
            if (ViewFrustrum::testBox(item.box, frustum) != Relation::Outside) {
                EXPECT_EQ(visitedSet.count(&item), 1u) << "a visible item was skipped";
            }
        }
    }
    EXPECT_GT(visitedTotal, 0);
    // 40 views of 600 items would make 24000 visits if nothing were skipped.
    EXPECT_LT(visitedTotal, 40 * static_cast<int>(scene.items.size())) << "the walk pruned nothing";
}

TEST(SceneOctree, RandomMovesKeepTheTreeConsistentAndEmptyAtTheEnd)
{
    WalkScene scene(300, 3);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(-9000.0f, 9000.0f);
    std::uniform_real_distribution<float> extent(1.0f, 1500.0f);
    std::uniform_int_distribution<size_t> pick(0, scene.items.size() - 1);
    for (int step = 0; step < 2000; ++step) {
        Item& item = scene.items[pick(random)];
        // Every seventh step places an item that was just removed, the other steps move it
        // straight from its old node. Positions reach beyond the 6000 used at the start, so the
        // root may have to grow on the way.
        if (step % 7 == 0) {
            Octree::remove(scene.root, &item);
            ASSERT_EQ(item.octreeNode, nullptr);
        }
        scene.moveTo(item, position(random), position(random), position(random), extent(random));
    }
    std::set<const Item*> seen;
    checkInvariants(scene.root, nullptr, seen);
    EXPECT_EQ(seen.size(), scene.items.size());
    // The tree is emptied here so that the null root can be checked; the destructor then removes
    // the same items again without effect.
    for (Item& item : scene.items)
        Octree::remove(scene.root, &item);
    EXPECT_EQ(scene.root, nullptr);
}
