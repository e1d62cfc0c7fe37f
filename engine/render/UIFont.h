// The engine's font system: single characters drawn with GDI into a small DIB and copied, as
// they are first needed, into 256 x 256 glyph textures per face; the vertex and index buffers
// and state blocks through which text quads are drawn.
#pragma once

#include "core/Color.h"
#include "core/DynArray.h"
#include "core/String.h"
#include "render/StructTexture.h"
#include "render/UserInterface.h"

#include <d3d9.h>
#include <stdint.h>
#include <windows.h>

class UserInterface::UIFont
{
public:
    // Vertex of a screen-space text quad (XYZRHW, one texture coordinate pair).
    struct ScreenVertex
    {
        float x, y, z, rhw;
        float u, v;
    };
    // Vertex of a text quad in the scene (XYZ, one texture coordinate pair).
    struct SceneVertex
    {
        float x, y, z;
        float u, v;
    };
    // A dynamic vertex buffer and the batch being filled through it.
    struct Batch
    {
        IDirect3DVertexBuffer9* buffer;
        void* writePointer;
        int lockSize;
        int fillPosition;
        int capacity;
        int vertexCount;
        int triangleCount;
    };

    class Face;

    static constexpr int kBufferVertices = 1024;
    static constexpr int kQuadIndices = 256;

    // Capacities 1024, sizes 256 and 128, empty lists; no GDI or device objects yet.
    UIFont();
    // Releases whatever is left.
    ~UIFont();
    UIFont(const UIFont&) = delete;
    UIFont& operator=(const UIFont&) = delete;

    // The process-wide font system.
    static UIFont& getShared();

    // At device creation: the device objects, the memory DC and its 128 x 128 DIB, and the
    // quad index buffer once both vertex buffers exist.
    void init();
    // Both vertex buffers and both state blocks, as far as they are missing.
    void createDeviceObjects();
    // Device loss and reset of the shared font system: releases the vertex buffers and state
    // blocks / makes them again. Glyph textures and the index buffer are managed and survive.
    static void releaseDeviceObjects();
    static void restoreDeviceObjects();
    // Device objects, faces, DIB and DC.
    void shutdown();

    // A new face appended to the list; never null (a failed GDI font gives a face without
    // glyphs). fixedAdvance -1 takes 0.8 x size.
    Face* create(const String& name, int size, int weight, uint32_t flags, float fixedAdvance,
                 const vec2d& haloOffset, float haloExponent, const Color& backgroundColour);
    // Unlinks and deletes the face; nothing for a face that is not in the list.
    void release(Face* face);
    // Makes a font stored as a raw data resource available to CreateFontW. False when the
    // resource cannot be read or GDI refuses it.
    bool addFontResource(int resourceId);
    // The installed font family names, each once, in enumeration order; enumerated once.
    // getFontNameCount tells how many of the array's entries are filled.
    DynArray<String>& getFontNames();
    int getFontNameCount() const { return fontNameCount; }

    Batch& getScreenBatch() { return screenVertices; }
    Batch& getSceneBatch() { return sceneVertices; }
    IDirect3DIndexBuffer9* getQuadIndices() const { return quadIndices; }
    IDirect3DStateBlock9* getTextStates() const { return textStates; }
    IDirect3DStateBlock9* getTextStates2() const { return textStates2; }
    HDC getDC() const { return dc; }
    const uint32_t* getDibBits() const { return dibBits; }
    int faceCount() const { return *faces.getCountRef(); }

    Batch screenVertices;
    Batch sceneVertices;
    IDirect3DIndexBuffer9* quadIndices;
    IDirect3DStateBlock9* textStates;
    IDirect3DStateBlock9* textStates2;
    int glyphTextureSize;
    int rasterSize;
    HDC dc;
    HBITMAP dib;
    uint32_t* dibBits;
    SCList<Face> faces;
    DynArray<String> fontNames;
    int fontNameCount;

private:
    void releaseOwnDeviceObjects();
    void createQuadIndices();
    static int CALLBACK fontEnumProc(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD type, LPARAM data);
};

class UserInterface::UIFont::Face
{
public:
    enum Flags { flagBold = 1, flagItalic = 2, flagHalo = 4, flagFixed = 8 };
    static constexpr int kMaxLayers = 255;
    static constexpr uint8_t kNoLayer = 255;

    struct Map
    {
        uint8_t layer;
        uint16_t glyph;
        Map() : layer(kNoLayer), glyph(0) {}
    };

    class Layer
    {
    public:
        struct TexCoord
        {
            float uLeft, vTop, uRight, vBottom;
            float advance;
            float cellWidth;
            float fixedOffset;
            float fixedRest;
        };

        Layer() : coords(16), count(0), penX(0), penY(0) {}
        StructTexture texture;
        DynArray<TexCoord> coords;
        uint16_t count;
        int32_t penX;
        int32_t penY;
    };

    // The arguments of create.
    struct Arguments
    {
        String name;
        int weight;
        uint32_t flags;
        float fixedAdvance;
        vec2d haloOffset;
        float haloExponent;
        Color backgroundColour;
    };

    Face(UIFont* owner, int size, const Arguments& arguments);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // clear, then the GDI font, the metrics and the cell layout, and the glyphs of 32 to 126.
    void create(int size, const Arguments& arguments);
    // Draws the character's glyph into the current layer (a new one when full); nothing when
    // the character has a glyph already or the face has no layer.
    void addGlyph(wchar_t character);
    // Font, layers and map gone; empty name, no layer, flags 0.
    void clear();
    // The glyph of the character, added on first use; null when it has none. advance gets the
    // advance in whole pixels, layerIndex the glyph's layer.
    const Layer::TexCoord* lookup(wchar_t character, int* advance, int* layerIndex);
    // The glyph's coordinates without adding it; null when not drawn.
    const Layer::TexCoord* find(wchar_t character, int* layerIndex);
    Layer* getLayer(int index) const { return index >= 0 && index <= currentLayer ? layers[index] : nullptr; }
    int layerCount() const { return currentLayer + 1; }

    String name;
    uint32_t flags;
    HFONT font;
    Color backgroundColour;
    int32_t size;
    Layer* layers[kMaxLayers];
    int32_t currentLayer;
    DynArray<Map> map;
    int32_t halo;
    int32_t fixed;
    float haloExponent;
    int32_t haloX, haloY;
    int32_t glyphX, glyphY;
    int32_t extraWidth, extraHeight;
    int32_t textHeight;
    int32_t advance;
    int32_t cellHeight;
    int32_t cellWidth;
    float textHeightF;
    float cellHeightF;
    float fixedAdvance;

private:
    bool newLayer();
    void copyGlyph(Layer* layer);
    UIFont* owner;
};
