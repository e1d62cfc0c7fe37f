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
    // Both offsets are divided by half the width, so the picture has to be square, as joinScene
    // makes it. The 0.5 samples texel centres: at width 64, column 0 gives -31.5 / 32 = -0.98 and
    // column 32 gives 0.016.
    const float half = float(desc.Width) * 0.5f;
    const float dx = (float(column) + 0.5f - half) / half;
    const float dy = (float(row) + 0.5f - half) / half;
    const float r = sqrtf(dx * dx + dy * dy);
    const float core = std::max(0.0f, 1.0f - r);
    // A Gaussian bump around r = 0.8. There core is 0.2, so the value is 0.04 + 0.35 = 0.39 and
    // the byte is 99. The cap at 1 keeps the conversion to a byte in range.
    const float ringDistance = (r - 0.8f) / 0.06f;
    const float ring = 0.35f * expf(-ringDistance * ringDistance);
    const float value = std::min(1.0f, core * core + ring);
    const uint8_t v = uint8_t(value * 255.0f);
    texel[0] = texel[1] = texel[2] = texel[3] = v;
}

// Scales the three axis rows and leaves the fourth alone, so a sprite grows around its position.
void scaleRows(matrix3d& m, float s)
{
    m.m11 *= s, m.m12 *= s, m.m13 *= s;
    m.m21 *= s, m.m22 *= s, m.m23 *= s;
    m.m31 *= s, m.m32 *= s, m.m33 *= s;
}

} // namespace

// The flare gets this record as its shader, so its drawing goes through apply and restore. The
// glow gets none and is drawn with its own render settings, changed here to additive blending
// weighted by alpha.
Room::LensFlare::LightProjInfo::LightProjInfo(D3D::Device::SwapChain* view, LightProj* lightProj,
                                              const StructTexture& flareTexture, const StructTexture& glowTexture)
    : light(lightProj), flare(this, view, String()), glow(nullptr, view, String()), savedHidden(0)
{
    // The record owns both sprites; the view's list only draws them.
    flare.heldByOwner = 1;
    glow.heldByOwner = 1;
    flare.texture.assign(flareTexture);
    // The same picture goes in twice, because apply adds the second texture stage to the first.
    flare.secondTexture.assign(flareTexture);
    glow.texture.assign(glowTexture);
    SpriteManager::Rendersettings& settings = glowSettings();
    settings.alphaBlend = 1;
    settings.sourceBlend = D3DBLEND_SRCALPHA;
    settings.destinationBlend = D3DBLEND_ONE;
    // The glow stays hidden until showGlows.
    glow.hidden = 1;
}

// The cast is unchecked and relies on the glow having been made without a shader of its own.
SpriteManager::Rendersettings& Room::LensFlare::LightProjInfo::glowSettings()
{
    return *static_cast<SpriteManager::Rendersettings*>(glow.ownShader);
}

void Room::LensFlare::LightProjInfo::apply()
{
    IDirect3DDevice9* device = D3D::Device::device;
    // Stage 0 takes the bare picture, stage 1 adds the second one and stage 2 multiplies the sum
    // by twice the tint: a sum of 0.5 under a tint of 0.5 gives 0.5.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The source is weighted by its own colour, so 0.5 adds 0.25 to the screen and black adds
    // nothing.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
}

// Sets fixed values and not the states found before apply, so the drawing that follows starts from
// texture times diffuse, no blending and depth on.
void Room::LensFlare::LightProjInfo::restore()
{
    IDirect3DDevice9* device = D3D::Device::device;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
}

Room::LensFlare::LensFlare() : view(nullptr), occlusion(4) {}

Room::LensFlare::~LensFlare()
{
    clear();
}

// Must run before addTexProj, which hands the view and both pictures to every new record. A
// picture already known by name is attached; it is made only when there is none.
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
    // This test makes the cast to LightProj below valid.
    if (!projection->isLight())
        return;
    LightProj* light = static_cast<LightProj*>(projection);
    if (!light->setting)
        return;
    LightProjInfo* info = new (std::nothrow) LightProjInfo(view, light, flareTexture, glowTexture);
    // The list takes the record over only when append succeeds; otherwise it is deleted here.
    if (info && !flares.append(info))
        delete info;
}

void Room::LensFlare::removeTexProj(TextureProj* projection)
{
    for (auto* node = flares.getHead(); node; node = node->next)
        if (node->element->light == projection) {
            // The node is gone after this, so the loop must not go on to node->next.
            node->remove(true);
            return;
        }
}

void Room::LensFlare::clear()
{
    flares.clear(true);
}

// An index past the end gives null; zero or less gives the first record.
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
    // For a cone angle of 40 the fade ends at a = 28. With intensity 1, u = 14 gives t = 0.5 and a
    // result of about 0.86; from u = 28 on the result is 0.
    const float a = 0.7f * light.coneAngle;
    vec3d back;
    // q runs from the viewer to the light, so it is reversed before it is compared with the
    // light's direction.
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
        // The buffer is kept between frames, so each entry is reset first. Entry i belongs to the
        // i-th record, and the second loop relies on the same list order.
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
        // A hidden flare skips the rest, so its glow also keeps the frame and tint it had.
        if (info.flare.hidden)
            continue;
        const vec3d position = light.getPosition();
        vec3d towards;
        vec3d::minus(towards, position, eye);
        const vec3d q = towards.normalized();
        matrix3d& frame = info.flare.frame;
        frame.setDirection(q);
        frame.m41 = position.x;
        frame.m42 = position.y;
        frame.m43 = position.z;
        // Size grows with the root of the distance: 2.56 at distance 4 and 5.12 at 16, so a far
        // flare shrinks on screen more slowly than a solid object.
        const float s = sqrtf(vec3d::distance(position, eye)) * 1.28f;
        scaleRows(frame, s);

        // The pattern turns as the viewer moves.
        const float k = 10.0f * (towards.x + towards.y + towards.z);
        // The two layers turn in opposite directions at different rates; k = 1 gives -0.5 and 1.5.
        info.flare.textureRotation[0] = -0.5f * k;
        info.flare.textureRotation[1] = 1.5f * k;

        const float intensity = flareIntensity(light, q);
        const Color& c = light.colour;
        info.colour = Color::ColorARGB(0, int(c.r * intensity), int(c.g * intensity), int(c.b * intensity));

        // The copied frame already carries the factor s and is scaled by 1.4 * s below, 1.4 * s *
        // s in total. That is about 2.3 times the distance, so the glow keeps roughly the same
        // apparent size.
        info.glow.frame = frame;
        // The alpha sets the glow's strength: intensity 1 gives 200, 0.5 gives 131.
        info.glowSettings().textureFactor =
            Color::ColorARGB(int(powf(light.intensity, 0.6f) * 200.0f), c.r, c.g, c.b);
        scaleRows(info.glow.frame, 1.4f * s);
    }
}

// Pair each call with restoreFlaresAfterMirror. A second call in between would save the forced 1
// and lose the real state.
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
