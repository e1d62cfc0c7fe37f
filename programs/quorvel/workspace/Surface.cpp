// The room: creation, rebuilding, slabs, mesh, materials, lights and drawing. The geometry
// services are in SurfaceGeometry.cpp, the projections on walls and floor in
// SurfaceProjections.cpp.
#include "workspace/Surface.h"

#include "workspace/QVCamera.h"

#include "core/Color.h"
#include "core/Resolution.h"
#include "nature/InsectSystem.h"
#include "render/CoreDeviceBindings.h"
#include "render/SwapChain.h"
#include "render/UserInterface.h"
#include "scene/EntityManager.h"
#include "scene/Mesh.h"
#include "scene/Shadow.h"
#include "scene/SpriteManager.h"

#include <math.h>

// Builds the box-shaped room and draws it as the backdrop of the scene. createFor prepares the
// collision slabs, the mirror plane and the physics body, then rebuildFor derives what depends on
// the target's shape: boxes, side slabs, mesh, lights and camera. Light settings stay in members,
// so the lights made anew by each rebuild get them again. For a frame, render paints the faces
// with depth off, blends the floor over the mirrored scene and can go on to an additive light
// pass. Without a device, boxes and slabs are still kept up and render returns at once.
static_assert(sizeof(Workspace::Surface::Vertex) == 32, "room vertices are 32 bytes (format 274)");

namespace {

// Per face: the quad's first vertex and first index (quads: floor, face 1, face 0, face 3,
// face 2, ceiling).
const int firstVertex[6] = {8, 4, 16, 12, 0, 20};
// Quad q starts at vertex 4q and index 6q. Face 2 is quad 4, hence 16 and 24. Both tables must
// follow the order of the quads in createMesh, or faces swap their textures.
const int firstIndex[6] = {12, 6, 24, 18, 0, 30};

struct MaterialSource
{
    const wchar_t* name;
    const wchar_t* type;
    uint16_t resource;
};

// Indexed directly by the material number, so the position of an entry is its meaning to
// setMaterial. Number 8 has no entry: it stands for the user's pictures.
const MaterialSource materialSources[8] = {
    {L"Blue Silence", L"pcx", 110}, {L"Brushed Metal", L"bmp", 125}, {L"Yellow Sound", L"pcx", 140},
    {L"Green Haze", L"pcx", 137},   {L"Ozean", L"pcx", 111},         {L"Forest", L"bmp", 112},
    {L"Wood", L"dds", 354},         {L"Brown Leather", L"dds", 348},
};

const uint16_t lightResource = 102;

// True for "C:\a.bmp", false for "a.bmp" and "C:a.bmp". The tests run left to right and stop at
// the first failure, so an empty or one-letter text is not read past its terminator.
bool isDriveRooted(const String& file)
{
    const wchar_t* text = file.getText();
    return ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')) && text[1] == L':' &&
           text[2] == L'\\';
}

IDirect3DDevice9* device()
{
    return D3D::Device::device;
}

} // namespace

// ---- Light

Workspace::Surface::Light::Light(Surface& owner)
    : projector(this, TextureProj::kindSpot), off(0), intensity(0.0f), fieldOfView(0.0f), surface(owner),
      inScene(false)
{
}

// The receivers hold pointers to this projector, so it has to leave their lists before it is
// destroyed.
Workspace::Surface::Light::~Light()
{
    projector.detachFromReceivers();
}

