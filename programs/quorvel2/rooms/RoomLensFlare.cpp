// The flares and glows of a room's lights.
#include "rooms/RoomLensFlare.h"

#include "core/String.h"
#include "render/TextureProjLight.h"
#include "render/ViewSun.h"

#include <algorithm>
#include <math.h>

namespace {

// The flare picture: a soft white core with a faint ring, alpha following the brightness.
void flareTexel(uint8_t* texel, int column, int row, const D3DSURFACE_DESC& desc)
{
    const float half = float(desc.Width) * 0.5f;
    const float dx = (float(column) + 0.5f - half) / half;
    const float dy = (float(row) + 0.5f - half) / half;
    const float r = sqrtf(dx * dx + dy * dy);
    const float core = std::max(0.0f, 1.0f - r);
    const float ringDistance = (r - 0.8f) / 0.06f;
    const float ring = 0.35f * expf(-ringDistance * ringDistance);
    const float value = std::min(1.0f, core * core + ring);
    const uint8_t v = uint8_t(value * 255.0f);
    texel[0] = texel[1] = texel[2] = texel[3] = v;
}

void scaleRows(matrix3d& m, float s)
{
    m.m11 *= s, m.m12 *= s, m.m13 *= s;
    m.m21 *= s, m.m22 *= s, m.m23 *= s;
    m.m31 *= s, m.m32 *= s, m.m33 *= s;
}

} // namespace

Room::LensFlare::LightProjInfo::LightProjInfo(D3D::Device::SwapChain* view, LightProj* lightProj,
                                              const StructTexture& flareTexture, const StructTexture& glowTexture)
    : light(lightProj), flare(view, nullptr, nullptr), glow(view, nullptr, nullptr), savedHidden(0),
      flareNode(nullptr), glowNode(nullptr)
{
    // Additive: the tinted picture added to the scene, no depth.
    flare.settings.sourceBlend = D3DBLEND_SRCCOLOR;
    flare.settings.destinationBlend = D3DBLEND_ONE;
    flare.settings.zTest = 0;
    flare.settings.zWrite = 0;
    flare.settings.colour = 0;
    flare.texture.assign(flareTexture);
    glow.settings.sourceBlend = D3DBLEND_SRCALPHA;
    glow.settings.destinationBlend = D3DBLEND_ONE;
    glow.texture.assign(glowTexture);
    glow.hidden = 1;
    if (view && view->sprites) {
        flareNode = view->sprites->append(&flare);
        glowNode = view->sprites->append(&glow);
    }
}

Room::LensFlare::LightProjInfo::~LightProjInfo()
{
    if (glowNode)
        glowNode->unlink();
    if (flareNode)
        flareNode->unlink();
}

Room::LensFlare::LensFlare() : view(nullptr), occlusion(4) {}

Room::LensFlare::~LensFlare()
{
    clear();
}

void Room::LensFlare::joinScene(D3D::Device::SwapChain* renderView)
{
    view = renderView;
    const String flareName(L"LensFlare");
    if (!flareTexture.attachByName(flareName)) {
        flareTexture.create(flareName, 64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        flareTexture.generate(flareTexel);
    }
    if (!glowTexture.attachByName(String(L"SunTex")))
        createSunTexture(glowTexture);
}

void Room::LensFlare::addTexProj(TextureProj* projection)
{
    if (!projection->isLight())
        return;
    LightProj* light = static_cast<LightProj*>(projection);
    if (!light->setting)
        return;
    LightProjInfo* info = new (std::nothrow) LightProjInfo(view, light, flareTexture, glowTexture);
    if (info && !flares.append(info))
        delete info;
}

void Room::LensFlare::removeTexProj(TextureProj* projection)
{
    for (auto* node = flares.getHead(); node; node = node->next)
        if (node->element->light == projection) {
            node->remove(true);
            return;
        }
}

void Room::LensFlare::clear()
{
    flares.clear(true);
}

Room::LensFlare::LightProjInfo* Room::LensFlare::getFlare(int index) const
{
    auto* node = flares.getHead();
    for (; node && index > 0; --index)
        node = node->next;
    return node ? node->element : nullptr;
}

float Room::LensFlare::flareIntensity(const LightProj& light, const vec3d& q)
{
    if (light.kind != TextureProj::kindSpot)
        return 1.0f;
    const float a = 0.7f * light.coneAngle;
    vec3d back;
    vec3d::negated(back, q);
    const float u = vec3d::angleDegrees(light.local.getRow(3), back);
    const float t = std::min(1.0f, std::max(0.0f, (a - u) / a * light.intensity));
    return powf(t, 0.22f);
}

void Room::LensFlare::update()
{
    const int n = flareCount();
    if (!view || n == 0)
        return;
    if (!occlusion.ensureSize(n))
        return;
    D3D::Device::OccludePos* points = occlusion.getData();
    int i = 0;
    for (auto* node = flares.getHead(); node; node = node->next, ++i) {
        points[i] = D3D::Device::OccludePos();
        points[i].position = node->element->light->getPosition();
    }
    view->testVisibility(points, n, false);

    const vec3d eye = view->camera.position;
    i = 0;
    for (auto* node = flares.getHead(); node; node = node->next, ++i) {
        LightProjInfo& info = *node->element;
        const LightProj& light = *info.light;
        info.flare.hidden = points[i].hidden || light.disabled ? 1 : 0;
        if (info.flare.hidden)
            continue;
        const vec3d position = light.getPosition();
        vec3d q;
        vec3d::minus(q, position, eye).normalize();
        matrix3d& frame = info.flare.frame;
        frame.setDirection(q);
        frame.m41 = position.x;
        frame.m42 = position.y;
        frame.m43 = position.z;
        const float s = sqrtf(vec3d::distance(position, eye)) * 1.28f;
        scaleRows(frame, s);

        const float intensity = flareIntensity(light, q);
        const Color& c = light.colour;
        info.colour = Color::ColorARGB(0, int(c.r * intensity), int(c.g * intensity), int(c.b * intensity));
        info.flare.settings.colour = info.colour.toARGB();

        info.glow.frame = frame;
        info.glow.settings.colour =
            Color::ColorARGB(int(powf(light.intensity, 0.6f) * 200.0f), c.r, c.g, c.b).toARGB();
        scaleRows(info.glow.frame, 1.4f * s);
    }
}

void Room::LensFlare::hideFlaresForMirror()
{
    for (auto* node = flares.getHead(); node; node = node->next) {
        node->element->savedHidden = node->element->flare.hidden;
        node->element->flare.hidden = 1;
    }
}

void Room::LensFlare::restoreFlaresAfterMirror()
{
    for (auto* node = flares.getHead(); node; node = node->next)
        node->element->flare.hidden = node->element->savedHidden;
}

void Room::LensFlare::showGlows()
{
    for (auto* node = flares.getHead(); node; node = node->next)
        node->element->glow.hidden = 0;
}

void Room::LensFlare::hideGlows()
{
    for (auto* node = flares.getHead(); node; node = node->next)
        node->element->glow.hidden = 1;
}
