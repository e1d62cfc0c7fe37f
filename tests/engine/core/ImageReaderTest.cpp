// The TGA, PCX and TIFF readers: layouts they accept decoded pixel for pixel, the run-length
// rules, row order, and truncated and hostile files; plus every reader through a disk file.
#include "core/File.h"
#include "core/Image.h"
#include "core/ImageLoad.h"
#include "core/String.h"
#include "core/Surface.h"

#include "FileTestFolder.h"
#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string>
#include <vector>

using namespace ImageFixtures;

namespace {

// An ASSERT in this helper leaves only the helper, and the calling test goes on. The result,
// pointer and size checks come first because the pixel loop reads the record by the expected size.
void expectPicture(const Picture& expected, const Decoded& d, int format)
{
    ASSERT_EQ(1, d.result);
    ASSERT_NE(nullptr, d.image.data);
    EXPECT_EQ(format, d.image.format);
    ASSERT_EQ(expected.width, d.image.width);
    ASSERT_EQ(expected.height, d.image.height);
    // The counter goes on after the fifth difference while the messages stop, so a picture that is
    // wrong throughout gives five positions and a total instead of one message per pixel.
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (!(recordPixel(d.image, x, y) == expected.at(x, y)) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y;
    EXPECT_EQ(0, wrong);
}

// A refusal means more than the result 0: the record must also have neither pixels nor a palette
// left over from a reader that stopped half way.
void expectEmpty(const Decoded& d)
{
    EXPECT_EQ(0, d.result);
    EXPECT_EQ(nullptr, d.image.data);
    EXPECT_EQ(nullptr, d.image.palette);
}

// Makes the 18 header bytes without ID text or colour map. The last byte is 0, which means bottom
// row first and no alpha bits, so a picture of more than one row is stored upside down.
std::vector<uint8_t> tgaHeader(uint8_t type, uint8_t depth, uint16_t width, uint16_t height)
{
    std::vector<uint8_t> out = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(out, width);
    put16(out, height);
    out.push_back(depth);
    out.push_back(0);
    return out;
}

} // namespace

// ---- TGA ----

TEST(TgaReader, BothTypesBothDepthsAndBothOriginsDecodeUpright)
{
    struct Case
    {
        int depth;
        bool runLength;
        bool topLeft;
        uint8_t idLength;
        uint16_t colourMap;
        int width, height;
    };
    // The last two rows have a colour map beside true-colour pixels; it has to be skipped, not
    // used. Among the sizes are one-pixel-wide and 130-pixel-wide pictures, and packets may run
    // over the row ends.
    const Case cases[] = {
        {24, false, false, 0, 0, 5, 3},  {24, false, true, 0, 0, 1, 4},  {32, false, false, 3, 0, 4, 2},
        {32, false, true, 0, 0, 3, 3},   {24, true, false, 0, 0, 7, 5},  {24, true, true, 5, 0, 2, 2},
        {32, true, false, 0, 0, 9, 4},   {32, true, true, 0, 0, 130, 3}, {24, false, false, 0, 4, 3, 2},
        {24, true, true, 2, 7, 6, 3},
    };
    uint32_t seed = 40;
    for (const Case& c : cases) {
        // The ID length is printed as int because a uint8_t would come out as a character.
        SCOPED_TRACE(testing::Message() << c.depth << " bits" << (c.runLength ? ", run-length" : ", plain")
                                        << (c.topLeft ? ", top-left" : ", bottom-left") << ", ID " << int(c.idLength)
                                        << ", colour map " << c.colourMap << ", " << c.width << " x " << c.height);
        // Alpha varies only at 32 bits. A 24-bit file does not store it and reads back as 255, so
        // varying values would fail the comparison.
        const Picture picture = makePicture(c.width, c.height, ++seed, c.depth == 32);
        TgaLayout layout;
        layout.depth = c.depth;
        layout.runLength = c.runLength;
        layout.topLeft = c.topLeft;
        layout.idLength = c.idLength;
        layout.colourMapLength = c.colourMap;
        expectPicture(picture, decode(encodeTga(picture, layout), Reader::Tga),
                      c.depth == 24 ? formatColor24 : formatColor);
    }
}

TEST(TgaReader, RunPacketRepeatsOnePixelAndRawPacketCopiesPixels)
{
    // 7 x 1: 0x83 = four copies of one pixel, 0x02 = the three pixels that follow.
    std::vector<uint8_t> file = tgaHeader(10, 24, 7, 1);
    // The packets cover 4 + 3 = 7 pixels, the full width. With a single row the order of rows
    // plays no part, and the record's bytes can be compared in file order, blue first.
    const uint8_t packets[] = {0x83, 1, 2, 3, 0x02, 10, 11, 12, 20, 21, 22, 30, 31, 32};
    file.insert(file.end(), packets, packets + sizeof(packets));
    Decoded d = decode(file, Reader::Tga);
    ASSERT_EQ(1, d.result);
    const std::vector<uint8_t> expected = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 10, 11, 12, 20, 21, 22, 30, 31, 32};
    // 7 pixels of 3 bytes are 21 bytes, compared directly so that the check does not depend on
    // recordPixel.
    EXPECT_EQ(expected, std::vector<uint8_t>(d.image.data, d.image.data + 21));
}

