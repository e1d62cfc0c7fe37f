// Block image codec: round trips at every quality within the loss bound, the header and block
// layout byte for byte, and decoding of short, hostile and hand-made streams.
#include "core/BlockImage.h"

#include "GuardedBytes.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

namespace
{
    // Raw storage for both pixel buffers and encoded streams, so the length counts bytes, not
    // pixels or channel values.
    typedef std::vector<uint8_t> Bytes;

    // Counts channel values, not bytes: 24 x 16 with 3 channels gives 1152. A buffer size needs a
    // further factor of bytesPerChannel. The factors are widened first, so the product is formed
    // in size_t.
    size_t valueCount(const BlockImageInfo& info)
    {
        return size_t(info.width) * size_t(info.height) * size_t(info.channels);
    }

    // Gives 255, 65535 or 16777215 for 1, 2 or 3 bytes. The shift is done in 64 bits, so it stays
    // defined even for a width of 4 bytes.
    uint32_t largestValue(const BlockImageInfo& info)
    {
        return uint32_t((uint64_t(1) << (8 * info.bytesPerChannel)) - 1);
    }

    // Reads a value stored low byte first, so the bytes 0x34, 0x12 give 0x1234. The index counts
    // channel values; the byte offset is worked out here.
    uint32_t valueAt(const uint8_t* pixels, size_t index, int32_t bytesPerChannel)
    {
        uint32_t value = 0;
        for (int32_t b = 0; b < bytesPerChannel; ++b)
            value |= uint32_t(pixels[index * size_t(bytesPerChannel) + size_t(b)]) << (8 * b);
        return value;
    }

    // The inverse of valueAt: it writes the low byte first and drops bits of the value that do not
    // fit in bytesPerChannel.
    void setValue(Bytes& pixels, size_t index, int32_t bytesPerChannel, uint32_t value)
    {
        for (int32_t b = 0; b < bytesPerChannel; ++b)
            pixels[index * size_t(bytesPerChannel) + size_t(b)] = uint8_t(value >> (8 * b));
    }

    // A new kind also needs a case in makePicture, which otherwise leaves its values at 0, a name
    // in kindName and an entry in allKinds, or the round trips skip it.
    enum class Kind { Flat, Gradient, Noise, RangeOne, Mixed };

    const char* kindName(Kind kind)
    {
        switch (kind) {
        case Kind::Flat: return "flat";
        case Kind::Gradient: return "gradient";
        case Kind::Noise: return "noise";
        case Kind::RangeOne: return "range one";
        case Kind::Mixed: return "mixed";
        }
        return "?";
    }

    // Test pictures: flat; a gradient with a different slope per channel; full-range noise;
    // values that differ by at most 1 within a block; smooth and noisy blocks side by side.
    Bytes makePicture(const BlockImageInfo& info, Kind kind)
    {
        Bytes pixels(valueCount(info) * size_t(info.bytesPerChannel));
        // A fixed seed makes every run build the same picture, so a failure can be repeated.
        std::mt19937 random(1234);
        uint32_t top = largestValue(info);
        for (int32_t y = 0; y < info.height; ++y)
            for (int32_t x = 0; x < info.width; ++x)
                for (int32_t c = 0; c < info.channels; ++c) {
                    size_t index = (size_t(y) * size_t(info.width) + size_t(x)) * size_t(info.channels) + size_t(c);
                    // The divisor 3w + 3h is larger than the greatest weighted sum of x and y, so
                    // the ramp stays below top. In an 8 x 8 one-byte picture the last pixel of
                    // channel 0 gets (7 + 21) * 255 / 48 = 148. With at most three channels, 3 - c
                    // stays positive.
                    uint64_t ramp = (uint64_t(x) * (c + 1) + uint64_t(y) * (3 - c)) * top
                                  / (uint64_t(info.width) * 3 + uint64_t(info.height) * 3);
                    uint32_t value = 0;
                    switch (kind) {
                    // One-byte channels get 85, 86 and 87, so swapped channels would show even in
                    // a flat picture.
                    case Kind::Flat: value = top / 3 + uint32_t(c); break;
                    case Kind::Gradient: value = uint32_t(ramp); break;
                    case Kind::Noise: value = uint32_t(random()) & top; break;
                    // A single random bit chooses between two neighbouring values, 127 and 128 for
                    // one byte.
                    case Kind::RangeOne: value = top / 2 + ((random() >> 7) & 1u); break;
                    case Kind::Mixed:
                        // The 8 x 8 squares alternate like a chessboard and match the codec's
                        // blocks. The top left one is smooth, so an 8 x 8 picture of this kind has
                        // no noise at all.
                        value = ((x / 8 + y / 8) % 2 == 0) ? uint32_t(ramp) : (uint32_t(random()) & top);
                        break;
                    }
                    setValue(pixels, index, info.bytesPerChannel, value);
                }
        return pixels;
    }

