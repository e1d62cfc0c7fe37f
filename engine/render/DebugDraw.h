// Debug drawings in one colour on the process-wide device: box edges and solids, segments,
// arrows, axis crosses, 2-D rectangles and frustum edges. Each leaves the stage-0 states as
// listed beside it; the view's fog is off only while a box is drawn.
#pragma once

#include "core/Color.h"

struct bbox2d;
struct bbox3d;
struct LineSegment;
struct OrientedBox;
struct vec3d;
class ViewFrustrum;

namespace D3D {

// The 12 edges of the box. Blending on while drawing when the colour is not opaque; afterwards
// stage 0 modulates texture colour, selects texture alpha, blending off.
void drawEdges(const OrientedBox& box, Color colour);
// The same for an axis-aligned box, with lighting off while drawing.
void drawEdges(const bbox3d& box, Color colour);
// The six faces lit with the default material, the colour through the texture factor.
void drawSolid(const OrientedBox& box, Color colour);
void drawSolid(const bbox3d& box, Color colour);
// One line from start to end.
void draw(const LineSegment& segment, Color colour);
// A shaft from start to start + length x direction and a four-line head; nothing for a zero
// direction. Sets the world transform to the identity.
void drawArrow(const vec3d& direction, const vec3d& start, float length, Color colour);
// Three lines through the point along x, y and z from -size to +size.
void drawAxisCross(const vec3d& point, Color colour, float size);
// A pixel rectangle at depth z: filled when fill is set, outlined when outline is set.
void drawRectangle2d(const bbox2d& box, bool fill, Color outlineColour, Color fillColour, bool outline, float z);
// The edges of the frustum between its near and far plane.
void draw(const ViewFrustrum& frustum, Color colour);

} // namespace D3D
