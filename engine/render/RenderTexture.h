// Off-screen render targets in the default pool, shared by key, width, height and format,
// with an optional depth surface and an optional system-memory copy for reading back.
// Main thread only.
#pragma once

#include "core/SCList.h"
#include "render/StructTexture.h"

#include <d3d9.h>

class RenderTexture
{
public:
    typedef SCList<RenderTexture> List;

    int width;
    int height;
    // Sharing key; -1 never matches.
    int key;
    D3DFORMAT format;
    // A depth-stencil surface is made with the target.
    int withDepth;
    // "Render Texture": 1 level, render-target usage, default pool.
    StructTexture target;
    // "Render Lock Texture": 1 level, system memory; empty unless asked for.
    StructTexture lockTexture;
    // Level 0 of target and of lockTexture.
    IDirect3DSurface9* targetSurface;
    IDirect3DSurface9* lockSurface;
    // D24S8 of the target's size; null without withDepth or when it could not be made.
    IDirect3DSurface9* depthSurface;

    // releaseDevice, then the lock surface and both textures.
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    // The first render texture of the list with equal key (not -1), width, height and format
    // (depth and lock are not compared), else a new one appended to the list. Null when the
    // target, or the lock texture asked for, cannot be made; the list is then as before.
    // A null list is the global list.
    static RenderTexture* acquire(int key, int width, List* list, int height, D3DFORMAT format,
                                  bool withLock, bool withDepth);
    // The global list of every render texture (owning).
    static List& getList();

    // The target handle, to bind or copy the render texture.
    StructTexture* getTexture() { return &target; }

    // Makes target, targetSurface and, with withDepth, depthSurface.
    void create();
    // Makes lockTexture and lockSurface.
    void createLockTexture();
    // Releases targetSurface and depthSurface and destroys the target's record (every handle
    // on it becomes empty). The lock texture stays.
    void releaseDevice();
    // The target's pixels into destination (of equal level-0 size), through the lock texture
    // (made for this call when there is none). Nothing when that cannot be made.
    void readBack(StructTexture& destination);
    // The lock texture's pixels into destination's level 0, converted when the formats differ.
    // Nothing unless the sizes are equal and both levels can be locked.
    void copyLockToTexture(StructTexture& destination);

    // Erases the node holding renderTexture (null does nothing, nor does one not in the list).
    // Returns null.
    static RenderTexture* remove(RenderTexture* renderTexture, List* list);
    // Unlinks the node, destroys its render texture and frees the node. Returns null.
    static RenderTexture* eraseNode(List::Node* node, List* list);
    // Destroys every render texture of the global list; the list becomes empty.
    static void destroyAll();

private:
    RenderTexture(int key, int width, int height, D3DFORMAT format, bool withDepth);
};