    // A refused picture comes back as an empty stream, which is how callers notice it. The
    // encoder's buffer is copied and then released with free, which does nothing on a null
    // pointer.
    Bytes encode(const BlockImageInfo& info, const Bytes& pixels)
    {
        uint8_t* out = nullptr;
        int32_t size = 0;
        Bytes stream;
        if (compressBlockImage(info, pixels.data(), out, size) == 1)
            stream.assign(out, out + size);
        free(out);
        return stream;
    }

    // The starting values are ones a finished decode should not leave behind, so a test can tell
    // an output that was written from one that was not touched.
    struct Decoded
    {
        int result = -1;
        // Tests of refused streams look for -7 in the width to prove that the caller's info was
        // left alone.
        BlockImageInfo info = BlockImageInfo{-7, -7, -7, -7, -7};
        Bytes pixels;
        bool pixelsNull = true;
    };

    // Decodes from a guarded copy, so any read past the stream's end faults.
    Decoded decode(const uint8_t* stream, size_t size)
    {
        GuardedBytes guarded(stream, size);
        Decoded decoded;
        // A dummy address that is not null: pixelsNull turns true only if the decoder itself
        // clears the pointer.
        uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
        decoded.result = decompressBlockImage(decoded.info, pixels, guarded.data(), guarded.size());
        decoded.pixelsNull = pixels == nullptr;
        // The length to copy comes from the decoded header, so info has to be filled in by the
        // decoder before this line.
        if (decoded.result == 1 && pixels != nullptr)
            decoded.pixels.assign(pixels, pixels + valueCount(decoded.info) * size_t(decoded.info.bytesPerChannel));
        // After a refusal the pointer may still hold the dummy address, which must not reach free.
        if (decoded.result == 1)
            free(pixels);
        return decoded;
    }

    Decoded decode(const Bytes& stream)
    {
        return decode(stream.data(), stream.size());
    }

    // Packs fields least significant bit first, for hand-made streams.
    class BitPacker
    {
    public:
        // Appends the low bits of value, starting a new byte whenever the position reaches a
        // multiple of 8. Putting 0 in 3 bits, 1 in 2 bits and 1 in 3 bits sets bits 3 and 5, which
        // gives the byte 0x28.
        void put(uint32_t value, int bits)
        {
            for (int i = 0; i < bits; ++i, ++position) {
                if (position % 8 == 0)
                    bytes.push_back(0);
                if ((value >> i) & 1u)
                    bytes.back() |= uint8_t(1u << (position % 8));
            }
        }
        // Moves to the next byte boundary; the bits skipped are already 0. Without this call, a
        // later put would go on inside the last byte.
        void align() { position = bytes.size() * 8; }
        // The fields add up to 3 + 2 + 3 + 14 + 14 + 4 = 40 bits, so five whole bytes are written
        // and the first base starts on a byte boundary. Values are not checked, which lets tests
        // write headers the encoder would refuse.
        void header(uint32_t loss, uint32_t bytesPerChannel, uint32_t channels, uint32_t width,
                    uint32_t height, uint32_t reserved = 0)
        {
            put(loss, 3);
            put(bytesPerChannel, 2);
            put(channels, 3);
            put(width, 14);
            put(height, 14);
            put(reserved, 4);
        }

        // Tests pad the stream by resizing this directly. That does not move position, so padding
        // has to be the last step: a put after it would go to the wrong byte.
        Bytes bytes;

    private:
        // Counts the bits written so far, including those skipped by align.
        size_t position = 0;
    };

    // The tables below fill this by position, so the order of the fields matters: {24, 16, 3, 1}
    // is 24 wide, 16 high, with 3 channels of 1 byte.
    struct Shape
    {
        int32_t width, height, channels, bytesPerChannel;
    };

