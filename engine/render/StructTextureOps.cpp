// Texture handles: operations on existing textures -- converting and copying, the raw and
// DDS stored forms, fills and per-texel adjustments, and read-back of render targets.
#include "render/StructTexture.h"

#include "core/Color.h"
#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/FileArray.h"
#include "core/FileInterface.h"
#include "core/String.h"
#include "core/Surface.h"
#include "platform/DialogBitmap.h"
#include "render/DDSWriter.h"
#include "render/Device.h"
#include "render/TextureLevelLock.h"

#include <d3dx9tex.h>

#include <new>
#include <stdlib.h>
#include <string.h>

// Converts, copies, stores, edits and reads back the textures held by StructTexture handles.
// Operations that make a new texture build it in a separate registered TextureData record and pass
// it to attachNew() once its texels are complete; an earlier failure destroys that record and
// leaves the handle's present texture alone. The editing methods instead lock levels through
// TextureLevelLock and change texels in place, quietly skipping levels that do not lock or whose
// texel size they do not handle. Render targets are first copied into a system memory texture,
// which is then locked and read.
TRACE_FILE(L"render/StructTextureOps.cpp");

namespace {

// Sizes the raw header in both directions: writeRaw() and readRaw() use 1 + descFields values,
// that is nine u32 or 36 bytes.
const int descFields = 8;

// The eight u32 fields of the stored description, in stored order.
void descToFields(const D3DSURFACE_DESC& desc, uint32_t fields[descFields])
{
    // The order is a file format. readRaw() picks the format from header[1] and the size from
    // header[7] and header[8], which are fields 0, 6 and 7 here shifted by the leading level
    // count.
    fields[0] = uint32_t(desc.Format);
    fields[1] = uint32_t(desc.Type);
    fields[2] = uint32_t(desc.Usage);
    fields[3] = uint32_t(desc.Pool);
    fields[4] = uint32_t(desc.MultiSampleType);
    fields[5] = uint32_t(desc.MultiSampleQuality);
    fields[6] = uint32_t(desc.Width);
    fields[7] = uint32_t(desc.Height);
}

// Levels of a full mip chain for a texture of that size.
uint32_t fullChain(uint32_t width, uint32_t height)
{
    // The longer edge decides, since the shorter one stays at 1 while the other keeps halving. For
    // 256 x 64 the edge goes 256, 128 and so on down to 1, which gives 9 levels; an edge of 0 or 1
    // gives 1.
    uint32_t edge = width > height ? width : height;
    uint32_t levels = 1;
    while (edge > 1) {
        edge >>= 1;
        levels++;
    }
    return levels;
}

int clampInt(int value, int low, int high)
{
    // The upper bound is applied first, so low wins if a caller passes a high below it.
    if (value > high)
        value = high;
    return value < low ? low : value;
}

uint8_t limitChannel(float value)
{
    // The negated test also sends NaN to 0. Together with the upper test it keeps the cast in
    // range, because converting an out-of-range float to uint8_t is undefined. Fractions are cut
    // off: 127.5 becomes 127.
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : uint8_t(value);
}

// A texture made from a DDS image in memory, in a new registered record; null on failure.
TextureData* recordFromDDS(const void* bytes, UINT size, UINT levels, D3DFORMAT format)
{
    // The caller receives a record not yet attached to a handle and must attach or destroy it. The
    // levels value goes straight to D3DX, where 0 or D3DX_DEFAULT asks for a full mip chain.
    TextureData* created = TextureData::createRegistered();
    if (!created)
        return nullptr;
    HRESULT result = D3DXCreateTextureFromFileInMemoryEx(D3D::Device::device, bytes, size, D3DX_DEFAULT, D3DX_DEFAULT,
                                                         levels, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                         D3DX_DEFAULT, 0, nullptr, nullptr, &created->texture);
    if (FAILED(result) || !created->texture) {
        TextureData::destroy(created);
        return nullptr;
    }
    return created;
}

// Copies the texel rows of one locked level into another of the same size and format.
bool copyRows(const TextureLevelLock& from, const TextureLevelLock& to)
{
    // Differing texel sizes or dimensions are refused because the loop uses the source's height
    // and row length for both sides. Copying goes row by row since the two locks may have
    // different pitches.
    if (!from.isLocked() || !to.isLocked() || from.bytes == 0 || from.bytes != to.bytes || from.width != to.width ||
        from.height != to.height)
        return false;
    for (int y = 0; y < from.height; y++)
        memcpy(to.row(y), from.row(y), from.rowBytes());
    return true;
}

} // namespace

