// Texture records, the process-wide record list and its lock, and the default texture.
#include "render/TextureData.h"

#include "core/CrashTrace.h"
#include "core/String.h"
#include "render/Device.h"
#include "render/StructTexture.h"

#include <mutex>
#include <new>

TRACE_FILE(L"render/TextureData.cpp");

namespace {

// One lock for the record list and every handle list: the file-image worker creates and
// releases textures while the main thread does. Never freed, so that handles released by
// static destructors still find it.
std::recursive_mutex& textureLock()
{
    static std::recursive_mutex* lock = new std::recursive_mutex();
    return *lock;
}

} // namespace

TextureData::Lock::Lock()
{
    textureLock().lock();
}

TextureData::Lock::~Lock()
{
    textureLock().unlock();
}

TextureData::TextureData()
    : globalNode(nullptr), texture(nullptr), cubeTexture(nullptr), name(nullptr), bled(0), busy(0)
{
}

TextureData::~TextureData()
{
    D3D::releaseInterface(&texture);
    D3D::releaseInterface(&cubeTexture);
    delete name;
    name = nullptr;
    freeRects.destroy();
    // The handles are not the record's.
    handles.clear(false);
}

TextureData* TextureData::getEmpty()
{
    // Lives for the whole run; its default texture goes with releaseAll.
    static TextureData* empty = new TextureData();
    return empty;
}

SCList<TextureData>& TextureData::getList()
{
    // Never freed: the records are destroyed by releaseAll or by their last handle.
    static SCList<TextureData>* list = new SCList<TextureData>();
    return *list;
}

TextureData::HandleNode* TextureData::addHandle(StructTexture* handle)
{
    Lock lock;
    return handles.append(handle);
}

void TextureData::removeHandle(HandleNode* node)
{
    Lock lock;
    if (!node)
        return;
    node->unlink();
    if (handles.getHead() || !globalNode)
        return;
    TRACE_HERE();
    globalNode->unlink();
    globalNode = nullptr;
    delete this;
}

TextureData::GlobalNode* TextureData::registerGlobal(TextureData* record)
{
    Lock lock;
    return getList().append(record);
}

TextureData* TextureData::createRegistered()
{
    TextureData* record = new (std::nothrow) TextureData();
    if (!record)
        return nullptr;
    record->globalNode = registerGlobal(record);
    if (!record->globalNode) {
        delete record;
        return nullptr;
    }
    return record;
}

void TextureData::destroy(TextureData* record)
{
    if (!record || record == getEmpty())
        return;
    TRACE_HERE();
    Lock lock;
    while (HandleNode* node = record->handles.getHead()) {
        StructTexture* handle = node->element;
        node->unlink();
        handle->node = nullptr;
        handle->record = getEmpty();
    }
    if (record->globalNode) {
        record->globalNode->unlink();
        record->globalNode = nullptr;
    }
    delete record;
}

bool TextureData::hasName(const String& text) const
{
    return name && name->getLength() > 0 && stringsEqual(*name, text);
}

void TextureData::createDefaultTexture()
{
    TRACE_HERE();
    D3D::Device* device = D3D::getDevice();
    if (!device->isReady())
        return;
    TextureData* empty = getEmpty();
    if (empty->texture)
        return;
    const UINT levels = 3;
    if (FAILED(device->d3dDevice->CreateTexture(32, 32, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &empty->texture, nullptr)) ||
        !empty->texture)
        return;
    String* name = new (std::nothrow) String(L"default.bmp");
    {
        Lock lock;
        empty->name = name;
    }
    // The same 8 x 8 board of red and dark blue squares on every level.
    for (UINT level = 0; level < levels; level++) {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        if (FAILED(empty->texture->GetLevelDesc(level, &desc)) ||
            FAILED(empty->texture->LockRect(level, &locked, nullptr, 0)))
            continue;
        const UINT shift = levels - 1 - level;
        for (UINT y = 0; y < desc.Height; y++) {
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < desc.Width; x++)
                row[x] = (((x >> shift) ^ (y >> shift)) & 1) ? 0xFF000084u : 0xFFFF0000u;
        }
        empty->texture->UnlockRect(level);
    }
}

HRESULT TextureData::createCubeTexture(TextureData* record, UINT edge, UINT levels, DWORD usage,
                                       D3DFORMAT format, D3DPOOL pool)
{
    D3D::Device* device = D3D::getDevice();
    if (!record || !device->isReady())
        return 0;
    return device->d3dDevice->CreateCubeTexture(edge, levels, usage, format, pool, &record->cubeTexture,
                                                nullptr);
}

void TextureData::releaseAll()
{
    TRACE_HERE();
    Lock lock;
    SCList<TextureData>& list = getList();
    while (GlobalNode* node = list.getHead())
        destroy(node->element);
    TextureData* empty = getEmpty();
    D3D::releaseInterface(&empty->texture);
    delete empty->name;
    empty->name = nullptr;
}
