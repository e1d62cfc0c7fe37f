// The bytes of a picture file as the image readers see them: a bounded view in which every
// value or copy past the end reads as zero, and the bounded allocation of decoded pixels.
#pragma once

#include <stddef.h>
#include <stdint.h>

class FileInterface;

class ImageBytes
{
public:
    // Largest width or height a reader accepts.
    static const int32_t maxSide = 65535;
    // Largest decoded pixel block a reader allocates, in bytes.
    static const uint32_t maxPixelBytes = 256u << 20;

    // The bytes from the file's current position to its end: in place when the file holds
    // its content in memory, else read into an own buffer. isValid() is false when they
    // cannot be had (nothing to read, or no memory).
    explicit ImageBytes(FileInterface& file);
    ~ImageBytes();
    ImageBytes(const ImageBytes&) = delete;
    ImageBytes& operator=(const ImageBytes&) = delete;

    bool isValid() const { return bytes != nullptr; }
    uint32_t size() const { return length; }
    const uint8_t* begin() const { return bytes; }

    // True when count bytes from offset lie inside the view.
    bool has(uint64_t offset, uint64_t count) const { return offset <= length && count <= length - offset; }
    // Little-endian values; 0 past the end.
    uint8_t u8(uint64_t offset) const { return offset < length ? bytes[offset] : 0; }
    uint16_t u16(uint64_t offset) const { return uint16_t(u8(offset) | (u8(offset + 1) << 8)); }
    uint32_t u32(uint64_t offset) const { return uint32_t(u16(offset)) | (uint32_t(u16(offset + 2)) << 16); }
    // Copies count bytes from offset to target; the part past the end becomes zero.
    // The number of bytes that came from the view.
    uint32_t copy(void* target, uint64_t offset, uint32_t count) const;

    // Zeroed storage for width x height pixels of bytesPerPixel bytes (free() releases it);
    // null when a side is outside 1..maxSide, the block exceeds maxPixelBytes or memory is
    // short.
    static uint8_t* allocatePixels(int32_t width, int32_t height, int32_t bytesPerPixel);
    // Turns height rows of rowBytes bytes upside down in place.
    static void reverseRows(uint8_t* data, int32_t height, size_t rowBytes);

private:
    const uint8_t* bytes;
    uint8_t* ownBuffer;
    uint32_t length;
};
