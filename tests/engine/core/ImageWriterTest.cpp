// The BMP writer: the exact layout, round trips through the readers, the pixel rule of each
// format, and refusals.
#include "core/FileArray.h"
#include "core/Image.h"
#include "core/ImageLoad.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <vector>

using namespace ImageFixtures;

namespace {

// Writes the record and returns the bytes produced. A refusal gives an empty vector; a caller that
// needs the return value passes result.
std::vector<uint8_t> written(const Image& image, int32_t* result = nullptr)
{
    // The largest file in these tests, 5 x 4 with a palette, has 1078 + 4 * 8 = 1110 bytes and
    // fits.
    FileArray file(4096);
    const int32_t r = ImageLoad::writeBmp(image, file);
    if (result)
        *result = r;
    const uint8_t* data = file.data();
    return data ? std::vector<uint8_t>(data, data + file.size()) : std::vector<uint8_t>();
}

} // namespace

TEST(BmpWriter, TwoByTwoColour24GivesTheSeventyByteLayout)
{
    // Record rows bottom first: (1,2,3) (4,5,6) below (7,8,9) (10,11,12).
    uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Image image(pixels, nullptr, 2, 2, formatColor24);
    image.owned = 0;
    int32_t result = 0;
    const std::vector<uint8_t> file = written(image, &result);
    EXPECT_EQ(1, result);
    // Rows go out in the record's own order, bottom first, with padding from 6 to 8 bytes. That
    // makes the 16 bytes of pixels named in the info header, and 54 + 16 = 70 for the file.
    const std::vector<uint8_t> expected = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                     // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,        // info header
        16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         //
        1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0,                   // rows, padded
    };
    EXPECT_EQ(expected, file);
}

