// Hardware lights and the pool of their indices.
#include "render/DeviceLight.h"

#include "core/CrashTrace.h"
#include "render/Device.h"

#include <cstring>

// Lends hardware light indices to lights that are switched on and takes them back afterwards.
// Device::initLightIndices sizes the pool from the device's capabilities; until then takeIndex
// finds it empty. The pool is static and shared by all lights, so refill it only while no light
// holds an index, or the same index is handed out twice.
TRACE_FILE(L"render/DeviceLight.cpp");

namespace {
const DWORD kMaxPoolLights = 256;
}

ArrayHeap<int> LightIndexPool::stack;
int LightIndexPool::count = 0;

DeviceLight::DeviceLight() : index(0)
{
    std::memset(&light, 0, sizeof(light));
    light.Type = D3DLIGHT_POINT;
    light.Attenuation1 = 1.0f;
}

bool DeviceLight::takeIndex()
{
    if (index != 0 || !D3D::Device::device)
        return false;
    // Popped only after the checks above, so a refused call never costs the pool an index.
    int taken = LightIndexPool::pop();
    if (taken == 0)
        return false;
    index = taken;
    // The light is set before it is enabled, because Direct3D gives an index enabled without one a
    // default directional light. Later changes to the light member need another SetLight.
    D3D::Device::device->SetLight(static_cast<DWORD>(index), &light);
    D3D::Device::device->LightEnable(static_cast<DWORD>(index), TRUE);
    return true;
}

void DeviceLight::releaseIndex()
{
    if (index == 0)
        return;
    // Without a device there is nothing to disable, but the index still goes back to the pool.
    if (D3D::Device::device)
        D3D::Device::device->LightEnable(static_cast<DWORD>(index), FALSE);
    LightIndexPool::push(index);
    index = 0;
}

void LightIndexPool::init(int maxActiveLights)
{
    clear();
    int n = maxActiveLights - 1;
    if (n < 1 || !stack.resize(n))
        return;
    // Bottom n, top 1.
    for (int i = 0; i < n; ++i)
        *stack.at(i) = n - i;
    // The array size stays n as the capacity, while count tells how many entries are free. With 8
    // active lights n is 7: pop gives 1, then 2, and 0 after seven pops.
    count = n;
}

void LightIndexPool::clear()
{
    stack.resize(0);
    count = 0;
}

int LightIndexPool::pop()
{
    if (count <= 0)
        return 0;
    return *stack.at(--count);
}

bool LightIndexPool::push(int index)
{
    if (count >= stack.getCount() || index < 1 || index > stack.getCount())
        return false;
    *stack.at(count++) = index;
    return true;
}

namespace D3D {

void Device::initLightIndices()
{
    TRACE_HERE();
    LightIndexPool::clear();
    if (!d3dDevice)
        return;
    D3DCAPS9 deviceCaps;
    if (FAILED(d3dDevice->GetDeviceCaps(&deviceCaps)))
        return;
    // Software vertex processing reports "unlimited" (0xffffffff): keep the pool small.
    DWORD lights = deviceCaps.MaxActiveLights;
    // Clamped while still unsigned: 0xffffffff cast to int would be -1 and leave the pool empty.
    // At 256 the pool holds 1 to 255.
    if (lights > kMaxPoolLights)
        lights = kMaxPoolLights;
    LightIndexPool::init(static_cast<int>(lights));
}

void releaseLightIndices()
{
    LightIndexPool::clear();
}

void setReflectionTexCoords(DWORD stage)
{
    if (!Device::device)
        return;
    Device::device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1);
    Device::device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
}

} // namespace D3D
