// Surfaces: sizes, storage and ownership, pixel addressing of both families and the
// conversions between surface types.
#include "core/Surface.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace
{
    // A Color24 picture whose pixel (x, y) tells its place: red x, green y, blue 7.
    void fillByPlace(surface2d<Color24>& s)
    {
        // At the sizes used in these tests x and y stay below 3, so the products fit in a byte and
        // no two pixels are equal. A swapped axis or a reversed row then shows up as a wrong
        // colour.
        for (int x = 0; x < s.width; x++)
            for (int y = 0; y < s.height; y++)
                s.pixel(x, y) = Color24(x * 10, y * 10, 7);
    }

    void fillByPlace(surface2d<Color>& s)
    {
        // Alpha changes with the row as well (100, 101), so a conversion that drops alpha or
        // forces it to 255 is noticed.
        for (int x = 0; x < s.width; x++)
            for (int y = 0; y < s.height; y++)
                s.pixel(x, y) = Color::ColorARGB(100 + y, x * 10, y * 10, 7);
    }
}

TEST(Surface, NewSurfaceHasNoSizeAndNoPixels)
{
    // A size of -1 marks a surface without storage. The format number follows from the pixel type
    // alone: 9 for Color, 8 for Color24 and 1 for unsigned char.
    surface1d<Color> flat;
    EXPECT_EQ(flat.width, -1);
    EXPECT_EQ(flat.height, -1);
    EXPECT_FALSE(flat.isValid());
    EXPECT_EQ(flat.getData(), nullptr);
    EXPECT_EQ(flat.format, 9);
    EXPECT_EQ(flat.ownsPixels, 0);
    EXPECT_EQ(flat.sample, Color());

    surface2d<Color24> columns;
    EXPECT_EQ(columns.width, -1);
    EXPECT_FALSE(columns.isValid());
    EXPECT_EQ(columns.columns, nullptr);
    EXPECT_EQ(columns.format, 8);

    surface1d<unsigned char> grey;
    EXPECT_EQ(grey.format, 1);
    EXPECT_EQ(grey.sample, 0);
}

TEST(Surface, SetSizeKeepsLastColumnAndRowAndAllocatesNothing)
{
    surface1d<Color> s;
    s.setSize(5, 3);
    EXPECT_EQ(s.lastColumn, 4);
    EXPECT_EQ(s.lastRow, 2);
    // isValid() looks at size and format, not at storage: it is true here although getData() is
    // still null. Code that touches pixels has to check the pointer too.
    EXPECT_TRUE(s.isValid());
    EXPECT_EQ(s.getData(), nullptr);
}

TEST(Surface, ValidNeedsBothSidesAndAPixelFormat)
{
    // ColorValue has format 0, so even a surface with a usable 2 x 2 size does not count as valid.
    surface1d<ColorValue> noFormat(2, 2);
    EXPECT_EQ(noFormat.format, 0);
    EXPECT_FALSE(noFormat.isValid());

    surface1d<Color> s;
    s.setSize(0, 4);
    EXPECT_FALSE(s.isValid());
    s.setSize(4, 0);
    EXPECT_FALSE(s.isValid());
}

TEST(Surface, AllocateGivesZeroedOwnedRowMajorPixels)
{
    surface1d<Color> s;
    s.allocate(3, 2);
    ASSERT_NE(s.getData(), nullptr);
    EXPECT_EQ(s.ownsPixels, 1);
    EXPECT_EQ(s.lastColumn, 2);
    EXPECT_EQ(s.lastRow, 1);
    // The pixels are read straight from the block, without pixel(), so that a wrong address
    // calculation cannot hide one that was not cleared.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(s.pixels[i], Color());
    // Row-major order puts (x, y) at y * width + x, so (2, 1) is 1 * 3 + 2 = 5, the last of the
    // six pixels.
    s.pixel(2, 1).r = 9;
    EXPECT_EQ(s.pixels[1 * 3 + 2].r, 9);
}

TEST(Surface, AllocateIgnoresEmptySidesAndTheCurrentSize)
{
    surface1d<Color> s(4, 4);
    // This marker shows whether the next three calls really do nothing: a request for the current
    // size that cleared or replaced the block would lose the 77.
    s.pixel(1, 1).g = 77;
    Color* before = s.getData();
    s.allocate(0, 10);
    s.allocate(10, -1);
    s.allocate(4, 4);
    EXPECT_EQ(s.getData(), before);
    EXPECT_EQ(s.pixel(1, 1).g, 77);
    EXPECT_EQ(s.width, 4);

    s.allocate(5, 4);
    // The address is not compared with the old one, because the heap may hand out the same block
    // again. What counts is that all 5 * 4 = 20 pixels are cleared and the 77 is gone.
    ASSERT_NE(s.getData(), nullptr);
    EXPECT_EQ(s.width, 5);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(s.pixels[i], Color()) << i;
}

