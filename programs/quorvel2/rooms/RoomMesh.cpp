// The room box: building, drawing, the floor mirror, design surfaces and the room geometry.
// The projections of lights onto walls and floor are in RoomMeshProjections.cpp.
#include "rooms/RoomMesh.h"

#include "rooms/RoomLensFlare.h"

#include "core/FileInterface.h"
#include "core/String.h"
#include "nature/InsectSystem.h"
#include "render/CoreDeviceBindings.h"
#include "render/SwapChain.h"
#include "render/TextureLevelLock.h"
#include "render/UserInterface.h"
#include "scene/EntityManager.h"
#include "scene/Mesh.h"
#include "scene/SpriteManager.h"

#include <algorithm>

// Builds the room's textured box and draws it, along with its floor reflection, and answers
// geometry questions about its walls. create makes the buffers, slabs and mirror plane, then hands
// over to setAspect, which later changes the width alone. applyDesign fills the surface textures
// that drawSurface binds. render draws the surfaces without depth, so draw order decides what
// shows, and in mirror mode it runs the mirror between the walls and the floor. Box-face order and
// surface order swap 2 and 3, so an index must not pass from one group of methods to the other
// unconverted.
static_assert(sizeof(Room::Mesh::Vertex) == 36, "room vertices are 36 bytes (format 338)");

// Both names refer to one int, so setting reflecting in drawReflection also sets
// DecorationRoom::mirrorPass.
int& Room::Mesh::reflecting = DecorationRoom::mirrorPass;

namespace {

// Per surface (surface order): the quad's first vertex and first index in the buffers.
const int kFirstVertex[6] = {8, 4, 16, 12, 0, 20};
// These tables depend on the order of the frames in create, at four vertices and six indices a
// quad. Surface 2 (-y) is the fifth frame, so it starts at vertex 4 x 4 = 16 and index 4 x 6 = 24.
const int kFirstIndex[6] = {12, 6, 24, 18, 0, 30};

const wchar_t* const kSurfaceNames[6] = {L"SurfaceRight", L"SurfaceLeft", L"SurfaceTop",
                                         L"SurfaceBottom", L"SurfaceBack", L"SurfaceFront"};

} // namespace

// Changes the texture only; the repeat count stays as it was until setRepeat is called.
void Room::Mesh::Surface::load(int index, const DesignSurfaces& design)
{
    // An image the loader refuses leaves the surface untextured, not with the old design's picture.
    texture.release();
    FileInterface* image = design.images[index];
    if (!image)
        return;
    // The picture is read from its start, wherever an earlier read left the file position.
    image->seek(0, 0);
    // recolour rewrites single four-byte texels, which the compressed blocks of DXT1 do not offer.
    const D3DFORMAT format = design.usesPresetMode() ? D3DFMT_A8R8G8B8 : D3DFMT_DXT1;
    texture.loadFromMemory(*image, String(kSurfaceNames[index]), -1, -1, nullptr, 1, format, D3DPOOL_MANAGED, -1);
    if (design.usesPresetMode())
        recolour(design.colourA, design.colourB);
}

void Room::Mesh::Surface::setRepeat(int n)
{
    repeat = n;
    textureMatrix.m11 = float(n);
    textureMatrix.m22 = float(n);
}

// A texel byte of 0 becomes colourA's and 255 becomes colourB's, alpha included. With a = 100, b =
// 200 and a byte of 128, v is 0.502 and the result 150. The texture is changed in place, so a
// second call would tint the tinted picture.
void Room::Mesh::Surface::recolour(const Color& colourA, const Color& colourB)
{
    if (texture.isEmpty())
        return;
    IDirect3DTexture9* d3dTexture = texture.getD3DTexture();
    // The bytes of an A8R8G8B8 texel lie in memory as blue, green, red, alpha, so the colours are
    // laid out the same way for the loop over c.
    const uint8_t a[4] = {colourA.b, colourA.g, colourA.r, colourA.a};
    const uint8_t b[4] = {colourB.b, colourB.g, colourB.r, colourB.a};
    for (UINT level = 0; level < d3dTexture->GetLevelCount(); ++level) {
        TextureLevelLock lock(d3dTexture, level, 0);
        if (!lock.isLocked() || lock.bytes != 4)
            continue;
        for (int y = 0; y < lock.height; ++y)
            for (int x = 0; x < lock.width; ++x) {
                uint8_t* texel = lock.texel(x, y);
                for (int c = 0; c < 4; ++c) {
                    const float v = texel[c] / 255.0f;
                    const float result = b[c] * v + a[c] * (1.0f - v);
                    texel[c] = uint8_t(std::min(result, 255.0f));
                }
            }
    }
}

