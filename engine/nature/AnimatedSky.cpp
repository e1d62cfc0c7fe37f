// The animated sky dome: sun angles, the five-colour model, progressive recolouring of the
// visible patches and their drawing.
#include "nature/AnimatedSky.h"

#include "core/ViewFrustrum.h"
#include "render/Device.h"
#include "render/FrameStatistics.h"
#include "render/SwapChain.h"
#include "scene/Mesh.h"

#include <cmath>

namespace {

const float kPi = 3.14159265f;
const float kDegrees = 180.0f / kPi;
// Half the angle between the three horizon samples, in radians.
const float kHorizonSpread = 0.7679449f;

float clampTo(float v, float low, float high)
{
    return v < low ? low : (v > high ? high : v);
}

ColorValue presetColour(int red, int green, int blue)
{
    return ColorValue::ColorValueARGB(0.0f, red / 255.0f, green / 255.0f, blue / 255.0f);
}

// Leaves sum.a untouched, so a sum started with alpha 0 keeps it through every added term.
void addScaled(ColorValue& sum, const ColorValue& c, float f)
{
    sum.r += c.r * f;
    sum.g += c.g * f;
    sum.b += c.b * f;
}

// Works bottom-up: both subtrees go before the node that points to them. A null child ends the
// recursion, and inner nodes may hold a null mesh.
void deleteTree(AnimatedSky::Node* node)
{
    if (!node)
        return;
    deleteTree(node->left);
    deleteTree(node->right);
    delete node->mesh;
    delete node;
}

} // namespace

// The size serves both as the stream stride in render() and as the divisor for the vertex capacity
// in recolour().
static_assert(sizeof(AnimatedSky::Vertex) == 16, "dome vertices are 16 bytes");

// Keeps the pointer rather than a copy, so the direction must outlive the sky; later changes to it
// are picked up by update().
AnimatedSky::AnimatedSky(const vec3d* lightDirection)
    : root(nullptr), patches(nullptr), visible(32), patchCount(0), frameCounter(0), visibleCount(0),
      vertexBuffer(nullptr), indexBuffer(nullptr), sunDirection(lightDirection), lastSun(0.0f, 1.0f, 0.0f),
      azimuth(0.0f), sunElevation(0.0f), rate(0.0f), brightness(0.0f), dusk(0.0f), lightReceiver(nullptr),
      distance(0.0f)
{
    colours[kDaySky] = presetColour(33, 103, 171);
    colours[kSunsetGlow] = presetColour(209, 121, 38);
    colours[kNightGlow] = presetColour(39, 96, 171);
    colours[kHaze] = presetColour(121, 121, 141);
    colours[kHalo] = presetColour(255, 255, 0);
    refreshElevation();
}

AnimatedSky::~AnimatedSky()
{
    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
    deleteTree(root);
    root = nullptr;
    if (patches)
        for (unsigned i = 0; i < patchCount; ++i)
            delete[] patches[i].directions;
    delete[] patches;
    patches = nullptr;
    patchCount = 0;
}

// Linear in the elevation: 0.51 with the sun on the horizon, full from about 0.45 upwards and zero
// below about -0.46.
float AnimatedSky::brightnessFor(float elevation)
{
    return clampTo((elevation + 0.1f) * 1.1f + 0.4f, 0.0f, 1.0f);
}

void AnimatedSky::refreshElevation()
{
    if (!sunDirection)
        return;
    const vec3d& s = *sunDirection;
    if (s.x == 0.0f && s.y == 0.0f && s.z == 0.0f)
        return;
    // Measured from +z towards +x. The arctangent can't tell opposite directions apart, hence the
    // half turn added for negative x: (1, 0, 0) gives 90 degrees or 0.25, (-1, 0, 0) gives 270 or
    // 0.75.
    float angle = s.x == 0.0f ? (s.z > 0.0f ? 0.0f : 180.0f) : 90.0f - std::atan(s.z / s.x) * kDegrees;
    if (s.x < 0.0f)
        angle += 180.0f;
    azimuth = angle / 360.0f;

    float h = std::sqrt(s.x * s.x + s.z * s.z);
    angle = s.y == 0.0f ? (h > 0.0f ? 0.0f : 180.0f) : 90.0f - std::atan(h / s.y) * kDegrees;
    if (s.y < 0.0f)
        angle += 180.0f;
    // Folds suns below the horizon to negative angles: straight down comes out as 270 above and
    // becomes -90, so elevation -1.
    if (angle > 90.0f)
        angle -= 360.0f;
    sunElevation = angle / 90.0f;

    brightness = brightnessFor(sunElevation);
    // Both branches meet at 1 on the horizon; dusk falls to 0.2 at the zenith and, by the cube, to
    // 0.125 at elevation -0.5.
    dusk = sunElevation > 0.0f ? 1.0f - 0.8f * sunElevation : std::pow(1.0f + sunElevation, 3.0f);
    dusk = clampTo(dusk, -1.0f, 1.0f);
}