// Builds a managed texture of the source's size in the requested format. A levels value of -1
// keeps the source's level count, 0 asks D3DX for a full chain, and other values are passed on as
// the count.
bool StructTexture::convert(const StructTexture& source, D3DFORMAT format, int levels)
{
    TRACE_HERE();
    IDirect3DTexture9* texture = source.record->texture;
    IDirect3DDevice9* device = D3D::Device::device;
    D3DSURFACE_DESC desc;
    if (source.isEmpty() || !texture || !device || FAILED(texture->GetLevelDesc(0, &desc)))
        return false;
    const UINT sourceCount = texture->GetLevelCount();
    const UINT count = levels == -1 ? sourceCount : UINT(levels);
    TextureData* created = TextureData::createRegistered();
    if (!created)
        return false;
    // Level by level through D3DX's pixel conversion; levels the source lacks are filtered.
    bool converted = SUCCEEDED(D3DXCreateTexture(device, desc.Width, desc.Height, count, 0, format, D3DPOOL_MANAGED,
                                                 &created->texture)) &&
                     created->texture;
    // The count is read back rather than taken from the request, because a request of 0 yields a
    // whole chain. A 64 x 64 texture then has 7 levels.
    const UINT made = converted ? created->texture->GetLevelCount() : 0;
    for (UINT level = 0; converted && level < made && level < sourceCount; level++) {
        IDirect3DSurface9* from = nullptr;
        IDirect3DSurface9* to = nullptr;
        // Both surfaces have the same size at a given level, so no filter is needed and only the
        // pixel format changes. Each GetSurfaceLevel adds a reference, which is why both are
        // released below even when a step failed.
        converted = SUCCEEDED(texture->GetSurfaceLevel(level, &from)) &&
                    SUCCEEDED(created->texture->GetSurfaceLevel(level, &to)) &&
                    SUCCEEDED(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_NONE, 0));
        if (from)
            from->Release();
        if (to)
            to->Release();
    }
    // Filtering starts from the last level copied from the source. With 1 source level and 7 made,
    // level 0 is the input and levels 1 to 6 are generated.
    if (converted && made > sourceCount)
        converted = SUCCEEDED(D3DXFilterTexture(created->texture, nullptr, sourceCount - 1, D3DX_DEFAULT));
    if (!converted) {
        TextureData::destroy(created);
        return false;
    }
    return attachNew(created, String(L"Empty"));
}

// Duplicates level 0 with the source's format, usage, pool and level count, then has
// buildMipLevels() fill the smaller levels. Textures one texel wide or high are refused, as are
// those whose top level cannot be locked or has a texel size of 0.
bool StructTexture::copy(const StructTexture& source)
{
    TRACE_HERE();
    IDirect3DTexture9* texture = source.record->texture;
    D3D::Device* device = D3D::getDevice();
    if (source.isEmpty() || !texture || !device->isReady())
        return false;
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width <= 1 || desc.Height <= 1)
        return false;
    // A record of our own rather than create(): the source may be this handle's own record.
    TextureData* created = TextureData::createRegistered();
    if (!created)
        return false;
    bool copied = false;
    if (SUCCEEDED(device->d3dDevice->CreateTexture(desc.Width, desc.Height, texture->GetLevelCount(), desc.Usage,
                                                   desc.Format, desc.Pool, &created->texture, nullptr)) &&
        created->texture) {
        // These locks end with the block, so the texture is unlocked before the record is
        // destroyed or attached and before buildMipLevels() works on it.
        TextureLevelLock from(texture, 0, D3DLOCK_READONLY);
        TextureLevelLock to(created->texture, 0, 0);
        copied = copyRows(from, to);
    }
    if (!copied) {
        TextureData::destroy(created);
        return false;
    }
    if (!attachNew(created, String(L"")))
        return false;
    buildMipLevels();
    return true;
}

