// The sky object of a render view.
#include "nature/Sky.h"

#include "core/CrashTrace.h"
#include "nature/AnimatedSky.h"
#include "nature/SkyBox.h"
#include "nature/SkyCloudLayer.h"
#include "nature/SkyStars.h"
#include "render/SwapChain.h"
#include "render/ViewSun.h"

// Keeps the sky around the camera and draws its parts from back to front. update advances dome and
// clouds and then moves the world matrix; render uses that matrix through matrixPointer. With the
// depth test off, the order of the calls in render alone decides what covers what.
TRACE_FILE(L"nature/Sky.cpp");

namespace {

void depthAndFogOff(IDirect3DDevice9* d3d, D3D::Device::SwapChain& view)
{
    view.disableFog(false);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ZENABLE, FALSE);
}

} // namespace

// The pointer refers into the object itself, so a plain copy would still point at the first
// object's matrix.
Sky::Sky(D3D::Device::SwapChain* owner) : matrixPointer(&world), view(owner) {}

void Sky::update()
{
    TRACE_HERE();
    if (view && view->animatedSky) {
        // The sun reads the dome's elevation even while no dome is loaded.
        if (view->animatedSky->root)
            view->animatedSky->update();
        else
            view->animatedSky->refreshElevation();
    }
    if (view && view->cloudLayers && view->cloudLayers->getHead())
        SkyCloudLayer::updateAll(view, *view->cloudLayers);
    // Without a current view the sky stays centred on the origin.
    world.setIdentity();
    if (D3D::Device::SwapChain* current = D3D::Device::currentView) {
        const vec3d& eye = current->camera.position;
        world.m41 = eye.x;
        world.m42 = eye.y;
        world.m43 = eye.z;
    }
}

void Sky::render()
{
    TRACE_HERE();
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d || !view)
        return;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(matrixPointer));
    depthAndFogOff(d3d, *view);
    if (view->skyTextures && view->skyTextures->vertexBuffer)
        view->skyTextures->render();
    AnimatedSky* dome = view->animatedSky;
    if (dome && dome->root)
        dome->render();
    // The dome's brightness is used even when its root is missing; only without a dome is it
    // worked out from the view's sun.
    if (view->stars && view->stars->vertexBuffer)
        view->stars->render(dome ? dome->brightness : AnimatedSky::brightnessFor(ViewSun::elevation(*view)));
    if (view->sun)
        view->sun->drawDisc(*this);
    // Set again so that the clouds do not depend on the states left by the parts drawn before
    // them.
    depthAndFogOff(d3d, *view);
    if (view->cloudLayers && view->cloudLayers->getHead())
        SkyCloudLayer::renderAll(*this, *view->cloudLayers);
    view->enableFog();
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
}
