// The image record: surfaces in and out, alpha range, and loading and saving by file type.
#include "core/Image.h"

#include "core/CrashTrace.h"
#include "core/FileArray.h"
#include "core/ImageLoad.h"
#include "core/Resource.h"
#include "core/String.h"
#include "core/Surface.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

// Moves pictures between Image records, surfaces and files. Records keep the bottom row first
// while toSurface produces the top row first, so it mirrors the rows as it widens every format to
// 32 bits. Loading picks a reader from the type text, and a resource passes through the same
// load() once its resource type is chosen. Saving goes through memory before the path is written.
// The functions that fill a record overwrite its pointers without freeing them, so a record that
// owns buffers must be released first.
TRACE_FILE(L"core/Image.cpp");

Image::Image() : data(nullptr), palette(nullptr), width(0), height(0), format(formatNone), owned(1) {}

Image::Image(uint8_t* data, uint8_t* palette, int32_t width, int32_t height, int32_t format)
    : data(data), palette(palette), width(width), height(height), format(format), owned(1)
{
}

void Image::release()
{
    // Copies share these pointers, so releasing one owned copy leaves the others dangling. A
    // second release of the same record is harmless, because both pointers are null by then.
    if (owned) {
        free(data);
        free(palette);
    }
    data = nullptr;
    palette = nullptr;
}

void Image::fromColorSurface(bool takeOver, surface1d<Color>& surface)
{
    TRACE_HERE();
    // The size is taken before detach(), which leaves the surface empty.
    width = surface.width;
    height = surface.height;
    format = formatColor;
    palette = nullptr;
    // Only a buffer the surface owns can change hands; a borrowed one is pointed at.
    if (takeOver && surface.ownsPixels) {
        data = reinterpret_cast<uint8_t*>(surface.detach());
        owned = 1;
    } else {
        data = reinterpret_cast<uint8_t*>(surface.getData());
        // The record now borrows the pixels, so the surface must keep its buffer for as long as
        // the record is used.
        owned = 0;
    }
}

void Image::fromSurfaceAs24Bit(const surface2d<Color24>& surface, bool reverseRows)
{
    TRACE_HERE();
    surface1d<Color24> rows;
    convertSurface(surface, rows, reverseRows);
    // A failed conversion leaves no pixels, and the size then becomes 0 to match the null data.
    // This has to be read before detach() empties rows.
    width = rows.getData() ? rows.width : 0;
    height = rows.getData() ? rows.height : 0;
    data = reinterpret_cast<uint8_t*>(rows.detach());
    palette = nullptr;
    format = formatColor24;
    owned = 1;
}

void Image::fromSurfaceAs32Bit(const surface2d<Color>& surface)
{
    TRACE_HERE();
    surface1d<Color> rows;
    convertSurface(surface, rows);
    width = rows.getData() ? rows.width : 0;
    height = rows.getData() ? rows.height : 0;
    data = reinterpret_cast<uint8_t*>(rows.detach());
    palette = nullptr;
    format = formatColor;
    owned = 1;
}

int32_t Image::toSurface(int32_t maxHeight, int32_t maxWidth, const Color* colourKey, const Image& image,
                         surface1d<Color>& surface, bool powerOfTwo)
{
    TRACE_HERE();
    if (!image.data || (image.format == formatPalette8 && !image.palette) || image.width <= 0 ||
        image.height <= 0)
        return 0;
    int32_t targetWidth = image.width;
    int32_t targetHeight = image.height;
    // A 300 x 200 picture becomes 512 x 256 with powerOfTwo, and maxima of 256 x 256 then cut it
    // to 256 x 256. If either maximum is 0 or less, neither side is limited. Note that maxHeight
    // comes before maxWidth in the parameter list.
    if (powerOfTwo) {
        targetWidth = nextPowerOfTwo(targetWidth);
        targetHeight = nextPowerOfTwo(targetHeight);
    }
    if (maxWidth > 0 && maxHeight > 0) {
        if (targetWidth > maxWidth)
            targetWidth = maxWidth;
        if (targetHeight > maxHeight)
            targetHeight = maxHeight;
    }

    surface.allocate(image.width, image.height);
    // Catches a failed allocation before the loop writes through the surface.
    if (!surface.getData() || surface.width != image.width || surface.height != image.height)
        return 0;

    const int32_t bytes = bytesPerPixel(image.format);
    for (int32_t row = 0; row < image.height; ++row) {
        // The product is formed in size_t so that a large picture does not overflow 32 bits.
        const uint8_t* source = image.data + size_t(row) * size_t(image.width) * size_t(bytes);
        // Source row 0 is the bottom row and goes to the last surface row; in a picture 100 rows
        // high, row 0 lands in row 99.
        Color* target = &surface.pixel(0, image.height - 1 - row);
        for (int32_t x = 0; x < image.width; ++x) {
            Color& c = target[x];
            switch (image.format) {
            case formatPalette8: {
                // Each entry takes 4 bytes in the order blue, green, red, unused: index 5 reads
                // bytes 20 to 22.
                const uint8_t* entry = image.palette + 4 * source[x];
                c.setARGB(255, entry[2], entry[1], entry[0]);
                break;
            }
            case formatColor24:
                c.setARGB(255, source[3 * x + 2], source[3 * x + 1], source[3 * x]);
                break;
            case formatColor:
                c.setARGB(source[4 * x + 3], source[4 * x + 2], source[4 * x + 1], source[4 * x]);
                break;
            case formatR5G6B5: {
                // The low byte comes first, so bytes 00 F8 form F800, which is full red.
                const uint32_t word = source[2 * x] | (source[2 * x + 1] << 8);
                c = Color::fromARGB(convertPixel(word, 21, 255, 23));
                break;
            }
            default:
                break;
            }
            if (colourKey) {
                // The key's alpha is the tolerance. With key blue 255, green 0, red 255 and
                // tolerance 8, a pixel of 250, 5, 255 differs by 5, 5 and 0 and becomes
                // transparent; with green 9 it becomes opaque. This replaces the alpha a 32-bit
                // pixel brought along.
                const int tolerance = colourKey->a;
                const bool inKey = abs(int(c.b) - int(colourKey->b)) <= tolerance &&
                                   abs(int(c.g) - int(colourKey->g)) <= tolerance &&
                                   abs(int(c.r) - int(colourKey->r)) <= tolerance;
                c.a = inKey ? 0 : 255;
            }
        }
    }
    if (targetWidth != image.width || targetHeight != image.height)
        surface.resize(targetWidth, targetHeight, false, false);
    return 1;
}

