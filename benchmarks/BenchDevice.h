// A real Direct3D device drawing into a small hidden window, made the engine's device, for
// the benchmarks that render.
#pragma once

#include "core/Camera.h"
#include "core/Resolution.h"
#include "render/Device.h"
#include "scene/EntityManager.h"

#include <d3d9.h>
#include <windows.h>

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

    // The camera at position looking along +z (y up) over the window's 320 x 240; the device
    // gets its view and projection.
    void aim(Camera& camera, const vec3d& position)
    {
        camera.position = position;
        vec3d direction(0.0f, 0.0f, 1.0f);
        camera.setOrientation(&direction, vec3d(0.0f, 1.0f, 0.0f));
        camera.update();
        camera.updateProjection(Resolution(320, 240));
        device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&camera.view));
        device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&camera.projection));
    }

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