// Can be called again on a light already in use, as lightPass does for the taken-in light. The
// matrices are computed afresh each time, while the texture, the state blocks and the entry in the
// scene are set up only if still missing. The given intensity replaces the current one; the off
// flag is left alone.
void Workspace::Surface::Light::place(const vec3d& position, const vec3d& direction, float fov, float lightIntensity)
{
    fieldOfView = fov;
    intensity = lightIntensity;
    projector.projection.setPerspective(fov, 1.0f, 1.0f, 100.0f);
    if (projector.texture.isEmpty() && !surface.lightTexture.isEmpty())
        projector.texture.assign(surface.lightTexture);
    // The frame is built from a unit vector, so callers may pass a direction of any length except
    // zero.
    vec3d d = direction;
    d.normalize();
    projector.local.setFrameFromDirection(d);
    projector.local.m41 = position.x;
    projector.local.m42 = position.y;
    projector.local.m43 = position.z;
    // The view matrix is the inverse of the placement just written, and the frustum is updated
    // after both view and projection are set. Keep this order when changing a step.
    projector.view.setRigidInverse(projector.local);
    projector.updateFrustum();
    matrix3d identity;
    projector.updateMatrixFrom(projector.local, identity);
    projector.changed = 2;
    if (device() && !projector.projectionStates)
        projector.createStateBlocks();
    // Registration goes both ways, projector to receiver and receiver to projector. inScene keeps
    // a repeated place from adding the same light twice.
    if (surface.view && !inScene) {
        projector.addReceiver(&surface.sceneReceiver);
        surface.sceneReceiver.addTexProj(&projector);
        inScene = true;
    }
}

// Needs a device; there is no check here. With these blend factors the source is multiplied by
// itself before it is added, which is why lightPass puts the square root of the intensity in the
// member while it draws.
void Workspace::Surface::Light::setProjectionStates()
{
    IDirect3DDevice9* d = device();
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    // Intensities from 0 to 1 map to one grey byte, repeated in red, green and blue: 0.65 gives
    // 165, or A5 in hexadecimal.
    const DWORD grey = DWORD(intensity * 255.0f) & 0xFF;
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | grey << 16 | grey << 8 | grey);
}

// ---- Creation and shape

Workspace::Surface::Surface()
    : camera(nullptr), objects(nullptr), userCamera(nullptr), shadow(1), cornerLighting(100), takenInLightOn(1),
      faceFilesChanged(0), shadowStrengthValue(0.0f), view(nullptr), sceneReceiver(nullptr), physics(nullptr),
      size(10.0f, 10.0f, 10.0f), centre(0.0f, 0.0f, 3.1f),
      thickness(1.0f), extent(100.0f), vertexBuffer(nullptr), indexBuffer(nullptr), takenInLight(nullptr), slabs(),
      body{nullptr, nullptr}, mirror(this), material(0), reflection(0), focusedSide(noSide), focusTowardsPoint(0),
      targetWidth(0), targetHeight(0), loads(0)
{
    // The middle of the floor until someone moves it: z is 3.1 + 5 = 8.1, since z grows downwards.
    takenInPoint = vec3d(0.0f, 0.0f, centre.z + size.z * 0.5f);
}

Workspace::Surface::~Surface()
{
    release();
}

// Takes the size from the back buffer when both its dimensions are set, otherwise from the current
// target. Without a view both end up zero, and rebuildFor then makes the room 10 wide.
void Workspace::Surface::create(D3D::Device::SwapChain* renderView)
{
    view = renderView;
    sceneReceiver.view = view;
    if (view)
        camera = &view->camera;
    EntityManager::PhysicsManager* manager = view && view->entities ? view->entities->physics : nullptr;
    const D3DPRESENT_PARAMETERS& parameters = view ? view->presentParameters() : D3DPRESENT_PARAMETERS();
    int width = view ? view->currentTarget().width : 0;
    int height = view ? view->currentTarget().height : 0;
    if (view && parameters.BackBufferWidth && parameters.BackBufferHeight) {
        width = int(parameters.BackBufferWidth);
        height = int(parameters.BackBufferHeight);
    }
    createFor(manager, width, height);
}