    // Both sides are multiples of 8, as the encoder demands. Channel counts and byte widths of 1,
    // 2 and 3 all occur, next to single blocks, single rows and a single column of blocks.
    const Shape roundTripShapes[] = {
        {8, 8, 1, 1},   {256, 256, 1, 1}, {24, 16, 3, 1}, {40, 8, 2, 2},
        {8, 56, 1, 3},  {16, 24, 3, 3},   {72, 8, 2, 1},  {8, 8, 3, 2},
    };

    const Kind allKinds[] = {Kind::Flat, Kind::Gradient, Kind::Noise, Kind::RangeOne, Kind::Mixed};

    // Names the combination for SCOPED_TRACE, because the loops run many pictures through the same
    // assertions.
    std::string describe(const Shape& shape, Kind kind, int quality)
    {
        return std::to_string(shape.width) + "x" + std::to_string(shape.height) + " channels "
             + std::to_string(shape.channels) + " bytes " + std::to_string(shape.bytesPerChannel) + " "
             + kindName(kind) + " quality " + std::to_string(quality);
    }
}

TEST(BlockCodec, QualityFiveRoundTripIsByteExact)
{
    for (const Shape& shape : roundTripShapes)
        for (Kind kind : allKinds) {
            SCOPED_TRACE(describe(shape, kind, 5));
            BlockImageInfo info = BlockImageInfo{shape.width, shape.height, shape.channels, shape.bytesPerChannel, 5};
            Bytes pixels = makePicture(info, kind);
            Bytes stream = encode(info, pixels);
            // An empty stream means the encoder refused the picture. ASSERT leaves the test here,
            // so the remaining combinations are not run.
            ASSERT_FALSE(stream.empty());
            Decoded decoded = decode(stream);
            ASSERT_EQ(1, decoded.result);
            EXPECT_EQ(info.width, decoded.info.width);
            EXPECT_EQ(info.height, decoded.info.height);
            EXPECT_EQ(info.channels, decoded.info.channels);
            EXPECT_EQ(info.bytesPerChannel, decoded.info.bytesPerChannel);
            EXPECT_EQ(5, decoded.info.quality);
            // Comparing the vectors also compares their lengths, and using a plain bool keeps a
            // failure from printing whole pictures.
            EXPECT_TRUE(decoded.pixels == pixels);
        }
}

// With loss L each residual keeps its high bits, so a value decodes at most 2^L - 1 below
// the original and never above it.
TEST(BlockCodec, LowerQualitiesStayWithinTheirLossBound)
{
    for (int quality = 0; quality < 5; ++quality)
        for (const Shape& shape : roundTripShapes)
            for (Kind kind : allKinds) {
                SCOPED_TRACE(describe(shape, kind, quality));
                BlockImageInfo info = BlockImageInfo{shape.width, shape.height, shape.channels, shape.bytesPerChannel, quality};
                Bytes pixels = makePicture(info, kind);
                Decoded decoded = decode(encode(info, pixels));
                ASSERT_EQ(1, decoded.result);
                EXPECT_EQ(quality, decoded.info.quality);
                // The loss is 5 - quality, so the bound runs from 31 at quality 0 down to 1 at
                // quality 4.
                uint32_t bound = (1u << (5 - quality)) - 1;
                size_t bad = 0;
                uint32_t worst = 0;
                for (size_t i = 0; i < valueCount(info); ++i) {
                    uint32_t original = valueAt(pixels.data(), i, info.bytesPerChannel);
                    uint32_t restored = valueAt(decoded.pixels.data(), i, info.bytesPerChannel);
                    // The first condition has to come first: with unsigned values, a restored
                    // value above the original would make the difference wrap round.
                    if (restored > original || original - restored > bound) {
                        ++bad;
                        // Holds the difference of the last value out of bounds. If the restored
                        // value was larger, it has wrapped, and the cast to int32_t in the message
                        // shows it as a negative number.
                        worst = original - restored;
                    }
                }
                EXPECT_EQ(0u, bad) << "a difference of " << int32_t(worst);
            }
}

