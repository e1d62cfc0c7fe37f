// An engine picture shown inside a dialog control through a GDI bitmap over the engine's
// own pixel buffer.
#pragma once

#include "core/ArrayHeap.h"
#include "core/Color.h"
#include "core/Image.h"
#include "platform/DialogTools.h"

#include <windows.h>

#include <stdint.h>

template<class T> class surface2d;
class Paint;

// A drawing target: a position and the pixel found there.
template<class T>
class Draw
{
public:
    Draw() : x(0), y(0) {}
    virtual ~Draw() = default;
    // Address of the pixel at (x, y).
    virtual T* pixelAt() = 0;
    virtual int getWidth() = 0;
    virtual int getHeight() = 0;

    // Writes c into every pixel, row by row.
    Draw& fill(T c)
    {
        const int width = getWidth(), height = getHeight();
        for (y = 0; y < height; ++y)
            for (x = 0; x < width; ++x)
                *pixelAt() = c;
        return *this;
    }
    // An antialiased line from a to b in c (Wu's method with 8-bit weights); every pixel is
    // clipped to the surface.
    Draw& line(const intvec2d& a, const intvec2d& b, T c);

    int32_t x, y;
};

template<> Draw<Color>& Draw<Color>::line(const intvec2d& a, const intvec2d& b, Color c);

class DialogTools::Bitmap : public Draw<Color>
{
public:
    // Direct3D format codes of the buffer.
    static constexpr int32_t formatA8R8G8B8 = 21;
    static constexpr int32_t formatA1R5G5B5 = 25;

    // No window, no bitmap, empty buffer.
    Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap() override;

    // The pixel at the drawing position, counted in 32-bit units; null without a buffer.
    Color* pixelAt() override;
    int getWidth() override;
    int getHeight() override;

    // A bitmap of the screen's depth for window: of its client size with useClientSize,
    // else width x height. False when the size is empty, the depth is neither 16 nor 32
    // bits, or the buffer or bitmap cannot be made (the bitmap is released then).
    virtual bool create(HWND window, bool useClientSize, int width, int height);

    // Shows picture resampled to the bitmap's size.
    void copy(surface2d<Color24>& picture);
    // Copies paint's pixels that are not fully transparent with its top-left at (column,
    // row), clipped to the bitmap; 32-bit buffers only.
    void pastePaint(const Paint& paint, int row, int column);
    // Uploads the buffer into the bitmap.
    void upload();
    // Uploads, then draws the whole bitmap into the window at point.
    void show(POINT point);
    // Deletes the bitmap and frees the buffer.
    void release();
    // What the picture converters need of this bitmap.
    ImagePreviewBitmap preview();

    HWND window;
    HBITMAP bitmap;
    BITMAPINFOHEADER info;
    int32_t format;
    ArrayHeap<unsigned char> pixelBuffer;
    unsigned char* pixels;
};
