// The bitmap reader: every colour depth, run-length data, top-down rows, row padding, the
// resource layout, and truncated and hostile files.
#include "core/Image.h"
#include "core/ImageLoad.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <vector>

using namespace ImageFixtures;

namespace {

// One row of the indexed test's table. Compression holds the format's own code: 0 for plain rows,
// 1 for RLE8 and 2 for RLE4, so 1 goes with 8 bits and 2 with 4 bits.
struct IndexedCase
{
    int bitCount;
    uint32_t compression;
    bool topDown;
    int width;
    int height;
};

// The ASSERT lines guard the pointer reads and size-dependent comparisons below them. A failed one
// leaves this helper but not the calling test, so a loop over cases goes on to its next case.
void expectIndexed(const Indexed& expected, const Decoded& d)
{
    ASSERT_EQ(1, d.result);
    ASSERT_NE(nullptr, d.image.data);
    ASSERT_NE(nullptr, d.image.palette);
    EXPECT_EQ(formatPalette8, d.image.format);
    ASSERT_EQ(expected.width, d.image.width);
    ASSERT_EQ(expected.height, d.image.height);
    EXPECT_EQ(expected.indices, recordIndices(d.image));
    // Only the entries the expected palette has are compared. Record entries are four bytes apart
    // in blue, green, red order, and the fourth byte is not checked.
    for (size_t i = 0; i < expected.palette.size(); ++i) {
        const uint8_t* e = d.image.palette + 4 * i;
        EXPECT_EQ(expected.palette[i].b, e[0]) << "entry " << i;
        EXPECT_EQ(expected.palette[i].g, e[1]) << "entry " << i;
        EXPECT_EQ(expected.palette[i].r, e[2]) << "entry " << i;
    }
}

// Compares pixel by pixel through recordPixel, so the expected picture is given with the top row
// first whatever the row order in the record. The format is passed in because the same pixels may
// be stored with or without an alpha byte.
void expectPicture(const Picture& expected, const Decoded& d, int format)
{
    ASSERT_EQ(1, d.result);
    ASSERT_NE(nullptr, d.image.data);
    EXPECT_EQ(format, d.image.format);
    ASSERT_EQ(expected.width, d.image.width);
    ASSERT_EQ(expected.height, d.image.height);
    int wrong = 0;
    // The counter goes up only on a mismatch, since && skips it for equal pixels. The first five
    // are reported one by one and the check after the loops gives the total, so a wholly wrong
    // picture does not flood the log.
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (!(recordPixel(d.image, x, y) == expected.at(x, y)) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y;
    EXPECT_EQ(0, wrong);
}

// A channel stored in a mask of the given number of bits and read back to 8 bits.
uint8_t throughBits(uint8_t value, int bits)
{
    // Both divisions round to nearest by adding about half the divisor first. With 5 bits the
    // maximum is 31, so 100 is stored as 3227 / 255 = 12 and comes back as 3075 / 31 = 99. With 10
    // bits, 100 is stored as 401 and comes back as 100, so nothing is lost.
    const uint32_t maximum = (1u << bits) - 1;
    const uint32_t stored = (value * maximum + 127) / 255;
    return uint8_t((stored * 255 + maximum / 2) / maximum);
}

// Takes the picture by value, so the caller's copy keeps its full-precision colours for encoding.
// Alpha becomes 255 because the layouts that use this have no alpha mask.
Picture throughMasks(Picture p, int redBits, int greenBits, int blueBits)
{
    for (Rgba& c : p.pixels) {
        c.r = throughBits(c.r, redBits);
        c.g = throughBits(c.g, greenBits);
        c.b = throughBits(c.b, blueBits);
        c.a = 255;
    }
    return p;
}

// The length is passed explicitly because the bytes contain zeros, which would end an ordinary C
// string early.
std::vector<uint8_t> bytesOf(const char* text, size_t n)
{
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + n);
}

} // namespace

