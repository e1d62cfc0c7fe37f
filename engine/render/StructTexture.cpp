// Texture handles: attaching, sharing by name, binding, and the picture loaders (D3DX, and
// the imaging codecs for the layouts D3DX misreads).
#include "render/StructTexture.h"

#include "core/Color.h"
#include "core/CrashTrace.h"
#include "core/FileArray.h"
#include "core/FileInterface.h"
#include "core/PictureCodec.h"
#include "core/Resource.h"
#include "core/String.h"
#include "render/Device.h"

#include <d3dx9tex.h>

#include <new>
#include <string.h>

// Turns picture files, open memory files and program resources into Direct3D textures, keeps them
// in shared records and points handles at those records. A load that may share first looks for a
// record of its name; otherwise the picture is decoded, its texture goes into a new registered
// record, and attachLoaded or attachNew moves the handle there. An empty handle has a null node
// and points at the common empty record, so record can be followed without a null test. Handle
// changes run under TextureData::Lock; attachTo and releaseLocked rely on the caller to hold it.
TRACE_FILE(L"render/StructTexture.cpp");

namespace {

const wchar_t* const loadableExtensions[] = {L"bmp", L"dds", L"dib", L"hdr", L"jpg",
                                             L"jpeg", L"pfm", L"png", L"ppm", L"tga"};

// The comparison is exact and the table is lower case, so "PNG" is refused unless the caller
// lowers it first, as loadFileBare does and loadResource does not.
bool isLoadableExtension(const wchar_t* extension)
{
    for (const wchar_t* known : loadableExtensions)
        if (wcscmp(extension, known) == 0)
            return true;
    return false;
}

// A null key gives 0, which switches colour keying off in D3DX. Otherwise alpha is forced to 255,
// so only opaque texels match: red 255, green 0, blue 255 gives 0xFFFF00FF.
D3DCOLOR colourKeyValue(const Color24* key)
{
    if (!key)
        return 0;
    return 0xFF000000u | (D3DCOLOR(key->r) << 16) | (D3DCOLOR(key->g) << 8) | key->b;
}

// The whole content of an open file in memory. Archive entries hold no bytes in memory:
// their content is read into a copy.
struct WholeFile
{
    // Points into the file's own memory or into copy, so the file must outlive this object. Null
    // means the content could not be had, and that is the only failure sign callers test.
    const uint8_t* bytes;
    UINT size;
    // Owned here; stays null when the file's own memory is used.
    FileArray* copy;