TEST(BlockCodec, LowerQualityGivesSmallerStreamsForNoise)
{
    BlockImageInfo info = BlockImageInfo{64, 64, 1, 1, 5};
    Bytes pixels = makePicture(info, Kind::Noise);
    // The picture does not depend on the quality, so the same pixels are encoded each time and
    // only the dropped bits can change the size. Each size must be strictly below that of the next
    // higher quality.
    size_t previous = encode(info, pixels).size();
    for (int quality = 4; quality >= 0; --quality) {
        info.quality = quality;
        size_t size = encode(info, pixels).size();
        EXPECT_LT(size, previous) << "quality " << quality;
        previous = size;
    }
}

TEST(BlockCodec, UniformGreyBlockTakesSevenBytes)
{
    BlockImageInfo info = BlockImageInfo{8, 8, 1, 1, 5};
    Bytes pixels(64, 77);
    Bytes stream = encode(info, pixels);
    // Five header bytes, the base 77 and a block header whose mode 0 means flat, padded to a byte.
    // Width 8 starts at bit 8 and gives 0x08; height 8 starts at bit 22, so its set bit is bit 25,
    // which gives 0x02 in the fourth byte.
    EXPECT_EQ((Bytes{0x28, 0x08, 0x00, 0x02, 0x00, 77, 0x00}), stream);
    Decoded decoded = decode(stream);
    ASSERT_EQ(1, decoded.result);
    EXPECT_TRUE(decoded.pixels == pixels);
}

// A block of 100 and 101 only is stored flat when bits are dropped anyway; quality 5 keeps
// every value.
TEST(BlockCodec, RangeOfOneIsLostOnlyBelowQualityFive)
{
    Bytes pixels(64);
    // As 7 leaves 1 when divided by 3, the condition holds just for multiples of 3: pixel 0 is
    // 101, pixels 1 and 2 are 100.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(100 + (i * 7 % 3 == 0));
    for (int quality = 0; quality <= 5; ++quality) {
        SCOPED_TRACE(quality);
        BlockImageInfo info = BlockImageInfo{8, 8, 1, 1, quality};
        Bytes stream = encode(info, pixels);
        Decoded decoded = decode(stream);
        ASSERT_EQ(1, decoded.result);
        if (quality == 5) {
            // Header, base, one byte of block header (3 bits mode, 3 width, 2 delta saving) and 64
            // pixels of one bit, 15 bytes in all.
            EXPECT_EQ(5u + 1 + 1 + 8, stream.size());
            EXPECT_TRUE(decoded.pixels == pixels);
        } else {
            // The block is stored as its base alone, and the base is its smallest value, so each
            // 101 comes back as 100.
            EXPECT_EQ(7u, stream.size());
            EXPECT_EQ(Bytes(64, 100), decoded.pixels);
        }
    }
}

// Each row 0..7: every delta in a row is 1 and every row start 0, so one bit a pixel.
TEST(BlockCodec, RampIsDeltaCodedInOneBitPerPixel)
{
    BlockImageInfo info = BlockImageInfo{8, 8, 1, 1, 5};
    Bytes pixels(64);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i % 8);
    Bytes stream = encode(info, pixels);
    // Base 0; mode 1, widthBits - 1 = 2, deltaSaving 2 (0x91); firstHigh 0, deltaOffset 0;
    // then each row's bits 0,1,1,1,1,1,1,1.
    Bytes expected = {0x28, 0x08, 0x00, 0x02, 0x00, 0x00, 0x91, 0x00};
    // Packed from the lowest bit up, the bits 0,1,1,1,1,1,1,1 make 0xFE, one byte for each of the
    // eight rows. The range 7 needs 3 bits, and a saving of 2 leaves 1.
    expected.insert(expected.end(), 8, 0xFE);
    EXPECT_EQ(expected, stream);
    Decoded decoded = decode(stream);
    ASSERT_EQ(1, decoded.result);
    EXPECT_TRUE(decoded.pixels == pixels);
}

