// Integer rectangles and the list of free rectangles with which texture atlases track unused space.
#pragma once

#include "core/SCList.h"

struct IntRect {
    // Minimum corner (x1, y1) and maximum corner (x2, y2).
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    IntRect() {}
    IntRect(int ax1, int ay1, int ax2, int ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}

    // Minimum (x, y), maximum (x + width, y + height).
    IntRect& fromPositionSize(int x, int y, int width, int height);
    // No area: x1 = x2 or y1 = y2.
    bool isEmpty() const { return x1 == x2 || y1 == y2; }
};

// Owns its records.
class RectList : public SCList<IntRect> {
public:
    // A heap copy of rect after the tail; null when out of memory.
    Node* append(const IntRect& rect);
    // Cuts the rectangle r out of the list in four passes (at r.y1, r.y2, r.x1, r.x2). Exact for
    // non-overlapping free rectangles and an r placed at the top-left corner of one of them; other
    // entries are only cut into bands.
    void subtract(const IntRect& r);
    // Frees every record and node.
    void destroy() { clear(true); }
};
