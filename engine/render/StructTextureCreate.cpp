// Texture handles: creating textures from engine images, icons and sizes, and the software
// mip levels the image and icon paths build.
#include "render/StructTexture.h"

#include "core/Color.h"
#include "core/CrashTrace.h"
#include "core/Image.h"
#include "core/String.h"
#include "core/Surface.h"
#include "render/Device.h"

#include <new>
#include <stdlib.h>
#include <string.h>

// Makes new textures from images, resources, icons or plain sizes and attaches them to the handle,
// and computes mip levels on the CPU. The creating methods share one path: register a fresh
// record, create the Direct3D texture into it, fill level 0 where there is a picture, then hand
// the record to attachNew. Until that last step a failure destroys the fresh record and leaves the
// handle as it was. buildMipLevels works on the attached record, so it runs after attachNew and
// needs level 0 filled and unlocked.
TRACE_FILE(L"render/StructTextureCreate.cpp");

namespace {

// Converts row-major A8R8G8B8 pixels into one locked row of the format; false for a
// format without a conversion.
bool writeRow(uint8_t* destination, const Color* source, int width, D3DFORMAT format)
{
    const int bytes = StructTexture::bytesPerTexel(format);
    // Both formats share the byte layout of Color, so the row can be copied whole.
    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
        memcpy(destination, source, size_t(width) * 4);
        return true;
    }
    // Turns away the remaining 4-byte formats as well as those without a plain texel size.
    if (bytes != 2 && bytes != 3)
        return false;
    for (int x = 0; x < width; x++) {
        // The converted pixel sits in the low bytes of value, which come first in memory on
        // Windows, so copying 2 or 3 bytes takes just the pixel.
        uint32_t value = convertPixel(source[x].toARGB(), int(format), 255, int(D3DFMT_A8R8G8B8));
        memcpy(destination + x * bytes, &value, size_t(bytes));
    }
    return true;
}

// A bitmap's pixels as width x height 32-bit values, rows top down; null when unreadable.
uint32_t* readIconBits(HBITMAP bitmap, int width, int height)
{
    // The caller frees the returned block.
    uint32_t* bits = static_cast<uint32_t*>(calloc(size_t(width) * size_t(height), 4));
    if (!bits)
        return nullptr;
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks GDI for rows top down, the order in which texture rows are filled; a
    // positive one would deliver the picture upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    int lines = GetDIBits(screen, bitmap, 0, UINT(height), bits, &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // A partial read counts as a failure, so a returned block has its rows complete.
    if (lines != height) {
        free(bits);
        return nullptr;
    }
    return bits;
}

// One icon pixel over the background, in blue, green, red, alpha bytes.
Color composeIconPixel(Color c, Color m, Color b, bool maskMode)
{
    Color out;
    if (maskMode) {
        out.b = uint8_t((c.b ^ m.b) + (m.b & b.b));
        out.g = uint8_t((c.g ^ m.g) + (m.g & b.g));
        out.r = uint8_t((c.r ^ m.r) + (m.r & b.r));
        // A monochrome mask read at 32 bits has colour bytes of 0 or 255 and no useful alpha,
        // hence m.b. Mask 0 gives alpha 255, an opaque icon pixel; mask 255 gives the background's
        // alpha.
        out.a = uint8_t((m.b & b.a) + (255 - m.b));
    } else {
        // Ordinary source-over blending with a division by 256. Colour 240 with alpha 64 over 40
        // gives (15360 + 7640) >> 8 = 89.
        const int a = c.a;
        out.b = uint8_t((c.b * a + (255 - a) * b.b) >> 8);
        out.g = uint8_t((c.g * a + (255 - a) * b.g) >> 8);
        out.r = uint8_t((c.r * a + (255 - a) * b.r) >> 8);
        // Cannot overflow the byte: the added part is at most 255 - a. Alpha 128 over an opaque
        // background gives 128 + 126 = 254.
        out.a = uint8_t(a + (((255 - a) * b.a) >> 8));
    }
    return out;
}

Color colorOf(uint32_t value)
{
    return Color::fromARGB(value);
}

// Texels of one mip level in the 4-byte form; 16-bit texels spread without scaling.
struct MipLevel
{
    // Points into a locked level and is not owned, so it is valid only until that level is
    // unlocked.
    uint8_t* bits;
    // Bytes from one row to the next, which can exceed width times the texel size; rows must be
    // stepped by this value.
    int pitch;
    int width, height;
    // True for 4-byte texels, false for the 1-5-5-5 form.
    bool wide;