    explicit WholeFile(FileInterface& file) : bytes(nullptr), size(0), copy(nullptr)
    {
        if (!file.isOpen() || file.size() <= 0)
            return;
        if (file.data()) {
            bytes = file.data();
            size = UINT(file.size());
            return;
        }
        // The file may have been read before, so the copy has to start from its beginning.
        file.seek(0, SeekStart);
        copy = new (std::nothrow) FileArray(file);
        // A copy of another size than the file is a short read: bytes stays null, and the
        // destructor still frees the copy.
        if (copy && copy->isOpen() && copy->size() == file.size() && copy->data()) {
            bytes = copy->data();
            size = UINT(copy->size());
        }
    }
    ~WholeFile() { delete copy; }
    // A second object with the same copy pointer would delete it twice.
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
};

// A requested edge as D3DX takes it: 0 and D3DX_DEFAULT_NONPOW2 the picture's own,
// D3DX_DEFAULT the next power of two above it.
UINT edgeFor(int requested, int own)
{
    // Callers pass the D3DX constants as negative ints (-1 is D3DX_DEFAULT), so they are compared
    // after the cast to UINT.
    if (requested == 0 || UINT(requested) == D3DX_DEFAULT_NONPOW2)
        return UINT(own);
    if (UINT(requested) != D3DX_DEFAULT)
        return UINT(requested);
    // A size that is already a power of two is kept: 256 stays 256, while 300 becomes 512.
    UINT edge = 1;
    while (edge < UINT(own))
        edge <<= 1;
    return edge;
}

// A texture made from decoded pixels as D3DX would make it from the file: size, levels,
// format (A8R8G8B8 for D3DFMT_UNKNOWN), pool, filter and colour key; null on failure.
IDirect3DTexture9* textureFromPixels(const PictureCodec::Pixels& pixels, int width, int height, UINT levels,
                                     D3DFORMAT format, D3DPOOL pool, int filter, D3DCOLOR colourKey)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || !pixels.bgra)
        return nullptr;
    if (format == D3DFMT_UNKNOWN)
        format = D3DFMT_A8R8G8B8;
    // The default pool cannot be written: fill a system-memory copy and update it.
    const D3DPOOL fillPool = pool == D3DPOOL_DEFAULT ? D3DPOOL_SYSTEMMEM : pool;
    IDirect3DTexture9* filled = nullptr;
    // D3DX may adjust size, format and level count to what the device supports, so later steps ask
    // the created texture for them instead of reusing the arguments.
    if (FAILED(D3DXCreateTexture(device, edgeFor(width, pixels.width), edgeFor(height, pixels.height), levels, 0,
                                 format, fillPool, &filled)))
        return nullptr;
    IDirect3DSurface9* surface = nullptr;
    const RECT whole = {0, 0, pixels.width, pixels.height};
    // Level 0 takes the whole picture, whose rows are packed at four bytes per pixel. When the
    // edges differ from the picture's, this call also scales it with the caller's filter.
    bool made = SUCCEEDED(filled->GetSurfaceLevel(0, &surface)) &&
                SUCCEEDED(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, pixels.bgra, D3DFMT_A8R8G8B8,
                                                    UINT(pixels.width) * 4, nullptr, &whole, DWORD(filter),
                                                    colourKey));
    // GetSurfaceLevel added a reference; left unreleased, it would keep the texture alive.
    if (surface)
        surface->Release();
    // The load wrote level 0 only, so the smaller levels are computed from it. A single-level
    // texture has nothing to compute.
    if (made && filled->GetLevelCount() > 1)
        made = SUCCEEDED(D3DXFilterTexture(filled, nullptr, 0, D3DX_DEFAULT));
    if (!made) {
        filled->Release();
        return nullptr;
    }
    if (pool != D3DPOOL_DEFAULT)
        return filled;
    D3DSURFACE_DESC desc;
    IDirect3DTexture9* target = nullptr;
    // UpdateTexture copies from system memory to the default pool and needs matching formats, so
    // the target is made from the filled texture's real description.
    if (FAILED(filled->GetLevelDesc(0, &desc)) ||
        FAILED(device->CreateTexture(desc.Width, desc.Height, filled->GetLevelCount(), 0, desc.Format, pool, &target,
                                     nullptr)) ||
        FAILED(device->UpdateTexture(filled, target))) {
        // The target exists here when only the update failed.
        if (target)
            target->Release();
        target = nullptr;
    }
    // The system-memory copy has served its purpose on success and on failure alike.
    filled->Release();
    return target;
}

} // namespace

StructTexture::StructTexture() : node(nullptr), record(TextureData::getEmpty())
{
}

StructTexture::StructTexture(const String& name, int width, int height, UINT levels, DWORD usage,
                             D3DFORMAT format, D3DPOOL pool)
    : node(nullptr), record(TextureData::getEmpty())
{
    create(name, width, height, levels, usage, format, pool);
}

StructTexture::~StructTexture()
{
    release();
}

// The handle is made empty before removeHandle, because that call may destroy the record with its
// last handle; nothing here touches the record afterwards.
void StructTexture::releaseLocked()
{
    if (!node)
        return;
    TextureData* old = record;
    TextureData::HandleNode* oldNode = node;
    node = nullptr;
    record = TextureData::getEmpty();
    old->removeHandle(oldNode);
}

