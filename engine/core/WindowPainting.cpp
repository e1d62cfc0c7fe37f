// Painting operations and face recipes on Paint surfaces.
#include "core/WindowPainting.h"

#include <algorithm>
#include <memory>
#include <new>
#include <math.h>
#include <stdlib.h>

// Draws lines, rings, outlines and blurs on pixel surfaces and combines them into button, frame,
// cross, corner and arrow pictures. Pixels are addressed as columns[x][y] with 8-bit channels.
// Line and ring drawing resize and refill their target, so the recipes paint each piece on a
// scratch surface and lay it onto the picture with composite, which enlarges the picture when a
// piece sticks out. Order matters: outlines are closed before a flood fill starts, and soft or
// blurred layers come last so that they blend with what lies beneath.
TRACE_FILE(L"core/WindowPainting.cpp");

namespace WindowPainting {

namespace {

bool hasPixels(const surface2d<Color>& s)
{
    return s.columns && s.width > 0 && s.height > 0;
}

Color withAlpha(const Color& colour, int alpha)
{
    Color c = colour;
    c.a = static_cast<uint8_t>(alpha);
    return c;
}

const Color kClear;

// A line of length pixels along one axis over background, composited at position.
void putLine(Paint& target, int x, int y, int length, bool vertical, const Color& colour, const Color& grow,
             const Color& background = kClear)
{
    // Recipes pass lengths such as w - 2 * b, which reach 0 when the rounded corners take up the
    // whole side; such a line is simply skipped.
    if (length <= 0)
        return;
    Paint work(1, 1);
    if (vertical)
        line(work, 0, 0, 0, length - 1, colour, background);
    else
        line(work, 0, 0, length - 1, 0, colour, background);
    composite(target, work, intvec2d(x, y), true, 0, 255, grow);
}

// Columns x0..x1-1 and rows y0..y1-1 of source, composited at position.
void putCrop(Paint& target, Paint& source, int x0, int y0, int x1, int y1, const intvec2d& position)
{
    Paint piece(1, 1);
    // Emptied beforehand so that the hasPixels test after the crop does not see the initial 1 by 1
    // pixel.
    piece.freeData();
    source.crop(piece, x0, y0, x1, y1);
    if (hasPixels(piece))
        composite(target, piece, position, true, 0, 255, kClear);
}

} // namespace

void reset(Paint& target, int width, int height, const Color& colour)
{
    // A size below 1 leaves the target exactly as it was, old pixels included.
    if (width < 1 || height < 1)
        return;
    target.allocate(width, height);
    target.fill(colour);
}

// Enlarges the target to cover both pictures, then writes the source at its place in the enlarged
// surface. With keyed set, source pixels whose alpha lies in low..high are blended by that alpha;
// the others replace the target pixel, alpha included.
void composite(Paint& target, const surface2d<Color>& source, const intvec2d& position, bool keyed, int low,
               int high, const Color& grow)
{
    TRACE_HERE();
    // A surface cannot be laid onto itself, because enlarging the target would replace the pixels
    // being read.
    if (!hasPixels(source) || &source == &target)
        return;
    const int oldWidth = hasPixels(target) ? target.width : 0, oldHeight = hasPixels(target) ? target.height : 0;
    // The union is computed in 64 bits so that position plus size cannot overflow. A 4 by 4 source
    // at (-2, 8) on a 10 by 10 target gives left -2, top 0, right 10 and bottom 12, hence a 12 by
    // 12 surface.
    const long long left = position.x < 0 ? position.x : 0;
    const long long top = position.y < 0 ? position.y : 0;
    const long long right = std::max<long long>(static_cast<long long>(position.x) + source.width, oldWidth);
    const long long bottom = std::max<long long>(static_cast<long long>(position.y) + source.height, oldHeight);
    if (left != 0 || top != 0 || right != oldWidth || bottom != oldHeight) {
        // Too large a union, or a failed allocation below, returns before the target is touched.
        if (right - left > 0x7fff || bottom - top > 0x7fff)
            return;
        surface2d<Color> grown(static_cast<int>(right - left), static_cast<int>(bottom - top));
        if (!grown.columns)
            return;
        for (int x = 0; x < grown.width; x++)
            for (int y = 0; y < grown.height; y++)
                grown.columns[x][y] = grow;
        for (int x = 0; x < oldWidth; x++)
            for (int y = 0; y < oldHeight; y++)
                grown.columns[x - left][y - top] = target.columns[x][y];
        target.takeOver(grown);
    }
    const int atX = static_cast<int>(position.x - left), atY = static_cast<int>(position.y - top);
    for (int x = 0; x < source.width; x++)
        for (int y = 0; y < source.height; y++) {
            const Color& s = source.columns[x][y];
            Color& t = target.columns[atX + x][atY + y];
            const int a = s.a;
            // Alpha 0 leaves the target pixel as it is and 255 replaces it. The alpha channel is
            // blended like a colour, so a source alpha of 128 over 255 gives (16384 + 32385) / 255
            // = 191, less than opaque.
            if (keyed && a >= low && a <= high) {
                t.b = static_cast<uint8_t>((s.b * a + t.b * (255 - a)) / 255);
                t.g = static_cast<uint8_t>((s.g * a + t.g * (255 - a)) / 255);
                t.r = static_cast<uint8_t>((s.r * a + t.r * (255 - a)) / 255);
                t.a = static_cast<uint8_t>((a * a + t.a * (255 - a)) / 255);
            } else {
                t = s;
            }
        }
}

void modulate(Paint& target, const surface2d<Color>& source, const intvec2d& position)
{
    if (!hasPixels(source) || !hasPixels(target))
        return;
    for (int x = 0; x < source.width; x++)
        for (int y = 0; y < source.height; y++) {
            // Unlike composite, this never enlarges the target: source pixels falling outside are
            // skipped. The 64-bit sum keeps a large position from wrapping around.
            const long long tx = static_cast<long long>(position.x) + x, ty = static_cast<long long>(position.y) + y;
            if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height)
                continue;
            const Color& s = source.columns[x][y];
            Color& t = target.columns[tx][ty];
            // 255 is the neutral factor and 0 clears a channel; 128 times 128 gives 64.
            t.a = static_cast<uint8_t>(t.a * s.a / 255);
            t.r = static_cast<uint8_t>(t.r * s.r / 255);
            t.g = static_cast<uint8_t>(t.g * s.g / 255);
            t.b = static_cast<uint8_t>(t.b * s.b / 255);
        }
}

