// Pixel containers: the common base surface with its sampling state, surface1d<T> (one
// row-major buffer, row 0 = top row) and surface2d<T> (one array per column, y = 0 at the top),
// and the conversions between surface types.
//
// Pixel storage allocated by a surface comes from calloc (zeroed). A buffer taken with
// detach is the caller's and is freed with free(). A surface built over a caller's buffer
// never frees it.
#pragma once

#include "core/Color.h"
#include "core/CrashTrace.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

// The smallest power of two that is at least n; 2 for n up to 2; 0 for n above 2^30.
int nextPowerOfTwo(int n);

class surface
{
public:
    // Sampling position in the unit square (0 = left or top edge, 1 = right or bottom edge).
    float u, v;
    int32_t format;
    // -1 while the surface has no size.
    int32_t width, height;
    int32_t lastColumn, lastRow;
    // Set when the surface allocated its storage and must free it.
    int32_t ownsPixels;
    // u x width and v x height of the last sample.
    float scaledU, scaledV;
    // 2 x 2 neighbourhood of the last sample: left column, top row, right column, bottom row.
    int32_t x0, y0, x1, y1;
    // Interpolation fractions of the last sample, 0 to 255.
    int32_t fx, fy;
    // Neighbours wrap around the edges when set, else they stop at the last column and row.
    int32_t wrap;

    surface(int width, int height, int format);
    virtual ~surface();

    surface(const surface&) = delete;
    surface& operator=(const surface&) = delete;

    // Sets the size and the last column and row; allocates nothing.
    void setSize(int width, int height);
    // Width and height above 0 and a pixel format.
    bool isValid() const { return width > 0 && height > 0 && format != formatNone; }
    // scaledU, scaledV, the neighbourhood and the fractions from u and v; a position off the
    // surface is wrapped or clamped onto it. Nothing without a size.
    void prepareBilinear();

protected:
    // Size, last column and row to -1, not owning.
    void resetSize();
    // Checks a pixel count against the allocator's limit: false when width x height
    // elements of elementSize bytes cannot be allocated.
    static bool fitsAllocation(int width, int height, unsigned elementSize);
};

template<class T> class surface2d;

// width x height values of T in one buffer, pixel (x, y) at y * width + x, row 0 first.
template<class T>
class surface1d : public surface, public enumFormat<T>
{
public:
    T* pixels;
    // Result of the last sampling call.
    T sample;

    // Empty: no buffer, size -1, not owning.
    surface1d() : surface(-1, -1, enumFormat<T>::formatCode()), pixels(nullptr), sample() {}
    // Over buffer (not owning) when given, else allocated (zeroed, owning).
    surface1d(int width, int height, T* buffer = nullptr)
        : surface(-1, -1, enumFormat<T>::formatCode()), pixels(nullptr), sample()
    {
        if (buffer) {
            setSize(width, height);
            pixels = buffer;
        } else {
            allocate(width, height);
        }
    }
    static surface1d surface1dSized(int width, int height, T* buffer)
    {
        return surface1d(width, height, buffer);
    }
    // Converting constructors: an empty surface, then convertSurface(source, *this).
    template<class S> explicit surface1d(const S& source) : surface1d() { convertSurface(source, *this); }
    template<class S> surface1d(const S& source, bool reverseRows) : surface1d()
    {
        convertSurface(source, *this, reverseRows);
    }
    ~surface1d() override { freeData(); }

    // Zeroed owning storage of width x height. Nothing when either is 0 or below or the size
    // is the current one (the pixels stay). A failed allocation leaves pixels null with the
    // new size set.
    void allocate(int width, int height);
    // Frees the storage when owning; empty afterwards.
    void freeData();
    // The buffer, which the caller now owns (free()); the surface is left empty.
    T* detach()
    {
        T* buffer = pixels;
        pixels = nullptr;
        resetSize();
        return buffer;
    }

    T* getData() { return pixels; }
    const T* getData() const { return pixels; }
    // No bounds check.
    T& pixel(int x, int y) { return pixels[static_cast<ptrdiff_t>(y) * width + x]; }
    const T& pixel(int x, int y) const { return pixels[static_cast<ptrdiff_t>(y) * width + x]; }