TEST(Surface, AllocationBeyondTheLimitLeavesNoPixelsButTheNewSize)
{
    surface1d<Color> flat(2, 2);
    // The product of the sides must not be computed in 32 bits: 0x7fffffff * 0x7fffffff wraps to 1
    // there and would look like a tiny request.
    flat.allocate(0x7fffffff, 0x7fffffff);
    EXPECT_EQ(flat.getData(), nullptr);
    // The old 2 x 2 pixels are gone but the new size stays recorded, so the size does not tell
    // whether the allocation worked. The pointer does.
    EXPECT_EQ(flat.width, 0x7fffffff);
    EXPECT_EQ(flat.ownsPixels, 0);

    // The column family follows the same rule: no column table, but the requested height.
    surface2d<Color> columns(2, 2);
    columns.allocate(0x7fffffff, 0x7fffffff);
    EXPECT_EQ(columns.columns, nullptr);
    EXPECT_EQ(columns.height, 0x7fffffff);
}

TEST(Surface, CallerBufferIsNeitherOwnedNorFreed)
{
    Color buffer[6];
    // Index 5 is pixel (2, 1) of a surface three pixels wide, which is read back through the
    // surface below.
    buffer[5].b = 42;
    {
        surface1d<Color> s = surface1d<Color>::surface1dSized(3, 2, buffer);
        EXPECT_EQ(s.getData(), buffer);
        EXPECT_EQ(s.ownsPixels, 0);
        EXPECT_EQ(s.pixel(2, 1).b, 42);
        s.pixel(0, 0).r = 5;
        // For a borrowed buffer freeData() just forgets the pointer and resets the size. The array
        // lives on the stack, so releasing it here would corrupt memory.
        s.freeData();
        EXPECT_EQ(s.getData(), nullptr);
        EXPECT_EQ(s.width, -1);
    }
    EXPECT_EQ(buffer[0].r, 5);
    EXPECT_EQ(buffer[5].b, 42);

    // A new size on a surface over a caller's buffer allocates its own storage.
    surface1d<Color> s(3, 2, buffer);
    s.allocate(4, 4);
    EXPECT_NE(s.getData(), buffer);
    EXPECT_EQ(s.ownsPixels, 1);
}

TEST(Surface, SixteenBitSurfaceOverCallerBuffer)
{
    ColorA1R5G5B5 words[4];
    surface1d<ColorA1R5G5B5> s(2, 2, words);
    // Pixel (1, 1) is word 1 * 2 + 1 = 3. The value sets the highest and the lowest bit, so a lost
    // end of the word would be seen.
    s.pixel(1, 1).word = 0x8001;
    EXPECT_EQ(words[3].word, 0x8001);
    EXPECT_EQ(s.format, 5);
}

TEST(Surface, DetachedBufferBelongsToTheCaller)
{
    // The pointer outlives the surface: the inner block ends before the pixels are read, so a
    // destructor that still owned them would already have freed them.
    Color* taken;
    {
        surface1d<Color> s(2, 2);
        s.pixel(1, 0).a = 200;
        taken = s.detach();
        EXPECT_EQ(s.getData(), nullptr);
        EXPECT_EQ(s.width, -1);
        EXPECT_EQ(s.height, -1);
        EXPECT_EQ(s.ownsPixels, 0);
    }
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken[1].a, 200);
    // The caller releases detached pixels with free(), so the surface has to take its storage from
    // the C heap. Storage from new[] would not match this call.
    free(taken);
}