void keyAlpha(Paint& target, const Color& colour)
{
    if (!hasPixels(target))
        return;
    for (int x = 0; x < target.width; x++)
        for (int y = 0; y < target.height; y++) {
            Color& p = target.columns[x][y];
            // Alpha is not compared, so a fully transparent pixel with the same red, green and
            // blue becomes opaque too. paintCross fills its strokes this way.
            if (p.r == colour.r && p.g == colour.g && p.b == colour.b)
                p.a = 255;
        }
}

// Sizes the target to the line's box filled with the background and orders the ends from top
// to bottom; false when there is nothing to draw.
static bool startLine(Paint& target, int& x0, int& y0, int& x1, int& y1, const Color& background)
{
    // A difference of 0x7ffe makes a side of 0x7fff, the largest size that composite also accepts.
    if (abs(x1 - x0) > 0x7ffe || abs(y1 - y0) > 0x7ffe)
        return false;
    reset(target, abs(x1 - x0) + 1, abs(y1 - y0) + 1, background);
    if (!hasPixels(target))
        return false;
    // Both ends are swapped together, which keeps the line the same while making dy non-negative
    // for the stepping loops.
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return true;
}

void line(Paint& target, int x0, int y0, int x1, int y1, const Color& colour, const Color& background)
{
    if (!startLine(target, x0, y0, x1, y1, background))
        return;
    // The surface is only as large as the line's box and the coordinates are not shifted, so a
    // line whose box does not start at (0, 0) is clipped.
    auto plot = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < target.width && y < target.height)
            target.columns[x][y] = colour;
    };
    const int dx = abs(x1 - x0), dy = y1 - y0, sx = x1 < x0 ? -1 : 1;
    int x = x0, y = y0;
    // Integer stepping along the longer axis; error tells when the other axis must advance. From
    // (0, 0) to (4, 2) it plots (0, 0), (1, 0), (2, 1), (3, 1) and (4, 2).
    if (dx >= dy) {
        int error = 2 * dy - dx;
        for (int i = 0; i <= dx; i++) {
            plot(x, y);
            if (error > 0) {
                y++;
                error -= 2 * dx;
            }
            error += 2 * dy;
            x += sx;
        }
    } else {
        int error = 2 * dx - dy;
        for (int i = 0; i <= dy; i++) {
            plot(x, y);
            if (error > 0) {
                x += sx;
                error -= 2 * dy;
            }
            error += 2 * dx;
            y++;
        }
    }
    plot(x1, y1);
}

