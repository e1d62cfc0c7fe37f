// The image record: types by extension, loading, saving to files, resources, surfaces in and
// out, the alpha range, GDI bitmaps and the D3DX size query.
#include "core/FileArray.h"
#include "core/Image.h"
#include "core/ImageLoad.h"
#include "core/String.h"
#include "core/Surface.h"

#include "FileTestFolder.h"
#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

using namespace ImageFixtures;

namespace {

// An owned 24-bit record of the picture (bottom row first).
Image colour24Image(const Picture& p)
{
    // Rows are packed without padding, so a 3 x 2 picture takes 18 bytes. The buffer passes to the
    // returned record, and the tests wrap that record in OwnedImage to have it released.
    uint8_t* data = static_cast<uint8_t*>(malloc(size_t(p.width) * p.height * 3));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Turns the picture's top-first rows into the record's bottom-first order. In a 3 x 2
            // picture the pixel at x 1, y 0 lands in row 2 - 1 - 0 = 1 and starts at byte 3 * (1 *
            // 3 + 1) = 12.
            uint8_t* e = data + 3 * (size_t(p.height - 1 - y) * p.width + x);
            const Rgba c = p.at(x, y);
            // Blue is stored first. The picture's alpha is dropped, so tests compare such records
            // with opaque colours.
            e[0] = c.b;
            e[1] = c.g;
            e[2] = c.r;
        }
    return Image(data, nullptr, p.width, p.height, formatColor24);
}

// Releases its record at the end of the scope, also when a failed ASSERT returns from the test
// early.
struct OwnedImage
{
    Image image;
    explicit OwnedImage(const Image& i) : image(i) {}
    ~OwnedImage() { image.release(); }
    // A copy would release the same pixels a second time, so copying is barred.
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
};

Rgba surfacePixel(surface1d<Color>& s, int x, int y)
{
    const Color c = s.pixel(x, y);
    return {c.r, c.g, c.b, c.a};
}

} // namespace

