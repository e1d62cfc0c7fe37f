// Free-rectangle list of texture atlases.
#include "core/RectList.h"

#include <new>

IntRect& IntRect::fromPositionSize(int x, int y, int width, int height)
{
    x1 = x;
    y1 = y;
    x2 = x + width;
    y2 = y + height;
    return *this;
}

RectList::Node* RectList::append(const IntRect& rect)
{
    // The list stores pointers, so the record needs its own heap copy; when no node could be made,
    // nothing else holds the copy and it is deleted here.
    IntRect* copy = new (std::nothrow) IntRect(rect);
    if (!copy)
        return nullptr;
    Node* node = SCList<IntRect>::append(copy);
    if (!node)
        delete copy;
    return node;
}

namespace {

void add(SCList<IntRect>& list, const IntRect& rect)
{
    IntRect* copy = new (std::nothrow) IntRect(rect);
    if (copy && !list.append(copy))
        delete copy;
}

void addCut(SCList<IntRect>& list, const IntRect& cut)
{
    if (!cut.isEmpty())
        add(list, cut);
}

}

// Cutting (0, 0)-(4, 3) out of a free (0, 0)-(10, 10): the first cut leaves it whole, the second
// keeps (0, 3)-(10, 10), the third leaves the band (0, 0)-(10, 3) whole, and the last keeps (4,
// 0)-(10, 3).
void RectList::subtract(const IntRect& r)
{
    SCList<IntRect> kept, lower, upper;

    // Cut at y = r.y1.
    for (Node* node = getHead(); node; node = node->next) {
        const IntRect& e = *node->element;
        // An entry that only touches the cut line is split too; one piece then has no height and
        // addCut drops it.
        if (r.y1 < e.y1 || e.y2 < r.y1) {
            add(kept, e);
        } else {
            addCut(kept, IntRect(e.x1, e.y1, e.x2, r.y1));
            addCut(lower, IntRect(e.x1, r.y1, e.x2, e.y2));
        }
    }
    // Safe only after the loop, whose e refers to the records freed here; kept and lower hold
    // copies.
    clear(true);

    // Cut at y = r.y2.
    for (Node* node = lower.getHead(); node; node = node->next) {
        const IntRect& e = *node->element;
        if (r.y2 < e.y1 || e.y2 < r.y2) {
            add(kept, e);
        } else {
            addCut(upper, IntRect(e.x1, e.y1, e.x2, r.y2));
            addCut(kept, IntRect(e.x1, r.y2, e.x2, e.y2));
        }
    }
    // Emptied because the next pass fills lower again, now with the parts right of r.x1.
    lower.clear(true);

    // Cut at x = r.x1.
    for (Node* node = upper.getHead(); node; node = node->next) {
        const IntRect& e = *node->element;
        if (r.x1 < e.x1 || e.x2 < r.x1) {
            add(kept, e);
        } else {
            addCut(kept, IntRect(e.x1, e.y1, r.x1, e.y2));
            addCut(lower, IntRect(r.x1, e.y1, e.x2, e.y2));
        }
    }

    // Cut at x = r.x2; the strip between r.x1 and r.x2 is dropped.
    for (Node* node = lower.getHead(); node; node = node->next) {
        const IntRect& e = *node->element;
        if (r.x2 < e.x1 || e.x2 < r.x2)
            add(kept, e);
        else
            addCut(kept, IntRect(r.x2, e.y1, e.x2, e.y2));
    }

    for (Node* node = kept.getHead(); node; node = node->next)
        append(*node->element);
}
