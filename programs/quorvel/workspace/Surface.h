// The room of the previous desktop: a box of floor, four walls and ceiling drawn behind every
// object, in one of eight materials or the user's pictures, with a reflective floor, four
// projected corner lights and a spotlight on the taken-in point, the collision slabs that keep
// thrown objects inside, and the room geometry the other parts ask of it.
//
// Two numberings. Faces (textures, mesh quads, slabs): 0 +x, 1 -x, 2 -y, 3 +y, 4 floor (+z),
// 5 ceiling (-z). Sides (planes of the inner box): 0 +x, 1 -x, 2 +y, 3 -y, 4 floor, 5 ceiling.
// z points down: the floor is the box's largest z.
#pragma once

#include "workspace/Workspace.h"

#include "core/BoundingBox.h"
#include "core/Camera.h"
#include "core/DynArray.h"
#include "core/Material.h"
#include "core/Matrix.h"
#include "core/Plane.h"
#include "core/Polygon3d.h"
#include "core/SCList.h"
#include "core/String.h"
#include "render/Mirror.h"
#include "render/StructTexture.h"
#include "render/TextureProj.h"
#include "render/TextureProjScene.h"
#include "scene/CollisionBody.h"
#include "scene/PhysicsManager.h"

#include <stdint.h>

class Workspace::Surface : public TextureProj::Interface, public Mirror::Interface
{
public:
    static const int faceCount = 6;
    // Vertex format 274: position, normal, one texture pair.
    static const DWORD vertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    // The side number of no side.
    static const int noSide = 7;
    // How deep the collision slabs reach behind the floor, the ceiling and the walls. A box
    // thrown hard moves most of a unit in one physics step: behind a slab as thin as the
    // walls (1) it could come out on the far side.
    static constexpr float slabThickness = 10.0f;

    struct Vertex
    {
        vec3d position;
        vec3d normal;
        float u, v;

        Vertex() : u(0.0f), v(0.0f) {}
    };

    // What the room asks of the objects in it: their places for a free spot, and a turn after
    // every rebuild to move pinned objects onto their planes and wake the bodies.
    class Objects
    {
    public:
        virtual ~Objects() {}
        virtual int objectCount() = 0;
        virtual vec3d objectPosition(int index) = 0;
        virtual bool isObjectPinned(int index) = 0;
        virtual void afterRoomRebuilt(Surface& surface) = 0;
    };

    // A projected light: its own projector, switched off or on, with an intensity.
    class Light : public TextureProj::InterfaceShader
    {
    public:
        explicit Light(Surface& owner);
        ~Light() override;
        Light(const Light&) = delete;
        Light& operator=(const Light&) = delete;

        // Projection of the field of view (aspect 1, near 1, far 100), pointed along direction
        // from position.
        void place(const vec3d& position, const vec3d& direction, float fieldOfView, float lightIntensity);
        // Blend source colour plus destination, linear filtering, the grey texture factor of the
        // intensity.
        void setProjectionStates() override;

        TextureProj projector;
        int off;
        float intensity;
        float fieldOfView;

    private:
        Surface& surface;
        // Given to the view's entities as one of their projections.
        bool inScene;
    };

    // A polygon record: its kind, the points and the fan indices over them.
    struct Poly
    {
        int kind;
        polygon3d polygon;
        DynArray<uint16_t> indices;
        int count;

        explicit Poly(int polyKind) : kind(polyKind), indices(32), count(0) {}
    };

    // One projection that names the room as a receiver, with the clipped parts of the walls
    // and the floor inside its frustum.
    struct Projection
    {
        TextureProj* projection;
        polygon3d clip;
        Poly parts;

        explicit Projection(TextureProj* p) : projection(p), parts(0) {}
        void update(const Surface& surface);
    };

    Surface();
    ~Surface() override;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Once the render view exists: physics materials, slabs, the mirror plane, the walls'
    // animated body, then rebuild.
    void create(D3D::Device::SwapChain* view);
    // The same without a view (physics may be null): the geometry and slabs for a target of
    // width by height; no device objects are made while there is no device.
    void createFor(EntityManager::PhysicsManager* physics, int width, int height);
    // The room's width, boxes, slabs 0 and 1, mesh, lights, objects and camera for the view's
    // current target.
    void rebuild();
    void rebuildFor(int width, int height);
    // Textures, buffers, lights, projection records and the collision geometries.
    void release();

    // ---- Look
    void setMaterial(int index, int force);
    int getMaterial() const { return material; }
    void setFaceFile(int face, const String& file);
    const String& getFaceFile(int face) const { return faces[clampFace(face)].file; }
    StructTexture& getFaceTexture(int face) { return faces[clampFace(face)].texture; }
    void setFaceTiling(int face, int count);
    int getFaceTiling(int face) const { return faces[clampFace(face)].tiling; }
    // Material 8 and no empty picture file.
    bool hasAllFaceFiles() const;
    // The user's pictures are read anew at the next material 8.
    void markFaceFilesChanged() { faceFilesChanged = 1; }
    void setReflection(int percent) { reflection = percent; }
    int getReflection() const { return reflection; }
    // Stores the setting and hands the shadow strength to the main view.
    void setShadow(int value);
    // The four corner lights at percent (0: off).
    void setCornerLighting(int percent, int force);
    // The taken-in spotlight on or off; nothing without lights.
    void setTakenInLight(int on);
    // The same for the insertion point's page: only the light's switched-off flag, and only
    // when the surface has that light.
    void setTakenInPointLight(int on);
    // The theme's pictures, tilings, material (forced), reflection and shadow.
    void applyTheme(const String* files, const int* tilings, int themeMaterial, int themeReflection, int shadowValue);