TEST(BmpReader, IndexedDepthsDecodeEveryIndexAndThePalette)
{
    // The widths exercise partial bytes and padding: 13 pixels at 1 bit fill 2 bytes of a 4-byte
    // row, 33 need 5 bytes of an 8-byte row, and 1 pixel at 4 bits uses half a byte.
    const IndexedCase cases[] = {
        {1, 0, false, 13, 5}, {1, 0, true, 33, 3},  {4, 0, false, 7, 4},  {4, 0, true, 1, 6},
        {8, 0, false, 5, 7},  {8, 0, true, 3, 3},   {8, 1, false, 37, 9}, {8, 1, false, 1, 1},
        {4, 2, false, 23, 8}, {4, 2, false, 2, 2},
    };
    uint32_t seed = 1;
    for (const IndexedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitCount << " bits, compression " << c.compression
                                        << (c.topDown ? ", top-down " : ", bottom-up ") << c.width << " x " << c.height);
        // The shift asks for as many colours as the depth can index: 2, 16 or 256. The seed is
        // raised before use, so each case gets its own picture.
        const Indexed picture = makeIndexed(c.width, c.height, 1 << c.bitCount, ++seed);
        BmpLayout layout;
        layout.bitCount = c.bitCount;
        layout.compression = c.compression;
        layout.topDown = c.topDown;
        expectIndexed(picture, decode(encodeBmp(picture, layout), Reader::Bmp));
    }
}

TEST(BmpReader, TrueColourDepthsDecodeEveryPixel)
{
    struct Case
    {
        int bitCount;
        uint32_t compression;
        uint32_t infoSize;
        // Red, green, blue and alpha, in that order. An alpha mask of 0 means the file carries no
        // alpha.
        uint32_t masks[4];
        bool topDown;
        int width;
        int format;
    };
    // Widths 1, 2 and 3 at 24 bits take 3, 6 and 9 bytes, so their rows end in 1, 2 and 3 bytes of
    // padding. The masked cases cover 5-5-5, 5-6-5, swapped red and blue, and channels wider than
    // 8 bits.
    const Case cases[] = {
        {24, 0, 40, {}, false, 1, formatColor24},
        {24, 0, 40, {}, false, 2, formatColor24},
        {24, 0, 40, {}, false, 3, formatColor24},
        {24, 0, 40, {}, true, 5, formatColor24},
        {24, 0, 124, {}, false, 7, formatColor24},
        {16, 0, 40, {}, false, 3, formatColor24},
        {16, 0, 40, {}, true, 4, formatColor24},
        {16, 3, 40, {0xF800, 0x07E0, 0x001F, 0}, false, 5, formatColor24},
        {16, 3, 56, {0x7C00, 0x03E0, 0x001F, 0}, true, 3, formatColor24},
        {32, 0, 40, {}, false, 3, formatColor},
        {32, 0, 108, {}, true, 2, formatColor},
        {32, 3, 40, {0xFF0000, 0xFF00, 0xFF, 0}, false, 3, formatColor},
        {32, 3, 124, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false, 4, formatColor},
        {32, 3, 52, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}, false, 2, formatColor},
    };
    uint32_t seed = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitCount << " bits, compression " << c.compression << ", header "
                                        << c.infoSize << (c.topDown ? ", top-down, " : ", bottom-up, ") << c.width);
        BmpLayout layout;
        layout.bitCount = c.bitCount;
        layout.compression = c.compression;
        layout.infoSize = c.infoSize;
        layout.topDown = c.topDown;
        for (int k = 0; k < 4; ++k)
            layout.masks[k] = c.masks[k];
        // Alpha is expected to survive only at 32 bits, either in the fourth byte of a plain file
        // or through a non-zero alpha mask. In the other cases the decoded picture must be opaque.
        const bool alpha = c.bitCount == 32 && (c.compression == 0 || c.masks[3] != 0);
        const Picture picture = makePicture(c.width, 4, ++seed, alpha);
        Picture expected = alpha ? picture : withOpaqueAlpha(picture);
        // Plain 16-bit files use 5 bits per channel and have no masks to look at, so they are
        // settled first. A red mask of 0xF800 marks the 5-6-5 layout, and 0x3FF00000 marks 10 bits
        // per channel. Cases with 8 bits per channel lose nothing and keep the value set above.
        if (c.bitCount == 16 && c.compression == 0)
            expected = throughMasks(picture, 5, 5, 5);
        else if (c.bitCount == 16 && c.masks[0] == 0xF800)
            expected = throughMasks(picture, 5, 6, 5);
        else if (c.bitCount == 16)
            expected = throughMasks(picture, 5, 5, 5);
        else if (c.masks[0] == 0x3FF00000)
            expected = throughMasks(picture, 10, 10, 10);
        expectPicture(expected, decode(encodeBmp(picture, layout), Reader::Bmp), c.format);
    }
}

