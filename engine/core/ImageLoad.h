// Readers of Windows bitmaps, ZSoft PCX, Truevision TGA and TIFF into an Image, and the
// BMP writer. Every reader takes the file at the start of the picture and an emptied
// record; it returns 1 with data, width, height, format (and palette) filled, or 0 with the
// record left empty. Sizes, offsets, runs and tables are checked against the real bytes: a
// hostile file is refused and a truncated one gives zero pixels where its data ends.
// Records hold their rows bottom row first whatever the file's order.
#pragma once

#include <stdint.h>

class FileInterface;
struct Image;

namespace ImageLoad
{
    // Windows bitmap, with the 14-byte file header ("BM") or without it (a bitmap resource,
    // whose pixels follow the colour table). Info headers of 40, 52, 56, 108 and 124 bytes;
    // 1, 4 and 8 bits (also RLE4 and RLE8) give formatPalette8 with a 256-entry palette;
    // 16 and 24 bits give formatColor24; 32 bits give formatColor (a bitmap whose alpha
    // bytes are all 0 is taken as opaque; bit fields without an alpha mask are opaque).
    // Top-down bitmaps (negative height) are turned bottom row first.
    int32_t readBmp(FileInterface& file, Image& image, bool withFileHeader);

    // TGA image types 2 (uncompressed) and 10 (run-length) of 24 or 32 bits (formatColor24
    // or formatColor); both vertical origins. Colour-mapped, grey and 16-bit pictures are
    // refused.
    int32_t readTga(FileInterface& file, Image& image);

    // PCX of one 8-bit plane (formatPalette8, the version-5 palette at the end when its
    // marker byte 12 is there, else no palette) or three 8-bit planes (formatColor24).
    int32_t readPcx(FileInterface& file, Image& image);

    // TIFF in "II" byte order, uncompressed strips of 16 bits (formatR5G6B5) or 24 bits
    // (formatColor24); bits per sample given per sample are added up. Only the first IFD.
    int32_t readTiff(FileInterface& file, Image& image);

    // True when writeBmp takes the record: data, a positive size and one of the formats
    // 1 (grey), 2, 4, 5, 6, 7, 8, 9 and 10.
    bool canWriteBmp(const Image& image);
    // Writes the record as a bottom-up BMP file (row i of the record is stored row i):
    // 8 bits with the 256-entry palette for one-byte formats that carry a palette, else
    // 24 bits. 1 when every byte was written; 0 when refused (nothing written) or when a
    // write failed.
    int32_t writeBmp(const Image& image, FileInterface& file);
}