// The text must match exactly: other case, a trailing blank, a leading dot or an empty text gives
// 0, the number for no type. Two spellings may share a number, as tif and tiff do with 5.
TEST(Image, TypeFromExtensionIsExactAndCaseSensitive)
{
    struct Case
    {
        const wchar_t* text;
        int32_t type;
    };
    const Case cases[] = {
        {L"bmp", 1},  {L"dib", 1},  {L"res_bmp", 2}, {L"res_dib", 2}, {L"pcx", 3}, {L"tga", 4},
        {L"tiff", 5}, {L"tif", 5},  {L"jpg", 6},     {L"jpeg", 6},    {L"BMP", 0}, {L"Tga", 0},
        {L"png", 0},  {L"", 0},     {L"bmp ", 0},    {L".bmp", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type, Image::typeFromExtension(String(c.text))) << String(c.text).getLength();
}

// jpg and jpeg have the type number 6 while png and BMP have none, yet load treats them alike: the
// record keeps its old pointer and size.
TEST(Image, LoadWithoutReaderLeavesTheRecordAsItWas)
{
    const std::vector<uint8_t> bytes = encodeBmp(makePicture(2, 2, 1, false), BmpLayout());
    uint8_t marker = 0;
    for (const wchar_t* type : {L"jpg", L"jpeg", L"png", L"BMP"}) {
        FileArray file(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
        // Just the address of marker is compared, so one byte is enough for the 7 x 9 picture the
        // record claims. It lives on the stack, hence owned = 0 below: nothing may free it.
        Image image(&marker, nullptr, 7, 9, formatByte);
        image.owned = 0;
        Image::load(file, image, String(type));
        EXPECT_EQ(&marker, image.data);
        EXPECT_EQ(7, image.width);
    }
    // A reader that refuses leaves an empty record.
    FileArray file(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
    Image image;
    // The bytes are a valid BMP, but the type picks the TGA reader, which turns them down.
    Image::load(file, image, String(L"tga"));
    EXPECT_EQ(nullptr, image.data);
}

TEST(Image, SaveFileWritesBitmapsByLowerCasedExtension)
{
    FileTestFolder folder;
    const Picture picture = makePicture(3, 2, 5, false);
    OwnedImage image(colour24Image(picture));
    for (const wchar_t* name : {L"a.bmp", L"b.BMP", L"c.Dib", L"d.x.bmp"}) {
        const std::wstring path = folder / name;
        ASSERT_TRUE(Image::saveFile(image.image, String(path.c_str()))) << std::wstring(name).size();
        // Reading back through the BMP reader keeps this check independent of how Image::load
        // picks a reader.
        Decoded back = decode(FileTestFolder::readBytes(path), Reader::Bmp);
        ASSERT_EQ(1, back.result);
        EXPECT_EQ(picture.pixels, pictureOf(back.image).pixels);
    }
}

// A refused save must leave an existing file alone and create no new one. File names without a
// folder part first get old content, which a save that opened the target before checking type and
// format would have destroyed.
TEST(Image, SaveFileRefusesBeforeTouchingTheTarget)
{
    FileTestFolder folder;
    OwnedImage image(colour24Image(makePicture(3, 2, 6, false)));
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    uint8_t floats[16] = {};
    Image floatImage(floats, nullptr, 2, 2, formatFloat);
    floatImage.owned = 0;
    struct Case
    {
        const char* name;
        const wchar_t* file;
        const Image* picture;
    };
    const Case cases[] = {
        {"png", L"a.png", &image.image},
        {"jpg", L"a.jpg", &image.image},
        {"no extension", L"bmp", &image.image},
        {"dot in the folder only", L"x.bmp\\..\\plain", &image.image},
        {"format without writer", L"b.bmp", &floatImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = folder / c.file;
        // The name with a folder part gets no old file, so for it the return value alone is
        // checked. Its last dot belongs to the parent folder step, and the text behind that dot
        // must not count as an extension.
        const bool plainName = std::wstring(c.file).find(L'\\') == std::wstring::npos;
        if (plainName) {
            ASSERT_TRUE(FileTestFolder::writeBytes(path, old));
        }
        EXPECT_FALSE(Image::saveFile(*c.picture, String(path.c_str())));
        if (plainName) {
            EXPECT_EQ(old, FileTestFolder::readBytes(path));
        }
    }
    EXPECT_FALSE(Image::saveFile(image.image, String(L"")));
    Image empty;
    const std::wstring path = folder / L"empty.bmp";
    EXPECT_FALSE(Image::saveFile(empty, String(path.c_str())));
    // The path has no attributes to read, which shows that the refusal came before a file was
    // created.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
}

// Having a reader does not mean having a writer: tga can be loaded, but saving it returns 0 and
// puts nothing in the file.
TEST(Image, SaveWritesOnlyForTheBitmapType)
{
    OwnedImage image(colour24Image(makePicture(2, 2, 7, false)));
    for (const wchar_t* type : {L"bmp", L"dib"}) {
        FileArray file(256);
        EXPECT_EQ(1, Image::save(file, image.image, String(type)));
        // The headers take 54 bytes. A row of 2 pixels has 6 bytes and is padded to 8, so the file
        // has 54 + 2 * 8 = 70.
        EXPECT_EQ(70, file.size());
    }
    for (const wchar_t* type : {L"tga", L"res_bmp", L"png", L""}) {
        FileArray file(256);
        EXPECT_EQ(0, Image::save(file, image.image, String(type)));
        EXPECT_EQ(0, file.size());
    }
}

// One record serves for all four loads, so each result goes to an owner before the next load
// overwrites the record.
TEST(Image, LoadsBitmapAndRawPictureResources)
{
    Image image;
    Image::loadFromResource(image, 1300, String(L"bmp"));
    OwnedImage colour(image);
    ASSERT_NE(nullptr, colour.image.data);
    EXPECT_EQ(formatColor24, colour.image.format);
    // Listed top row first: white, black and grey above red, green and blue.
    const Rgba expected24[] = {{255, 255, 255, 255}, {0, 0, 0, 255},   {128, 128, 128, 255},
                               {255, 0, 0, 255},     {0, 255, 0, 255}, {0, 0, 255, 255}};
    EXPECT_EQ(std::vector<Rgba>(expected24, expected24 + 6), pictureOf(colour.image).pixels);

    Image::loadFromResource(image, 1301, String(L"bmp"));
    OwnedImage indexed(image);
    ASSERT_NE(nullptr, indexed.image.palette);
    EXPECT_EQ(std::vector<uint8_t>({1, 0, 0, 0, 1, 1}), recordIndices(indexed.image));
    const Rgba second = {60, 50, 40, 255};
    // The indices alone would not show a lost or misordered palette, so one pixel is also looked
    // up as a colour.
    EXPECT_EQ(second, recordPixel(indexed.image, 0, 0));

    Image::loadFromResource(image, 1302, String(L"tga"));
    OwnedImage tga(image);
    ASSERT_NE(nullptr, tga.image.data);
    // Pixels from two opposite corners show that neither rows nor columns were turned over.
    const Rgba topLeft = {3, 2, 1, 255};
    const Rgba bottomRight = {12, 11, 10, 255};
    EXPECT_EQ(topLeft, recordPixel(tga.image, 0, 0));
    EXPECT_EQ(bottomRight, recordPixel(tga.image, 1, 1));

    Image::loadFromResource(image, 1303, String(L"pcx"));
    OwnedImage pcx(image);
    ASSERT_NE(nullptr, pcx.image.data);
    const Rgba left = {200, 50, 7, 255};
    const Rgba right = {100, 50, 9, 255};
    EXPECT_EQ(left, recordPixel(pcx.image, 0, 0));
    EXPECT_EQ(right, recordPixel(pcx.image, 1, 0));
}

// Image::load leaves the record as it was when the type has no reader; loadFromResource empties it
// instead. The old pointer goes and owned becomes 1, though it went in as 0.
TEST(Image, ResourcesThatCannotBeReadGiveAnEmptyRecord)
{
    struct Case
    {
        const char* name;
        uint16_t id;
        const wchar_t* type;
    };
    // Resource 1300 exists and is a bitmap, so in the jpg, TGA and BMP cases it is the type that
    // fails. 1302 exists too, but as raw data, where the bmp type does not find it.
    const Case cases[] = {
        {"jpg", 1300, L"jpg"},         {"id 0", 0, L"bmp"},       {"missing id", 1399, L"bmp"},
        {"raw data as bitmap", 1302, L"bmp"}, {"bitmap as TGA", 1300, L"tga"}, {"upper case", 1300, L"BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t marker = 0;
        Image image(&marker, nullptr, 3, 3, formatByte);
        image.owned = 0;
        Image::loadFromResource(image, c.id, String(c.type));
        EXPECT_EQ(nullptr, image.data);
        EXPECT_EQ(1, image.owned);
    }
}

// Powers of two round upwards: without limits 300 x 200 becomes 512 x 256, and a limit of 256
// holds the width at 256.
TEST(Image, ToSurfaceSizesByPowersOfTwoAndLimits)
{
    struct Case
    {
        int width, height;
        bool powerOfTwo;
        int maxWidth, maxHeight;
        int expectedWidth, expectedHeight;
    };
    // A width limit of 100 has no effect when the height limit is 0, but 100 with 50 gives exactly
    // 100 x 50, without keeping the proportions. A side of 1 becomes 2, although 1 is itself a
    // power of two.
    const Case cases[] = {
        {300, 200, true, 256, 256, 256, 256}, {300, 200, true, -1, -1, 512, 256},
        {300, 200, false, -1, -1, 300, 200},  {300, 200, false, 100, 0, 300, 200},
        {300, 200, false, 100, 50, 100, 50},  {3, 1, true, -1, -1, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.powerOfTwo ? " power of two" : "")
                                        << " max " << c.maxWidth << " x " << c.maxHeight);
        OwnedImage image(colour24Image(makePicture(c.width, c.height, 8, false)));
        surface1d<Color> surface;
        // The height limit comes before the width limit here, the reverse of the table's order.
        // Swapping them would break the 100 x 50 case.
        EXPECT_EQ(1, Image::toSurface(c.maxHeight, c.maxWidth, nullptr, image.image, surface, c.powerOfTwo));
        EXPECT_EQ(c.expectedWidth, surface.width);
        EXPECT_EQ(c.expectedHeight, surface.height);
        EXPECT_NE(nullptr, surface.getData());
    }
}

// Records hold the bottom row first and surfaces the top row first, so the conversion has to turn
// the rows over.
TEST(Image, ToSurfacePutsTheTopRowFirstWithTheColoursOfEachFormat)
{
    const Picture picture = makePicture(3, 2, 9, true);
    // 24 bits: alpha 255.
    {
        OwnedImage image(colour24Image(picture));
        surface1d<Color> surface;
        ASSERT_EQ(1, Image::toSurface(-1, -1, nullptr, image.image, surface, false));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(withOpaqueAlpha(picture).at(x, y), surfacePixel(surface, x, y));
    }
    // 32 bits keep their alpha.
    {
        TgaLayout layout;
        layout.depth = 32;
        Decoded d = decode(encodeTga(picture, layout), Reader::Tga);
        surface1d<Color> surface;
        ASSERT_EQ(1, Image::toSurface(-1, -1, nullptr, d.image, surface, false));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(picture.at(x, y), surfacePixel(surface, x, y));
    }
    // Palette entry 7 = (blue 10, green 20, red 30) for every pixel.
    {
        uint8_t palette[1024] = {};
        // A palette entry has 4 bytes, blue first, so entry 7 starts at 4 * 7 = 28.
        palette[28] = 10;
        palette[29] = 20;
        palette[30] = 30;
        uint8_t indices[6] = {7, 7, 7, 7, 7, 7};
        Image image(indices, palette, 3, 2, formatPalette8);
        image.owned = 0;
        surface1d<Color> surface;
        ASSERT_EQ(1, Image::toSurface(-1, -1, nullptr, image, surface, false));
        const Rgba expected = {30, 20, 10, 255};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(expected, surfacePixel(surface, i % 3, i / 3));
    }
    // R5G6B5 words widened; the record's first row is the surface's last.
    {
        uint8_t words[4] = {0x1F, 0x00, 0x00, 0xF8}; // blue below, red above
        Image image(words, nullptr, 1, 2, formatR5G6B5);
        image.owned = 0;
        surface1d<Color> surface;
        ASSERT_EQ(1, Image::toSurface(-1, -1, nullptr, image, surface, false));
        // Five bits are widened by a shift of three that leaves the low bits 0: 31 becomes 248
        // (0xF8), not 255.
        const Rgba red = {0xF8, 0, 0, 255};
        const Rgba blue = {0, 0, 0xF8, 255};
        EXPECT_EQ(red, surfacePixel(surface, 0, 0));
        EXPECT_EQ(blue, surfacePixel(surface, 0, 1));
    }
}

TEST(Image, ColourKeyMakesPixelsWithinItsToleranceTransparent)
{
    // Key blue 255, green 0, red 255 with tolerance 10 (the key's alpha byte).
    Color key = Color::ColorARGB(10, 255, 0, 255);
    struct Case
    {
        uint8_t b, g, r;
        uint8_t alpha;
    };
    // The tolerance applies to each channel by itself and includes its limit. Green 10 and red 245
    // both differ from the key by exactly 10 and pass; green 11 or blue 244 differs by 11 and
    // keeps the pixel opaque, however well the other channels match.
    const Case cases[] = {
        {250, 5, 250, 0}, {250, 11, 250, 255}, {255, 10, 245, 0}, {244, 0, 255, 255}, {255, 0, 255, 0}, {0, 0, 0, 255},
    };
    for (const Case& c : cases) {
        uint8_t pixel[3] = {c.b, c.g, c.r};
        Image image(pixel, nullptr, 1, 1, formatColor24);
        image.owned = 0;
        surface1d<Color> surface;
        ASSERT_EQ(1, Image::toSurface(-1, -1, &key, image, surface, false));
        EXPECT_EQ(c.alpha, surface.pixel(0, 0).a) << int(c.b) << " " << int(c.g) << " " << int(c.r);
    }
}

// A refusal must come before the target is touched. The marked pixel would reveal a rewrite even
// where the size stayed the same, since the record without a palette is 2 x 2 as well.
TEST(Image, ToSurfaceRefusesEmptyRecordsAndLeavesTheSurface)
{
    surface1d<Color> surface(2, 2);
    surface.pixel(0, 0) = Color::ColorARGB(1, 2, 3, 4);
    uint8_t indices[4] = {};
    // Without a palette the indices name no colours, so toSurface refuses them; the BMP writer
    // accepts such a record and writes it as grey.
    Image noPalette(indices, nullptr, 2, 2, formatPalette8);
    noPalette.owned = 0;
    Image empty;
    EXPECT_EQ(0, Image::toSurface(-1, -1, nullptr, noPalette, surface, false));
    EXPECT_EQ(0, Image::toSurface(-1, -1, nullptr, empty, surface, true));
    EXPECT_EQ(2, surface.width);
    EXPECT_EQ(Color::ColorARGB(1, 2, 3, 4), surface.pixel(0, 0));
}

// x holds the lowest alpha and y the highest. A 24-bit record has none to measure and gives -1 in
// both.
TEST(Image, AlphaRangeOnlyForThirtyTwoBits)
{
    OwnedImage colour(colour24Image(makePicture(2, 2, 10, false)));
    EXPECT_EQ(-1, Image::getAlphaRange(colour.image).x);
    EXPECT_EQ(-1, Image::getAlphaRange(colour.image).y);
    uint8_t opaque[8] = {1, 2, 3, 255, 4, 5, 6, 255};
    Image solid(opaque, nullptr, 2, 1, formatColor);
    solid.owned = 0;
    EXPECT_EQ(255, Image::getAlphaRange(solid).x);
    EXPECT_EQ(255, Image::getAlphaRange(solid).y);
    // The highest value stands in the middle, so looking at the first and last pixels alone would
    // not be enough.
    uint8_t mixed[12] = {0, 0, 0, 40, 0, 0, 0, 200, 0, 0, 0, 90};
    Image partly(mixed, nullptr, 3, 1, formatColor);
    partly.owned = 0;
    EXPECT_EQ(40, Image::getAlphaRange(partly).x);
    EXPECT_EQ(200, Image::getAlphaRange(partly).y);
}

TEST(Image, FromSurfacesTakesOrCopiesThePixels)
{
    surface1d<Color> surface(2, 3);
    surface.pixel(1, 0) = Color::ColorARGB(9, 8, 7, 6);
    // Kept from before the calls, because taking the pixels sets the surface's own pointer to
    // null.
    Color* buffer = surface.getData();
    Image borrowed;
    // With false the record points into the surface's buffer, so it is valid no longer than that
    // buffer.
    borrowed.fromColorSurface(false, surface);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer), borrowed.data);
    EXPECT_EQ(0, borrowed.owned);
    EXPECT_EQ(formatColor, borrowed.format);
    borrowed.release(); // not owned: nothing is freed
    EXPECT_EQ(buffer, surface.getData());

    Image taken;
    // With true the buffer changes hands without a copy: the address stays the same, the surface
    // is left with null, and the record now has to free it.
    taken.fromColorSurface(true, surface);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer), taken.data);
    EXPECT_EQ(1, taken.owned);
    EXPECT_EQ(nullptr, surface.getData());
    EXPECT_EQ(2, taken.width);
    EXPECT_EQ(3, taken.height);
    taken.release();

    surface2d<Color24> columns(2, 2);
    columns.pixel(0, 0) = Color24(1, 2, 3); // top left
    Image kept;
    kept.fromSurfaceAs24Bit(columns, false);
    OwnedImage keptOwner(kept);
    ASSERT_NE(nullptr, kept.data);
    EXPECT_EQ(formatColor24, kept.format);
    EXPECT_EQ(3, kept.data[0]); // blue of row 0
    Image reversed;
    // The flag turns the rows over into the bottom-first order of records. The top left pixel
    // moves behind one row of 2 * 3 = 6 bytes, and recordPixel finds it at (0, 0) again.
    reversed.fromSurfaceAs24Bit(columns, true);
    OwnedImage reversedOwner(reversed);
    EXPECT_EQ(3, reversed.data[6]); // now row 1
    const Rgba topLeft = {1, 2, 3, 255};
    EXPECT_EQ(topLeft, recordPixel(reversed, 0, 0));

    surface2d<Color> columns32(1, 2);
    columns32.pixel(0, 1) = Color::ColorARGB(4, 5, 6, 7); // bottom
    Image from32;
    from32.fromSurfaceAs32Bit(columns32);
    OwnedImage from32Owner(from32);
    ASSERT_NE(nullptr, from32.data);
    EXPECT_EQ(formatColor, from32.format);
    // ColorARGB(4, 5, 6, 7) lies in memory as blue, green, red, alpha. It stands at the start of
    // the data because this call puts the bottom row first without a flag.
    const uint8_t bottom[4] = {7, 6, 5, 4};
    EXPECT_EQ(0, memcmp(from32.data, bottom, 4));
}

