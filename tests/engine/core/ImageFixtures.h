// Test pictures and small encoders of our own for BMP, TGA, PCX and TIFF files, written from
// the published layouts, so the readers are checked against files that they did not make.
// Pictures are held top row first; an Image record holds its rows bottom row first.
#pragma once

#include "core/FileArray.h"
#include "core/Image.h"
#include "core/ImageLoad.h"

#include "GuardedBytes.h"

#include <stdint.h>
#include <string.h>
#include <vector>

namespace ImageFixtures
{
    struct Rgba
    {
        uint8_t r, g, b, a;
        // Alpha takes part in the comparison, so a picture compared with a record that has no
        // alpha must hold 255 there; makePicture without alpha and coloursOf both see to that.
        bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    };

    // A true-colour picture, top row first.
    struct Picture
    {
        int width = 0, height = 0;
        std::vector<Rgba> pixels;
        // There is no bounds check: x must be below width and y below height. The cast comes first
        // so that the product is formed in size_t and not in int.
        Rgba at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    };

    // A paletted picture, top row first.
    struct Indexed
    {
        int width = 0, height = 0;
        std::vector<uint8_t> indices;
        // Each value in indices must be below the size of this list when the picture goes through
        // coloursOf, which looks colours up without a check. encodeBmp and encodePcx accept a
        // short list and write black for the rest.
        std::vector<Rgba> palette;
        uint8_t at(int x, int y) const { return indices[size_t(y) * width + x]; }
    };