ColorValue AnimatedSky::colourOf(const vec3d& d) const
{
    const vec3d s = sunDirection ? *sunDirection : vec3d(0.0f, 1.0f, 0.0f);
    const float e = sunElevation;
    // Angle to the sun as a fraction of a half turn, 0 at the sun and 1 opposite. The clamp keeps
    // a dot product rounded past 1 from making acos return NaN.
    float a = std::acos(clampTo(vec3d::dot(s, d), -1.0f, 1.0f)) / kPi;
    float h = clampTo(s.x * d.x + s.z * d.z, 0.0f, 1.0f);

    ColorValue sum = colours[kDaySky].scaled(brightness);
    sum.a = 0.0f;

    // Strongest at the horizon below the sun, where it equals dusk; at the horizon 90 degrees or
    // more aside only 0.3 of dusk remains.
    float f = clampTo(dusk * (1.0f - (std::acos(h) / kPi * 1.4f + (1.0f - std::pow(1.0f - d.y, 5.0f)) * 0.5f)),
                      0.0f, 1.0f);
    // Share of the glow passed from the sunset to the night colour as the sun sinks: 0 at the
    // horizon, 0.875 at elevation -0.5.
    float w = e <= 0.0f ? 1.0f - std::pow(1.0f + e, 3.0f) : 0.0f;
    addScaled(sum, colours[kSunsetGlow], f * (1.0f - w));
    addScaled(sum, colours[kNightGlow], f * w);

    float k = clampTo((e + 0.05f) * 3.0f, 0.0f, 1.0f);
    // A direction with y rounded above 1 would give pow a negative base with a fractional
    // exponent, which is NaN.
    float m = 1.0f - d.y > 0.0f ? 1.0f - d.y : 0.0f;
    addScaled(sum, colours[kHaze], k * (0.8f - (1.0f - std::pow(m, 1.4f)) * 0.8f));

    addScaled(sum, colours[kHalo], 0.25f * std::pow(1.0f - a, 5.0f));

    float g = 0.15f - (1.0f - std::pow(1.0f - (a > 0.0f ? a : 0.0f), 3.3f)) * 0.15f;
    // recolour() shifts these channels into bytes, so a value above 1 would spill into the
    // neighbouring channel.
    sum.r = clampTo(sum.r + g, 0.0f, 1.0f);
    sum.g = clampTo(sum.g + g, 0.0f, 1.0f);
    sum.b = clampTo(sum.b + g, 0.0f, 1.0f);
    return sum;
}

void AnimatedSky::update()
{
    refreshElevation();
    const vec3d s = sunDirection ? *sunDirection : lastSun;

    if (lightReceiver) {
        float e = clampTo(sunElevation, -0.15f, 0.15f);
        // Tints the white sunlight only near the horizon: k is 0 at elevations 0.15 and -0.15 and
        // peaks at 0.65 at 0.
        float k = 0.65f * std::sin((0.15f - e) * 3.3333333f * kPi);
        const ColorValue& glow = colours[kSunsetGlow];
        lightReceiver->setSunLight(ColorValue::ColorValueARGB(0.0f, 1.0f - k + k * glow.r, 1.0f - k + k * glow.g,
                                                              1.0f - k + k * glow.b));
        if (const D3D::Device::SwapChain* current = D3D::Device::currentView) {
            vec3d f(current->camera.forward.x, 0.0f, current->camera.forward.z);
            f.normalize();
            ColorValue sum;
            // Averages the sky colour at the horizon straight ahead and 44 degrees to either side
            // of the view.
            const float angles[3] = {-kHorizonSpread, 0.0f, kHorizonSpread};
            for (float angle : angles) {
                float c = std::cos(angle), n = std::sin(angle);
                addScaled(sum, colourOf(vec3d(f.x * c + f.z * n, 0.0f, f.z * c - f.x * n)), 0.33333334f);
            }
            lightReceiver->setHorizon(sum);
        }
    }

    // A sun that did not move decays the rate even where its dot product with itself falls
    // just below 1.
    float c = vec3d::dot(s, lastSun);
    if (c >= 1.0f || (s.x == lastSun.x && s.y == lastSun.y && s.z == lastSun.z)) {
        rate *= 0.99f;
    } else {
        // Averages the old rate with 130 times the angle moved in radians: 0.01 radians from rate
        // 0 gives 0.65. lastSun changes only in this branch, so moves too small to register add up
        // until they do.
        float r = (std::acos(clampTo(c, -1.0f, 1.0f)) * 130.0f + rate) * 0.5f;
        rate = r < 1.0f ? r : 1.0f;
        lastSun = s;
    }

    // Must run once per frame before render(), since recolour() skips patches still marked done.
    for (unsigned i = 0; i < patchCount; ++i)
        patches[i].done = 0;
    ++frameCounter;
}

