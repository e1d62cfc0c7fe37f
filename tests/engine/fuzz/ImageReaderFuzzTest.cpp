// Seeded mutation runs over the image readers: generated pictures of every accepted layout
// are mutated (bit flips, byte and field sets, cuts, insertions, deletions) and fed to the
// reader from memory that ends at an inaccessible page. A run passes when no input crashes
// and every accepted picture is a consistent record. QUORVEL_FUZZ_RUNS sets the number of
// inputs per reader (default 2000); QUORVEL_FUZZ_RUNS=100000 is the long run.
#include "core/FileArray.h"
#include "core/Image.h"
#include "core/ImageLoad.h"
#include "core/Surface.h"

#include "FuzzMutator.h"
#include "engine/core/ImageFixtures.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

using namespace ImageFixtures;

namespace {

// Checks an accepted record and uses all of it: its bytes, a surface and a BMP copy.
void checkRecord(const Decoded& d, const std::vector<int>& formats)
{
    // A refused input must leave both pointers null, so a reader that fails halfway has to free
    // and clear what it already allocated.
    if (d.result == 0) {
        ASSERT_EQ(nullptr, d.image.data);
        ASSERT_EQ(nullptr, d.image.palette);
        return;
    }
    // The assertions are fatal and leave checkRecord() at once, so the byte loop below runs only
    // with a buffer and dimensions within 1 to 65535.
    ASSERT_NE(nullptr, d.image.data);
    ASSERT_GE(d.image.width, 1);
    ASSERT_GE(d.image.height, 1);
    ASSERT_LE(d.image.width, 65535);
    ASSERT_LE(d.image.height, 65535);
    // The list differs by reader, so a format that is valid elsewhere still fails when this reader
    // should not give it.
    bool known = false;
    for (int f : formats)
        known = known || f == d.image.format;
    ASSERT_TRUE(known) << "format " << d.image.format;
    const size_t bytes = size_t(d.image.width) * size_t(d.image.height) * size_t(bytesPerPixel(d.image.format));
    // Reading every byte that the dimensions and format promise makes a buffer that is too short
    // able to fault here, where noteCrash can name the input.
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += d.image.data[i];
    // A palette is read as 1024 bytes however few colours the input had, so a reader may not
    // allocate just the entries it found.
    if (d.image.palette)
        for (size_t i = 0; i < 1024; ++i)
            sum += d.image.palette[i];
    // Only pictures of up to 65536 bytes are converted and copied, which bounds the cost when a
    // mutated header claims a large size. A 13 by 7 picture at three bytes a pixel has 273 bytes
    // and goes through.
    if (bytes <= (1u << 16)) {
        surface1d<Color> surface;
        Image::toSurface(-1, -1, nullptr, d.image, surface, false);
        FileArray copy(4096);
        ASSERT_EQ(1, ImageLoad::writeBmp(d.image, copy));
    }
    (void)sum;
}

// Runs one reader over its seeds. The fixed seed makes the same build draw the same mutations
// again, so an input number in a failure can be reproduced with the same run count.
void runFuzz(const char* name, Reader reader, const std::vector<std::vector<uint8_t>>& seeds,
             const std::vector<int>& formats, uint32_t seed)
{
    // The 1 puts noteCrash ahead of the handlers registered so far. It only prints and passes the
    // exception on, so a crash still ends the run.
    PVOID handler = AddVectoredExceptionHandler(1, noteCrash);
    currentReader = name;
    // Every seed decodes as it is.
    for (const std::vector<uint8_t>& s : seeds) {
        // A seed that is refused unmutated would leave the run testing little but early
        // rejections, so this stops before any mutation.
        Decoded d = decode(s, reader);
        ASSERT_EQ(1, d.result) << name << " seed of " << s.size() << " bytes";
    }
    // A fatal assertion in checkRecord() returns only from checkRecord(); runMutations() then sees
    // it through HasFatalFailure() and stops. The returned result is added to the accepted count.
    runMutations(name, seeds, seed, [&](const std::vector<uint8_t>& input) {
        Decoded d = decode(input, reader);
        checkRecord(d, formats);
        return d.result;
    });
    RemoveVectoredExceptionHandler(handler);
}

// Gives 13 bitmaps, seven indexed and six not, with or without the file header, so the BMP and DIB
// runs start from the same pictures.
std::vector<std::vector<uint8_t>> bmpSeeds(bool fileHeader)
{
    std::vector<std::vector<uint8_t>> seeds;
    // Counted up before each use, so each picture gets its own number: 2 to 8 for the indexed
    // ones, 9 to 14 for the rest.
    uint32_t seed = 1;
    struct Indexed
    {
        int bits;
        // As in the Windows header: 0 is uncompressed, 1 is RLE8, 2 is RLE4 and 3 means that
        // colour masks are given.
        uint32_t compression;
        bool topDown;
        // 0 stands for a full table of 1 << bits colours. The entries 5 and 7 give short tables,
        // where a pixel index can exceed the table once mutated.
        uint32_t table;
    };
    for (const Indexed& c : std::vector<Indexed>{{1, 0, false, 0}, {4, 0, true, 0}, {4, 2, false, 0}, {8, 0, false, 0},
                                                  {8, 1, false, 0}, {8, 0, true, 5}, {4, 2, false, 7}}) {
        BmpLayout layout;
        layout.fileHeader = fileHeader;
        layout.bitCount = c.bits;
        layout.compression = c.compression;
        layout.topDown = c.topDown;
        layout.tableEntries = c.table;
        seeds.push_back(encodeBmp(makeIndexed(13, 7, c.table ? int(c.table) : 1 << c.bits, ++seed), layout));
    }
    struct True
    {
        int bits;
        uint32_t compression;
        // 40 is the size of BITMAPINFOHEADER and 124 that of BITMAPV5HEADER, which has the masks
        // inside the header.
        uint32_t infoSize;
        uint32_t masks[4];
        bool topDown;
    };
    for (const True& c : std::vector<True>{{16, 0, 40, {}, false},
                                           {16, 3, 40, {0xF800, 0x07E0, 0x1F, 0}, true},
                                           {24, 0, 40, {}, false},
                                           {24, 0, 124, {}, true},
                                           {32, 0, 40, {}, false},
                                           {32, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false}}) {
        // The width of 11 makes 24-bit rows 33 bytes long, which the BMP format pads to 36, so row
        // padding is part of the seeds.
        BmpLayout layout;
        layout.fileHeader = fileHeader;
        layout.bitCount = c.bits;
        layout.compression = c.compression;
        layout.infoSize = c.infoSize;
        layout.topDown = c.topDown;
        for (int k = 0; k < 4; ++k)
            layout.masks[k] = c.masks[k];
        seeds.push_back(encodeBmp(makePicture(11, 6, ++seed, c.bits == 32), layout));
    }
    return seeds;
}

} // namespace