void antialiasedLine(Paint& target, const Color& colour, int x0, int y0, int x1, int y1, const Color& background)
{
    // Straight and single-point lines need no smoothing, and sending them away here keeps dx and
    // dy at least 1 for the divisions below.
    if (x0 == x1 || y0 == y1) {
        line(target, x0, y0, x1, y1, colour, background);
        return;
    }
    if (!startLine(target, x0, y0, x1, y1, background))
        return;
    // The weight is the background's share: 0 gives the line colour and 255 the background.
    // Shifting by 8 divides by 256, so a full 255 comes out as 254.
    auto mixed = [&](int x, int y, int weight) {
        if (x < 0 || y < 0 || x >= target.width || y >= target.height)
            return;
        Color& p = target.columns[x][y];
        p.b = static_cast<uint8_t>((colour.b * (255 - weight) + background.b * weight) >> 8);
        p.g = static_cast<uint8_t>((colour.g * (255 - weight) + background.g * weight) >> 8);
        p.r = static_cast<uint8_t>((colour.r * (255 - weight) + background.r * weight) >> 8);
        p.a = static_cast<uint8_t>((colour.a * (255 - weight) + background.a * weight) >> 8);
    };
    // The ends are indexed directly, so the line's box must start at (0, 0); callers shift their
    // points to meet this.
    target.columns[x0][y0] = colour;
    target.columns[x1][y1] = colour;
    const int dx = abs(x1 - x0), dy = y1 - y0, sx = x1 < x0 ? -1 : 1;
    unsigned accumulator = 0;
    int x = x0, y = y0;
    if (dy > dx) {
        // The step is the sideways movement per row in 1/65536 pixel. For dx = 2 and dy = 4 it is
        // 32768: the first row has weight 128 and splits between two columns, the second wraps to
        // 0 and moves one column on.
        const unsigned step = static_cast<unsigned>((static_cast<long long>(dx) << 16) / dy);
        for (int i = 1; i < dy; i++) {
            accumulator += step;
            if (accumulator > 0xffff) {
                accumulator &= 0xffff;
                x += sx;
            }
            y++;
            const int weight = static_cast<int>(accumulator >> 8);
            // The two neighbouring pixels get complementary weights, so together they carry about
            // one pixel of line colour.
            mixed(x, y, weight);
            mixed(x + sx, y, 255 - weight);
        }
    } else {
        // The same scheme with the axes exchanged, also used when dx equals dy; the step is then
        // 65536 and each column moves one whole row.
        const unsigned step = static_cast<unsigned>((static_cast<long long>(dy) << 16) / dx);
        for (int i = 1; i < dx; i++) {
            accumulator += step;
            if (accumulator > 0xffff) {
                accumulator &= 0xffff;
                y++;
            }
            x += sx;
            const int weight = static_cast<int>(accumulator >> 8);
            mixed(x, y, weight);
            mixed(x, y + 1, 255 - weight);
        }
    }
}

void drawLine(Paint& target, const intvec2d& from, const intvec2d& to, bool antialiased, const Color& colour,
              const Color& background)
{
    if (antialiased)
        antialiasedLine(target, colour, from.x, from.y, to.x, to.y, background);
    else
        line(target, from.x, from.y, to.x, to.y, colour, background);
}

namespace {

void edgesOutline(Paint& target, const intvec2d* points, bool antialiased, const Color& colour,
                  const Color& background)
{
    // Each edge is shifted to the origin of its own box, drawn on a scratch surface and laid back
    // at the box corner. A background with alpha 0 keeps earlier edges visible; an opaque one
    // would cover them wherever the boxes overlap.
    for (int i = 0; i < 4; i++) {
        const intvec2d& p = points[i];
        const intvec2d& q = points[(i + 1) % 4];
        const intvec2d corner(std::min(p.x, q.x), std::min(p.y, q.y));
        Paint work(1, 1);
        drawLine(work, intvec2d(p.x - corner.x, p.y - corner.y), intvec2d(q.x - corner.x, q.y - corner.y),
                 antialiased, colour, background);
        composite(target, work, corner, true, 0, 255, background);
    }
}

} // namespace

void quadOutline(Paint& target, const intvec2d points[4], const Color& colour, const Color& background)
{
    edgesOutline(target, points, false, colour, background);
}

void rotatedRectOutline(Paint& target, float degrees, bool antialiased, const Color& colour,
                        const Color& background, int width, int height)
{
    const float angle = degrees * 0.017453292f;
    const float c = cosf(angle), s = sinf(angle);
    const int cx = width / 2, cy = height / 2;
    const float hx = width / 2.0f, hy = height / 2.0f;
    // Corners are relative to the centre, so the rotation turns the rectangle about its middle.
    const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    intvec2d points[4];
    for (int i = 0; i < 4; i++)
        points[i] = intvec2d(cx + static_cast<int>(corners[i][0] * c - corners[i][1] * s),
                             cy + static_cast<int>(corners[i][0] * s + corners[i][1] * c));
    edgesOutline(target, points, antialiased, colour, background);
}

