// A decoded picture in main memory (rows stored bottom row first), its conversions to and
// from surfaces and GDI bitmaps, and loading and saving by file type.
#pragma once

#include "core/Color.h"
#include "core/Vector.h"

#include <stdint.h>

class FileInterface;
class String;
template<class T> class surface1d;
template<class T> class surface2d;
struct HBITMAP__;
struct HWND__;
struct tagBITMAPINFO;

// What Image::copyToBitmap needs of a dialog preview bitmap (a DIB section of the dialog
// tools): its description, size, pixel format, window, handle and pixel buffer.
struct ImagePreviewBitmap
{
    const tagBITMAPINFO* info;
    int32_t width, height;
    // Direct3D format code of the pixels: 21 (A8R8G8B8) or 25 (A1R5G5B5).
    int32_t format;
    HWND__* window;
    HBITMAP__* bitmap;
    // width x height pixels of the format.
    void* pixels;
};

// Plain record: copies share the buffers; the owner calls release once.
struct Image
{
    // Pixels, rows one after the other without padding, bottom row first (24-bit rows from
    // fromHBitmap keep GDI's padding).
    uint8_t* data;
    // 256 entries of blue, green, red and an unused byte; only for formatPalette8.
    uint8_t* palette;
    int32_t width, height;
    // Pixel format code (Color.h): in practice formatPalette8, formatR5G6B5, formatColor24
    // or formatColor.
    int32_t format;
    // Set when release frees data and palette (storage from malloc/calloc).
    int32_t owned;

    // Empty and owned.
    Image();
    // Takes the buffers (owned).
    Image(uint8_t* data, uint8_t* palette, int32_t width, int32_t height, int32_t format);

    // When owned, frees data and palette; both become null.
    void release();
    uint8_t* getData() const { return data; }
    int32_t getPixelCount() const { return width * height; }
    int32_t getFormat() const { return format; }

    // Over the surface's pixels (rows in the surface's order), formatColor. With takeOver
    // the record takes the buffer and the surface is left empty (owned); without, it only
    // points at it (not owned).
    void fromColorSurface(bool takeOver, surface1d<Color>& surface);
    // A 24-bit copy of the surface (rows reversed when asked), formatColor24, owned. The
    // record is empty when the surface has no pixels or memory is short.
    void fromSurfaceAs24Bit(const surface2d<Color24>& surface, bool reverseRows);
    // A 32-bit copy of the surface with rows reversed, formatColor, owned.
    void fromSurfaceAs32Bit(const surface2d<Color>& surface);
    // The bitmap's pixels through GetDIBits: 32 bits (formatColor) or 24 bits with rows
    // padded to 4 bytes (formatColor24); rows top row first when topDown is set. The record
    // starts empty and owned; it stays empty for a null or unreadable bitmap.
    void fromHBitmap(HBITMAP__* bitmap, bool topDown, bool bits32);

    // Fills surface with the picture top row first: palette colours, 24- and 32-bit pixels,
    // R5G6B5 widened. Alpha: with a colour key (blue, green, red = key colour, alpha =
    // tolerance) 0 for pixels within the tolerance on all three channels, else 255; without,
    // 32-bit pixels keep theirs and the others get 255. The result is then resized to the
    // image size, or its powers of two with powerOfTwo, each side limited to its maximum
    // when both maxima are above 0. 1, or 0 (surface untouched) for an empty record or a
    // paletted one without palette.
    static int32_t toSurface(int32_t maxHeight, int32_t maxWidth, const Color* colourKey,
                             const Image& image, surface1d<Color>& surface, bool powerOfTwo);
    // Resamples the picture into the preview bitmap (rows reversed with flipRows), converts
    // to 16 bits for format 25 and uploads it with SetDIBits.
    static void copyToBitmap(const Image& image, const ImagePreviewBitmap& bitmap, bool flipRows);
    // Smallest and largest alpha (x, y) of a formatColor picture; (-1, -1) for any other.
    static intvec2d getAlphaRange(const Image& image);

    // 1 "bmp" "dib", 2 "res_bmp" "res_dib", 3 "pcx", 4 "tga", 5 "tiff" "tif", 6 "jpg"
    // "jpeg", 0 anything else (case-sensitive).
    static int32_t typeFromExtension(const String& text);
    // Decodes the file with the reader of the type into image, an emptied record (its
    // fields are reset, its buffers not freed); types 6 and 0 leave the record as it is.
    // The outcome is told by image.data.
    static void load(FileInterface& file, Image& image, const String& typeText);
    // Resets image to an empty record, then decodes resource id of the program's module: "bmp" as a bitmap
    // resource, "pcx" and "tga" as raw data. Any other type, id 0 or a missing resource
    // leaves the record empty.
    static void loadFromResource(Image& image, uint16_t resourceId, const String& typeText);
    // Type 1 ("bmp", "dib"): the BMP writer's result (1 written, 0 refused or failed); any
    // other type writes nothing and gives 0.
    static int32_t save(FileInterface& file, const Image& image, const String& typeText);
    // Writes the picture as a BMP file when the path's extension (lower-cased) is "bmp" or
    // "dib" and the picture can be written; the file is replaced only after a complete
    // write. Anything refused leaves the path untouched. True when the file was written.
    static bool saveFile(const Image& image, const String& path);

    // Size of any picture file D3DX reads, (0, 0) when it cannot.
    static intvec2d getFileSize(const String& path);
    // The same for a picture in memory (the file's data() and size()).
    static intvec2d getFileSizeInMemory(FileInterface& file);
};
