// Octree of integer cells (512 world units unless the octree names another size) that sorts the
// items of one stored mesh in one scene by their entity's cell range, so passes skip whole
// regions outside the view frustum.
#pragma once

#include "core/BoundingBox.h"
#include "core/SCList.h"
#include "core/Vector.h"
#include "core/ViewFrustrum.h"

#include <climits>
#include <cmath>
#include <new>
#include <utility>

// Node data of an octree that needs none.
struct empty {
};

// An inclusive range of octree cells; INT_MAX in all six components marks "not placed".
struct OctreeSector {
    static constexpr int kCellSize = 512;
    static constexpr int kNotPlaced = INT_MAX;
    // Cells beyond this are clamped, so that growing a root can never overflow.
    static constexpr int kCellLimit = 1 << 24;

    intvec3d lowestCell;
    intvec3d highestCell;

    OctreeSector() { setNotPlaced(); }
    OctreeSector(const intvec3d& lowest, const intvec3d& highest) : lowestCell(lowest), highestCell(highest) {}

    void setNotPlaced()
    {
        lowestCell.set(kNotPlaced, kNotPlaced, kNotPlaced);
        highestCell.set(kNotPlaced, kNotPlaced, kNotPlaced);
    }
    bool isPlaced() const
    {
        return !(lowestCell.x == kNotPlaced && lowestCell.y == kNotPlaced && lowestCell.z == kNotPlaced
                 && highestCell.x == kNotPlaced && highestCell.y == kNotPlaced && highestCell.z == kNotPlaced);
    }
    bool equals(const OctreeSector& other) const
    {
        return lowestCell.x == other.lowestCell.x && lowestCell.y == other.lowestCell.y
               && lowestCell.z == other.lowestCell.z && highestCell.x == other.highestCell.x
               && highestCell.y == other.highestCell.y && highestCell.z == other.highestCell.z;
    }

    // c / cellSize truncated toward zero, minus 1 below zero (-512 is cell -2, -0.5 cell -1). NaN
    // gives cell 0; far coordinates are clamped to the cell limit.
    static int cellOf(float c, int cellSize = kCellSize)
    {
        if (!(c == c))
            return 0;
        const float limit = static_cast<float>(kCellLimit) * static_cast<float>(cellSize);
        if (c >= limit)
            return kCellLimit;
        if (c <= -limit)
            return -kCellLimit;
        int cell = static_cast<int>(c / static_cast<float>(cellSize));
        if (c < 0.0f)
            --cell;
        return cell;
    }
    // The cell range of a world box.
    static OctreeSector fromBox(const bbox3d& box, int cellSize = kCellSize)
    {
        OctreeSector s;
        s.lowestCell.set(cellOf(box.min.x, cellSize), cellOf(box.min.y, cellSize), cellOf(box.min.z, cellSize));
        s.highestCell.set(cellOf(box.max.x, cellSize), cellOf(box.max.y, cellSize), cellOf(box.max.z, cellSize));
        return s;
    }
};

// One node; the root node is the octree, of cells CellSize world units wide. T must have the
// members `SceneOctree<T, D, CellSize>* octreeNode` and `typename SCList<T>::Node* octreeElement`.
template<class T, class D = empty, int CellSize = OctreeSector::kCellSize>
class SceneOctree
{
public:
    typedef typename SCList<T>::Node Element;

    intvec3d lowestCell;
    intvec3d highestCell;
    SceneOctree* parent;
    // Child index = 1 (upper x) + 2 (upper y) + 4 (upper z).
    SceneOctree* children[8];
    bbox3d box;
    // Side in cells; -1 for a root not sized yet.
    int size;
    SCList<T> items;
    unsigned char ownsItems;
    // The parent's child pointer that holds this node; null for the root.
    SceneOctree** link;
    D data;

    explicit SceneOctree(bool owns) : parent(nullptr), size(-1), ownsItems(owns ? 1 : 0), link(nullptr)
    {
        for (SceneOctree*& child : children)
            child = nullptr;
    }

