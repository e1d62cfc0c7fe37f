// Float colour surfaces: bilinear sampling with unquantised fractions and the area-averaging
// shrink of the older engine builds.
#include "core/Surface.h"

#include <new>

namespace {

// Index i brought onto 0..n-1: modulo n when wrapping, else clamped.
int fold(int i, int n, bool wrap)
{
    if (wrap) {
        // The remainder keeps the sign of i, so a negative index needs n added: with n = 8, -1
        // stays -1 and becomes 7. n must not be zero.
        i %= n;
        return i < 0 ? i + n : i;
    }
    return i < 0 ? 0 : i >= n ? n - 1 : i;
}

void addScaled(ColorValue24& target, const ColorValue24& source, float weight)
{
    target.r += source.r * weight;
    target.g += source.g * weight;
    target.b += source.b * weight;
}

// Shrinks source along one axis into destination (which accumulates: it must start cleared):
// horizontally when destination is narrower, else vertically.
void shrinkAxis(const surface2d<ColorValue24>& source, surface2d<ColorValue24>& destination)
{
    // The other axis must have the same size in both surfaces, because the line count is taken
    // from source and also indexes destination.
    const bool horizontal = destination.width < source.width;
    const int sourceLength = horizontal ? source.width : source.height;
    const int length = horizontal ? destination.width : destination.height;
    const int lines = horizontal ? source.height : source.width;
    // Each source pixel covers r destination pixels and is weighted by that share, so the weights
    // reaching one destination pixel add up to about 1. Shrinking 3 to 2 gives r = 0.667: pixel 0
    // puts 0.667 into column 0, pixel 1 is split 0.333 and 0.333 over both, pixel 2 puts 0.667
    // into column 1.
    const float r = static_cast<float>(length) / static_cast<float>(sourceLength);
    for (int line = 0; line < lines; line++) {
        for (int i = 0; i < sourceLength; i++) {
            const float x = static_cast<float>(i) * r;
            const float x2 = x + r;
            int c0 = static_cast<int>(x);
            int c1 = static_cast<int>(x2);
            if (c0 > length - 1)
                c0 = length - 1;
            // The last source pixel ends at length itself, one past the last index. Clamping makes
            // c1 equal c0 there, so its full weight goes to the last destination pixel.
            if (c1 > length - 1)
                c1 = length - 1;
            const ColorValue24& p = horizontal ? source.columns[i][line] : source.columns[line][i];
            ColorValue24& d0 = horizontal ? destination.columns[c0][line] : destination.columns[line][c0];
            if (c0 == c1) {
                addScaled(d0, p, r);
            } else {
                ColorValue24& d1 = horizontal ? destination.columns[c1][line] : destination.columns[line][c1];
                // As r is below 1, the span crosses at most one pixel boundary, at c1. The part
                // before it belongs to c0 and the rest to c1.
                addScaled(d0, p, static_cast<float>(c1) - x);
                addScaled(d1, p, x2 - static_cast<float>(c1));
            }
        }
    }
}

// A cleared surface of that size, or null when it cannot be made.
surface2d<ColorValue24>* newCleared(int width, int height)
{
    surface2d<ColorValue24>* s = new (std::nothrow) surface2d<ColorValue24>(width, height);
    // A surface object without pixel columns is deleted here, so callers need to test only the
    // returned pointer.
    if (s && !s->columns) {
        delete s;
        return nullptr;
    }
    return s;
}

} // namespace