TEST(Surface, ColumnsHoldPixelsTopToBottom)
{
    surface2d<Color24> s = surface2d<Color24>::surface2dSized(3, 2);
    ASSERT_NE(s.columns, nullptr);
    EXPECT_EQ(s.ownsPixels, 1);
    // Here the first index is the column and the second the row, the reverse of the flat y * width
    // + x order.
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 2; y++)
            EXPECT_EQ(s.columns[x][y], Color24()) << x << "," << y;
    s.pixel(2, 1) = Color24(1, 2, 3);
    EXPECT_EQ(s.columns[2][1], Color24(1, 2, 3));
    // The ratio is height over width: 2 / 3 for a surface 3 wide and 2 high.
    EXPECT_FLOAT_EQ(s.getAspectRatio(), 2.0f / 3.0f);

    // Asking for the current size again keeps the columns and their content, as in the flat
    // family.
    s.allocate(3, 2);
    EXPECT_EQ(s.columns[2][1], Color24(1, 2, 3));
    s.freeData();
    EXPECT_EQ(s.columns, nullptr);
    EXPECT_EQ(s.width, -1);
    EXPECT_EQ(s.ownsPixels, 0);
}

TEST(Surface, TakeOverMovesColumnsAndEmptiesTheOther)
{
    // The two sizes differ on both sides, so the values checked in a can only have come from b:
    // width 3 and last row 1 - 1 = 0.
    surface2d<Color> a(2, 2), b(3, 1);
    b.pixel(2, 0).r = 9;
    // Keeping the table's address shows that the columns are moved and not copied. The source must
    // end up empty, or both destructors would free the same columns.
    Color** columns = b.columns;
    a.takeOver(b);
    EXPECT_EQ(a.columns, columns);
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.lastRow, 0);
    EXPECT_EQ(a.ownsPixels, 1);
    EXPECT_EQ(a.pixel(2, 0).r, 9);
    EXPECT_EQ(b.columns, nullptr);
    EXPECT_EQ(b.width, -1);
}

