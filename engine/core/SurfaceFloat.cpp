// Float colour surfaces: bilinear sampling with unquantised fractions and the area-averaging
// shrink of the older engine builds.
#include "core/Surface.h"

#include <new>

namespace {

// Index i brought onto 0..n-1: modulo n when wrapping, else clamped.
int fold(int i, int n, bool wrap)
{
    if (wrap) {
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
    const bool horizontal = destination.width < source.width;
    const int sourceLength = horizontal ? source.width : source.height;
    const int length = horizontal ? destination.width : destination.height;
    const int lines = horizontal ? source.height : source.width;
    const float r = static_cast<float>(length) / static_cast<float>(sourceLength);
    for (int line = 0; line < lines; line++) {
        for (int i = 0; i < sourceLength; i++) {
            const float x = static_cast<float>(i) * r;
            const float x2 = x + r;
            int c0 = static_cast<int>(x);
            int c1 = static_cast<int>(x2);
            if (c0 > length - 1)
                c0 = length - 1;
            if (c1 > length - 1)
                c1 = length - 1;
            const ColorValue24& p = horizontal ? source.columns[i][line] : source.columns[line][i];
            ColorValue24& d0 = horizontal ? destination.columns[c0][line] : destination.columns[line][c0];
            if (c0 == c1) {
                addScaled(d0, p, r);
            } else {
                ColorValue24& d1 = horizontal ? destination.columns[c1][line] : destination.columns[line][c1];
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
    if (s && !s->columns) {
        delete s;
        return nullptr;
    }
    return s;
}

} // namespace

template<>
const ColorValue24& surface2d<ColorValue24>::sampleBilinear()
{
    if (!isValid() || !columns)
        return sample;
    const float x = u * static_cast<float>(width);
    const float y = v * static_cast<float>(height);
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const bool wrapped = wrap != 0;
    x0 = fold(ix, width, wrapped);
    y0 = fold(iy, height, wrapped);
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
        surface2d<ColorValue24>* narrow = newCleared(target.width, s->height);
        if (!narrow)
            return 0;
        shrinkAxis(*s, *narrow);
        source = s = narrow;
    }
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
    source = low;
    return 0;
}