// Reads the position from u and v, where 1 is the full width or height, and returns a reference to
// the member sample. The next call overwrites that colour, so callers copy it if they need it
// longer. Without usable pixels the previous sample is returned unchanged.
template<>
const ColorValue24& surface2d<ColorValue24>::sampleBilinear()
{
    if (!isValid() || !columns)
        return sample;
    const float x = u * static_cast<float>(width);
    const float y = v * static_cast<float>(height);
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    // Whole positions fall exactly on a pixel, with no half-pixel shift. With width 4, u = 0.625
    // gives x = 2.5, so columns 2 and 3 are mixed half and half.
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const bool wrapped = wrap != 0;
    x0 = fold(ix, width, wrapped);
    y0 = fold(iy, height, wrapped);
    // The right and lower neighbours are folded separately: beyond column 3 of 4, wrapping takes
    // column 0 and clamping repeats column 3.
    x1 = fold(ix + 1, width, wrapped);
    y1 = fold(iy + 1, height, wrapped);
    scaledU = x;
    scaledV = y;
    const ColorValue24& a = columns[x0][y0];
    const ColorValue24& b = columns[x1][y0];
    const ColorValue24& c = columns[x0][y1];
    const ColorValue24& d = columns[x1][y1];
    sample.r = ((1.0f - fx) * a.r + fx * b.r) * (1.0f - fy) + fy * ((1.0f - fx) * c.r + fx * d.r);
    sample.g = ((1.0f - fx) * a.g + fx * b.g) * (1.0f - fy) + fy * ((1.0f - fx) * c.g + fx * d.g);
    sample.b = ((1.0f - fx) * a.b + fx * b.b) * (1.0f - fy) + fy * ((1.0f - fx) * c.b + fx * d.b);
    return sample;
}

// Returns 1 when target holds the finished picture, else 0. source may come back pointing to a new
// intermediate surface, after success as well as failure. The caller must then delete it and still
// owns the surface it passed in. Except for the equal-size copy, target must start cleared.
template<>
int surface2d<ColorValue24>::shrinkTo(surface2d<ColorValue24>*& source, surface2d<ColorValue24>& target)
{
    surface2d<ColorValue24>* s = source;
    if (!s || !s->columns || !target.columns || s == &target)
        return 0;
    if (s->width == target.width && s->height == target.height) {
        target.copyFrom(*s, false);
        return 1;
    }
    if (target.width < s->width) {
        if (target.height == s->height) {
            shrinkAxis(*s, target);
            return 1;
        }
        // Both axes differ, so the width is reduced first: 8 x 8 to 4 x 2 goes through a 4 x 8
        // surface.
        surface2d<ColorValue24>* narrow = newCleared(target.width, s->height);
        if (!narrow)
            return 0;
        shrinkAxis(*s, *narrow);
        source = s = narrow;
    }
    // This function never enlarges. If the width has already been reduced, source now points to
    // that narrower surface although the result is 0.
    if (target.height >= s->height)
        return 0;
    if (s->width == target.width) {
        shrinkAxis(*s, target);
        return 1;
    }
    surface2d<ColorValue24>* low = newCleared(s->width, target.height);
    if (!low)
        return 0;
    shrinkAxis(*s, *low);
    // Only the height could be reduced, as target is wider than the source. The caller gets the
    // lowered surface through source, and 0 because target was not filled.
    source = low;
    return 0;
}

namespace {

// Out sized to width x height with its own columns; false when that failed.
template<class T>
bool sizeTo(surface2d<T>& out, int width, int height)
{
    out.allocate(width, height);
    return out.columns && out.width == width && out.height == height;
}

// Catmull-Rom weights of the four neighbours at fraction t.
void cubicWeights(float t, float w[4])
{
    // The weights add up to 1. At t = 0 they are 0, 1, 0, 0, which returns the pixel itself; at t
    // = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625. The negative outer weights can push a
    // result beyond the range of its neighbours.
    const float t2 = t * t, t3 = t2 * t;
    w[0] = 0.5f * (-t3 + 2.0f * t2 - t);
    w[1] = 0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f);
    w[2] = 0.5f * (-3.0f * t3 + 4.0f * t2 + t);
    w[3] = 0.5f * (t3 - t2);
}

// The 4 x 4 neighbourhood of source position (x, y), edges clamped.
ColorValue24 sampleCubic(const surface2d<ColorValue24>& source, float x, float y)
{
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    float wx[4], wy[4];
    cubicWeights(x - static_cast<float>(ix), wx);
    cubicWeights(y - static_cast<float>(iy), wy);
    ColorValue24 result;
    // Indices 0 to 3 stand for offsets -1 to 2, so weight 1 belongs to the pixel at ix, iy. At the
    // border the clamped pixel is simply counted more than once.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            addScaled(result, source.columns[fold(ix + i - 1, source.width, false)][fold(iy + j - 1, source.height, false)],
                      wx[i] * wy[j]);
    return result;
}

} // namespace

