// The off-screen room preview: a room box with four corner lights rendered into a render
// texture and read back into a picture.
#include "rooms/RoomPreview.h"

#include "core/Resource.h"
#include "core/String.h"
#include "nature/InsectSystem.h"
#include "render/CoreDeviceBindings.h"
#include "render/RenderLock.h"
#include "render/RenderTexture.h"
#include "resources/DesignResources.h"
#include "scene/EntityManager.h"
#include "scene/SpriteManager.h"

#include <new>

namespace
{
    // The plain white picture the corner lights project.
    void attachWhite(StructTexture& texture)
    {
        // Looking the picture up by name first lets later lights share the one already made; it is
        // created and filled only when none is found.
        const String name(L"PlainWhite");
        if (texture.attachByName(name))
            return;
        texture.create(name, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        texture.fill(Color::ColorARGB(255, 255, 255, 255), 0, true);
    }
}

Room::Preview::Preview(D3D::Device::SwapChain* renderView, const vec3d& centre, Design::Package* design,
                       bool withCubeMap, float aspect, int blurValue)
    : view(renderView), mesh(nullptr), envMap(nullptr, EnvMap::kindStatic, false)
{
    // Must be saved here, since renderToImage overwrites the view's light and leaves it changed.
    if (view)
        savedLight = view->light;
    if (withCubeMap) {
        Resource cube(IDR_DESIGN_CUBEMAP, RT_RCDATA);
        if (cube.isOpen())
            envMap.loadStatic(String(L"CreateDecoCubemap"), cube);
    }
    // The box must exist before a design can be put on it, and the state block is recorded last,
    // once the surfaces are set.
    mesh.create(view, centre, aspect);
    if (design)
        mesh.applyDesign(surfacesOf(*design));
    mesh.recordStateBlock();
    blur.create(64, 235, blurValue);
}

Room::Preview::~Preview()
{
    // The lights go first because each was given the box as a receiver in addLight.
    lights.clear(true);
    mesh.release();
    envMap.release();
    if (view) {
        view->light = savedLight;
        // The device is touched only if this view is the current one; otherwise restoring the
        // stored light is enough.
        if (D3D::Device::currentView == view)
            D3D::apply(view->light);
    }
}

void Room::Preview::renderDesign(D3D::Device::SwapChain* view, Design::Package* design, surface2d<Color24>& image,
                                 int size)
{
    // The preview lives only for this call, so its destructor gives the view its light back on
    // return.
    Preview room(view, vec3d(100.0f, 0.0f, 100.0f), design, false, 1.0f, 60);
    room.addCornerLights();
    room.renderToImage(image, intvec2d(size, size));
}

Room::Mesh::DesignSurfaces Room::Preview::surfacesOf(Design::Package& design)
{
    Room::Mesh::DesignSurfaces surfaces;
    for (int i = 0; i < 6; ++i) {
        surfaces.images[i] = design.getSurfaceImage(i);
        surfaces.repeat[i] = design.surfaceRepeat[i];
    }
    surfaces.mode = design.mode;
    surfaces.colourA = design.colorInside;
    surfaces.colourB = design.colorOutside;
    surfaces.formatVersion = design.getVersion();
    return surfaces;
}

void Room::Preview::addCornerLights()
{
    const bbox3d& box = mesh.getBoundingBox();
    struct Corner
    {
        float yaw, x, y;
    };
    // Each light stands 0.5 inside both walls of its corner, and the yaws are 90 degrees apart, so
    // all four face inwards. With max.x at 110 the light stands at x = 109.5.
    const Corner corners[4] = {{45.0f, box.min.x + 0.5f, box.max.y - 0.5f},
                               {-45.0f, box.max.x - 0.5f, box.max.y - 0.5f},
                               {-135.0f, box.max.x - 0.5f, box.min.y + 0.5f},
                               {135.0f, box.min.x + 0.5f, box.min.y + 0.5f}};
    // A power of 0.57 lies above 0.5, so drawLightProjection takes its four-stage path for these
    // lights.
    for (const Corner& corner : corners)
        addLight(vec3d(0.0f, 19.0f, corner.yaw), vec3d(corner.x, corner.y, box.min.z + 5.0f), 0.57f, 85.0f);
}

LightProj* Room::Preview::addLight(const vec3d& angles, const vec3d& position, float power, float coneAngle)
{
    attachWhite(white);
    LightProj* light = new (std::nothrow) LightProj(TextureProj::kindSpot, 512, 2.0f);
    if (!light)
        return nullptr;
    light->local.setRotationDegrees(angles.x, angles.y, angles.z);
    light->local.m41 = position.x;
    light->local.m42 = position.y;
    light->local.m43 = position.z;
    light->intensity = power;
    light->coneAngle = coneAngle;
    light->setRange(50.0f);
    light->texture.assign(white);
    // The frustum is derived from placement, range and cone angle, so those are set first; a later
    // change to them needs another update.
    light->updateFrustum();
    light->addReceiver(&mesh);
    light->attachToReceivers();
    // Once appended, the light belongs to the list and the returned pointer is good until the
    // preview is destroyed or the list is cleared.
    if (!lights.append(light)) {
        delete light;
        return nullptr;
    }
    return light;
}

void Room::Preview::renderToImage(surface2d<Color24>& image, const intvec2d& size)
{
    DirectionalLight light;
    for (int i = 0; i < 3; ++i) {
        light.diffuse[i] = 0.93f;
        light.specular[i] = 0.65f;
        light.ambient[i] = 0.7f;
    }
    light.diffuse[3] = light.specular[3] = light.ambient[3] = 1.0f;
    light.direction = vec3d(-0.7f, -0.5f, -1.0f);
    light.direction.normalize();

    const bbox3d& box = mesh.getBoundingBox();
    matrix3d projection, camera, viewMatrix;
    // The aspect is height over width: a picture 200 wide and 100 high gives 0.5, a square one 1.
    projection.setPerspective(70.0f, float(size.y) / float(size.x), 0.01f, 50.0f);
    camera.setRotationDegrees(0.0f, 17.0f, 0.0f);
    camera.m41 = box.center.x;
    camera.m42 = box.center.y - 2.0f;
    camera.m43 = box.min.z + 1.3f;
    // The view matrix is the inverse of the camera's placement; the rigid form is enough because
    // the camera is only turned and moved.
    viewMatrix.setRigidInverse(camera);
    renderToImage(image, size, viewMatrix, projection, light, nullptr, nullptr);
}

void Room::Preview::renderToImage(surface2d<Color24>& image, const intvec2d& size, const matrix3d& viewMatrix,
                                  const matrix3d& projection, const DirectionalLight& light, void (*draw)(void*),
                                  void* context)
{
    IDirect3DDevice9* device = D3D::Device::device;
    // Checked before the lock is taken; every return after lockRendering must unlock first.
    if (!view || !device || size.x <= 0 || size.y <= 0)
        return;
    D3D::lockRendering();
    RenderTexture* target = RenderTexture::acquire(0, size.x, nullptr, size.y, D3DFMT_A8R8G8B8, false, true);
    if (!target) {
        D3D::unlockRendering();
        return;
    }
    view->light = light;
    D3D::apply(view->light);

    // The engine is handed pointers to these copies, so they must live until both are popped
    // below.
    matrix3d viewCopy = viewMatrix, projectionCopy = projection;
    D3D::Device* engineDevice = D3D::getDevice();
    engineDevice->pushView(&viewCopy);
    engineDevice->pushProjection(&projectionCopy);
    view->pushRenderTexture(target, nullptr);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF0000u, 1.0f, 0);
    mesh.render(view, true, 30);
    // The light polygons are drawn without a depth test, so they must follow the walls and precede
    // the caller's objects, which would otherwise be painted over.
    mesh.renderTexProjs(view, viewCopy);
    if (draw) {
        matrix3d identity;
        identity.setIdentity();
        D3D::setTransform(identity, D3DTS_WORLD);
        draw(context);
    }
    view->fillAlpha(255, 0.0f);
    device->EndScene();
    // The target is taken off the device before its texture is read back, and it is released only
    // after the copy.
    view->popRenderTarget();
    engineDevice->popView();
    engineDevice->popProjection();
    target->getTexture()->copyToImage(image);
    RenderTexture::remove(target, nullptr);
    D3D::unlockRendering();
}

void Room::Preview::renderForOverlay()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!view || !device)
        return;
    // Only depth is cleared, so the overlay lies over the colours already in the view. No scene is
    // begun here; the caller must have one open.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    mesh.render(view, false, 30);
    mesh.renderTexProjs(view, *D3D::getDevice()->getView());
    if (view->insects)
        view->insects->render();
    if (view->entities)
        view->entities->render(true, true, true);
    SpriteManager::renderList(view->sprites);
}