// An alpha byte that is zero in every pixel is taken as unused, not as full transparency. The
// plain 32-bit cases in the previous test show the other side, where varied alpha is kept.
TEST(BmpReader, PlainThirtyTwoBitsWithoutAlphaAreOpaque)
{
    Picture picture = makePicture(3, 2, 7, false);
    for (Rgba& c : picture.pixels)
        c.a = 0;
    BmpLayout layout;
    layout.bitCount = 32;
    expectPicture(withOpaqueAlpha(picture), decode(encodeBmp(picture, layout), Reader::Bmp), formatColor);
}

TEST(BmpReader, RowsArePaddedToFourBytesAndRecordRowsAreNot)
{
    // A 3 x 1 picture: 9 bytes of pixels and 3 bytes of padding in the file, 9 in the record.
    Picture picture = makePicture(3, 2, 9, false);
    BmpLayout layout;
    std::vector<uint8_t> file = encodeBmp(picture, layout);
    // The two headers take 14 + 40 = 54 bytes, and each of the two rows takes 9 bytes of pixels
    // plus 3 of padding.
    ASSERT_EQ(54u + 2 * 12, file.size());
    Decoded d = decode(file, Reader::Bmp);
    ASSERT_EQ(1, d.result);
    // The record keeps the file's row order, bottom row first, and its byte order, so rows compare
    // directly. The second row starts at byte 9 of the record but at byte 66 of the file.
    EXPECT_EQ(0, memcmp(d.image.data, &file[54], 9));
    EXPECT_EQ(0, memcmp(d.image.data + 9, &file[54 + 12], 9));
}

TEST(BmpReader, ResourceLayoutFindsPixelsAfterTheColourTable)
{
    // 32 x 32 at 8 bits is 40 + 1024 + 1024 bytes; 80 x 80 at 24 bits is 40 + 19200.
    BmpLayout layout;
    // Without the 14-byte file header there is no stored pixel offset, so the reader has to work
    // out where the pixels start from the info header and the colour table's size. The same layout
    // object is changed step by step below, so this setting holds for the whole test.
    layout.fileHeader = false;
    layout.bitCount = 8;
    const Indexed icon = makeIndexed(32, 32, 256, 5);
    std::vector<uint8_t> file = encodeBmp(icon, layout);
    ASSERT_EQ(2088u, file.size());
    expectIndexed(icon, decode(file, Reader::Dib));

    layout.bitCount = 24;
    const Picture photo = makePicture(80, 80, 6, false);
    file = encodeBmp(photo, layout);
    ASSERT_EQ(19240u, file.size());
    Decoded d = decode(file, Reader::Dib);
    expectPicture(photo, d, formatColor24);
    // A row of 80 pixels is 240 bytes, already a multiple of four, and with no colour table the
    // pixels start right after the 40-byte header.
    EXPECT_EQ(0, memcmp(d.image.data, &file[40], 240));

    // A short colour table (colours used 4): the pixels follow its four entries.
    layout.bitCount = 8;
    // Four entries of 4 bytes put the pixels at 40 + 16 = 56. A reader that assumed a full table
    // of 256 would look for them at 1064.
    layout.tableEntries = 4;
    const Indexed small = makeIndexed(5, 3, 4, 8);
    expectIndexed(small, decode(encodeBmp(small, layout), Reader::Dib));

    // A 4-bit resource with a short table.
    layout.bitCount = 4;
    // Three entries put the pixels at 40 + 12 = 52, though 4 bits could index sixteen.
    layout.tableEntries = 3;
    const Indexed four = makeIndexed(9, 2, 3, 9);
    expectIndexed(four, decode(encodeBmp(four, layout), Reader::Dib));
}

TEST(BmpReader, IndicesPastTheColourTableGiveBlack)
{
    Indexed picture = makeIndexed(4, 2, 2, 3);
    // The table has two entries, so index 200 points far past it. The index must come through
    // unchanged while its colour reads as opaque black, which means the record's palette has to
    // cover indices the file gives no colour for.
    picture.indices[1] = 200;
    BmpLayout layout;
    layout.bitCount = 8;
    layout.tableEntries = 2;
    Decoded d = decode(encodeBmp(picture, layout), Reader::Bmp);
    ASSERT_EQ(1, d.result);
    EXPECT_EQ(200, recordIndices(d.image)[1]);
    const Rgba black = {0, 0, 0, 255};
    EXPECT_EQ(black, recordPixel(d.image, 1, 0));
}

