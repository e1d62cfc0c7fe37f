// The surface base and the conversions between surface types.
#include "core/Surface.h"

#include <stddef.h>
#include <string.h>

// Keeps the size bookkeeping shared by the surface types and copies pixels between them. The
// conversions go through prepareTarget, which checks the source and has the target allocate
// itself, and then copy pixel by pixel or column by column into the target's layout. Pixel storage
// is allocated and freed by the derived templates; setSize and resetSize change only the recorded
// numbers and the ownership flag.
int nextPowerOfTwo(int n)
{
    // The next power, 2^31, does not fit in int.
    if (n > (1 << 30))
        return 0;
    int p = 2;
    while (p < n)
        p <<= 1;
    return p;
}

// The derived constructors pass -1 here and size themselves afterwards: allocate does nothing when
// the size is unchanged, so passing the real size would leave them without storage.
surface::surface(int width, int height, int format)
    : u(0.0f), v(0.0f), format(format), width(width), height(height), lastColumn(width - 1),
      lastRow(height - 1), ownsPixels(0), scaledU(0.0f), scaledV(0.0f), x0(0), y0(0), x1(0), y1(0),
      fx(0), fy(0), wrap(0)
{
}

surface::~surface() {}

void surface::setSize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    lastColumn = newWidth - 1;
    lastRow = newHeight - 1;
}

// Frees nothing, so callers must free or hand over the storage themselves. Through setSize,
// lastColumn and lastRow become -2.
void surface::resetSize()
{
    setSize(-1, -1);
    ownsPixels = 0;
}

bool surface::fitsAllocation(int width, int height, unsigned elementSize)
{
    if (width <= 0 || height <= 0 || elementSize == 0)
        return false;
    // Half the address space at most, so that byte offsets stay within ptrdiff_t.
    const unsigned long long limit = static_cast<unsigned long long>(PTRDIFF_MAX);
    const unsigned long long count = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height);
    // Dividing the limit avoids an overflowing product. With a 32-bit ptrdiff_t and 4-byte
    // elements the limit is 536870911, so 16384 x 16384 passes and 32768 x 32768 does not.
    return count <= limit / elementSize;
}

namespace
{
    // Sizes target to source; false when the source has nothing to give or the target no storage.
    template<class S, class T>
    bool prepareTarget(const S& source, bool sourceHasPixels, T& target)
    {
        if (!source.isValid() || !sourceHasPixels)
            return false;
        target.allocate(source.width, source.height);
        // allocate returns nothing and keeps the new size even when it fails, so the storage has
        // to be tested as well.
        return target.getData() != nullptr && target.width == source.width && target.height == source.height;
    }

    // isValid looks only at size and format, which a surface keeps after a failed allocation, so
    // the storage needs its own test.
    bool hasPixels(const surface2d<Color24>& s) { return s.columns != nullptr; }
    bool hasPixels(const surface2d<Color>& s) { return s.columns != nullptr; }
    bool hasPixels(const surface2d<unsigned char>& s) { return s.columns != nullptr; }
    bool hasPixels(const surface1d<Color>& s) { return s.pixels != nullptr; }

    // Drops the low three bits of each channel: alphaBit 1 with 255, 128, 8 gives 0x8000 + 0x7C00
    // + 0x0200 + 1 = 0xFE01.
    uint16_t to1555(int alphaBit, const Color24& c)
    {
        return static_cast<uint16_t>((alphaBit << 15) | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
    }
}

bool convertSurface(const surface2d<Color24>& source, surface1d<Color24>& target, bool reverseRows)
{
    if (!prepareTarget(source, hasPixels(source), target))
        return false;
    for (int y = 0; y < source.height; y++) {
        // With height 3, reversing sends source row 0 to row 2.
        const int row = reverseRows ? source.lastRow - y : y;
        for (int x = 0; x < source.width; x++)
            target.pixel(x, row) = source.columns[x][y];
    }
    return true;
}

bool convertSurface(const surface2d<Color>& source, surface1d<Color>& target)
{
    if (!prepareTarget(source, hasPixels(source), target))
        return false;
    for (int y = 0; y < source.height; y++) {
        // A target row is contiguous, so one pixel call finds its start and row[x] reaches the
        // rest.
        Color* row = &target.pixel(0, source.lastRow - y);
        for (int x = 0; x < source.width; x++)
            row[x] = source.columns[x][y];
    }
    return true;
}

bool convertSurface(const surface2d<Color24>& source, surface1d<Color>& target)
{
    if (!prepareTarget(source, hasPixels(source), target))
        return false;
    for (int y = 0; y < source.height; y++) {
        Color* row = &target.pixel(0, source.lastRow - y);
        for (int x = 0; x < source.width; x++) {
            const Color24& c = source.columns[x][y];
            row[x].setARGB(255, c.r, c.g, c.b);
        }
    }
    return true;
}

bool convertSurface(const surface2d<Color24>& source, surface1d<ColorA1R5G5B5>& target)
{
    if (!prepareTarget(source, hasPixels(source), target))
        return false;
    for (int y = 0; y < source.height; y++) {
        ColorA1R5G5B5* row = &target.pixel(0, source.lastRow - y);
        for (int x = 0; x < source.width; x++)
            row[x].word = to1555(1, source.columns[x][y]);
    }
    return true;
}

bool convertSurface(const surface1d<Color>& source, surface1d<ColorA1R5G5B5>& target)
{
    if (!prepareTarget(source, hasPixels(source), target))
        return false;
    // Both buffers are row-major with equal width, so one index serves both.
    const size_t count = static_cast<size_t>(source.width) * static_cast<size_t>(source.height);
    for (size_t i = 0; i < count; i++)
        target.pixels[i] = ColorA1R5G5B5::fromColor(source.pixels[i]);
    return true;
}

bool convertSurface(const surface2d<Color24>& source, surface2d<Color24>& target)
{
    // Copying a surface onto itself would give memcpy overlapping ranges, which it does not allow.
    if (&source == &target)
        return source.isValid() && hasPixels(source);
    if (!prepareTarget(source, hasPixels(source), target))
        return false;
    // Columns are separate arrays, so each is copied by itself.
    for (int x = 0; x < source.width; x++)
        memcpy(target.columns[x], source.columns[x], static_cast<size_t>(source.height) * sizeof(Color24));
    return true;
}

bool convertSurface(const surface2d<unsigned char>& source, surface1d<unsigned char>& target)
{
    if (!prepareTarget(source, hasPixels(source), target))
        return false;
    for (int y = 0; y < source.height; y++)
        for (int x = 0; x < source.width; x++)
            target.pixel(x, y) = source.columns[x][y];
    return true;
}
