// Mirrors: the stencil mask of the surface, then the scene drawn through the reflection.
#include "render/Mirror.h"

#include "core/CrashTrace.h"
#include "core/DirectionalLight.h"
#include "render/CoreDeviceBindings.h"
#include "render/SwapChain.h"

TRACE_FILE(L"render/Mirror.cpp");

Mirror::Mirror(Interface* owner) : clipFrustum(1), mirrorInterface(owner), savedPlaneCount(0) {}

void Mirror::setPlane(const plane3d& mirrorPlane)
{
    plane = mirrorPlane;
    reflectionPlane.setNormalDistance(mirrorPlane.normal, -mirrorPlane.distance);
    reflection.setReflection(reflectionPlane);
}

void Mirror::render(D3D::Device::SwapChain* view)
{
    TRACE_HERE();
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!mirrorInterface || !view || !d3d)
        return;
    D3D::Device* device = D3D::getDevice();
    DirectionalLight light = view->light;

    d3d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);

    // Mark the surface's pixels with stencil 1 and nothing else.
    d3d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    d3d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    d3d->SetRenderState(D3DRS_STENCILREF, 1);
    d3d->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    d3d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    d3d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    d3d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    d3d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ZENABLE, FALSE);
    const matrix3d identity;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    mirrorInterface->drawMirrorSurface();

    // From here on only the marked pixels are drawn.
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d3d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    d3d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);

    // The reflection is applied before the view.
    const matrix3d* cameraView = device->getView();
    if (cameraView)
        reflectedView.multiply(reflection, *cameraView);
    if (!cameraView || !device->pushView(&reflectedView)) {
        // Without a view, or with a full view stack that would draw the reflection unmirrored:
        // leave it out.
        d3d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        return;
    }

    D3D::Device::SwapChain* current = D3D::Device::currentView ? D3D::Device::currentView : view;
    ViewFrustrum& frustum = current->camera.worldFrustum;
    const bool clip = clipFrustum != 0;
    if (clip) {
        savedPlaneCount = frustum.count;
        for (int i = 0; i < ViewFrustrum::maxPlanes; ++i)
            savedPlanes[i] = frustum.planes[i];
        ViewFrustrum::transform(reflection, frustum);
    }

    // Mirrored geometry winds the other way.
    device->swapCullModes();
    // Reflections show no specular highlights.
    light.specular[0] = light.specular[1] = light.specular[2] = light.specular[3] = 0.0f;
    D3D::apply(light);

    mirrorInterface->drawReflection(view);

    device->swapCullModes();
    if (clip) {
        for (int i = 0; i < ViewFrustrum::maxPlanes; ++i)
            frustum.planes[i] = savedPlanes[i];
        frustum.count = savedPlaneCount;
    }
    device->popView();
    D3D::apply(view->light);
    d3d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}
