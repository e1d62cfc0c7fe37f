// Block image decoder: checks the header against the stream's length, then rebuilds each
// 8 x 8 block from its bases and residual bits without reading past the stream's end.
#include "core/BlockImage.h"

#include "core/BlockImageBits.h"
#include "core/CrashTrace.h"
#include "core/DebugLog.h"

#include <stdlib.h>

// Turns a packed stream back into interleaved pixels. One bit reader moves strictly forward
// through 40 header bits and then, block by block from the top left, through the channel bases, a
// mode, the packing data of each channel and the residual bits. Nothing marks where a block
// starts, so a wrong bit count in one step would shift everything after it. Blocks go straight
// into the output buffer, which reaches the caller only when the last one has decoded.
TRACE_FILE(L"core/ImageDecompress.cpp");

using namespace BlockImageBits;

namespace
{
    // decompressBlockImage fills base before the mode is known; readBlockHeader fills the rest,
    // and only for a block that is not flat. storedBits is the size of one value in the stream,
    // shift the number of low bits dropped from it.
    struct ChannelHeader
    {
        uint32_t base;
        int widthBits;
        int deltaSaving;
        uint32_t firstHigh;
        uint32_t deltaOffset;
        int storedBits;
        int shift;
    };

    // Reads the header of the block after the bases; false when it is cut short or invalid.
    bool readBlockHeader(Reader& in, const BlockImageInfo& info, int loss, uint32_t& mode,
                         ChannelHeader channels[3])
    {
        mode = in.get(3);
        if (mode == modeFlat) {
            in.align();
            return !in.hasFailed();
        }
        if (mode > modeLastDecorrelated || (mode != modeResiduals && info.channels != 3))
            return false;

        int fieldBits = widthFieldBits(info.bytesPerChannel);
        for (int c = 0; c < info.channels; ++c) {
            ChannelHeader& channel = channels[c];
            // The field holds the width less one, so 0 means 1 bit. It can name more bits than the
            // channel has, hence the test below.
            channel.widthBits = int(in.get(fieldBits)) + 1;
            if (channel.widthBits > 8 * info.bytesPerChannel)
                return false;
            channel.deltaSaving = int(in.get(2));
            channel.firstHigh = 0;
            channel.deltaOffset = 0;
            if (channel.deltaSaving != 0) {
                channel.firstHigh = in.get(4);
                channel.deltaOffset = in.get(4);
            }
            int stored = storedBitsAfterLoss(channel.widthBits, loss);
            // Deltas lose no low bits, so their shift is 0. With 6 bits left after the loss, a
            // saving of 2 gives 4 stored bits; a saving of 3 with only 2 bits left is held at 1.
            // Without deltas, a width of 8 with 6 bits left gives a shift of 2.
            if (channel.deltaSaving != 0) {
                channel.storedBits = stored - channel.deltaSaving > 1 ? stored - channel.deltaSaving : 1;
                channel.shift = 0;
            } else {
                channel.storedBits = stored;
                channel.shift = channel.widthBits - stored;
            }
        }
        // The reference channel only matters to the decorrelated modes, whose blocks decode
        // to their bases.
        if (info.channels >= 2)
            in.get(2);
        in.align();
        return !in.hasFailed();
    }

    // Rebuilds one channel's 64 residuals from its stored bits.
    void readResiduals(Reader& in, const ChannelHeader& channel, int64_t residuals[blockPixels])
    {
        uint32_t stored[blockPixels];
        for (int i = 0; i < blockPixels; ++i)
            stored[i] = in.get(channel.storedBits);

        if (channel.deltaSaving == 0) {
            // The dropped low bits come back as zeros: a stored 5 with shift 2 becomes 20.
            for (int i = 0; i < blockPixels; ++i)
                residuals[i] = int64_t(stored[i]) << channel.shift;
            return;
        }
        // The first residual has no predictor, so its high bits travel in the block header: stored
        // 5, storedBits 4 and firstHigh 2 give 5 + 32 = 37.
        residuals[0] = int64_t(stored[0]) | (int64_t(channel.firstHigh) << channel.storedBits);
        for (int y = 0; y < blockSide; ++y) {
            // The prediction must match the encoder's: the left neighbour, or for a row's first
            // pixel the one above it. deltaOffset takes back the bias that kept the stored deltas
            // non-negative: predictor 37, stored 3 and offset 5 give 35. Row 0 starts at x = 1
            // because its first pixel is already set.
            int64_t predictor = residuals[(y > 0 ? y - 1 : 0) * blockSide];
            for (int x = y == 0 ? 1 : 0; x < blockSide; ++x) {
                int i = y * blockSide + x;
                residuals[i] = predictor + int64_t(stored[i]) - int64_t(channel.deltaOffset);
                predictor = residuals[i];
            }
        }
    }

