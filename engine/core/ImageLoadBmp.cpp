// Windows bitmap reader: uncompressed 1, 4, 8, 16, 24 and 32 bits, RLE4, RLE8 and bit fields.
#include "core/ImageLoad.h"

#include "core/Color.h"
#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/Image.h"
#include "core/ImageBytes.h"

#include <stdlib.h>
#include <string.h>

// Decodes a bitmap into 8-bit indices with a palette, or into blue-green-red pixels with or
// without alpha. readBmp settles header, masks, colour table and pixel start in that order, since
// the later positions depend on the earlier ones, and refuses bad values before it allocates.
// Run-length data goes to a decoder that walks the rows itself; other layouts are copied or
// unpacked row by row. The record is filled only at the end, so a refusal leaves it as it was
// handed in.
TRACE_FILE(L"core/ImageLoadBmp.cpp");

namespace
{
    enum Compression : uint32_t {
        compressionNone = 0,
        compressionRle8 = 1,
        compressionRle4 = 2,
        compressionBitFields = 3,
    };

    int32_t reject(const wchar_t* why)
    {
        DebugLog::write(L"BMP: %s\n", why);
        return 0;
    }

    // One colour channel of a bit-field pixel, scaled to 0..255.
    struct Channel
    {
        uint32_t mask = 0;
        int shift = 0;
        uint32_t maximum = 0;

        // shift counts the zero bits below the mask and maximum is the largest value the channel
        // can hold: 0x7C00 gives 10 and 31. A zero mask must leave early, as the loop would find
        // no set bit to stop at.
        explicit Channel(uint32_t m) : mask(m)
        {
            if (!mask)
                return;
            while (!((mask >> shift) & 1))
                ++shift;
            maximum = mask >> shift;
        }
        uint8_t operator()(uint32_t pixel) const
        {
            if (!maximum)
                return 0;
            // Scales with rounding: 16 of 31 gives (4080 + 15) / 31 = 132, and an 8-bit channel
            // keeps its value. The product needs 64 bits for wide masks.
            const uint64_t value = (pixel & mask) >> shift;
            return uint8_t((value * 255 + maximum / 2) / maximum);
        }
    };

    // height is kept positive, with the row order in topDown. masks holds red, green, blue and
    // alpha in that order.
    struct Header
    {
        int32_t width = 0;
        int32_t height = 0;
        bool topDown = false;
        uint32_t bitCount = 0;
        uint32_t compression = 0;
        uint32_t masks[4] = {0, 0, 0, 0};
        bool hasAlphaMask = false;
    };

    bool validLayout(const Header& h)
    {
        switch (h.compression) {
        case compressionNone:
            return h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 16 ||
                   h.bitCount == 24 || h.bitCount == 32;
        case compressionRle8:
            // Run-length data is taken only bottom-up, as decodeRle fills from record row 0 and
            // knows no other order.
            return h.bitCount == 8 && !h.topDown;
        case compressionRle4:
            return h.bitCount == 4 && !h.topDown;
        case compressionBitFields:
            return h.bitCount == 16 || h.bitCount == 32;
        default:
            return false;
        }
    }

    // Run-length data (RLE8, or RLE4 with nibbles) from offset into the index rows,
    // bottom row first; pixels it leaves out stay 0. Runs are cut at the row's end.
    void decodeRle(const ImageBytes& bytes, uint32_t offset, bool nibbles, uint8_t* data, int32_t width,
                   int32_t height)
    {
        const uint8_t* in = bytes.begin();
        const uint32_t end = bytes.size();
        uint32_t pos = offset;
        int32_t x = 0;
        int32_t y = 0;
        // Each step needs a full byte pair. The test of y also ends the loop after a skip past the
        // last row, before a row address is formed from it.
        while (y < height && pos + 1 < end) {
            const uint32_t count = in[pos];
            const uint32_t value = in[pos + 1];
            pos += 2;
            uint8_t* row = data + size_t(y) * size_t(width);
            if (count > 0) {
                // An RLE4 run alternates its two nibbles, high one first: count 5 with value 0x12
                // gives 1, 2, 1, 2, 1.
                for (uint32_t i = 0; i < count && x < width; ++i, ++x)
                    row[x] = uint8_t(nibbles ? ((i & 1) ? value & 15 : value >> 4) : value);
            } else if (value == 0) {
                x = 0;
                ++y;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (pos + 1 >= end)
                    break;
                x += in[pos];
                y += in[pos + 1];
                // x rests at width, where no run writes, until an end-of-line code resets it.
                // Without the cut, repeated skips could make it grow without limit.
                if (x > width)
                    x = width;
                pos += 2;
            } else {
                // An absolute run of 5 RLE4 pixels takes 3 bytes plus one of padding. pos moves
                // past the whole run even when the row cuts it short, so the next pair is read
                // from the right place.
                const uint32_t length = nibbles ? (value + 1) / 2 : value;
                for (uint32_t i = 0; i < value && x < width; ++i, ++x) {
                    const uint32_t at = pos + (nibbles ? i / 2 : i);
                    if (at >= end)
                        break;
                    row[x] = uint8_t(nibbles ? ((i & 1) ? in[at] & 15 : in[at] >> 4) : in[at]);
                }
                // Absolute runs end on a 16-bit boundary.
                pos += length + (length & 1);
            }
        }
    }