void rotatedRect(Paint& target, int width, int height, float degrees, bool antialiased, const Color& background,
                 const Color& rim, const Color& fillColour)
{
    if (!antialiased) {
        rotatedRectOutline(target, degrees, false, rim, background, width, height);
        target.floodFill(width / 2, height / 2, fillColour, rim, 0);
        return;
    }
    // The body is first outlined and filled in the fill colour alone. The smooth rim follows
    // afterwards, so its partly transparent pixels blend with the finished body and do not take
    // part in the fill.
    rotatedRectOutline(target, degrees, false, fillColour, background, width, height);
    target.floodFill(width / 2, height / 2, fillColour, fillColour, 0);
    rotatedRectOutline(target, degrees, true, rim, Color::ColorARGB(0, 255, 255, 255), width, height);
}

void ring(Paint& target, int radius, float width, const Color& ringColour, const Color& inside,
          const Color& outside, const intvec2d& offset)
{
    TRACE_HERE();
    // The negated comparison also rejects a NaN width, which width < 1.0f would let through.
    if (radius < 0 || !(width >= 1.0f) || radius > 0x3fff || width > 0x3fff)
        return;
    const int k = static_cast<int>(width);
    // The side is odd, so the circle has a centre pixel: radius 3 and width 1 give 7 pixels with
    // the centre at 3. The offset moves the circle without changing the surface size.
    reset(target, 2 * k + 2 * radius - 1, 2 * k + 2 * radius - 1, outside);
    if (!hasPixels(target))
        return;
    const float cx = static_cast<float>(radius + k - 1 + offset.x), cy = static_cast<float>(radius + k - 1 + offset.y);
    const float r = static_cast<float>(radius);
    // Comparing squared distances settles the pixels clearly outside or inside without a square
    // root.
    const float outer = (r + width) * (r + width), inner = (r - width) * (r - width);
    auto mix = [](int other, int ringPart, int d) { return static_cast<uint8_t>((other * (255 - d) + ringPart * d) / 255); };
    for (int x = 0; x < target.width; x++)
        for (int y = 0; y < target.height; y++) {
            const float dx = x - cx, dy = y - cy;
            const float t = dx * dx + dy * dy;
            Color& p = target.columns[x][y];
            if (t > outer) {
                p = outside;
                continue;
            }
            if (t < inner) {
                p = inside;
                continue;
            }
            // Signed distance from the circle's line, negative towards the centre. The first width
            // - 1 pixels on either side count as 0 and so get the full ring colour.
            float e = sqrtf(t) - r;
            const float core = width - 1.0f;
            if (fabsf(e) < core)
                e = 0.0f;
            else if (e > 0.0f)
                e -= core;
            else
                e += core;
            e = e > width ? width : (e < -width ? -width : e);
            // The ring's share of the mix. For width 1, a pixel half a unit outside the circle has
            // e = 0.5 and d = 127, about half ring and half outside colour.
            const int d = static_cast<int>((width - fabsf(e)) * 255.0f / width);
            // The sign picks the neighbouring area to fade into, so the inner and outer edges
            // blend with different colours.
            const Color& other = e < 0.0f ? inside : outside;
            p.b = mix(other.b, ringColour.b, d);
            p.g = mix(other.g, ringColour.g, d);
            p.r = mix(other.r, ringColour.r, d);
            p.a = mix(other.a, ringColour.a, d);
        }
}

