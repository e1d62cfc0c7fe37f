// The box a room is drawn in: four walls, floor and ceiling as six textured quads, the floor
// mirror, the projections of the room's lights on walls and floor, six collision slabs, and
// the room geometry that placing, grabbing, pins and the camera ask.
#pragma once

#include "rooms/Room.h"

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/DynArray.h"
#include "core/Material.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/Plane.h"
#include "core/Polygon3d.h"
#include "core/SCList.h"
#include "core/ViewFrustrum.h"
#include "render/Mirror.h"
#include "render/StateBlock.h"
#include "render/StructTexture.h"
#include "render/TextureProj.h"
#include "scene/CollisionBody.h"
#include "scene/PhysicsManager.h"

#include <stdint.h>

class FileInterface;

// Two numberings of the six faces. Box-face order (rays, frames, keepInside, slabs, raster):
// 0 +x, 1 -x, 2 +y, 3 -y, 4 floor (+z), 5 ceiling (-z). Surface order (textures, drawing,
// plane sets, projections): the same with 2 = -y and 3 = +y. -z points up.
class Room::Mesh : public TextureProj::Interface, public Mirror::Interface
{
public:
    // Flexible vertex format 338: position, normal, diffuse colour, one texture pair.
    static const DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // The room's skin: what keeps objects, frames and slabs off the visible surfaces.
    static constexpr float kSkin = 0.03f;

    struct Vertex
    {
        vec3d position;
        vec3d normal;
        Color diffuse;
        float u, v;

        Vertex() : u(0.0f), v(0.0f) {}
    };

    // What the mesh reads of a design: the six surface images (in-memory picture files, null
    // when absent) and repeat counts in surface order, the mode, the two tint colours and the
    // design file's format version.
    struct DesignSurfaces
    {
        FileInterface* images[6] = {};
        int32_t repeat[6] = {1, 1, 1, 1, 1, 1};
        int32_t mode = -1;
        Color colourA;
        Color colourB;
        int32_t formatVersion = 0;

        // Modes 0 to 7 and 10 recolour one image for all surfaces.
        bool usesPresetMode() const { return (mode >= 0 && mode <= 7) || mode == 10; }
    };

    struct Surface
    {
        StructTexture texture;
        int32_t repeat;
        matrix3d textureMatrix;

        Surface() : repeat(1) {}
        // The design's image of surface index (surface order) as this surface's texture:
        // A8R8G8B8 and recoloured in preset mode, DXT1 otherwise. No texture without an image
        // or when the image cannot be loaded.
        void load(int index, const DesignSurfaces& design);
        // n copies of the image across the surface (1: stretched once).
        void setRepeat(int n);
        // Each channel v becomes colourB v + colourA (1 - v), on every level.
        void recolour(const Color& colourA, const Color& colourB);
        // Stage addressing for the repeat count: clamp for 1, else wrap with two-component
        // texture transforms.
        void applySampler(DWORD stage) const;
    };

    // One attached projection and its clipped polygons on the walls and the floor.
    struct TexProjInfo
    {
        struct Poly : polygon3d
        {
            // The view of an omnidirectional light through this wall.
            matrix3d matrix;
            vec3d lightPosition;
            ViewFrustrum frustum;
            // Surface order 0..4; 7 until assigned.
            int32_t wall;
            polygon3d clip;
            DynArray<Vertex> vertices;

            Poly() : wall(7), vertices(16) {}
            // Cuts the projection's frustum with the wall and clips it to the wall's outline;
            // appends fan indices and points to the shared polygon of info.
            void build(TexProjInfo& info, const Mesh& mesh, float fade, bool orthographic);
        };

        TextureProj* projection;
        polygon3d shared;
        DynArray<uint16_t> indices;
        int32_t indexCount;
        Poly polys[5];

        explicit TexProjInfo(TextureProj* p);
        // Rebuilds the five wall polygons from the projection as it stands.
        void update(const Mesh& mesh);
    };