TEST(BmpWriter, BitmapsReadAndWrittenAgainAreByteExact)
{
    uint32_t seed = 500;
    // Widths 1 to 4 give 24-bit rows of 3, 6, 9 and 12 bytes, which need 1, 2, 3 and 0 bytes of
    // padding, so every possible remainder is met.
    for (int width : {1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        BmpLayout layout;
        // The writer puts 0 in the resolution fields, so the source needs 0 there too or the bytes
        // would differ.
        layout.resolution = 0;
        const std::vector<uint8_t> colour = encodeBmp(makePicture(width, 3, ++seed, false), layout);
        Decoded d = decode(colour, Reader::Bmp);
        ASSERT_EQ(1, d.result);
        EXPECT_EQ(colour, written(d.image));

        layout.bitCount = 8;
        // All 256 entries are used because the writer stores a palette of 1024 bytes.
        const std::vector<uint8_t> indexed = encodeBmp(makeIndexed(width, 3, 256, ++seed), layout);
        Decoded e = decode(indexed, Reader::Bmp);
        ASSERT_EQ(1, e.result);
        EXPECT_EQ(indexed, written(e.image));
    }
}

TEST(BmpWriter, PicturesOfEveryReaderReadBackUnchanged)
{
    const Picture picture = makePicture(5, 4, 600, true);
    // Has the same size as picture, so one loop over the pixels serves both kinds below.
    const Indexed indexed = makeIndexed(5, 4, 256, 601);
    BmpLayout topDown;
    topDown.topDown = true;
    BmpLayout rle;
    rle.bitCount = 8;
    rle.compression = 1;
    TgaLayout tga;
    tga.depth = 32;
    tga.topLeft = true;
    TgaLayout tgaRuns;
    tgaRuns.runLength = true;
    TiffLayout tiff;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        Reader reader;
        Picture expected;
    };
    // Alpha 255 is expected even for the 32-bit TGA, because the 24-bit file written from it has
    // no alpha.
    const Case cases[] = {
        {"top-down BMP", encodeBmp(withOpaqueAlpha(picture), topDown), Reader::Bmp, withOpaqueAlpha(picture)},
        {"RLE8 BMP", encodeBmp(indexed, rle), Reader::Bmp, coloursOf(indexed)},
        {"32-bit TGA", encodeTga(picture, tga), Reader::Tga, withOpaqueAlpha(picture)},
        {"run-length TGA", encodeTga(picture, tgaRuns), Reader::Tga, withOpaqueAlpha(picture)},
        {"PCX with palette", encodePcx(indexed, true), Reader::Pcx, coloursOf(indexed)},
        {"PCX of three planes", encodePcx(picture), Reader::Pcx, withOpaqueAlpha(picture)},
        {"TIFF", encodeTiff(picture, tiff), Reader::Tiff, withOpaqueAlpha(picture)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded first = decode(c.bytes, c.reader);
        ASSERT_EQ(1, first.result);
        Decoded again = decode(written(first.image), Reader::Bmp);
        ASSERT_EQ(1, again.result);
        // Palette records stay 8-bit files; the rest come back as 24 bits, whatever depth they
        // were read with.
        EXPECT_EQ(first.image.format == formatPalette8 ? formatPalette8 : formatColor24, again.image.format);
        const Picture back = pictureOf(again.image);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                EXPECT_EQ(c.expected.at(x, y), back.at(x, y)) << x << ", " << y;
    }
}

TEST(BmpWriter, EachFormatWritesItsBlueGreenRedRule)
{
    struct Case
    {
        const char* name;
        int format;
        std::vector<uint8_t> pixel;
        uint8_t blue, green, red;
    };
    // Narrow channels are shifted up and their low bits stay 0. The R5G6B5 word 0xF821, listed low
    // byte first, has red 31, green 1 and blue 1, which become 31 * 8 = 0xF8, 1 * 4 = 0x04 and 1 *
    // 8 = 0x08.
    const Case cases[] = {
        {"grey without palette", formatByte, {0x5A}, 0x5A, 0x5A, 0x5A},
        {"index without palette", formatPalette8, {0x21}, 0x21, 0x21, 0x21},
        {"16-bit grey: high byte", formatWord, {0x34, 0xAB}, 0xAB, 0xAB, 0xAB},
        {"A1R5G5B5", formatA1R5G5B5, {0x43, 0xFC}, 0x18, 0x10, 0xF8},        // 1 11111 00010 00011
        {"A4R4G4B4", formatA4R4G4B4, {0x5A, 0x93}, 0xA0, 0x50, 0x30},        // 9 3 5 A
        {"R5G6B5", formatR5G6B5, {0x21, 0xF8}, 0x08, 0x04, 0xF8},            // 11111 000001 00001
        {"Color24", formatColor24, {1, 2, 3}, 1, 2, 3},
        {"Color", formatColor, {1, 2, 3, 4}, 1, 2, 3},
        {"alpha of a 32-bit picture", formatAlphaOnly32, {1, 2, 3, 0x77}, 0x77, 0x77, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pixel = c.pixel;
        Image image(pixel.data(), nullptr, 1, 1, c.format);
        image.owned = 0;
        const std::vector<uint8_t> file = written(image);
        // One pixel of 3 bytes is padded to 4, so the file has 54 + 4 = 58 bytes. Byte 28 is the
        // bit count and byte 57 the padding.
        ASSERT_EQ(58u, file.size());
        EXPECT_EQ(24, file[28]);
        EXPECT_EQ(c.blue, file[54]);
        EXPECT_EQ(c.green, file[55]);
        EXPECT_EQ(c.red, file[56]);
        EXPECT_EQ(0, file[57]);
    }
}

TEST(BmpWriter, OneByteFormatsWithPaletteWriteEightBitFiles)
{
    uint8_t palette[1024] = {};
    // Blue of entry 3, at byte 12 of the palette. In the file the palette follows 54 bytes of
    // headers, so the value must turn up at 66.
    palette[4 * 3] = 9;
    uint8_t indices[3] = {3, 0, 3};
    Image image(indices, palette, 3, 1, formatPalette8);
    image.owned = 0;
    const std::vector<uint8_t> file = written(image);
    ASSERT_EQ(14u + 40 + 1024 + 4, file.size());
    // The offset of the pixels, low byte first: 54 + 1024 = 1078.
    EXPECT_EQ(1078, file[10] | (file[11] << 8));
    EXPECT_EQ(8, file[28]);
    EXPECT_EQ(9, file[54 + 12]);
    const std::vector<uint8_t> row = {3, 0, 3, 0};
    EXPECT_EQ(row, std::vector<uint8_t>(file.end() - 4, file.end()));
}

// canWriteBmp and writeBmp have to agree: what the first rejects, the second refuses with 0 before
// a byte goes out.
TEST(BmpWriter, RefusesWhatItCannotWriteWithoutWriting)
{
    uint8_t pixels[48] = {};
    struct Case
    {
        const char* name;
        uint8_t* data;
        int width, height, format;
    };
    const Case cases[] = {
        {"no data", nullptr, 2, 2, formatColor24},  {"width 0", pixels, 0, 2, formatColor24},
        {"height -1", pixels, 2, -1, formatColor},  {"float", pixels, 2, 2, formatFloat},
        {"three floats", pixels, 1, 1, formatColorValue24}, {"no format", pixels, 2, 2, formatNone},
        {"unknown format", pixels, 2, 2, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(c.data, nullptr, c.width, c.height, c.format);
        image.owned = 0;
        EXPECT_FALSE(ImageLoad::canWriteBmp(image));
        int32_t result = -1;
        EXPECT_TRUE(written(image, &result).empty());
        EXPECT_EQ(0, result);
    }
}

TEST(BmpWriter, ShortWriteIsFailure)
{
    uint8_t pixels[12] = {};
    Image image(pixels, nullptr, 2, 2, formatColor24);
    image.owned = 0;
    // This record can be written but needs 70 bytes, and the fixed buffer holds 60. Lack of room
    // alone must turn the result into 0.
    uint8_t room[60];
    FileArray file(room, sizeof(room), false);
    EXPECT_EQ(0, ImageLoad::writeBmp(image, file));
}
