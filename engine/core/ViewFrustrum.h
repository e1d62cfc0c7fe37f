// View frustum: up to 64 planes with inward normals; planes[0] near, planes[1] far, then the side
// planes in cyclic order around the view axis.
#pragma once

#include "core/Plane.h"

struct bbox3d;
struct matrix3d;
struct OrientedBox;
class polygon3d;

class ViewFrustrum {
public:
    static const int maxPlanes = 64;

    plane3d planes[maxPlanes];
    // Planes in use: 6 for every frustum the engine builds, or 0. Fewer than 3 is empty.
    int count;

    ViewFrustrum() : count(0) {}
    ViewFrustrum& assign(const ViewFrustrum& other) { *this = other; return *this; }

    // Near, far, left, top, right, bottom of a view-projection matrix (world space), or of a
    // projection alone (view space); normalised, count 6.
    static void extractFromMatrix(const matrix3d& m, ViewFrustrum& out);
    // Inside, Outside or Crossing; touching a plane counts as Crossing, an empty frustum gives Outside.
    static Relation testOBB(const OrientedBox& box, const ViewFrustrum& frustum);
    static Relation testBox(const bbox3d& box, const ViewFrustrum& frustum);
    // Every plane moved by M (which must not scale: normals are not normalised again).
    static void transform(const matrix3d& m, ViewFrustrum& frustum);
    // True when some side plane is parallel to the view axis (an orthographic frustum).
    static bool isParallel(const ViewFrustrum& frustum);
    // Widens a parallel frustum so that its far rectangle has the ratio height / width. Nothing
    // changes when the far corners cannot be found.
    static void fitToAspect(ViewFrustrum& frustum, float ratio);
    // m11 = 1 / width, m22 = 1 / height of the far rectangle and the anchor point in the translation
    // row of m (passed as an identity); choice picks which pair of side-plane corners anchors a
    // perspective frustum. m is left unchanged when a corner cannot be found.
    static void getViewRectangle(const ViewFrustrum& frustum, matrix3d& m, int choice);
    // Puts the view matrix's translation at the frustum's anchor point (returned in point); size,
    // when given, receives (width, height, 1).
    static void fitViewToOutline(vec3d& point, matrix3d& view, vec3d* size, const ViewFrustrum& frustum, int choice);
    // Target = source with side planes 2..5 leaned on the points as seen from cameraPosition, along
    // -v, -u, v, u. Nothing happens for fewer than 3 points or an empty source.
    static void tightenToPoints(const vec3d& u, const vec3d& v, const ViewFrustrum& source, ViewFrustrum& target,
                                const vec3d* points, int n, const vec3d& cameraPosition);
    // Appends the points where the plane crosses the frustum's side edges (and, when fewer than 4,
    // its far edges); true when at least one point was appended.
    static bool intersectPlane(const ViewFrustrum& frustum, const plane3d& plane, polygon3d& polygon,
                               bool ignoreNearFar);
};