void StructTexture::release()
{
    TextureData::Lock lock;
    releaseLocked();
}

// Overwrites node without detaching it, so the caller must have released the handle or kept the
// former node, as attachNew does. On failure neither field changes.
bool StructTexture::attachTo(TextureData* target)
{
    TextureData::HandleNode* added = target->addHandle(this);
    if (!added)
        return false;
    node = added;
    record = target;
    return true;
}

void StructTexture::assign(const StructTexture& other)
{
    if (&other == this)
        return;
    TextureData::Lock lock;
    TextureData* target = other.record;
    // Keep the target alive while this handle lets go of a record that may be the same.
    if (!other.isEmpty() && target == record)
        return;
    // An empty source ends here, with this handle empty too.
    releaseLocked();
    if (!other.isEmpty())
        attachTo(target);
}

void StructTexture::bind(DWORD stage) const
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    TextureData* current = record;
    IDirect3DBaseTexture9* bound = nullptr;
    if (!current->busy)
        bound = current->texture ? static_cast<IDirect3DBaseTexture9*>(current->texture)
                                 : static_cast<IDirect3DBaseTexture9*>(current->cubeTexture);
    // A null texture clears the stage, so one left by an earlier draw does not show through while
    // the record is busy.
    device->SetTexture(stage, bound);
}

// No reference is added: the pointer is good only as long as the record keeps this texture.
IDirect3DTexture9* StructTexture::getD3DTexture() const
{
    return record->texture;
}

IDirect3DCubeTexture9* StructTexture::getCubeTexture() const
{
    return record->cubeTexture;
}

D3DSURFACE_DESC StructTexture::getLevelDesc(UINT level) const
{
    D3DSURFACE_DESC desc;
    // Gives the caller defined values when the record has no texture at all.
    memset(&desc, 0, sizeof desc);
    desc.Format = D3DFMT_UNKNOWN;
    desc.Type = D3DRTYPE_SURFACE;
    TextureData* current = record;
    if (current->texture)
        current->texture->GetLevelDesc(level, &desc);
    // Runs second on purpose: a cube texture's description overwrites the 2D one.
    if (current->cubeTexture)
        current->cubeTexture->GetLevelDesc(level, &desc);
    return desc;
}

bool StructTexture::attachByName(const String& name)
{
    TextureData::Lock lock;
    for (TextureData::GlobalNode* n = TextureData::getList().getHead(); n; n = n->next) {
        TextureData* found = n->element;
        if (!found->hasName(name))
            continue;
        // When the handle is already on this record it must not let go first: as the last handle
        // it would destroy the very record it is about to join.
        if (found != record) {
            releaseLocked();
            attachTo(found);
        }
        return true;
    }
    return false;
}

// Takes over target: on every failure the record is destroyed here, so callers must not touch it
// after a false result.
bool StructTexture::attachNew(TextureData* target, const String& name)
{
    String* copy = new (std::nothrow) String(name);
    TextureData::Lock lock;
    // The length comparison catches a copy that did not receive the whole text.
    if (!copy || copy->getLength() != name.getLength()) {
        delete copy;
        TextureData::destroy(target);
        return false;
    }
    delete target->name;
    target->name = copy;
    // attachTo overwrites both fields, so the former record and its node are kept for the removal
    // below.
    TextureData* previous = record;
    TextureData::HandleNode* previousNode = node;
    if (!attachTo(target)) {
        TextureData::destroy(target);
        return false;
    }
    // Only now let go of the former record, so that a failure above leaves the handle as it was.
    if (previousNode)
        previous->removeHandle(previousNode);
    return true;
}

void StructTexture::attachLoaded(TextureData* created, const String& name, bool share)
{
    // Check and name under one lock, so that two threads loading one name end on one record.
    TextureData::Lock lock;
    // The search is repeated because decoding ran after the caller's first search, without this
    // lock. attachByName and attachNew take the lock again while it is held, so it has to be
    // re-entrant.
    if (share && attachByName(name)) {
        TextureData::destroy(created);
        return;
    }
    attachNew(created, name);
}

