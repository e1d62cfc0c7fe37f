// Block image encoder: each 8 x 8 block as per-channel minima and residuals packed in just
// as many bits as the block's range needs.
#include "core/BlockImage.h"

#include "core/BlockImageBits.h"
#include "core/CrashTrace.h"

#include <stdlib.h>
#include <string.h>

TRACE_FILE(L"core/ImageCompress.cpp");

using namespace BlockImageBits;

namespace
{
    // One channel of one block, ready to be written.
    struct ChannelPlan
    {
        uint32_t base;
        uint32_t range;
        int widthBits;
        int storedBits;
        int deltaSaving;
        uint32_t firstHigh;
        uint32_t deltaOffset;
        uint32_t stored[blockPixels];
    };

    bool validInfo(const BlockImageInfo& info)
    {
        if (info.width < blockSide || info.width > BlockImageInfo::maxSide || info.width % blockSide != 0)
            return false;
        if (info.height < blockSide || info.height > BlockImageInfo::maxSide || info.height % blockSide != 0)
            return false;
        // The header's 2- and 3-bit fields hold 1 to 3; four bytes a channel cannot be stored.
        if (info.channels < 1 || info.channels > 3 || info.bytesPerChannel < 1 || info.bytesPerChannel > 3)
            return false;
        return info.quality >= 0 && info.quality <= 5;
    }

    // Reads the 64 values of channel c of the block whose top-left pixel is (x0, y0).
    void readBlock(const BlockImageInfo& info, const uint8_t* pixels, int x0, int y0, int c,
                   uint32_t values[blockPixels])
    {
        size_t pixelBytes = size_t(info.channels) * size_t(info.bytesPerChannel);
        for (int y = 0; y < blockSide; ++y) {
            const uint8_t* row = pixels + (size_t(y0 + y) * size_t(info.width) + size_t(x0)) * pixelBytes
                               + size_t(c) * size_t(info.bytesPerChannel);
            for (int x = 0; x < blockSide; ++x) {
                const uint8_t* p = row + size_t(x) * pixelBytes;
                uint32_t value = 0;
                for (int b = 0; b < info.bytesPerChannel; ++b)
                    value |= uint32_t(p[b]) << (8 * b);
                values[y * blockSide + x] = value;
            }
        }
    }

    // Delta-codes the channel when that saves bits without losing any of the first pixel's
    // high bits; otherwise stores the residuals shifted right by the loss.
    void planResiduals(ChannelPlan& plan, const uint32_t values[blockPixels], int loss)
    {
        int32_t residuals[blockPixels];
        for (int i = 0; i < blockPixels; ++i)
            residuals[i] = int32_t(values[i] - plan.base);

        plan.storedBits = storedBitsAfterLoss(plan.widthBits, loss);
        plan.deltaSaving = 0;
        plan.firstHigh = 0;
        plan.deltaOffset = 0;

        // Predictor: the pixel to the left; a row's first pixel is predicted by the first
        // pixel of the row above (row 0 by itself).
        int32_t deltas[blockPixels];
        int32_t deltaMin = 0;
        int32_t deltaMax = 0;
        for (int y = 0; y < blockSide; ++y) {
            int32_t predictor = residuals[(y > 0 ? y - 1 : 0) * blockSide];
            for (int x = 0; x < blockSide; ++x) {
                int i = y * blockSide + x;
                deltas[i] = residuals[i] - predictor;
                predictor = residuals[i];
                if (deltas[i] < deltaMin)
                    deltaMin = deltas[i];
                if (deltas[i] > deltaMax)
                    deltaMax = deltas[i];
            }
        }
        int count = deltaMax == deltaMin ? 1 : bitLength(uint32_t(deltaMax - deltaMin));

        // firstHigh holds only the 4 bits above count: never delta-code a channel whose first
        // residual could be wider than count + 4 bits.
        if (count < plan.storedBits && -deltaMin < 16 && plan.storedBits - count < 4
            && count + 4 >= plan.widthBits) {
            plan.deltaSaving = plan.storedBits - count;
            plan.deltaOffset = uint32_t(-deltaMin);
            plan.firstHigh = (uint32_t(residuals[0]) >> count) & 15u;
            plan.storedBits = count;
            plan.stored[0] = uint32_t(residuals[0]) & ((1u << count) - 1);
            for (int i = 1; i < blockPixels; ++i)
                plan.stored[i] = uint32_t(deltas[i] - deltaMin);
            return;
        }

        int shift = plan.widthBits - plan.storedBits;
        for (int i = 0; i < blockPixels; ++i)
            plan.stored[i] = uint32_t(residuals[i]) >> shift;
    }

