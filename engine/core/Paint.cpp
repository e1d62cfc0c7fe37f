// Drawing canvas: compositing with growth, fills, flood fill, circle, ring and crop.
#include "core/Paint.h"

#include "core/DynArray.h"
#include "core/Vector.h"

#include <math.h>

// Draws on and resizes a canvas stored by columns, so pixels are addressed as columns[x][y] and
// the inner loops run down y. blit and crop build a separate surface and hand it over with
// takeOver once it is filled, which keeps the old pixels when an allocation fails. circle and ring
// instead reallocate the canvas itself and check its size before drawing. Null columns mean an
// empty canvas: fill, floodFill and crop do nothing then, while blit can grow one from nothing.
TRACE_FILE(L"core/Paint.cpp");

Paint::Paint(int width, int height) : surface2d<Color>(width, height) {}

void Paint::fill(const Color& colour)
{
    if (!columns)
        return;
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++)
            columns[x][y] = colour;
}

Paint& Paint::blit(const intvec2d& offset, const surface2d<Color>& source, const Color& fillColour)
{
    TRACE_HERE();
    // A canvas cannot be its own source, since growing would replace the storage being read.
    if (!source.isValid() || !source.columns || &source == this)
        return *this;
    // An empty canvas counts as 0 x 0 at the origin.
    const int oldWidth = columns ? width : 0, oldHeight = columns ? height : 0;
    // The union of both rectangles, in 64 bits because offset plus size can exceed an int. A 50 x
    // 50 source at (-10, 80) on a 100 x 100 canvas gives left -10, right 100, top 0, bottom 130: a
    // 110 x 130 canvas with the old pixels moved 10 to the right.
    const long long left = offset.x < 0 ? offset.x : 0;
    const long long top = offset.y < 0 ? offset.y : 0;
    const long long right = static_cast<long long>(offset.x) + source.width > oldWidth
                                ? static_cast<long long>(offset.x) + source.width : oldWidth;
    const long long bottom = static_cast<long long>(offset.y) + source.height > oldHeight
                                 ? static_cast<long long>(offset.y) + source.height : oldHeight;
    const long long unionWidth = right - left, unionHeight = bottom - top;

    if (unionWidth > oldWidth || unionHeight > oldHeight) {
        if (unionWidth > 0x7fffffff || unionHeight > 0x7fffffff)
            return *this;
        surface2d<Color> grown(static_cast<int>(unionWidth), static_cast<int>(unionHeight));
        if (!grown.columns)
            return *this;
        for (int x = 0; x < grown.width; x++)
            for (int y = 0; y < grown.height; y++)
                grown.columns[x][y] = fillColour;
        const int shiftX = static_cast<int>(-left), shiftY = static_cast<int>(-top);
        for (int x = 0; x < oldWidth; x++)
            for (int y = 0; y < oldHeight; y++)
                grown.columns[x + shiftX][y + shiftY] = columns[x][y];
        takeOver(grown);
    }

    // The source's corner in the canvas as it is now, (0, 80) in the example above. Without growth
    // left and top are 0, because a negative offset always enlarges the union.
    const int atX = static_cast<int>(offset.x - left), atY = static_cast<int>(offset.y - top);
    for (int x = 0; x < source.width; x++) {
        const Color* from = source.columns[x];
        Color* to = columns[atX + x] + atY;
        for (int y = 0; y < source.height; y++) {
            // Integer weighting by source alpha: 200 at alpha 128 over 100 gives (200 * 128 + 100
            // * 127) / 255 = 150. Alpha 255 copies the colour exactly and alpha 0 leaves the
            // canvas pixel as it was.
            const int a = from[y].a;
            Color& d = to[y];
            d.b = static_cast<uint8_t>((from[y].b * a + d.b * (255 - a)) / 255);
            d.g = static_cast<uint8_t>((from[y].g * a + d.g * (255 - a)) / 255);
            d.r = static_cast<uint8_t>((from[y].r * a + d.r * (255 - a)) / 255);
            d.a = static_cast<uint8_t>((a * a + d.a * (255 - a)) / 255);
        }
    }
    return *this;
}

// Keeps pending pixels on a heap stack instead of recursing, so a large area cannot exhaust the
// call stack.
void Paint::floodFill(int x, int y, const Color& fillColour, const Color& borderColour, int mode)
{
    TRACE_HERE();
    if (!columns || (mode != 0 && mode != 1))
        return;
    // With equal colours a filled pixel would still match borderColour, and neighbours would push
    // each other forever.
    if (mode == 1 && fillColour == borderColour)
        return;
    DynArray<intvec2d> stack(1024);
    int top = 0;
    intvec2d* first = stack.at(top);
    if (!first)
        return;
    first->x = x;
    first->y = y;
    top = 1;
    while (top > 0) {
        // Taken by value because the first push below reuses this slot.
        const intvec2d p = *stack.at(--top);
        // Neighbours are pushed unchecked, so positions off the canvas, including a bad start
        // point, are dropped here.
        if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height)
            continue;
        Color& pixel = columns[p.x][p.y];
        // A pixel can be stacked several times. Once filled it fails this test in both modes,
        // which is what ends the loop.
        if (mode == 0 ? (pixel == borderColour || pixel == fillColour) : pixel != borderColour)
            continue;
        pixel = fillColour;
        const intvec2d next[4] = {intvec2d(p.x, p.y + 1), intvec2d(p.x, p.y - 1), intvec2d(p.x + 1, p.y),
                                  intvec2d(p.x - 1, p.y)};
        for (const intvec2d& n : next) {
            intvec2d* slot = stack.at(top);
            if (!slot)
                return;  // out of memory: the fill stops where it is
            *slot = n;
            top++;
        }
    }
}