    // A linear congruential step that advances the caller's state in place, so equal seeds give
    // equal pictures on each run. The low eight bits are dropped because in a generator modulo
    // 2^32 they repeat after short periods; 24 usable bits remain.
    inline uint32_t nextRandom(uint32_t& state)
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }

    // Random colours with horizontal runs of equal pixels (so run-length coders have runs
    // and literals to do); alpha varies when withAlpha is set, else 255.
    inline Picture makePicture(int width, int height, uint32_t seed, bool withAlpha)
    {
        Picture p;
        p.width = width;
        p.height = height;
        p.pixels.resize(size_t(width) * height);
        Rgba current = {0, 0, 0, 255};
        // The seed is a copy here, so the caller has to change its own seed to get another
        // picture. The first pixel always draws a colour, and each later one does so about one
        // time in three, otherwise it repeats its left neighbour, or the end of the row before.
        for (size_t i = 0; i < p.pixels.size(); ++i) {
            if (i == 0 || nextRandom(seed) % 3 == 0) {
                // One draw has 24 bits, just enough for three channels; alpha needs a draw of its
                // own. Without alpha that draw is skipped, so the same seed gives a different
                // sequence of colours with and without it.
                const uint32_t v = nextRandom(seed);
                current = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                           uint8_t(withAlpha ? nextRandom(seed) : 255)};
            }
            p.pixels[i] = current;
        }
        return p;
    }

    // The number of colours must be from 1 to 256: zero would divide by zero in the index draw,
    // and more than 256 would wrap in the 8-bit index. For a 4-bit file keep it to 16 and for a
    // 1-bit file to 2.
    inline Indexed makeIndexed(int width, int height, int colours, uint32_t seed)
    {
        Indexed p;
        p.width = width;
        p.height = height;
        for (int i = 0; i < colours; ++i) {
            const uint32_t v = nextRandom(seed);
            // The fourth byte stays 0, as in the colour tables of BMP files; coloursOf turns it
            // into 255 before a comparison.
            p.palette.push_back({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 0});
        }
        p.indices.resize(size_t(width) * height);
        // The first run may keep this index 0 without a draw, which is valid because the palette
        // has at least one entry.
        uint8_t current = 0;
        for (size_t i = 0; i < p.indices.size(); ++i) {
            if (nextRandom(seed) % 3 == 0)
                current = uint8_t(nextRandom(seed) % colours);
            p.indices[i] = current;
        }
        return p;
    }

    // Low byte first, whatever the byte order of the machine. Bits above the sixteenth are
    // dropped, which put32 relies on when it passes its whole value for the low half.
    inline void put16(std::vector<uint8_t>& out, uint32_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    inline void put32(std::vector<uint8_t>& out, uint32_t v)
    {
        put16(out, v);
        put16(out, v >> 16);
    }
    // Overwrites four bytes that must already exist; it does not grow the vector. The encoders use
    // it to fill in sizes and offsets known only later, and the tests to damage a finished file.
    inline void set32(std::vector<uint8_t>& out, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = uint8_t(v >> (8 * i));
    }

    // ---- BMP ----

    struct BmpLayout
    {
        int bitCount = 24;
        // 0 none, 1 RLE8, 2 RLE4, 3 bit fields.
        uint32_t compression = 0;
        // Writes the height as a negative number and stores the top row first. Only the
        // uncompressed paths follow it: encodeRle puts the bottom row first in either case.
        bool topDown = false;
        // When false, the output starts at the info header, and bmpFinish has no size or offset to
        // fill in.
        bool fileHeader = true;
        // Above 40, the four masks become part of the header, which is then padded with zeros or
        // cut to this size. All four masks need 56 bytes (40 + 16); a size of 52 would keep only
        // the first three.
        uint32_t infoSize = 40;
        // Colour-table entries written (and put into the header's colours-used field when
        // not the full 2^bits); 0: the full table for up to 8 bits, none above.
        uint32_t tableEntries = 0;
        // Red, green, blue, alpha masks for bit fields.
        uint32_t masks[4] = {0, 0, 0, 0};
        // Pixels per metre, both directions.
        uint32_t resolution = 2835;
    };

    // Writes everything before the colour table. The tableEntries argument is the real number of
    // entries, whereas the layout's field may be 0 for the default. The caller must append table
    // and pixels next and then call bmpFinish.
    inline std::vector<uint8_t> bmpHeaders(int width, int height, const BmpLayout& layout, uint32_t tableEntries,
                                           uint32_t imageSize)
    {
        std::vector<uint8_t> out;
        if (layout.fileHeader) {
            out.push_back('B');
            out.push_back('M');
            put32(out, 0); // file size, set at the end
            put32(out, 0);
            put32(out, 0); // pixel offset, set at the end
        }
        // The info header starts at byte 14 with a file header and at 0 without one, so the
        // padding below has to be measured from here and not from the start of the vector.
        const size_t info = out.size();
        put32(out, layout.infoSize);
        put32(out, uint32_t(width));
        put32(out, uint32_t(layout.topDown ? -height : height));
        put16(out, 1);
        put16(out, uint32_t(layout.bitCount));
        put32(out, layout.compression);
        put32(out, imageSize);
        put32(out, layout.resolution);
        put32(out, layout.resolution);
        // A full table is announced as 0 colours used: 8 bits with 256 entries writes 0, 8 bits
        // with 16 entries writes 16. The bit count is tested first, which also keeps the shift
        // from reaching 32 for 32-bit pictures.
        const bool fullTable = layout.bitCount <= 8 && tableEntries == (1u << layout.bitCount);
        put32(out, fullTable ? 0 : tableEntries);
        put32(out, 0);
        // A long header holds the masks even when the compression is not 3. With the 40-byte
        // header they follow it only for bit fields, and then just red, green and blue, so an
        // alpha mask needs the long header.
        if (layout.infoSize > 40) {
            for (int i = 0; i < 4; ++i)
                put32(out, layout.masks[i]);
            out.resize(info + layout.infoSize, 0);
        } else if (layout.compression == 3) {
            for (int i = 0; i < 3; ++i)
                put32(out, layout.masks[i]);
        }
        return out;
    }

    // Call this last, when the pixels are in place, because the vector's size is taken as the file
    // size. The fixed positions are 2 for that size and 10 for the pixel offset, both counted from
    // the start of the file header.
    inline void bmpFinish(std::vector<uint8_t>& out, const BmpLayout& layout, size_t pixelOffset)
    {
        if (layout.fileHeader) {
            set32(out, 2, uint32_t(out.size()));
            set32(out, 10, uint32_t(pixelOffset));
        }
    }

    // RLE8 or RLE4 stream of the rows, bottom row first: runs of equal pixels, absolute
    // blocks for the rest, end of line after each row and end of picture at the end.
    inline std::vector<uint8_t> encodeRle(const Indexed& p, bool nibbles)
    {
        std::vector<uint8_t> out;
        for (int y = p.height - 1; y >= 0; --y) {
            int x = 0;
            while (x < p.width) {
                // The count is one byte, so a run stops at 255 and a longer one continues as a new
                // pair. Runs do not pass the end of the row.
                int run = 1;
                while (x + run < p.width && run < 255 && p.at(x + run, y) == p.at(x, y))
                    ++run;
                // After a zero byte, the counts 0, 1 and 2 mean end of line, end of picture and a
                // move, so an absolute block needs at least three pixels. With fewer than three
                // left in the row, only counted runs can be used.
                if (run >= 2 || p.width - x < 3) {
                    out.push_back(uint8_t(run));
                    // An RLE4 run alternates between the high and the low half of this byte, so
                    // both hold the same index: index 5 gives 0x55.
                    out.push_back(uint8_t(nibbles ? (p.at(x, y) << 4) | p.at(x, y) : p.at(x, y)));
                    x += run;
                    continue;
                }
                // Counts pixels that differ from their right neighbour, so that a pair of equal
                // pixels is left for a run. The last pixel of the row has no neighbour and is
                // taken in. Indices 1 2 3 4 become one block, 00 04 01 02 03 04.
                int literal = 0;
                while (x + literal < p.width && literal < 255 &&
                       (x + literal + 1 >= p.width || p.at(x + literal, y) != p.at(x + literal + 1, y)))
                    ++literal;
                // Too short for an absolute block, so one pixel goes out as a run of one and the
                // search starts again. In RLE8, indices 1 2 3 3 give 01 01, 01 02 and then 02 03.
                if (literal < 3) {
                    out.push_back(1);
                    out.push_back(uint8_t(nibbles ? p.at(x, y) << 4 : p.at(x, y)));
                    ++x;
                    continue;
                }
                out.push_back(0);
                out.push_back(uint8_t(literal));
                size_t bytes = 0;
                // RLE4 packs two pixels into a byte, left one high, and fills the low half with 0
                // when the count is odd. The count byte above is in pixels, while this loop also
                // counts the bytes written.
                for (int i = 0; i < literal; i += nibbles ? 2 : 1, ++bytes) {
                    if (nibbles)
                        out.push_back(uint8_t((p.at(x + i, y) << 4) | (i + 1 < literal ? p.at(x + i + 1, y) : 0)));
                    else
                        out.push_back(p.at(x + i, y));
                }
                // Absolute blocks take up an even number of bytes. Five RLE4 pixels need three
                // bytes, so one zero follows; the pad is not part of the count.
                if (bytes & 1)
                    out.push_back(0);
                x += literal;
            }
            out.push_back(0);
            out.push_back(0);
        }
        out.push_back(0);
        out.push_back(1);
        return out;
    }

    // 1, 4 or 8 bits, uncompressed or RLE4 / RLE8.
    inline std::vector<uint8_t> encodeBmp(const Indexed& p, BmpLayout layout)
    {
        // The layout's 0 stands for the full table, for example 16 entries at 4 bits. A smaller
        // table must still cover the indices that the picture uses.
        const uint32_t entries = layout.tableEntries ? layout.tableEntries : (1u << layout.bitCount);
        std::vector<uint8_t> pixels;
        if (layout.compression == 1 || layout.compression == 2) {
            pixels = encodeRle(p, layout.compression == 2);
        } else {
            // Rows are rounded up to whole 32-bit words: 5 pixels of 4 bits are 20 bits, (20 + 31)
            // / 32 is 1 word, so 4 bytes. The padding stays zero.
            const size_t stride = (size_t(p.width) * layout.bitCount + 31) / 32 * 4;
            pixels.assign(stride * p.height, 0);
            for (int i = 0; i < p.height; ++i) {
                const int y = layout.topDown ? i : p.height - 1 - i;
                uint8_t* row = &pixels[stride * i];
                for (int x = 0; x < p.width; ++x) {
                    const uint8_t v = p.at(x, y);
                    // The leftmost pixel goes into the highest bits, and the bytes are built up by
                    // OR on zeroed storage. The 4-bit branch does not mask an odd pixel, so an
                    // index above 15 would spill into its left neighbour; the 1-bit branch keeps
                    // just the lowest bit.
                    if (layout.bitCount == 8)
                        row[x] = v;
                    else if (layout.bitCount == 4)
                        row[x / 2] |= uint8_t((x & 1) ? v : v << 4);
                    else
                        row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
                }
            }
        }
        std::vector<uint8_t> out = bmpHeaders(p.width, p.height, layout, entries, uint32_t(pixels.size()));
        // Table entries are blue, green, red and a zero byte. Entries beyond the picture's palette
        // are written as black, so the table has the announced length.
        for (uint32_t i = 0; i < entries; ++i) {
            const Rgba c = i < p.palette.size() ? p.palette[i] : Rgba{0, 0, 0, 0};
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            out.push_back(0);
        }
        // Taken after the headers and the table and before the pixels are added; bmpFinish stores
        // it as the place where the rows start.
        const size_t pixelOffset = out.size();
        out.insert(out.end(), pixels.begin(), pixels.end());
        bmpFinish(out, layout, pixelOffset);
        return out;
    }

    // Scales each channel to the width of its mask and moves it into place. The set bits of a mask
    // must be adjacent, since the shifted mask serves as the channel's largest value.
    inline uint32_t packMasked(const Rgba& c, const uint32_t masks[4])
    {
        uint32_t word = 0;
        const uint8_t channels[4] = {c.r, c.g, c.b, c.a};
        for (int k = 0; k < 4; ++k) {
            // A zero mask means that the channel is not stored. The test is also needed for the
            // loop below, which would find no set bit to stop at.
            if (!masks[k])
                continue;
            int shift = 0;
            while (!((masks[k] >> shift) & 1))
                ++shift;
            // Adding 127 before the division rounds to the nearest step. With mask 0x07E0 the
            // shift is 5 and the maximum 63, so a channel of 128 gives (128 * 63 + 127) / 255 =
            // 32. An 8-bit mask leaves the value unchanged.
            const uint32_t maximum = masks[k] >> shift;
            word |= ((uint32_t(channels[k]) * maximum + 127) / 255) << shift;
        }
        return word;
    }

    // 16, 24 or 32 bits, plain or with bit fields (layout.masks); 16 and 32 bits without bit
    // fields use 5-5-5 and 8-8-8 with the alpha in the fourth byte.
    inline std::vector<uint8_t> encodeBmp(const Picture& p, BmpLayout layout)
    {
        uint32_t masks[4] = {layout.masks[0], layout.masks[1], layout.masks[2], layout.masks[3]};
        // Without bit fields the layout's own masks do not affect the pixels. The 24-bit case gets
        // a set here too but does not use it, because its bytes are written directly.
        if (layout.compression != 3) {
            const uint32_t plain16[4] = {0x7C00, 0x03E0, 0x001F, 0};
            const uint32_t plain32[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
            memcpy(masks, layout.bitCount == 16 ? plain16 : plain32, sizeof(masks));
        }
        // The same rounding to 32-bit words as for paletted rows: 3 pixels of 24 bits are 72 bits,
        // which gives 3 words or 12 bytes, 3 of them padding.
        const size_t stride = (size_t(p.width) * layout.bitCount + 31) / 32 * 4;
        std::vector<uint8_t> pixels(stride * p.height, 0);
        for (int i = 0; i < p.height; ++i) {
            const int y = layout.topDown ? i : p.height - 1 - i;
            uint8_t* row = &pixels[stride * i];
            for (int x = 0; x < p.width; ++x) {
                const Rgba c = p.at(x, y);
                if (layout.bitCount == 24) {
                    row[3 * x] = c.b;
                    row[3 * x + 1] = c.g;
                    row[3 * x + 2] = c.r;
                    continue;
                }
                // The word is stored low byte first, so the plain 32-bit masks come out as blue,
                // green, red, alpha in the file.
                const uint32_t word = packMasked(c, masks);
                const int bytes = layout.bitCount / 8;
                for (int k = 0; k < bytes; ++k)
                    row[bytes * x + k] = uint8_t(word >> (8 * k));
            }
        }
        std::vector<uint8_t> out = bmpHeaders(p.width, p.height, layout, layout.tableEntries,
                                              uint32_t(pixels.size()));
        // True-colour files may have a table that the pixels do not use. Its grey filler moves the
        // pixel offset, so a reader that starts right after the headers would take it for pixels.
        for (uint32_t i = 0; i < layout.tableEntries; ++i)
            put32(out, 0x00808080);
        const size_t pixelOffset = out.size();
        out.insert(out.end(), pixels.begin(), pixels.end());
        bmpFinish(out, layout, pixelOffset);
        return out;
    }

    // ---- TGA ----

    struct TgaLayout
    {
        // Only 24 and 32 work, as a pixel is cut from four bytes in the order blue, green, red,
        // alpha.
        int depth = 24;
        bool runLength = false;
        bool topLeft = false;
        uint8_t idLength = 0;
        // Colour-map entries of 24 bits written before the pixels (colour-map type 1).
        uint16_t colourMapLength = 0;
    };

    inline std::vector<uint8_t> encodeTga(const Picture& p, const TgaLayout& layout)
    {
        std::vector<uint8_t> out;
        out.push_back(layout.idLength);
        out.push_back(layout.colourMapLength ? 1 : 0);
        // Type 2 is plain true colour and type 10 its run-length form. A colour map may come along
        // with either; it does not make the pixels paletted.
        out.push_back(layout.runLength ? 10 : 2);
        put16(out, 0);
        put16(out, layout.colourMapLength);
        out.push_back(layout.colourMapLength ? 24 : 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, uint32_t(p.width));
        put16(out, uint32_t(p.height));
        out.push_back(uint8_t(layout.depth));
        // Bit 0x20 says that the top row is stored first, and the low four bits give the number of
        // alpha bits, 8 for 32-bit pixels. The row loop below must follow the same topLeft
        // setting.
        out.push_back(uint8_t((layout.topLeft ? 0x20 : 0) | (layout.depth == 32 ? 8 : 0)));
        for (int i = 0; i < layout.idLength; ++i)
            out.push_back(uint8_t('a' + i % 26));
        // The ID text and the map have nonzero filler, so a reader that does not skip them by
        // their lengths gets wrong pixels instead of zeros that could pass unseen.
        for (int i = 0; i < 3 * layout.colourMapLength; ++i)
            out.push_back(0xEE);
        const int bytes = layout.depth / 8;
        // The pixels are first laid out in file order without compression. The plain type copies
        // them as they are; the run-length type cuts the same bytes into packets.
        std::vector<uint8_t> stream;
        for (int i = 0; i < p.height; ++i) {
            const int y = layout.topLeft ? i : p.height - 1 - i;
            for (int x = 0; x < p.width; ++x) {
                const Rgba c = p.at(x, y);
                const uint8_t px[4] = {c.b, c.g, c.r, c.a};
                stream.insert(stream.end(), px, px + bytes);
            }
        }
        if (!layout.runLength) {
            out.insert(out.end(), stream.begin(), stream.end());
            return out;
        }
        // Packets may cross rows, as the format allows.
        const size_t count = stream.size() / bytes;
        size_t i = 0;
        while (i < count) {
            // Seven bits hold the count less one, so a packet covers 1 to 128 pixels: a run of 4
            // is written as 0x83 and one pixel. Whole pixels are compared, not single bytes.
            size_t run = 1;
            while (i + run < count && run < 128 &&
                   memcmp(&stream[(i + run) * bytes], &stream[i * bytes], bytes) == 0)
                ++run;
            if (run >= 2) {
                out.push_back(uint8_t(0x80 | (run - 1)));
                out.insert(out.end(), &stream[i * bytes], &stream[i * bytes] + bytes);
                i += run;
                continue;
            }
            // A raw packet grows until the next pixel starts a pair of equal ones. Pixels A B C C
            // give a raw packet of two (0x01) and then a run of two (0x81). It starts at 1 because
            // pixel i is already known to differ from the one after it.
            size_t raw = 1;
            while (i + raw < count && raw < 128 &&
                   (i + raw + 1 >= count ||
                    memcmp(&stream[(i + raw) * bytes], &stream[(i + raw + 1) * bytes], bytes) != 0))
                ++raw;
            out.push_back(uint8_t(raw - 1));
            out.insert(out.end(), &stream[i * bytes], &stream[(i + raw) * bytes]);
            i += raw;
        }
        return out;
    }

    // ---- PCX ----

    inline std::vector<uint8_t> pcxHeader(int width, int height, int planes, int bytesPerLine, int version)
    {
        // Fields not set here stay zero, among them the high bytes of the window's left and top
        // edges. The window does not start at 0, so a reader must take the size as maximum -
        // minimum + 1: for a width of 6 the edges are 3 and 8.
        std::vector<uint8_t> out(128, 0);
        out[0] = 10;
        out[1] = uint8_t(version);
        out[2] = 1;
        out[3] = 8;
        out[4] = 3; // window from (3, 5)
        out[6] = 5;
        out[8] = uint8_t(3 + width - 1);
        out[9] = uint8_t((3 + width - 1) >> 8);
        out[10] = uint8_t(5 + height - 1);
        out[11] = uint8_t((5 + height - 1) >> 8);
        out[65] = uint8_t(planes);
        out[66] = uint8_t(bytesPerLine);
        out[67] = uint8_t(bytesPerLine >> 8);
        return out;
    }

    // One scan line run-length coded; runs end at the scan line's end.
    inline void pcxLine(std::vector<uint8_t>& out, const std::vector<uint8_t>& line)
    {
        size_t i = 0;
        while (i < line.size()) {
            // A count byte has its top two bits set and leaves six for the count, so a run holds
            // at most 63 bytes.
            size_t run = 1;
            while (i + run < line.size() && run < 63 && line[i + run] == line[i])
                ++run;
            // A single byte of 0xC0 or more would be read as a count, so it is written as a run of
            // one: 0xF0 becomes 0xC1 0xF0. Smaller single bytes stand for themselves.
            if (run > 1 || line[i] >= 0xC0) {
                out.push_back(uint8_t(0xC0 | run));
                out.push_back(line[i]);
            } else {
                out.push_back(line[i]);
            }
            i += run;
        }
    }

    // One 8-bit plane; with a version-5 palette at the end when withPalette is set.
    inline std::vector<uint8_t> encodePcx(const Indexed& p, bool withPalette)
    {
        // Scan lines have an even number of bytes: width 13 gives 14, width 8 stays 8. The extra
        // byte is zero and is coded with the line, so a reader must drop it.
        const int bytesPerLine = (p.width + 1) & ~1;
        std::vector<uint8_t> out = pcxHeader(p.width, p.height, 1, bytesPerLine, 5);
        for (int y = 0; y < p.height; ++y) {
            std::vector<uint8_t> line(size_t(bytesPerLine), 0);
            for (int x = 0; x < p.width; ++x)
                line[x] = p.at(x, y);
            pcxLine(out, line);
        }
        // The marker byte 12 and 256 colours of three bytes make the last 769 bytes of the file.
        // Missing colours are written as black, because the place of the palette is found from the
        // end.
        if (withPalette) {
            out.push_back(12);
            for (int i = 0; i < 256; ++i) {
                const Rgba c = i < int(p.palette.size()) ? p.palette[i] : Rgba{0, 0, 0, 0};
                out.push_back(c.r);
                out.push_back(c.g);
                out.push_back(c.b);
            }
        }
        return out;
    }

    // Three 8-bit planes (red, green, blue), one scan line of each per row.
    inline std::vector<uint8_t> encodePcx(const Picture& p)
    {
        const int bytesPerLine = (p.width + 1) & ~1;
        std::vector<uint8_t> out = pcxHeader(p.width, p.height, 3, bytesPerLine, 5);
        for (int y = 0; y < p.height; ++y) {
            // The three planes lie one after another in a single buffer, each padded to
            // bytesPerLine. pcxLine sees them as one line, so a run can pass from red into green
            // or from green into blue, but not into the next row.
            std::vector<uint8_t> line(size_t(bytesPerLine) * 3, 0);
            for (int x = 0; x < p.width; ++x) {
                line[x] = p.at(x, y).r;
                line[bytesPerLine + x] = p.at(x, y).g;
                line[2 * bytesPerLine + x] = p.at(x, y).b;
            }
            pcxLine(out, line);
        }
        return out;
    }

    // ---- TIFF ----

    struct TiffLayout
    {
        // 16 (R5G6B5 words) or 24 (red, green, blue).
        int bits = 24;
        // Must be at least 1, since the strip loop advances by it. A value above the height gives
        // one strip, and the last strip may have fewer rows than the others.
        int rowsPerStrip = 1;
        // BitsPerSample as three values 8, 8, 8 (24 bits only).
        bool perSample = false;
        // Strip tables as SHORT (3) or LONG (4).
        uint16_t stripType = 4;
    };

    // Keeps the top bits of each channel and does not round: (255, 128, 8) gives 31, 32 and 1,
    // which is 0xFC01. The reader test compares stored words with this result.
    inline uint16_t toR5G6B5(const Rgba& c)
    {
        return uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
    }

    inline std::vector<uint8_t> encodeTiff(const Picture& p, const TiffLayout& layout)
    {
        // Little-endian mark, the number 42 and four bytes for the directory's offset, which stay
        // zero until the directory's place is known.
        std::vector<uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
        // Pixel strips first, top row first.
        std::vector<uint32_t> offsets, counts;
        for (int y0 = 0; y0 < p.height; y0 += layout.rowsPerStrip) {
            offsets.push_back(uint32_t(out.size()));
            const size_t start = out.size();
            for (int y = y0; y < p.height && y < y0 + layout.rowsPerStrip; ++y)
                for (int x = 0; x < p.width; ++x) {
                    const Rgba c = p.at(x, y);
                    if (layout.bits == 16) {
                        put16(out, toR5G6B5(c));
                    } else {
                        out.push_back(c.r);
                        out.push_back(c.g);
                        out.push_back(c.b);
                    }
                }
            counts.push_back(uint32_t(out.size() - start));
        }
        // Brings what follows to an even offset. The arrays and the sample sizes written after
        // this have even lengths, so the directory starts on an even offset as well.
        if (out.size() & 1)
            out.push_back(0);
        // Arrays that do not fit an entry's four bytes go before the directory.
        const uint32_t elementSize = layout.stripType == 3 ? 2 : 4;
        // Returns what goes into an entry's value field: the values themselves if they fit in four
        // bytes, else the offset of the array it appends. Two SHORTs 8 and 17 are packed as
        // 0x00110008. SHORT tables can hold only offsets and counts up to 65535.
        auto writeArray = [&](const std::vector<uint32_t>& values) -> uint32_t {
            if (values.size() * elementSize <= 4) {
                uint32_t packed = 0;
                for (size_t i = 0; i < values.size(); ++i)
                    packed |= values[i] << (8 * elementSize * i);
                return packed;
            }
            const uint32_t at = uint32_t(out.size());
            for (uint32_t v : values) {
                if (elementSize == 2)
                    put16(out, v);
                else
                    put32(out, v);
            }
            return at;
        };
        // These calls may append to the file, so they have to come before the directory's offset
        // is recorded.
        const uint32_t offsetsField = writeArray(offsets);
        const uint32_t countsField = writeArray(counts);
        uint32_t bitsField = uint32_t(layout.bits);
        // Three SHORTs take six bytes and do not fit into the entry, so the field holds their
        // offset. Otherwise it holds the one number itself.
        if (layout.perSample) {
            bitsField = uint32_t(out.size());
            put16(out, 8);
            put16(out, 8);
            put16(out, 8);
        }
        struct Entry
        {
            uint16_t tag, type;
            uint32_t count, value;
        };
        const uint16_t samples = layout.bits == 16 ? 1 : 3;
        // Entries are sorted by tag, as TIFF asks, and the reader tests change them by their
        // position here, so a new entry would shift those positions. A small SHORT value written
        // as 32 bits, low byte first, lands in the first two bytes of the field.
        const Entry entries[] = {
            {256, 3, 1, uint32_t(p.width)},
            {257, 3, 1, uint32_t(p.height)},
            {258, 3, layout.perSample ? 3u : 1u, bitsField},
            {259, 3, 1, 1},
            {262, 3, 1, 2},
            {273, layout.stripType, uint32_t(offsets.size()), offsetsField},
            {277, 3, 1, samples},
            {278, 3, 1, uint32_t(layout.rowsPerStrip)},
            {279, layout.stripType, uint32_t(counts.size()), countsField},
        };
        // Must come before the entry count is appended, because the offset has to point at that
        // count.
        set32(out, 4, uint32_t(out.size()));
        put16(out, sizeof(entries) / sizeof(entries[0]));
        for (const Entry& e : entries) {
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            put32(out, e.value);
        }
        // A zero offset for the next directory ends the chain.
        put32(out, 0);
        return out;
    }

    // ---- Records ----

    // Pixel (x, y), y counted from the top, of a record of format 4, 8 or 9 as colours
    // (alpha 255 where the record has none).
    inline Rgba recordPixel(const Image& image, int x, int y)
    {
        // Turns the row over: in a record of height 5, picture row 0 is record row 4. Rows follow
        // each other without padding, so the index is row * width + x.
        const int row = image.height - 1 - y;
        const size_t at = size_t(row) * image.width + x;
        switch (image.format) {
        case formatPalette8: {
            // Palette entries take four bytes in the order blue, green, red. The record must have
            // a palette; a test has to check that before it asks for pixels.
            const uint8_t* e = image.palette + 4 * image.data[at];
            return {e[2], e[1], e[0], 255};
        }
        case formatColor24: {
            const uint8_t* e = image.data + 3 * at;
            return {e[2], e[1], e[0], 255};
        }
        case formatColor: {
            const uint8_t* e = image.data + 4 * at;
            return {e[2], e[1], e[0], e[3]};
        }
        default:
            // Other formats, R5G6B5 among them, give alpha 0, which cannot equal an opaque
            // expected pixel.
            return {0, 0, 0, 0};
        }
    }

    // The colour indices of a record of format 4, top row first.
    inline std::vector<uint8_t> recordIndices(const Image& image)
    {
        std::vector<uint8_t> out;
        for (int y = image.height - 1; y >= 0; --y)
            out.insert(out.end(), image.data + size_t(y) * image.width, image.data + size_t(y + 1) * image.width);
        return out;
    }

    // Works on its own copy, so the caller's picture keeps its alpha. It fits comparisons with
    // records that have no alpha, for which recordPixel reports 255.
    inline Picture withOpaqueAlpha(Picture p)
    {
        for (Rgba& c : p.pixels)
            c.a = 255;
        return p;
    }

    // The picture of an Indexed one through its palette (alpha 255).
    inline Picture coloursOf(const Indexed& p)
    {
        Picture out;
        out.width = p.width;
        out.height = p.height;
        for (uint8_t i : p.indices) {
            Rgba c = p.palette[i];
            // The palette made by makeIndexed has 0 in this place, whereas recordPixel gives 255
            // for paletted records; without this line equal colours would compare as different.
            c.a = 255;
            out.pixels.push_back(c);
        }
        return out;
    }

    // The decoded record as a top-row-first picture.
    inline Picture pictureOf(const Image& image)
    {
        Picture out;
        out.width = image.width;
        out.height = image.height;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                out.pixels.push_back(recordPixel(image, x, y));
        return out;
    }

    // ---- Decoding ----

    enum class Reader { Bmp, Dib, Pcx, Tga, Tiff };

    // A decoded record that frees its buffers; result is the reader's return value.
    struct Decoded
    {
        Image image;
        int32_t result = 0;

        Decoded() = default;
        // The image is copied with its buffer pointers, and the source is then reset to an empty
        // record, so that the two destructors do not release the same buffers. Declaring this move
        // also removes the implicit copy.
        Decoded(Decoded&& other) noexcept : image(other.image), result(other.result) { other.image = Image(); }
        Decoded& operator=(Decoded&&) = delete;
        ~Decoded() { image.release(); }
    };

    // Runs the reader over the bytes, which end just before an inaccessible page so that a
    // read past the end faults.
    inline Decoded decode(const std::vector<uint8_t>& bytes, Reader reader)
    {
        // The guarded bytes and the file over them end with this function, while the record is
        // returned. The tests therefore rely on a record that does not point into the file's
        // bytes.
        Decoded out;
        GuardedBytes guarded(bytes.data(), bytes.size());
        FileArray file(const_cast<uint8_t*>(guarded.data()), uint32_t(bytes.size()), false);
        switch (reader) {
        case Reader::Bmp:
            // Bmp and Dib go to the same reader and differ just in the last argument; Dib is for
            // bytes made with fileHeader set to false.
            out.result = ImageLoad::readBmp(file, out.image, true);
            break;
        case Reader::Dib:
            out.result = ImageLoad::readBmp(file, out.image, false);
            break;
        case Reader::Pcx:
            out.result = ImageLoad::readPcx(file, out.image);
            break;
        case Reader::Tga:
            out.result = ImageLoad::readTga(file, out.image);
            break;
        case Reader::Tiff:
            out.result = ImageLoad::readTiff(file, out.image);
            break;
        }
        return out;
    }
}