TEST(NextPowerOfTwo, SmallestPowerAtLeastN)
{
    // Pairs of input and expected result. The smallest result is 2, also for 0, 1 and negative
    // input, and a power of two from 2 upward gives itself. Above 1 << 30 the next power does not
    // fit an int, and the result is 0.
    const int cases[][2] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {5, 8}, {257, 512}, {1024, 1024}, {1025, 2048},
                            {1 << 30, 1 << 30}, {(1 << 30) + 1, 0}, {-5, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(nextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(SurfaceConversion, Color24ToColorReversesRowsWithOpaqueAlpha)
{
    surface2d<Color24> source(2, 2);
    source.pixel(0, 0) = Color24(255, 0, 0);
    surface1d<Color> target(source);
    ASSERT_NE(target.getData(), nullptr);
    EXPECT_EQ(target.width, 2);
    // The rows are reversed, so source (0, 0) lands in target row 1, at index 1 * 2 + 0 = 2. Index
    // 0 comes from the untouched source pixel (0, 1): black, but with alpha 255.
    EXPECT_EQ(target.pixels[2], Color::ColorARGB(255, 255, 0, 0));
    EXPECT_EQ(target.pixels[0], Color::ColorARGB(255, 0, 0, 0));
}

TEST(SurfaceConversion, RowOrderOfEachConversion)
{
    // Unequal sides reveal a mix-up of width and height. With three rows the middle one maps to
    // itself and the outer two change places.
    surface2d<Color24> source(2, 3);
    fillByPlace(source);

    // The flag chooses whether the rows are reversed. The constructors without it, from Color24 to
    // Color and to 16-bit words, reverse them.
    surface1d<Color24> kept(source, false), reversed(source, true);
    surface1d<Color> opaque(source);
    surface1d<ColorA1R5G5B5> words(source);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++) {
            const Color24& c = source.pixel(x, y);
            EXPECT_EQ(kept.pixel(x, y), c);
            EXPECT_EQ(reversed.pixel(x, 2 - y), c);
            EXPECT_EQ(opaque.pixel(x, 2 - y), Color::ColorARGB(255, c.r, c.g, c.b));
            // Each channel keeps its top five bits under a set alpha bit. Source (1, 2) has red
            // 10, green 20 and blue 7, which shift to 1, 2 and 0 and give 0x8000 | 0x400 | 0x40 =
            // 0x8440.
            EXPECT_EQ(words.pixel(x, 2 - y).word, 0x8000 | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
        }

    surface2d<Color> colours(3, 2);
    fillByPlace(colours);
    // From Color columns the rows are reversed too, but the source's own alpha is carried over
    // instead of 255.
    surface1d<Color> flat(colours);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(flat.pixel(x, 1 - y), colours.pixel(x, y));

    surface2d<unsigned char> grey(3, 2);
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 2; y++)
            grey.pixel(x, y) = static_cast<unsigned char>(x + 10 * y);
    // Grey columns keep their row order: index 3 holds source (0, 1) = 10 and index 5 holds (2, 1)
    // = 12. With reversed rows index 0 would be 10.
    surface1d<unsigned char> greyFlat(grey);
    EXPECT_EQ(greyFlat.pixels[0], 0);
    EXPECT_EQ(greyFlat.pixels[2], 2);
    EXPECT_EQ(greyFlat.pixels[3], 10);
    EXPECT_EQ(greyFlat.pixels[5], 12);
}

TEST(SurfaceConversion, ColorTo1555TakesTheAlphaTopBitAndKeepsRows)
{
    surface1d<Color> source(2, 1);
    // The channels shift to 31, 16 and 8, which gives 0x7C00 | 0x200 | 8 = 0x7E08. Alpha 128 has
    // its top bit set and adds 0x8000; alpha 127 has not.
    source.pixel(0, 0) = Color::ColorARGB(128, 0xFF, 0x80, 0x40);
    source.pixel(1, 0) = Color::ColorARGB(127, 0xFF, 0x80, 0x40);
    surface1d<ColorA1R5G5B5> words(source);
    EXPECT_EQ(words.pixels[0].word, 0xFE08);
    EXPECT_EQ(words.pixels[1].word, 0x7E08);
}

TEST(SurfaceConversion, TargetOfTheSameSizeIsFilledInPlace)
{
    surface2d<Color24> source(2, 2);
    fillByPlace(source);
    Color buffer[4];
    // The sizes already match, so the conversion has to write into this buffer and not allocate
    // another. Callers that hold the buffer rely on that.
    surface1d<Color> target(2, 2, buffer);
    ASSERT_TRUE(convertSurface(source, target));
    EXPECT_EQ(target.getData(), buffer);
    EXPECT_EQ(buffer[0], Color::ColorARGB(255, 0, 10, 7));  // source (0, 1)
    EXPECT_EQ(buffer[3], Color::ColorARGB(255, 10, 0, 7));  // source (1, 0)

    ColorA1R5G5B5 words[4];
    surface1d<ColorA1R5G5B5> wordTarget(2, 2, words);
    ASSERT_TRUE(convertSurface(target, wordTarget));
    // Flat to flat keeps the rows, so word 0 comes from buffer[0] with red 0, green 10 and blue 7.
    // Only green survives the shift, as 10 >> 3 = 1, and the word is 0x8020.
    EXPECT_EQ(words[0].word, 0x8000 | (1 << 5) | 0);
}

TEST(SurfaceConversion, CopyOfColor24SurfaceIsIndependent)
{
    surface2d<Color24> source(3, 2), copy;
    fillByPlace(source);
    ASSERT_TRUE(convertSurface(source, copy));
    EXPECT_NE(copy.columns, source.columns);
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 2; y++)
            EXPECT_EQ(copy.pixel(x, y), source.pixel(x, y));
    // Changing the source after the copy shows that no column is shared: the copy still has the
    // old (0, 0, 7).
    source.pixel(0, 0) = Color24(1, 1, 1);
    EXPECT_EQ(copy.pixel(0, 0), Color24(0, 0, 7));
    // Source and target may be the same surface, and the call then reports success.
    EXPECT_TRUE(convertSurface(source, source));
}

TEST(SurfaceConversion, InvalidSourceLeavesTheTargetUnchanged)
{
    surface2d<Color24> empty;
    surface1d<Color> target(2, 1);
    target.pixels[1].g = 33;
    // The source has to be checked before the target is resized or freed: pointer, size and
    // content must all survive a refused conversion.
    Color* before = target.getData();
    EXPECT_FALSE(convertSurface(empty, target));
    EXPECT_EQ(target.getData(), before);
    EXPECT_EQ(target.width, 2);
    EXPECT_EQ(target.pixels[1].g, 33);

    // This source passes isValid() because it has a size and a format, but it has no pixels. The
    // conversion must look at the pointer as well.
    surface1d<Color> sizedOnly;
    sizedOnly.setSize(2, 2);
    surface1d<ColorA1R5G5B5> words;
    EXPECT_FALSE(convertSurface(sizedOnly, words));
    EXPECT_EQ(words.getData(), nullptr);
    EXPECT_EQ(words.width, -1);

    // A constructor cannot return false, so a failed conversion shows as a surface that is not
    // valid.
    surface1d<Color24> fromEmpty(empty, true);
    EXPECT_FALSE(fromEmpty.isValid());
}