// Stores the level count, the eight description fields and then the texels of level 0 only;
// readRaw() rebuilds the other levels. A failed write returns false with the earlier part already
// in the file.
bool StructTexture::writeRaw(FileInterface& file) const
{
    TRACE_HERE();
    IDirect3DTexture9* texture = record->texture;
    if (isEmpty() || !texture)
        return false;
    TextureLevelLock level(texture, 0, D3DLOCK_READONLY);
    if (!level.isLocked() || level.bytes == 0)
        return false;
    uint32_t header[1 + descFields];
    header[0] = uint32_t(texture->GetLevelCount());
    descToFields(level.desc, header + 1);
    if (file.write(header, int32_t(sizeof header)) != int32_t(sizeof header))
        return false;
    // Writing rowBytes() per row leaves out the lock's padding, so the stored data does not depend
    // on the pitch the driver chose.
    for (int y = 0; y < level.height; y++)
        if (file.write(level.row(y), int32_t(level.rowBytes())) != int32_t(level.rowBytes()))
            return false;
    return true;
}

// Reads what writeRaw() stores. Only the level count, format, width and height are used; the
// stored type, usage, pool and multisample fields are read past and ignored. On failure the file
// position stays wherever reading stopped.
bool StructTexture::readRaw(FileInterface& file)
{
    TRACE_HERE();
    D3D::Device* device = D3D::getDevice();
    if (!device->isReady())
        return false;
    uint32_t header[1 + descFields];
    if (file.read(header, int32_t(sizeof header)) != int32_t(sizeof header)) {
        DebugLog::write(L"readRaw: truncated texture record\n");
        return false;
    }
    // A stored count of 0 passes the check below and makes CreateTexture build the full chain. For
    // a 64 x 32 texture fullChain() allows up to 7, so a record asking for 8 is refused.
    const uint32_t levels = header[0];
    const D3DFORMAT format = D3DFORMAT(header[1]);
    const uint32_t width = header[7], height = header[8];
    const int bytes = bytesPerTexel(format);
    // Package data is outside input: only known formats, bounded sizes, usage 0, managed.
    if (bytes == 0 || width < 1 || height < 1 || width > uint32_t(maxRawEdge) || height > uint32_t(maxRawEdge) ||
        levels > fullChain(width, height)) {
        DebugLog::write(L"readRaw: refused texture record\n");
        return false;
    }
    TextureData* created = TextureData::createRegistered();
    if (!created)
        return false;
    if (FAILED(device->d3dDevice->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, &created->texture,
                                                nullptr)) ||
        !created->texture) {
        TextureData::destroy(created);
        return false;
    }
    bool complete = false;
    {
        TextureLevelLock level(created->texture, 0, 0);
        // The lock must agree with the header before reading, since the row length taken from the
        // file comes from the lock. A short read ends the loop and leaves complete false, so a
        // partly filled texture is not attached.
        if (level.isLocked() && level.bytes == bytes && level.width == int(width) && level.height == int(height)) {
            complete = true;
            for (int y = 0; y < level.height && complete; y++)
                complete = file.read(level.row(y), int32_t(level.rowBytes())) == int32_t(level.rowBytes());
        }
    }
    if (!complete) {
        DebugLog::write(L"readRaw: texels missing or not lockable\n");
        TextureData::destroy(created);
        return false;
    }
    if (!attachNew(created, String(L"Unnamed")))
        return false;
    buildMipLevels();
    return true;
}

