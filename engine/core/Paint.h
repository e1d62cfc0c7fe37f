// A growable drawing canvas of 32-bit colours: alpha compositing with growth, fills, a flood
// fill, circles, a soft ring and cropping.
#pragma once

#include "core/Surface.h"

struct intvec2d;
struct vec2d;

class Paint : public surface2d<Color>
{
public:
    // A canvas of width x height, every pixel transparent black.
    Paint(int width, int height);

    // Every pixel becomes colour.
    void fill(const Color& colour);

    // Composites source at offset (source alpha over the canvas). When the source reaches
    // outside the canvas, the canvas first grows to the union of both rectangles: new pixels
    // are fillColour and the old ones move by minus the union's top-left corner. A canvas
    // that cannot grow is left as it was.
    Paint& blit(const intvec2d& offset, const surface2d<Color>& source, const Color& fillColour);

    // Fills the area connected to (x, y) through its four neighbours. Mode 0 (boundary):
    // stops at pixels of borderColour and at pixels already fillColour. Mode 1
    // (replacement): fills the pixels of borderColour. Other modes fill nothing.
    void floodFill(int x, int y, const Color& fillColour, const Color& borderColour, int mode);

    // Resizes the canvas to (2 x radius + 1) square, fills it with background and draws the
    // circle outline of radius around (x + radius, y + radius) in colour. Nothing for a
    // negative radius.
    void circle(int x, int y, int radius, const Color& colour, const Color& background);

    // Resizes the canvas to (2 x k + 59) square, k = the integer part of halfWidth, and draws a
    // ring of radius 30 around centre + (k + 29) with a solid core of halfWidth - 1 and soft
    // one-pixel edges, insideColour within it and outsideColour around it. Nothing when
    // halfWidth is not above 0.
    void ring(const vec2d& centre, float halfWidth, const Color& ringColour, const Color& insideColour,
              const Color& outsideColour);

    // Copies the rectangle [left, right) x [top, bottom), limited to the canvas, into out,
    // which frees its storage and takes the copy. out is unchanged when the rectangle is empty.
    surface2d<Color>& crop(surface2d<Color>& out, int left, int top, int right, int bottom);
};