// Replaces each pixel of the rectangle by factor times a weighted mean of its surroundings, once
// per pass. The rectangle limits what is written; pixels around it are still read.
void blur(Paint& target, int passes, int radius, float factor, int left, int top, int right, int bottom)
{
    TRACE_HERE();
    if (!hasPixels(target) || radius < 0 || radius > 64)
        return;
    // -1 means the full extent on that side; other values are clamped to the surface, and a
    // rectangle left empty does nothing.
    left = left == -1 ? 0 : left;
    top = top == -1 ? 0 : top;
    right = right == -1 ? target.width - 1 : right;
    bottom = bottom == -1 ? target.height - 1 : bottom;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, target.width - 1);
    bottom = std::min(bottom, target.height - 1);
    if (right < left || bottom < top)
        return;
    const int side = 2 * radius + 1;
    std::unique_ptr<double[]> weights(new (std::nothrow) double[side * side]);
    if (!weights)
        return;
    // The reach is the distance from the kernel's centre to its corner, so weights fall from 1 to
    // 0 there. Radius 1 gives 1 in the centre, about 0.293 beside it and 0 at the corners. Radius
    // 0 has no reach and uses the single weight 1.
    const double reach = sqrt(2.0 * radius * radius);
    for (int i = 0; i < side; i++)
        for (int j = 0; j < side; j++) {
            const double dx = i - radius, dy = j - radius;
            weights[i * side + j] = reach > 0.0 ? 1.0 - sqrt(dx * dx + dy * dy) / reach : 1.0;
        }
    // The weighted mean of equal channels is that channel exactly; the slack keeps rounding
    // errors of the sums from truncating it one lower on every pass.
    auto limit = [](double v) {
        v += 1e-6;
        return static_cast<uint8_t>(v <= 0.0 ? 0 : (v >= 255.0 ? 255 : static_cast<int>(v)));
    };
    for (int pass = 0; pass < passes; pass++) {
        // Each pass reads from a copy, otherwise pixels already blurred would feed into their
        // neighbours and smear in scan direction.
        Paint source(1, 1);
        target.crop(source, 0, 0, target.width, target.height);
        if (!hasPixels(source))
            return;
        for (int x = left; x <= right; x++)
            for (int y = top; y <= bottom; y++) {
                double sum[4] = {0, 0, 0, 0}, total = 0.0;
                for (int i = 0; i < side; i++) {
                    // Positions past the border reuse the nearest border pixel, so edges are not
                    // mixed with an invented colour.
                    const int nx = std::min(std::max(x + i - radius, 0), target.width - 1);
                    for (int j = 0; j < side; j++) {
                        const int ny = std::min(std::max(y + j - radius, 0), target.height - 1);
                        const double w = weights[i * side + j];
                        const Color& n = source.columns[nx][ny];
                        sum[0] += w * n.b;
                        sum[1] += w * n.g;
                        sum[2] += w * n.r;
                        sum[3] += w * n.a;
                        total += w;
                    }
                }
                Color& p = target.columns[x][y];
                // The factor applies to all four channels after averaging: a mean of 200 becomes
                // 140 with 0.7 and is capped at 255 with 1.6. Alpha is thus strengthened or
                // weakened as well.
                p.b = limit(factor * sum[0] / total);
                p.g = limit(factor * sum[1] / total);
                p.r = limit(factor * sum[2] / total);
                p.a = limit(factor * sum[3] / total);
            }
    }
}

Color brighten(const Color& colour)
{
    // The cap matters for bright channels: 240 would become 264 and wrap around in 8 bits. The
    // result is opaque whatever the input alpha.
    auto up = [](int v) { return std::min(static_cast<int>(v * 1.1f), 255); };
    return Color::ColorARGB(255, up(colour.r), up(colour.g), up(colour.b));
}

Color darken(const Color& colour)
{
    return Color::ColorARGB(255, colour.r / 2, colour.g / 2, colour.b / 2);
}

