// Growable 3-D polygon for projection and clipping, and the triangle fan of a convex polygon.
#pragma once

#include "core/DynArray.h"
#include "core/Vector.h"

#include <cstdint>

struct matrix3d;
struct plane3d;
class polygon2d;

class polygon3d {
public:
    // The point array holds capacity only; count says how many points form the polygon.
    DynArray<vec3d> points;
    int count;

    polygon3d() : points(64), count(0) {}
    virtual ~polygon3d() {}
    polygon3d(const polygon3d&) = delete;
    polygon3d& operator=(const polygon3d&) = delete;

    // Adds p after the last point; false when the array could not grow.
    bool append(const vec3d& p);
    // Point i = (outline x, 0, outline y) transformed by M; count = the outline's count (fewer when
    // the array could not grow).
    void setFromOutline(const polygon2d& outline, const matrix3d& m);
    // Keeps the part of the points first..count-1 that lies behind the plane or on it (tolerance
    // 0.001); the points before first stay. The kept range starts with the crossing or the second
    // point of the range. A first outside 0..count changes nothing.
    void clipByPlane(const plane3d& plane, int first);
    // Draws indexCount / 3 triangles of the points (bare 12-byte positions) with 16-bit indices
    // on the engine's device; nothing for fewer than 3 points, without a device or when an
    // index reaches past the points. Defined with the device code (render/PolygonDraw.cpp).
    void drawIndexed(const uint16_t* indices, int indexCount) const;
};

// Appends the n - 2 triangles (base, base + i, base + i + 1) of a convex polygon of n vertices
// starting at vertex base, writing at position, which advances by one per index. Nothing for n < 3;
// stops early when the index array cannot grow.
void buildFan(int& position, DynArray<uint16_t>& indices, int n, int base);
