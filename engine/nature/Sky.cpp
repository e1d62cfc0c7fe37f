// The sky object of a render view.
#include "nature/Sky.h"

#include "core/CrashTrace.h"
#include "nature/AnimatedSky.h"
#include "render/SwapChain.h"
#include "render/ViewSun.h"

TRACE_FILE(L"nature/Sky.cpp");

Sky::Sky(D3D::Device::SwapChain* owner) : view(owner) {}

void Sky::update()
{
    TRACE_HERE();
    if (D3D::Device::SwapChain* current = D3D::Device::currentView) {
        const vec3d& eye = current->camera.position;
        world.m41 = eye.x;
        world.m42 = eye.y;
        world.m43 = eye.z;
    }
    if (view && view->animatedSky)
        view->animatedSky->refreshElevation();
}

void Sky::render()
{
    TRACE_HERE();
    // The box, dome and horizon records carry no geometry of their own yet; the sun's disc
    // comes after the dome.
    if (view && view->sun)
        view->sun->drawDisc(*this);
}