    Color get(int x, int y) const
    {
        const uint8_t* row = bits + ptrdiff_t(y) * pitch;
        if (wide) {
            uint32_t value;
            memcpy(&value, row + x * 4, 4);
            return Color::fromARGB(value);
        }
        uint16_t word;
        memcpy(&word, row + x * 2, 2);
        // Channels come out as 0..31 and alpha as 0 or 1, the same ranges that set packs again.
        return Color::ColorARGB(word >> 15, (word >> 10) & 31, (word >> 5) & 31, word & 31);
    }
    void set(int x, int y, Color c)
    {
        uint8_t* row = bits + ptrdiff_t(y) * pitch;
        if (wide) {
            const uint32_t value = c.toARGB();
            memcpy(row + x * 4, &value, 4);
            return;
        }
        // The masks keep a channel from spilling into its neighbour. Alpha 1, red 31, green 0,
        // blue 1 packs to 0xFC01.
        uint16_t word = uint16_t(((c.a & 1) << 15) | ((c.r & 31) << 10) | ((c.g & 31) << 5) | (c.b & 31));
        memcpy(row + x * 2, &word, 2);
    }
};

} // namespace

// Builds the texture from a converted copy of the image. The handle is returned whether or not
// this worked, so a caller has to look at the handle's state to find out.
StructTexture& StructTexture::createFromImage(const String& name, const Image* image, const Color* colourKey,
                                              UINT levels, bool powerOfTwo, D3DFORMAT format, D3DPOOL pool)
{
    TRACE_HERE();
    CrashTrace::setLastString(name.getText());
    D3D::Device* device = D3D::getDevice();
    if (!image || !device->isReady())
        return *this;
    const int limit = device->limitTextureSize ? device->maxTextureSize : -1;
    surface1d<Color> surface;
    // The texture takes its size from this surface, not from the image, since the size limit and
    // powerOfTwo go into the conversion.
    if (!Image::toSurface(limit, limit, colourKey, *image, surface, powerOfTwo) || !surface.pixels ||
        surface.width <= 0 || surface.height <= 0)
        return *this;
    // The record comes first because CreateTexture stores its pointer straight into it; from here
    // on each early return has to destroy it.
    TextureData* created = TextureData::createRegistered();
    if (!created)
        return *this;
    if (FAILED(device->d3dDevice->CreateTexture(UINT(surface.width), UINT(surface.height), levels, 0, format,
                                                pool, &created->texture, nullptr)) ||
        !created->texture) {
        TextureData::destroy(created);
        return *this;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(created->texture->LockRect(0, &locked, nullptr, 0))) {
        TextureData::destroy(created);
        return *this;
    }
    bool written = true;
    // The target advances by the lock's pitch and the source by its width, as surface rows are
    // packed tightly. A format that writeRow cannot convert ends the loop at the first row.
    for (int y = 0; y < surface.height && written; y++)
        written = writeRow(static_cast<uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch,
                           surface.pixels + ptrdiff_t(y) * surface.width, surface.width, format);
    created->texture->UnlockRect(0);
    if (!written) {
        TextureData::destroy(created);
        return *this;
    }
    // The mip levels are built through the handle's record. Had attachNew failed, this would work
    // on whatever texture the handle held before.
    if (attachNew(created, name))
        buildMipLevels();
    return *this;
}

StructTexture& StructTexture::loadImage(const String& name, const String& imageType, uint16_t resourceId,
                                        const Color* colourKey, UINT levels, bool powerOfTwo, D3DFORMAT format,
                                        D3DPOOL pool)
{
    Image image;
    // The outcome of the load is not tested here. createFromImage receives a non-null pointer
    // either way, so its surface checks decide whether a texture is made.
    Image::loadFromResource(image, resourceId, imageType);
    createFromImage(name, &image, colourKey, levels, powerOfTwo, format, pool);
    image.release();
    return *this;
}

