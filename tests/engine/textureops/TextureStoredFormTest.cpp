// The raw and DDS stored forms: byte-exact round trips, and hostile records refused.
#include "TextureOpsHelpers.h"

#include "core/FileArray.h"
#include "core/String.h"
#include "render/TextureData.h"

#include <string.h>

namespace {

// Copies the file's bytes so they can be compared after the file is gone; a null data pointer
// gives an empty vector.
std::vector<uint8_t> contentOf(FileArray& file)
{
    const uint8_t* data = file.data();
    return data ? std::vector<uint8_t>(data, data + file.size()) : std::vector<uint8_t>();
}

// A memory file holding the bytes, positioned at the start.
struct BytesFile
{
    // Must stay declared before file: members are initialised in declaration order, and file is
    // built from the pointer and size of this vector. An empty vector is passed on as a null
    // pointer with size 0.
    std::vector<uint8_t> bytes;
    FileArray file;
    explicit BytesFile(const std::vector<uint8_t>& content)
        : bytes(content), file(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), false)
    {
    }
};

// Goes through memcpy because the offset need not be aligned for a uint32_t. There is no bounds
// check, so the caller makes sure that offset + 4 lies within the bytes.
uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void setWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    memcpy(bytes.data() + offset, &value, 4);
}

// Gives each texel its own value, so swapped rows or columns show up. Texel 1 is 0x80010305 and
// texel 7 is 0x80071523; at the small sizes used here the product stays below the top byte, which
// keeps alpha at 0x80.
std::vector<uint32_t> pattern(int width, int height)
{
    std::vector<uint32_t> pixels;
    for (int i = 0; i < width * height; i++)
        pixels.push_back(0x80000000u | uint32_t(i * 0x010305));
    return pixels;
}

} // namespace

class TextureRaw : public TextureTestDevice
{
protected:
    // The raw record of a 4 x 2 texture with three levels.
    std::vector<uint8_t> validRecord()
    {
        StructTexture texture;
        // Three levels are the full chain for this size: 4 x 2, 2 x 1 and 1 x 1.
        EXPECT_TRUE(makeTexture(texture, 4, 2, 3, pattern(4, 2)));
        FileArray file(256);
        EXPECT_TRUE(texture.writeRaw(file));
        return contentOf(file);
    }
};

TEST_F(TextureRaw, RecordHoldsLevelsDescriptionAndRowsWithoutPadding)
{
    const std::vector<uint8_t> bytes = validRecord();
    // The level count, the surface description and the texels of level 0 make 4 + 32 + 32 = 68
    // bytes. The count says three levels, but the two smaller ones are not stored.
    ASSERT_EQ(bytes.size(), 4u + 32u + 4u * 2u * 4u);
    EXPECT_EQ(wordAt(bytes, 0), 3u);
    // From here the words follow the field order of D3DSURFACE_DESC: format at 4, type at 8, usage
    // at 12, pool at 16, two multisample words at 20 and 24, width at 28 and height at 32.
    EXPECT_EQ(wordAt(bytes, 4), uint32_t(D3DFMT_A8R8G8B8));
    EXPECT_EQ(wordAt(bytes, 8), uint32_t(D3DRTYPE_SURFACE));
    EXPECT_EQ(wordAt(bytes, 16), uint32_t(D3DPOOL_MANAGED));
    EXPECT_EQ(wordAt(bytes, 28), 4u);
    EXPECT_EQ(wordAt(bytes, 32), 2u);
    const std::vector<uint32_t> pixels = pattern(4, 2);
    // Texels begin after the 36 header bytes, and the second row follows the first directly: texel
    // 4 is at 36 + 16 = 52.
    for (size_t i = 0; i < pixels.size(); i++)
        EXPECT_EQ(wordAt(bytes, 36 + 4 * i), pixels[i]) << i;
}

