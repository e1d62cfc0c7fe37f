// Shared off-screen render targets and their read-back through system memory.
#include "render/RenderTexture.h"

#include "core/Color.h"
#include "core/CrashTrace.h"
#include "core/String.h"
#include "render/Device.h"

#include <new>
#include <string.h>

// Keeps off-screen render targets in owning lists and brings their pixels into other textures.
// acquire searches a list for a match, else links a new object and then creates its device
// resources, undoing the link through eraseNode when that fails. readBack works in two steps: the
// device copies targetSurface into lockSurface, then copyLockToTexture moves the rows into the
// destination and converts them where the formats differ. releaseDevice drops the default-pool
// resources, which Direct3D 9 wants gone before a device reset, and create can make them again.
TRACE_FILE(L"render/RenderTexture.cpp");

// Creates nothing on the device. The surfaces must start null, because create and
// createLockTexture pass them to releaseInterface before they fill them.
RenderTexture::RenderTexture(int newKey, int newWidth, int newHeight, D3DFORMAT newFormat, bool depth)
    : width(newWidth), height(newHeight), key(newKey), format(newFormat), withDepth(depth ? 1 : 0),
      targetSurface(nullptr), lockSurface(nullptr), depthSurface(nullptr)
{
}

RenderTexture::~RenderTexture()
{
    // Each surface is let go before the texture it belongs to.
    releaseDevice();
    D3D::releaseInterface(&lockSurface);
    lockTexture.release();
    target.release();
}

RenderTexture::List& RenderTexture::getList()
{
    // Never freed: destroyAll empties it before the device goes.
    static List* list = new List();
    return *list;
}

RenderTexture* RenderTexture::acquire(int key, int width, List* list, int height, D3DFORMAT format,
                                      bool withLock, bool withDepth)
{
    TRACE_HERE();
    if (!list)
        list = &getList();
    // A key of -1 skips the search, so each such call makes a new texture. A match may have no
    // lock texture even if withLock is set; readBack then makes a temporary one.
    if (key != -1) {
        for (List::Node* node = list->getHead(); node; node = node->next) {
            RenderTexture* found = node->element;
            if (found->width == width && found->height == height && found->format == format && found->key == key)
                return found;
        }
    }
    RenderTexture* made = new (std::nothrow) RenderTexture(key, width, height, format, withDepth);
    if (!made)
        return nullptr;
    List::Node* node = list->append(made);
    // Without a node the list does not own made, so it is deleted here; from here on, eraseNode
    // takes both away.
    if (!node) {
        delete made;
        return nullptr;
    }
    made->create();
    // Only the target decides over success: a depth surface that could not be made just leaves
    // depthSurface null.
    if (made->target.isEmpty())
        return eraseNode(node, list);
    if (withLock) {
        made->createLockTexture();
        if (made->lockTexture.isEmpty())
            return eraseNode(node, list);
    }
    return made;
}

void RenderTexture::create()
{
    TRACE_HERE();
    // A surface holds a reference on its texture, so the old one goes before target gets a new
    // texture.
    D3D::releaseInterface(&targetSurface);
    target.create(String(L"Render Texture"), width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT);
    if (target.isEmpty())
        return;
    target.getD3DTexture()->GetSurfaceLevel(0, &targetSurface);
    if (!withDepth)
        return;
    D3D::releaseInterface(&depthSurface);
    IDirect3DDevice9* device = D3D::Device::device;
    if (device && FAILED(device->CreateDepthStencilSurface(UINT(width), UINT(height), D3DFMT_D24S8,
                                                           D3DMULTISAMPLE_NONE, 0, FALSE, &depthSurface, nullptr)))
        depthSurface = nullptr;
}

void RenderTexture::createLockTexture()
{
    D3D::releaseInterface(&lockSurface);
    lockTexture.create(String(L"Render Lock Texture"), width, height, 1, 0, format, D3DPOOL_SYSTEMMEM);
    if (!lockTexture.isEmpty())
        lockTexture.getD3DTexture()->GetSurfaceLevel(0, &lockSurface);
}

void RenderTexture::releaseDevice()
{
    TRACE_HERE();
    D3D::releaseInterface(&targetSurface);
    D3D::releaseInterface(&depthSurface);
    if (!target.isEmpty())
        TextureData::destroy(target.getRecord());
}