// Stores two u32 values, the level count and the byte size of the image, followed by the DDS image
// itself. Both the D3DX path and the fallback write this same layout, so readDDS() need not know
// which one produced it.
bool StructTexture::writeDDS(FileInterface& file) const
{
    TRACE_HERE();
    IDirect3DTexture9* texture = record->texture;
    if (isEmpty() || !texture)
        return false;
    const uint32_t levels = uint32_t(texture->GetLevelCount());
    ID3DXBuffer* buffer = nullptr;
    if (SUCCEEDED(D3DXSaveTextureToFileInMemory(&buffer, D3DXIFF_DDS, texture, nullptr)) && buffer) {
        const uint32_t header[2] = {levels, uint32_t(buffer->GetBufferSize())};
        const int32_t size = int32_t(header[1]);
        bool written = file.write(header, int32_t(sizeof header)) == int32_t(sizeof header) &&
                       file.write(buffer->GetBufferPointer(), size) == size;
        buffer->Release();
        return written;
    }
    if (buffer)
        buffer->Release();
    // D3DX without a DDS writer (Wine): the image is written from the locked levels.
    FileArray image(64 * 1024);
    // The image is built in memory first because its size has to precede it in the file.
    if (!DDSWriter::write(texture, image))
        return false;
    const uint32_t header[2] = {levels, uint32_t(image.size())};
    return file.write(header, int32_t(sizeof header)) == int32_t(sizeof header) &&
           file.write(image.data(), image.size()) == image.size();
}

bool StructTexture::readDDS(FileInterface& file, int levelsFlag)
{
    TRACE_HERE();
    UINT levels = D3DX_DEFAULT;
    // With -1 the stored level count is skipped and D3DX_DEFAULT asks for a full chain. With other
    // values the stored count is used; the flag itself is not a count.
    if (levelsFlag == -1) {
        file.seek(4, SeekCurrent);
    } else {
        uint32_t stored;
        if (file.read(&stored, 4) != 4)
            return false;
        levels = stored;
    }
    uint32_t size;
    if (file.read(&size, 4) != 4)
        return false;
    // The size is checked against the bytes left and maxDDSBytes before memory is allocated for
    // it. The sum is done in 64 bits so that a large u32 size does not turn negative in the
    // comparison.
    const int64_t remaining = int64_t(file.size()) - int64_t(file.tell());
    if (size == 0 || int64_t(size) > remaining || size > uint32_t(maxDDSBytes)) {
        DebugLog::write(L"readDDS: image size beyond the data\n");
        return false;
    }
    void* buffer = malloc(size);
    if (!buffer)
        return false;
    TextureData* created = nullptr;
    if (file.read(buffer, int32_t(size)) == int32_t(size))
        created = recordFromDDS(buffer, size, levels, D3DFMT_UNKNOWN);
    // The buffer can go as soon as the record exists, because D3DX has decoded the image into the
    // texture by then.
    free(buffer);
    return created && attachNew(created, String(L"Empty"));
}

// Four times -1 selects the whole level, and the last argument chooses overwriting instead of
// subtracting.
void StructTexture::fill(const Color& colour, UINT level, bool allChannels)
{
    fillRect(-1, -1, -1, -1, colour, level, allChannels, false);
}

