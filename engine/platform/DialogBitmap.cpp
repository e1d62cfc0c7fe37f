// Dialog bitmaps: a GDI bitmap over a pixel buffer of the screen's depth.
#include "platform/DialogBitmap.h"

#include "core/CrashTrace.h"
#include "core/Paint.h"
#include "core/Surface.h"

#include <string.h>

// Holds a picture twice, in a pixel buffer that the engine draws into and in a GDI bitmap that can
// be blitted to a window. create makes both in the screen's depth; pastePaint and line change only
// the buffer, upload carries it into the bitmap, and show uploads before it blits. copy,
// pastePaint, upload and show do nothing without a successful create or after release. The line
// drawing works on any Draw<Color> surface and reaches its pixels through pixelAt.
TRACE_FILE(L"platform/DialogBitmap.cpp");

namespace {

// The pixel at (x, y) of the surface; null outside it.
Color* pixelOf(Draw<Color>& surface, int x, int y)
{
    if (x < 0 || y < 0 || x >= surface.getWidth() || y >= surface.getHeight())
        return nullptr;
    // The lookup moves the surface's own drawing position, so plot, blend and line all leave x and
    // y changed.
    surface.x = x;
    surface.y = y;
    return surface.pixelAt();
}

void plot(Draw<Color>& surface, int x, int y, Color c)
{
    if (Color* pixel = pixelOf(surface, x, y))
        *pixel = c;
}

// Each byte, alpha included, becomes (c * weight + p * (255 - weight)) >> 8.
void blend(Draw<Color>& surface, int x, int y, Color c, unsigned weight)
{
    Color* pixel = pixelOf(surface, x, y);
    if (!pixel)
        return;
    const auto mix = [weight](uint8_t colour, uint8_t old) {
        // With colour 200, old 100 and weight 128 this is (25600 + 12700) >> 8 = 149. The sum is
        // at most 255 * 255 = 65025, so the result fits a byte.
        return uint8_t((colour * weight + old * (255 - weight)) >> 8);
    };
    pixel->b = mix(c.b, pixel->b);
    pixel->g = mix(c.g, pixel->g);
    pixel->r = mix(c.r, pixel->r);
    pixel->a = mix(c.a, pixel->a);
}

} // namespace

// Orders the ends so that y never decreases, draws horizontal and vertical lines directly and the
// rest with two blended pixels per step. Both end pixels get the full colour, which is why the
// loops run from 1 to one step before the end.
template<>
Draw<Color>& Draw<Color>::line(const intvec2d& from, const intvec2d& to, Color c)
{
    intvec2d a = from, b = to;
    if (a.y > b.y) {
        a = to;
        b = from;
    }
    if (a.y == b.y) {
        for (int column = a.x < b.x ? a.x : b.x, last = a.x < b.x ? b.x : a.x; column <= last; ++column)
            plot(*this, column, a.y, c);
        return *this;
    }
    if (a.x == b.x) {
        for (int row = a.y; row <= b.y; ++row)
            plot(*this, a.x, row, c);
        return *this;
    }
    const int dx = b.x > a.x ? b.x - a.x : a.x - b.x;
    const int dy = b.y - a.y;
    const int sx = b.x < a.x ? -1 : 1;
    plot(*this, a.x, a.y, c);
    plot(*this, b.x, b.y, c);
    int px = a.x, py = a.y;
    // The fraction of a pixel by which the ideal line lies beyond the current one, in 1/65536
    // units. Its wrap past 65535 is the sign that a whole pixel was crossed.
    uint16_t error = 0;
    if (dy > dx) {
        // dx is below dy here, so the quotient fits 16 bits. For dx 1 and dy 4 it is 16384, and
        // the three inner steps have weights 64, 128 and 192 for the neighbour pixel.
        const uint16_t increment = uint16_t(int64_t(dx) * 65536 / dy);
        for (int i = 1; i < dy; ++i) {
            const uint16_t next = uint16_t(error + increment);
            if (next <= error)
                px += sx;
            ++py;
            const unsigned weight = next >> 8;
            blend(*this, px, py, c, 255 - weight);
            blend(*this, px + sx, py, c, weight);
            error = next;
        }
    } else {
        // An exact diagonal gives 65536, which becomes 0 in 16 bits. Then next equals error at
        // each step, so the <= below moves py every time and the neighbour gets weight 0.
        const uint16_t increment = uint16_t(int64_t(dy) * 65536 / dx);
        for (int i = 1; i < dx; ++i) {
            const uint16_t next = uint16_t(error + increment);
            if (next <= error)
                ++py;
            px += sx;
            const unsigned weight = next >> 8;
            blend(*this, px, py, c, 255 - weight);
            blend(*this, px, py + 1, c, weight);
            error = next;
        }
    }
    return *this;
}

DialogTools::Bitmap::Bitmap()
    : window(nullptr), bitmap(nullptr), info(), format(0), pixelBuffer(), pixels(nullptr)
{
}

DialogTools::Bitmap::~Bitmap()
{
    release();
}

Color* DialogTools::Bitmap::pixelAt()
{
    if (!pixels)
        return nullptr;
    // y counts rows in memory. Because biHeight is positive, row 0 is the bottom row of the shown
    // picture.
    return reinterpret_cast<Color*>(pixels) + (y * info.biWidth + x);
}

int DialogTools::Bitmap::getWidth()
{
    // release leaves info alone, so the size outlives the buffer; whether there is a picture shows
    // in pixels and bitmap.
    return info.biWidth;
}