void Room::Mesh::Surface::applySampler(DWORD stage) const
{
    IDirect3DDevice9* device = D3D::Device::device;
    const DWORD address = repeat == 1 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    device->SetSamplerState(stage, D3DSAMP_ADDRESSU, address);
    device->SetSamplerState(stage, D3DSAMP_ADDRESSV, address);
    if (repeat != 1)
        device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
}

Room::Mesh::Mesh(Room* room)
    : owner(room), vertexBuffer(nullptr), indexBuffer(nullptr), slabs(), physicsBody{nullptr, nullptr}, mirror(this),
      view(nullptr)
{
    material.diffuse = ColorValue::ColorValueARGB(0.0f, 0.0f, 0.0f, 0.0f);
    material.ambient = ColorValue::ColorValueARGB(0.0f, 1.0f, 1.0f, 1.0f);
    material.specular = ColorValue::ColorValueARGB(0.0f, 0.0f, 0.0f, 0.0f);
    material.emissive = ColorValue::ColorValueARGB(0.0f, 0.0f, 0.0f, 0.0f);
    material.power = 0.0f;
}

Room::Mesh::~Mesh()
{
    release();
}

// The order matters: buffers and slabs must exist before setAspect, which fills in the side, floor
// and ceiling slabs and the vertex colours. Without an entity manager or its physics there is no
// body, but the slabs are still set up.
void Room::Mesh::create(D3D::Device::SwapChain* renderView, const vec3d& roomCentre, float aspect)
{
    view = renderView;
    centre = roomCentre;
    // A back buffer of 1920 x 1080 gives 1.78 and so a room 17.8 wide; a height of 0 falls back to
    // a square.
    if (aspect == 0.0f && view) {
        const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
        aspect = parameters.BackBufferHeight ? float(parameters.BackBufferWidth) / float(parameters.BackBufferHeight)
                                             : 1.0f;
    }
    const vec3d size = getRoomSize(aspect);

    ::Mesh<Vertex, kFvf> mesh(String(L"Room"));
    struct Quad
    {
        vec3d offset, normal, up;
        float extentSide, extentUp;
    };
    const Quad quads[6] = {
        {vec3d(0.0f, 0.0f, size.z * 0.5f), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f), size.x, size.y},
        {vec3d(-size.x * 0.5f, 0.0f, 0.0f), vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), size.y, size.z},
        {vec3d(size.x * 0.5f, 0.0f, 0.0f), vec3d(-1.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), size.y, size.z},
        {vec3d(0.0f, size.y * 0.5f, 0.0f), vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), size.x, size.z},
        {vec3d(0.0f, -size.y * 0.5f, 0.0f), vec3d(0.0f, 1.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), size.x, size.z},
        {vec3d(0.0f, 0.0f, -size.z * 0.5f), vec3d(0.0f, 0.0f, 1.0f), vec3d(0.0f, 1.0f, 0.0f), size.x, size.y},
    };
    for (const Quad& q : quads) {
        vec3d at;
        vec3d::plus(at, centre, q.offset);
        mesh.addFrame(at, q.normal, q.up, vec2d(q.extentSide, q.extentUp));
    }

    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
    vertexBuffer = mesh.createVertexBuffer(D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    indexBuffer = mesh.createIndexBuffer(D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);

    vec3d half(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
    vec3d::minus(roomBox.min, centre, half);
    vec3d::plus(roomBox.max, centre, half);
    roomBox.center = centre;
    roomOrientedBox.setFromBBox(roomBox);

    ::EntityManager* scene = view ? view->entities : nullptr;
    if (scene && scene->physics)
        physicsBody = scene->physics->createAnimatedBody(&collisionBody);
    // This adds six geometries on each call, so on a mesh that was not released the old ones would
    // remain beside them.
    for (int face = 0; face < 6; ++face)
        slabs[face] = collisionBody.addGeometry(nullptr, nullptr)->element;
    // A slab is 1 thick, so its centre lies half of that beyond the wall, less the skin. With a
    // height of 10 the centre is at 5.47 and the inner face at 4.97, which is 0.03 inside the
    // wall. The width of 100 spares slabs 2 and 3 an update in setAspect.
    const float wallOffset = 0.5f - kSkin;
    setSlab(2, vec3d(0.0f, size.y * 0.5f + wallOffset, 0.0f), vec3d(100.0f, 1.0f, size.z + 2.0f));
    setSlab(3, vec3d(0.0f, -(size.y * 0.5f + wallOffset), 0.0f), vec3d(100.0f, 1.0f, size.z + 2.0f));

    plane3d floorPlane;
    floorPlane.set(vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 0.0f, roomBox.max.z));
    mirror.setPlane(floorPlane);
    mirror.clipFrustum = 0;

    setAspect(aspect);
    // The pool's animated bodies start inactive: the walls take part once they stand.
    if (physicsBody.body) {
        physicsBody.body->updateBoundingInfo();
        physicsBody.body->setActive(true);
    }
}

