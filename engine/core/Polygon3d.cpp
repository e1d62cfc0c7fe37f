// Polygon filling, clipping by a plane and fan triangulation.
#include "core/Polygon3d.h"

#include "core/Matrix.h"
#include "core/Plane.h"
#include "core/Polygon2d.h"

bool polygon3d::append(const vec3d& p)
{
    // count moves only after the slot is written, so a failed growth leaves the polygon as it was.
    vec3d* slot = points.at(count);
    if (!slot)
        return false;
    *slot = p;
    ++count;
    return true;
}

void polygon3d::setFromOutline(const polygon2d& outline, const matrix3d& m)
{
    count = 0;
    const vec2d* source = outline.points.getData();
    for (int i = 0; i < outline.count; ++i) {
        if (!append(vec3d(source[i].x, 0.0f, source[i].y)))
            break;
        points.at(i)->transformBy(m);
    }
}

void polygon3d::clipByPlane(const plane3d& plane, int first)
{
    if (first < 0 || first > count)
        return;
    const int k = count - first;
    if (k <= 0) {
        count = first;
        return;
    }
    // The result goes to a separate array because one edge can add two points, which would
    // overwrite points of the range not yet read.
    const vec3d* range = points.getData() + first;
    // At most one crossing and one end point per edge.
    DynArray<vec3d> output(2 * k);
    if (!output.ensureSize(2 * k))
        return;
    vec3d* result = output.getData();
    int n = 0;
    for (int i = 0; i < k; ++i) {
        const vec3d& start = range[i];
        const vec3d& end = range[(i + 1) % k];
        Relation from = plane.classifyPoint(start, kPlaneTolerance);
        Relation to = plane.classifyPoint(end, kPlaneTolerance);
        vec3d crossing;
        // An end point on the plane is itself the crossing and is kept below, so computing one
        // here would duplicate it.
        if (from != to && from != Relation::OnPlane && to != Relation::OnPlane
            && vec3d::intersectSegmentPlane(crossing, start, end, plane))
            result[n++] = crossing;
        // Each edge adds only its end; its start was the end of the edge before. With A and B
        // behind and C and D in front, the edges give B, crossing, nothing, crossing and A: four
        // points.
        if (to != Relation::InFront)
            result[n++] = end;
    }
    if (!points.ensureSize(first + n))
        return;
    // Fetched after ensureSize, since growing may move the points.
    vec3d* target = points.getData() + first;
    for (int i = 0; i < n; ++i)
        target[i] = result[i];
    count = first + n;
}

void buildFan(int& position, DynArray<uint16_t>& indices, int n, int base)
{
    // n = 4 and base = 10 give 10, 11, 12 and 10, 12, 13. Indices are stored in 16 bits, so base +
    // n - 1 must not exceed 65535.
    for (int i = 1; i + 1 < n; ++i) {
        const int triangle[3] = { base, base + i, base + i + 1 };
        for (int corner : triangle) {
            uint16_t* slot = indices.at(position);
            if (!slot)
                return;
            *slot = static_cast<uint16_t>(corner);
            ++position;
        }
    }
}