    // ---- Drawing
    void render(int withLights, int withProjections, int withMirror);
    void addTexProj(TextureProj* projection) override;
    void removeTexProj(TextureProj* projection) override;
    void drawMirrorSurface() override;
    void drawReflection(D3D::Device::SwapChain* view) override;

    // ---- Geometry
    // Outward plane of a side of the inner box.
    plane3d getFacePlane(int side) const;
    // The nearest side ahead of start along direction, met from inside; every output may be null.
    bool hitTest(const vec3d& start, const vec3d& direction, vec3d* hit, vec3d* normal, vec3d* up, int* side,
                 float* distance) const;
    // The box's position pushed back inside by the walls and the floor.
    vec3d keepInside(const bbox3d& box, int skipSide, int useSkip) const;
    // A grid point far from the objects, close to nearPoint and on screen; nearPoint when none qualifies.
    vec3d findFreeSpot(const vec3d& nearPoint, int onWalls, float weight, float minDistance, float margin) const;
    void focusFace(int side, int towardsPoint, const vec3d& point);
    int getFocusedFace() const { return focusedSide; }
    int getFocusTowardsPoint() const { return focusTowardsPoint; }
    // The camera placement (rows x, y, z axes and position) that just holds the focused side.
    const matrix3d& getFaceCamera() const;

    // Shadow strength of a light from direction (towards the light) and colour for a setting.
    static float shadowStrength(const vec3d& direction, float red, float green, float blue, int value);

    const bbox3d& getInnerBox() const { return innerBox; }
    const bbox3d& getOuterBox() const { return outerBox; }
    const vec3d& getSize() const { return size; }
    int getTargetWidth() const { return targetWidth; }
    int getTargetHeight() const { return targetHeight; }
    Light* getTakenInLight() const { return takenInLight; }
    const SCList<Light>& getLights() const { return lights; }
    const SCList<Projection>& getProjections() const { return projections; }
    EntityManager::CollisionBody::Geometry* getSlab(int face) const { return slabs[clampFace(face)]; }
    // The slabs' one static body.
    const EntityManager::CollisionBody& getCollisionBody() const { return collisionBody; }
    IDirect3DVertexBuffer9* getVertexBuffer() const { return vertexBuffer; }
    const Mirror& getMirror() const { return mirror; }
    // Texture loads since construction (the tests read it).
    int getLoadCount() const { return loads; }

    // Settings and places the surface reads: the taken-in point (room coordinates on the
    // floor), the camera the free spot projects with, the objects.
    vec3d takenInPoint;
    // The program's data folder, ending in a backslash: user pictures named without a drive.
    String dataFolder;
    const Camera* camera;
    Objects* objects;
    // The user camera, while one exists: a side focus switches its modes, a rebuild places the
    // scene camera at its matrix.
    QVCamera* userCamera;
    // The "Shadow", "RoomCornerLighting" and "TakenInPoint Illumination" values last given.
    int shadow;
    int cornerLighting;
    int takenInLightOn;
    int faceFilesChanged;
    // The shadow strength last handed on.
    float shadowStrengthValue;

private:
    struct Face
    {
        StructTexture texture;
        String file;
        int tiling;
        matrix3d transform;

        Face() : tiling(1) {}
    };

    static int clampFace(int face) { return face < 0 || face >= faceCount ? 0 : face; }
    void setSlab(int face, const vec3d& centre, const vec3d& slabSize);
    void createMesh();
    void createLights(const vec3d& half, const vec3d& direction, const vec3d& offset);
    void loadMaterial();
    void refreshAfterLook();
    void bindBuffers();
    void drawFace(int face);
    void lightPass(int withProjections);
    void drawProjections();
    void placeCamera();

    D3D::Device::SwapChain* view;
    // The lights' second receiver: the view's entities, so the light also falls on the objects.
    TextureProjSceneReceiver sceneReceiver;
    EntityManager::PhysicsManager* physics;
    vec3d size;
    vec3d centre;
    float thickness;
    float extent;
    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
    Material surfaceMaterial;
    bbox3d outerBox;
    bbox3d innerBox;
    Face faces[faceCount];
    StructTexture lightTexture;
    SCList<Light> lights;
    Light* takenInLight;
    SCList<Projection> projections;
    EntityManager::CollisionBody collisionBody;
    EntityManager::CollisionBody::Geometry* slabs[faceCount];
    EntityManager::PhysicsManager::AnimatedBody body;
    Mirror mirror;
    int material;
    int reflection;
    int focusedSide;
    int focusTowardsPoint;
    vec3d focusPoint;
    int targetWidth;
    int targetHeight;
    int loads;
};