// Fills or darkens a rectangle of one level, with both end rows and end columns included. Passing
// -1 for a bound means that edge of the level. Levels with texels of neither 2 nor 4 bytes are
// left unchanged.
void StructTexture::fillRect(int firstRow, int lastRow, int firstColumn, int lastColumn, const Color& colour,
                             UINT level, bool allChannels, bool subtract)
{
    TRACE_HERE();
    if (isEmpty())
        return;
    TextureLevelLock locked(record->texture, level, 0);
    if (!locked.isLocked() || (locked.bytes != 2 && locked.bytes != 4))
        return;
    const int w = locked.width, h = locked.height;
    // Bounds are clamped rather than refused. In a level 8 texels wide, a first column of 20
    // becomes 6 and a last column of 20 becomes 7. The inner test keeps the upper limit at 0 for
    // levels one texel wide. If first still exceeds last, nothing is written.
    firstColumn = clampInt(firstColumn == -1 ? 0 : firstColumn, 0, w - 2 > 0 ? w - 2 : 0);
    firstRow = clampInt(firstRow == -1 ? 0 : firstRow, 0, h - 2 > 0 ? h - 2 : 0);
    lastColumn = clampInt(lastColumn == -1 ? w - 1 : lastColumn, 0, w - 1);
    lastRow = clampInt(lastRow == -1 ? h - 1 : lastRow, 0, h - 1);
    if (locked.bytes == 2) {
        // For 2-byte formats the colour is made opaque and converted once to the level's format,
        // then the same word is stored everywhere. The allChannels and subtract arguments have no
        // effect on this path.
        Color opaque = colour;
        opaque.a = 255;
        const uint16_t word = uint16_t(convertPixel(opaque.toARGB(), int(locked.desc.Format), 255, int(D3DFMT_A8R8G8B8)));
        for (int y = firstRow; y <= lastRow; y++)
            for (int x = firstColumn; x <= lastColumn; x++)
                memcpy(locked.texel(x, y), &word, 2);
        return;
    }
    for (int y = firstRow; y <= lastRow; y++) {
        for (int x = firstColumn; x <= lastColumn; x++) {
            uint8_t* t = locked.texel(x, y);
            if (subtract) {
                // Bytes lie in memory as blue, green, red, alpha. Subtraction stops at 0 instead
                // of wrapping: 200 less 50 gives 150, while 40 less 50 gives 0. Alpha is reduced
                // too, whatever allChannels says.
                t[0] = uint8_t(t[0] > colour.b ? t[0] - colour.b : 0);
                t[1] = uint8_t(t[1] > colour.g ? t[1] - colour.g : 0);
                t[2] = uint8_t(t[2] > colour.r ? t[2] - colour.r : 0);
                t[3] = uint8_t(t[3] > colour.a ? t[3] - colour.a : 0);
            } else {
                t[0] = colour.b;
                t[1] = colour.g;
                t[2] = colour.r;
                if (allChannels)
                    t[3] = colour.a;
            }
        }
    }
}

// Works on level 0 only and does not refresh the smaller levels.
void StructTexture::copyRedToAlpha()
{
    TRACE_HERE();
    if (isEmpty())
        return;
    TextureLevelLock locked(record->texture, 0, 0);
    if (!locked.isLocked() || locked.bytes != 4)
        return;
    for (int y = 0; y < locked.height; y++)
        for (int x = 0; x < locked.width; x++) {
            uint8_t* t = locked.texel(x, y);
            t[3] = t[2];
        }
}

void StructTexture::makeWhiteAlphaMask()
{
    // The red channel must be saved into alpha before the fill turns it white. The fill passes
    // allChannels as false, which keeps the alpha just written.
    copyRedToAlpha();
    fillRect(-1, -1, -1, -1, Color::ColorARGB(255, 255, 255, 255), 0, false, false);
}

