// Bilinear sampling and resampling of surfaces: an area-averaging prefilter for shrinking,
// then one bilinear sample per destination pixel with 8-bit fractions.
#include "core/Surface.h"

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <utility>
#include <vector>

// Samples surfaces with bilinear blending and changes their size in up to two stages.
// prepareBilinear turns u and v into pixel indices and fractions kept in the surface, and the
// sampleBilinear forms blend the four pixels these select into the surface's sample member. resize
// (when asked to) and resampleInto first let prefilter average along an axis that shrinks. They
// then finish with copyRows if the size already fits, or with sampleInto if it does not. The
// averaging takes its arithmetic from a type parameter: float gains for Color, fixed-point gains
// for Color24.
TRACE_FILE(L"core/Resample.cpp");

// The whole part of the scaled position picks the first pixel, and the fraction, scaled to 0..254,
// is the weight of the next one. With width 4 and u = 0.375, su is 1.5, so x0 = 1, x1 = 2 and fx =
// 127. An empty surface returns early and keeps its earlier indices and fractions.
void surface::prepareBilinear()
{
    if (width <= 0 || height <= 0)
        return;
    scaledU = u * width;
    scaledV = v * height;
    // Positions outside the surface are brought back onto it (wrapped or clamped), so that a
    // stray u or v never reads outside the pixels.
    float su = scaledU, sv = scaledV;
    if (wrap) {
        // floorf rather than a cast, so that negative positions wrap upward: with width 4 and u =
        // -0.25, su is -1, floorf(-0.25) is -1 and su becomes 3.
        su -= floorf(su / width) * width;
        sv -= floorf(sv / height) * height;
    }
    // The negated comparison also catches NaN, which fails every ordered comparison and must not
    // reach the cast to int.
    if (!(su >= 0.0f))
        su = 0.0f;
    if (!(sv >= 0.0f))
        sv = 0.0f;
    // A position equal to width may remain, for instance when a tiny negative su wraps and rounds
    // up. The index step below folds it back, to column 0 when wrapping and to lastColumn when
    // clamping.
    if (su > static_cast<float>(width))
        su = static_cast<float>(width);
    if (sv > static_cast<float>(height))
        sv = static_cast<float>(height);
    const int ix = static_cast<int>(su), iy = static_cast<int>(sv);
    fx = static_cast<int>((su - ix) * 255.0f);
    fy = static_cast<int>((sv - iy) * 255.0f);
    if (wrap) {
        x0 = ix % width;
        y0 = iy % height;
        x1 = (x0 + 1) % width;
        y1 = (y0 + 1) % height;
    } else {
        x0 = ix < lastColumn ? ix : lastColumn;
        y0 = iy < lastRow ? iy : lastRow;
        // On the last column both neighbours are the same pixel, so the edge blends with itself
        // and not with the opposite side.
        x1 = x0 + 1 < lastColumn ? x0 + 1 : lastColumn;
        y1 = y0 + 1 < lastRow ? y0 + 1 : lastRow;
    }
}

namespace
{
    // The four weights add up to 255 x 255 = 65025, hence the divisor. With fx = fy = 0 the result
    // is exactly a; with a = c = 0, b = d = 255 and fx = 127 it is 127. The largest sum, 255 x
    // 65025, fits an int.
    inline uint8_t blend(int a, int b, int c, int d, int fx, int fy)
    {
        return static_cast<uint8_t>((((255 - fx) * a + fx * b) * (255 - fy) + ((255 - fx) * c + fx * d) * fy) / 65025);
    }

    inline void blendColor(Color& out, const Color& a, const Color& b, const Color& c, const Color& d, int fx, int fy)
    {
        out.b = blend(a.b, b.b, c.b, d.b, fx, fy);
        out.g = blend(a.g, b.g, c.g, d.g, fx, fy);
        out.r = blend(a.r, b.r, c.r, d.r, fx, fy);
        out.a = blend(a.a, b.a, c.a, d.a, fx, fy);
    }
}

// The returned reference is the surface's own sample member, so the next call overwrites it.
// Without usable pixels the previous sample comes back unchanged. Taking the row address once and
// indexing by x relies on each row lying contiguously.
template<>
const Color& surface1d<Color>::sampleBilinear()
{
    if (!isValid() || !pixels)
        return sample;
    prepareBilinear();
    const Color* top = &pixel(0, y0);
    const Color* bottom = &pixel(0, y1);
    blendColor(sample, top[x0], top[x1], bottom[x0], bottom[x1], fx, fy);
    return sample;
}