void Room::Mesh::setSlab(int face, const vec3d& offset, const vec3d& size)
{
    vec3d at;
    vec3d::plus(at, centre, offset);
    slabs[face]->setBox(at, vec3d(0.0f, 0.0f, 0.0f), size);
}

// Height and depth do not depend on the aspect, and the width grows evenly to both sides, so the
// box's centre stays valid. On a released mesh only the boxes and planes change, since slabs and
// buffers are null.
void Room::Mesh::setAspect(float aspect)
{
    const vec3d size = getRoomSize(aspect);
    const float left = centre.x - size.x * 0.5f;
    const float right = centre.x + size.x * 0.5f;
    roomBox.min.x = left;
    roomBox.max.x = right;
    roomOrientedBox.setFromBBox(roomBox);

    if (slabs[0]) {
        // At aspect 1.6 the width is 16 and the offset 8.47, so the inner face stands at 7.97.
        // Slabs 4 and 5 leave the skin out: their inner faces lie exactly on the floor and the
        // ceiling.
        const float wallOffset = size.x * 0.5f + 0.5f - kSkin;
        setSlab(0, vec3d(wallOffset, 0.0f, 0.0f), vec3d(1.0f, size.y + 2.0f, size.z + 2.0f));
        setSlab(1, vec3d(-wallOffset, 0.0f, 0.0f), vec3d(1.0f, size.y + 2.0f, size.z + 2.0f));
        setSlab(4, vec3d(0.0f, 0.0f, size.z * 0.5f + 0.5f), vec3d(size.x, size.y + 2.0f, 1.0f));
        setSlab(5, vec3d(0.0f, 0.0f, -(size.z * 0.5f + 0.5f)), vec3d(100.0f, size.y + 2.0f, 1.0f));
        collisionBody.applyGeometries();
        collisionBody.updateMass();
    }

    void* data = nullptr;
    if (vertexBuffer && SUCCEEDED(vertexBuffer->Lock(0, 0, &data, 0)) && data) {
        // Which vertices lie at the right wall's x; the others lie at the left wall's.
        static const bool atRight[24] = {0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0};
        Vertex* vertices = static_cast<Vertex*>(data);
        // The table follows the vertex order of the frames added in create; a change there needs a
        // matching change here.
        for (int i = 0; i < 24; ++i) {
            vertices[i].position.x = atRight[i] ? right : left;
            vertices[i].diffuse = Color::ColorARGB(255, 40, 40, 40);
        }
        vertexBuffer->Unlock();
    }
    updatePlanes();
}

// getPlanes delivers box-face order; swapping 2 and 3 turns both sets into the surface order that
// their getters promise.
void Room::Mesh::updatePlanes()
{
    roomBox.getPlanes(inwardPlanes, true);
    roomBox.getPlanes(outwardPlanes, false);
    std::swap(inwardPlanes[2], inwardPlanes[3]);
    std::swap(outwardPlanes[2], outwardPlanes[3]);
}

