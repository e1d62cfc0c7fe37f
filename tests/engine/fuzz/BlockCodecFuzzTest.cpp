// Seeded mutation runs over the block image decoder: encoded streams of every channel layout
// and quality are mutated (bit flips, header field rewrites, byte sets, cuts, insertions,
// deletions) and decoded from memory that ends at an inaccessible page. A run passes when no
// input crashes and every accepted picture is consistent and survives a lossless round trip.
// QUORVEL_FUZZ_RUNS sets the number of inputs (default 2000); QUORVEL_FUZZ_RUNS=100000 is the
// long run.
#include "core/BlockImage.h"

#include "engine/core/GuardedBytes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <vector>

namespace
{
    typedef std::vector<uint8_t> Bytes;

    int fuzzRuns()
    {
        // atoi gives 0 for text that is not a number, so an unset, unreadable, zero or negative
        // setting falls back to 2000.
        const char* text = getenv("QUORVEL_FUZZ_RUNS");
        int runs = text ? atoi(text) : 0;
        return runs > 0 ? runs : 2000;
    }

    // Volatile because the exception handler reads it at a moment the compiler cannot foresee. It
    // is -1 outside the mutation loop.
    volatile long currentInput = -1;

    LONG CALLBACK noteCrash(EXCEPTION_POINTERS* info)
    {
        // A vectored handler also sees exceptions that are caught later, so only these fatal codes
        // are printed. Continuing the search leaves the actual handling to whoever comes next.
        DWORD code = info->ExceptionRecord->ExceptionCode;
        if (code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_STACK_OVERFLOW
            || code == EXCEPTION_INT_DIVIDE_BY_ZERO || code == STATUS_HEAP_CORRUPTION)
            fprintf(stderr, "fuzz: exception 0x%08lx in the block image decoder at input %ld\n",
                    static_cast<unsigned long>(code), currentInput);
        return EXCEPTION_CONTINUE_SEARCH;
    }

    size_t pixelBytes(const BlockImageInfo& info)
    {
        // Each factor is widened before multiplying: 16376 * 16376 * 3 * 3 is 2413560384, more
        // than a signed 32-bit int can hold.
        return size_t(info.width) * size_t(info.height) * size_t(info.channels) * size_t(info.bytesPerChannel);
    }

    Bytes encode(const BlockImageInfo& info, const Bytes& pixels)
    {
        // Stays null if the encoder never sets it, and free accepts null. The bytes are copied out
        // before the buffer is freed; a failed encode yields an empty stream.
        uint8_t* out = nullptr;
        int32_t size = 0;
        Bytes stream;
        if (compressBlockImage(info, pixels.data(), out, size) == 1)
            stream.assign(out, out + size);
        free(out);
        return stream;
    }

    // Pictures whose blocks mix every coding: flat, range one, smooth (delta-coded), noise.
    Bytes makePicture(const BlockImageInfo& info, std::mt19937& random)
    {
        Bytes pixels(pixelBytes(info));
        // The largest channel value, 255 for one byte and 0xFFFFFF for three. The 64-bit shift
        // would stay defined even for four bytes.
        uint32_t top = uint32_t((uint64_t(1) << (8 * info.bytesPerChannel)) - 1);
        size_t pixelSize = size_t(info.channels) * size_t(info.bytesPerChannel);
        for (int32_t y = 0; y < info.height; ++y)
            for (int32_t x = 0; x < info.width; ++x)
                for (int32_t c = 0; c < info.channels; ++c) {
                    uint32_t value = 0;
                    // The kind changes per 8 by 8 block and per channel: x = 8, y = 0, c = 0 gives
                    // 1, while one block down from the origin gives 2. A single-block, one-channel
                    // picture is therefore entirely flat.
                    switch ((x / 8 + 2 * (y / 8) + c) % 4) {
                    case 0: value = top / 5; break;
                    case 1: value = top / 2 + (random() & 1u); break;
                    // Falls from 200 to 200 - 21 - 35 = 144 across a block, so it never goes
                    // negative and fits in one byte.
                    case 2: value = uint32_t(200 - 3 * (x % 8) - 5 * (y % 8)) & top; break;
                    default: value = uint32_t(random()) & top; break;
                    }
                    uint8_t* p = pixels.data() + (size_t(y) * size_t(info.width) + size_t(x)) * pixelSize
                               + size_t(c) * size_t(info.bytesPerChannel);
                    // Channel bytes are stored lowest first: 0x123456 becomes 56 34 12.
                    for (int32_t b = 0; b < info.bytesPerChannel; ++b)
                        p[b] = uint8_t(value >> (8 * b));
                }
        return pixels;
    }

    class Mutator
    {
    public:
        explicit Mutator(uint32_t seed) : random(seed) {}

