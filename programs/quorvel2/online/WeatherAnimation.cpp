// The weather animation: which sun, moon, cloud, rain and snow sprites the current weather
// shows, and where they stand in front of the camera at the animation element.
#include "online/WeatherInstance.h"

#include "resources/WeatherResources.h"

#include "render/SwapChain.h"
#include "scene/SpriteManager.h"

#include <math.h>

#include <new>

// Turns the current weather into a few blended sprites and stands them facing the camera. rebuild
// lets compute reduce the weather to a State of sky, clouds and precipitation, and only when that
// differs from the last one does it make new sprites from plan. layout then places them for a
// world matrix, reading the same state, so new weather shows only after rebuild. Slots tie the
// steps together: 0 is sun or moon, 1 to 3 are clouds, 4 to 6 rain or snow, and a null slot is
// skipped.
typedef DecoManager::Functions::Weather::Instance::Animation Animation;

namespace {

struct Texture
{
    const wchar_t* name;
    uint16_t resource;
};

// By sprite kind: sun, moon, cloud, rain, snow.
const Texture textures[5] = {
    {L"WeatherSun", IDR_WEATHER_SUN},     {L"WeatherMoon", IDR_WEATHER_MOON}, {L"WeatherClouds", IDR_WEATHER_CLOUDS},
    {L"WeatherRain", IDR_WEATHER_RAIN},   {L"WeatherSnow", IDR_WEATHER_SNOW},
};

Color argb(int a, int r, int g, int b)
{
    return Color::ColorARGB(a, r, g, b);
}

// A shift from an anchor point in units of the element's size: x along the camera's right, y along
// its up, d against its forward, so a larger d stands nearer to the viewer.
struct Offset
{
    float x, y, d;
};

// Clouds: by cloud count, the offsets of A, B, C.
const Offset cloudOffsets[3][3] = {
    {{0.0f, -0.3f, 0.1f}, {0, 0, 0}, {0, 0, 0}},
    {{-0.3f, -0.3f, 0.1f}, {0.1f, -0.5f, 0.2f}, {0, 0, 0}},
    {{0.0f, 0.0f, -0.1f}, {-0.3f, -0.3f, 0.1f}, {0.2f, -0.5f, 0.2f}},
};
// Width and height factors by cloud, not by cloud count: a single cloud uses the first pair, and
// the nearer ones are smaller.
const float cloudSizes[3][2] = {{1.5f, 1.0f}, {1.4f, 0.9f}, {1.3f, 0.82f}};

// Rain or snow: by sprite count, the offsets of A, B, C.
const Offset dropOffsets[3][3] = {
    {{0.0f, 0.0f, 0.15f}, {0, 0, 0}, {0, 0, 0}},
    {{-0.2f, -0.15f, 0.05f}, {0.2f, -0.25f, 0.15f}, {0, 0, 0}},
    {{0.1f, 0.0f, -0.05f}, {-0.2f, -0.15f, 0.05f}, {0.2f, -0.25f, 0.15f}},
};

vec3d mul(const vec3d& v, float s)
{
    return vec3d(v.x * s, v.y * s, v.z * s);
}

vec3d add(const vec3d& a, const vec3d& b)
{
    return vec3d(a.x + b.x, a.y + b.y, a.z + b.z);
}

void place(SpriteManager::Sprite* sprite, const vec3d& right, const vec3d& up, const vec3d& forward,
           const vec3d& centre)
{
    // A slot is null when the state has no sprite for it or when rebuild could not make one.
    if (!sprite)
        return;
    matrix3d& f = sprite->frame;
    f.setIdentity();
    // The rows take the vectors as given, so the lengths of right and up set the sprite's size;
    // callers scale them beforehand.
    f.m11 = right.x, f.m12 = right.y, f.m13 = right.z;
    f.m21 = up.x, f.m22 = up.y, f.m23 = up.z;
    f.m31 = forward.x, f.m32 = forward.y, f.m33 = forward.z;
    f.m41 = centre.x, f.m42 = centre.y, f.m43 = centre.z;
}

} // namespace

Animation::Animation(Instance& instance) : owner(instance), sprites{}
{
}

Animation::~Animation()
{
    clear();
}