TEST(BmpReader, RunLengthEscapesMoveAndEndThePicture)
{
    // 4 x 3 RLE8, bottom row first: a run of 2 of index 5, a move by (1, 1), an absolute
    // block of 3 (padded), end of picture. Everything else stays index 0.
    const uint8_t stream[] = {2, 5, 0, 2, 1, 1, 0, 3, 7, 8, 9, 0, 0, 1, 3, 3};
    // This picture supplies only the headers and the palette. Its own encoded pixels are cut off
    // below and replaced by the hand-written stream.
    Indexed picture = makeIndexed(4, 3, 16, 1);
    BmpLayout layout;
    layout.bitCount = 8;
    layout.compression = 1;
    std::vector<uint8_t> file = encodeBmp(picture, layout);
    // The encoded pixels are the last thing in the file, so subtracting their length gives the
    // offset where they start. The flag passed to encodeRle is false for RLE8 and true for RLE4.
    const size_t pixels = file.size() - encodeRle(picture, false).size();
    file.resize(pixels);
    file.insert(file.end(), stream, stream + sizeof(stream));
    Decoded d = decode(file, Reader::Bmp);
    ASSERT_EQ(1, d.result);
    // Record rows, bottom first.
    const std::vector<uint8_t> expected = {5, 5, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0};
    // The run leaves the position at column 2 of the bottom row, and the move by (1, 1) takes it
    // to column 3 of the next one. That is the last column, so only the 7 fits.
    EXPECT_EQ(expected, std::vector<uint8_t>(d.image.data, d.image.data + 12));
    // The block's 8 and 9 ran past the row's end and were dropped.
}

