// Matrices, camera, view light and materials handed to the process-wide device.
#include "render/CoreDeviceBindings.h"

#include "core/Camera.h"
#include "core/CrashTrace.h"
#include "core/DirectionalLight.h"
#include "core/Material.h"
#include "core/Matrix.h"
#include "render/Device.h"

#include <cstring>

// Passes the engine's matrices, materials and view light to the Direct3D device. Matrices and
// materials are reinterpreted in place, whereas the light is converted into a D3DLIGHT9 first. The
// only state used is the global device pointer, tested before each device call.
TRACE_FILE(L"render/CoreDeviceBindings.cpp");

namespace D3D {

// The casts below rely on equal layout. These checks catch a changed size but not reordered
// members.
static_assert(sizeof(matrix3d) == sizeof(D3DMATRIX), "a matrix3d is handed to the device as it is");
static_assert(sizeof(Material) == sizeof(D3DMATERIAL9), "a Material is handed to the device as it is");

const matrix3d& setTransform(const matrix3d& matrix, D3DTRANSFORMSTATETYPE state)
{
    if (Device::device)
        Device::device->SetTransform(state, reinterpret_cast<const D3DMATRIX*>(&matrix));
    return matrix;
}

void applyView(const Camera& camera)
{
    TRACE_HERE();
    setTransform(camera.view, D3DTS_VIEW);
}

void applyProjection(const Camera& camera)
{
    setTransform(camera.projection, D3DTS_PROJECTION);
}

void setOrientation(Camera& camera, const vec3d* direction, const vec3d& up)
{
    // The camera must be updated first, since applyView sends its stored view matrix.
    camera.setOrientation(direction, up);
    applyView(camera);
}

D3DLIGHT9 makeDeviceLight(const DirectionalLight& light)
{
    D3DLIGHT9 result;
    // Position, range and the other fields that are not set below stay zero.
    std::memset(&result, 0, sizeof(result));
    result.Type = D3DLIGHT_DIRECTIONAL;
    // Copies four floats in the order r, g, b, a, so each light colour array must hold at least
    // four.
    std::memcpy(&result.Diffuse, light.diffuse, sizeof(result.Diffuse));
    std::memcpy(&result.Specular, light.specular, sizeof(result.Specular));
    std::memcpy(&result.Ambient, light.ambient, sizeof(result.Ambient));
    // Direct3D wants the direction in which light travels, so a stored (0, 1, 0) shines along (0,
    // -1, 0).
    result.Direction.x = -light.direction.x;
    result.Direction.y = -light.direction.y;
    result.Direction.z = -light.direction.z;
    result.Attenuation0 = 1.0f;
    return result;
}

void apply(const DirectionalLight& light)
{
    if (!Device::device)
        return;
    D3DLIGHT9 deviceLight = makeDeviceLight(light);
    Device::device->SetLight(0, &deviceLight);
}

void setOnDevice(const Material& material)
{
    if (Device::device)
        Device::device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material));
}

} // namespace D3D