// Paints an outline and highlight with rounded corners, then lays a separately blurred fill over
// it. The fill sits inset pixels inside the face and has blurRadius pixels of margin to fade into.
void paintButtonFace(Paint& target, int width, int height, int radius, int inset, int blurRadius,
                     const Color& outline, const Color& highlight, const Color& fillColour, int ox, int oy)
{
    TRACE_HERE();
    const int b = radius, i = inset, c = blurRadius;
    // The face is widened to at least two corner radii so that opposite corners do not overlap.
    const int w = std::max(width, 2 * b), h = std::max(height, 2 * b);
    // Places the face so that the fill's margin fits around it. With c = 4 and i = 1, d is 3: the
    // face starts at ox + 3 and the fill at ox + 4, one pixel inside.
    const int d = c - i;
    const int fx = ox + d, fy = oy + d;
    // Transparent pixels keep the fill's red, green and blue, so averaging channels separately in
    // blur fades the alpha without tinting the edge.
    const Color clearFill = withAlpha(fillColour, 0);
    const Color white = Color::ColorARGB(255, 255, 255, 255);
    reset(target, nextPowerOfTwo(w + 2 * d + ox), nextPowerOfTwo(h + 2 * d + oy), clearFill);
    if (!hasPixels(target))
        return;

    // Straight edges stop b pixels short of each end, leaving room for the corner quarters pasted
    // below.
    putLine(target, fx + b, fy, w - 2 * b, false, outline, white);
    putLine(target, fx + b, fy + h - 1, w - 2 * b, false, outline, white);
    putLine(target, fx, fy + b, h - 2 * b, true, outline, white);
    putLine(target, fx + w - 1, fy + b, h - 2 * b, true, outline, white);
    putLine(target, fx + b, fy + 1, w - 2 * b, false, highlight, white);
    putLine(target, fx + b, fy + h - 2, w - 2 * b, false, highlight, white);
    putLine(target, fx + 1, fy + b, h - 2 * b, true, highlight, white);
    putLine(target, fx + w - 2, fy + b, h - 2 * b, true, highlight, white);

    Paint corners(1, 1), hole(1, 1);
    ring(corners, b, 1.0f, outline, highlight, kClear, intvec2d(0, 0));
    // A smaller disc used as a mask to clear the middle of the corner ring, so that only its rim
    // is pasted. White outside leaves the rim unchanged.
    ring(hole, b - 2, 1.0f, kClear, kClear, white, intvec2d(0, 0));
    if (b >= 2)
        modulate(corners, hole, intvec2d(2, 2));
    // The ring is 2b + 1 pixels wide; its centre row and column are left out so that each quarter
    // is b by b. For b = 4 these are columns 0 to 3 and 5 to 8.
    putCrop(target, corners, 0, 0, b, b, intvec2d(fx, fy));
    putCrop(target, corners, b + 1, 0, 2 * b + 1, b, intvec2d(fx + w - b, fy));
    putCrop(target, corners, 0, b + 1, b, 2 * b + 1, intvec2d(fx, fy + h - b));
    putCrop(target, corners, b + 1, b + 1, 2 * b + 1, 2 * b + 1, intvec2d(fx + w - b, fy + h - b));

    Paint inner(1, 1);
    // This layer has no ox and oy in it; they are added when it is laid onto the target, so both
    // layers line up by the margin d.
    reset(inner, w + 2 * d, h + 2 * d, clearFill);
    if (!hasPixels(inner))
        return;
    putLine(inner, c + b - i, c, w - 2 * b, false, fillColour, clearFill);
    putLine(inner, c + b - i, c + h - 2 * i - 1, w - 2 * b, false, fillColour, clearFill);
    putLine(inner, c, c + b - i, h - 2 * b, true, fillColour, clearFill);
    putLine(inner, c + w - 2 * i - 1, c + b - i, h - 2 * b, true, fillColour, clearFill);
    // Moving the fill inwards by i shortens its corner radius by the same amount; with nothing
    // left the corners stay square.
    const int q = b - i;
    if (q >= 1) {
        Paint round(1, 1);
        round.circle(0, 0, q - 1, fillColour, kClear);
        // The circle is cut as 2q - 1 pixels wide, so opposite quarters share the centre column: q
        // = 3 uses 0 to 2 and 2 to 4.
        const int last = 2 * q - 1;
        putCrop(inner, round, 0, 0, q, q, intvec2d(c, c));
        putCrop(inner, round, last - q, 0, last, q, intvec2d(c + w - i - b, c));
        putCrop(inner, round, 0, last - q, q, last, intvec2d(c, c + h - i - b));
        putCrop(inner, round, last - q, last - q, last, last, intvec2d(c + w - i - b, c + h - i - b));
    }
    // The fill needs the closed contour from the lines and quarters above, and has to come before
    // the blur softens that contour.
    inner.floodFill(inner.width / 2, inner.height / 2, fillColour, clearFill, 1);
    blur(inner, 3, c, 1.0f, -1, -1, -1, -1);
    composite(target, inner, intvec2d(ox, oy), true, 0, 255, clearFill);
}

