// TIFF reader: little-endian RGB files with uncompressed, interleaved strips of 16 or 24 bits
// per pixel.
#include "core/ImageLoad.h"

#include "core/Color.h"
#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/Image.h"
#include "core/ImageBytes.h"

#include <stdlib.h>

// Collects the tags of the first directory into locals, refuses the layouts it cannot show, and
// only then allocates and fills the pixels. Field does the bounds work: it checks the place of a
// tag's values once, so the strip loop can read its two tables by index. The strips are joined
// into one top-down block, which is then brought to the record's colour and row order. The image
// is set last, so a rejected file leaves it unchanged.
TRACE_FILE(L"core/ImageLoadTiff.cpp");

namespace
{
    enum Tag : uint32_t {
        tagImageWidth = 256,
        tagImageLength = 257,
        tagBitsPerSample = 258,
        tagCompression = 259,
        tagPhotometric = 262,
        tagStripOffsets = 273,
        tagSamplesPerPixel = 277,
        tagStripByteCounts = 279,
        tagPlanarConfiguration = 284,
    };

    // The only colour model shown: red, green, blue samples in one interleaved plane.
    const uint32_t photometricRgb = 2;
    const uint32_t planarChunky = 1;

    // Any other type gets size 0 in Field and so stays invalid.
    enum FieldType : uint32_t {
        typeByte = 1,
        typeShort = 3,
        typeLong = 4,
    };

    int32_t reject(const wchar_t* why)
    {
        DebugLog::write(L"TIFF: %s\n", why);
        return 0;
    }

    // An IFD entry whose values are integers (BYTE, SHORT or LONG), checked against the file.
    struct Field
    {
        uint32_t type = 0;
        uint32_t count = 0;
        uint64_t values = 0;
        // Stays false until the type, the count and the whole range of values have been checked.
        bool valid = false;

        Field() = default;
        Field(const ImageBytes& bytes, uint32_t entry)
        {
            type = bytes.u16(entry + 2);
            count = bytes.u32(entry + 4);
            const uint32_t size = type == typeByte ? 1 : type == typeShort ? 2 : type == typeLong ? 4 : 0;
            if (!size || !count)
                return;
            // Worked out in 64 bits because a large count times 4 would wrap. One SHORT takes 2
            // bytes and sits in the entry; three take 6 and are found through the offset.
            const uint64_t length = uint64_t(count) * size;
            // Values of up to four bytes sit in the entry itself, longer ones at its offset.
            values = length <= 4 ? entry + 8 : bytes.u32(entry + 8);
            valid = bytes.has(values, length);
        }
        // Does not check anything itself: the field must be valid and index below count.
        uint32_t at(const ImageBytes& bytes, uint32_t index) const
        {
            switch (type) {
            case typeByte:
                return bytes.u8(values + index);
            case typeShort:
                return bytes.u16(values + 2 * uint64_t(index));
            default:
                return bytes.u32(values + 4 * uint64_t(index));
            }
        }
        // An unusable field reads as 0. For compression or the colour model that leads to
        // rejection below, while for the sample count it is the same as an absent tag.
        uint32_t single(const ImageBytes& bytes) const { return valid ? at(bytes, 0) : 0; }
    };
}