// Gives fully transparent texels the colour of a visible neighbour while their alpha stays 0, so
// that filtering across an edge does not blend in an unrelated hidden colour. The bled flag on the
// record makes later calls return at once.
void StructTexture::bleedIntoTransparent()
{
    TRACE_HERE();
    IDirect3DTexture9* texture = record->texture;
    if (isEmpty() || !texture || record->bled)
        return;
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_A8R8G8B8)
        return;
    static const int offsets[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    const DWORD count = texture->GetLevelCount();
    for (DWORD level = 0; level < count; level++) {
        TextureLevelLock locked(texture, level, 0);
        if (!locked.isLocked() || locked.bytes != 4)
            continue;
        const int w = locked.width, h = locked.height;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                const uint8_t* visited = locked.texel(x, y);
                // Only texels with non-zero alpha spread colour, and only texels with zero alpha
                // receive it. Since alpha is not changed, a filled texel does not spread further,
                // and the colour reaches exactly one texel out even though reading and writing
                // share the level.
                if (visited[3] == 0)
                    continue;
                for (const auto& offset : offsets) {
                    // Neighbours wrap round the edges, as in a tiled texture. Adding w before the
                    // remainder avoids a negative index: at x = 0 with offset -1 and w = 64 the
                    // column is 63. Where several visible texels touch one target, the last
                    // visited wins.
                    uint8_t* n = locked.texel((x + offset[0] + w) % w, (y + offset[1] + h) % h);
                    if (n[3] != 0)
                        continue;
                    n[0] = visited[0];
                    n[1] = visited[1];
                    n[2] = visited[2];
                }
            }
        }
    }
    record->bled = 1;
}

// Sets alpha on the outermost rows and columns of each lockable 4-byte level, not just level 0, so
// the border also holds when a smaller mip is sampled. In a level of 1 x 1 that is the whole
// image.
void StructTexture::setBorderAlpha(uint8_t alpha)
{
    TRACE_HERE();
    IDirect3DTexture9* texture = record->texture;
    if (isEmpty() || !texture)
        return;
    const DWORD count = texture->GetLevelCount();
    for (DWORD level = 0; level < count; level++) {
        TextureLevelLock locked(texture, level, 0);
        if (!locked.isLocked() || locked.bytes != 4)
            continue;
        for (int x = 0; x < locked.width; x++) {
            locked.texel(x, 0)[3] = alpha;
            locked.texel(x, locked.height - 1)[3] = alpha;
        }
        for (int y = 0; y < locked.height; y++) {
            locked.texel(0, y)[3] = alpha;
            locked.texel(locked.width - 1, y)[3] = alpha;
        }
    }
}

// Scales the channels of each lockable 4-byte level separately, so no mip rebuild is needed
// afterwards. A factor of 1.0 keeps a channel; 200 times 1.5 is 300 and becomes 255, and 101 times
// 0.5 is 50.5 and becomes 50.
void StructTexture::multiply(const ColorValue& factor)
{
    TRACE_HERE();
    IDirect3DTexture9* texture = record->texture;
    if (isEmpty() || !texture)
        return;
    const DWORD count = texture->GetLevelCount();
    for (DWORD level = 0; level < count; level++) {
        TextureLevelLock locked(texture, level, 0);
        if (!locked.isLocked() || locked.bytes != 4)
            continue;
        for (int y = 0; y < locked.height; y++)
            for (int x = 0; x < locked.width; x++) {
                uint8_t* t = locked.texel(x, y);
                t[0] = limitChannel(float(t[0]) * factor.b);
                t[1] = limitChannel(float(t[1]) * factor.g);
                t[2] = limitChannel(float(t[2]) * factor.r);
                t[3] = limitChannel(float(t[3]) * factor.a);
            }
    }
}

// Calls the generator once per texel of level 0, row by row, with the texel's address, position
// and the level description. The callback writes raw bytes in the level's own format and must stay
// within one texel.
void StructTexture::generate(Generator generator)
{
    TRACE_HERE();
    if (isEmpty() || !generator)
        return;
    TextureLevelLock locked(record->texture, 0, 0);
    if (!locked.isLocked() || locked.bytes == 0)
        return;
    for (int y = 0; y < locked.height; y++)
        for (int x = 0; x < locked.width; x++)
            generator(locked.texel(x, y), x, y, locked.desc);
}

