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

namespace
{
    // The plain white picture the corner lights project.
    void attachWhite(StructTexture& texture)
    {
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
    if (view)
        savedLight = view->light;
    if (withCubeMap) {
        Resource cube(IDR_DESIGN_CUBEMAP, RT_RCDATA);
        if (cube.isOpen())
            envMap.loadStatic(String(L"CreateDecoCubemap"), cube);
    }
    mesh.create(view, centre, aspect);
    if (design)
        mesh.applyDesign(surfacesOf(*design));
    mesh.recordStateBlock();
    blur.create(64, 235, blurValue);
}

Room::Preview::~Preview()
{
    lights.clear(true);
    mesh.release();
    envMap.release();
    if (view) {
        view->light = savedLight;
        if (D3D::Device::currentView == view)
            D3D::apply(view->light);
    }
}

void Room::Preview::renderDesign(D3D::Device::SwapChain* view, Design::Package* design, surface2d<Color24>& image,
                                 int size)
{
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
    const Corner corners[4] = {{45.0f, box.min.x + 0.5f, box.max.y - 0.5f},
                               {-45.0f, box.max.x - 0.5f, box.max.y - 0.5f},
                               {-135.0f, box.max.x - 0.5f, box.min.y + 0.5f},
                               {135.0f, box.min.x + 0.5f, box.min.y + 0.5f}};
    attachWhite(white);
    for (const Corner& corner : corners) {
        LightProj* light = new LightProj(TextureProj::kindSpot, 512, 2.0f);
        light->local.setRotationDegrees(0.0f, 19.0f, corner.yaw);
        light->local.m41 = corner.x;
        light->local.m42 = corner.y;
        light->local.m43 = box.min.z + 5.0f;
        light->intensity = 0.57f;
        light->coneAngle = 85.0f;
        light->setRange(50.0f);
        light->texture.assign(white);
        light->updateFrustum();
        light->addReceiver(&mesh);
        light->attachToReceivers();
        lights.append(light);
    }
}

void Room::Preview::renderToImage(surface2d<Color24>& image, const intvec2d& size)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!view || !device)
        return;
    D3D::lockRendering();
    RenderTexture* target = RenderTexture::acquire(0, size.x, nullptr, size.y, D3DFMT_A8R8G8B8, false, true);
    if (!target) {
        D3D::unlockRendering();
        return;
    }

    view->light.diffuse[0] = view->light.diffuse[1] = view->light.diffuse[2] = 0.93f;
    view->light.specular[0] = view->light.specular[1] = view->light.specular[2] = 0.65f;
    view->light.ambient[0] = view->light.ambient[1] = view->light.ambient[2] = 0.7f;
    view->light.diffuse[3] = view->light.specular[3] = view->light.ambient[3] = 1.0f;
    view->light.direction = vec3d(-0.7f, -0.5f, -1.0f);
    view->light.direction.normalize();
    D3D::apply(view->light);

    const bbox3d& box = mesh.getBoundingBox();
    matrix3d projection, camera, viewMatrix;
    projection.setPerspective(70.0f, float(size.y) / float(size.x), 0.01f, 50.0f);
    camera.setRotationDegrees(0.0f, 17.0f, 0.0f);
    camera.m41 = box.center.x;
    camera.m42 = box.center.y - 2.0f;
    camera.m43 = box.min.z + 1.3f;
    viewMatrix.setRigidInverse(camera);

    D3D::Device* engineDevice = D3D::getDevice();
    engineDevice->pushView(&viewMatrix);
    engineDevice->pushProjection(&projection);
    view->pushRenderTexture(target, nullptr);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF0000u, 1.0f, 0);
    mesh.render(view, true, 30);
    mesh.renderTexProjs(view, viewMatrix);
    view->fillAlpha(255, 0.0f);
    device->EndScene();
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
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    mesh.render(view, false, 30);
    mesh.renderTexProjs(view, *D3D::getDevice()->getView());
    if (view->insects)
        view->insects->render();
    if (view->entities)
        view->entities->render(true, true, true);
    SpriteManager::renderList(view->sprites);
}
