// Convex hull of a 2-D point set (QuickHull).
#include "core/Polygon2d.h"

namespace {

enum Side { Inner = 0, Outer = 1, OnLine = 2 };

float edgeValue(const vec2d& p, const vec2d& a, const vec2d& b)
{
    return (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x);
}

Side side(const vec2d& p, const vec2d& a, const vec2d& b)
{
    float c = edgeValue(p, a, b);
    return c > 0.0f ? Inner : c < 0.0f ? Outer : OnLine;
}

bool samePoint(const vec2d& a, const vec2d& b)
{
    return a.x == b.x && a.y == b.y;
}

struct HullBuilder {
    vec2d* result;
    int resultCount;

    // Appends the hull points strictly between a and b, taken from the m points at p (all on the
    // outer side of a..b); reorders them in place.
    void step(const vec2d& a, const vec2d& b, vec2d* p, int m)
    {
        if (m == 0)
            return;
        int far = 0;
        float lowest = edgeValue(p[0], a, b);
        for (int i = 1; i < m; ++i) {
            float c = edgeValue(p[i], a, b);
            if (c < lowest) {
                lowest = c;
                far = i;
            }
        }
        const vec2d f = p[far];
        int firstEnd = 0;
        for (int i = 0; i < m; ++i) {
            if (side(p[i], a, f) == Outer) {
                vec2d t = p[i]; p[i] = p[firstEnd]; p[firstEnd] = t;
                ++firstEnd;
            }
        }
        int secondEnd = firstEnd;
        for (int i = firstEnd; i < m; ++i) {
            if (side(p[i], f, b) == Outer) {
                vec2d t = p[i]; p[i] = p[secondEnd]; p[secondEnd] = t;
                ++secondEnd;
            }
        }
        step(a, f, p, firstEnd);
        result[resultCount++] = f;
        step(f, b, p + firstEnd, secondEnd - firstEnd);
    }
};

}

void polygon2d::convexHull()
{
    const int n = count;
    if (n <= 3 || n > points.getCount())
        return;
    vec2d* pts = points.getData();

    // Extremes, the first of equal points winning: top, right, bottom, left.
    vec2d e[4] = { pts[0], pts[0], pts[0], pts[0] };
    for (int i = 1; i < n; ++i) {
        if (pts[i].y > e[0].y) e[0] = pts[i];
        if (pts[i].x > e[1].x) e[1] = pts[i];
        if (pts[i].y < e[2].y) e[2] = pts[i];
        if (pts[i].x < e[3].x) e[3] = pts[i];
    }

    // Points on one line have no inside: their hull is the two end points. (The extremes of such a
    // set repeat, and walking them would list end points twice and inner points as corners.)
    int other = 1;
    while (other < n && samePoint(pts[other], pts[0]))
        ++other;
    if (other == n) {
        count = 0;
        return;
    }
    bool collinear = true;
    for (int i = 1; i < n && collinear; ++i)
        collinear = side(pts[i], pts[0], pts[other]) == OnLine;
    if (collinear) {
        // From the top end to the bottom end; a horizontal line from its right end to its left end.
        bool horizontal = e[0].y == e[2].y;
        vec2d first = horizontal ? e[1] : e[0], last = horizontal ? e[3] : e[2];
        pts[0] = first;
        pts[1] = last;
        count = 2;
        return;
    }

    DynArray<vec2d> work(n), hull(2 * n);
    if (!work.ensureSize(n) || !hull.ensureSize(2 * n))
        return;
    HullBuilder builder{ hull.getData(), 0 };
    for (int k = 0; k < 4; ++k) {
        const vec2d& from = e[k];
        const vec2d& to = e[(k + 1) % 4];
        if (samePoint(from, to))
            continue;
        vec2d* outer = work.getData();
        int m = 0;
        for (int i = 0; i < n; ++i) {
            if (side(pts[i], from, to) == Outer)
                outer[m++] = pts[i];
        }
        builder.result[builder.resultCount++] = from;
        builder.step(from, to, outer, m);
    }
    for (int i = 0; i < builder.resultCount; ++i)
        pts[i] = builder.result[i];
    count = builder.resultCount;
}