// Copies level 0 of a render target, or of the six faces of a cube, into this handle's existing
// texture. Size and format must match, because neither GetRenderTargetData nor copyRows() scales
// or converts.
bool StructTexture::copyFromRenderTarget(const StructTexture& source)
{
    TRACE_HERE();
    IDirect3DDevice9* device = D3D::Device::device;
    if (isEmpty() || source.isEmpty() || !device)
        return false;
    const D3DSURFACE_DESC from = source.getLevelDesc(0), to = getLevelDesc(0);
    if (from.Width != to.Width || from.Height != to.Height || from.Format != to.Format || bytesPerTexel(to.Format) == 0)
        return false;
    // GetRenderTargetData needs a system memory destination, so the texels pass through this
    // temporary texture. One surface serves all cube faces in turn, which works because each face
    // is copied out before the next is fetched.
    StructTexture system;
    system.create(String(L"RenderLockTexture"), int(to.Width), int(to.Height), 1, 0, to.Format, D3DPOOL_SYSTEMMEM);
    IDirect3DSurface9* systemSurface = nullptr;
    if (system.isEmpty() || !system.record->texture ||
        FAILED(system.record->texture->GetSurfaceLevel(0, &systemSurface)) || !systemSurface)
        return false;
    bool copied = false;
    IDirect3DCubeTexture9* sourceCube = source.record->cubeTexture;
    const int faces = sourceCube ? 6 : 1;
    for (int face = 0; face < faces; face++) {
        IDirect3DSurface9* faceSurface = nullptr;
        HRESULT got = sourceCube ? sourceCube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &faceSurface)
                                 : (source.record->texture ? source.record->texture->GetSurfaceLevel(0, &faceSurface)
                                                           : E_FAIL);
        if (FAILED(got) || !faceSurface)
            continue;
        if (SUCCEEDED(device->GetRenderTargetData(faceSurface, systemSurface))) {
            TextureLevelLock read(system.record->texture, 0, D3DLOCK_READONLY);
            if (sourceCube) {
                TextureLevelLock write(record->cubeTexture, D3DCUBEMAP_FACES(face), 0, 0);
                // copyRows() stands first so that it runs even after an earlier face succeeded.
                // The result is therefore true if at least one face was copied. Both locks end
                // before the next face is written into the system surface.
                copied = copyRows(read, write) || copied;
            } else {
                TextureLevelLock write(record->texture, 0, 0);
                copied = copyRows(read, write) || copied;
            }
        }
        faceSurface->Release();
    }
    systemSurface->Release();
    return copied;
}

// Reads level 0 of a render target into a 24-bit image, dropping alpha. The surface is reallocated
// to the level's size, and its dimensions are checked before texels are stored.
bool StructTexture::copyToImage(surface2d<Color24>& surface) const
{
    TRACE_HERE();
    IDirect3DDevice9* device = D3D::Device::device;
    IDirect3DTexture9* texture = record->texture;
    if (isEmpty() || !texture || !device)
        return false;
    const D3DSURFACE_DESC desc = getLevelDesc(0);
    StructTexture system;
    system.create(String(L"RenderLockTexture"), int(desc.Width), int(desc.Height), 1, 0, desc.Format,
                  D3DPOOL_SYSTEMMEM);
    if (system.isEmpty() || !system.record->texture)
        return false;
    IDirect3DSurface9* targetSurface = nullptr;
    IDirect3DSurface9* systemSurface = nullptr;
    bool read = false;
    if (SUCCEEDED(texture->GetSurfaceLevel(0, &targetSurface)) &&
        SUCCEEDED(system.record->texture->GetSurfaceLevel(0, &systemSurface)) &&
        SUCCEEDED(device->GetRenderTargetData(targetSurface, systemSurface))) {
        TextureLevelLock locked(system.record->texture, 0, D3DLOCK_READONLY);
        if (locked.isLocked()) {
            surface.allocate(locked.width, locked.height);
            if (surface.columns && surface.width == locked.width && surface.height == locked.height) {
                const int format = int(locked.desc.Format);
                // At most four bytes fit into value, so wider texels are cut to their first four.
                // A size of 0 gives black below instead of a conversion.
                const size_t size = locked.bytes > 4 ? 4 : size_t(locked.bytes);
                for (int y = 0; y < locked.height; y++)
                    for (int x = 0; x < locked.width; x++) {
                        uint32_t value = 0;
                        memcpy(&value, locked.texel(x, y), size);
                        if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)
                            value = size ? convertPixel(value, int(D3DFMT_A8R8G8B8), 255, format) : 0;
                        // At this point value is laid out as ARGB, so 0xFF336699 gives red 51,
                        // green 102 and blue 153.
                        surface.pixel(x, y) = Color24(int((value >> 16) & 255), int((value >> 8) & 255), int(value & 255));
                    }
                read = true;
            }
        }
    }
    if (systemSurface)
        systemSurface->Release();
    if (targetSurface)
        targetSurface->Release();
    return read;
}