    // Bilinear sample at (u, v) into sample (defined for Color).
    const T& sampleBilinear();
    // Resamples to width x height (defined for Color): an area-averaging prefilter when
    // shrinking and prefilter is set, then bilinear sampling; flipRows turns the picture
    // upside down. With target the result goes there (sized first; an existing target of
    // that size keeps its buffer) and this surface is unchanged; without, this surface takes
    // the result, and an unchanged size without flip leaves it as it is. False when the
    // surface has no pixels, the size is not above 0 or an allocation failed.
    bool resize(int width, int height, bool prefilter, bool flipRows, surface1d* target = nullptr);
};

// width x height values of T as width columns of height values, pixel (x, y) at columns[x][y].
template<class T>
class surface2d : public surface, public enumFormat<T>
{
public:
    T** columns;
    // Result of the last sampling call.
    T sample;

    // Empty: no columns, size -1, not owning.
    surface2d() : surface(-1, -1, enumFormat<T>::formatCode()), columns(nullptr), sample() {}
    // Allocated (zeroed, owning).
    surface2d(int width, int height) : surface2d() { allocate(width, height); }
    // Over the caller's columns without copying (never freed); with null columns the same as
    // the sized constructor.
    surface2d(int width, int height, T** pixels) : surface2d()
    {
        if (!pixels) {
            allocate(width, height);
        } else if (width > 0 && height > 0) {
            setSize(width, height);
            columns = pixels;
        }
    }
    static surface2d surface2dSized(int width, int height) { return surface2d(width, height); }
    ~surface2d() override { freeData(); }

    // Zeroed owning columns of width x height. Nothing when either is 0 or below or the size
    // is the current one. When any part of the allocation fails, columns is null with the
    // new size set.
    void allocate(int width, int height);
    // Frees every column and the column array when owning; empty afterwards.
    void freeData();
    // allocate under the older builds' name: nothing unless both sizes are above 0 and one
    // differs from the current size; the pixels start cleared.
    void resize(int newWidth, int newHeight) { allocate(newWidth, newHeight); }
    // This surface sized to source's and filled with its pixels, source row y going to row
    // height - 1 - y when flipVertical is set. Nothing when source has no pixels.
    void copyFrom(const surface2d& source, bool flipVertical);
    // Area-averaging shrink of *source towards target's size (defined for ColorValue24): 1 when
    // target holds the result, 0 when source now points at a new intermediate surface (made
    // with new) that the caller finishes or enlarges. The caller deletes every intermediate.
    static int shrinkTo(surface2d*& source, surface2d& target);
    // Frees the own storage and takes other's columns, size and ownership; other is left empty.
    void takeOver(surface2d& other);
    // Height divided by width.
    float getAspectRatio() const { return static_cast<float>(height) / static_cast<float>(width); }

    T** getData() { return columns; }
    // No bounds check.
    T& pixel(int x, int y) { return columns[x][y]; }
    const T& pixel(int x, int y) const { return columns[x][y]; }

    // Bilinear sample at (u, v) into sample (defined for Color24 and Color).
    const T& sampleBilinear();
    // Resamples source into destination at width x height (defined for Color24): the
    // area-averaging prefilter when shrinking, then bilinear sampling; a copy when the
    // source has that size already. False when the source has no pixels, the size is not
    // above 0, destination is source or an allocation failed.
    static bool resampleInto(surface2d& destination, surface2d& source, int width, int height);

    // Float copy (defined for Color24): out sized like this, each channel's byte as a float
    // (0 to 255). False when this has no pixels or out could not be sized.
    bool toColorValue24(surface2d<ColorValue24>& out) const;
    // Byte copy (defined for ColorValue24): out sized like this, each channel truncated and
    // held within 0..255. False as toColorValue24.
    bool toColor24(surface2d<Color24>& out) const;
    // This picture at width x height in out (defined for ColorValue24): an axis that shrinks
    // is area-averaged first; an axis that still grows is sampled bilinearly (or from the 4 x 4
    // neighbourhood with bicubic), edges clamped. A copy when the size is the same. False for
    // no out, out being this, no pixels, a size not above 0 or a failed allocation.
    bool scaleTo(int width, int height, bool bicubic, surface2d* out);
};

// Conversions between surface types. The target is sized to the source first (a target
// that already has that size keeps its buffer, so a surface over a caller's buffer is
// filled in place). False when the source is not valid or has no pixels (the target is
// then unchanged) or when the target could not be sized.

