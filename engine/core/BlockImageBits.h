// Layout constants and the least-significant-bit-first bit packing shared by the block image
// encoder and decoder.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace BlockImageBits
{
    const int blockSide = 8;
    const int blockPixels = 64;
    // Block modes: every pixel is the base, or residuals follow; 2 to 5 are the
    // colour-decorrelated modes of three-channel streams.
    const uint32_t modeFlat = 0;
    const uint32_t modeResiduals = 1;
    const uint32_t modeLastDecorrelated = 5;
    // Largest block header: mode, three channels of 5 + 2 + 4 + 4 bits, the reference field.
    const int maxBlockHeaderBytes = (3 + 3 * 15 + 2 + 7) / 8;

    // Bits of a value; 0 for 0.
    inline int bitLength(uint32_t value)
    {
        int bits = 0;
        while (value != 0) {
            ++bits;
            value >>= 1;
        }
        return bits;
    }

    // Size of the widthBits - 1 field: floor(log2(8 x bytesPerChannel - 1)) + 1.
    inline int widthFieldBits(int bytesPerChannel)
    {
        return bitLength(uint32_t(8 * bytesPerChannel - 1));
    }

    // Bits stored per pixel of a channel before any delta saving.
    inline int storedBitsAfterLoss(int widthBits, int loss)
    {
        if (widthBits == 1)
            return 1;
        return widthBits - loss > 1 ? widthBits - loss : 1;
    }

    // Appends bit fields to a buffer, least significant bit first.
    class Writer
    {
    public:
        explicit Writer(uint8_t* target) : out(target) {}

        // The low bits (at most 32) of value.
        void put(uint32_t value, int bits)
        {
            uint64_t mask = (uint64_t(1) << bits) - 1;
            pending |= (uint64_t(value) & mask) << pendingBits;
            pendingBits += bits;
            while (pendingBits >= 8) {
                *out++ = uint8_t(pending);
                pending >>= 8;
                pendingBits -= 8;
            }
        }

        // Pads with zero bits to the next whole byte.
        void align()
        {
            if (pendingBits > 0) {
                *out++ = uint8_t(pending);
                pending = 0;
                pendingBits = 0;
            }
        }

        // Next byte to be written (after align, the end of the data).
        uint8_t* position() const { return out; }

    private:
        uint8_t* out;
        uint64_t pending = 0;
        int pendingBits = 0;
    };

    // Reads bit fields from a byte range, least significant bit first. A read past the end
    // gives 0 and sets the failed flag, which stays set.
    class Reader
    {
    public:
        Reader(const uint8_t* bytes, size_t size) : data(bytes), sizeBits(size * 8) {}

        // At most 32 bits.
        uint32_t get(int bits)
        {
            if (failed || size_t(bits) > sizeBits - position) {
                failed = true;
                return 0;
            }
            uint64_t value = 0;
            int got = 0;
            while (got < bits) {
                int offset = int(position & 7);
                int take = 8 - offset < bits - got ? 8 - offset : bits - got;
                uint32_t part = (uint32_t(data[position >> 3]) >> offset) & ((1u << take) - 1);
                value |= uint64_t(part) << got;
                got += take;
                position += size_t(take);
            }
            return uint32_t(value);
        }

        // Skips to the next whole byte.
        void align() { position = (position + 7) & ~size_t(7); }

        // Whole bytes consumed (after align, the offset of the next field).
        size_t bytePosition() const { return (position + 7) / 8; }
        bool hasFailed() const { return failed; }

    private:
        const uint8_t* data;
        size_t sizeBits;
        size_t position = 0;
        bool failed = false;
    };
}