void AnimatedSky::collectVisible()
{
    visibleCount = 0;
    if (root)
        visitNode(root);
}

void AnimatedSky::visitNode(Node* node)
{
    // Without a current view nothing is culled and the whole tree is collected.
    const D3D::Device::SwapChain* current = D3D::Device::currentView;
    if (current && ViewFrustrum::testBox(node->box, current->camera.worldFrustum) == Relation::Outside)
        return;
    if (!node->mesh && (node->left || node->right)) {
        if (node->left)
            visitNode(node->left);
        if (node->right)
            visitNode(node->right);
        return;
    }
    if (node->patchIndex >= patchCount)
        return;
    Patch* patch = &patches[node->patchIndex];
    Patch** slot = visible.at(visibleCount);
    if (!slot)
        return;
    *slot = patch;
    ++visibleCount;
    // recolour() stores frameCounter + 1, which matches here after the next update(). A mismatch
    // means the patch missed a frame and its colours may be stale; the done test spares patches
    // already coloured when render() runs again in the same frame.
    if (patch->lastFrame != frameCounter && !patch->done)
        patch->restart = 1;
}

void AnimatedSky::recolour()
{
    D3DVERTEXBUFFER_DESC desc;
    void* locked = nullptr;
    if (FAILED(vertexBuffer->GetDesc(&desc)) || FAILED(vertexBuffer->Lock(0, 0, &locked, 0)) || !locked)
        return;
    const unsigned capacity = desc.Size / sizeof(Vertex);
    Vertex* vertices = static_cast<Vertex*>(locked);
    for (int v = 0; v < visibleCount; ++v) {
        Patch& patch = *visible.getData()[v];
        if (patch.done)
            continue;
        unsigned start = patch.progress;
        unsigned end;
        if (patch.restart) {
            start = 0;
            end = patch.vertexCount;
            patch.restart = 0;
        } else {
            // With 200 vertices and rate 0.25, 50 are coloured per frame and a full pass takes
            // four frames.
            patch.progress += static_cast<unsigned>(static_cast<float>(patch.vertexCount) * rate);
            end = patch.progress < patch.vertexCount ? patch.progress : patch.vertexCount;
        }
        // Comparing against the remaining capacity avoids an unsigned sum that could wrap; the
        // first test keeps the subtraction itself from wrapping.
        if (patch.directions && patch.firstVertex <= capacity && end <= capacity - patch.firstVertex)
            for (unsigned i = start; i < end; ++i) {
                ColorValue c = colourOf(patch.directions[i]);
                vertices[patch.firstVertex + i].colour =
                    0xFF000000u | (static_cast<DWORD>(c.r * 255.0f) << 16) |
                    (static_cast<DWORD>(c.g * 255.0f) << 8) | static_cast<DWORD>(c.b * 255.0f);
            }
        if (end >= patch.vertexCount)
            patch.progress = 0;
        patch.done = 1;
        patch.lastFrame = frameCounter + 1;
    }
    vertexBuffer->Unlock();
}

void AnimatedSky::render()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    collectVisible();
    if (!d3d || !vertexBuffer || !indexBuffer || visibleCount == 0)
        return;
    // Needs the list and restart flags that collectVisible() has just set.
    recolour();

    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Takes the second argument alone, by default the vertex colour at stage 0, so no texture
    // affects the dome.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d3d->SetFVF(kFvf);
    d3d->SetIndices(indexBuffer);
    d3d->SetStreamSource(0, vertexBuffer, 0, sizeof(Vertex));
    for (int v = 0; v < visibleCount; ++v) {
        const Patch& patch = *visible.getData()[v];
        const UINT triangles = patch.indexCount / 3;
        // The base vertex is 0, so indices count from the start of the shared buffer, not from the
        // patch's first vertex.
        d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, patch.firstVertex, patch.vertexCount, patch.firstIndex,
                                  triangles);
        D3D::FrameStatistics::add(static_cast<int32_t>(triangles));
    }
    // Sets fixed values for later drawing rather than restoring what was set before.
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}