TextureData* StructTexture::loadRecord(const String& name, int width, int height, const Color24* colourKey,
                                       UINT levels, D3DFORMAT format, D3DPOOL pool, int filter)
{
    IDirect3DTexture9* texture = loadFileBare(name, width, height, levels, format, pool, filter, colourKey);
    if (!texture)
        return nullptr;
    // The record is made only once the texture exists, so a picture that fails to load never
    // enters the registry.
    TextureData* created = TextureData::createRegistered();
    if (!created) {
        // No record owns the texture yet, so it is released directly.
        texture->Release();
        return nullptr;
    }
    created->texture = texture;
    return created;
}

IDirect3DTexture9* StructTexture::loadFileBare(const String& name, int width, int height, UINT levels,
                                               D3DFORMAT format, D3DPOOL pool, int filter, const Color24* colourKey)
{
    // Only the text after the last dot counts: "wall.old.PNG" gives "png" and passes.
    const wchar_t* dot = wcsrchr(name.getText(), L'.');
    String extension(dot ? dot + 1 : L"");
    extension.toLower();
    IDirect3DTexture9* texture = nullptr;
    if (!D3D::Device::device || !isLoadableExtension(extension.getText()))
        return nullptr;
    PictureCodec::Pixels pixels;
    // Once the codec has decoded the file its result is final: if no texture can be made from the
    // pixels, null is returned and D3DX is not tried.
    if (PictureCodec::decodeFile(name.getText(), pixels, true))
        return textureFromPixels(pixels, width, height, levels, format, pool, filter, colourKeyValue(colourKey));
    if (FAILED(D3DXCreateTextureFromFileExW(D3D::Device::device, name.getText(), UINT(width), UINT(height), levels, 0,
                                            format, pool, DWORD(filter), D3DX_DEFAULT, colourKeyValue(colourKey),
                                            nullptr, nullptr, &texture)))
        return nullptr;
    return texture;
}

TextureData* StructTexture::loadMemoryRecord(FileInterface& file, int width, int height, const Color24* colourKey,
                                             UINT levels, D3DFORMAT format, D3DPOOL pool, int filter)
{
    // Must live until the texture is made, since both decoders read straight from its bytes.
    WholeFile whole(file);
    if (!whole.bytes)
        return nullptr;
    // Unlike in loadRecord, the record comes first, because D3DX writes the texture pointer
    // straight into it; each failure below therefore has to destroy it.
    TextureData* created = TextureData::createRegistered();
    if (!created)
        return nullptr;
    PictureCodec::Pixels pixels;
    HRESULT result = E_FAIL;
    if (PictureCodec::decodeMemory(whole.bytes, whole.size, pixels, true)) {
        created->texture =
            textureFromPixels(pixels, width, height, levels, format, pool, filter, colourKeyValue(colourKey));
        result = created->texture ? S_OK : E_FAIL;
    } else {
        result = D3DXCreateTextureFromFileInMemoryEx(
            D3D::Device::device, whole.bytes, whole.size, UINT(width), UINT(height), levels, 0, format, pool,
            DWORD(filter), D3DX_DEFAULT, colourKeyValue(colourKey), nullptr, nullptr, &created->texture);
    }
    if (FAILED(result) || !created->texture) {
        TextureData::destroy(created);
        return nullptr;
    }
    return created;
}

StructTexture& StructTexture::load(const String& name, const Color24* colourKey, UINT levels,
                                   D3DFORMAT format, D3DPOOL pool, int width, int height, bool noShare)
{
    TRACE_HERE();
    if (name.getLength() == 0)
        return *this;
    // With noShare the search is skipped here and again in attachLoaded, so the handle gets a
    // record of its own.
    if (!noShare && attachByName(name))
        return *this;
    // The -1 is D3DX_DEFAULT, the default filter. A null record leaves the handle on whatever it
    // showed before.
    if (TextureData* created = loadRecord(name, width, height, colourKey, levels, format, pool, -1))
        attachLoaded(created, name, !noShare);
    return *this;
}