// Damaged run-length streams still decode successfully. What fits is kept, what falls outside the
// picture is dropped, and pixels never reached stay 0.
TEST(BmpReader, RunsPastTheRowOrThePictureAreCut)
{
    struct Case
    {
        const char* name;
        uint32_t compression;
        std::vector<uint8_t> stream;
        std::vector<uint8_t> expected; // 2 x 2 indices, bottom row first
    };
    // A run is cut at the row's end and does not wrap: 200 pixels of 4 fill two columns, and after
    // the end-of-line escape 6 fills the next row. In RLE4 the two halves of a byte alternate,
    // high half first, so 9 pixels of 0x12 give 1, 2 before the cut, and one pixel of 0x30 gives
    // 3.
    const Case cases[] = {
        {"long run", 1, {200, 4, 0, 0, 9, 6}, {4, 4, 6, 6}},
        {"move past the end", 1, {0, 2, 255, 255, 1, 1}, {0, 0, 0, 0}},
        {"absolute block longer than the data", 1, {0, 200, 1, 2, 3}, {1, 2, 0, 0}},
        {"escape cut short", 1, {1, 3, 0}, {3, 0, 0, 0}},
        {"move cut short", 1, {0, 2, 1}, {0, 0, 0, 0}},
        {"rows past the last", 1, {2, 1, 0, 0, 2, 2, 0, 0, 2, 3, 0, 0, 2, 4}, {1, 1, 2, 2}},
        {"RLE4 long run", 2, {9, 0x12, 0, 0, 1, 0x30}, {1, 2, 3, 0}},
        {"RLE4 absolute block cut", 2, {0, 9, 0x45}, {4, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Indexed picture = makeIndexed(2, 2, 16, 2);
        BmpLayout layout;
        layout.bitCount = c.compression == 1 ? 8 : 4;
        layout.compression = c.compression;
        std::vector<uint8_t> file = encodeBmp(picture, layout);
        file.resize(file.size() - encodeRle(picture, c.compression == 2).size());
        file.insert(file.end(), c.stream.begin(), c.stream.end());
        Decoded d = decode(file, Reader::Bmp);
        ASSERT_EQ(1, d.result);
        EXPECT_EQ(c.expected, std::vector<uint8_t>(d.image.data, d.image.data + 4));
    }
}

TEST(BmpReader, TruncatedPixelsAreZero)
{
    const Picture picture = makePicture(5, 4, 11, false);
    BmpLayout layout;
    std::vector<uint8_t> file = encodeBmp(picture, layout);
    // Bottom-up rows of 16 bytes: keep the first two rows and half of the third.
    file.resize(54 + 16 * 2 + 8);
    Decoded d = decode(file, Reader::Bmp);
    ASSERT_EQ(1, d.result);
    for (int y = 2; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(picture.at(x, y), recordPixel(d.image, x, y));
    const Rgba black = {0, 0, 0, 255};
    EXPECT_EQ(picture.at(0, 1), recordPixel(d.image, 0, 1));
    EXPECT_EQ(black, recordPixel(d.image, 3, 1));
    EXPECT_EQ(black, recordPixel(d.image, 4, 0));
}

// Each case damages one valid file of 54 + 4 * 12 = 102 bytes, so a refusal comes from that change
// alone. The reader must return 0 and leave both pointers null.
TEST(BmpReader, HostileHeadersAreRefusedAndLeaveTheRecordEmpty)
{
    const Picture picture = makePicture(4, 4, 12, false);
    BmpLayout layout;
    const std::vector<uint8_t> good = encodeBmp(picture, layout);
    struct Case
    {
        const char* name;
        size_t at;
        uint32_t value;
        int bytes; // 0: cut the file at `at`
    };
    // Offsets count from the file's start: 10 is the pixel offset, 14 the info header's size, 18
    // the width, 22 the height, 28 the bit count and 30 the compression. A header of 124 bytes
    // would end at 138, past the 102 there are. The height 0x80000000 matters because negative
    // heights mean top-down rows, and this one has no positive counterpart in 32 bits.
    const Case cases[] = {
        {"no BM", 0, 'B' | ('N' << 8), 2},
        {"core header", 14, 12, 4},
        {"header of 64 bytes", 14, 64, 4},
        {"header longer than the file", 14, 124, 4},
        {"width 0", 18, 0, 4},
        {"negative width", 18, uint32_t(-4), 4},
        {"height 0", 22, 0, 4},
        {"most negative height", 22, 0x80000000u, 4},
        {"width too large", 18, 70000, 4},
        {"pixels beyond the limit", 18, 40000, 4},
        {"bit count 2", 28, 2, 2},
        {"bit count 0", 28, 0, 2},
        {"bit count 48", 28, 48, 2},
        {"JPEG compression", 30, 4, 4},
        {"RLE8 at 24 bits", 30, 1, 4},
        {"bit fields at 24 bits", 30, 3, 4},
        {"pixel offset past the end", 10, 100000, 4},
        {"file header only", 14, 0, 0},
        {"info header cut", 40, 0, 0},
        {"empty", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = good;
        if (c.bytes == 0)
            file.resize(c.at);
        // Writes the value low byte first, as the format stores numbers. A case with 0 bytes has
        // only been cut and skips this loop.
        for (int i = 0; i < c.bytes; ++i)
            file[c.at + i] = uint8_t(c.value >> (8 * i));
        // This case needs two fields changed: the table sets the width to 40000 and this sets the
        // height to match, for 1,600,000,000 pixels in all.
        if (std::string(c.name) == "pixels beyond the limit")
            set32(file, 22, 40000);
        Decoded d = decode(file, Reader::Bmp);
        EXPECT_EQ(0, d.result);
        EXPECT_EQ(nullptr, d.image.data);
        EXPECT_EQ(nullptr, d.image.palette);
    }
}

TEST(BmpReader, HostileIndexedHeadersAreRefused)
{
    // Sixteen colours fit both 4-bit and 8-bit files, so one picture serves all the cases.
    const Indexed picture = makeIndexed(4, 4, 16, 4);
    struct Case
    {
        const char* name;
        int bitCount;
        uint32_t compression;
        size_t at;
        uint32_t value;
    };
    // Offset 46 is the count of colours used. A height of -4 asks for top-down rows, which the
    // format does not allow with run-length data.
    const Case cases[] = {
        {"more than 256 colours", 8, 0, 46, 300},
        {"top-down RLE8", 8, 1, 22, uint32_t(-4)},
        {"RLE4 at 8 bits", 8, 2, 30, 2},
        {"RLE8 at 4 bits", 4, 1, 30, 1},
        {"bit fields at 8 bits", 8, 0, 30, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout layout;
        layout.bitCount = c.bitCount;
        layout.compression = c.compression;
        std::vector<uint8_t> file = encodeBmp(picture, layout);
        set32(file, c.at, c.value);
        Decoded d = decode(file, Reader::Bmp);
        EXPECT_EQ(0, d.result);
        EXPECT_EQ(nullptr, d.image.data);
        EXPECT_EQ(nullptr, d.image.palette);
    }
}

TEST(BmpReader, ResourceWithoutRoomForItsColourTableIsRefused)
{
    // 256 colours announced, but the resource ends inside the table.
    const std::vector<uint8_t> header = bytesOf("\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x08\0", 16);
    std::vector<uint8_t> file = header;
    // The added bytes are zero, so the colours-used field is 0, which at 8 bits means the full
    // 256. That table needs 1024 bytes and only 100 follow the 40-byte header.
    file.resize(40 + 100, 0);
    Decoded d = decode(file, Reader::Dib);
    EXPECT_EQ(0, d.result);
    EXPECT_EQ(nullptr, d.image.data);
}
