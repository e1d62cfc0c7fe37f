// The bounded byte view of the image readers.
#include "core/ImageBytes.h"

#include "core/CrashTrace.h"
#include "core/FileInterface.h"

#include <algorithm>
#include <stdlib.h>
#include <string.h>

// Gives the image readers a bounded, read-only run of bytes, borrowed from the file's memory or
// loaded into a buffer that the object frees. The constructor settles which, and the reading
// methods see only the resulting pointer and length. The two static helpers need no view: they
// allocate and flip decoded pixels.
TRACE_FILE(L"core/ImageBytes.cpp");

ImageBytes::ImageBytes(FileInterface& file) : bytes(nullptr), ownBuffer(nullptr), length(0)
{
    TRACE_HERE();
    const int32_t total = file.size();
    const int32_t start = file.tell();
    if (total <= 0 || start < 0 || start >= total)
        return;
    const uint32_t remaining = uint32_t(total - start);
    // The view points into the file's own memory and ownBuffer stays null, so that content must
    // outlive this object.
    if (const uint8_t* content = file.data()) {
        bytes = content + start;
        length = remaining;
        return;
    }
    ownBuffer = static_cast<uint8_t*>(malloc(remaining));
    if (!ownBuffer)
        return;
    uint32_t got = 0;
    // A read may deliver less than asked. A partial result still makes a valid, shorter view.
    while (got < remaining) {
        const int32_t n = file.read(ownBuffer + got, int32_t(remaining - got));
        if (n <= 0)
            break;
        got += uint32_t(n);
    }
    if (got == 0) {
        free(ownBuffer);
        ownBuffer = nullptr;
        return;
    }
    bytes = ownBuffer;
    length = got;
}

ImageBytes::~ImageBytes()
{
    free(ownBuffer);
}

uint32_t ImageBytes::copy(void* target, uint64_t offset, uint32_t count) const
{
    uint32_t available = 0;
    // With length 10, offset 8 and count 4, two bytes are copied, two zeroed and 2 returned.
    // Testing offset first keeps the subtraction from wrapping.
    if (offset < length)
        available = length - uint32_t(offset) < count ? length - uint32_t(offset) : count;
    if (available)
        memcpy(target, bytes + offset, available);
    if (available < count)
        memset(static_cast<uint8_t*>(target) + available, 0, count - available);
    return available;
}

uint8_t* ImageBytes::allocatePixels(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    if (width < 1 || height < 1 || width > maxSide || height > maxSide || bytesPerPixel < 1)
        return nullptr;
    // 64 bits are needed: 65535 x 65535 x 4 is over 17 billion.
    const uint64_t total = uint64_t(width) * uint64_t(height) * uint64_t(bytesPerPixel);
    if (total > maxPixelBytes)
        return nullptr;
    setLastValuesAB(width, height);
    return static_cast<uint8_t*>(calloc(size_t(total), 1));
}

void ImageBytes::reverseRows(uint8_t* data, int32_t height, size_t rowBytes)
{
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = data + size_t(top) * rowBytes;
        std::swap_ranges(a, a + rowBytes, data + size_t(bottom) * rowBytes);
    }
}