void Workspace::Surface::createFor(EntityManager::PhysicsManager* manager, int width, int height)
{
    physics = manager;
    if (physics) {
        physics->setMaterial(0, 1.0f, 1.0f);
        physics->setMaterial(1, 0.45f, 0.05f);
        physics->setMaterial(2, 0.5f, 0.83f);
    }
    collisionBody.clear();
    // The pointers refer to geometries inside collisionBody, so each clear of the body must be
    // followed by filling or nulling this array, as here and in release.
    for (int face = 0; face < faceCount; ++face)
        slabs[face] = collisionBody.addGeometry(nullptr, nullptr)->element;
    const float t = slabThickness;
    const float e = extent;
    // Each slab's centre lies half a thickness beyond its face, so its inner side coincides with
    // the room's face: the floor slab runs from z 8.1 to 18.1. The additions of 2t make
    // neighbouring slabs overlap at the edges, leaving no gap at the corners. Slabs 0 and 1 depend
    // on the width and are sized in rebuildFor.
    setSlab(4, vec3d(0.0f, 0.0f, size.z * 0.5f + t * 0.5f), vec3d(e, size.y + 2.0f * t, t));
    setSlab(5, vec3d(0.0f, 0.0f, -(size.z * 0.5f + t * 0.5f)), vec3d(e, size.y + 2.0f * t, t));
    setSlab(2, vec3d(0.0f, -size.y * 0.5f - t * 0.5f, 0.0f), vec3d(e, t, size.z + 2.0f * t));
    setSlab(3, vec3d(0.0f, size.y * 0.5f + t * 0.5f, 0.0f), vec3d(e + 2.0f * t, t, size.z + 2.0f * t));

    // The plane faces up, towards negative z. It is set only here because a rebuild changes
    // neither the centre nor the room's size in z.
    plane3d floorPlane;
    floorPlane.set(vec3d(0.0f, 0.0f, -1.0f), vec3d(centre.x, centre.y, centre.z + size.z * 0.5f));
    mirror.setPlane(floorPlane);

    // A body that already exists is kept, so calling this again does not create a second one.
    if (physics && !body.body)
        body = physics->createAnimatedBody(&collisionBody);
    rebuildFor(width, height);
    // Comes after rebuildFor, because only then do slabs 0 and 1 have their boxes and can count in
    // the bounds.
    if (body.body) {
        body.body->updateBoundingInfo();
        body.body->setActive(true);
    }
}

// The offset is relative to the room's centre. Before createFor and after release the slabs are
// null, and the call then does nothing, so a rebuild is possible at those times too.
void Workspace::Surface::setSlab(int face, const vec3d& offset, const vec3d& slabSize)
{
    if (!slabs[face])
        return;
    vec3d at;
    vec3d::plus(at, centre, offset);
    slabs[face]->setBox(at, vec3d(0.0f, 0.0f, 0.0f), slabSize);
}

// Without a view the last size given is used again, so the room keeps its shape.
void Workspace::Surface::rebuild()
{
    if (!view) {
        rebuildFor(targetWidth, targetHeight);
        return;
    }
    const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
    if (parameters.BackBufferWidth && parameters.BackBufferHeight)
        rebuildFor(int(parameters.BackBufferWidth), int(parameters.BackBufferHeight));
    else
        rebuildFor(view->currentTarget().width, view->currentTarget().height);
}

