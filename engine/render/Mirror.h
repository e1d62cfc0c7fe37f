// A mirror: the scene drawn mirrored across a plane into the pixels of the mirror's own
// surface, with the stencil buffer as the mask. The owner draws both. Main thread only.
#pragma once

#include "core/Matrix.h"
#include "core/Plane.h"
#include "core/ViewFrustrum.h"
#include "render/Device.h"

class Mirror
{
public:
    // The mirror's owner (the room's floor).
    class Interface
    {
    public:
        virtual ~Interface() {}
        // Draws the mirror's surface; only its stencil mask is kept.
        virtual void drawMirrorSurface() = 0;
        // Draws the mirrored scene for the view, with the device's current view and projection.
        virtual void drawReflection(D3D::Device::SwapChain* view) = 0;
    };

    // A null owner disables the mirror.
    explicit Mirror(Interface* owner);
    Mirror(const Mirror&) = delete;
    Mirror& operator=(const Mirror&) = delete;

    // The mirror plane, and from it the reflection matrix.
    void setPlane(const plane3d& mirrorPlane);
    // Draws the mirrored scene into the mirror's pixels of the view's current target. Stencil
    // test, cull modes, view stack, light and the current view's world frustum are as before
    // afterwards. Nothing without an owner or a view.
    void render(D3D::Device::SwapChain* view);

    const plane3d& getPlane() const { return plane; }
    const plane3d& getReflectionPlane() const { return reflectionPlane; }
    const matrix3d& getReflection() const { return reflection; }
    const matrix3d& getReflectedView() const { return reflectedView; }

    // While set, the current view's world frustum is mirrored during the mirrored pass.
    int clipFrustum;

private:
    Interface* mirrorInterface;
    plane3d plane;
    plane3d reflectionPlane;
    matrix3d reflection;
    matrix3d reflectedView;
    plane3d savedPlanes[ViewFrustrum::maxPlanes];
    int savedPlaneCount;
};