void Paint::circle(int x, int y, int radius, const Color& colour, const Color& background)
{
    TRACE_HERE();
    // The upper limit keeps 2 * radius + 1 within an int: 2 * 0x3fffffff + 1 = 0x7fffffff.
    if (radius < 0 || radius > 0x3fffffff)
        return;
    allocate(2 * radius + 1, 2 * radius + 1);
    // The size is compared too, so drawing goes ahead only if the canvas really has the new
    // dimensions.
    if (!columns || width != 2 * radius + 1 || height != 2 * radius + 1)
        return;
    fill(background);
    const long long cx = static_cast<long long>(x) + radius, cy = static_cast<long long>(y) + radius;
    // Points off the canvas (a centre moved by x, y) are left out.
    auto plot = [&](long long px, long long py) {
        if (px >= 0 && py >= 0 && px < width && py < height)
            columns[px][py] = colour;
    };
    // The four axis points are plotted apart because the loop's first plot is already at px = 1.
    // For radius 0 they all fall on the centre and the loop does not run.
    plot(cx, cy + radius);
    plot(cx, cy - radius);
    plot(cx + radius, cy);
    plot(cx - radius, cy);
    int px = 0, py = radius;
    // Midpoint circle method; this start value equals 1 - radius. For radius 3 it is -2: the first
    // step plots (1, 3) and raises it to 1, the second lowers py and plots (2, 2), where the walk
    // ends. Each point is mirrored into the other octants.
    int decision = (5 - 4 * radius) >> 2;
    while (px < py) {
        // A negative value means the midpoint lies inside the circle, so py stays. Both updates
        // use px and py from before the step.
        if (decision < 0) {
            decision += 2 * px + 3;
        } else {
            decision += 2 * (px - py) + 5;
            py--;
        }
        px++;
        if (px > py)
            break;
        plot(cx + px, cy + py);
        plot(cx - px, cy + py);
        plot(cx + px, cy - py);
        plot(cx - px, cy - py);
        // On the diagonal the swapped points below would be the same pixels again.
        if (px == py)
            break;
        plot(cx + py, cy + px);
        plot(cx - py, cy + px);
        plot(cx + py, cy - px);
        plot(cx - py, cy - px);
    }
}

void Paint::ring(const vec2d& centre, float halfWidth, const Color& ringColour, const Color& insideColour,
                 const Color& outsideColour)
{
    TRACE_HERE();
    // Written as a negated comparison so that NaN is refused as well.
    if (!(halfWidth > 0.0f) || halfWidth > 0x3fffffff)
        return;
    const int k = static_cast<int>(halfWidth);
    // Leaves k + 29 pixels on each side of the middle one: halfWidth 5 gives a size of 69 with the
    // middle at 34, where a centre of (0, 0) puts the ring.
    const int size = 2 * k + 59;
    allocate(size, size);
    if (!columns || width != size || height != size)
        return;
    const float cx = centre.x + (k - 1 + 30), cy = centre.y + (k - 1 + 30);
    // Squared limits settle pixels clearly outside or inside without a square root.
    const float outer = (halfWidth + 30.0f) * (halfWidth + 30.0f);
    const float inner = (30.0f - halfWidth) * (30.0f - halfWidth);
    auto mix = [](int ringPart, int other, int w) { return static_cast<uint8_t>((ringPart * w + other * (255 - w)) / 255); };
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++) {
            const float dx = x - cx, dy = y - cy;
            const float q = dx * dx + dy * dy;
            Color& pixel = columns[x][y];
            if (q > outer) {
                pixel = outsideColour;
                continue;
            }
            if (q < inner) {
                pixel = insideColour;
                continue;
            }
            // Signed distance from the ring's centre line, negative towards the inside. Within the
            // core it becomes 0, which gives the full ring colour; beyond it only the part past
            // the core counts.
            float r = sqrtf(q) - 30.0f;
            const float core = halfWidth - 1.0f;
            if (r > core)
                r -= core;
            else if (r < -core)
                r += core;
            else
                r = 0.0f;
            // Keeps the weight below from going negative, which would wrap when mix narrows to a
            // byte.
            if (r > halfWidth)
                r = halfWidth;
            if (r < -halfWidth)
                r = -halfWidth;
            const int w = static_cast<int>((halfWidth - fabsf(r)) * 255.0f / halfWidth);
            // The sign of r tells which side the pixel fades towards.
            const Color& other = r < 0.0f ? insideColour : outsideColour;
            pixel.b = mix(ringColour.b, other.b, w);
            pixel.g = mix(ringColour.g, other.g, w);
            pixel.r = mix(ringColour.r, other.r, w);
            pixel.a = mix(ringColour.a, other.a, w);
        }
}

surface2d<Color>& Paint::crop(surface2d<Color>& out, int left, int top, int right, int bottom)
{
    TRACE_HERE();
    if (!columns)
        return out;
    auto limit = [](int value, int high) { return value < 0 ? 0 : (value > high ? high : value); };
    // right and bottom are exclusive, so they may equal the canvas size. On a 100-wide canvas,
    // left -5 and right 20 become 0 and 20.
    left = limit(left, width);
    right = limit(right, width);
    top = limit(top, height);
    bottom = limit(bottom, height);
    // Also catches reversed edges, where right lies before left.
    if (right - left <= 0 || bottom - top <= 0)
        return out;
    // The copy is complete before out gives up its storage, so out may be this canvas itself.
    surface2d<Color> copy(right - left, bottom - top);
    if (!copy.columns)
        return out;
    for (int x = 0; x < copy.width; x++)
        for (int y = 0; y < copy.height; y++)
            copy.columns[x][y] = columns[left + x][top + y];
    out.takeOver(copy);
    return out;
}