// Same contract as the row-major form, but the pixels are reached as columns[x][y], so the column
// index comes first.
template<>
const Color& surface2d<Color>::sampleBilinear()
{
    if (!isValid() || !columns)
        return sample;
    prepareBilinear();
    blendColor(sample, columns[x0][y0], columns[x1][y0], columns[x0][y1], columns[x1][y1], fx, fy);
    return sample;
}

template<>
const Color24& surface2d<Color24>::sampleBilinear()
{
    if (!isValid() || !columns)
        return sample;
    prepareBilinear();
    const Color24& a = columns[x0][y0];
    const Color24& b = columns[x1][y0];
    const Color24& c = columns[x0][y1];
    const Color24& d = columns[x1][y1];
    sample.b = blend(a.b, b.b, c.b, d.b, fx, fy);
    sample.g = blend(a.g, b.g, c.g, d.g, fx, fy);
    sample.r = blend(a.r, b.r, c.r, d.r, fx, fy);
    return sample;
}

namespace
{
    bool hasPixels(const surface1d<Color>& s) { return s.pixels != nullptr; }
    bool hasPixels(const surface2d<Color24>& s) { return s.columns != nullptr; }

    // Where source pixel j of n lands among m (< n) destination pixels: the destination span
    // [j x ratio, (j + 1) x ratio) touches pixel first with weight firstWeight and, when it
    // crosses a boundary, pixel second with weight secondWeight.
    struct Span {
        int first, second;
        float firstWeight, secondWeight;
        // The weights as 16-bit fixed point, (weight x 65535) truncated.
        int firstFixed, secondFixed;
    };

    // One Span for each source pixel. Since m < n, a span is shorter than one destination pixel
    // and crosses at most one boundary. For n = 4, m = 3 the ratio is 0.75: pixel 0 gives 0.75 to
    // destination 0, and pixel 1 covers 0.75..1.5, giving 0.25 to destination 0 and 0.5 to
    // destination 1. The weights reaching a destination pixel add up to about 1.
    std::vector<Span> spans(int n, int m)
    {
        std::vector<Span> out(static_cast<size_t>(n));
        const float ratio = static_cast<float>(m) / static_cast<float>(n);
        for (int j = 0; j < n; j++) {
            const float start = j * ratio, end = (j + 1) * ratio;
            int si = static_cast<int>(start), ei = static_cast<int>(end);
            // The last span ends at m, one past the last pixel, and float rounding may shift a
            // start as well; both indices are held inside the target.
            if (si > m - 1)
                si = m - 1;
            if (ei > m - 1)
                ei = m - 1;
            Span& s = out[static_cast<size_t>(j)];
            s.first = si;
            s.second = ei;
            if (si == ei) {
                s.firstWeight = ratio;
                s.secondWeight = 0.0f;
            } else {
                // A span ending exactly on a boundary also comes here and gives the second pixel
                // weight 0, as pixel 1 does for n = 4, m = 2.
                s.firstWeight = ei - start;
                s.secondWeight = end - ei;
            }
            s.firstFixed = static_cast<int>(s.firstWeight * 65535.0f);
            s.secondFixed = static_cast<int>(s.secondWeight * 65535.0f);
        }
        return out;
    }

    // Float gains; each channel limited to 255 after each addition.
    struct AddFloat {
        static void add(Color& d, const Color& s, const Span& span, bool second)
        {
            const float w = second ? span.secondWeight : span.firstWeight;
            d.b = gain(d.b, s.b, w);
            d.g = gain(d.g, s.g, w);
            d.r = gain(d.r, s.r, w);
            d.a = gain(d.a, s.a, w);
        }
        // The fraction is dropped at each addition, not once at the end: two pixels of 255 with
        // weight 0.5 give 127 and then 254. The result thus depends on the number and order of the
        // additions.
        static uint8_t gain(uint8_t d, uint8_t s, float w)
        {
            const float sum = d + s * w;
            return sum >= 255.0f ? 255 : static_cast<uint8_t>(sum);
        }
    };

    // 16-bit fixed-point gains.
    struct AddFixed {
        static void add(Color24& d, const Color24& s, const Span& span, bool second)
        {
            const int fixed = second ? span.secondFixed : span.firstFixed;
            d.b = gain(d.b, s.b, fixed);
            d.g = gain(d.g, s.g, fixed);
            d.r = gain(d.r, s.r, fixed);
        }
        static uint8_t gain(uint8_t d, uint8_t s, int fixed)
        {
            // The product is at most 255 x 65535 and fits an int. A weight of 0.5 is stored as
            // 32767, so a channel of 255 adds 127.
            const int sum = d + ((s * fixed) >> 16);
            return static_cast<uint8_t>(sum > 255 ? 255 : sum);
        }
    };

