// Projected lights: construction with their shadow map, the light frustum of point and spot
// lights, the view and texture matrices, and the flame flicker.
#include "render/TextureProjLight.h"

#include "core/CrashTrace.h"
#include "render/Device.h"

#include <mmsystem.h>

#include <cmath>
#include <cstdlib>

// Builds the matrices, cull planes and Direct3D light of a projector that also lights the scene.
// Range, cone angle and the position in local go into updateFrustum, which rebuilds projection,
// view, planes and light position; updateMatrix then multiplies the placement with that
// projection, so after a change it has to run second. aimAt sets a stage matrix for a single
// target and leaves local alone. Flicker stands apart and only computes an offset and a
// brightness.
TRACE_FILE(L"render/TextureProjLight.cpp");

namespace {

// Wraps timeGetTime because its WINAPI calling convention does not match the plain function
// pointer of Flicker::clock on 32-bit targets.
DWORD systemClock()
{
    return timeGetTime();
}

const float kPi = 3.14159265f;

// One step of a walk: 20 % of the way to +1 or -1; the speed follows.
void stepWalk(float& walk, float& speed)
{
    const float target = (std::rand() % 2 == 0) ? 1.0f : -1.0f;
    walk += (target - walk) * 0.2f;
    // fabs is needed because pow of a negative base with a fractional exponent is NaN; the sign
    // returns on the next line. A walk of 0.2 gives a speed of about 0.87.
    const float magnitude = std::pow(std::fabs(walk), 0.8f) * kPi;
    speed = walk < 0.0f ? -magnitude : magnitude;
}

} // namespace

DWORD (*LightProj::Flicker::clock)() = systemClock;

LightProj::LightProj(int projectionKind, int shadowSize, float smoothingValue)
    : TextureProj(static_cast<TextureProj::InterfaceShader*>(this), projectionKind), coneAngle(30.0f),
      intensity(0.6f), range(30.0f), inverseRange(1.0f / 30.0f), colour(Color::ColorARGB(255, 255, 245, 235)),
      setting(1), shadowMap(this, shadowSize, smoothingValue, 0.03f, 0.01f)
{
    TRACE_HERE();
    light.light.Type = D3DLIGHT_POINT;
    light.light.Ambient.r = light.light.Ambient.g = light.light.Ambient.b = 0.0f;
    light.light.Ambient.a = 1.0f;
    light.light.Range = 10000.0f;
    light.light.Attenuation0 = 1.0f;
    light.light.Attenuation1 = 0.0f;
    light.light.Attenuation2 = 0.0f;
    light.index = 0;
    // Last, when the InterfaceShader part handed to the base constructor is itself constructed and
    // setProjectionStates can be called.
    createStateBlocks();
}

LightProj::~LightProj()
{
    TRACE_HERE();
    shadowMap.releaseDevice();
    light.releaseIndex();
}

void LightProj::setProjectionStates()
{
    IDirect3DDevice9* device = D3D::Device::device;
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void LightProj::updateViewMatrix()
{
    view.setRigidInverse(local);
    // The fourth column is written by hand so that view stays affine and a transformed point keeps
    // w = 1.
    view.m14 = view.m24 = view.m34 = 0.0f;
    view.m44 = 1.0f;
}

void LightProj::updateFrustum()
{
    const float r = range;
    const vec3d p = getPosition();
    if (kind == kindPoint) {
        projection.setOrthographic(2.0f * r, 2.0f * r, 0.01f, r);
        updateViewMatrix();
        static const vec3d directions[6] = {vec3d(0, 0, 1),  vec3d(0, 0, -1), vec3d(-1, 0, 0),
                                            vec3d(0, -1, 0), vec3d(1, 0, 0),  vec3d(0, 1, 0)};
        for (int i = 0; i < 6; ++i) {
            const vec3d& d = directions[i];
            // Each plane lies range away from the light with its normal pointing back at it: at
            // (10, 0, 0) with range 30 the +x plane passes through (40, 0, 0) with normal (-1, 0,
            // 0).
            frustum.planes[i].setNormalPoint(vec3d(-d.x, -d.y, -d.z), vec3d(p.x + d.x * r, p.y + d.y * r, p.z + d.z * r));
        }
        frustum.count = 6;
    } else {
        projection.setPerspective(coneAngle, 1.0f, 0.1f, 1.3f * r);
        updateViewMatrix();
        matrix3d viewProjection;
        viewProjection.multiply(view, projection);
        ViewFrustrum::extractFromMatrix(viewProjection, frustum);
    }
    light.light.Position.x = p.x;
    light.light.Position.y = p.y;
    light.light.Position.z = p.z;
    changed = 1;
}

void LightProj::updateMatrix(const matrix3d& parent)
{
    if (disabled)
        return;
    TextureProj::updateMatrix(parent);
    apply();
}

void LightProj::setRange(float value)
{
    // Keeps the division below away from zero. The planes and projection keep the old range until
    // updateFrustum runs.
    if (value <= 0.0f)
        return;
    range = value;
    inverseRange = 1.0f / value;
    changed = 1;
}

void LightProj::aimAt(const vec3d& point)
{
    const vec3d p = getPosition();
    vec3d direction;
    vec3d::minus(direction, point, p);
    if (vec3d::dot(direction, direction) < 1e-12f)
        return;
    direction.normalize();
    // Keeps an almost vertical direction from being exactly parallel to the y axis, where no
    // sideways axis follows from the two.
    if (std::fabs(direction.y) > 0.999f)
        direction.x += 0.001f;
    matrix3d placement;
    placement.setDirection(direction.normalize());
    placement.m41 = p.x;
    placement.m42 = p.y;
    placement.m43 = p.z;
    matrix3d aimed;
    aimed.multiply(matrix3d().setInverseOf(placement), projection).multiplyAssign(biasMatrix);
    // Overwrites appliedMatrix but not textureMatrix, so the next apply returns to the normal
    // placement.
    setStageMatrix(aimed);
}

// ---- Flicker

LightProj::Flicker::Flicker()
    : brightness(0.0f), walkA(0.0f), speedA(0.0f), angleA(0.0f), walkB(0.0f), speedB(0.0f), angleB(0.0f), lastStep(0)
{
}

void LightProj::Flicker::update(float strength)
{
    const int now = static_cast<int>(clock());
    // A long gap still gives a single step; missed steps are not made up.
    if (now - lastStep > 200) {
        lastStep = now;
        stepWalk(walkA, speedA);
        stepWalk(walkB, speedB);
    }
    angleA += std::sin(speedA) * 0.18f;
    angleB += std::sin(speedB) * 0.18f;
    const float s = 0.1f * strength;
    // A point on a sphere: the offset's length is 0.1 x strength whatever the angles are.
    offset.set(s * std::sin(angleA) * std::sin(angleB), s * std::cos(angleA), s * std::sin(angleA) * std::cos(angleB));
    // Swings between 1 - 0.3 x strength and 1; strength 1 with angleB 0 gives 0.85.
    brightness = (std::sin(angleB) + 1.0f) * 0.5f * 0.3f * strength + (1.0f - 0.3f * strength);
}
