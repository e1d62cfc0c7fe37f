// The shared record behind texture handles: the Direct3D texture, its sharing name, the
// handles attached to it, and the process-wide list of records with its one lock.
#pragma once

#include "core/RectList.h"
#include "core/SCList.h"

#include <d3d9.h>

class String;
class StructTexture;

class TextureData
{
public:
    typedef SCList<StructTexture>::Node HandleNode;
    typedef SCList<TextureData>::Node GlobalNode;

    // Holds the lock of the record list and of every record's handle list for its scope.
    // Recursive: a thread holding it may take it again.
    class Lock
    {
    public:
        Lock();
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    };

    // Every attached handle, in attach order; the list does not own the handles.
    SCList<StructTexture> handles;
    // The record's node in the global list; null for the empty record and for a record
    // that was never registered.
    GlobalNode* globalNode;
    // 2D texture; null for a cube texture.
    IDirect3DTexture9* texture;
    // Cube texture; null for a 2D texture.
    IDirect3DCubeTexture9* cubeTexture;
    // Sharing name; null until set.
    String* name;
    // Free areas of an atlas.
    RectList freeRects;
    // Set once bleeding into transparent texels has run.
    int bled;
    // While set, binding binds no texture (the record is being rendered into).
    int busy;

    TextureData();
    // Releases both textures, deletes the name, empties freeRects, frees the handle nodes.
    ~TextureData();
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;

    // The process-wide record of empty handles (the default texture once the device made it).
    static TextureData* getEmpty();
    // The process-wide list of records. Walk it only while holding a Lock.
    static SCList<TextureData>& getList();

    // Appends the handle at the tail of the handle list; null when out of memory.
    HandleNode* addHandle(StructTexture* handle);
    // Unlinks and frees the node; a registered record left without handles unlinks itself
    // from the global list and is destroyed.
    void removeHandle(HandleNode* node);
    // Appends the record at the tail of the global list; null when out of memory.
    static GlobalNode* registerGlobal(TextureData* record);

    // A new record, zero-initialised and registered; null when out of memory.
    static TextureData* createRegistered();
    // Empties every handle still attached (they show the empty record again), unlinks the
    // record from the global list and destroys it. Nothing for null or the empty record.
    static void destroy(TextureData* record);

    // The 32 x 32 checkerboard of the empty record ("default.bmp"); nothing unless the
    // device is ready or when it exists already.
    static void createDefaultTexture();
    // CreateCubeTexture into the record's cubeTexture when the device is ready; else 0 and
    // nothing is created.
    static HRESULT createCubeTexture(TextureData* record, UINT edge, UINT levels, DWORD usage,
                                     D3DFORMAT format, D3DPOOL pool);
    // Destroys every record of the global list (handles still attached become empty), then
    // releases the default texture and deletes its name. Called before the device goes.
    static void releaseAll();

    // True when the name is set and equal to the text (case-sensitive).
    bool hasName(const String& text) const;
};