// Only x follows the target; y and z stay at 10. A target of 1600 by 900 gives a width of 17.78,
// and a height of zero counts as a square target.
void Workspace::Surface::rebuildFor(int width, int height)
{
    targetWidth = width;
    targetHeight = height;
    size.x = 10.0f * (height > 0 ? float(width) / float(height) : 1.0f);

    vec3d half(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
    vec3d::minus(innerBox.min, centre, half);
    vec3d::plus(innerBox.max, centre, half);
    innerBox.center = centre;
    // Half the wall thickness is added on each side, so the outer box is one whole thickness
    // larger along each axis.
    vec3d outerHalf(half.x + thickness * 0.5f, half.y + thickness * 0.5f, half.z + thickness * 0.5f);
    vec3d::minus(outerBox.min, centre, outerHalf);
    vec3d::plus(outerBox.max, centre, outerHalf);
    outerBox.center = centre;

    const float t = slabThickness;
    const float e = extent;
    // The side slabs are centred 50 from the room's centre and are 100 minus the width across.
    // With a width of 16 slab 0 covers x from 8 to 92, so its inner side meets the wall whatever
    // the width.
    setSlab(1, vec3d(-e * 0.5f, 0.0f, 0.0f), vec3d(e - size.x, size.y + 2.0f * t, size.z + 2.0f * t));
    setSlab(0, vec3d(e * 0.5f, 0.0f, 0.0f), vec3d(e - size.x, size.y + 2.0f * t, size.z + 2.0f * t));
    if (slabs[0]) {
        collisionBody.applyGeometries();
        collisionBody.updateMass();
    }

    createMesh();
    // The negative offset puts the corner lights 3 units outside the walls; the direction leads
    // inwards and down.
    createLights(half, vec3d(0.3f, 0.3f, 0.7f), vec3d(-3.0f, -3.0f, -1.0f));
    if (objects)
        objects->afterRoomRebuilt(*this);
    // Last, because the camera reads the new inner box and target size.
    placeCamera();
}

// The old buffers go first, since their vertices hold the previous width. The buffers are in the
// managed pool, so Direct3D restores them itself after a device reset.
void Workspace::Surface::createMesh()
{
    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
    if (!device())
        return;
    ::Mesh<Vertex, vertexFormat> mesh(String(L"Room"));
    struct Quad
    {
        vec3d offset, normal, up;
        float width, height;
    };
    const vec3d& s = size;
    // The order fixes the numbers in firstVertex and firstIndex, and lightPass relies on the four
    // walls lying next to each other between the floor and the ceiling. Normals point into the
    // room.
    const Quad quads[6] = {
        {vec3d(0.0f, 0.0f, s.z * 0.5f), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f), s.x, s.y},
        {vec3d(-s.x * 0.5f, 0.0f, 0.0f), vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), s.y, s.z},
        {vec3d(s.x * 0.5f, 0.0f, 0.0f), vec3d(-1.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), s.y, s.z},
        {vec3d(0.0f, s.y * 0.5f, 0.0f), vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), s.x, s.z},
        {vec3d(0.0f, -s.y * 0.5f, 0.0f), vec3d(0.0f, 1.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), s.x, s.z},
        {vec3d(0.0f, 0.0f, -s.z * 0.5f), vec3d(0.0f, 0.0f, 1.0f), vec3d(0.0f, 1.0f, 0.0f), s.x, s.y},
    };
    for (const Quad& q : quads) {
        vec3d at;
        vec3d::plus(at, centre, q.offset);
        mesh.addFrame(at, q.normal, q.up, vec2d(q.width, q.height));
    }
    vertexBuffer = mesh.createVertexBuffer(D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    indexBuffer = mesh.createIndexBuffer(D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    surfaceMaterial = Material();
    surfaceMaterial.diffuse = ColorValue::ColorValueARGB(1.0f, 0.15f, 0.15f, 0.15f);
    surfaceMaterial.ambient = ColorValue::ColorValueARGB(1.0f, 1.14f, 1.14f, 1.14f);
}

// Makes all the lights anew. h is half the room's size and o the offset from the first corner; the
// other three places and directions are mirrored from that corner in x, y or both. With h.x = 8
// and o.x = -3 the lights stand at x -11 and 11.
void Workspace::Surface::createLights(const vec3d& h, const vec3d& direction, const vec3d& o)
{
    // Loaded once and kept over rebuilds. The tint multiplies the stored pixels, so repeating it
    // on the same texture would darken it further each time.
    if (lightTexture.isEmpty() && device()) {
        lightTexture.loadImage(String(L"Light"), String(L"bmp"), lightResource, nullptr, 1, true, D3DFMT_A8R8G8B8,
                               D3DPOOL_MANAGED);
        if (!lightTexture.isEmpty())
            lightTexture.multiply(ColorValue::ColorValueARGB(1.0f, 0.54f, 0.52f, 0.53f));
    }
    vec3d d = direction;
    d.normalize();
    lights.clear(true);
    // takenInLight points at an element of the list, so it must not outlast the clearing.
    takenInLight = nullptr;
    const vec3d places[4] = {vec3d(o.x - h.x, o.y - h.y, o.z), vec3d(o.x - h.x, h.y - o.y, o.z),
                             vec3d(h.x - o.x, h.y - o.y, o.z), vec3d(h.x - o.x, o.y - h.y, o.z)};
    const vec3d directions[4] = {vec3d(d.x, d.y, d.z), vec3d(d.x, -d.y, d.z), vec3d(-d.x, -d.y, d.z),
                                 vec3d(-d.x, d.y, d.z)};
    // A light that cannot be allocated is left out and the room goes on with the others.
    for (int i = 0; i < 4; ++i) {
        Light* light = new (std::nothrow) Light(*this);
        if (!light)
            continue;
        light->place(places[i], directions[i], 69.0f, 0.65f);
        lights.append(light);
    }
    takenInLight = new (std::nothrow) Light(*this);
    if (takenInLight) {
        takenInLight->place(takenInPoint, vec3d(0.0f, 0.0f, 1.0f), 38.0f, 0.8f);
        lights.append(takenInLight);
    }
    // New lights start switched on with the intensities passed to place. These two calls put the
    // stored settings back; for the corner lights the stored percentage replaces 0.65.
    setTakenInLight(takenInLightOn);
    setCornerLighting(cornerLighting, 0);
}

// Can run twice, as it does when the destructor follows an explicit call. Settings, picture names
// and tilings are kept. The lights go while sceneReceiver still names the view.
void Workspace::Surface::release()
{
    for (Face& face : faces)
        face.texture.release();
    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
    lights.clear(true);
    takenInLight = nullptr;
    // The lights have left the entities; a later create names the view again.
    sceneReceiver.view = nullptr;
    lightTexture.release();
    projections.clear(true);
    // The body was created from collisionBody, so it is released before the geometries are
    // cleared.
    if (body.manager)
        body.manager->releaseAnimatedBody(body);
    body = {nullptr, nullptr};
    collisionBody.clear();
    for (int i = 0; i < faceCount; ++i)
        slabs[i] = nullptr;
}

void Workspace::Surface::placeCamera()
{
    if (userCamera) {
        userCamera->applyDirect();
        return;
    }
    // Before the user camera exists: above the wall nearest the user, looking at the middle of
    // the floor.
    if (!view)
        return;
    Camera& c = view->camera;
    // The start view stands at (0, -4.5, 3.1) and looks at (0, 0, 8.1), so the direction before
    // normalizing is (0, 4.5, 5).
    const vec3d floorMiddle(centre.x, centre.y, innerBox.max.z);
    c.position = vec3d(centre.x, innerBox.min.y + 0.5f, innerBox.min.z + 5.0f);
    vec3d direction;
    vec3d::minus(direction, floorMiddle, c.position);
    direction.normalize();
    c.fieldOfView = 60.0f;
    c.nearPlane = 0.5f;
    c.viewDistance = 50.0f;
    // Must stay the square of viewDistance: 50 times 50.
    c.viewDistanceSquared = 2500.0f;
    // Up is negative z, because z points down.
    c.setOrientation(&direction, vec3d(0.0f, 0.0f, -1.0f));
    c.update();
    if (targetWidth > 0 && targetHeight > 0)
        c.updateProjection(Resolution(targetWidth, targetHeight));
}

// ---- Look

void Workspace::Surface::setFaceFile(int face, const String& file)
{
    if (face >= 0 && face < faceCount)
        faces[face].file = file;
}

// Scales both texture coordinates by the count: with 3, a coordinate of 1 becomes 3 and the
// picture repeats three times each way. Starting from a fresh matrix keeps earlier counts from
// adding up.
void Workspace::Surface::setFaceTiling(int face, int count)
{
    if (face < 0 || face >= faceCount)
        return;
    faces[face].tiling = count;
    faces[face].transform = matrix3d();
    faces[face].transform.m11 = float(count);
    faces[face].transform.m22 = float(count);
}

bool Workspace::Surface::hasAllFaceFiles() const
{
    if (material != 8)
        return false;
    for (const Face& face : faces)
        if (face.file.isEmpty())
            return false;
    return true;
}

// Numbers outside 0 to 8 are ignored. The same number is skipped unless forced, and since material
// starts at 0 with nothing loaded, the first choice of 0 needs force to load its texture. Force is
// also what reloads material 8 after its file names change.
void Workspace::Surface::setMaterial(int index, int force)
{
    if (index < 0 || index > 8)
        return;
    if (index == material && !force)
        return;
    material = index;
    loadMaterial();
    refreshAfterLook();
}

// Without a device nothing is loaded, though setMaterial has already stored the number; a forced
// setMaterial is then needed once the device exists.
void Workspace::Surface::loadMaterial()
{
    if (!device())
        return;
    if (material < 8) {
        const MaterialSource& source = materialSources[material];
        StructTexture texture;
        if (source.resource == 354 || source.resource == 348)
            texture.loadResource(String(source.name), String(source.type), source.resource, -1, -1, nullptr, 0,
                                 D3DFMT_DXT1, D3DPOOL_MANAGED, -1, false);
        else
            texture.loadImage(String(source.name), String(source.type), source.resource, nullptr, 0, true,
                              D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        ++loads;
        // One texture is loaded and shared by all six faces, so it counts as a single load. If
        // loading failed, the faces stay empty and drawFace draws them untextured.
        for (Face& face : faces) {
            face.texture.release();
            if (!texture.isEmpty())
                face.texture.assign(texture);
        }
        return;
    }
    // With the flag set all six old textures are let go before the first file is read. Otherwise
    // each old texture is held until its own replacement has been read.
    if (faceFilesChanged) {
        for (Face& face : faces)
            face.texture.release();
        faceFilesChanged = 0;
    }
    for (Face& face : faces) {
        if (face.file.isEmpty()) {
            face.texture.release();
            continue;
        }
        String path = face.file;
        // Names without a drive are joined directly to the data folder, which is why that must end
        // in a backslash.
        if (!isDriveRooted(face.file))
            path = dataFolder.concatString(face.file);
        StructTexture texture;
        texture.load(path, nullptr, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, -1, false);
        ++loads;
        face.texture.release();
        if (!texture.isEmpty())
            face.texture.assign(texture);
    }
}

void Workspace::Surface::refreshAfterLook()
{
    // The room has no environment maps of its own to refresh yet; the callers that change the
    // look (theme, settings pages) ask the main window for the new frame.
}

// files and tilings must each hold six entries, in face order. They are stored before the
// material, because the forced setMaterial reads the files at once.
void Workspace::Surface::applyTheme(const String* files, const int* tilings, int themeMaterial, int themeReflection,
                                    int shadowValue)
{
    for (int face = 0; face < faceCount; ++face) {
        setFaceFile(face, files[face]);
        setFaceTiling(face, tilings[face]);
    }
    setMaterial(themeMaterial, 1);
    setReflection(themeReflection);
    setShadow(shadowValue);
}

// Without a view only the setting is stored; the strength is computed from the view's light.
void Workspace::Surface::setShadow(int value)
{
    shadow = value;
    if (!view)
        return;
    const DirectionalLight& light = view->light;
    shadowStrengthValue = shadowStrength(light.direction, light.diffuse[0], light.diffuse[1], light.diffuse[2], value);
    if (view->entities)
        if (EntityManager::ShadowManager* shadows = view->entities->getShadowManager())
            shadows->setStrength(shadowStrengthValue);
}

// Strength grows with the light's height and its brightness, weighted 0.3, 0.59 and 0.11. A z of
// -0.2 gives (0.2 - 0.001) * 3 = 0.597, and from about -0.334 on the height counts fully. White
// light with value 1 keeps that 0.597, value 2 is clamped to 1, and value 0 gives none.
float Workspace::Surface::shadowStrength(const vec3d& direction, float red, float green, float blue, int value)
{
    auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
    const float height = clamp01((-direction.z - 0.001f) * 3.0f);
    return clamp01(height * (0.3f * red + 0.59f * green + 0.11f * blue) * float(value));
}

// Stores the percentage first, so lights made by a later rebuild get it too. The taken-in light
// shares the list but has its own switch and is passed over.
void Workspace::Surface::setCornerLighting(int percent, int)
{
    cornerLighting = percent;
    for (auto* node = lights.getHead(); node; node = node->next) {
        Light* light = node->element;
        if (!light || light == takenInLight)
            continue;
        light->intensity = float(percent) * 0.01f;
        light->off = percent == 0;
        light->projector.disabled = light->off;
        light->projector.changed = 2;
    }
}

void Workspace::Surface::setTakenInLight(int on)
{
    takenInLightOn = on;
    if (!takenInLight)
        return;
    takenInLight->off = on ? 0 : 1;
    takenInLight->projector.disabled = takenInLight->off;
}

// Unlike setTakenInLight this leaves takenInLightOn as it was, so the next rebuild brings the
// stored setting back.
void Workspace::Surface::setTakenInPointLight(int on)
{
    if (!takenInLight)
        return;
    takenInLight->off = on == 0;
    takenInLight->projector.disabled = takenInLight->off;
}

// ---- Drawing

void Workspace::Surface::bindBuffers()
{
    IDirect3DDevice9* d = device();
    d->SetFVF(vertexFormat);
    d->SetStreamSource(0, vertexBuffer, 0, sizeof(Vertex));
    d->SetIndices(indexBuffer);
}

// Expects bindBuffers to have been called and face to be 0 to 5. It leaves its address mode and
// texture set, so callers reset what later drawing must not inherit.
void Workspace::Surface::drawFace(int face)
{
    IDirect3DDevice9* d = device();
    const Face& f = faces[face];
    // A picture shown once is clamped, so filtering at its border does not blend in the opposite
    // edge; repeated pictures need wrapping.
    const DWORD address = f.tiling == 1 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
    if (f.texture.isEmpty())
        d->SetTexture(0, nullptr);
    else
        f.texture.bind(0);
    D3D::setTransform(f.transform, D3DTS_TEXTURE0);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, firstVertex[face], 4, firstIndex[face], 2);
}

// withProjections counts only together with withLights, because the projections are drawn from
// lightPass.
void Workspace::Surface::render(int withLights, int withProjections, int withMirror)
{
    IDirect3DDevice9* d = device();
    if (!d || !vertexBuffer || !indexBuffer)
        return;
    matrix3d identity;
    D3D::setTransform(identity, D3DTS_WORLD);
    // Depth is neither tested nor written, so whatever is drawn later with depth on is not hidden
    // by the room.
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // drawFace sets each face's matrix in any case, but stage 0 applies it only with this flag.
    // The tilings therefore do not scale materials 0 to 7.
    if (material == 8)
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    bindBuffers();
    D3D::setOnDevice(surfaceMaterial);
    // The floor, face 4, is left out: it has to come after the mirrored scene it is blended over.
    static const int aboveFloor[5] = {0, 1, 2, 3, 5};
    for (int face : aboveFloor)
        drawFace(face);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);

    if (withMirror && reflection > 0 && view) {
        mirror.render(view);
        // Drawing the mirror goes through other drawing code, so transform, depth states, buffers
        // and material are set again before the floor.
        D3D::setTransform(identity, D3DTS_WORLD);
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        bindBuffers();
        D3D::setOnDevice(surfaceMaterial);
        const int percent = reflection > 100 ? 100 : reflection;
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        // The floor's opacity is what the reflection leaves over. A reflection of 30 gives 70 *
        // 2.55, cut to alpha 178, so about 70 percent floor over 30 percent mirror image; at 100
        // the floor is fully transparent.
        d->SetRenderState(D3DRS_TEXTUREFACTOR, DWORD(int((100 - percent) * 2.55f)) << 24 | 0x00FFFFFFu);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        drawFace(4);
        // Alpha comes from the texture again, so later draws do not take it from the texture
        // factor.
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    } else {
        drawFace(4);
    }
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);

    if (withLights)
        lightPass(withProjections);
}