    void writeBlock(Writer& out, const BlockImageInfo& info, ChannelPlan plans[3], int loss)
    {
        for (int c = 0; c < info.channels; ++c)
            out.put(plans[c].base, 8 * info.bytesPerChannel);

        // Flat: every range is 0 or 1, and a range of 1 may be lost only when bits are being
        // dropped anyway; quality 5 keeps every value.
        bool flat = true;
        for (int c = 0; c < info.channels; ++c)
            if (plans[c].range > (loss > 0 ? 1u : 0u))
                flat = false;
        if (flat) {
            out.put(modeFlat, 3);
            out.align();
            return;
        }

        int fieldBits = widthFieldBits(info.bytesPerChannel);
        out.put(modeResiduals, 3);
        for (int c = 0; c < info.channels; ++c) {
            ChannelPlan& plan = plans[c];
            out.put(uint32_t(plan.widthBits - 1), fieldBits);
            out.put(uint32_t(plan.deltaSaving), 2);
            if (plan.deltaSaving != 0) {
                out.put(plan.firstHigh, 4);
                out.put(plan.deltaOffset, 4);
            }
        }
        if (info.channels >= 2)
            out.put(0, 2);
        out.align();

        for (int c = 0; c < info.channels; ++c)
            for (int i = 0; i < blockPixels; ++i)
                out.put(plans[c].stored[i], plans[c].storedBits);
    }
}

int compressBlockImage(const BlockImageInfo& info, const uint8_t* pixels, uint8_t*& outBytes,
                       int32_t& outSize)
{
    TRACE_HERE();
    outBytes = nullptr;
    outSize = 0;
    if (pixels == nullptr || !validInfo(info))
        return 0;

    int64_t blocksAcross = info.width / blockSide;
    int64_t blocksDown = info.height / blockSide;
    int64_t channelBytes = int64_t(info.channels) * info.bytesPerChannel;
    // Worst block: the bases, the largest header and every channel at its full width.
    int64_t worstBlock = channelBytes + maxBlockHeaderBytes + blockPixels * channelBytes;
    int64_t worstSize = BlockImageInfo::headerSize + blocksAcross * blocksDown * worstBlock;
    if (int64_t(info.width) * info.height * channelBytes > INT32_MAX || worstSize > INT32_MAX)
        return 0;

    uint8_t* work = static_cast<uint8_t*>(malloc(size_t(worstSize)));
    if (work == nullptr)
        return 0;

    int loss = 5 - info.quality;
    Writer out(work);
    out.put(uint32_t(loss), 3);
    out.put(uint32_t(info.bytesPerChannel), 2);
    out.put(uint32_t(info.channels), 3);
    out.put(uint32_t(info.width), 14);
    out.put(uint32_t(info.height), 14);
    out.put(0, 4);

    ChannelPlan plans[3];
    uint32_t values[blockPixels];
    for (int64_t by = 0; by < blocksDown; ++by) {
        TRACE_HERE();
        for (int64_t bx = 0; bx < blocksAcross; ++bx) {
            for (int c = 0; c < info.channels; ++c) {
                ChannelPlan& plan = plans[c];
                readBlock(info, pixels, int(bx * blockSide), int(by * blockSide), c, values);
                uint32_t low = values[0];
                uint32_t high = values[0];
                for (int i = 1; i < blockPixels; ++i) {
                    if (values[i] < low)
                        low = values[i];
                    if (values[i] > high)
                        high = values[i];
                }
                plan.base = low;
                plan.range = high - low;
                plan.widthBits = plan.range == 0 ? 1 : bitLength(plan.range);
                planResiduals(plan, values, loss);
            }
            writeBlock(out, info, plans, loss);
        }
    }

    outSize = int32_t(out.position() - work);
    outBytes = static_cast<uint8_t*>(malloc(size_t(outSize)));
    if (outBytes == nullptr) {
        free(work);
        outSize = 0;
        return 0;
    }
    memcpy(outBytes, work, size_t(outSize));
    free(work);
    return 1;
}