    // One stored row of an uncompressed bitmap into one record row.
    void decodeRow(const Header& h, const uint8_t* in, uint8_t* out, const Channel* channels)
    {
        // 8 and 24 bits do not come here, because readBmp copies them directly.
        const int32_t width = h.width;
        switch (h.bitCount) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
            for (int32_t x = 0; x < width; ++x)
                out[x] = uint8_t((in[x >> 3] >> (7 - (x & 7))) & 1);
            break;
        case 4:
            for (int32_t x = 0; x < width; ++x)
                out[x] = uint8_t((x & 1) ? in[x >> 1] & 15 : in[x >> 1] >> 4);
            break;
        case 16:
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t pixel = in[2 * x] | (in[2 * x + 1] << 8);
                // The channels are indexed red first while the record stores blue first, the same
                // order as in a 24-bit bitmap.
                out[3 * x] = channels[2](pixel);
                out[3 * x + 1] = channels[1](pixel);
                out[3 * x + 2] = channels[0](pixel);
            }
            break;
        case 32:
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t pixel = uint32_t(in[4 * x]) | (uint32_t(in[4 * x + 1]) << 8) |
                                       (uint32_t(in[4 * x + 2]) << 16) | (uint32_t(in[4 * x + 3]) << 24);
                out[4 * x] = channels[2](pixel);
                out[4 * x + 1] = channels[1](pixel);
                out[4 * x + 2] = channels[0](pixel);
                out[4 * x + 3] = h.hasAlphaMask ? channels[3](pixel) : 255;
            }
            break;
        default:
            break;
        }
    }
}

