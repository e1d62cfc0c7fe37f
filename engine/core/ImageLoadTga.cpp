// Truevision TGA reader: true-colour pictures of 24 and 32 bits, uncompressed or run-length.
#include "core/ImageLoad.h"

#include "core/Color.h"
#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/Image.h"
#include "core/ImageBytes.h"

#include <string.h>

TRACE_FILE(L"core/ImageLoadTga.cpp");

namespace
{
    int32_t reject(const wchar_t* why)
    {
        DebugLog::write(L"TGA: %s\n", why);
        return 0;
    }

    // Packets from offset into the pixel block in the file's row order, until the block is
    // full or the data ends (the rest stays 0). A packet is cut at the end of the block.
    void decodeRuns(const ImageBytes& bytes, uint64_t offset, uint8_t* data, size_t total, uint32_t pixelBytes)
    {
        const uint8_t* in = bytes.begin();
        const uint64_t end = bytes.size();
        uint64_t pos = offset;
        size_t out = 0;
        while (out < total && pos < end) {
            const uint32_t header = in[pos++];
            const size_t count = (header & 0x7F) + 1;
            const size_t room = (total - out) / pixelBytes;
            const size_t pixels = count < room ? count : room;
            if (header & 0x80) {
                uint8_t pixel[4] = {0, 0, 0, 0};
                bytes.copy(pixel, pos, pixelBytes);
                pos += pixelBytes;
                for (size_t i = 0; i < pixels; ++i, out += pixelBytes)
                    memcpy(data + out, pixel, pixelBytes);
            } else {
                const size_t length = pixels * pixelBytes;
                bytes.copy(data + out, pos, uint32_t(length));
                pos += uint64_t(count) * pixelBytes;
                out += length;
            }
        }
    }
}

int32_t ImageLoad::readTga(FileInterface& file, Image& image)
{
    TRACE_HERE();
    ImageBytes bytes(file);
    if (!bytes.has(0, 18))
        return reject(L"no header");
    const uint32_t idLength = bytes.u8(0);
    const uint32_t colourMapType = bytes.u8(1);
    const uint32_t imageType = bytes.u8(2);
    const uint32_t colourMapLength = bytes.u16(5);
    const uint32_t colourMapDepth = bytes.u8(7);
    const int32_t width = bytes.u16(12);
    const int32_t height = bytes.u16(14);
    const uint32_t depth = bytes.u8(16);
    const uint32_t descriptor = bytes.u8(17);
    setLastValuesCD(int(imageType), int(depth));
    if (imageType != 2 && imageType != 10) {
        TRACE_HERE();
        return reject(L"not a true-colour picture");
    }
    if (depth != 24 && depth != 32) {
        TRACE_HERE();
        return reject(L"pixel depth not 24 or 32");
    }
    const uint32_t pixelBytes = depth / 8;
    uint8_t* data = ImageBytes::allocatePixels(width, height, int32_t(pixelBytes));
    if (!data) {
        TRACE_HERE();
        return reject(L"size out of range or no memory");
    }

    // The pixels follow the ID field and any colour map.
    uint64_t offset = 18 + idLength;
    if (colourMapType == 1)
        offset += uint64_t(colourMapLength) * ((colourMapDepth + 7) / 8);
    const size_t rowBytes = size_t(width) * pixelBytes;
    const size_t total = rowBytes * size_t(height);

    TRACE_HERE();
    if (imageType == 2) {
        for (int32_t row = 0; row < height; ++row)
            bytes.copy(data + size_t(row) * rowBytes, offset + uint64_t(row) * rowBytes, uint32_t(rowBytes));
    } else {
        decodeRuns(bytes, offset, data, total, pixelBytes);
    }
    // Bit 5 of the descriptor: the first stored row is the top one.
    if (descriptor & 0x20)
        ImageBytes::reverseRows(data, height, rowBytes);

    image.data = data;
    image.palette = nullptr;
    image.width = width;
    image.height = height;
    image.format = depth == 24 ? formatColor24 : formatColor;
    image.owned = 1;
    return 1;
}