TEST(TgaReader, PacketsPastTheLastPixelAreCut)
{
    // 2 x 1: a run of 128 and then a raw packet of 128; only two pixels fit.
    std::vector<uint8_t> file = tgaHeader(10, 32, 2, 1);
    // 0xFF is a run of 128 with its pixel in the next four bytes; 0x7F announces 128 raw pixels.
    const uint8_t run[] = {0xFF, 1, 2, 3, 4, 0x7F};
    file.insert(file.end(), run, run + sizeof(run));
    // The raw packet's 512 bytes are really there, so it is the picture's size that ends the
    // decoding and not the end of the file. A 0x55 in the result would show that the raw packet
    // had replaced a pixel.
    file.resize(file.size() + 128 * 4, 0x55);
    Decoded d = decode(file, Reader::Tga);
    ASSERT_EQ(1, d.result);
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 1, 2, 3, 4};
    EXPECT_EQ(expected, std::vector<uint8_t>(d.image.data, d.image.data + 8));
}

TEST(TgaReader, TruncatedDataLeavesZeroPixels)
{
    const Picture picture = makePicture(4, 3, 77, false);
    for (bool runLength : {false, true}) {
        SCOPED_TRACE(runLength ? "run-length" : "plain");
        TgaLayout layout;
        layout.runLength = runLength;
        // With the top row stored first, the part that survives the cut is picture row 0, which
        // the loop below compares.
        layout.topLeft = true;
        std::vector<uint8_t> file = encodeTga(picture, layout);
        // Header and the first row's pixels (plain), or a cut in the packet stream.
        file.resize(runLength ? file.size() - 5 : 18 + 12 + 4);
        // The plain file keeps 18 header bytes, 12 for the first row and 4 more, so it ends inside
        // the second pixel of row 1. The run-length file loses its last five bytes, which include
        // the last pixel's colour. Both still count as decoded.
        Decoded d = decode(file, Reader::Tga);
        ASSERT_EQ(1, d.result);
        ASSERT_NE(nullptr, d.image.data);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(picture.at(x, 0), recordPixel(d.image, x, 0));
        // The missing pixels are zero bytes; the alpha of 255 comes from recordPixel, as a 24-bit
        // record has none. Pixel (3, 2) is the last one stored, so it is lost in both files.
        const Rgba black = {0, 0, 0, 255};
        EXPECT_EQ(black, recordPixel(d.image, 3, 2));
    }
}