int32_t ImageLoad::readBmp(FileInterface& file, Image& image, bool withFileHeader)
{
    TRACE_HERE();
    // Offsets below count from the file's position at the call, not from the start of the file.
    ImageBytes bytes(file);
    if (!bytes.isValid())
        return reject(L"no data");

    uint32_t infoStart = 0;
    uint32_t pixelOffset = 0;
    if (withFileHeader) {
        if (!bytes.has(0, 14) || bytes.u16(0) != 0x4D42) {
            TRACE_HERE();
            return reject(L"no file header");
        }
        pixelOffset = bytes.u32(10);
        infoStart = 14;
    }
    const uint32_t infoSize = bytes.u32(infoStart);
    if (!bytes.has(infoStart, 40) ||
        (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124) ||
        !bytes.has(infoStart, infoSize)) {
        TRACE_HERE();
        return reject(L"unknown info header");
    }

    Header h;
    h.width = int32_t(bytes.u32(infoStart + 4));
    const int32_t storedHeight = int32_t(bytes.u32(infoStart + 8));
    h.topDown = storedHeight < 0;
    // INT32_MIN has no positive counterpart; it becomes 0, which the size test below refuses.
    h.height = storedHeight == INT32_MIN ? 0 : (h.topDown ? -storedHeight : storedHeight);
    h.bitCount = bytes.u16(infoStart + 14);
    h.compression = bytes.u32(infoStart + 16);
    const uint32_t coloursUsed = bytes.u32(infoStart + 32);
    setLastValuesCD(int(h.bitCount), int(h.compression));
    if (h.width < 1 || h.height < 1 || h.width > ImageBytes::maxSide || h.height > ImageBytes::maxSide) {
        TRACE_HERE();
        return reject(L"size out of range");
    }
    if (!validLayout(h)) {
        TRACE_HERE();
        return reject(L"unsupported bit count or compression");
    }

    // Colour masks: after a 40-byte header they follow it, longer headers hold them.
    uint64_t tableStart = uint64_t(infoStart) + infoSize;
    if (h.compression == compressionBitFields) {
        // The masks start 40 bytes after infoStart either way, but only behind a 40-byte header do
        // they push the colour table back by 12. Headers of 56 bytes or more also hold a fourth
        // mask.
        if (!bytes.has(infoStart + 40, 12)) {
            TRACE_HERE();
            return reject(L"bit-field masks missing");
        }
        for (int i = 0; i < 3; ++i)
            h.masks[i] = bytes.u32(infoStart + 40 + 4 * i);
        if (infoSize >= 56) {
            h.masks[3] = bytes.u32(infoStart + 52);
            h.hasAlphaMask = h.masks[3] != 0;
        }
        if (infoSize == 40)
            tableStart += 12;
    } else if (h.bitCount == 16) {
        // Five bits a colour; bit 15 lies in no mask and is ignored.
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    } else if (h.bitCount == 32) {
        h.masks[0] = 0x00FF0000;
        h.masks[1] = 0x0000FF00;
        h.masks[2] = 0x000000FF;
        h.masks[3] = 0xFF000000;
        h.hasAlphaMask = true;
    }

    const bool indexed = h.bitCount <= 8;
    // 64 bits keep 4 * tableEntries from wrapping, since the count of a bitmap above 8 bits has no
    // upper limit here.
    uint64_t tableEntries = coloursUsed;
    if (indexed) {
        if (coloursUsed > 256) {
            TRACE_HERE();
            return reject(L"colour table too long");
        }
        // A count of 0 means a full table: 16 entries for 4 bits.
        if (coloursUsed == 0)
            tableEntries = 1u << h.bitCount;
    }
    // Without a file header the pixels directly follow the table: a 40-byte header and 256 entries
    // put them at 40 + 1024 = 1064.
    const uint64_t pixelStart = withFileHeader ? pixelOffset : tableStart + 4 * tableEntries;
    if (pixelStart > bytes.size()) {
        TRACE_HERE();
        return reject(L"pixel data outside the file");
    }

    const int32_t outBytes = indexed ? 1 : (h.bitCount == 32 ? 4 : 3);
    uint8_t* data = ImageBytes::allocatePixels(h.width, h.height, outBytes);
    uint8_t* palette = nullptr;
    if (indexed)
        palette = static_cast<uint8_t*>(calloc(1024, 1));
    if (!data || (indexed && !palette)) {
        free(data);
        free(palette);
        TRACE_HERE();
        return reject(L"no memory for the pixels");
    }
    if (indexed) {
        // A table that overlaps the pixels (a short table with a file header) is cut there.
        uint64_t entries = tableEntries < 256 ? tableEntries : 256;
        // With the table at 54 and the pixels at 118, only 64 / 4 = 16 entries are read even if
        // the header claims 256; the others stay zero.
        if (withFileHeader && pixelStart >= tableStart && (pixelStart - tableStart) / 4 < entries)
            entries = (pixelStart - tableStart) / 4;
        bytes.copy(palette, tableStart, uint32_t(4 * entries));
    }

    TRACE_HERE();
    const size_t rowBytes = size_t(h.width) * size_t(outBytes);
    if (h.compression == compressionRle8 || h.compression == compressionRle4) {
        decodeRle(bytes, uint32_t(pixelStart), h.compression == compressionRle4, data, h.width, h.height);
    } else {
        // Stored rows are padded to four bytes: width 5 at 24 bits is 120 bits, and (120 + 31) /
        // 32 * 4 gives 16 bytes for 15 bytes of pixels.
        const uint64_t stride = (uint64_t(h.width) * h.bitCount + 31) / 32 * 4;
        const Channel channels[4] = {Channel(h.masks[0]), Channel(h.masks[1]), Channel(h.masks[2]),
                                     Channel(h.masks[3])};
        // These layouts already match the record, so they need no scratch row, and copying only
        // rowBytes drops the padding.
        const bool direct = h.bitCount == 8 || h.bitCount == 24;
        uint8_t* stored = direct ? nullptr : static_cast<uint8_t*>(malloc(size_t(stride)));
        if (!direct && !stored) {
            free(data);
            free(palette);
            return reject(L"no memory for a row");
        }
        for (int32_t i = 0; i < h.height; ++i) {
            // In a top-down bitmap of height 3, stored row 0 lands in record row 2.
            const int32_t row = h.topDown ? h.height - 1 - i : i;
            uint8_t* out = data + size_t(row) * rowBytes;
            const uint64_t at = pixelStart + uint64_t(i) * stride;
            if (direct) {
                bytes.copy(out, at, uint32_t(rowBytes));
            } else {
                bytes.copy(stored, at, uint32_t(stride));
                decodeRow(h, stored, out, channels);
            }
        }
        free(stored);
        // Bit-field bitmaps are left out: an alpha mask there was declared, so its zeros are kept.
        if (h.bitCount == 32 && h.compression == compressionNone) {
            // The fourth byte of a plain 32-bit bitmap is often left 0: such a picture is opaque.
            const size_t count = size_t(h.width) * size_t(h.height);
            bool anyAlpha = false;
            for (size_t k = 0; k < count && !anyAlpha; ++k)
                anyAlpha = data[4 * k + 3] != 0;
            if (!anyAlpha)
                for (size_t k = 0; k < count; ++k)
                    data[4 * k + 3] = 255;
        }
    }

    // Both blocks pass to the record here, with palette null for direct colour; no step after this
    // can fail.
    image.data = data;
    image.palette = palette;
    image.width = h.width;
    image.height = h.height;
    image.format = indexed ? formatPalette8 : (h.bitCount == 32 ? formatColor : formatColor24);
    image.owned = 1;
    return 1;
}