// Bytes copied; rows reversed when asked.
bool convertSurface(const surface2d<Color24>& source, surface1d<Color24>& target, bool reverseRows);
// Rows reversed (source row y becomes target row height - 1 - y).
bool convertSurface(const surface2d<Color>& source, surface1d<Color>& target);
// Rows reversed; alpha 255.
bool convertSurface(const surface2d<Color24>& source, surface1d<Color>& target);
// Rows reversed; alpha bit set, each channel's top five bits.
bool convertSurface(const surface2d<Color24>& source, surface1d<ColorA1R5G5B5>& target);
// Rows kept; alpha bit from the alpha's top bit, each channel's top five bits.
bool convertSurface(const surface1d<Color>& source, surface1d<ColorA1R5G5B5>& target);
// Same size; copied.
bool convertSurface(const surface2d<Color24>& source, surface2d<Color24>& target);
// Rows kept; copied.
bool convertSurface(const surface2d<unsigned char>& source, surface1d<unsigned char>& target);

// Sampling and resampling, defined with the resamplers.
template<> const Color& surface1d<Color>::sampleBilinear();
template<> const Color24& surface2d<Color24>::sampleBilinear();
template<> const Color& surface2d<Color>::sampleBilinear();
template<> bool surface1d<Color>::resize(int width, int height, bool prefilter, bool flipRows,
                                         surface1d<Color>* target);
template<> bool surface2d<Color24>::resampleInto(surface2d<Color24>& destination,
                                                 surface2d<Color24>& source, int width, int height);
// Float colours: fractions x - x0 and y - y0 unquantised; a position off the surface is
// wrapped or clamped onto it.
template<> const ColorValue24& surface2d<ColorValue24>::sampleBilinear();
template<> int surface2d<ColorValue24>::shrinkTo(surface2d<ColorValue24>*& source, surface2d<ColorValue24>& target);
template<> bool surface2d<Color24>::toColorValue24(surface2d<ColorValue24>& out) const;
template<> bool surface2d<ColorValue24>::toColor24(surface2d<Color24>& out) const;
template<> bool surface2d<ColorValue24>::scaleTo(int width, int height, bool bicubic, surface2d<ColorValue24>* out);

// Storage of both families.

template<class T>
void surface1d<T>::allocate(int newWidth, int newHeight)
{
    if (newWidth <= 0 || newHeight <= 0 || (newWidth == width && newHeight == height))
        return;
    if (ownsPixels && pixels)
        free(pixels);
    pixels = nullptr;
    ownsPixels = 0;
    setSize(newWidth, newHeight);
    setLastValuesAB(newWidth, newHeight);
    if (!fitsAllocation(newWidth, newHeight, sizeof(T)))
        return;
    pixels = static_cast<T*>(calloc(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight), sizeof(T)));
    ownsPixels = pixels ? 1 : 0;
}

template<class T>
void surface1d<T>::freeData()
{
    if (ownsPixels && pixels)
        free(pixels);
    pixels = nullptr;
    resetSize();
}

template<class T>
void surface2d<T>::allocate(int newWidth, int newHeight)
{
    if (newWidth <= 0 || newHeight <= 0 || (newWidth == width && newHeight == height))
        return;
    freeData();
    setSize(newWidth, newHeight);
    setLastValuesAB(newWidth, newHeight);
    if (!fitsAllocation(newWidth, newHeight, sizeof(T)))
        return;
    T** array = static_cast<T**>(calloc(static_cast<size_t>(newWidth), sizeof(T*)));
    if (!array)
        return;
    for (int x = 0; x < newWidth; x++) {
        array[x] = static_cast<T*>(calloc(static_cast<size_t>(newHeight), sizeof(T)));
        if (!array[x]) {
            // A surface with a missing column would crash its users: all or nothing.
            for (int k = 0; k < x; k++)
                free(array[k]);
            free(array);
            return;
        }
    }
    columns = array;
    ownsPixels = 1;
}

template<class T>
void surface2d<T>::takeOver(surface2d& other)
{
    if (&other == this)
        return;
    freeData();
    columns = other.columns;
    ownsPixels = other.ownsPixels;
    setSize(other.width, other.height);
    other.columns = nullptr;
    other.resetSize();
}

template<class T>
void surface2d<T>::copyFrom(const surface2d& source, bool flipVertical)
{
    if (&source == this || !source.columns || source.width <= 0 || source.height <= 0)
        return;
    allocate(source.width, source.height);
    if (!columns || width != source.width || height != source.height)
        return;
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++)
            columns[x][flipVertical ? height - 1 - y : y] = source.columns[x][y];
}

template<class T>
void surface2d<T>::freeData()
{
    if (ownsPixels && columns) {
        for (int x = 0; x < width; x++)
            free(columns[x]);
        free(columns);
    }
    columns = nullptr;
    resetSize();
}