    explicit Mesh(Room* owner);
    ~Mesh() override;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Builds the box for the render view around centre; aspect 0 takes the view's own
    // width / height. Expects a fresh or released mesh.
    void create(D3D::Device::SwapChain* view, const vec3d& centre, float aspect);
    // A new width of 10 x aspect: box, slabs 0, 1, 4, 5, the vertices' x and colours, planes.
    void setAspect(float aspect);
    // Frees the state blocks, buffers, physics body, projection records, geometries, textures.
    void release();
    void recordStateBlock();
    void releaseStates();
    void applyDesign(const DesignSurfaces& design);
    // Surface index (surface order) loads the design's picture of that surface; no texture
    // when the design has none.
    void applySurfacePicture(int index, const DesignSurfaces& design);
    // Surfaces 0, 2, 3 and 5 share the left wall's texture.
    void shareWallTexture();

    // The box drawn without depth; with mirror on and a strength of at least 1 the floor
    // shows the reflection under its image at alpha (100 - strength) x 2.55.
    void render(D3D::Device::SwapChain* view, bool mirror, int strength);
    // The attached projections on the walls and the floor.
    void renderTexProjs(D3D::Device::SwapChain* view, const matrix3d& viewMatrix);

    void addTexProj(TextureProj* projection) override;
    void removeTexProj(TextureProj* projection) override;
    void drawMirrorSurface() override;
    void drawReflection(D3D::Device::SwapChain* view) override;

    // The wall the ray from inside reaches: 1 with the outputs that are not null, else 0.
    // Box-face order.
    int intersectRay(const vec3d& origin, const vec3d& direction, vec3d* point, vec3d* normal, vec3d* up,
                     int* face, float* distance) const;
    // A face's placement frame (box-face order): axis signs and origin as (u, v, normal), the
    // extent along u and v. Zero for an index outside 0..5.
    vec3d getWallAxes(int face) const;
    vec3d getWallOrigin(int face) const;
    vec2d getWallSize(int face) const;
    // Outward plane of a box face.
    plane3d getWallPlane(int face) const { return roomBox.getFacePlane(face); }
    // The room box shrunk by the skin on every side.
    bbox3d getInnerBox() const;
    // The box's centre moved so that the box lies inside the inner box; the ceiling never
    // pushes, and with skip set neither does the given face.
    vec3d keepInside(const bbox3d& box, int face, bool skip) const;
    static vec3d getRoomSize(float aspect) { return vec3d(10.0f * aspect, 10.0f, 10.0f); }

    const bbox3d& getBoundingBox() const { return roomBox; }
    const OrientedBox& getOrientedBox() const { return roomOrientedBox; }
    StructTexture& getSurfaceTexture(int index) { return surfaces[index].texture; }
    Surface& getSurface(int index) { return surfaces[index]; }
    const plane3d& getInwardPlane(int surface) const { return inwardPlanes[surface]; }
    const plane3d& getOutwardPlane(int surface) const { return outwardPlanes[surface]; }
    IDirect3DVertexBuffer9* getVertexBuffer() const { return vertexBuffer; }
    const ::EntityManager::CollisionBody& getCollisionBody() const { return collisionBody; }
    ::EntityManager::CollisionBody::Geometry* getSlab(int face) const { return slabs[face]; }
    const Mirror& getMirror() const { return mirror; }
    int projectionCount() const { return *projections.getCountRef(); }
    const SCList<TexProjInfo>& getTexProjList() const { return projections; }

    // Set while the mirrored scene is drawn; decorations read it while they draw.
    static int& reflecting;

private:
    static void applyStates(void* data);
    void bindBuffers();
    // The quad of a surface (surface order); nothing outside 0..5.
    void drawSurface(int surface);
    void drawSurfaces(const int* order, int count);
    void resetStage0();
    void setSlab(int face, const vec3d& centre, const vec3d& size);
    void updatePlanes();
    void drawLightProjection(TexProjInfo& info, const matrix3d& viewMatrix);

    Room* owner;
    StateBlock states;
    Surface surfaces[6];
    SCList<TexProjInfo> projections;
    plane3d inwardPlanes[6];
    plane3d outwardPlanes[6];
    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
    Material material;
    bbox3d roomBox;
    OrientedBox roomOrientedBox;
    ::EntityManager::CollisionBody collisionBody;
    ::EntityManager::CollisionBody::Geometry* slabs[6];
    ::EntityManager::PhysicsManager::AnimatedBody physicsBody;
    Mirror mirror;
    D3D::Device::SwapChain* view;
    vec3d centre;
};
