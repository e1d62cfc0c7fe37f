// DDS images written field by field from the locked texture levels.
#include "render/DDSWriter.h"

#include "core/FileArray.h"

#include <stdint.h>

namespace {

// Header flags that tell a reader which fields hold values. Pitch and linear size share one field,
// so write sets just one of the two.
const uint32_t flagCaps = 0x1, flagHeight = 0x2, flagWidth = 0x4, flagPitch = 0x8, flagPixelFormat = 0x1000,
               flagMipMapCount = 0x20000, flagLinearSize = 0x80000;
const uint32_t pixelAlpha = 0x1, pixelFourCC = 0x4, pixelRGB = 0x40;
const uint32_t capsComplex = 0x8, capsTexture = 0x1000, capsMipMap = 0x400000;

// Pixel format: flags, fourCC, bit count and the four masks; block bytes (compressed) or
// texel bytes (plain). False for formats not written.
struct PixelFormat {
    uint32_t flags, fourCC, bits, red, green, blue, alpha;
    int blockBytes;
    int texelBytes;
};

// Decides which formats can be written. Exactly one of blockBytes and texelBytes is nonzero, and
// levelShape and write use blockBytes to tell compressed from plain.
bool describe(D3DFORMAT format, PixelFormat& out)
{
    switch (format) {
    // The D3DFMT_DXT values are themselves the four-character codes, so the format is stored as it
    // is.
    case D3DFMT_DXT1: out = {pixelFourCC, uint32_t(format), 0, 0, 0, 0, 0, 8, 0}; return true;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: out = {pixelFourCC, uint32_t(format), 0, 0, 0, 0, 0, 16, 0}; return true;
    case D3DFMT_A8R8G8B8:
        out = {pixelRGB | pixelAlpha, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000u, 0, 4};
        return true;
    case D3DFMT_X8R8G8B8: out = {pixelRGB, 0, 32, 0xff0000, 0xff00, 0xff, 0, 0, 4}; return true;
    case D3DFMT_R5G6B5: out = {pixelRGB, 0, 16, 0xf800, 0x7e0, 0x1f, 0, 0, 2}; return true;
    case D3DFMT_A1R5G5B5: out = {pixelRGB | pixelAlpha, 0, 16, 0x7c00, 0x3e0, 0x1f, 0x8000, 0, 2}; return true;
    default: return false;
    }
}

// Rows and bytes per row of a level.
void levelShape(const PixelFormat& format, uint32_t width, uint32_t height, uint32_t& rows, uint32_t& rowBytes)
{
    if (format.blockBytes) {
        // Compressed levels are stored in 4 x 4 blocks, rounded up: a 5 x 5 DXT1 level has 2 rows
        // of 16 bytes, and a 1 x 1 level still takes one block of 8.
        rows = (height + 3) / 4;
        rowBytes = ((width + 3) / 4) * uint32_t(format.blockBytes);
    } else {
        rows = height;
        rowBytes = width * uint32_t(format.texelBytes);
    }
}

void put(FileArray& out, uint32_t value)
{
    // Writes the value in memory order, which on Windows is the little-endian order DDS needs.
    out.write(&value, 4);
}

} // namespace

// Builds the whole image in memory and writes it to the file in one call at the end, so an
// unsupported format or a failed lock leaves the file untouched.
bool DDSWriter::write(IDirect3DTexture9* texture, FileInterface& file)
{
    D3DSURFACE_DESC desc;
    PixelFormat format;
    if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) || !describe(desc.Format, format))
        return false;
    const uint32_t levels = texture->GetLevelCount();
    uint32_t rows, rowBytes;
    levelShape(format, desc.Width, desc.Height, rows, rowBytes);
    FileArray image(64 * 1024);
    image.write("DDS ", 4);
    // The header's size without the magic: 7 values and 11 reserved ones make 72 bytes, the pixel
    // format 32, the caps and 4 more values 20, together 124. The order of the put calls is the
    // file layout.
    put(image, 124);
    put(image, flagCaps | flagHeight | flagWidth | flagPixelFormat | (levels > 1 ? flagMipMapCount : 0) |
                   (format.blockBytes ? flagLinearSize : flagPitch));
    put(image, desc.Height);
    put(image, desc.Width);
    // Describes the top level only: 32768 bytes in all for a 256 x 256 DXT1 texture, but 1024
    // bytes per row for A8R8G8B8 of that width.
    put(image, format.blockBytes ? rows * rowBytes : rowBytes);
    put(image, 0);
    put(image, levels);
    for (int i = 0; i < 11; ++i)
        put(image, 0);
    const uint32_t pixel[8] = {32, format.flags, format.fourCC, format.bits, format.red, format.green, format.blue,
                               format.alpha};
    for (uint32_t value : pixel)
        put(image, value);
    put(image, capsTexture | (levels > 1 ? capsComplex | capsMipMap : 0));
    for (int i = 0; i < 4; ++i)
        put(image, 0);
    // Levels follow from largest to smallest with nothing between them; readers work out each
    // offset from the sizes.
    for (uint32_t level = 0; level < levels; ++level) {
        D3DSURFACE_DESC levelDesc;
        D3DLOCKED_RECT locked;
        if (FAILED(texture->GetLevelDesc(level, &levelDesc)) ||
            FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
            return false;
        levelShape(format, levelDesc.Width, levelDesc.Height, rows, rowBytes);
        const uint8_t* bits = static_cast<const uint8_t*>(locked.pBits);
        // The locked pitch can be wider than the row, so rows are copied one by one and the
        // padding stays out of the file.
        for (uint32_t y = 0; y < rows; ++y)
            image.write(bits + ptrdiff_t(y) * locked.Pitch, int32_t(rowBytes));
        texture->UnlockRect(level);
    }
    const int32_t size = image.size();
    // A short write counts as failure.
    return file.write(image.data(), size) == size;
}
