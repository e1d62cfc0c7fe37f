// Small drawings on the current target: alpha border, spheres, screen crosses, and the screen
// rectangle a sphere covers. The screen quad is D3D::Device::drawScreenQuad.
#pragma once

#include "core/Color.h"

struct bbox2d;
struct bsphere3d;
struct matrix3d;
struct vec3d;

namespace D3D {

// Writes alpha into the one-pixel border of the current target (colour untouched).
void fillBorderAlpha(int width, int height, int alpha);
// A unit sphere set in the world by the matrix, solid (lit) or as wires, in one colour.
void drawSphere(const matrix3d& matrix, bool solid, Color colour);
// A screen-space cross of two lines through (x, y), cut to whole pixels.
void drawCross(float x, float y, Color colour, float halfLength);
// The rectangle of screen fractions (0..1, y down) that the sphere covers: its four corners
// (corners, or when null the square around the sphere facing the current view's eye) projected
// by viewProjection; out gets min, max and the centre.
void sphereScreenRect(const vec3d* corners, const matrix3d& viewProjection, const bsphere3d& sphere, bbox2d& out);

} // namespace D3D
