// The device-facing operations of the engine core's math types: matrices as transforms, the
// camera's matrices, the view light as light 0 and materials. All act on the process-wide device
// and do nothing without one; Direct3D's results are not looked at.
#pragma once

#include <d3d9.h>

struct matrix3d;
struct vec3d;
class Camera;
struct DirectionalLight;
struct Material;

namespace D3D {

// Hands the matrix to the device as the transform state, untransposed; returns the matrix.
const matrix3d& setTransform(const matrix3d& matrix, D3DTRANSFORMSTATETYPE state);
// The camera's view matrix as the view transform.
void applyView(const Camera& camera);
// The camera's projection as the projection transform.
void applyProjection(const Camera& camera);
// Camera::setOrientation, then applyView.
void setOrientation(Camera& camera, const vec3d* direction, const vec3d& up);
// The light as light 0 (directional, direction negated); light 0 is not enabled here.
void apply(const DirectionalLight& light);
// The Direct3D light that apply sets.
D3DLIGHT9 makeDeviceLight(const DirectionalLight& light);
// SetMaterial with the material.
void setOnDevice(const Material& material);

} // namespace D3D