int DialogTools::Bitmap::getHeight()
{
    return info.biHeight;
}

bool DialogTools::Bitmap::create(HWND target, bool useClientSize, int width, int height)
{
    TRACE_HERE();
    // Releasing first lets create be called again without a leak and leaves no old bitmap behind
    // when a later step fails.
    release();
    window = target;
    if (useClientSize) {
        RECT client = {};
        GetClientRect(target, &client);
        width = client.right - client.left;
        height = client.bottom - client.top;
    }
    HDC dc = GetDC(target);
    const int depth = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(target, dc);
    if (width <= 0 || height <= 0 || (depth != 32 && depth != 16))
        return false;
    // Computed in 64 bits because resize takes an int: 40000 x 20000 at 32 bits needs 3200000000
    // bytes and is refused.
    const int64_t bytes = static_cast<int64_t>(width) * height * (depth / 8);
    if (bytes > 0x7FFFFFFF || !pixelBuffer.resize(static_cast<int>(bytes)))
        return false;
    // pixels only points into pixelBuffer, so it must be renewed or cleared whenever that buffer
    // is resized or freed.
    pixels = pixelBuffer.getData();
    // A new bitmap is black, never left-over memory.
    memset(pixels, 0, static_cast<size_t>(bytes));
    format = depth == 32 ? formatA8R8G8B8 : formatA1R5G5B5;
    bitmap = CreateBitmap(width, height, 1, static_cast<UINT>(depth), pixels);
    if (!bitmap) {
        release();
        return false;
    }
    info = BITMAPINFOHEADER();
    info.biSize = sizeof(BITMAPINFOHEADER);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = static_cast<WORD>(depth);
    // At 16 bits BI_RGB means five bits per colour, which matches formatA1R5G5B5.
    info.biCompression = BI_RGB;
    info.biXPelsPerMeter = 6000;
    info.biYPelsPerMeter = 6000;
    return true;
}

void DialogTools::Bitmap::copy(surface2d<Color24>& picture)
{
    TRACE_HERE();
    if (!pixels)
        return;
    surface2d<Color24> sized;
    // The resampling goes into a temporary, so when it fails the picture shown so far stays
    // intact.
    if (!surface2d<Color24>::resampleInto(sized, picture, info.biWidth, info.biHeight))
        return;
    // The element type must match the depth: 4-byte pixels written to a 16-bit buffer would run
    // past its end.
    if (format == formatA8R8G8B8) {
        surface1d<Color> target(info.biWidth, info.biHeight, reinterpret_cast<Color*>(pixels));
        convertSurface(sized, target);
    } else {
        surface1d<ColorA1R5G5B5> target(info.biWidth, info.biHeight,
                                        reinterpret_cast<ColorA1R5G5B5*>(pixels));
        convertSurface(sized, target);
    }
    upload();
}

void DialogTools::Bitmap::pastePaint(const Paint& paint, int row, int column)
{
    if (!pixels || format != formatA8R8G8B8)
        return;
    Color* buffer = reinterpret_cast<Color*>(pixels);
    const int width = info.biWidth;
    const int height = info.biHeight;
    for (int px = 0; px < paint.width; ++px) {
        // Clipping each pixel allows negative positions and paints larger than the bitmap.
        const int tx = column + px;
        if (tx < 0 || tx >= width)
            continue;
        for (int py = 0; py < paint.height; ++py) {
            const int ty = row + py;
            if (ty < 0 || ty >= height)
                continue;
            // In a bitmap of height 10, target row 2 is buffer row 10 - 1 - 2 = 7. A pixel with
            // any alpha above 0 replaces the old one whole, without blending, and appears only
            // after an upload.
            const Color& c = paint.pixel(px, py);
            // The buffer's rows run bottom-up.
            if (c.a != 0)
                buffer[(height - 1 - ty) * width + tx] = c;
        }
    }
}

void DialogTools::Bitmap::upload()
{
    if (!bitmap || !pixels)
        return;
    HDC dc = GetDC(window);
    // SetDIBits requires that the bitmap is not selected into a device context, which is why show
    // uploads before it selects it.
    SetDIBits(dc, bitmap, 0, static_cast<UINT>(info.biHeight), pixels,
              reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ReleaseDC(window, dc);
}

void DialogTools::Bitmap::show(POINT point)
{
    if (!bitmap)
        return;
    upload();
    HDC dc = GetDC(window);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    BitBlt(dc, point.x, point.y, info.biWidth, info.biHeight, source, 0, 0, SRCCOPY);
    // The bitmap must be deselected before the context is deleted; while selected it could not be
    // deleted by release.
    SelectObject(source, old);
    DeleteDC(source);
    ReleaseDC(window, dc);
}

void DialogTools::Bitmap::release()
{
    if (bitmap)
        DeleteObject(bitmap);
    bitmap = nullptr;
    pixelBuffer.freeData();
    pixels = nullptr;
}

ImagePreviewBitmap DialogTools::Bitmap::preview()
{
    ImagePreviewBitmap record;
    // The record points at this object's own header, so it must not be used after the object is
    // gone.
    record.info = reinterpret_cast<const BITMAPINFO*>(&info);
    record.width = info.biWidth;
    record.height = info.biHeight;
    record.format = format;
    record.window = window;
    record.bitmap = bitmap;
    record.pixels = pixels;
    return record;
}