// The first flag asks for the top row first, the second for 32 bits instead of 24.
TEST(Image, FromHBitmapReadsRowsInTheAskedOrder)
{
    // A 3 x 2 top-down DIB section with distinct pixels.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    // A negative height makes the section top-down, so pixels[0] is the top left pixel.
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, bitmap);
    uint32_t* pixels = static_cast<uint32_t*>(bits);
    // Pixel 0 is 0xFF102030 and pixel 1 is 0xFF112233. The channels grow at different rates, so a
    // swapped channel shows as well as a swapped row.
    for (uint32_t i = 0; i < 6; ++i)
        pixels[i] = 0xFF000000u | (i * 0x010203u + 0x102030u);
    // GDI may batch calls, so pending work is finished before the directly written bits are read
    // through the handle.
    GdiFlush();

    Image top;
    top.fromHBitmap(bitmap, true, true);
    OwnedImage topOwner(top);
    ASSERT_NE(nullptr, top.data);
    EXPECT_EQ(formatColor, top.format);
    EXPECT_EQ(3, top.width);
    EXPECT_EQ(2, top.height);
    EXPECT_EQ(0, memcmp(top.data, pixels, 24));

    Image bottom;
    bottom.fromHBitmap(bitmap, false, true);
    OwnedImage bottomOwner(bottom);
    ASSERT_NE(nullptr, bottom.data);
    // A row has 3 * 4 = 12 bytes, so pixels + 3 is the lower row, which must now come first.
    EXPECT_EQ(0, memcmp(bottom.data, pixels + 3, 12));
    EXPECT_EQ(0, memcmp(bottom.data + 12, pixels, 12));

    // 24 bits: rows of 9 bytes padded to 12.
    Image rgb;
    rgb.fromHBitmap(bitmap, true, false);
    OwnedImage rgbOwner(rgb);
    ASSERT_NE(nullptr, rgb.data);
    EXPECT_EQ(formatColor24, rgb.format);
    // Row 1 begins at byte 12, not 9. In memory a 32-bit pixel starts with blue, green and red, so
    // comparing 3 bytes leaves out the alpha.
    EXPECT_EQ(0, memcmp(rgb.data + 12, pixels + 3, 3));
    // Deleting the section also frees the memory behind pixels, so this has to follow the last
    // comparison.
    DeleteObject(bitmap);

    Image none;
    // A null handle ends in an empty record with owned at 1, like a resource that cannot be read.
    none.fromHBitmap(nullptr, true, true);
    EXPECT_EQ(nullptr, none.data);
    EXPECT_EQ(1, none.owned);
}