// Quality 3 on noise of range 200 keeps 6 bits a pixel (multiples of 4 above the base); a
// second channel of range 1 keeps its one bit.
TEST(BlockCodec, LossDropsLowBitsButKeepsNarrowChannels)
{
    BlockImageInfo info = BlockImageInfo{8, 8, 2, 1, 3};
    Bytes pixels(128);
    for (size_t i = 0; i < 64; ++i) {
        // The first channel stays within 20 to 220 because of the remainder by 201; the second is
        // 50, or 51 where i % 5 is 1.
        pixels[i * 2] = uint8_t(20 + (i * 149 + (i & 1) * 77) % 201);
        pixels[i * 2 + 1] = uint8_t(50 + (i % 5 == 1));
    }
    // Pins the smallest and largest value of the first channel, so its base is 20 and its range
    // exactly 200 whatever the formula yields elsewhere.
    pixels[0] = 20;
    pixels[2] = 220;
    Bytes stream = encode(info, pixels);
    // Header, two bases, a 15-bit block header, 64 x (6 + 1) bits.
    EXPECT_EQ(5u + 2 + 2 + 56, stream.size());
    Decoded decoded = decode(stream);
    ASSERT_EQ(1, decoded.result);
    for (size_t i = 0; i < 64; ++i) {
        // The distance from the base loses its two lowest bits: 27 lies 7 above 20, keeps 4 and
        // comes back as 24. The maximum 220 survives because 200 is a multiple of 4.
        EXPECT_EQ(20 + ((pixels[i * 2] - 20) & ~3), decoded.pixels[i * 2]) << i;
        EXPECT_EQ(pixels[i * 2 + 1], decoded.pixels[i * 2 + 1]) << i;
    }
}