        // Taking the remainder of the raw mt19937 output gives the same numbers with any standard
        // library, which the standard distributions do not promise. A bound of 0 returns 0 without
        // advancing the generator.
        uint32_t next(uint32_t bound) { return bound ? uint32_t(random() % bound) : 0; }

        // Takes its input by value, so the seed stream stays intact for later inputs. One to four
        // steps are applied in turn, each to the result of the last.
        Bytes mutate(Bytes bytes)
        {
            int steps = 1 + int(next(4));
            for (int i = 0; i < steps; ++i)
                step(bytes);
            return bytes;
        }

    private:
        // Half of the time within the first 24 bytes, where the header and the first block
        // header are.
        size_t position(size_t size)
        {
            if (size == 0)
                return 0;
            if (next(2) == 0 && size > 24)
                return next(24);
            return next(uint32_t(size));
        }

        void setBits(Bytes& b, size_t bit, int count, uint32_t value)
        {
            // Bits count from the lowest bit of byte 0, and writing stops at the end of the
            // buffer. Width 256 at bit 8 clears byte 1 and sets the low six bits of byte 2 to 1;
            // the top two bits there belong to the height and stay.
            for (int i = 0; i < count && (bit + size_t(i)) / 8 < b.size(); ++i) {
                size_t at = bit + size_t(i);
                uint8_t mask = uint8_t(1u << (at % 8));
                b[at / 8] = ((value >> i) & 1u) ? uint8_t(b[at / 8] | mask) : uint8_t(b[at / 8] & ~mask);
            }
        }

        void step(Bytes& b)
        {
            // The header's fields: loss, bytes a channel, channels, width, height, reserved.
            static const int fieldStart[] = {0, 3, 5, 8, 22, 36};
            static const int fieldBits[] = {3, 2, 3, 14, 14, 4};
            // Mixes multiples of 8 with values just beside them. 16383 is the largest 14-bit value
            // and 16376 the largest multiple of 8 below it.
            static const uint32_t sides[] = {0, 1, 7, 8, 9, 16, 24, 256, 16376, 16383};
            uint32_t kind = next(8);
            // Kinds 0 to 5 need existing bytes: position returns 0 for an empty buffer, which
            // would not be a valid index. Insertion can still refill it.
            if (b.empty() && kind < 6)
                return;
            switch (kind) {
            case 0:
            case 1: { // flip a bit
                size_t at = position(b.size());
                b[at] ^= uint8_t(1u << next(8));
                break;
            }
            case 2: { // rewrite a header field
                int field = int(next(6));
                uint32_t value = field >= 3 && field <= 4 ? sides[next(sizeof(sides) / sizeof(sides[0]))]
                                                          : next(1u << fieldBits[field]);
                setBits(b, size_t(fieldStart[field]), fieldBits[field], value);
                break;
            }
            case 3: { // set a byte
                size_t at = position(b.size());
                static const uint8_t interesting[] = {0, 1, 7, 8, 0x7F, 0x80, 0xFE, 0xFF};
                b[at] = next(2) ? interesting[next(sizeof(interesting))] : uint8_t(next(256));
                break;
            }
            case 4: { // set a few bits anywhere (block modes, widths, delta fields)
                size_t bit = size_t(next(uint32_t(b.size() * 8)));
                setBits(b, bit, 1 + int(next(8)), next(256));
                break;
            }
            case 5: { // cut
                // The new length is always below the old one, so at least one byte goes and the
                // stream may become empty.
                b.resize(next(uint32_t(b.size())));
                break;
            }
            case 6: { // insert
                // The extra position allows appending at the very end, and makes 0 a valid place
                // in an empty buffer.
                size_t at = position(b.size() + 1);
                size_t count = 1 + next(16);
                Bytes extra(count);
                for (uint8_t& x : extra)
                    x = uint8_t(next(256));
                b.insert(b.begin() + ptrdiff_t(at < b.size() ? at : b.size()), extra.begin(), extra.end());
                break;
            }
            default: { // delete
                if (b.empty())
                    break;
                size_t at = position(b.size());
                size_t count = 1 + next(16);
                // The end is clamped to the buffer: deleting 9 bytes at position 6 of 10 removes
                // only the last 4.
                b.erase(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + count < b.size() ? at + count : b.size()));
                break;
            }
            }
        }