    // Empties the item list (deleting the items when owned, else unhooking them) and deletes the
    // subtree.
    ~SceneOctree()
    {
        if (!ownsItems) {
            for (Element* e = items.getHead(); e; e = e->next) {
                e->element->octreeNode = nullptr;
                e->element->octreeElement = nullptr;
            }
        }
        items.clear(ownsItems != 0);
        for (SceneOctree*& child : children) {
            delete child;
            child = nullptr;
        }
    }
    SceneOctree(const SceneOctree&) = delete;
    SceneOctree& operator=(const SceneOctree&) = delete;

    void setRange(const intvec3d& lowest, const intvec3d& highest)
    {
        lowestCell = lowest;
        highestCell = highest;
        const float cell = static_cast<float>(CellSize);
        box.min.set(static_cast<float>(lowest.x) * cell, static_cast<float>(lowest.y) * cell,
                    static_cast<float>(lowest.z) * cell);
        box.max.set(static_cast<float>(highest.x) * cell + cell, static_cast<float>(highest.y) * cell + cell,
                    static_cast<float>(highest.z) * cell + cell);
        box.updateCenter();
        box.updateRadius();
    }

    bool hasChildren() const
    {
        for (SceneOctree* child : children)
            if (child)
                return true;
        return false;
    }

    // Places the item by its cells, or moves it after they changed. The root is created when there
    // is none; an emptied old node is pruned. False only when out of memory (the item then stays
    // where it was, or unplaced).
    static bool place(SceneOctree*& root, T* item, const OctreeSector& cells, bool ownsItems = false)
    {
        OctreeSector range = ordered(cells);
        SceneOctree* oldNode = item->octreeNode;
        Element* oldElement = item->octreeElement;
        if (oldNode) {
            if (!insert(oldNode, range, root, item))
                return false;
            if (item->octreeNode != oldNode) {
                oldElement->unlink();
                prune(oldNode, root);
            }
            return true;
        }
        if (!root) {
            root = new (std::nothrow) SceneOctree(ownsItems);
            if (!root)
                return false;
        }
        if (insert(root, range, root, item))
            return true;
        prune(root, root);
        return false;
    }

    // Takes the item out of its node and prunes emptied nodes; nothing for an unplaced item.
    static void remove(SceneOctree*& root, T* item)
    {
        SceneOctree* node = item->octreeNode;
        if (!node)
            return;
        item->octreeElement->unlink();
        item->octreeNode = nullptr;
        item->octreeElement = nullptr;
        prune(node, root);
    }

    // Inserts from node q, going down into children, up into parents and growing the root as the
    // range needs. False when a node or list element cannot be allocated.
    static bool insert(SceneOctree* q, const OctreeSector& cells, SceneOctree*& root, T* item)
    {
        const intvec3d& lo = cells.lowestCell;
        const intvec3d& hi = cells.highestCell;
        for (;;) {
            intvec3d childLo, childHi;
            const int f = fit(q, lo, hi, &childLo, &childHi);
            if (q->size == -1) {
                int side = hi.x - lo.x;
                if (hi.y - lo.y > side)
                    side = hi.y - lo.y;
                if (hi.z - lo.z > side)
                    side = hi.z - lo.z;
                intvec3d top;
                top.set(lo.x + side, lo.y + side, lo.z + side);
                q->setRange(lo, top);
                q->size = side + 1;
                return addItem(q, item);
            }
            if (f == -1)
                return addItem(q, item);
            if (f >= 0) {
                SceneOctree* child = q->children[f];
                if (!child) {
                    child = new (std::nothrow) SceneOctree(q->ownsItems != 0);
                    if (!child)
                        return false;
                    child->setRange(childLo, childHi);
                    child->size = childHi.x - childLo.x + 1;
                    child->parent = q;
                    child->link = &q->children[f];
                    q->children[f] = child;
                }
                q = child;
                continue;
            }
            if (q->parent) {
                q = q->parent;
                continue;
            }
            SceneOctree* grown = grow(q, lo);
            if (!grown)
                return false;
            root = grown;
            q = grown;
        }
    }