TEST(Image, CopyToBitmapFillsThirtyTwoAndSixteenBitPreviews)
{
    const Picture picture = makePicture(4, 2, 11, false);
    OwnedImage image(colour24Image(picture));
    for (int bits : {32, 16}) {
        SCOPED_TRACE(bits);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 4;
        info.bmiHeader.biHeight = 2;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = WORD(bits);
        // The filler makes bytes that were never written stand out, such as a missing alpha of
        // 255.
        std::vector<uint8_t> buffer(4 * 2 * bits / 8, 0xCD);
        HBITMAP bitmap = CreateBitmap(4, 2, 1, UINT(bits), nullptr);
        ASSERT_NE(nullptr, bitmap);
        ImagePreviewBitmap preview = {&info, 4, 2, bits == 32 ? 21 : 25, nullptr, bitmap, buffer.data()};
        // Both passes use the same buffer, so the flipped one has to replace what the first one
        // left.
        for (bool flip : {false, true}) {
            Image::copyToBitmap(image.image, preview, flip);
            // The buffer holds the surface order (top row first) unless flipped.
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x) {
                    const Rgba c = picture.at(x, flip ? 1 - y : y);
                    const size_t at = size_t(y) * 4 + x;
                    if (bits == 32) {
                        EXPECT_EQ(c.b, buffer[4 * at]);
                        EXPECT_EQ(c.r, buffer[4 * at + 2]);
                        EXPECT_EQ(255, buffer[4 * at + 3]);
                    } else {
                        const uint16_t w = uint16_t(buffer[2 * at] | (buffer[2 * at + 1] << 8));
                        // The top bit is the alpha, and each channel keeps its upper five bits.
                        // Red 255, green 128 and blue 8 give 0x8000 + 0x7C00 + 0x0200 + 0x0001 =
                        // 0xFE01.
                        EXPECT_EQ(uint16_t(0x8000 | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3)), w);
                    }
                }
        }
        DeleteObject(bitmap);
    }
}