void paintSmallFrame(Paint& target, int width, int height, const Color& outline, const Color& highlight,
                     const Color& face, const Color& outside)
{
    TRACE_HERE();
    const int w = width, h = height;
    // Besides leaving room for four corners, this keeps w - 2 and h - 2 from becoming -1, which
    // blur would read as the full extent.
    if (w < 2 || h < 2)
        return;
    reset(target, nextPowerOfTwo(w), nextPowerOfTwo(h), face);
    if (!hasPixels(target))
        return;
    // The four corner pixels take the outside colour, and the outline lines below run from 1 to w
    // - 2 so as not to cover them.
    target.columns[0][0] = outside;
    target.columns[w - 1][0] = outside;
    target.columns[0][h - 1] = outside;
    target.columns[w - 1][h - 1] = outside;
    auto put = [&](int x, int y, int length, bool vertical, const Color& colour) {
        putLine(target, x, y, length, vertical, colour, face, face);
    };
    put(1, 0, w - 2, false, outline);
    put(1, h - 1, w - 2, false, outline);
    put(0, 1, h - 2, true, outline);
    put(w - 1, 1, h - 2, true, outline);
    put(1, 1, w - 2, false, highlight);
    put(1, h - 2, w - 2, false, highlight);
    // The side highlights skip the rows already drawn by the top and bottom ones. For heights up
    // to 4 the length is 0 or less and putLine ignores it.
    put(1, 2, h - 4, true, highlight);
    put(w - 2, 2, h - 4, true, highlight);
    // The fill is seeded at the surface's last pixel to recolour the padding that rounding up the
    // size adds beyond the frame.
    target.floodFill(target.width - 1, target.height - 1, outside, face, 1);
    // Each call softens just one 2 by 2 corner; the factor 0.7 also reduces its alpha, which
    // rounds the corner off.
    blur(target, 1, 1, 0.7f, 0, 0, 1, 1);
    blur(target, 1, 1, 0.7f, w - 2, 0, w - 1, 1);
    blur(target, 1, 1, 0.7f, 0, h - 2, 1, h - 1);
    blur(target, 1, 1, 0.7f, w - 2, h - 2, w - 1, h - 1);
}

// Draws two diagonal strokes, each on its own surface, and overlays them. Coordinates run from 0
// to width and height inclusive, so the picture is one pixel larger each way than the sizes given.
void paintCross(Paint& target, int width, int height, const Color& colour, const Color& background)
{
    TRACE_HERE();
    const int w = width, h = height;
    // The strokes' interior starts transparent but with the stroke's own red, green and blue,
    // which is what lets keyAlpha turn it solid later.
    const Color clearColour = withAlpha(colour, 0);
    const intvec2d strokes[2][4] = {
        {intvec2d(w - 2, h), intvec2d(w, h), intvec2d(2, 0), intvec2d(0, 0)},
        {intvec2d(0, h), intvec2d(2, h), intvec2d(w, 0), intvec2d(w - 2, 0)},
    };
    // One seed on each side of the stroke: right and left middle for the first diagonal, bottom
    // and top middle for the second.
    const intvec2d seeds[2][2] = {{intvec2d(w, h / 2), intvec2d(0, h / 2)}, {intvec2d(w / 2, h), intvec2d(w / 2, 0)}};
    for (int s = 0; s < 2; s++) {
        Paint work(1, 1);
        // The first edge then starts from an empty surface and determines its size, with no
        // leftover initial pixel.
        work.freeData();
        quadOutline(work, strokes[s], colour, clearColour);
        work.floodFill(seeds[s][0].x, seeds[s][0].y, background, colour, 0);
        work.floodFill(seeds[s][1].x, seeds[s][1].y, background, colour, 0);
        // Must follow the fills, because it makes the stroke's interior opaque by matching its
        // colour.
        keyAlpha(work, colour);
        // The surfaces are blended by alpha, so a background with alpha 0 in the second stroke
        // leaves the first one visible.
        composite(target, work, intvec2d(0, 0), true, 0, 255, background);
    }
}

void paintCloseFace(Paint& target, const intvec2d& faceSize, const intvec2d& crossSize, const Color& glow,
                    const Color& cross, const Color& crossBackground, const Color& frameOutline,
                    const Color& frameHighlight, const Color& face)
{
    TRACE_HERE();
    const int cw = crossSize.x, ch = crossSize.y;
    paintSmallFrame(target, faceSize.x, faceSize.y, frameOutline, frameHighlight, face, crossBackground);
    Paint halo(1, 1), glowCross(1, 1), sharp(1, 1);
    glowCross.freeData();
    sharp.freeData();
    // One extra pixel on each side gives the radius 1 blur room around the glow cross.
    reset(halo, cw + 2, ch + 2, withAlpha(glow, 0));
    // paintCross adds one pixel to each dimension, so passing cw - 1 and ch - 1 yields exactly the
    // requested size.
    paintCross(glowCross, cw - 1, ch - 1, glow, withAlpha(glow, 0));
    composite(halo, glowCross, intvec2d(1, 1), true, 0, 255, withAlpha(glow, 0));
    blur(halo, 2, 1, 1.6f, -1, -1, -1, -1);
    paintCross(sharp, cw - 1, ch - 1, cross, crossBackground);
    // Centres the cross: a face of 20 and a cross of 9 give 5. The halo goes one pixel up and left
    // to offset its border, and the sharp cross is drawn last, on top of it.
    const int x = (faceSize.x - cw) >> 1, y = (faceSize.y - ch) >> 1;
    composite(target, halo, intvec2d(x - 1, y - 1), true, 0, 255, crossBackground);
    composite(target, sharp, intvec2d(x, y), true, 0, 255, crossBackground);
}

