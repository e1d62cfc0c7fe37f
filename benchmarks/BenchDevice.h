// A real Direct3D device drawing into a small hidden window, made the engine's device, for
// the benchmarks that render; the plain material and box meshes their scenes draw.
#pragma once

#include "core/Camera.h"
#include "core/Resolution.h"
#include "render/Device.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/Mesh.h"

#include <d3d9.h>
#include <windows.h>

// Colour through the texture factor, unlit, as the program's decorations set plain materials;
// the bare references set the same states.
inline void setPlainStates(IDirect3DDevice9* d)
{
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
}

// The plain material as an entity's shader callback.
inline void plainMaterial(EntityManager::Entity*, void*, Shader&)
{
    setPlainStates(D3D::Device::device);
}

// A box of 12 triangles from min to max.
inline void makeBox(Mesh<EntityManager::MeshVertex, 274>& mesh, const vec3d& min, const vec3d& max)
{
    for (int i = 0; i < 8; ++i) {
        VertexPointers* v = mesh.getVertex(i);
        v->position[0] = (i & 1) ? max.x : min.x;
        v->position[1] = (i & 2) ? max.y : min.y;
        v->position[2] = (i & 4) ? max.z : min.z;
        v->normal[2] = -1.0f;
    }
    mesh.vertexCount() = 8;
    const int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 6, 2}, {1, 5, 3, 7}, {2, 3, 6, 7}, {4, 5, 0, 1}};
    for (const auto& f : faces) {
        mesh.addTriangle(f[0], f[2], f[1]);
        mesh.addTriangle(f[1], f[2], f[3]);
    }
    mesh.updateBounds();
}

// The camera at position looking along +z (y up) over a view of 320 x 240; the device gets
// its view and projection.
inline void aimCamera(IDirect3DDevice9* device, Camera& camera, const vec3d& position)
{
    camera.position = position;
    vec3d direction(0.0f, 0.0f, 1.0f);
    camera.setOrientation(&direction, vec3d(0.0f, 1.0f, 0.0f));
    camera.update();
    camera.updateProjection(Resolution(320, 240));
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&camera.view));
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&camera.projection));
}

// Waits until the device has done all the work handed to it (set-up between timed runs is
// then not paid by the next timed frame).
inline void waitForDevice(IDirect3DDevice9* device)
{
    IDirect3DQuery9* query = nullptr;
    if (FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query)))
        return;
    query->Issue(D3DISSUE_END);
    while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE)
        Sleep(0);
    query->Release();
}

struct BenchDevice {
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;

    // False when no window or device can be made.
    bool open(const wchar_t* title)
    {
        window = CreateWindowW(L"STATIC", title, WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!window || !d3d)
            return false;
        D3DPRESENT_PARAMETERS p = {};
        p.Windowed = TRUE;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.BackBufferFormat = D3DFMT_UNKNOWN;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        p.hDeviceWindow = window;
        if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &p, &device)))
            return false;
        D3D::Device::device = device;
        D3D::getDevice()->d3dDevice = device;
        return true;
    }

    void aim(Camera& camera, const vec3d& position) { aimCamera(device, camera, position); }

    void finish() { waitForDevice(device); }

    // One presented frame of the scene: its update, then its render.
    void sceneFrame(EntityManager& scene)
    {
        scene.update();
        device->BeginScene();
        scene.render(false, true, false);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    ~BenchDevice()
    {
        D3D::Device::device = nullptr;
        D3D::getDevice()->d3dDevice = nullptr;
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        if (window)
            DestroyWindow(window);
    }
};