TEST(Image, FileSizeComesFromD3DX)
{
    // The size query needs this DLL, so a machine without it skips the test instead of failing it.
    HMODULE d3dx = LoadLibraryW(L"d3dx9_42.dll");
    if (!d3dx)
        GTEST_SKIP() << "d3dx9_42.dll is not available";
    // The load was a probe for presence; its reference is given back before the queries run.
    FreeLibrary(d3dx);
    FileTestFolder folder;
    const std::vector<uint8_t> bytes = encodeBmp(makePicture(7, 3, 12, false), BmpLayout());
    const std::wstring path = folder / L"size.bmp";
    ASSERT_TRUE(FileTestFolder::writeBytes(path, bytes));
    const intvec2d size = Image::getFileSize(String(path.c_str()));
    EXPECT_EQ(7, size.x);
    EXPECT_EQ(3, size.y);
    // The same bytes are asked from memory, so the file and memory queries must agree.
    FileArray file(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
    const intvec2d inMemory = Image::getFileSizeInMemory(file);
    EXPECT_EQ(7, inMemory.x);
    EXPECT_EQ(3, inMemory.y);

    // A missing file gives 0 x 0 rather than an error, and so callers have to check for 0. The
    // temporary path lives until the end of this statement, long enough for the call.
    const intvec2d missing = Image::getFileSize(String((folder / L"missing.bmp").c_str()));
    EXPECT_EQ(0, missing.x);
    EXPECT_EQ(0, missing.y);
    const uint8_t junk[5] = {1, 2, 3, 4, 5};
    FileArray garbage(const_cast<uint8_t*>(junk), 5, false);
    EXPECT_EQ(0, Image::getFileSizeInMemory(garbage).x);
}
