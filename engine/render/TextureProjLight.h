// A texture projection that is also a light: a Direct3D light, range, cone angle, colour and
// intensity, and its shadow map. Point lights project over the cube around them, spot lights
// through a perspective frustum. LightProj::Flicker moves and dims a light like a flame.
#pragma once

#include "core/Color.h"
#include "render/DeviceLight.h"
#include "render/ShadowMap.h"
#include "render/TextureProj.h"

class LightProj : public TextureProj, public TextureProj::InterfaceShader
{
public:
    // Animates a light like a flame: an offset to move it by and a brightness factor.
    class Flicker
    {
    public:
        Flicker();
        virtual ~Flicker() {}
        // Every 200 ms the two random walks take a step; every call the angles move.
        virtual void update(float strength);

        vec3d offset;
        float brightness;
        float walkA;
        float speedA;
        float angleA;
        float walkB;
        float speedB;
        float angleB;
        int lastStep;

        // The clock of the walk steps (timeGetTime unless a test replaced it).
        static DWORD (*clock)();
    };

    // The light's shadow map gets shadowSize and smoothing (size -1: no device objects); the
    // state blocks are recorded at the end.
    LightProj(int kind, int shadowSize, float smoothing);
    // The shadow map goes, the Direct3D light is switched off and its index freed, then the
    // projection part goes.
    ~LightProj() override;

    bool isLight() const override { return true; }
    // Blends the light over the scene (source alpha, inverse source alpha).
    void setProjectionStates() override;

    // Projection, view and frustum from range, cone angle and the position in local; the light's
    // position follows; changed becomes 1.
    virtual void updateFrustum();
    // Unless disabled, the texture matrix as in updateMatrix of the projection; then apply.
    virtual void updateMatrix(const matrix3d& parent);
    // view = rigid inverse of local.
    void updateViewMatrix();
    // range, 1 / range, changed = 1.
    void setRange(float value);
    // A point light's projector looks from its position at point; the texture matrix is set on
    // stage 0.
    void aimAt(const vec3d& point);

    float coneAngle;
    float intensity;
    float range;
    float inverseRange;
    Color colour;
    int setting;
    vec3d offset;
    DeviceLight light;
    ShadowMap shadowMap;
};