// Adds each light that is on to the faces already painted. render has checked device and buffers
// before calling this.
void Workspace::Surface::lightPass(int withProjections)
{
    IDirect3DDevice9* d = device();
    // Placed anew in each pass, so a change to takenInPoint shows without any other call. Three
    // units less in z is above the floor: for a point at 8.1 the light stands at 5.1.
    if (takenInLight)
        takenInLight->place(vec3d(takenInPoint.x, takenInPoint.y, takenInPoint.z - 3.0f), vec3d(0.0f, 0.0f, 1.0f),
                            38.0f, 0.8f);
    matrix3d identity;
    D3D::setTransform(identity, D3DTS_WORLD);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    bindBuffers();
    // The capture saves the device states that the shared projector states overwrite; applying it
    // after the loop puts them back.
    if (TextureProj::sharedCapture && TextureProj::sharedApply) {
        TextureProj::sharedCapture->Capture();
        TextureProj::sharedApply->Apply();
    }
    for (auto* node = lights.getHead(); node; node = node->next) {
        Light* light = node->element;
        if (!light || light->off)
            continue;
        const float kept = light->intensity;
        // The blend squares the source, so the root makes the grey factor come out linear: 0.64
        // becomes 0.8, and 0.8 squared is 0.64 again. The kept value must be restored below, or
        // the intensity would creep towards 1 with each frame.
        light->intensity = sqrtf(kept);
        light->projector.updateMatrix(identity);
        light->projector.apply();
        const DWORD grey = DWORD(light->intensity * 255.0f) & 0xFF;
        d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | grey << 16 | grey << 8 | grey);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        d->SetFVF(vertexFormat);
        // Eight triangles from index 6 are the four walls in one call, using vertices below 20.
        // The floor follows separately, and the ceiling gets no light.
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 20, 6, 8);
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, firstVertex[4], 4, firstIndex[4], 2);
        light->projector.restoreStates();
        light->intensity = kept;
    }
    if (TextureProj::sharedCapture)
        TextureProj::sharedCapture->Apply();
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    if (withProjections)
        drawProjections();
    d->SetTexture(0, nullptr);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// The bare floor quad without a texture; all other states are left as the caller set them.