TEST(ImageReaderFuzz, BmpReaderSurvivesMutatedBitmaps)
{
    // formatR5G6B5 is not in the list, so an accepted 16-bit bitmap passes only when the reader
    // has converted it to one of these three.
    runFuzz("BMP", Reader::Bmp, bmpSeeds(true), {formatPalette8, formatColor24, formatColor}, 0xB1);
}

TEST(ImageReaderFuzz, BmpReaderSurvivesMutatedBitmapResources)
{
    runFuzz("DIB", Reader::Dib, bmpSeeds(false), {formatPalette8, formatColor24, formatColor}, 0xD1);
}

TEST(ImageReaderFuzz, TgaReaderSurvivesMutatedPictures)
{
    std::vector<std::vector<uint8_t>> seeds;
    uint32_t seed = 20;
    // The loops give eight seeds. The top-left ones carry a 3-byte id, and the run-length ones
    // that are not top-left carry a colour map of 2 entries, so the pixel data starts at differing
    // offsets.
    for (int depth : {24, 32})
        for (bool runLength : {false, true})
            for (bool topLeft : {false, true}) {
                TgaLayout layout;
                layout.depth = depth;
                layout.runLength = runLength;
                layout.topLeft = topLeft;
                layout.idLength = topLeft ? 3 : 0;
                layout.colourMapLength = runLength && !topLeft ? 2 : 0;
                seeds.push_back(encodeTga(makePicture(13, 7, ++seed, depth == 32), layout));
            }
    runFuzz("TGA", Reader::Tga, seeds, {formatColor24, formatColor}, 0x7A);
}

TEST(ImageReaderFuzz, PcxReaderSurvivesMutatedPictures)
{
    // The first three pictures are indexed and the last two are not, which is why both a palette
    // format and a 24-bit format are allowed below.
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(encodePcx(makeIndexed(13, 7, 256, 30), true));
    seeds.push_back(encodePcx(makeIndexed(4, 3, 256, 31), true));
    seeds.push_back(encodePcx(makeIndexed(9, 5, 16, 32), false));
    seeds.push_back(encodePcx(makePicture(13, 7, 33, false)));
    seeds.push_back(encodePcx(makePicture(2, 9, 34, false)));
    runFuzz("PCX", Reader::Pcx, seeds, {formatPalette8, formatColor24}, 0x9C);
}

TEST(ImageReaderFuzz, TiffReaderSurvivesMutatedPictures)
{
    std::vector<std::vector<uint8_t>> seeds;
    uint32_t seed = 40;
    struct Case
    {
        int bits;
        // Rows per strip for a picture 7 rows high: 1 gives seven strips, 3 gives strips of 3, 3
        // and 1 rows, 2 gives four with a short last one, and 7 gives a single strip.
        int rows;
        bool perSample;
        // The TIFF field type of the strip entries: 3 is a 16-bit SHORT and 4 a 32-bit LONG.
        uint16_t type;
    };
    for (const Case& c : std::vector<Case>{{24, 1, false, 4}, {24, 3, true, 3}, {24, 7, false, 4}, {16, 2, false, 3}, {16, 7, false, 4}}) {
        TiffLayout layout;
        layout.bits = c.bits;
        layout.rowsPerStrip = c.rows;
        layout.perSample = c.perSample;
        layout.stripType = c.type;
        seeds.push_back(encodeTiff(makePicture(9, 7, ++seed, false), layout));
    }
    // Unlike the bitmap runs, this one allows formatR5G6B5, so 16-bit pictures may keep their
    // format.
    runFuzz("TIFF", Reader::Tiff, seeds, {formatR5G6B5, formatColor24}, 0x71);
}
