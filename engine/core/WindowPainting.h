// Software painting of in-scene control faces: drawing operations on Paint surfaces (compositing,
// lines, rings, blur) and the recipes that paint button faces, small frames, crosses, close-button
// faces, dialog corners and arrows from them.
#pragma once

#include "core/Paint.h"
#include "core/Vector.h"

namespace WindowPainting {

// Sizes a surface to width x height and fills it with colour; nothing for a size below 1.
void reset(Paint& target, int width, int height, const Color& colour);

// Puts source onto target at position. The target first grows to the union of its rectangle
// (an empty target counts as 0 x 0 at the origin) and the placed source, new pixels in grow,
// old ones moved by minus the union's top-left corner. A source pixel whose alpha A lies in
// low..high is blended when keyed (colour S*A + T*(255-A), alpha A*A + T.a*(255-A), both / 255),
// every other source pixel is copied.
void composite(Paint& target, const surface2d<Color>& source, const intvec2d& position, bool keyed, int low,
               int high, const Color& grow);
// Multiplies each channel of target by source / 255 where source placed at position overlaps.
void modulate(Paint& target, const surface2d<Color>& source, const intvec2d& position);
// Alpha 255 for every pixel whose red, green and blue equal colour's.
void keyAlpha(Paint& target, const Color& colour);

// The target becomes (|x1-x0|+1) x (|y1-y0|+1) pixels of background with a Bresenham line in
// colour; points off the surface are left out.
void line(Paint& target, int x0, int y0, int x1, int y1, const Color& colour, const Color& background);
// As line, with the pixels beside a slanted line blended by a 16-bit error accumulator.
void antialiasedLine(Paint& target, const Color& colour, int x0, int y0, int x1, int y1, const Color& background);
void drawLine(Paint& target, const intvec2d& from, const intvec2d& to, bool antialiased, const Color& colour,
              const Color& background);
// The closed outline p0 -> p1 -> p2 -> p3 -> p0, each edge composited at its bounding box.
void quadOutline(Paint& target, const intvec2d points[4], const Color& colour, const Color& background);
// The edges of a width x height rectangle centred on (width/2, height/2), rotated by degrees.
void rotatedRectOutline(Paint& target, float degrees, bool antialiased, const Color& colour,
                        const Color& background, int width, int height);
// A rotated rectangle with a rim, filled from its centre.
void rotatedRect(Paint& target, int width, int height, float degrees, bool antialiased, const Color& background,
                 const Color& rim, const Color& fillColour);

// An antialiased disc edge of radius r and width d: the target becomes (2 trunc(d) + 2r - 1)
// pixels square around r + trunc(d) - 1 + offset. Nothing for a negative radius or d below 1.
void ring(Paint& target, int radius, float width, const Color& ringColour, const Color& inside,
          const Color& outside, const intvec2d& offset);
// passes weighted blurs of radius over the rectangle (bounds included; -1 is the surface's
// edge). Weight 1 - distance / sqrt(2 r^2); a channel is trunc(factor x mean), limited to 0..255.
void blur(Paint& target, int passes, int radius, float factor, int left, int top, int right, int bottom);
// Opaque colour with red, green and blue times 1.1, truncated and limited to 255.
Color brighten(const Color& colour);
// Opaque colour with red, green and blue halved.
Color darken(const Color& colour);

// Rounded face of W x H (raised to 2b) with corner radius b, a two-pixel rim in outline and
// highlight at (ox + c - i, oy + c - i) and a soft fill inset by i and blurred by c.
void paintButtonFace(Paint& target, int width, int height, int radius, int inset, int blurRadius,
                     const Color& outline, const Color& highlight, const Color& fillColour, int ox, int oy);
// A bevelled W x H frame on a power-of-two surface; outside the frame the outside colour.
void paintSmallFrame(Paint& target, int width, int height, const Color& outline, const Color& highlight,
                     const Color& face, const Color& outside);
// An X of two 2-pixel strokes, corner to corner of (w + 1) x (h + 1) pixels.
void paintCross(Paint& target, int width, int height, const Color& colour, const Color& background);
// A small frame with a glowing cross in its middle.
void paintCloseFace(Paint& target, const intvec2d& faceSize, const intvec2d& crossSize, const Color& glow,
                    const Color& cross, const Color& crossBackground, const Color& frameOutline,
                    const Color& frameHighlight, const Color& face);
// The rounded upper left corner of radius R at the top right of a power-of-two surface.
void paintDialogCorner(Paint& target, int radius, const Color& base, const Color& dark, const Color& light);
// An arrow pointing left, b wide and a high, tip at (0, a/2).
void paintArrow(Paint& target, int width, int height, const Color& outline, const Color& fillColour);

} // namespace WindowPainting
