// The wall panels' shared mesh, render states, body, grab and hover cursor.
#include "deskobjects/WallPanel.h"

#include "deskobjects/DeskHost.h"
#include "workspace/WidgetEntity.h"

#include "render/Device.h"
#include "render/Shader.h"
#include "scene/MeshTools.h"
#include "scene/Physics.h"
#include "scene/SubEntity.h"

#include <map>
#include <memory>
#include <string>

namespace {

// Gives the wall panels their common box mesh, drawing states, collision body and mouse handling.
// A derived panel calls buildPanel first, which sets the box and, given a view and a device, the
// drawn mesh; then placeAndBuild, which makes the body from that same box. Meshes live in one
// table keyed by name until freeSharedResources. A press turns into a grab or a scaling, and the
// job advances ahead of the base class in every frame.
std::map<std::wstring, std::unique_ptr<EntityManager::Entity::SourceMesh>>& meshes()
{
    static std::map<std::wstring, std::unique_ptr<EntityManager::Entity::SourceMesh>> m;
    return m;
}

// The first caller of a name fixes the mesh. Later calls get it back whatever size or front they
// pass, so panels sharing a name must agree on both.
EntityManager::Entity::SourceMesh* sharedMesh(const wchar_t* name, const vec3d& size, bool pictureFront)
{
    std::unique_ptr<EntityManager::Entity::SourceMesh>& slot = meshes()[std::wstring(name)];
    if (slot)
        return slot.get();
    slot.reset(new EntityManager::Entity::SourceMesh(String(name)));
    EntityManager::Entity::SourceMesh& mesh = *slot;
    matrix3d identity;
    identity.setIdentity();
    static_cast<Primitive&>(mesh).addBox(identity, size, false, vec3d(1.0f, 1.0f, 1.0f));
    // Past the texture's clamped edge: only the last two faces built show the picture.
    if (pictureFront)
        for (int i = 0; i < 16 && i < mesh.vertexCount(); ++i) {
            // Sixteen vertices are four faces of four; the remaining two keep the coordinates
            // addBox gave them.
            VertexPointers* v = mesh.getVertex(i);
            v->texCoords[0] = 2.0f;
            v->texCoords[1] = 2.0f;
        }
    mesh.updateBounds();
    MeshTools::buildTriangleTree(mesh);
    return slot.get();
}

void panelStates(EntityManager::Entity*, void*, Shader& material)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    material.textures[0].bind(0);
    // Clamping turns the coordinate 2.0 of the plain faces into the texture's last texel.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material.material));
}

} // namespace

WallPanel::WallPanel(EntityManager* scene, const String& givenName)
    : Decoration(scene, givenName, 1), panel(nullptr), job(this), fixation(this)
{
    followsDrag = true;
}

WallPanel::~WallPanel()
{
    if (DeskHost::instance)
        DeskHost::instance->redraw();
}

void WallPanel::buildPanel(const wchar_t* meshName, const vec3d& size, bool pictureFront)
{
    // The box is set before the view and device are tested, since placeAndBuild needs it even when
    // nothing can be drawn.
    panelBox.min = vec3d(-size.x * 0.5f, -size.y * 0.5f, -size.z * 0.5f);
    panelBox.max = vec3d(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
    localBox = panelBox;
    if (!manager || !manager->view || !D3D::Device::device)
        return;
    EntityManager::Entity::SourceMesh* mesh = sharedMesh(meshName, size, pictureFront);
    panel = addMesh(*mesh, false, true, false, false, ShaderCallback(panelStates, nullptr), DrawCallback());
    if (!panel)
        return;
    panel->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 1.0f, 1.0f, 1.0f);
    panel->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 0.9f, 0.9f, 0.9f);
    panel->updateShader();
    update();
}

void WallPanel::showPicture(StructTexture& picture)
{
    // Without a view or device there is no drawn panel, and the call does nothing.
    if (!panel)
        return;
    panel->material.textures[0].assign(picture);
    panel->updateShader();
}

bool WallPanel::placeAndBuild(int mode, float startScale, float minimum, float maximum)
{
    // The placing must come first: the pieces below are added only once it has left a physics
    // body.
    place(mode, WidgetEntity::hardHit, WidgetEntity::softHit);
    if (!physics || !physics->getKitBody()) {
        hidden = 1;
        return false;
    }
    mainPiece = collision.addGeometry(this, nullptr)->element;
    mainPiece->setBoxFromBounds(panelBox);
    mainPiece->setMaterial(1);
    // The scale and its limits are set before createBody, so the body is made with them in force.
    setScale(startScale);
    setScaleLimits(minimum, maximum);
    massFactor = 2.0f;
    createBody(false);
    setShadow(true, 2, false);
    update();
    return true;
}

bool WallPanel::isBusy() const
{
    return job.isRunning() || Decoration::isBusy();
}

// A panel of 1.2 by 1.2 by 0.025 at scale 1 has half-extents 0.6, 0.6 and 0.0125, which become
// 0.45, 0.45 and about 0.0131.
void WallPanel::getBounds(OrientedBox& box) const
{
    OrientedBox local;
    local.setFromBBox(localBox);
    local.transform(box, worldMatrix);
    box.half1 *= 0.75f;
    box.half2 *= 0.75f;
    box.half3 *= 1.05f;
}

void WallPanel::frame()
{
    job.frame();
    Decoration::frame();
}

void WallPanel::pressOrHover(EntityManager::PickEvent& event)
{
    DeskHost* host = DeskHost::instance;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    bool inner = false;
    // Without a ray the panel's own origin serves as the grab point.
    vec3d point(worldMatrix.m41, worldMatrix.m42, worldMatrix.m43);
    if (event.start && event.end) {
        vec3d d(event.end->x - event.start->x, event.end->y - event.start->y, event.end->z - event.start->z);
        const float length = d.length();
        // The share of the ray up to the hit: a distance of 4 on a ray 10 long gives 0.4. A ray of
        // no length gives 0 instead of a division by zero.
        const float t = length > 0.0f ? event.distance / length : 0.0f;
        point = vec3d(event.start->x + d.x * t, event.start->y + d.y * t, event.start->z + d.z * t);
        d.normalize();
        // The extra 0.1 lets the test reach a surface lying just at the reported distance.
        inner = hitByRay(*event.start, d, event.distance + 0.1f);
    }
    if (event.messageCode == 0) {
        if (host)
            host->pressed(this);
        // Shift starts a scaling and returns before the grab, so one press cannot do both.
        if (shift) {
            POINT cursor;
            GetCursorPos(&cursor);
            startScaling(float(cursor.x), float(cursor.y));
            return;
        }
        // The grab point is kept in the panel's own coordinates, together with whether the ray met
        // the inner area.
        setHeld(this, toLocal(point), inner);
        beginDrag();
    } else if (event.messageCode == 3 && host) {
        host->setCursor(shift ? 4 : inner ? 2 : 3);
    }
}

void WallPanel::freeSharedResources()
{
    // Each triangle tree is freed while its mesh still exists; clearing the table then deletes the
    // meshes.
    for (auto& entry : meshes())
        if (entry.second)
            MeshTools::freeTriangleTree(*entry.second);
    meshes().clear();
}