void Animation::clear()
{
    // The loop variable is a reference so that the null reaches the array; a second clear or a
    // later place then finds no deleted sprite.
    for (SpriteManager::Sprite*& sprite : sprites) {
        delete sprite;
        sprite = nullptr;
    }
    order.clear();
}

Animation::State Animation::compute(const LocalWeather::Current::Data& data, bool day, bool hasData, bool preview)
{
    State s;
    // The preview ignores the data and shows the sun with three clouds and three rain sprites.
    if (preview) {
        s.sky = 1;
        s.clouds = 3;
        s.precipitation = 3;
        return s;
    }
    if (!hasData)
        return s;
    const int32_t sky = day ? 1 : 2;
    s.sky = sky;
    // The tests build on each other and the last one that holds wins: 60 passes the first two and
    // gives 2 clouds, while exactly 25 gives none. Above 75 the sun or moon is hidden as well.
    if (data.clouds > 25)
        s.clouds = 1;
    if (data.clouds > 50)
        s.clouds = 2;
    if (data.clouds > 75) {
        s.clouds = 3;
        s.sky = 0;
    }
    // Codes overrule the percentage, and a later code overrules an earlier one. With 80 percent
    // clouds, code 801 brings the sun or moon back and leaves one cloud. Rain and snow codes leave
    // sky and clouds alone.
    for (int32_t code : data.conditions) {
        switch (code) {
        // Precipitation 1 to 3 is rain and 4 to 6 snow, each with one to three sprites.
        case 300: case 301: case 310: case 311: case 500: case 501: case 520: case 521: s.precipitation = 1; break;
        case 302: case 312: case 502: case 503: case 522: s.precipitation = 2; break;
        case 321: case 504: case 511: s.precipitation = 3; break;
        case 600: case 601: s.precipitation = 4; break;
        case 602: case 611: s.precipitation = 5; break;
        case 612: s.precipitation = 6; break;
        case 800: s.sky = sky; s.clouds = 0; break;
        case 801: s.sky = sky; s.clouds = 1; break;
        case 802: s.sky = sky; s.clouds = 2; break;
        case 803: case 804: s.sky = 0; s.clouds = 3; break;
        default: break;
        }
    }
    return s;
}

std::vector<Animation::Planned> Animation::plan(const State& state)
{
    // Sky and clouds are listed from the farthest to the nearest by their d in cloudOffsets, and
    // so are the drops by theirs. rebuild keeps this sequence in order.
    std::vector<Planned> out;
    auto skySprite = [&] {
        if (state.sky == 1 || state.sky == 2)
            out.push_back(Planned{state.sky == 1 ? sun : moon, 0, argb(255, 200, 200, 200)});
    };
    switch (state.clouds) {
    case 1:
        skySprite();
        out.push_back(Planned{cloud, 1, argb(210, 255, 255, 255)});
        break;
    case 2:
        skySprite();
        out.push_back(Planned{cloud, 1, argb(240, 128, 128, 128)});
        out.push_back(Planned{cloud, 2, argb(200, 255, 255, 255)});
        break;
    case 3:
        // With three clouds the first has d -0.1, behind the sun or moon at 0, so it comes before
        // the sky sprite.
        out.push_back(Planned{cloud, 1, argb(255, 64, 64, 64)});
        skySprite();
        out.push_back(Planned{cloud, 2, argb(240, 128, 128, 128)});
        out.push_back(Planned{cloud, 3, argb(200, 255, 255, 255)});
        break;
    default: skySprite(); break;
    }
    // One row per precipitation value; a row holds as many colours as that value has sprites.
    static const Color drops[6][3] = {
        {argb(255, 200, 200, 200)},
        {argb(240, 170, 170, 170), argb(200, 255, 255, 255)},
        {argb(255, 128, 128, 128), argb(240, 170, 170, 170), argb(200, 255, 255, 255)},
        {argb(255, 200, 200, 200)},
        {argb(240, 170, 170, 170), argb(200, 255, 255, 255)},
        {argb(255, 170, 170, 170), argb(240, 210, 210, 210), argb(200, 255, 255, 255)},
    };
    if (state.precipitation >= 1 && state.precipitation <= 6) {
        // Precipitation 5 gives (5 - 1) % 3 + 1 = 2 snow sprites, in slots 4 and 5 with the two
        // colours of row 4.
        const int count = (state.precipitation - 1) % 3 + 1;
        const int32_t kind = state.precipitation <= 3 ? rain : snow;
        for (int i = 0; i < count; ++i)
            out.push_back(Planned{kind, 4 + i, drops[state.precipitation - 1][i]});
    }
    return out;
}