TEST(TgaReader, UnsupportedAndHostileHeadersAreRefused)
{
    struct Case
    {
        const char* name;
        uint8_t type, depth;
        uint16_t width, height;
    };
    const Case cases[] = {
        {"no picture", 0, 24, 2, 2},       {"colour-mapped", 1, 8, 2, 2},     {"run-length colour-mapped", 9, 8, 2, 2},
        {"grey", 3, 8, 2, 2},              {"run-length grey", 11, 8, 2, 2},  {"16 bits", 2, 16, 2, 2},
        {"15 bits", 10, 15, 2, 2},          {"8 bits true colour", 2, 8, 2, 2}, {"width 0", 2, 24, 0, 2},
        {"height 0", 10, 32, 2, 0},        {"unknown type", 33, 24, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = tgaHeader(c.type, c.depth, c.width, c.height);
        // 64 bytes are more than a 2 x 2 picture needs even at 32 bits (16 bytes), so these files
        // are refused for their headers and not for a lack of data.
        file.resize(file.size() + 64, 0x11);
        expectEmpty(decode(file, Reader::Tga));
    }
    SCOPED_TRACE("header cut");
    // One byte short of the 18-byte header.
    expectEmpty(decode(std::vector<uint8_t>(17, 0), Reader::Tga));
}

TEST(TgaReader, LargestSizeDecodesWithoutData)
{
    // 65535 x 65535 at 32 bits exceeds the pixel limit; 65535 x 16 is within it.
    std::vector<uint8_t> file = tgaHeader(2, 32, 65535, 65535);
    // 65535 x 65535 is 4294836225 pixels, which just fits in 32 bits, but at four bytes each the
    // size does not. The reader has to refuse before it relies on such a product.
    expectEmpty(decode(file, Reader::Tga));
    // 65535 x 16 is 1048560 pixels. No packet follows the header, and the picture is still
    // accepted, in line with the truncated files above.
    file = tgaHeader(10, 24, 65535, 16);
    Decoded d = decode(file, Reader::Tga);
    ASSERT_EQ(1, d.result);
    EXPECT_EQ(65535, d.image.width);
}

// ---- PCX ----

TEST(PcxReader, OnePlaneWithPaletteAndThreePlanesDecodeUpright)
{
    uint32_t seed = 60;
    // The odd widths have a padding byte at the end of each plane's line, which must not show up
    // in the picture; 8 and 70 have none.
    for (int width : {1, 3, 8, 13, 70}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const Indexed indexed = makeIndexed(width, 5, 256, ++seed);
        Decoded d = decode(encodePcx(indexed, true), Reader::Pcx);
        // Checked before expectPicture, because recordPixel reads the palette without testing the
        // pointer.
        ASSERT_NE(nullptr, d.image.palette);
        expectPicture(coloursOf(indexed), d, formatPalette8);
        // Comparing colours alone would miss a wrong index if two palette entries had the same
        // colour, so the indices are compared too.
        EXPECT_EQ(indexed.indices, recordIndices(d.image));

        const Picture picture = makePicture(width, 4, ++seed, false);
        expectPicture(picture, decode(encodePcx(picture), Reader::Pcx), formatColor24);
    }
}

TEST(PcxReader, RunBytesRepeatTheNextByteAndOtherBytesAreLiterals)
{
    // 8 x 1, one plane: 0xC5 0x20 gives five 0x20, 0x41 is a literal, 0xC1 0xC7 one 0xC7;
    // the line ends with a literal.
    std::vector<uint8_t> file = pcxHeader(8, 1, 1, 8, 5);
    // 0xC7 needs the count byte 0xC1 before it, since by itself it would mean a run of seven. The
    // pieces give 5 + 1 + 1 + 1 = 8 bytes, one full line.
    const uint8_t line[] = {0xC5, 0x20, 0x41, 0xC1, 0xC7, 0x09};
    file.insert(file.end(), line, line + sizeof(line));
    Decoded d = decode(file, Reader::Pcx);
    ASSERT_EQ(1, d.result);
    const std::vector<uint8_t> expected = {0x20, 0x20, 0x20, 0x20, 0x20, 0x41, 0xC7, 0x09};
    EXPECT_EQ(expected, std::vector<uint8_t>(d.image.data, d.image.data + 8));
}

TEST(PcxReader, RunPastTheScanLineIsCut)
{
    // 4 x 2 with 4 bytes per line: a run of 9 fills the first line only; the second line
    // starts with the bytes after the run.
    std::vector<uint8_t> file = pcxHeader(4, 2, 1, 4, 5);
    // 0xC9 asks for nine bytes of 0x07; four fill the line and the other five must be dropped. If
    // they were carried over, the second line would start with 7 instead of 1.
    const uint8_t lines[] = {0xC9, 0x07, 1, 2, 3, 4};
    file.insert(file.end(), lines, lines + sizeof(lines));
    Decoded d = decode(file, Reader::Pcx);
    ASSERT_EQ(1, d.result);
    // Record rows bottom first: the second scan line is row 0.
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 7, 7, 7, 7};
    EXPECT_EQ(expected, std::vector<uint8_t>(d.image.data, d.image.data + 8));
}