int32_t ImageLoad::readTiff(FileInterface& file, Image& image)
{
    TRACE_HERE();
    ImageBytes bytes(file);
    if (!bytes.has(0, 8) || bytes.u8(0) != 'I' || bytes.u8(1) != 'I')
        return reject(L"not a little-endian TIFF");
    const uint32_t directory = bytes.u32(4);
    const uint32_t entries = bytes.u16(directory);
    if (!bytes.has(directory, 2 + 12 * uint64_t(entries))) {
        TRACE_HERE();
        return reject(L"directory outside the file");
    }

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t compression = 1;
    // Absent tags take the layouts this reader shows.
    uint32_t photometric = photometricRgb;
    uint32_t planar = planarChunky;
    // 0 means not given, and the sample count is then not compared.
    uint32_t samples = 0;
    bool samplesOfEightBits = true;
    Field offsets;
    Field counts;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t entry = directory + 2 + 12 * i;
        const Field field(bytes, entry);
        switch (bytes.u16(entry)) {
        case tagImageWidth:
            width = field.single(bytes);
            break;
        case tagImageLength:
            height = field.single(bytes);
            break;
        case tagBitsPerSample:
            // Given per sample (8, 8, 8): the pixel has their sum.
            bitsPerPixel = 0;
            // Stops after eight values, so a huge count in the file cannot prolong the loop. The
            // sum starts again from 0 for each such tag, so a repeated one replaces the earlier
            // sum.
            for (uint32_t k = 0; field.valid && k < field.count && k < 8; ++k) {
                bitsPerPixel += field.at(bytes, k);
                samplesOfEightBits = samplesOfEightBits && field.at(bytes, k) == 8;
            }
            // One value stands for the whole pixel.
            samplesOfEightBits = samplesOfEightBits || field.count == 1;
            break;
        case tagPhotometric:
            photometric = field.single(bytes);
            break;
        case tagSamplesPerPixel:
            samples = field.single(bytes);
            break;
        case tagPlanarConfiguration:
            planar = field.single(bytes);
            break;
        case tagCompression:
            compression = field.single(bytes);
            break;
        case tagStripOffsets:
            offsets = field;
            break;
        case tagStripByteCounts:
            counts = field;
            break;
        default:
            break;
        }
    }
    setLastValuesCD(int(bitsPerPixel), int(compression));
    if (bitsPerPixel != 16 && bitsPerPixel != 24) {
        TRACE_HERE();
        return reject(L"bits per pixel not 16 or 24");
    }
    if (photometric != photometricRgb) {
        TRACE_HERE();
        return reject(L"colour model other than RGB");
    }
    // 24 bits are three samples of 8 bits, 16 bits one 5-6-5 sample.
    const uint32_t samplesShown = bitsPerPixel == 24 ? 3 : 1;
    // Three values of 5, 6 and 5 also add up to 16 but are refused here, because they are not 8
    // bits each; a single value of 16 passes.
    if (!samplesOfEightBits || (samples != 0 && samples != samplesShown)) {
        TRACE_HERE();
        return reject(L"sample layout not shown");
    }
    // With one sample per pixel there is nothing to separate, so the plane setting matters only
    // for 24 bits.
    if (planar != planarChunky && samplesShown > 1) {
        TRACE_HERE();
        return reject(L"samples in separate planes");
    }
    if (compression != 1) {
        TRACE_HERE();
        return reject(L"compressed strips");
    }
    if (!offsets.valid || !counts.valid) {
        TRACE_HERE();
        return reject(L"strip tables missing or outside the file");
    }
    // Must come before the casts to int32_t, where a value above the signed range would turn
    // negative.
    if (width > uint32_t(ImageBytes::maxSide) || height > uint32_t(ImageBytes::maxSide))
        return reject(L"size out of range");
    const uint32_t pixelBytes = bitsPerPixel / 8;
    uint8_t* data = ImageBytes::allocatePixels(int32_t(width), int32_t(height), int32_t(pixelBytes));
    if (!data) {
        TRACE_HERE();
        return reject(L"size out of range or no memory");
    }

    // Strips are appended in order until the picture is full; missing bytes stay 0.
    TRACE_HERE();
    const size_t total = size_t(width) * height * pixelBytes;
    size_t filled = 0;
    // The two tables may differ in length; a strip needs an entry in both, so the shorter one sets
    // the limit.
    const uint32_t strips = offsets.count < counts.count ? offsets.count : counts.count;
    for (uint32_t s = 0; s < strips && filled < total; ++s) {
        const uint32_t length = counts.at(bytes, s);
        // Cuts the last strip to the room left: with 30000 bytes in total and 24000 filled, a
        // strip of 8000 gives 6000.
        const uint32_t take = length < total - filled ? length : uint32_t(total - filled);
        bytes.copy(data + filled, offsets.at(bytes, s), take);
        // Advances by the strip's stated length, cut to the room left, so a strip with missing
        // data does not shift the ones after it.
        filled += take;
    }
    // 16-bit pixels need no exchange; their words are kept as stored.
    if (pixelBytes == 3) {
        // Red, green, blue in the file; blue, green, red in the record.
        for (size_t k = 0; k + 2 < total; k += 3) {
            const uint8_t red = data[k];
            data[k] = data[k + 2];
            data[k + 2] = red;
        }
    }
    // The first stored row is the top one.
    ImageBytes::reverseRows(data, int32_t(height), size_t(width) * pixelBytes);

    // The pixel block is not freed here; it passes to the image with owned set.
    image.data = data;
    image.palette = nullptr;
    image.width = int32_t(width);
    image.height = int32_t(height);
    image.format = pixelBytes == 2 ? formatR5G6B5 : formatColor24;
    image.owned = 1;
    return 1;
}