// The pointers are nulled along the way, so the destructor can run this again after an explicit
// release.
void Room::Mesh::release()
{
    releaseStates();
    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
    // The body was created on collisionBody, so it goes back to its manager before the geometries
    // are cleared. The slab pointers refer to those geometries and are nulled after them.
    if (physicsBody.manager)
        physicsBody.manager->releaseAnimatedBody(physicsBody);
    physicsBody = {nullptr, nullptr};
    projections.clear(true);
    collisionBody.clear();
    for (int i = 0; i < 6; ++i) {
        slabs[i] = nullptr;
        surfaces[i].texture.release();
    }
}

// The vertices already hold world positions around centre, hence the identity world matrix. With
// depth test and writing off, the box cannot hide what is drawn after it.
void Room::Mesh::applyStates(void* data)
{
    Mesh* self = static_cast<Mesh*>(data);
    IDirect3DDevice9* device = D3D::Device::device;
    matrix3d identity;
    D3D::setTransform(identity, D3DTS_WORLD);
    D3D::setOnDevice(self->material);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
}

void Room::Mesh::recordStateBlock()
{
    states.record(applyStates, this);
}

void Room::Mesh::releaseStates()
{
    states.release();
}

// The sharing steps run after the loop because they copy textures loaded there. They copy no
// repeat counts: a surface without an image of its own shows a shared texture with repeat 1.
void Room::Mesh::applyDesign(const DesignSurfaces& design)
{
    for (int i = 0; i < 6; ++i) {
        if (!design.images[i]) {
            surfaces[i].texture.release();
            surfaces[i].setRepeat(1);
        } else {
            surfaces[i].load(i, design);
            surfaces[i].setRepeat(design.repeat[i]);
        }
    }
    // Format version 0 outside preset mode puts the left wall's picture on surfaces 0, 2, 3 and 5,
    // even over pictures just loaded for them; the floor keeps its own.
    if (design.formatVersion == 0 && !design.usesPresetMode())
        shareWallTexture();
    if (design.usesPresetMode())
        for (int i = 1; i < 6; ++i)
            surfaces[i].texture.assign(surfaces[0].texture);
    // When none of these four surfaces got a picture, the left wall's serves for them too. If that
    // is empty as well, they stay untextured.
    if (surfaces[0].texture.isEmpty() && surfaces[2].texture.isEmpty() && surfaces[3].texture.isEmpty() &&
        surfaces[5].texture.isEmpty())
        shareWallTexture();
}

// Unlike applyDesign, this leaves the repeat count and the other surfaces alone and shares
// nothing.
void Room::Mesh::applySurfacePicture(int index, const DesignSurfaces& design)
{
    if (index < 0 || index > 5)
        return;
    if (design.images[index])
        surfaces[index].load(index, design);
    else
        surfaces[index].texture.release();
}

void Room::Mesh::shareWallTexture()
{
    static const int walls[4] = {0, 2, 3, 5};
    for (int i : walls)
        surfaces[i].texture.assign(surfaces[1].texture);
}

void Room::Mesh::bindBuffers()
{
    IDirect3DDevice9* device = D3D::Device::device;
    device->SetFVF(kFvf);
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(Vertex));
    device->SetIndices(indexBuffer);
}

// Expects bindBuffers to have run. The caller also has to call resetStage0 afterwards, because the
// sampler and texture transform settings stay on stage 0.
void Room::Mesh::drawSurface(int surface)
{
    if (surface < 0 || surface > 5)
        return;
    IDirect3DDevice9* device = D3D::Device::device;
    const Surface& s = surfaces[surface];
    s.applySampler(0);
    s.texture.bind(0);
    // Set for repeat 1 too: applySampler does not switch the transform off, so after a repeated
    // surface this matrix, scaling by 1, keeps the next one unscaled.
    D3D::setTransform(s.textureMatrix, D3DTS_TEXTURE0);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kFirstVertex[surface], 4, kFirstIndex[surface], 2);
}