void RenderTexture::readBack(StructTexture& destination)
{
    TRACE_HERE();
    // Remembers whether the lock texture is made just for this call; one that was there before is
    // kept for the next read-back.
    const bool temporary = lockTexture.isEmpty();
    if (temporary) {
        createLockTexture();
        if (lockTexture.isEmpty())
            return;
    }
    IDirect3DDevice9* device = D3D::Device::device;
    // GetRenderTargetData needs a system-memory surface of the target's size and format. Both
    // textures are created from the same width, height and format members, which therefore must
    // not change between the two.
    if (device && targetSurface && lockSurface &&
        SUCCEEDED(device->GetRenderTargetData(targetSurface, lockSurface)))
        copyLockToTexture(destination);
    if (temporary) {
        D3D::releaseInterface(&lockSurface);
        lockTexture.release();
    }
}

void RenderTexture::copyLockToTexture(StructTexture& destination)
{
    TRACE_HERE();
    IDirect3DTexture9* source = lockTexture.isEmpty() ? nullptr : lockTexture.getD3DTexture();
    IDirect3DTexture9* copy = destination.isEmpty() ? nullptr : destination.getD3DTexture();
    if (!source || !copy)
        return;
    D3DSURFACE_DESC sourceDesc = lockTexture.getLevelDesc(0);
    D3DSURFACE_DESC copyDesc = destination.getLevelDesc(0);
    if (int(copyDesc.Width) != width || int(copyDesc.Height) != height)
        return;
    const int sourceBytes = StructTexture::bytesPerTexel(sourceDesc.Format);
    const int copyBytes = StructTexture::bytesPerTexel(copyDesc.Format);
    const bool sameFormat = sourceDesc.Format == copyDesc.Format;
    // A texel is converted through a 32-bit value: wider formats copy only onto themselves.
    if (sourceBytes == 0 || copyBytes == 0 || (!sameFormat && (sourceBytes > 4 || copyBytes > 4)))
        return;
    D3DLOCKED_RECT sourceLock, copyLock;
    if (FAILED(source->LockRect(0, &sourceLock, nullptr, D3DLOCK_READONLY)))
        return;
    // The source is already locked here and has to be unlocked on this way out too.
    if (FAILED(copy->LockRect(0, &copyLock, nullptr, 0))) {
        source->UnlockRect(0);
        return;
    }
    for (int y = 0; y < height; y++) {
        const uint8_t* from = static_cast<const uint8_t*>(sourceLock.pBits) + ptrdiff_t(y) * sourceLock.Pitch;
        uint8_t* to = static_cast<uint8_t*>(copyLock.pBits) + ptrdiff_t(y) * copyLock.Pitch;
        if (sameFormat) {
            // Copies the texels alone, since the two pitches may differ and a row may end in
            // padding.
            memcpy(to, from, size_t(width) * size_t(sourceBytes));
            continue;
        }
        for (int x = 0; x < width; x++) {
            // Starts at 0 so that a narrower format leaves the upper bytes clear: the two bytes 34
            // 12 become 0x00001234. Going from two to four bytes a texel, x = 3 reads at byte 6
            // and writes at byte 12.
            uint32_t texel = 0;
            memcpy(&texel, from + x * sourceBytes, size_t(sourceBytes));
            uint32_t converted = convertPixel(texel, int(copyDesc.Format), 255, int(sourceDesc.Format));
            memcpy(to + x * copyBytes, &converted, size_t(copyBytes));
        }
    }
    copy->UnlockRect(0);
    source->UnlockRect(0);
}

RenderTexture* RenderTexture::remove(RenderTexture* renderTexture, List* list)
{
    if (!renderTexture)
        return nullptr;
    if (!list)
        list = &getList();
    // renderTexture is only compared with the elements, not dereferenced, until a node holding it
    // is found.
    for (List::Node* node = list->getHead(); node; node = node->next)
        if (node->element == renderTexture)
            return eraseNode(node, list);
    return nullptr;
}

RenderTexture* RenderTexture::eraseNode(List::Node* node, List* list)
{
    // A node of another list is left alone. The constant null result lets acquire and remove
    // return this call directly.
    if (node && node->list == list)
        node->remove(true);
    return nullptr;
}

void RenderTexture::destroyAll()
{
    TRACE_HERE();
    // Render textures in a caller's own list are not touched.
    getList().clear(true);
}