// Delta coding is lossless even at a lower quality: the first pixel (the block's maximum,
// far above the base) and every other pixel come back exactly.
TEST(BlockCodec, LossyDeltaCodedBlockKeepsItsFirstPixel)
{
    Bytes pixels(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pixels[size_t(y * 8 + x)] = uint8_t(200 - 3 * x - 5 * y);
    // The values run from 144 to 200, a range of 56 that takes 6 bits. Dropping 1 or 2 of them
    // leaves 5 or 4 bits a pixel, so deltas in 3 bits are shorter at both qualities. Steps along a
    // row are -3 and steps from one row start to the next are -5.
    for (int quality = 3; quality <= 4; ++quality) {
        SCOPED_TRACE(quality);
        BlockImageInfo info = BlockImageInfo{8, 8, 1, 1, quality};
        Bytes stream = encode(info, pixels);
        // Base, 16-bit block header, three bits a pixel.
        EXPECT_EQ(5u + 1 + 2 + 24, stream.size());
        Decoded decoded = decode(stream);
        ASSERT_EQ(1, decoded.result);
        EXPECT_TRUE(decoded.pixels == pixels);
    }
}

TEST(BlockCodec, BlocksFollowEachOtherLeftToRightThenDown)
{
    BlockImageInfo info = BlockImageInfo{16, 16, 1, 1, 5};
    Bytes pixels(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[size_t(y * 16 + x)] = uint8_t(10 + (x / 8) * 20 + (y / 8) * 100);
    Bytes stream = encode(info, pixels);
    // After the header, each flat block is its base and a zero mode byte, so the bases 10, 30,
    // 110, 130 show the order of the blocks. Blocks start on byte boundaries.
    EXPECT_EQ((Bytes{0x28, 0x10, 0x00, 0x04, 0x00, 10, 0, 30, 0, 110, 0, 130, 0}), stream);
    Decoded decoded = decode(stream);
    ASSERT_EQ(1, decoded.result);
    EXPECT_TRUE(decoded.pixels == pixels);
}

TEST(BlockCodecHeader, LayoutIsByteExact)
{
    struct Case
    {
        Shape shape;
        int32_t quality;
        uint8_t header[5];
    };
    // The height occupies bits 22 to 35 and so spans three bytes. For 16376 (0x3FF8) the fourth
    // byte holds 0xFE and the low half of the fifth holds 0xF. The upper half of the fifth byte is
    // the reserved field and stays 0.
    const Case cases[] = {
        // The waiting screen's snapshot: 256 x 256 grey, quality 5 (loss 0).
        {{256, 256, 1, 1}, 5, {0x28, 0x00, 0x01, 0x40, 0x00}},
        // Loss 3, two bytes a channel, three channels.
        {{24, 16, 3, 2}, 2, {0x73, 0x18, 0x00, 0x04, 0x00}},
        // Loss 5, the widest width and three bytes a channel.
        {{16376, 8, 1, 3}, 0, {0x3D, 0xF8, 0x3F, 0x02, 0x00}},
        // The tallest height.
        {{8, 16376, 2, 1}, 4, {0x49, 0x08, 0x00, 0xFE, 0x0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.shape, Kind::Flat, c.quality));
        BlockImageInfo info = BlockImageInfo{c.shape.width, c.shape.height, c.shape.channels, c.shape.bytesPerChannel, c.quality};
        // Flat blocks take only their bases and a mode, so even the widest and tallest pictures
        // give short streams.
        Bytes stream = encode(info, makePicture(info, Kind::Flat));
        ASSERT_GE(stream.size(), 5u);
        EXPECT_EQ(Bytes(c.header, c.header + 5), Bytes(stream.begin(), stream.begin() + 5));
        Decoded decoded = decode(stream);
        ASSERT_EQ(1, decoded.result);
        EXPECT_EQ(info.width, decoded.info.width);
        EXPECT_EQ(info.height, decoded.info.height);
        EXPECT_EQ(info.channels, decoded.info.channels);
        EXPECT_EQ(info.bytesPerChannel, decoded.info.bytesPerChannel);
        EXPECT_EQ(info.quality, decoded.info.quality);
    }
}

TEST(BlockCodec, EncoderRefusesSettingsTheStreamCannotHold)
{
    struct Case
    {
        const char* what;
        BlockImageInfo info;
    };
    const Case cases[] = {
        {"width not a multiple of 8", BlockImageInfo{12, 8, 1, 1, 5}},
        {"height not a multiple of 8", BlockImageInfo{8, 20, 1, 1, 5}},
        {"width 0", BlockImageInfo{0, 8, 1, 1, 5}},
        {"negative height", BlockImageInfo{8, -8, 1, 1, 5}},
        {"width beyond 14 bits", BlockImageInfo{16384, 8, 1, 1, 5}},
        {"no channel", BlockImageInfo{8, 8, 0, 1, 5}},
        {"four channels", BlockImageInfo{8, 8, 4, 1, 5}},
        {"no bytes a channel", BlockImageInfo{8, 8, 1, 0, 5}},
        {"four bytes a channel", BlockImageInfo{8, 8, 1, 4, 5}},
        {"five bytes a channel", BlockImageInfo{8, 8, 1, 5, 5}},
        {"quality -1", BlockImageInfo{8, 8, 1, 1, -1}},
        {"quality 6", BlockImageInfo{8, 8, 1, 1, 6}},
    };
    // Larger than the pixels of any case in the table, so an encoder that wrongly accepted one
    // would fail the checks instead of reading past the buffer.
    Bytes pixels(8 * 16384 * 5);
    for (const Case& c : cases) {
        // Both outputs start with junk, which shows that a refusal sets the pointer to null and
        // the size to 0 instead of leaving them as they were.
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        int32_t size = 99;
        EXPECT_EQ(0, compressBlockImage(c.info, pixels.data(), out, size)) << c.what;
        EXPECT_EQ(nullptr, out) << c.what;
        EXPECT_EQ(0, size) << c.what;
    }
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    int32_t size = 99;
    // The settings are valid here, so the null pixel pointer alone causes the refusal.
    EXPECT_EQ(0, compressBlockImage(BlockImageInfo{8, 8, 1, 1, 5}, nullptr, out, size));
    EXPECT_EQ(nullptr, out);
}

TEST(BlockCodec, EveryShorterStreamIsRefused)
{
    const BlockImageInfo infos[] = {BlockImageInfo{24, 16, 1, 1, 5}, BlockImageInfo{16, 8, 3, 2, 3}, BlockImageInfo{8, 16, 2, 3, 5}};
    for (const BlockImageInfo& info : infos) {
        Bytes stream = encode(info, makePicture(info, Kind::Mixed));
        ASSERT_FALSE(stream.empty());
        // Length 0 is included. As a stream short by one byte is refused too, the encoder's last
        // byte is always part of a block and never spare padding.
        for (size_t length = 0; length < stream.size(); ++length) {
            Decoded decoded = decode(stream.data(), length);
            EXPECT_EQ(0, decoded.result) << length << " of " << stream.size();
            EXPECT_TRUE(decoded.pixelsNull) << length;
            EXPECT_EQ(-7, decoded.info.width) << length;
        }
        // The complete stream decodes, so the refusals above come from the missing bytes alone.
        EXPECT_EQ(1, decode(stream).result);
    }
    BlockImageInfo info = BlockImageInfo{-7, -7, -7, -7, -7};
    uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(0, decompressBlockImage(info, pixels, nullptr, 100));
    EXPECT_EQ(nullptr, pixels);
}

TEST(BlockCodec, BytesAfterTheLastBlockAreIgnored)
{
    BlockImageInfo info = BlockImageInfo{16, 8, 1, 1, 5};
    Bytes pixels = makePicture(info, Kind::Gradient);
    Bytes stream = encode(info, pixels);
    // Compare the shorter streams above: the decoder needs enough bytes for all blocks but does
    // not insist on an exact length.
    stream.insert(stream.end(), {1, 2, 3});
    Decoded decoded = decode(stream);
    ASSERT_EQ(1, decoded.result);
    EXPECT_TRUE(decoded.pixels == pixels);
}

TEST(BlockCodecHeader, HostileValuesAreRefusedBeforeDecoding)
{
    struct Case
    {
        const char* what;
        uint32_t bytesPerChannel, channels, width, height, reserved;
    };
    // The values go into the header fields unchanged, so each must fit its bits: reserved 1 sets
    // bit 36 and 8 sets bit 39. The last picture would need 16376 * 16376 * 9 bytes, more than a
    // signed 32-bit size can hold, while its stream has 69.
    const Case cases[] = {
        {"reserved bit 36", 1, 1, 8, 8, 1},
        {"reserved bit 39", 1, 1, 8, 8, 8},
        {"no bytes a channel", 0, 1, 8, 8, 0},
        {"no channel", 1, 0, 8, 8, 0},
        {"four channels", 1, 4, 8, 8, 0},
        {"seven channels", 1, 7, 8, 8, 0},
        {"width 0", 1, 1, 0, 8, 0},
        {"height 0", 1, 1, 8, 0, 0},
        {"width 12", 1, 1, 12, 8, 0},
        {"height 16383", 1, 1, 8, 16383, 0},
        {"16376 x 16376 in a short stream", 3, 3, 16376, 16376, 0},
    };
    for (const Case& c : cases) {
        BitPacker packer;
        packer.header(0, c.bytesPerChannel, c.channels, c.width, c.height, c.reserved);
        // Enough flat blocks for an 8 x 8 picture of any channel count.
        packer.bytes.resize(packer.bytes.size() + 64, 0);
        Decoded decoded = decode(packer.bytes);
        EXPECT_EQ(0, decoded.result) << c.what;
        EXPECT_TRUE(decoded.pixelsNull) << c.what;
        EXPECT_EQ(-7, decoded.info.width) << c.what;
    }
}

// The codec writes loss 5 - quality; a header with any loss value, such as the waiting
// screen's "5 in the first three bits", still decodes.
TEST(BlockCodecHeader, AnyLossValueDecodes)
{
    // The field has three bits, so 0 to 7 are all the values it can hold.
    for (uint32_t loss = 0; loss < 8; ++loss) {
        BitPacker packer;
        packer.header(loss, 1, 1, 8, 8);
        // Base 0; mode 1, width 8 bits, no delta; every pixel stores 1.
        packer.put(0, 8);
        packer.put(1, 3);
        packer.put(7, 3);
        packer.put(0, 2);
        // Each pixel stores the 8-bit width less the bits dropped, and never fewer than one: 8
        // bits at loss 0, 3 at loss 5, 1 at loss 7.
        int stored = loss < 7 ? 8 - int(loss) : 1;
        for (int i = 0; i < 64; ++i)
            packer.put(1, stored);
        Decoded decoded = decode(packer.bytes);
        ASSERT_EQ(1, decoded.result) << loss;
        // Losses 6 and 7 give the qualities -1 and -2, which the decoder reports although the
        // encoder refuses such settings.
        EXPECT_EQ(5 - int32_t(loss), decoded.info.quality);
        // The stored 1 comes back shifted up by the bits dropped.
        EXPECT_EQ(Bytes(64, uint8_t(1u << loss)), decoded.pixels) << loss;
    }
}

TEST(BlockCodecStream, UnknownBlockModesAreRefused)
{
    struct Case
    {
        uint32_t channels, mode;
    };
    // Modes 6 and 7 are refused for one and for three channels. Modes 2 and 5 are refused here
    // because these streams have fewer than three channels.
    const Case cases[] = {{1, 6}, {1, 7}, {3, 6}, {3, 7}, {1, 2}, {2, 5}};
    for (const Case& c : cases) {
        BitPacker packer;
        packer.header(0, 1, c.channels, 8, 8);
        for (uint32_t k = 0; k < c.channels; ++k)
            packer.put(0, 8);
        packer.put(c.mode, 3);
        // The padding is longer than any 8 x 8 block of these channels needs, so the refusal is
        // due to the mode and not to a short stream.
        packer.bytes.resize(packer.bytes.size() + 256, 0);
        Decoded decoded = decode(packer.bytes);
        EXPECT_EQ(0, decoded.result) << c.channels << " channels, mode " << c.mode;
        EXPECT_TRUE(decoded.pixelsNull);
    }
}

// Modes 2 to 5 of a three-channel stream decode to their bases; the same bits in mode 1 add
// the residuals (limited to the largest byte).
TEST(BlockCodecStream, DecorrelatedBlocksDecodeToTheirBases)
{
    for (uint32_t mode = 1; mode <= 5; ++mode) {
        BitPacker packer;
        packer.header(0, 1, 3, 8, 8);
        packer.put(10, 8);
        packer.put(20, 8);
        packer.put(30, 8);
        packer.put(mode, 3);
        // Each channel gets a width of 8 bits and no delta saving, so its residuals take 64 bytes.
        for (int c = 0; c < 3; ++c) {
            packer.put(7, 3);
            packer.put(0, 2);
        }
        packer.put(1, 2);
        packer.align();
        // Every residual is now 255. In mode 1 this gives 10 + 255, 20 + 255 and 30 + 255, each
        // limited to 255.
        packer.bytes.resize(packer.bytes.size() + 3 * 64, 0xFF);
        Decoded decoded = decode(packer.bytes);
        ASSERT_EQ(1, decoded.result) << mode;
        Bytes expected;
        for (int i = 0; i < 64; ++i) {
            if (mode == 1)
                expected.insert(expected.end(), {255, 255, 255});
            else
                expected.insert(expected.end(), {10, 20, 30});
        }
        EXPECT_EQ(expected, decoded.pixels) << mode;
    }
}

TEST(BlockCodecStream, WidthBeyondTheChannelIsRefused)
{
    // The field stores the width less one in 5 bits. For three-byte channels 23 means the full 24
    // bits and is the largest value accepted; 24 to 31 would mean 25 to 32 bits.
    for (uint32_t widthField = 23; widthField < 32; ++widthField) {
        BitPacker packer;
        packer.header(0, 3, 1, 8, 8);
        packer.put(0, 24);
        packer.put(1, 3);
        packer.put(widthField, 5);
        packer.put(0, 2);
        packer.align();
        // 256 bytes are enough for 64 pixels of 32 bits, so even the widest case is not refused
        // for want of data.
        packer.bytes.resize(packer.bytes.size() + 64 * 4, 0x55);
        Decoded decoded = decode(packer.bytes);
        EXPECT_EQ(widthField == 23 ? 1 : 0, decoded.result) << "widthBits " << widthField + 1;
    }
}

// Deltas that run past either end of the value range are limited to it.
TEST(BlockCodecStream, RunawayDeltasAreLimitedToTheValueRange)
{
    struct Case
    {
        uint32_t base, firstHigh, deltaOffset, stored;
        uint8_t first, rest;
    };
    // In the first case the starting residual is far above the 5 left over base 250, and the large
    // deltas keep the values at 255. In the second the first pixel is the base 5 itself, and the
    // offset 15 with stored zeros pulls the rest below 0, so they stay at 0.
    const Case cases[] = {
        {250, 15, 0, 127, 255, 255},
        {5, 0, 15, 0, 5, 0},
    };
    for (const Case& c : cases) {
        BitPacker packer;
        packer.header(0, 1, 1, 8, 8);
        packer.put(c.base, 8);
        packer.put(1, 3);
        packer.put(7, 3);
        // deltaSaving 1: seven bits a pixel.
        packer.put(1, 2);
        packer.put(c.firstHigh, 4);
        packer.put(c.deltaOffset, 4);
        for (int i = 0; i < 64; ++i)
            packer.put(c.stored, 7);
        Decoded decoded = decode(packer.bytes);
        ASSERT_EQ(1, decoded.result);
        Bytes expected(64, c.rest);
        expected[0] = c.first;
        EXPECT_EQ(expected, decoded.pixels);
    }
}