// Composes the icon's pixels over the background and stores them in a texture with power-of-two
// edges, scaling when the icon's size differs. After GetIconInfo succeeds, failures are carried in
// created, colour and composed instead of returning at once, so that control reaches the common
// cleanup.
StructTexture& StructTexture::createFromIcon(HICON icon, const String& name, const Color* background,
                                             UINT levels, bool mask)
{
    TRACE_HERE();
    D3D::Device* device = D3D::getDevice();
    if (!icon || !device->isReady())
        return *this;
    ICONINFO iconInfo;
    if (!GetIconInfo(icon, &iconInfo))
        return *this;
    BITMAP colourBitmap;
    // Cursors and icons without a colour bitmap are refused. The 4096 limit keeps w * h within an
    // int and a pixel block within 64 MB.
    const bool usable = iconInfo.fIcon && iconInfo.hbmColor &&
                        GetObjectW(iconInfo.hbmColor, sizeof colourBitmap, &colourBitmap) != 0 &&
                        colourBitmap.bmWidth > 0 && colourBitmap.bmHeight > 0 &&
                        colourBitmap.bmWidth <= 4096 && colourBitmap.bmHeight <= 4096;
    TextureData* created = usable ? TextureData::createRegistered() : nullptr;
    const int w = usable ? colourBitmap.bmWidth : 0;
    const int h = usable ? colourBitmap.bmHeight : 0;
    if (created && (FAILED(device->d3dDevice->CreateTexture(UINT(nextPowerOfTwo(w)), UINT(nextPowerOfTwo(h)),
                                                            levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                            &created->texture, nullptr)) ||
                    !created->texture)) {
        TextureData::destroy(created);
        created = nullptr;
    }
    uint32_t* colour = created ? readIconBits(iconInfo.hbmColor, w, h) : nullptr;
    uint32_t* maskBits = nullptr;
    bool composed = false;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (colour && SUCCEEDED(created->texture->GetLevelDesc(0, &desc)) &&
        SUCCEEDED(created->texture->LockRect(0, &locked, nullptr, 0))) {
        // Icons without an alpha channel read back with alpha 0 in every pixel and would come out
        // fully transparent, so they are composed through the mask instead.
        bool anyAlpha = false;
        for (int i = 0; i < w * h && !anyAlpha; i++)
            anyAlpha = (colour[i] >> 24) != 0;
        const bool maskMode = mask || !anyAlpha;
        if (maskMode && iconInfo.hbmMask)
            maskBits = readIconBits(iconInfo.hbmMask, w, h);
        const Color back = background ? *background : Color();
        // Mask mode without a readable mask composes nothing, and the new record is destroyed
        // further down.
        if (!maskMode || maskBits) {
            const int W = int(desc.Width), H = int(desc.Height);
            if (w == W && h == H) {
                for (int y = 0; y < h; y++) {
                    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch);
                    for (int x = 0; x < w; x++) {
                        const size_t i = size_t(y) * size_t(w) + size_t(x);
                        row[x] = composeIconPixel(colorOf(colour[i]), colorOf(maskBits ? maskBits[i] : 0), back,
                                                  maskMode).toARGB();
                    }
                }
                composed = true;
            } else {
                // Composed at the icon's own size first and scaled afterwards, so the filter
                // blends finished pixels rather than raw colour and mask bits.
                surface2d<Color> picture(w, h);
                if (picture.columns) {
                    picture.wrap = 0;
                    for (int y = 0; y < h; y++)
                        for (int x = 0; x < w; x++) {
                            const size_t i = size_t(y) * size_t(w) + size_t(x);
                            picture.pixel(x, y) = composeIconPixel(colorOf(colour[i]),
                                                                   colorOf(maskBits ? maskBits[i] : 0), back,
                                                                   maskMode);
                        }
                    for (int y = 0; y < H; y++) {
                        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch);
                        for (int x = 0; x < W; x++) {
                            // Stretches the icon over the whole texture: for an icon 48 wide in a
                            // texture 64 wide, x = 32 gives u = 0.5, the icon's column 24.
                            picture.u = float(x) / float(W);
                            picture.v = float(y) / float(H);
                            row[x] = picture.sampleBilinear().toARGB();
                        }
                    }
                    composed = true;
                }
            }
        }
        // Must precede both the destroy and buildMipLevels below, which locks level 0 itself.
        created->texture->UnlockRect(0);
    }
    free(colour);
    free(maskBits);
    // GetIconInfo makes copies of both bitmaps that the caller has to delete; skipping this would
    // leak GDI objects with each icon.
    if (iconInfo.hbmColor)
        DeleteObject(iconInfo.hbmColor);
    if (iconInfo.hbmMask)
        DeleteObject(iconInfo.hbmMask);
    if (!created)
        return *this;
    // Covers the failures after the texture was made: unreadable pixels, a failed lock, a missing
    // mask or no memory for scaling.
    if (!composed) {
        TextureData::destroy(created);
        return *this;
    }
    if (attachNew(created, name))
        buildMipLevels();
    return *this;
}

// Makes a texture without writing texels or building mip levels; filling it is left to the caller.
// Edges of 0 or 1 are turned away before a record is registered.
StructTexture& StructTexture::create(const String& name, int width, int height, UINT levels, DWORD usage,
                                     D3DFORMAT format, D3DPOOL pool)
{
    TRACE_HERE();
    D3D::Device* device = D3D::getDevice();
    if (!device->isReady() || unsigned(width) <= 1 || unsigned(height) <= 1)
        return *this;
    TextureData* created = TextureData::createRegistered();
    if (!created)
        return *this;
    if (FAILED(device->d3dDevice->CreateTexture(UINT(width), UINT(height), levels, usage, format, pool,
                                                &created->texture, nullptr)) ||
        !created->texture) {
        TextureData::destroy(created);
        return *this;
    }
    attachNew(created, name);
    return *this;
}