StructTexture& StructTexture::loadFile(const String& name, int width, int height, const Color24* colourKey,
                                       UINT levels, D3DFORMAT format, D3DPOOL pool, int filter, bool noShare)
{
    TRACE_HERE();
    if (name.getLength() == 0)
        return *this;
    if (!noShare && attachByName(name))
        return *this;
    // Same path as load, but with the caller's filter.
    if (TextureData* created = loadRecord(name, width, height, colourKey, levels, format, pool, filter))
        attachLoaded(created, name, !noShare);
    return *this;
}

StructTexture& StructTexture::loadFromMemory(FileInterface& file, const String& name, int width, int height,
                                             const Color24* colourKey, UINT levels, D3DFORMAT format,
                                             D3DPOOL pool, int filter)
{
    // Neither searches for the name nor refuses an empty one: each successful call makes a new
    // record.
    TRACE_HERE();
    if (TextureData* created = loadMemoryRecord(file, width, height, colourKey, levels, format, pool, filter))
        attachNew(created, name);
    return *this;
}

StructTexture& StructTexture::loadResource(const String& name, const String& extension, uint16_t resourceId,
                                           int width, int height, const Color24* colourKey, UINT levels,
                                           D3DFORMAT format, D3DPOOL pool, int filter, bool noShare)
{
    TRACE_HERE();
    if (name.getLength() == 0)
        return *this;
    // Noted before the search and the decoding, so the crash trace already has the name if either
    // of them fails badly.
    CrashTrace::setLastString(name.getText());
    // Comes before the extension check, so a name already loaded is shared whatever extension is
    // passed.
    if (!noShare && attachByName(name))
        return *this;
    if (!isLoadableExtension(extension.getText()))
        return *this;
    Resource resource(resourceId, MAKEINTRESOURCEW(10)); // RT_RCDATA
    if (!resource.isOpen())
        return *this;
    if (TextureData* created = loadMemoryRecord(resource, width, height, colourKey, levels, format, pool, filter))
        attachLoaded(created, name, !noShare);
    // Closed only after loading, because the decoders may read directly from the resource's
    // memory.
    resource.close();
    return *this;
}

StructTexture& StructTexture::loadCubeFromMemory(FileInterface& file, const String& name, int edge,
                                                 const Color24* colourKey, UINT levels, D3DFORMAT format,
                                                 D3DPOOL pool, int filter)
{
    TRACE_HERE();
    WholeFile whole(file);
    if (!whole.bytes)
        return *this;
    TextureData* created = TextureData::createRegistered();
    if (!created)
        return *this;
    // Cube pictures go through D3DX alone, without the imaging codecs. Only cubeTexture is filled,
    // so bind falls through to it.
    HRESULT result = D3DXCreateCubeTextureFromFileInMemoryEx(
        D3D::Device::device, whole.bytes, whole.size, UINT(edge), levels, 0, format, pool, DWORD(filter),
        D3DX_DEFAULT, colourKeyValue(colourKey), nullptr, nullptr, &created->cubeTexture);
    if (FAILED(result) || !created->cubeTexture)
        TextureData::destroy(created);
    else
        attachNew(created, name);
    return *this;
}

// The size is the sum of the channel bits, unused ones included: X8R8G8B8 takes 4 bytes though 8
// bits carry nothing, and four 16-bit floats take 8.
int StructTexture::bytesPerTexel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return 2;
    case D3DFMT_A16B16G16R16F:
        return 8;
    case D3DFMT_A32B32G32R32F:
        return 16;
    // Block-compressed formats such as DXT1 end here too, having no whole number of bytes per
    // texel. Callers must check for 0 before using the result as a row or buffer size.
    default:
        return 0;
    }
}