TEST(PcxReader, PaletteNeedsItsMarkerByte)
{
    const Indexed indexed = makeIndexed(6, 3, 256, 71);
    std::vector<uint8_t> file = encodePcx(indexed, true);
    // The marker stands 769 bytes from the end, before the 256 colours of three bytes. With
    // another value there the pixels are still decoded, but the record gets no palette.
    file[file.size() - 769] = 11;
    Decoded d = decode(file, Reader::Pcx);
    ASSERT_EQ(1, d.result);
    EXPECT_NE(nullptr, d.image.data);
    EXPECT_EQ(nullptr, d.image.palette);
    surface1d<Color> surface;
    // A paletted record without a palette has no colours to convert, so the conversion must return
    // 0.
    EXPECT_EQ(0, Image::toSurface(-1, -1, nullptr, d.image, surface, false));

    // Version 3 files have no palette at the end.
    file = encodePcx(indexed, true);
    // Byte 1 is the version. The marker and the colours are intact in this file, so the version
    // alone decides that no palette is read.
    file[1] = 3;
    Decoded old = decode(file, Reader::Pcx);
    ASSERT_EQ(1, old.result);
    EXPECT_EQ(nullptr, old.image.palette);
}

TEST(PcxReader, TruncatedDataLeavesZeroPixels)
{
    const Picture picture = makePicture(6, 4, 72, false);
    std::vector<uint8_t> file = encodePcx(picture);
    // Keeps the 128-byte header and half of the coded bytes. Of the four rows the first must still
    // be whole and the last must be gone, which is what the two checks below look at.
    file.resize(128 + (file.size() - 128) / 2);
    Decoded d = decode(file, Reader::Pcx);
    ASSERT_EQ(1, d.result);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(picture.at(x, 0), recordPixel(d.image, x, 0));
    const Rgba black = {0, 0, 0, 255};
    EXPECT_EQ(black, recordPixel(d.image, 5, 3));
}

TEST(PcxReader, UnsupportedAndHostileHeadersAreRefused)
{
    struct Case
    {
        const char* name;
        size_t at;
        uint8_t value;
    };
    // The window of the good file starts at (3, 5), so a right edge of 1 and a bottom edge of 2
    // lie before it. Three bytes per line are too few for a width of 6.
    const Case cases[] = {
        {"manufacturer", 0, 9},     {"1 bit", 3, 1},          {"4 bits", 3, 4},
        {"two planes", 65, 2},      {"four planes", 65, 4},   {"no planes", 65, 0},
        {"Xmax before Xmin", 8, 1}, {"Ymax before Ymin", 10, 2}, {"bytes per line short", 66, 3},
    };
    const Picture picture = makePicture(6, 4, 73, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = encodePcx(picture);
        file[c.at] = c.value;
        // The window edges are 16-bit fields. Clearing the high byte makes the whole field equal
        // to the small value in the table.
        if (c.at == 8 || c.at == 10)
            file[c.at + 1] = 0;
        expectEmpty(decode(file, Reader::Pcx));
    }
    SCOPED_TRACE("header cut");
    std::vector<uint8_t> cut = encodePcx(picture);
    // One byte short of the 128-byte header.
    cut.resize(127);
    expectEmpty(decode(cut, Reader::Pcx));
}

// ---- TIFF ----