// Takes the lower left quarter of two nested rings and places it against the target's right and
// top edges: first the dark ring, then a light one a pixel smaller over its inside.
void paintDialogCorner(Paint& target, int radius, const Color& base, const Color& dark, const Color& light)
{
    TRACE_HERE();
    const int r = radius;
    if (r < 1)
        return;
    Paint outer(1, 1), inner(1, 1), piece(1, 1), innerPiece(1, 1);
    piece.freeData();
    innerPiece.freeData();
    ring(outer, r, 1.0f, dark, light, kClear, intvec2d(0, 0));
    // Skips the ring's centre row and column: for r = 4 the ring is 9 pixels wide and the crop
    // covers columns 0 to 3 and rows 5 to 8.
    outer.crop(piece, 0, r + 1, r, 2 * r + 1);
    reset(target, nextPowerOfTwo(r), nextPowerOfTwo(r), withAlpha(base, 0));
    if (!hasPixels(target))
        return;
    // With keyed off, the pixels are copied as they are, soft alpha included, and not blended with
    // the base.
    if (hasPixels(piece))
        composite(target, piece, intvec2d(target.width - r, 0), false, 0, 255, kClear);
    ring(inner, r - 1, 1.0f, light, base, kClear, intvec2d(0, 0));
    if (r >= 2) {
        inner.crop(innerPiece, 0, r, r - 1, 2 * r - 1);
        // With both bounds at 0, only fully transparent pixels go through the blend, which leaves
        // the outer ring visible there; the others replace it outright. For r = 1 there is no
        // inner quarter to place.
        if (hasPixels(innerPiece))
            composite(target, innerPiece, intvec2d(target.width - (r - 1), 0), true, 0, 0, kClear);
    }
}

// Draws an arrow pointing left: two diagonals form the head, and three straight lines with two
// short shoulders form the shaft. The closed outline is filled, then the diagonals are smoothed.
void paintArrow(Paint& target, int width, int height, const Color& outline, const Color& fillColour)
{
    TRACE_HERE();
    const int b = width, a = height;
    if (b < 2 || a < 2)
        return;
    reset(target, nextPowerOfTwo(b), nextPowerOfTwo(b), kClear);
    if (!hasPixels(target))
        return;
    Paint work(1, 1);
    // line resizes and refills its target on every call, so the same scratch surface can serve
    // each diagonal.
    line(work, 0, a / 2 - 1, b / 2 - 1, 0, outline, kClear);
    composite(target, work, intvec2d(0, 0), true, 0, 255, kClear);
    line(work, 0, 0, b / 2 - 1, a / 2 - 1, outline, kClear);
    composite(target, work, intvec2d(0, a / 2), true, 0, 255, kClear);
    // For a 16 by 16 arrow the shaft's end is at column 15 from row 3, its long sides are rows 3
    // and 11 over columns 7 to 15, and the head's tip is at rows 7 and 8 of column 0.
    putLine(target, b - 1, a / 4 - 1, a / 2, true, outline, kClear);
    putLine(target, b / 2 - 1, 0, a / 4, true, outline, kClear);
    putLine(target, b / 2 - 1, a / 2 + a / 4 - 1, a / 4, true, outline, kClear);
    putLine(target, b / 2 - 1, a / 4 - 1, b - b / 2 + 1, false, outline, kClear);
    putLine(target, b / 2 - 1, a / 2 + a / 4 - 1, b - b / 2 + 1, false, outline, kClear);
    // The seed lies just inside the point where head and shaft join, at (7, 7) for a 16 by 16
    // arrow, so a single fill covers both.
    target.floodFill(b / 2 - 1, a / 2 - 1, fillColour, kClear, 1);
    // The diagonals are drawn again over the fill, so their soft pixels mix with it. The
    // background is the outline colour at alpha 0, which makes the smoothing vary in alpha and not
    // drift towards another colour.
    antialiasedLine(work, outline, 0, a / 2 - 1, b / 2 - 1, 0, withAlpha(outline, 0));
    composite(target, work, intvec2d(0, 0), true, 0, 255, kClear);
    antialiasedLine(work, outline, 0, 0, b / 2 - 1, a / 2 - 1, withAlpha(outline, 0));
    composite(target, work, intvec2d(0, a / 2), true, 0, 255, kClear);
}

} // namespace WindowPainting