template<>
bool surface2d<Color24>::toColorValue24(surface2d<ColorValue24>& out) const
{
    if (!isValid() || !columns || !sizeTo(out, width, height))
        return false;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            const Color24& c = columns[x][y];
            ColorValue24& o = out.columns[x][y];
            // Channels keep their 0 to 255 scale, which toColor24 expects on the way back.
            o.r = static_cast<float>(c.r);
            o.g = static_cast<float>(c.g);
            o.b = static_cast<float>(c.b);
        }
    return true;
}

template<>
bool surface2d<ColorValue24>::toColor24(surface2d<Color24>& out) const
{
    if (!isValid() || !columns || !sizeTo(out, width, height))
        return false;
    auto byte = [](float value) {
        // Limits are tested before the conversion to int, so 300 becomes 255 and -4 becomes 0.
        // Fractions are cut off, not rounded: 254.9 gives 254.
        return static_cast<uint8_t>(value > 255.0f ? 255 : value < 0.0f ? 0 : static_cast<int>(value));
    };
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            const ColorValue24& c = columns[x][y];
            Color24& o = out.columns[x][y];
            o.r = byte(c.r);
            o.g = byte(c.g);
            o.b = byte(c.b);
        }
    return true;
}

// Shrinks by area averaging and enlarges by interpolation, in that order, so a picture can do
// both: 8 x 4 to 4 x 8 passes through 4 x 4. bicubic affects only the enlarging step.
template<>
bool surface2d<ColorValue24>::scaleTo(int newWidth, int newHeight, bool bicubic, surface2d<ColorValue24>* out)
{
    if (!out || out == this || !isValid() || !columns || newWidth <= 0 || newHeight <= 0)
        return false;
    if (newWidth == width && newHeight == height) {
        out->copyFrom(*this, false);
        return out->columns != nullptr;
    }
    // The shrinking axes first, into a cleared surface (the shrink accumulates).
    const int reducedWidth = newWidth < width ? newWidth : width;
    const int reducedHeight = newHeight < height ? newHeight : height;
    surface2d<ColorValue24> reduced;
    surface2d<ColorValue24>* source = this;
    if (reducedWidth != width || reducedHeight != height) {
        if (!sizeTo(reduced, reducedWidth, reducedHeight))
            return false;
        surface2d<ColorValue24>* from = this;
        const int done = shrinkTo(from, reduced);
        // shrinkTo may have replaced from by an intermediate surface, which is owned here and must
        // go even when the shrink failed. This picture itself must not be deleted.
        if (from != this)
            delete from;
        if (!done)
            return false;
        source = &reduced;
    }
    // No axis has to grow. Equal sizes returned earlier, so reduced has been filled whenever this
    // holds.
    if (reducedWidth == newWidth && reducedHeight == newHeight) {
        out->takeOver(reduced);
        return out->columns != nullptr;
    }
    surface2d<ColorValue24> scaled;
    if (!sizeTo(scaled, newWidth, newHeight))
        return false;
    // Edges clamp whatever the picture's own wrap flag says.
    const int32_t wasWrapped = source->wrap;
    // source is this picture itself when nothing was shrunk, so the flag has to be put back after
    // the loop; an early return in between would leave it cleared.
    source->wrap = 0;
    for (int x = 0; x < newWidth; ++x)
        for (int y = 0; y < newHeight; ++y) {
            // Enlarging 4 columns to 8 puts x = 3 at source position 1.5, between columns 1 and 2.
            // The last one, x = 7, lands at 3.5, where the missing column 4 is clamped to 3.
            const float u = static_cast<float>(x) / static_cast<float>(newWidth);
            const float v = static_cast<float>(y) / static_cast<float>(newHeight);
            if (bicubic) {
                scaled.columns[x][y] = sampleCubic(*source, u * static_cast<float>(source->width),
                                                   v * static_cast<float>(source->height));
            } else {
                source->u = u;
                source->v = v;
                scaled.columns[x][y] = source->sampleBilinear();
            }
        }
    source->wrap = wasWrapped;
    out->takeOver(scaled);
    return true;
}