    template<class T> void clearPixels(surface1d<T>& s)
    {
        memset(static_cast<void*>(s.pixels), 0, static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * sizeof(T));
    }

    // Each column is cleared by itself, because only the pixels within a column are taken to be
    // contiguous.
    template<class T> void clearPixels(surface2d<T>& s)
    {
        for (int x = 0; x < s.width; x++)
            memset(static_cast<void*>(s.columns[x]), 0, static_cast<size_t>(s.height) * sizeof(T));
    }

    // Adds source pixel `from` into the destination pixels of its span.
    template<class Add, class P>
    inline void spread(const Span& s, const P& from, P& first, P& second)
    {
        // first and second may refer to the same pixel; the index test below keeps it from being
        // added to twice.
        Add::add(first, from, s, false);
        if (s.first != s.second)
            Add::add(second, from, s, true);
    }

    // Averages source into target along one axis; the other axis has the same size in both.
    // Rows are walked along their pixels in row-major surfaces.
    template<class Add, class T>
    void averageAxis(surface1d<T>& source, surface1d<T>& target, bool horizontal)
    {
        // The gains are added to what the target holds, so it must start at zero.
        clearPixels(target);
        if (horizontal) {
            const std::vector<Span> map = spans(source.width, target.width);
            for (int y = 0; y < source.height; y++) {
                const T* from = &source.pixel(0, y);
                T* to = &target.pixel(0, y);
                for (int j = 0; j < source.width; j++) {
                    const Span& s = map[static_cast<size_t>(j)];
                    spread<Add>(s, from[j], to[s.first], to[s.second]);
                }
            }
        } else {
            const std::vector<Span> map = spans(source.height, target.height);
            // Going down, one source row feeds at most two target rows, so the span is looked up
            // once per row and the inner loop runs along contiguous pixels.
            for (int j = 0; j < source.height; j++) {
                const Span& s = map[static_cast<size_t>(j)];
                const T* from = &source.pixel(0, j);
                T* first = &target.pixel(0, s.first);
                T* second = &target.pixel(0, s.second);
                for (int x = 0; x < source.width; x++)
                    spread<Add>(s, from[x], first[x], second[x]);
            }
        }
    }

    // Columns are walked along their pixels in column surfaces.
    template<class Add, class T>
    void averageAxis(surface2d<T>& source, surface2d<T>& target, bool horizontal)
    {
        // Zeroed first for the same reason as in the row-major form; here the horizontal case
        // shares one span per column and the vertical case looks one up per pixel.
        clearPixels(target);
        if (horizontal) {
            const std::vector<Span> map = spans(source.width, target.width);
            for (int j = 0; j < source.width; j++) {
                const Span& s = map[static_cast<size_t>(j)];
                const T* from = source.columns[j];
                T* first = target.columns[s.first];
                T* second = target.columns[s.second];
                for (int y = 0; y < source.height; y++)
                    spread<Add>(s, from[y], first[y], second[y]);
            }
        } else {
            const std::vector<Span> map = spans(source.height, target.height);
            for (int x = 0; x < source.width; x++) {
                const T* from = source.columns[x];
                T* to = target.columns[x];
                for (int j = 0; j < source.height; j++) {
                    const Span& s = map[static_cast<size_t>(j)];
                    spread<Add>(s, from[j], to[s.first], to[s.second]);
                }
            }
        }
    }

    template<class Surf> bool sized(Surf& s, int width, int height)
    {
        // Success is judged by the state after the call: pixels must exist and the size must be
        // the one asked for.
        s.allocate(width, height);
        return hasPixels(s) && s.width == width && s.height == height;
    }

    // Shrinks source toward destination's size by averaging (the temporaries hold the
    // intermediate steps). Returns the surface that holds the result so far, with complete
    // set when it already has the destination's size; null when an allocation failed.
    template<class Add, class Surf>
    Surf* prefilter(Surf& source, Surf& destination, Surf& across, Surf& down, bool& complete)
    {
        // Width is handled before height, and only shrinking axes are averaged. 8x8 to 4x4 goes
        // through across (4x8) into destination and is complete. 8x8 to 4x16 returns across, and
        // 4x8 to 8x4 returns down (4x4), both left for sampling. The result may therefore be
        // source, destination or a temporary, and the caller must keep the temporaries alive while
        // using it.
        const int w = destination.width, h = destination.height;
        complete = false;
        if (source.width == w && source.height == h) {
            complete = true;
            return &source;
        }
        Surf* current = &source;
        if (w < source.width) {
            if (source.height == h) {
                averageAxis<Add>(source, destination, true);
                complete = true;
                return &destination;
            }
            if (!sized(across, w, source.height))
                return nullptr;
            averageAxis<Add>(source, across, true);
            current = &across;
        }
        if (h >= current->height)
            return current;
        // The width already fits, so this pass yields the final size and can write straight into
        // destination.
        if (current->width == w) {
            averageAxis<Add>(*current, destination, false);
            complete = true;
            return &destination;
        }
        // Here the width still has to grow, so the shortened image goes into a temporary that
        // sampling will read.
        if (!sized(down, current->width, h))
            return nullptr;
        averageAxis<Add>(*current, down, false);
        return &down;
    }