TEST_F(TextureRaw, RoundTripIsByteExactAndRebuildsMipLevels)
{
    const std::vector<uint8_t> bytes = validRecord();
    BytesFile stored(bytes);
    StructTexture read;
    ASSERT_TRUE(read.readRaw(stored.file));
    // The reader must stop exactly behind the record, since whatever follows in a stream is read
    // from there.
    EXPECT_EQ(stored.file.tell(), int32_t(bytes.size()));
    EXPECT_EQ(pixelsOf(read), pattern(4, 2));
    ASSERT_NE(read.getRecord()->name, nullptr);
    // The record has no field for a name, so the reader supplies this one.
    EXPECT_STREQ(read.getRecord()->name->getText(), L"Unnamed");

    // Level 1 is not in the record. It is compared with a texture of the same pixels whose smaller
    // levels come from buildMipLevels, so no filter result has to be written down here.
    StructTexture reference;
    ASSERT_TRUE(makeTexture(reference, 4, 2, 3, pattern(4, 2)));
    reference.buildMipLevels();
    EXPECT_EQ(pixelsOf(read, 1), pixelsOf(reference, 1));

    FileArray again(256);
    ASSERT_TRUE(read.writeRaw(again));
    EXPECT_EQ(contentOf(again), bytes);
}

TEST_F(TextureRaw, UsageAndPoolFromTheRecordAreOverridden)
{
    std::vector<uint8_t> bytes = validRecord();
    // Offset 12 is the usage and 16 the pool. Both are set to values that differ from what the
    // reader has to produce.
    setWord(bytes, 12, D3DUSAGE_RENDERTARGET);
    setWord(bytes, 16, D3DPOOL_DEFAULT);
    BytesFile stored(bytes);
    StructTexture read;
    ASSERT_TRUE(read.readRaw(stored.file));
    const D3DSURFACE_DESC desc = read.getLevelDesc(0);
    EXPECT_EQ(desc.Usage, 0u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(pixelsOf(read), pattern(4, 2));
}

TEST_F(TextureRaw, HostileRecordsAreRefused)
{
    // One change to a valid record: either a word is overwritten or bytes are cut off the end, so
    // each refusal has a single cause.
    struct Case {
        const char* what;
        size_t offset; // word to change; SIZE_MAX for none
        uint32_t value;
        size_t cut;    // bytes cut off the end
    };
    const size_t none = size_t(-1);
    // A width of 0x40000000 at 4 bytes per texel is 2^32 bytes, which wraps to 0 in 32 bits and
    // would pass a careless length check. Four levels are one more than 4 x 2 allows. The cuts
    // leave 67, 36, 16 and 0 of the 68 bytes.
    const Case cases[] = {
        {"width 0", 28, 0, 0},
        {"height 0", 32, 0, 0},
        {"width beyond the limit", 28, uint32_t(StructTexture::maxRawEdge) + 1, 0},
        {"height near 2^32", 32, 0xFFFFFFFFu, 0},
        {"width and height that overflow a byte count", 28, 0x40000000u, 0},
        {"format 0", 4, 0, 0},
        {"compressed format", 4, uint32_t(D3DFMT_DXT1), 0},
        {"made-up format", 4, 12345, 0},
        {"more levels than the size has", 0, 4, 0},
        {"level count near 2^32", 0, 0xFFFFFFFFu, 0},
        {"last texel byte missing", none, 0, 1},
        {"all texels missing", none, 0, 32},
        {"description cut short", none, 0, 32 + 20},
        {"nothing at all", none, 0, 4 + 32 + 32},
    };
    StructTexture texture;
    ASSERT_TRUE(makeTexture(texture, 2, 2, 1, filled(2, 2, 0xFF00FF00)));
    // Kept only to compare identity: a refused read must leave the texture object in place, not
    // replace it with an equal one.
    IDirect3DTexture9* before = texture.getD3DTexture();
    for (const Case& c : cases) {
        // A fresh record for each case, so changes do not add up. The texture made inside
        // validRecord is gone by the time it returns, which the record count below relies on.
        std::vector<uint8_t> bytes = validRecord();
        if (c.offset != none)
            setWord(bytes, c.offset, c.value);
        bytes.resize(bytes.size() - c.cut);
        BytesFile stored(bytes);
        EXPECT_FALSE(texture.readRaw(stored.file)) << c.what;
        EXPECT_EQ(texture.getD3DTexture(), before) << c.what;
        // Only the texture made before the loop may remain; a higher count would mean that a
        // failed read left a record behind.
        EXPECT_EQ(recordCount(), 1) << c.what;
    }
    EXPECT_EQ(pixelsOf(texture), filled(2, 2, 0xFF00FF00));
}

TEST_F(TextureRaw, EdgeAboveTheLimitIsRefusedEvenWithAllItsTexels)
{
    // Both sides of the boundary: the limit itself must be read, and one more must be refused.
    for (uint32_t width : {uint32_t(StructTexture::maxRawEdge), uint32_t(StructTexture::maxRawEdge) + 1}) {
        // Holds the texels for the whole width, so the refusal of the larger one cannot come from
        // missing bytes.
        std::vector<uint8_t> bytes(4 + 32 + size_t(width) * 4, 0x7F);
        // Nine words, 36 bytes: the level count followed by the eight description fields, ending
        // in the width and a height of 1.
        const uint32_t header[9] = {1, uint32_t(D3DFMT_A8R8G8B8), uint32_t(D3DRTYPE_SURFACE), 0,
                                    uint32_t(D3DPOOL_MANAGED), 0, 0, width, 1};
        memcpy(bytes.data(), header, sizeof header);
        BytesFile stored(bytes);
        StructTexture read;
        EXPECT_EQ(read.readRaw(stored.file), width <= uint32_t(StructTexture::maxRawEdge)) << width;
    }
}

TEST_F(TextureRaw, UnknownFormatIsNotWritten)
{
    StructTexture texture, empty;
    // Not every device offers DXT1, so a texture that could not be made skips the test instead of
    // failing it.
    texture.create(String(L"dxt"), 4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
    if (texture.isEmpty())
        GTEST_SKIP() << "no DXT1 textures on this device";
    FileArray file(64);
    EXPECT_FALSE(texture.writeRaw(file));
    EXPECT_FALSE(empty.writeRaw(file));
    // Neither refusal may leave a partial header: the file is still empty after both calls.
    EXPECT_EQ(file.size(), 0);
}

class TextureDDS : public TextureTestDevice
{
protected:
    // The DDS stored form of an uncompressed 4 x 4 A8R8G8B8 picture of pattern(4, 4), one level.
    static std::vector<uint8_t> stored(uint32_t levels)
    {
        // The 4 magic bytes and the 124-byte header, zeroed so that fields not set below read as
        // 0. Offsets count from the magic, so each is 4 more than the field's offset within the
        // header.
        std::vector<uint8_t> image(4 + 124, 0);
        memcpy(image.data(), "DDS ", 4);
        setWord(image, 4, 124);                 // header size
        setWord(image, 8, 0x1007);              // caps, height, width, pixel format
        setWord(image, 12, 4);                  // height
        setWord(image, 16, 4);                  // width
        setWord(image, 76, 32);                 // pixel format size
        setWord(image, 80, 0x41);               // RGB with alpha
        setWord(image, 88, 32);                 // bits per pixel
        // The colour masks in the order red, green, blue, alpha, matching A8R8G8B8.
        setWord(image, 92, 0x00FF0000);
        setWord(image, 96, 0x0000FF00);
        setWord(image, 100, 0x000000FF);
        setWord(image, 104, 0xFF000000);
        setWord(image, 108, 0x1000);            // texture
        for (uint32_t pixel : pattern(4, 4)) {
            image.resize(image.size() + 4);
            setWord(image, image.size() - 4, pixel);
        }
        // Two words go in front of the image: the level count and the image size. The image is 128
        // + 64 = 192 bytes, so the whole form is 200. The levels argument goes only into this
        // prefix; the DDS header does not repeat it.
        std::vector<uint8_t> bytes(8 + image.size());
        setWord(bytes, 0, levels);
        setWord(bytes, 4, uint32_t(image.size()));
        memcpy(bytes.data() + 8, image.data(), image.size());
        return bytes;
    }
};

TEST_F(TextureDDS, ReadsTheStoredImage)
{
    const std::vector<uint8_t> bytes = stored(1);
    BytesFile file(bytes);
    StructTexture read;
    ASSERT_TRUE(read.readDDS(file.file, 0));
    EXPECT_EQ(file.file.tell(), int32_t(bytes.size()));
    EXPECT_EQ(pixelsOf(read), pattern(4, 4));
    EXPECT_EQ(read.getLevelDesc(0).Pool, D3DPOOL_MANAGED);
    ASSERT_NE(read.getRecord()->name, nullptr);
    // The stored form has no name either, and the DDS reader uses a different default from the raw
    // reader.
    EXPECT_STREQ(read.getRecord()->name->getText(), L"Empty");
}

TEST_F(TextureDDS, LevelsFlagChoosesStoredOrDefaultLevelCount)
{
    // Stores 2 on purpose: the full chain of a 4 x 4 texture has three levels, so the two choices
    // can be told apart.
    const std::vector<uint8_t> bytes = stored(2);
    BytesFile usingStored(bytes);
    StructTexture two;
    ASSERT_TRUE(two.readDDS(usingStored.file, 0));
    EXPECT_EQ(two.getD3DTexture()->GetLevelCount(), 2u);

    BytesFile ignoringStored(bytes);
    StructTexture chosen;
    ASSERT_TRUE(chosen.readDDS(ignoringStored.file, -1));
    // The stored count is passed over in the stream even when it is not used.
    EXPECT_EQ(ignoringStored.file.tell(), int32_t(bytes.size()));
    EXPECT_EQ(chosen.getD3DTexture()->GetLevelCount(), 3u);
}

TEST_F(TextureDDS, RoundTripIsByteExact)
{
    BytesFile original(stored(1));
    StructTexture read;
    ASSERT_TRUE(read.readDDS(original.file, 0));
    FileArray written(256);
    // Saving depends on the installed D3DX, so a refusal skips the rest, but only after checking
    // that nothing was written.
    if (!read.writeDDS(written)) {
        EXPECT_EQ(written.size(), 0) << "a failed save writes nothing";
        GTEST_SKIP() << "this D3DX cannot save DDS images (Wine's lacks it)";
    }
    const std::vector<uint8_t> first = contentOf(written);
    ASSERT_GT(first.size(), 8u);
    EXPECT_EQ(wordAt(first, 0), 1u);
    // The size word counts the image alone, without the two prefix words.
    EXPECT_EQ(wordAt(first, 4), uint32_t(first.size() - 8));

    // The exact comparison is between two saves. The picture built by stored is compared by pixels
    // only, because a saved header need not equal the handmade one.
    BytesFile again(first);
    StructTexture reread;
    ASSERT_TRUE(reread.readDDS(again.file, 0));
    EXPECT_EQ(pixelsOf(reread), pattern(4, 4));
    FileArray second(256);
    ASSERT_TRUE(reread.writeDDS(second));
    EXPECT_EQ(contentOf(second), first);
}

TEST_F(TextureDDS, HostileImagesAreRefused)
{
    // Like the raw cases, except that the last field gives the length to keep instead of the
    // length to cut.
    struct Case {
        const char* what;
        size_t offset; // word to change; none for no change
        uint32_t value;
        size_t keep;   // bytes kept; 0 for all
    };
    const size_t none = size_t(-1);
    // The complete form has 200 bytes, so keeping 199 loses one texel byte, and keeping 6 ends
    // inside the size word at 4. Offset 8 is the magic and 8 + 12 the image height: 4096 rows of 4
    // texels need 65536 bytes where 64 are present.
    const Case cases[] = {
        {"size beyond the remaining bytes", 4, 0x7FFFFFF0u, 0},
        {"size near 2^32", 4, 0xFFFFFFFFu, 0},
        {"size 0", 4, 0, 0},
        {"image one byte short", none, 0, 8 + 4 + 124 + 63},
        {"size field cut short", none, 0, 6},
        {"not a picture", 8, 0x12345678u, 0},
        {"picture larger than its pixels", 8 + 12, 4096, 0},
    };
    StructTexture texture;
    ASSERT_TRUE(makeTexture(texture, 2, 2, 1, filled(2, 2, 0xFF00FF00)));
    IDirect3DTexture9* before = texture.getD3DTexture();
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = stored(1);
        if (c.offset != none)
            setWord(bytes, c.offset, c.value);
        if (c.keep)
            bytes.resize(c.keep);
        BytesFile file(bytes);
        EXPECT_FALSE(texture.readDDS(file.file, 0)) << c.what;
        EXPECT_EQ(texture.getD3DTexture(), before) << c.what;
        // Refused images must not leave a record behind, whichever stage rejects them.
        EXPECT_EQ(recordCount(), 1) << c.what;
    }
}
