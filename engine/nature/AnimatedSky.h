// The animated sky dome of a render view: patches of one vertex and index buffer under a tree of
// boxes, recoloured from the sun's direction by a fixed model of five colours, spread over frames
// in proportion to how fast the sun moves. A sky loader builds the tree, patches and buffers.
#pragma once

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/DynArray.h"
#include "core/Vector.h"

#include <d3d9.h>

#include <cstdint>

template<class T, int N>
class Mesh;

class AnimatedSky {
public:
    // Position and diffuse colour (FVF XYZ | DIFFUSE).
    struct Vertex {
        vec3d position;
        DWORD colour;
    };
    static constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    typedef Mesh<Vertex, kFvf> LeafMesh;

    // A range of the two buffers with one unit direction per vertex.
    struct Patch {
        uint32_t reserved;
        // vertexCount directions, owned (delete[]).
        vec3d* directions;
        // Next vertex to recolour.
        unsigned progress;
        // Frame counter after the patch was last coloured.
        int lastFrame;
        // Recolour the whole patch at the next pass.
        int restart;
        // Coloured in this frame.
        int done;
        unsigned firstVertex;
        unsigned vertexCount;
        unsigned firstIndex;
        unsigned indexCount;
    };

    // A node of the box tree; a node with a mesh is a leaf. Owns its children and mesh.
    struct Node {
        Node* left;
        Node* right;
        LeafMesh* mesh;
        bbox3d box;
        uint16_t patchIndex;
    };

    // Told the sun-light and horizon colours at each update; nothing in the program sets one.
    class LightReceiver {
    public:
        virtual ~LightReceiver() {}
        virtual void setSunLight(const ColorValue& colour) = 0;
        virtual void setHorizon(const ColorValue& colour) = 0;
    };

    // Preset colours of the model.
    enum { kDaySky, kSunsetGlow, kNightGlow, kHaze, kHalo, kColourCount };

    // Without a tree the dome is inactive.
    Node* root;
    // patchCount records, owned (delete[]).
    Patch* patches;
    DynArray<Patch*> visible;
    uint16_t patchCount;
    int frameCounter;
    int visibleCount;
    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
    // The view light's direction: unit vector towards the sun.
    const vec3d* sunDirection;
    vec3d lastSun;
    // Fraction of a full turn.
    float azimuth;
    // 1 at the zenith, 0 at the horizon, -1 at the nadir (the sun reads it).
    float sunElevation;
    // Fraction of a patch's vertices recoloured per frame.
    float rate;
    float brightness;
    float dusk;
    ColorValue colours[kColourCount];
    LightReceiver* lightReceiver;
    // Distance of the dome from the camera, set by its loader; 0 while there is none. The sun
    // fades its disc with it.
    float distance;

    // Inactive, last sun straight up, the preset colours.
    explicit AnimatedSky(const vec3d* lightDirection);
    // Releases the buffers, deletes the tree with its meshes and the patches.
    ~AnimatedSky();
    AnimatedSky(const AnimatedSky&) = delete;
    AnimatedSky& operator=(const AnimatedSky&) = delete;

    // Azimuth, elevation, brightness and dusk from the sun direction.
    void refreshElevation();
    // Sun angles, the light receiver, the recolour rate and the frame counter.
    void update();
    // Finds the visible patches, recolours them (one lock) and draws one list per patch.
    void render();

    // The model's colour of the unit direction d, channels 0 to 1, alpha 0.
    ColorValue colourOf(const vec3d& d) const;
    // Brightness of a sun at the elevation.
    static float brightnessFor(float elevation);

private:
    void collectVisible();
    // A leaf (a node with a mesh, or without children) adds its patch; an inner node its
    // children, left first. Nodes outside the current view's frustum are skipped.
    void visitNode(Node* node);
    void recolour();
};