        std::mt19937 random;
    };

    bool heapsValid()
    {
        HANDLE heaps[64];
        DWORD count = GetProcessHeaps(64, heaps);
        // GetProcessHeaps returns the total number of heaps even when the array is too small,
        // hence the second limit.
        for (DWORD i = 0; i < count && i < 64; ++i)
            if (!HeapValidate(heaps[i], 0, nullptr))
                return false;
        return true;
    }

    // An accepted picture has a header the encoder could have written (any loss) and pixels
    // that encode and decode again unchanged at quality 5.
    void checkPicture(const BlockImageInfo& info, const uint8_t* pixels)
    {
        ASSERT_NE(nullptr, pixels);
        ASSERT_TRUE(info.width >= 8 && info.width <= BlockImageInfo::maxSide && info.width % 8 == 0) << info.width;
        ASSERT_TRUE(info.height >= 8 && info.height <= BlockImageInfo::maxSide && info.height % 8 == 0) << info.height;
        ASSERT_TRUE(info.channels >= 1 && info.channels <= 3) << info.channels;
        ASSERT_TRUE(info.bytesPerChannel >= 1 && info.bytesPerChannel <= 3) << info.bytesPerChannel;
        // Eight values, as many as the three-bit loss field can express.
        ASSERT_TRUE(info.quality >= -2 && info.quality <= 5) << info.quality;
        // The range checks above must come first, because the number of bytes read here is
        // computed from the header.
        Bytes picture(pixels, pixels + pixelBytes(info));
        BlockImageInfo lossless = info;
        lossless.quality = 5;
        Bytes stream = encode(lossless, picture);
        ASSERT_FALSE(stream.empty());
        GuardedBytes guarded(stream.data(), stream.size());
        BlockImageInfo again = BlockImageInfo{0, 0, 0, 0, 0};
        uint8_t* restored = nullptr;
        ASSERT_EQ(1, decompressBlockImage(again, restored, guarded.data(), guarded.size()));
        bool same = Bytes(restored, restored + pixelBytes(again)) == picture;
        // Freed before the assertion, which returns from the function on a mismatch.
        free(restored);
        ASSERT_TRUE(same);
    }
}

TEST(BlockCodecFuzz, DecoderSurvivesMutatedStreams)
{
    PVOID handler = AddVectoredExceptionHandler(1, noteCrash);
    std::mt19937 pictureRandom(0xB10C);
    std::vector<Bytes> seeds;
    struct Shape
    {
        int32_t width, height, channels, bytesPerChannel;
    };
    const Shape shapes[] = {{8, 8, 1, 1}, {16, 8, 1, 1}, {24, 16, 3, 1}, {16, 16, 2, 2}, {8, 16, 1, 3}, {16, 8, 3, 3}};
    // Six shapes at three qualities give 18 seeds; the 256 by 256 picture below adds a nineteenth
    // with 1024 blocks.
    for (const Shape& s : shapes)
        for (int quality : {5, 3, 0}) {
            BlockImageInfo info = BlockImageInfo{s.width, s.height, s.channels, s.bytesPerChannel, quality};
            seeds.push_back(encode(info, makePicture(info, pictureRandom)));
        }
    BlockImageInfo snapshot = BlockImageInfo{256, 256, 1, 1, 5};
    seeds.push_back(encode(snapshot, makePicture(snapshot, pictureRandom)));
    // Every seed must decode unmodified first, otherwise the mutations would start from streams
    // that were already broken.
    for (const Bytes& seed : seeds) {
        GuardedBytes guarded(seed.data(), seed.size());
        BlockImageInfo info;
        uint8_t* pixels = nullptr;
        ASSERT_EQ(1, decompressBlockImage(info, pixels, guarded.data(), guarded.size())) << seed.size() << " bytes";
        free(pixels);
    }

    Mutator mutator(0xC0DEC);
    int runs = fuzzRuns();
    int accepted = 0;
    for (int i = 0; i < runs; ++i) {
        currentInput = i;
        // One generator picks both the seed and its mutations, so input i depends on all draws
        // before it and is reproduced by running from 0 again. A longer run repeats the shorter
        // one's inputs first; changing the seed list changes them all.
        Bytes input = mutator.mutate(seeds[mutator.next(uint32_t(seeds.size()))]);
        GuardedBytes guarded(input.data(), input.size());
        // Marker values: a rejected stream must leave the width at -7 and must itself set the
        // pointer to null, which a null start could not show.
        BlockImageInfo info = BlockImageInfo{-7, -7, -7, -7, -7};
        uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
        int result = decompressBlockImage(info, pixels, guarded.data(), guarded.size());
        if (result == 1) {
            ++accepted;
            checkPicture(info, pixels);
            free(pixels);
        } else {
            ASSERT_EQ(0, result);
            ASSERT_EQ(nullptr, pixels);
            ASSERT_EQ(-7, info.width);
        }
        // An assertion inside checkPicture only leaves that function, so the failure is picked up
        // here and tied to its input number.
        if (testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << "input " << i;
            break;
        }
        // Walking the heaps after every 256th input limits the cost and narrows down where damage
        // arose. With 2000 runs the last such check follows input 1791; the one after the loop
        // covers the rest.
        if ((i & 255) == 255) {
            ASSERT_TRUE(heapsValid()) << "after input " << i;
        }
    }
    ASSERT_TRUE(heapsValid());
    currentInput = -1;
    RemoveVectoredExceptionHandler(handler);
    printf("block image decoder: %d inputs, %d accepted\n", runs, accepted);
}