// Stretches level 0 to the bitmap's size, writes it into the bitmap's own pixel memory and then
// passes those pixels to the GDI bitmap. The texture must be lockable for reading.
bool StructTexture::copyToBitmap(DialogTools::Bitmap& bitmap) const
{
    TRACE_HERE();
    CrashTrace::setLastString(L"StructTexture::copyToBitmap");
    const int width = bitmap.getWidth();
    const int height = bitmap.getHeight();
    if (isEmpty() || !record->texture || !bitmap.pixels || !bitmap.bitmap || width <= 0 || height <= 0)
        return false;
    // Other formats are read through a converted copy.
    const StructTexture* source = this;
    // Declared outside the branch because source may point to it until the texels have been read.
    StructTexture converted;
    if (getLevelDesc(0).Format != D3DFMT_A8R8G8B8) {
        if (!converted.convert(*this, D3DFMT_A8R8G8B8, 0) || converted.isEmpty())
            return false;
        source = &converted;
    }
    bool copied = false;
    {
        TextureLevelLock locked(source->record->texture, 0, D3DLOCK_READONLY);
        if (!locked.isLocked())
            return false;
        // The level as one packed surface (the lock's rows may be padded).
        surface1d<Color> level(locked.width, locked.height);
        if (level.pixels) {
            for (int y = 0; y < locked.height; y++)
                memcpy(level.pixels + size_t(y) * locked.width, locked.row(y), locked.rowBytes());
            CrashTrace::setLastString(L"copyToBitmap");
            if (bitmap.format == DialogTools::Bitmap::formatA8R8G8B8) {
                // The target surface is laid over bitmap.pixels, so resize() writes straight into
                // the bitmap's memory. The 16-bit branch resizes at full colour depth in a
                // temporary surface first and reduces to 1-5-5-5 afterwards.
                surface1d<Color> target(width, height, reinterpret_cast<Color*>(bitmap.pixels));
                copied = level.resize(width, height, true, true, &target);
            } else {
                surface1d<Color> wide(width, height);
                surface1d<ColorA1R5G5B5> target(width, height, reinterpret_cast<ColorA1R5G5B5*>(bitmap.pixels));
                copied = wide.pixels && level.resize(width, height, true, true, &wide) && convertSurface(wide, target);
            }
        }
    }
    if (!copied)
        return false;
    BITMAPINFO info;
    // Clearing the structure also zeroes the colour entry that follows the header, which the
    // header assignment does not set.
    memset(&info, 0, sizeof info);
    info.bmiHeader = bitmap.info;
    HDC dc = GetDC(bitmap.window);
    SetDIBits(dc, bitmap.bitmap, 0, UINT(height), bitmap.pixels, &info, DIB_RGB_COLORS);
    ReleaseDC(bitmap.window, dc);
    return true;
}