void Room::Mesh::drawSurfaces(const int* order, int count)
{
    bindBuffers();
    states.begin();
    for (int i = 0; i < count; ++i)
        drawSurface(order[i]);
    resetStage0();
    states.end();
}

// Undoes what applySampler changed. applyStates does not record these settings, so they are put
// back by hand, or later draws on stage 0 would inherit clamping or a scaled texture.
void Room::Mesh::resetStage0()
{
    IDirect3DDevice9* device = D3D::Device::device;
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void Room::Mesh::render(D3D::Device::SwapChain* renderView, bool mirrorOn, int strength)
{
    IDirect3DDevice9* device = D3D::Device::device;
    // A released room can stay a window's room until that window's switch replaces it.
    if (!device || !vertexBuffer)
        return;
    if (!mirrorOn || strength < 1) {
        static const int all[6] = {0, 1, 2, 3, 4, 5};
        drawSurfaces(all, 6);
        return;
    }
    // The floor, surface 4, is held back: the reflection has to be in place before the floor image
    // is blended over it.
    static const int aboveFloor[5] = {0, 1, 2, 3, 5};
    drawSurfaces(aboveFloor, 5);
    mirror.render(renderView);

    // The mirror pass draws other objects with buffers of their own, so the room's are bound
    // again.
    bindBuffers();
    states.begin();
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    // The factor's top byte is the floor image's alpha: strength 30 gives 178.5, cut to 178, and
    // strength 100 gives 0, leaving the reflection alone.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, DWORD(uint8_t((100 - strength) * 2.55f)) << 24);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    drawSurface(4);
    resetStage0();
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    states.end();
}

// Draws the bare floor quad and sets no render states, so those of the caller stay in force.
void Room::Mesh::drawMirrorSurface()
{
    IDirect3DDevice9* device = D3D::Device::device;
    bindBuffers();
    device->SetTexture(0, nullptr);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kFirstVertex[4], 4, kFirstIndex[4], 2);
}

// The floor image goes first and without depth, as a background for the objects drawn over it.
// renderView must not be null, while its insects, entities and user interface may be.
void Room::Mesh::drawReflection(D3D::Device::SwapChain* renderView)
{
    IDirect3DDevice9* device = D3D::Device::device;
    bindBuffers();
    states.begin();
    // Without culling the floor quad is drawn whichever way its winding faces in the mirrored
    // view. applyStates does not cover the cull mode, so it is set back to the device's default
    // below.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    drawSurface(4);
    resetStage0();
    states.end();
    device->SetRenderState(D3DRS_CULLMODE, DWORD(D3D::getDevice()->defaultCullMode));

    // From here until the reset at the end, drawing code can tell that it draws the mirrored
    // scene. An early return in between would leave the flag set and the flares hidden.
    reflecting = 1;
    LensFlare* flare = owner ? owner->getLensFlare() : nullptr;
    if (flare)
        flare->hideFlaresForMirror();
    if (renderView->insects)
        renderView->insects->render();
    if (renderView->entities)
        renderView->entities->render(true, false, true);
    SpriteManager::renderList(renderView->sprites);
    if (renderView->userInterface)
        renderView->userInterface->render(true);
    if (flare)
        flare->restoreFlaresAfterMirror();
    reflecting = 0;
}

// Outputs are written only on a hit. A zero direction gives 0, as does an origin on or outside the
// one wall it heads for.
int Room::Mesh::intersectRay(const vec3d& origin, const vec3d& direction, vec3d* point, vec3d* normal, vec3d* up,
                             int* face, float* distance) const
{
    plane3d planes[6];
    roomBox.getPlanes(planes, false);
    int best = -1;
    float bestT = 0.0f;
    for (int i = 0; i < 6; ++i) {
        const float along = vec3d::dot(planes[i].normal, direction);
        // The planes face outward, so points inside have negative distances. A plane that the
        // origin touches within 0.001 or lies beyond is skipped, and so is one parallel to the
        // ray, which would divide by zero.
        if (planes[i].distanceTo(origin) >= -0.001f || along == 0.0f)
            continue;
        const float t = planes[i].distanceTo(origin) / along;
        // Walls ahead have a negative t, and the nearest has the one closest to zero. With the
        // wall at x = 8, the origin at x = 0 and direction (2, 0, 0), t is -8 / 2 = -4 and the hit
        // 0 - 2 x (-4) = 8. On a tie the lower face index stays.
        if (t < 0.0f && (best < 0 || t > bestT)) {
            best = i;
            bestT = t;
        }
    }
    if (best < 0)
        return 0;
    if (point) {
        vec3d step;
        vec3d::scaled(step, direction, bestT);
        vec3d::minus(*point, origin, step);
    }
    // The planes point out of the room; the caller gets the normal that points into it.
    if (normal)
        vec3d::negated(*normal, planes[best].normal);
    if (up)
        *up = best < 4 ? vec3d(0.0f, 0.0f, -1.0f) : vec3d(0.0f, 1.0f, 0.0f);
    if (face)
        *face = best;
    // Counted in lengths of direction, so it is a true distance only for a unit vector; the
    // example above gives 4, not 8.
    if (distance)
        *distance = -bestT;
    return 1;
}