    // -2 when the range is not inside the node, -1 when it stays in the node, else the index of
    // the child that holds it (its range in childLo..childHi when given).
    static int fit(const SceneOctree* node, const intvec3d& lo, const intvec3d& hi, intvec3d* childLo,
                   intvec3d* childHi)
    {
        const intvec3d& nl = node->lowestCell;
        const intvec3d& nh = node->highestCell;
        if (lo.x < nl.x || lo.y < nl.y || lo.z < nl.z || hi.x > nh.x || hi.y > nh.y || hi.z > nh.z)
            return -2;
        if (node->size == 1)
            return -1;
        int index = 0;
        intvec3d cl, ch;
        if (!fitAxis(nl.x, nh.x, lo.x, hi.x, 1, index, cl.x, ch.x) || !fitAxis(nl.y, nh.y, lo.y, hi.y, 2, index, cl.y, ch.y)
            || !fitAxis(nl.z, nh.z, lo.z, hi.z, 4, index, cl.z, ch.z))
            return -1;
        if (childLo)
            *childLo = cl;
        if (childHi)
            *childHi = ch;
        return index;
    }

    // Deletes empty childless nodes from node upwards; the root's deletion clears root.
    static void prune(SceneOctree* node, SceneOctree*& root)
    {
        while (node && !node->items.getHead() && !node->hasChildren()) {
            SceneOctree* parent = node->parent;
            if (node->link)
                *node->link = nullptr;
            if (node == root)
                root = nullptr;
            delete node;
            node = parent;
        }
    }

    // Depth first: nodes outside the frustum are skipped with their subtree, nodes inside are not
    // tested further; visit(item) runs for every item of the other nodes in list order.
    template<class Visit>
    static void drawVisible(const SceneOctree* node, bool inside, const ViewFrustrum& frustum, Visit& visit)
    {
        if (!node)
            return;
        if (!inside) {
            const Relation r = ViewFrustrum::testBox(node->box, frustum);
            if (r == Relation::Outside)
                return;
            if (r == Relation::Inside)
                inside = true;
        }
        for (const Element* e = node->items.getHead(); e; e = e->next)
            visit(e->element);
        for (const SceneOctree* child : node->children)
            if (child)
                drawVisible(child, inside, frustum, visit);
    }

private:
    // Lowest and highest swapped per axis where a caller gave them reversed.
    static OctreeSector ordered(const OctreeSector& cells)
    {
        OctreeSector s = cells;
        if (s.lowestCell.x > s.highestCell.x)
            std::swap(s.lowestCell.x, s.highestCell.x);
        if (s.lowestCell.y > s.highestCell.y)
            std::swap(s.lowestCell.y, s.highestCell.y);
        if (s.lowestCell.z > s.highestCell.z)
            std::swap(s.lowestCell.z, s.highestCell.z);
        return s;
    }

    static bool fitAxis(int nodeLo, int nodeHi, int lo, int hi, int bit, int& index, int& childLo, int& childHi)
    {
        const int mid = (nodeLo + nodeHi) >> 1;
        if (mid < lo) {
            childLo = mid + 1;
            childHi = nodeHi;
            index += bit;
            return true;
        }
        if (mid < hi)
            return false;
        childLo = nodeLo;
        childHi = mid;
        return true;
    }

    static bool addItem(SceneOctree* q, T* item)
    {
        if (item->octreeNode == q)
            return true;
        Element* e = q->items.append(item);
        if (!e)
            return false;
        item->octreeNode = q;
        item->octreeElement = e;
        return true;
    }

    // A parent twice q's size that extends q towards the side where lo sticks out.
    static SceneOctree* grow(SceneOctree* q, const intvec3d& lo)
    {
        SceneOctree* p = new (std::nothrow) SceneOctree(q->ownsItems != 0);
        if (!p)
            return nullptr;
        const int s = q->size;
        intvec3d pl = q->lowestCell, ph = q->highestCell;
        int index = 0;
        growAxis(lo.x, q->lowestCell.x, s, pl.x, ph.x, 1, index);
        growAxis(lo.y, q->lowestCell.y, s, pl.y, ph.y, 2, index);
        growAxis(lo.z, q->lowestCell.z, s, pl.z, ph.z, 4, index);
        p->setRange(pl, ph);
        p->size = 2 * s;
        p->children[index] = q;
        q->parent = p;
        q->link = &p->children[index];
        return p;
    }

    static void growAxis(int lo, int qLo, int s, int& pl, int& ph, int bit, int& index)
    {
        if (lo < qLo) {
            pl -= s;
            index += bit;
        } else {
            ph += s;
        }
    }
};