    // Copies a surface of the same size, rows reversed when asked (in place when both are one).
    template<class Surf> void copyRows(Surf& source, Surf& destination, bool flipRows)
    {
        // Both are one surface when prefilter finished inside destination. Swapping only the upper
        // half with the lower half reverses the rows; with 5 rows, rows 0 and 4 and rows 1 and 3
        // change places and row 2 stays.
        if (&source == &destination) {
            if (flipRows)
                for (int y = 0; y < source.height / 2; y++)
                    for (int x = 0; x < source.width; x++)
                        std::swap(source.pixel(x, y), source.pixel(x, source.lastRow - y));
            return;
        }
        for (int y = 0; y < source.height; y++) {
            const int row = flipRows ? source.lastRow - y : y;
            for (int x = 0; x < source.width; x++)
                destination.pixel(x, row) = source.pixel(x, y);
        }
    }

    // One bilinear sample of source per destination pixel at u = k / width, v = r / height.
    template<class Surf> void sampleInto(Surf& source, Surf& destination, bool flipRows)
    {
        // Sampling goes through the source's own u, v and sample members, so they are changed
        // afterwards, and source and destination must be different surfaces. u stays below 1:
        // widening 2 columns to 4 reads positions 0, 0.5, 1 and 1.5.
        const int w = destination.width, h = destination.height;
        for (int i = 0; i < h; i++) {
            const int r = flipRows ? h - 1 - i : i;
            source.v = static_cast<float>(r) / static_cast<float>(h);
            for (int k = 0; k < w; k++) {
                source.u = static_cast<float>(k) / static_cast<float>(w);
                destination.pixel(k, i) = source.sampleBilinear();
            }
        }
    }
}

template<>
bool surface1d<Color>::resize(int newWidth, int newHeight, bool prefilterOn, bool flipRows, surface1d<Color>* target)
{
    TRACE_HERE();
    // Passing the surface itself as target means the same as passing none: the result is built
    // apart and then replaces the pixels.
    if (target == this)
        target = nullptr;
    if (!isValid() || !pixels || newWidth <= 0 || newHeight <= 0)
        return false;
    if (!target && newWidth == width && newHeight == height && !flipRows)
        return true;

    // Without a target the result grows in own, so a failed allocation leaves this surface's
    // pixels and size as they were. A given target is resized before the prefilter runs and may be
    // left changed on failure.
    surface1d<Color> own;
    surface1d<Color>& destination = target ? *target : own;
    if (!sized(destination, newWidth, newHeight))
        return false;

    surface1d<Color>* current = this;
    bool complete = false;
    // Declared outside the block below because current may point to one of them until the final
    // copy or sampling is done.
    surface1d<Color> across, down;
    if (prefilterOn) {
        current = prefilter<AddFloat>(*this, destination, across, down, complete);
        if (!current)
            return false;
    }
    if (complete)
        copyRows(*current, destination, flipRows);
    else
        sampleInto(*current, destination, flipRows);

    // The old pixels are freed only here, since current may be this surface and was read up to the
    // step above.
    if (!target) {
        freeData();
        setSize(newWidth, newHeight);
        pixels = own.detach();
        ownsPixels = 1;
    }
    return true;
}

template<>
bool surface2d<Color24>::resampleInto(surface2d<Color24>& destination, surface2d<Color24>& source, int width,
                                      int height)
{
    TRACE_HERE();
    if (!source.isValid() || !source.columns || width <= 0 || height <= 0)
        return false;
    // Equal sizes go to convertSurface before the alias test, so the refusal of destination ==
    // source below concerns real size changes only.
    if (source.width == width && source.height == height)
        return convertSurface(source, destination);
    // Sizing the destination first would disturb the source pixels if both were one surface.
    if (&destination == &source || !sized(destination, width, height))
        return false;

    surface2d<Color24> across, down;
    bool complete = false;
    surface2d<Color24>* current = prefilter<AddFixed>(source, destination, across, down, complete);
    if (!current)
        return false;
    // complete also covers an image averaged directly into destination; copyRows then finds both
    // surfaces equal and has nothing to do.
    if (complete)
        copyRows(*current, destination, false);
    else
        sampleInto(*current, destination, false);
    return true;
}