// Signs for stepping from getWallOrigin: on face 0, u runs from max.y towards -y, v from the
// ceiling towards the floor, and the normal towards -x into the room.
vec3d Room::Mesh::getWallAxes(int face) const
{
    static const float signs[6][3] = {{-1, 1, -1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, 1}, {1, -1, -1}, {-1, 1, 1}};
    if (face < 0 || face > 5)
        return vec3d();
    return vec3d(signs[face][0], signs[face][1], signs[face][2]);
}

// The components are not x, y, z: u, v and normal stand for y, z, x on faces 0 and 1, for x, z, y
// on 2 and 3, and for x, y, z on 4 and 5. The four walls sit one skin inside the box, floor and
// ceiling exactly on it.
vec3d Room::Mesh::getWallOrigin(int face) const
{
    const bbox3d& b = roomBox;
    switch (face) {
    case 0: return vec3d(b.max.y, b.min.z, b.max.x - kSkin);
    case 1: return vec3d(b.min.y, b.min.z, b.min.x + kSkin);
    case 2: return vec3d(b.min.x, b.min.z, b.max.y - kSkin);
    case 3: return vec3d(b.max.x, b.min.z, b.min.y + kSkin);
    case 4: return vec3d(b.min.x, b.max.y, b.max.z);
    case 5: return vec3d(b.max.x, b.min.y, b.min.z);
    default: return vec3d();
    }
}

vec2d Room::Mesh::getWallSize(int face) const
{
    const float sx = roomBox.getSizeX(), sy = roomBox.getSizeY(), sz = roomBox.getSizeZ();
    switch (face) {
    case 0:
    case 1: return vec2d(sy, sz);
    case 2:
    case 3: return vec2d(sx, sz);
    case 4:
    case 5: return vec2d(sx, sy);
    default: return vec2d();
    }
}

bbox3d Room::Mesh::getInnerBox() const
{
    bbox3d inner = roomBox;
    const vec3d skin(kSkin, kSkin, kSkin);
    vec3d::plus(inner.min, roomBox.min, skin);
    vec3d::minus(inner.max, roomBox.max, skin);
    return inner;
}

// The loop stops before face 5, the ceiling. Distances are measured on the box as passed in, not
// on the moved centre, so the pushes of different faces add up.
vec3d Room::Mesh::keepInside(const bbox3d& box, int face, bool skip) const
{
    plane3d planes[6];
    getInnerBox().getPlanes(planes, false);
    vec3d moved = box.center;
    for (int i = 0; i < 5; ++i) {
        if (skip && i == face)
            continue;
        // The larger distance belongs to the corner that reaches farthest out. With the inner wall
        // at x = 7.97 and the box ending at 8.5, d is 0.53 and the centre moves 0.53 towards -x;
        // zero or less means the box is clear of that face.
        const float d = std::max(planes[i].distanceTo(box.min), planes[i].distanceTo(box.max));
        if (d <= 0.0f)
            continue;
        switch (i) {
        case 0: moved.x -= d; break;
        case 1: moved.x += d; break;
        case 2: moved.y -= d; break;
        case 3: moved.y += d; break;
        default: moved.z -= d; break;
        }
    }
    return moved;
}
