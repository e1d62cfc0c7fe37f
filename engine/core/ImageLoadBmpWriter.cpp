// BMP writer: 8-bit files with palette or 24-bit files, bottom-up, rows padded to 4 bytes.
#include "core/ImageLoad.h"

#include "core/Color.h"
#include "core/CrashTrace.h"
#include "core/FileInterface.h"
#include "core/Image.h"

#include <stdlib.h>
#include <string.h>

// Builds the whole BMP in one zeroed memory block and hands it to the file in a single write, so a
// refused image or a failed allocation leaves the file unwritten. writeBmp first asks canWriteBmp,
// whose size limit lets the later sums stay in 32 bits. One-byte pixels with a palette are copied
// as they are; the other accepted pixels go through writeRow24, which reduces them to 8-bit blue,
// green and red.
TRACE_FILE(L"core/ImageLoadBmpWriter.cpp");

namespace
{
    const uint32_t fileHeaderSize = 14;
    const uint32_t infoHeaderSize = 40;
    const uint32_t paletteSize = 1024;

    // Bytes of one record pixel for the formats the writer takes; 0 for the others.
    uint32_t recordPixelBytes(int32_t format)
    {
        switch (format) {
        case formatByte:
        case formatPalette8:
            return 1;
        case formatWord:
        case formatA1R5G5B5:
        case formatA4R4G4B4:
        case formatR5G6B5:
            return 2;
        case formatColor24:
            return 3;
        case formatColor:
        case formatAlphaOnly32:
            return 4;
        default:
            return 0;
        }
    }

    // Stores the low byte first whatever the host order is, and drops the bits above 15. put32
    // relies on that when it passes the whole value for the low half.
    void put16(uint8_t* p, uint32_t v)
    {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }

    void put32(uint8_t* p, uint32_t v)
    {
        put16(p, v);
        put16(p + 2, v >> 16);
    }

    // One record row as blue, green, red triples.
    void writeRow24(const uint8_t* in, uint8_t* out, int32_t width, int32_t format)
    {
        for (int32_t x = 0; x < width; ++x, out += 3) {
            uint32_t blue = 0, green = 0, red = 0;
            switch (format) {
            case formatByte:
            case formatPalette8:
                blue = green = red = in[x];
                break;
            case formatWord:
                // The high byte of the 16-bit value is kept: 0xABCD, stored as CD AB, gives 0xAB.
                blue = green = red = in[2 * x + 1];
                break;
            case formatA1R5G5B5: {
                const uint32_t w = in[2 * x] | (in[2 * x + 1] << 8);
                // The shift leaves the low bits 0, so a full 31 becomes 248 and not 255. The top
                // bit of the word is dropped.
                red = ((w >> 10) & 31) << 3;
                green = ((w >> 5) & 31) << 3;
                blue = (w & 31) << 3;
                break;
            }
            case formatA4R4G4B4: {
                const uint32_t w = in[2 * x] | (in[2 * x + 1] << 8);
                red = ((w >> 8) & 15) << 4;
                green = ((w >> 4) & 15) << 4;
                blue = (w & 15) << 4;
                break;
            }
            case formatR5G6B5: {
                const uint32_t w = in[2 * x] | (in[2 * x + 1] << 8);
                red = ((w >> 11) & 31) << 3;
                green = ((w >> 5) & 63) << 2;
                blue = (w & 31) << 3;
                break;
            }
            case formatColor24:
                blue = in[3 * x];
                green = in[3 * x + 1];
                red = in[3 * x + 2];
                break;
            case formatColor:
                blue = in[4 * x];
                green = in[4 * x + 1];
                red = in[4 * x + 2];
                break;
            default: // formatAlphaOnly32
                blue = green = red = in[4 * x + 3];
                break;
            }
            out[0] = uint8_t(blue);
            out[1] = uint8_t(green);
            out[2] = uint8_t(red);
        }
    }
}

bool ImageLoad::canWriteBmp(const Image& image)
{
    if (!image.data || image.width <= 0 || image.height <= 0 || !recordPixelBytes(image.format))
        return false;
    const bool paletted = recordPixelBytes(image.format) == 1 && image.palette;
    // Adding 3 and clearing the two low bits rounds up to a multiple of 4: five pixels of 3 bytes
    // are 15 bytes and take 16. A large width times 3 would wrap in 32 bits, hence the 64-bit sum.
    const uint64_t stride = (uint64_t(image.width) * (paletted ? 1 : 3) + 3) & ~uint64_t(3);
    // The file size must fit the int32_t length passed to write. Room for the palette is held back
    // for 24-bit files too.
    return stride * uint64_t(image.height) <= 0x7FFFFFFFu - fileHeaderSize - infoHeaderSize - paletteSize;
}

int32_t ImageLoad::writeBmp(const Image& image, FileInterface& file)
{
    TRACE_HERE();
    if (!canWriteBmp(image))
        return 0;
    const uint32_t inBytes = recordPixelBytes(image.format);
    const bool paletted = inBytes == 1 && image.palette;
    const uint32_t stride = (uint32_t(image.width) * (paletted ? 1 : 3) + 3) & ~3u;
    const uint32_t pixelBlock = stride * uint32_t(image.height);
    const uint32_t pixelOffset = fileHeaderSize + infoHeaderSize + (paletted ? paletteSize : 0);
    const uint32_t fileSize = pixelOffset + pixelBlock;
    setLastValuesAB(image.width, image.height);

    // The zero fill supplies the row padding and the header fields not set below, such as
    // compression, where 0 means uncompressed.
    uint8_t* out = static_cast<uint8_t*>(calloc(fileSize, 1));
    if (!out)
        return 0;
    put16(out, 0x4D42);
    put32(out + 2, fileSize);
    put32(out + 10, pixelOffset);
    uint8_t* info = out + fileHeaderSize;
    put32(info, infoHeaderSize);
    put32(info + 4, uint32_t(image.width));
    put32(info + 8, uint32_t(image.height));
    put16(info + 12, 1);
    put16(info + 14, paletted ? 8 : 24);
    put32(info + 20, pixelBlock);
    // The palette must hold 256 entries of 4 bytes, since all 1024 bytes are copied.
    if (paletted)
        memcpy(info + infoHeaderSize, image.palette, paletteSize);

    // Record rows are bottom row first, as a bottom-up file stores them.
    TRACE_HERE();
    // Record rows have no padding, so the source steps by rowBytes and the target by stride.
    const size_t rowBytes = size_t(image.width) * inBytes;
    for (int32_t row = 0; row < image.height; ++row) {
        const uint8_t* in = image.data + size_t(row) * rowBytes;
        uint8_t* target = out + pixelOffset + size_t(row) * stride;
        if (paletted)
            memcpy(target, in, size_t(image.width));
        else
            writeRow24(in, target, image.width, image.format);
    }

    // A short write counts as failure; the block is freed either way.
    const int32_t written = file.write(out, int32_t(fileSize));
    free(out);
    return written == int32_t(fileSize) ? 1 : 0;
}