TEST(TiffReader, StripLayoutsDecodeUpright)
{
    struct Case
    {
        int bits;
        int rowsPerStrip;
        bool perSample;
        uint16_t stripType;
        int width, height;
    };
    // Strips of 3 rows in a height of 7 leave one row for the last strip, and 100 rows a strip
    // puts the whole picture into one. A table with a single strip is stored inside its entry,
    // while three or more strips need an array elsewhere in the file.
    const Case cases[] = {
        {24, 1, false, 4, 5, 4}, {24, 3, false, 3, 3, 7}, {24, 7, true, 4, 3, 7}, {24, 2, true, 3, 1, 2},
        {24, 100, false, 3, 4, 3}, {16, 1, false, 4, 3, 3}, {16, 2, false, 3, 7, 5},
    };
    uint32_t seed = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.rowsPerStrip << " rows a strip"
                                        << (c.perSample ? ", per sample" : "") << ", type " << c.stripType);
        const Picture picture = makePicture(c.width, c.height, ++seed, false);
        TiffLayout layout;
        layout.bits = c.bits;
        layout.rowsPerStrip = c.rowsPerStrip;
        layout.perSample = c.perSample;
        layout.stripType = c.stripType;
        Decoded d = decode(encodeTiff(picture, layout), Reader::Tiff);
        // Only the 24-bit records go through expectPicture. The 16-bit ones keep their packed
        // words, a format that recordPixel does not take apart, so they are compared below word by
        // word.
        if (c.bits == 24) {
            expectPicture(picture, d, formatColor24);
            continue;
        }
        ASSERT_EQ(1, d.result);
        EXPECT_EQ(formatR5G6B5, d.image.format);
        ASSERT_EQ(c.width, d.image.width);
        ASSERT_EQ(c.height, d.image.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Two bytes per pixel, low byte first, with the rows turned over as in
                // recordPixel.
                const uint8_t* w = d.image.data + 2 * (size_t(c.height - 1 - y) * c.width + x);
                EXPECT_EQ(toR5G6B5(picture.at(x, y)), uint16_t(w[0] | (w[1] << 8))) << x << ", " << y;
            }
    }
}

TEST(TiffReader, StripsOutsideTheFileLeaveZeroPixels)
{
    const Picture picture = makePicture(2, 3, 90, false);
    TiffLayout layout;
    layout.rowsPerStrip = 1;
    std::vector<uint8_t> file = encodeTiff(picture, layout);
    // The strip offsets array (three LONGs) follows the header and the 18 pixel bytes.
    set32(file, 8 + 18 + 4, 0x7FFFFFF0);
    // The pixels are 2 x 3 x 3 = 18 bytes, so the array starts at the even offset 26 without
    // padding, and 4 bytes further is the second strip. Only picture row 1 loses its data.
    Decoded d = decode(file, Reader::Tiff);
    ASSERT_EQ(1, d.result);
    const Rgba black = {0, 0, 0, 255};
    // The rows before and after the bad strip must still be right: the reader passes over that
    // strip and goes on with the next.
    EXPECT_EQ(picture.at(0, 0), recordPixel(d.image, 0, 0));
    EXPECT_EQ(black, recordPixel(d.image, 0, 1));
    EXPECT_EQ(picture.at(1, 2), recordPixel(d.image, 1, 2));
}