void Workspace::Surface::drawMirrorSurface()
{
    IDirect3DDevice9* d = device();
    if (!d || !vertexBuffer)
        return;
    bindBuffers();
    d->SetTexture(0, nullptr);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, firstVertex[4], 4, firstIndex[4], 2);
}

void Workspace::Surface::drawReflection(D3D::Device::SwapChain* renderView)
{
    IDirect3DDevice9* d = device();
    if (!d || !vertexBuffer || !renderView)
        return;
    // Culling is off for the floor so that it is drawn whichever way its triangles wind, and the
    // earlier mode returns before the objects are drawn. The starting value is Direct3D's default,
    // used if the query fails.
    DWORD cull = D3DCULL_CCW;
    d->GetRenderState(D3DRS_CULLMODE, &cull);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    bindBuffers();
    D3D::setOnDevice(surfaceMaterial);
    if (material == 8)
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    drawFace(4);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetRenderState(D3DRS_CULLMODE, cull);

    // Insects, entities and user interface are drawn only if the view has them, so a bare view
    // reflects less instead of failing.
    if (renderView->insects)
        renderView->insects->render();
    if (renderView->entities)
        renderView->entities->render(true, false, true);
    SpriteManager::renderList(renderView->sprites);
    if (renderView->userInterface)
        renderView->userInterface->render(true);
}
