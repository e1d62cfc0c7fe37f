// The room's sun light from the room's lights.
#include "rooms/RoomSun.h"

#include "render/CoreDeviceBindings.h"
#include "render/SwapChain.h"
#include "render/TextureProjLight.h"

#include <algorithm>
#include <math.h>

// Blends the colours of the registered lights into the view's directional light and turns that
// light along the mean axis of the spot lights. Projections enter and leave the list through
// addTexProj and removeTexProj, which do not own them; update walks the list and skips entries
// that are no lights. Until setLight has supplied a view, update does nothing.
Room::Sun::Sun() : light(nullptr), direction(0.0f, 1.0f, 0.0f), lastBrightness(0.0f) {}

Room::Sun::~Sun()
{
    projections.clear(false);
}

void Room::Sun::setLight(D3D::Device::SwapChain* view)
{
    light = view ? &view->light : nullptr;
}

void Room::Sun::addTexProj(TextureProj* projection)
{
    projections.append(projection);
}

void Room::Sun::removeTexProj(TextureProj* projection)
{
    for (auto* node = projections.getHead(); node; node = node->next)
        if (node->element == projection) {
            node->remove(false);
            return;
        }
}

bool Room::Sun::update()
{
    if (!light)
        return false;
    float diffuse[3] = {0.04f, 0.04f, 0.04f};
    float specular[3] = {0.04f, 0.04f, 0.04f};
    vec3d sum;
    int cones = 0;
    for (auto* node = projections.getHead(); node; node = node->next) {
        if (!node->element->isLight())
            continue;
        const LightProj* l = static_cast<const LightProj*>(node->element);
        const float c[3] = {l->colour.r / 255.0f, l->colour.g / 255.0f, l->colour.b / 255.0f};
        // The weight grows with intensity and with the square root of the cone angle's share of
        // 360, capped at 1. Intensity 1 with a cone angle of 90 gives about 0.5 * 0.7 = 0.35.
        const float w = std::min(1.0f, powf(l->intensity, 1.3f) * powf(l->coneAngle * 0.0027777f, 0.5f) * 0.7f);
        for (int k = 0; k < 3; ++k) {
            // Adds a share of what is still missing to 1, so many lights approach full brightness
            // without passing it: a white light of weight 1 lifts 0.04 to 0.04 + 0.96 * 0.85 =
            // 0.856.
            diffuse[k] += (1.0f - diffuse[k]) * c[k] * 0.85f * w;
            specular[k] += (1.0f - specular[k]) * c[k] * 0.85f * w;
        }
        if (l->kind == TextureProj::kindSpot) {
            sum.subtractAssign(l->local.getRow(3));
            ++cones;
        }
    }
    if (cones > 0)
        sum.scale(1.0f / float(cones));
    direction = sum.normalize();

    for (int k = 0; k < 3; ++k) {
        light->diffuse[k] = diffuse[k];
        light->specular[k] = specular[k];
        light->ambient[k] = diffuse[k] * 0.5f;
    }
    light->diffuse[3] = light->specular[3] = light->ambient[3] = 1.0f;
    light->direction = direction;

    const float brightness = std::max(diffuse[0], std::max(diffuse[1], diffuse[2]));
    // Compared with the brightness last applied, not with the previous frame's, so slow drift adds
    // up: two steps of 0.02 pass on the second. Starting from 0, even the bare 0.04 without lights
    // passes once.
    if (fabsf(brightness - lastBrightness) <= 0.03f)
        return false;
    lastBrightness = brightness;
    D3D::apply(*light);
    return true;
}
