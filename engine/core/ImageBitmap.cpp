// Images and GDI bitmaps, and picture sizes through D3DX (else the imaging codecs).
#include "core/Image.h"

#include "core/CrashTrace.h"
#include "core/FileInterface.h"
#include "core/ImageBytes.h"
#include "core/PictureCodec.h"
#include "core/String.h"
#include "core/Surface.h"

#include <windows.h>
#include <d3dx9tex.h>

#include <stdlib.h>

// Copies pixels between GDI bitmaps and Image records and finds picture sizes without decoding
// into a record. fromHBitmap reads a bitmap through GetDIBits, while copyToBitmap goes through
// toSurface and a resize before handing the pixels to SetDIBits. The two size queries ask D3DX
// first and turn to PictureCodec when the library, the function or the answer is lacking.
TRACE_FILE(L"core/ImageBitmap.cpp");

namespace
{
    const int32_t d3dFormatA8R8G8B8 = 21;
    const int32_t d3dFormatA1R5G5B5 = 25;

    typedef HRESULT(WINAPI* InfoFromFile)(const WCHAR* file, D3DXIMAGE_INFO* info);
    typedef HRESULT(WINAPI* InfoFromMemory)(const void* data, UINT size, D3DXIMAGE_INFO* info);

    // D3DX is loaded when a size is first asked for, so that the engine links without it.
    HMODULE d3dx()
    {
        // Loaded once, on the first call. A null result is kept too, so a failed load is not tried
        // again.
        static HMODULE module = LoadLibraryW(L"d3dx9_42.dll");
        return module;
    }

    template<class F> F d3dxFunction(const char* name)
    {
        HMODULE module = d3dx();
        return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    }
}

void Image::fromHBitmap(HBITMAP__* bitmap, bool topDown, bool bits32)
{
    TRACE_HERE();
    *this = Image();
    if (!bitmap)
        return;
    BITMAP description;
    if (!GetObjectW(bitmap, sizeof(description), &description))
        return;
    // Room for 4 bytes a pixel also holds 24-bit rows padded to 4 bytes.
    uint8_t* buffer = ImageBytes::allocatePixels(description.bmWidth, description.bmHeight, 4);
    if (!buffer)
        return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = description.bmWidth;
    // GDI takes a negative height as a request for rows from the top down.
    info.bmiHeader.biHeight = topDown ? -description.bmHeight : description.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits32 ? 32 : 24;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, UINT(description.bmHeight), buffer, &info, DIB_RGB_COLORS);
    // Released before the result is tested, so neither way out leaks the device context.
    ReleaseDC(nullptr, screen);
    if (rows <= 0) {
        // The record does not hold the buffer yet, so it must be freed here; the record stays
        // empty.
        free(buffer);
        return;
    }
    data = buffer;
    width = description.bmWidth;
    height = description.bmHeight;
    format = bits32 ? formatColor : formatColor24;
}

void Image::copyToBitmap(const Image& image, const ImagePreviewBitmap& bitmap, bool flipRows)
{
    CrashTrace::setLastString(L"Image::copyToBitmap");
    TRACE_HERE();
    if (!bitmap.pixels || !bitmap.info || bitmap.width <= 0 || bitmap.height <= 0 ||
        (bitmap.format != d3dFormatA8R8G8B8 && bitmap.format != d3dFormatA1R5G5B5))
        return;
    const bool direct = bitmap.format == d3dFormatA8R8G8B8;
    // For A8R8G8B8 the surface lies directly over the bitmap's pixels and the resize writes into
    // them. For A1R5G5B5 it is given no buffer, and the 32-bit result is converted afterwards.
    surface1d<Color> sized(bitmap.width, bitmap.height, direct ? static_cast<Color*>(bitmap.pixels) : nullptr);
    surface1d<Color> picture;
    // The maxima of -1 switch off the size limits, and no colour key is applied.
    if (!sized.getData() || !toSurface(-1, -1, nullptr, image, picture, false))
        return;
    if (!picture.resize(bitmap.width, bitmap.height, false, flipRows, &sized))
        return;
    if (!direct) {
        // This surface lies over the bitmap's own pixels, so the conversion fills the buffer that
        // SetDIBits reads.
        surface1d<ColorA1R5G5B5> words(bitmap.width, bitmap.height, static_cast<ColorA1R5G5B5*>(bitmap.pixels));
        convertSurface(sized, words);
    }
    HDC dc = GetDC(bitmap.window);
    SetDIBits(dc, bitmap.bitmap, 0, UINT(bitmap.height), bitmap.pixels, bitmap.info, DIB_RGB_COLORS);
    ReleaseDC(bitmap.window, dc);
}

intvec2d Image::getFileSize(const String& path)
{
    TRACE_HERE();
    InfoFromFile query = d3dxFunction<InfoFromFile>("D3DXGetImageInfoFromFileW");
    D3DXIMAGE_INFO info;
    int width = 0, height = 0;
    // Sixteen bits per channel: D3DX knows no size, the imaging codecs do.
    if ((!query || FAILED(query(path.getText(), &info))) && !PictureCodec::getFileSize(path.getText(), width, height))
        return intvec2d(0, 0);
    // The width stays 0 when D3DX answered, because the codec is then not called, and info is
    // filled. When the codec answers with 640 x 480, the width is 640 and info, which may hold
    // nothing, is not read.
    return width > 0 ? intvec2d(width, height) : intvec2d(int(info.Width), int(info.Height));
}

intvec2d Image::getFileSizeInMemory(FileInterface& file)
{
    TRACE_HERE();
    const uint8_t* bytes = file.data();
    const int32_t size = file.size();
    InfoFromMemory query = d3dxFunction<InfoFromMemory>("D3DXGetImageInfoFromFileInMemory");
    D3DXIMAGE_INFO info;
    int width = 0, height = 0;
    // A file kind that keeps the default data() returns null and so gets (0, 0), even when its
    // content is a valid picture.
    if (!bytes || size <= 0)
        return intvec2d(0, 0);
    // The order matters: the codec runs only when D3DX is absent or fails, and the width tested
    // below relies on that.
    if ((!query || FAILED(query(bytes, UINT(size), &info))) &&
        !PictureCodec::getMemorySize(bytes, uint32_t(size), width, height))
        return intvec2d(0, 0);
    return width > 0 ? intvec2d(width, height) : intvec2d(int(info.Width), int(info.Height));
}