TEST(TiffReader, UnsupportedAndHostileFilesAreRefused)
{
    const Picture picture = makePicture(3, 2, 91, false);
    TiffLayout layout;
    layout.rowsPerStrip = 1;
    const std::vector<uint8_t> good = encodeTiff(picture, layout);
    // The header holds the directory's offset in bytes 4 to 7, low byte first. The top byte is
    // widened before the shift, as shifting it by 24 in an int could reach the sign bit.
    const size_t directory = good[4] | (good[5] << 8) | (good[6] << 16) | (size_t(good[7]) << 24);
    // Entry order of the fixture: 256, 257, 258, 259, 262, 273, 277, 278, 279.
    auto entry = [&](int index) { return directory + 2 + 12 * size_t(index); };
    // Each case overwrites 1 to 4 bytes at one place. Within an entry the tag is at +0, the type
    // at +2, the count at +4 and the value at +8, so entry(2) + 8 is the bits value, 34 bytes
    // after the directory's start.
    struct Case
    {
        const char* name;
        size_t at;
        uint32_t value;
        int bytes;
    };
    const Case cases[] = {
        {"big-endian", 0, 'M' | ('M' << 8), 2},
        {"no byte order", 0, 0, 2},
        {"directory past the end", 4, 0x10000000, 4},
        {"too many entries", directory, 0xFFFF, 2},
        {"8 bits", entry(2) + 8, 8, 2},
        {"32 bits", entry(2) + 8, 32, 2},
        {"compressed", entry(3) + 8, 5, 2},
        {"width 0", entry(0) + 8, 0, 2},
        {"width of a RATIONAL", entry(0) + 2, 5, 2},
        {"strip offsets table past the end", entry(5) + 8, 0x7FFFFFF0, 4},
        {"strip offsets of a float type", entry(5) + 2, 11, 2},
        {"strip counts huge", entry(8) + 4, 0x40000000, 4},
        {"strip offsets tag missing", entry(5), 999, 2},
        // Colour models and sample layouts that would read as wrong pixels.
        {"YCbCr", entry(4) + 8, 6, 2},
        {"grey, black is zero", entry(4) + 8, 1, 2},
        {"palette", entry(4) + 8, 3, 2},
        {"four samples", entry(6) + 8, 4, 2},
        {"one sample of 24 bits", entry(6) + 8, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy of the good file, so the one changed field is the
        // only reason for a refusal.
        std::vector<uint8_t> file = good;
        for (int i = 0; i < c.bytes; ++i)
            file[c.at + i] = uint8_t(c.value >> (8 * i));
        expectEmpty(decode(file, Reader::Tiff));
    }
    SCOPED_TRACE("header cut");
    // One byte short of the 8-byte header.
    expectEmpty(decode(std::vector<uint8_t>(good.begin(), good.begin() + 7), Reader::Tiff));
}

TEST(TiffReader, SamplesInSeparatePlanesAreRefused)
{
    const Picture picture = makePicture(3, 2, 92, false);
    TiffLayout layout;
    // Two rows a strip is the whole height, so the file has one strip. The test needs that,
    // because it overwrites the rows-per-strip entry, and a file without that entry is read as a
    // single strip.
    layout.rowsPerStrip = 2;
    const std::vector<uint8_t> good = encodeTiff(picture, layout);
    const size_t directory = good[4] | (good[5] << 8) | (good[6] << 16) | (size_t(good[7]) << 24);
    // The rows-per-strip entry (index 7) becomes PlanarConfiguration, a SHORT.
    const size_t at = directory + 2 + 12 * 7;
    // Value 1, samples side by side, is the check on the test itself: the changed file must still
    // decode, so the refusal of value 2 comes from the value and not from the replaced entry.
    for (uint32_t planar : {1u, 2u}) {
        SCOPED_TRACE(planar);
        std::vector<uint8_t> file = good;
        // One 32-bit write sets both halves of the entry's start: tag 284 in the low 16 bits and
        // type 3 in the high ones. The count of 1 stays as it was.
        set32(file, at, 284 | (3u << 16));
        set32(file, at + 8, planar);
        Decoded d = decode(file, Reader::Tiff);
        if (planar == 1)
            expectPicture(picture, d, formatColor24);
        else
            expectEmpty(d);
    }
}

// ---- Through a disk file ----

TEST(ImageReaders, ReadFromDiskFilesAsFromMemory)
{
    FileTestFolder folder;
    const Picture picture = makePicture(7, 5, 99, false);
    BmpLayout bmp;
    TgaLayout tga;
    tga.runLength = true;
    TiffLayout tiff;
    tiff.rowsPerStrip = 2;
    struct Case
    {
        const char* name;
        const wchar_t* type;
        std::vector<uint8_t> bytes;
    };
    // All four files hold the same 24-bit picture without alpha, so one expected picture and one
    // format serve each case.
    const Case cases[] = {
        {"bmp", L"bmp", encodeBmp(picture, bmp)},
        {"tga", L"tga", encodeTga(picture, tga)},
        {"pcx", L"pcx", encodePcx(picture)},
        {"tif", L"tif", encodeTiff(picture, tiff)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = folder / (std::wstring(L"picture.") + c.type);
        ASSERT_TRUE(FileTestFolder::writeBytes(path, c.bytes));
        File file(String(path.c_str()), false, true, true);
        ASSERT_TRUE(file.isOpen());
        Decoded d;
        // The type string is passed beside the open file. The outcome is judged by whether the
        // record has pixels, and result is set from that so that expectPicture can be used as for
        // decode.
        Image::load(file, d.image, String(c.type));
        d.result = d.image.data ? 1 : 0;
        // The file is closed before the comparison, so the pixels must be in the record by then.
        file.close();
        expectPicture(picture, d, formatColor24);
    }
}