void Animation::rebuild()
{
    const LocalWeather::Current& current = owner.getCurrent();
    const State next = compute(current.getData(), current.isDaytime(), current.hasData(), owner.isPreview());
    // Unchanged weather keeps the sprites, so repeated calls do not load textures again.
    if (next == state)
        return;
    // Stored before the sprites are made. A sprite that fails below is therefore not tried again
    // until the state changes.
    state = next;
    clear();
    for (const Planned& p : plan(state)) {
        SpriteManager::Rendersettings* settings = SpriteManager::Rendersettings::createBlended();
        if (!settings)
            continue;
        settings->alphaTest = 1;
        settings->alphaReference = 75;
        settings->fog = 0;
        settings->textureFactor = p.colour;
        SpriteManager::Sprite* sprite = new (std::nothrow) SpriteManager::Sprite(settings, owner.getView(), String());
        if (!sprite) {
            // No sprite has taken the settings over, so they are deleted here.
            delete settings;
            continue;
        }
        // Held here: a view that goes first only cuts the sprite off its list.
        sprite->heldByOwner = 1;
        const Texture& t = textures[p.kind];
        // Without a device the sprite is still made and placed, only without a texture.
        if (D3D::Device::device)
            sprite->texture.loadResource(String(t.name), String(L"dds"), t.resource, -1, -1, nullptr, 0, D3DFMT_DXT3,
                                         D3DPOOL_MANAGED, -1, false);
        sprites[p.slot] = sprite;
        order.push_back(p.slot);
    }
}

void Animation::layout(const matrix3d& world)
{
    DecoManager::Functions::Weather::Element* element = owner.getDefinition().getAnimationElement();
    D3D::Device::SwapChain* view = owner.getView();
    if (!element || !view)
        return;
    OrientedBox box;
    element->box.transform(box, world);
    // The box's half size along its first axis, times that axis's length in case it is not 1:
    // half1 2 and length 1.5 give 3. Sizes and distances below are multiples of s.
    const float s = box.half1 * sqrtf(box.axis1.x * box.axis1.x + box.axis1.y * box.axis1.y + box.axis1.z * box.axis1.z);
    const Camera& camera = view->camera;
    // With s = 2 the sky and cloud anchor lies 1.4 above the box's centre and the rain anchor 0.6
    // below it, both along the camera's up.
    const vec3d top = add(box.center, mul(camera.up, s * 0.7f));
    const vec3d bottom = add(box.center, mul(camera.up, -s * 0.3f));
    place(sprites[0], mul(camera.right, s), mul(camera.up, s), camera.forward, top);
    const int clouds = state.clouds;
    // The range test keeps clouds - 1 inside the offset table.
    for (int i = 0; clouds >= 1 && clouds <= 3 && i < clouds; ++i) {
        // For the second of two clouds and s = 2, the offset {0.1, -0.5, 0.2} moves it 0.2 right,
        // 1 down and 0.4 against forward.
        const Offset& o = cloudOffsets[clouds - 1][i];
        const vec3d centre = add(add(add(top, mul(camera.forward, -s * o.d)), mul(camera.right, s * o.x)),
                                 mul(camera.up, s * o.y));
        place(sprites[1 + i], mul(camera.right, s * cloudSizes[i][0]), mul(camera.up, s * cloudSizes[i][1]),
              camera.forward, centre);
    }
    // The same folding as in plan; the two must change together, or the slots filled there and the
    // slots placed here no longer match.
    const int drops = state.precipitation >= 1 && state.precipitation <= 6 ? (state.precipitation - 1) % 3 + 1 : 0;
    for (int i = 0; i < drops; ++i) {
        const Offset& o = dropOffsets[drops - 1][i];
        const vec3d centre = add(add(add(bottom, mul(camera.forward, -s * o.d)), mul(camera.right, s * o.x)),
                                 mul(camera.up, s * o.y));
        place(sprites[4 + i], mul(camera.right, s * 1.3f), mul(camera.up, s * 1.3f), camera.forward, centre);
    }
}