    void writeChannel(const BlockImageInfo& info, uint8_t* pixels, int x0, int y0, int c,
                      uint32_t base, const int64_t* residuals)
    {
        int64_t largest = (int64_t(1) << (8 * info.bytesPerChannel)) - 1;
        size_t pixelBytes = size_t(info.channels) * size_t(info.bytesPerChannel);
        for (int y = 0; y < blockSide; ++y) {
            uint8_t* row = pixels + (size_t(y0 + y) * size_t(info.width) + size_t(x0)) * pixelBytes
                         + size_t(c) * size_t(info.bytesPerChannel);
            for (int x = 0; x < blockSide; ++x) {
                // Null residuals stand for a flat or decorrelated block, whose pixels take the
                // base alone.
                int64_t value = int64_t(base) + (residuals != nullptr ? residuals[y * blockSide + x] : 0);
                // A hostile stream can walk the deltas out of range either way.
                if (value > largest)
                    value = largest;
                if (value < 0)
                    value = 0;
                uint8_t* p = row + size_t(x) * pixelBytes;
                for (int b = 0; b < info.bytesPerChannel; ++b)
                    p[b] = uint8_t(uint64_t(value) >> (8 * b));
            }
        }
    }

    // Header fields; false (and a log line) when the stream cannot be a valid picture.
    bool readStreamHeader(Reader& in, BlockImageInfo& header, int& loss, int32_t streamLength)
    {
        loss = int(in.get(3));
        header.bytesPerChannel = int32_t(in.get(2));
        header.channels = int32_t(in.get(3));
        header.width = int32_t(in.get(14));
        header.height = int32_t(in.get(14));
        uint32_t reserved = in.get(4);
        header.quality = 5 - loss;
        if (in.hasFailed()) {
            DebugLog::write(L"Block image: %d bytes hold no header\n", int(streamLength));
            return false;
        }
        if (reserved != 0) {
            DebugLog::write(L"Block image: reserved header bits %u\n", unsigned(reserved));
            return false;
        }
        // bytesPerChannel comes from a 2-bit field and cannot exceed 3, while the 3-bit channel
        // count can reach 7. Whole blocks are required because writeChannel does not clip at the
        // picture's edge.
        if (header.bytesPerChannel < 1 || header.channels < 1 || header.channels > 3
            || header.width == 0 || header.width % blockSide != 0
            || header.height == 0 || header.height % blockSide != 0) {
            DebugLog::write(L"Block image: invalid header (%d x %d, %d channels of %d bytes)\n",
                            int(header.width), int(header.height), int(header.channels),
                            int(header.bytesPerChannel));
            return false;
        }
        // Every block needs its bases and at least one header byte.
        int64_t blocks = int64_t(header.width / blockSide) * (header.height / blockSide);
        int64_t channelBytes = int64_t(header.channels) * header.bytesPerChannel;
        // Four blocks of one single-byte channel need at least 4 x 2 = 8 bytes after the header.
        // This holds the pixel memory below 64 times the stream's length before anything is
        // allocated.
        if (BlockImageInfo::headerSize + blocks * (channelBytes + 1) > streamLength
            || int64_t(header.width) * header.height * channelBytes > INT32_MAX) {
            DebugLog::write(L"Block image: %d x %d does not fit %d bytes\n", int(header.width),
                            int(header.height), int(streamLength));
            return false;
        }
        return true;
    }
}

// Returns 1 with a malloc block in outPixels that the caller must free, or 0 with outPixels null
// and info untouched.
int decompressBlockImage(BlockImageInfo& info, uint8_t*& outPixels, const uint8_t* stream,
                         int32_t streamLength)
{
    TRACE_HERE();
    outPixels = nullptr;
    if (stream == nullptr || streamLength < BlockImageInfo::headerSize)
        return 0;

    Reader in(stream, size_t(streamLength));
    BlockImageInfo header;
    int loss = 0;
    if (!readStreamHeader(in, header, loss, streamLength))
        return 0;

    size_t pixelBytes = size_t(header.width) * size_t(header.height) * size_t(header.channels)
                      * size_t(header.bytesPerChannel);
    // The memory needs no clearing: both sides are multiples of the block side, so the blocks
    // cover each pixel.
    uint8_t* pixels = static_cast<uint8_t*>(malloc(pixelBytes));
    if (pixels == nullptr)
        return 0;

    ChannelHeader channels[3];
    int64_t residuals[3][blockPixels];
    for (int y0 = 0; y0 < header.height; y0 += blockSide) {
        TRACE_HERE();
        for (int x0 = 0; x0 < header.width; x0 += blockSide) {
            for (int c = 0; c < header.channels; ++c)
                channels[c].base = in.get(8 * header.bytesPerChannel);
            uint32_t mode = modeFlat;
            bool valid = !in.hasFailed() && readBlockHeader(in, header, loss, mode, channels);
            if (valid && mode != modeFlat) {
                // Decorrelated blocks have their residuals read too, though unused, to bring the
                // reader to the next block. 64 values of equal width fill whole bytes, so the next
                // bases start on a byte boundary without another align.
                for (int c = 0; c < header.channels; ++c)
                    readResiduals(in, channels[c], residuals[c]);
                valid = !in.hasFailed();
            }
            if (!valid) {
                DebugLog::write(L"Block image: block at %d, %d is cut short or invalid\n", x0, y0);
                free(pixels);
                return 0;
            }
            for (int c = 0; c < header.channels; ++c)
                writeChannel(header, pixels, x0, y0, c, channels[c].base,
                             mode == modeResiduals ? residuals[c] : nullptr);
        }
    }

    info = header;
    outPixels = pixels;
    return 1;
}