intvec2d Image::getAlphaRange(const Image& image)
{
    if (image.format != formatColor || !image.data)
        return intvec2d(-1, -1);
    // The bounds start crossed so that the first pixel sets both: alphas 10, 200, 90 give (10,
    // 200).
    int lowest = 255;
    int highest = 0;
    // Widened before multiplying, so the count and the byte index below stay 64-bit.
    const int64_t count = int64_t(image.width) * int64_t(image.height);
    for (int64_t i = 0; i < count; ++i) {
        const int alpha = image.data[4 * i + 3];
        if (alpha < lowest)
            lowest = alpha;
        if (alpha > highest)
            highest = alpha;
    }
    return intvec2d(lowest, highest);
}

int32_t Image::typeFromExtension(const String& text)
{
    struct Entry
    {
        const wchar_t* text;
        int32_t type;
    };
    static const Entry table[] = {
        {L"bmp", 1}, {L"dib", 1}, {L"res_bmp", 2}, {L"res_dib", 2}, {L"pcx", 3},  {L"tga", 4},
        {L"tiff", 5}, {L"tif", 5}, {L"jpg", 6},     {L"jpeg", 6},    {nullptr, 0},
    };
    for (const Entry* e = table; e->text; ++e)
        if (wcscmp(text.getText(), e->text) == 0)
            return e->type;
    return 0;
}

void Image::load(FileInterface& file, Image& image, const String& typeText)
{
    TRACE_HERE();
    const int32_t type = typeFromExtension(typeText);
    // Tested before the reset, so an unsupported type does not wipe the record.
    if (type < 1 || type > 5)
        return;
    // The caller hands in an emptied record; the readers fill it or leave it empty.
    image = Image();
    switch (type) {
    case 1:
        ImageLoad::readBmp(file, image, true);
        break;
    case 2:
        ImageLoad::readBmp(file, image, false);
        break;
    case 3:
        ImageLoad::readPcx(file, image);
        break;
    case 4:
        ImageLoad::readTga(file, image);
        break;
    default:
        ImageLoad::readTiff(file, image);
        break;
    }
}

void Image::loadFromResource(Image& image, uint16_t resourceId, const String& typeText)
{
    TRACE_HERE();
    image = Image();
    if (resourceId == 0)
        return;
    const wchar_t* resourceType = nullptr;
    String type(typeText);
    if (wcscmp(typeText.getText(), L"bmp") == 0) {
        // A bitmap resource has no BITMAPFILEHEADER, unlike a .bmp file, so the type is switched
        // to the one for which load() passes false to readBmp.
        type = L"res_bmp";
        resourceType = MAKEINTRESOURCEW(2); // RT_BITMAP
    } else if (wcscmp(typeText.getText(), L"pcx") == 0 || wcscmp(typeText.getText(), L"tga") == 0) {
        resourceType = MAKEINTRESOURCEW(10); // RT_RCDATA
    }
    // Types load() could decode from a file, such as "dib" or "tiff", also end here, since no
    // resource type is assigned to them.
    if (!resourceType)
        return;
    Resource resource(resourceId, resourceType);
    if (!resource.isOpen())
        return;
    load(resource, image, type);
    resource.close();
}

int32_t Image::save(FileInterface& file, const Image& image, const String& typeText)
{
    TRACE_HERE();
    if (typeFromExtension(typeText) != 1)
        return 0;
    return ImageLoad::writeBmp(image, file);
}

bool Image::saveFile(const Image& image, const String& path)
{
    TRACE_HERE();
    if (path.isEmpty() || !image.data)
        return false;
    // The last dot of the whole path is used, so "C:/a.b/name" yields "b/name", which matches no
    // type and is refused.
    const wchar_t* dot = wcsrchr(path.getText(), L'.');
    String extension(dot ? dot + 1 : L"");
    // typeFromExtension compares case-sensitively; without this "X.BMP" would be refused.
    extension.toLower();
    // Refused before the target is touched: an old file under that name stays as it is.
    if (typeFromExtension(extension) != 1 || !ImageLoad::canWriteBmp(image))
        return false;
    // The BMP is built in memory first, so a failing writer returns before the path is touched.
    FileArray content(64 * 1024);
    if (!save(content, image, extension))
        return false;
    return content.saveToFile(path);
}
