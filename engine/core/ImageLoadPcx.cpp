// ZSoft PCX reader: one 8-bit plane with the version-5 palette, or three 8-bit planes.
#include "core/ImageLoad.h"

#include "core/Color.h"
#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/Image.h"
#include "core/ImageBytes.h"

#include <stdlib.h>
#include <string.h>

// Expands run-length coded scan lines into a pixel block stored bottom row first, in blue, green,
// red order for three planes. readPcx checks the header before it allocates, then decodes each
// line into a scratch buffer and copies the visible part out. The image is filled in only at the
// end, so a rejected file leaves it as it was.
TRACE_FILE(L"core/ImageLoadPcx.cpp");

namespace
{
    const uint32_t headerSize = 128;
    // The palette marker byte and the 256 red, green, blue triples after it end the file.
    const uint32_t paletteTail = 769;

    int32_t reject(const wchar_t* why)
    {
        DebugLog::write(L"PCX: %s\n", why);
        return 0;
    }

    // The version-5 palette as 256 entries of blue, green, red, 0; null when the marker is
    // not there.
    uint8_t* readPalette(const ImageBytes& bytes)
    {
        // Checked first because the unsigned subtraction below would wrap for a file shorter than
        // the tail.
        if (bytes.size() < headerSize + paletteTail)
            return nullptr;
        const uint32_t marker = bytes.size() - paletteTail;
        if (bytes.u8(marker) != 12)
            return nullptr;
        uint8_t* palette = static_cast<uint8_t*>(calloc(1024, 1));
        if (!palette)
            return nullptr;
        const uint8_t* rgb = bytes.begin() + marker + 1;
        for (int i = 0; i < 256; ++i) {
            palette[4 * i] = rgb[3 * i + 2];
            palette[4 * i + 1] = rgb[3 * i + 1];
            palette[4 * i + 2] = rgb[3 * i];
        }
        return palette;
    }
}

int32_t ImageLoad::readPcx(FileInterface& file, Image& image)
{
    TRACE_HERE();
    ImageBytes bytes(file);
    if (!bytes.has(0, headerSize) || bytes.u8(0) != 10)
        return reject(L"no header");
    const uint32_t version = bytes.u8(1);
    const uint32_t bitsPerPixel = bytes.u8(3);
    // Both window edges are inclusive: 0 to 319 gives 320. A right edge left of the left one gives
    // zero or less.
    const int32_t width = int32_t(bytes.u16(8)) - int32_t(bytes.u16(4)) + 1;
    const int32_t height = int32_t(bytes.u16(10)) - int32_t(bytes.u16(6)) + 1;
    const uint32_t planes = bytes.u8(65);
    const uint32_t bytesPerLine = bytes.u16(66);
    setLastValuesCD(int(bitsPerPixel), int(planes));
    if (bitsPerPixel != 8 || (planes != 1 && planes != 3)) {
        TRACE_HERE();
        return reject(L"not one or three 8-bit planes");
    }
    // A width below 1 is compared as 1, since a negative one would turn into a huge unsigned
    // number. Past this check, reading width bytes from a plane stays inside its part of the line.
    if (bytesPerLine < uint32_t(width < 1 ? 1 : width)) {
        TRACE_HERE();
        return reject(L"scan line shorter than the width");
    }
    uint8_t* data = ImageBytes::allocatePixels(width, height, int32_t(planes));
    const uint32_t lineLength = bytesPerLine * planes;
    uint8_t* line = data ? static_cast<uint8_t*>(malloc(lineLength)) : nullptr;
    if (!line) {
        // data may be null here, which free accepts.
        free(data);
        TRACE_HERE();
        return reject(L"size out of range or no memory");
    }
    // A missing palette does not reject the picture; image.palette is then null.
    uint8_t* palette = version == 5 && planes == 1 ? readPalette(bytes) : nullptr;

    TRACE_HERE();
    const uint8_t* in = bytes.begin();
    const uint32_t end = bytes.size();
    uint32_t pos = headerSize;
    const size_t rowBytes = size_t(width) * planes;
    for (int32_t y = 0; y < height; ++y) {
        // Cleared for each line so that data ending early leaves zeros and not the previous line.
        memset(line, 0, lineLength);
        uint32_t n = 0;
        while (n < lineLength && pos < end) {
            const uint32_t b = in[pos++];
            // The two top bits mark a run and the low six give its length: C5 20 yields five bytes
            // of 20 hex.
            if (b >= 0xC0) {
                if (pos >= end)
                    break;
                const uint32_t count = b & 0x3F;
                // A run is cut at the end of the line and its surplus dropped, which keeps the
                // memset inside the buffer.
                const uint32_t run = count < lineLength - n ? count : lineLength - n;
                memset(line + n, in[pos++], run);
                n += run;
            } else {
                line[n++] = uint8_t(b);
            }
        }
        uint8_t* out = data + size_t(height - 1 - y) * rowBytes;
        if (planes == 1) {
            memcpy(out, line, size_t(width));
        } else {
            // The decoded line holds the planes one after another, each bytesPerLine long, so any
            // padding after the visible width is skipped.
            const uint8_t* red = line;
            const uint8_t* green = line + bytesPerLine;
            const uint8_t* blue = line + 2 * bytesPerLine;
            for (int32_t x = 0; x < width; ++x) {
                out[3 * x] = blue[x];
                out[3 * x + 1] = green[x];
                out[3 * x + 2] = red[x];
            }
        }
    }
    free(line);

    image.data = data;
    image.palette = palette;
    image.width = width;
    image.height = height;
    image.format = planes == 1 ? formatPalette8 : formatColor24;
    image.owned = 1;
    return 1;
}