StructTexture& StructTexture::createCube(const String& name, UINT edge, UINT levels, DWORD usage,
                                         D3DFORMAT format, D3DPOOL pool)
{
    TRACE_HERE();
    if (!D3D::getDevice()->isReady())
        return *this;
    TextureData* created = TextureData::createRegistered();
    if (!created)
        return *this;
    // Both the result and the pointer are tested, so a record without a cube texture is not
    // attached.
    if (FAILED(TextureData::createCubeTexture(created, edge, levels, usage, format, pool)) ||
        !created->cubeTexture) {
        TextureData::destroy(created);
        return *this;
    }
    attachNew(created, name);
    return *this;
}

// Fills each level from the one above it, so the order from large to small matters. A failure or
// an unsupported format ends the work and leaves the remaining levels as they were.
void StructTexture::buildMipLevels()
{
    TRACE_HERE();
    IDirect3DTexture9* texture = record->texture;
    if (isEmpty() || !texture)
        return;
    const DWORD count = texture->GetLevelCount();
    // Written as a + 1 < count because count is unsigned: count - 1 would wrap round for a count
    // of 0.
    for (DWORD a = 0; a + 1 < count; a++) {
        D3DSURFACE_DESC sourceDesc, destinationDesc;
        if (FAILED(texture->GetLevelDesc(a, &sourceDesc)) || FAILED(texture->GetLevelDesc(a + 1, &destinationDesc)))
            return;
        const int bytes = bytesPerTexel(sourceDesc.Format);
        const bool sixteenBit = sourceDesc.Format == D3DFMT_A1R5G5B5 || sourceDesc.Format == D3DFMT_X1R5G5B5;
        // Other formats would be garbled by either texel form.
        if (bytes != 4 && !sixteenBit)
            return;
        D3DLOCKED_RECT sourceLock, destinationLock;
        if (FAILED(texture->LockRect(a, &sourceLock, nullptr, D3DLOCK_READONLY)))
            return;
        if (FAILED(texture->LockRect(a + 1, &destinationLock, nullptr, 0))) {
            // The first lock has to be undone by hand here, or the level would stay locked after
            // the return.
            texture->UnlockRect(a);
            return;
        }
        const MipLevel source{static_cast<uint8_t*>(sourceLock.pBits), sourceLock.Pitch, int(sourceDesc.Width),
                              int(sourceDesc.Height), bytes == 4};
        MipLevel destination{static_cast<uint8_t*>(destinationLock.pBits), destinationLock.Pitch,
                             int(destinationDesc.Width), int(destinationDesc.Height), bytes == 4};
        for (int y = 0; y < destination.height; y++) {
            for (int x = 0; x < destination.width; x++) {
                // Texel x of the smaller level is centred on texel 2x of the larger one; the clamp
                // keeps the coordinate inside the source.
                const int cx = 2 * x < source.width ? 2 * x : source.width - 1;
                const int cy = 2 * y < source.height ? 2 * y : source.height - 1;
                const Color centre = source.get(cx, cy);
                // A cross of right, left, lower and upper neighbours. At an edge the centre stands
                // in for the missing one, so a level one texel high uses it for both vertical
                // neighbours.
                const Color neighbours[4] = {
                    source.get(cx + 1 < source.width ? cx + 1 : cx, cy),
                    source.get(cx - 1 >= 0 ? cx - 1 : 0, cy),
                    source.get(cx, cy + 1 < source.height ? cy + 1 : cy),
                    source.get(cx, cy - 1 >= 0 ? cy - 1 : 0),
                };
                int sumR = centre.r, sumG = centre.g, sumB = centre.b;
                for (const Color& n : neighbours) {
                    // In 4-byte texels a transparent neighbour counts with the centre's colour, so
                    // its hidden colour does not bleed in. With centre red 200, one opaque
                    // neighbour of 100 and three clear ones, the result is about (200 + 100 + 600)
                    // / 5 = 180.
                    const float weight = float(n.a) * (1.0f / 255.0f);
                    sumR += int(weight * float(n.r) + (1.0f - weight) * float(centre.r));
                    sumG += int(weight * float(n.g) + (1.0f - weight) * float(centre.g));
                    sumB += int(weight * float(n.b) + (1.0f - weight) * float(centre.b));
                }
                // Alpha is taken from the centre alone and not averaged, so cut-out edges stay as
                // hard as in the level above.
                destination.set(x, y, Color::ColorARGB(centre.a, sumR / 5, sumG / 5, sumB / 5));
            }
        }
        // Both levels are unlocked before the next round, which locks a + 1 again as its source.
        texture->UnlockRect(a + 1);
        texture->UnlockRect(a);
    }
}
