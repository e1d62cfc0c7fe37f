// Cloud layers of a render view's sky: scrolling, lighting towards the sun and drawing.
#include "nature/SkyCloudLayer.h"

#include "nature/AnimatedSky.h"
#include "nature/Sky.h"
#include "render/FrameStatistics.h"
#include "render/SwapChain.h"
#include "render/ViewSun.h"

#include <cmath>
#include <cstring>

namespace {

// The camera's ground position at the last update.
struct LastCamera {
    // 0 until an update has stored a position, so that the first one measures no movement instead
    // of a jump from the origin. All layers share this one record.
    int known;
    float x;
    float z;
};
LastCamera lastCamera = {0, 0.0f, 0.0f};

const DWORD kCloudFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The dome's elevation and brightness; without a dome those of the view light.
void domeValues(const Sky& sky, float& elevation, float& brightness)
{
    const AnimatedSky* dome = sky.view ? sky.view->animatedSky : nullptr;
    if (dome) {
        elevation = dome->sunElevation;
        brightness = dome->brightness;
        return;
    }
    // Without a view the elevation is taken as 1. Brightness then follows from the elevation by
    // the dome's own function.
    elevation = sky.view ? ViewSun::elevation(*sky.view) : 1.0f;
    brightness = AnimatedSky::brightnessFor(elevation);
}

} // namespace

// A new layer has no buffers, so render skips it until they are filled. The scale starts at 1
// because update divides by it.
SkyCloudLayer::SkyCloudLayer()
    : vertexBuffer(nullptr), indexBuffer(nullptr), vertexCount(0), triangleCount(0), fade{0.0f, 0.0f}, cover(0.5f),
      speed(0.0f), windX(0.0f), windZ(0.0f), scale(1.0f)
{
}

SkyCloudLayer::~SkyCloudLayer()
{
    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
    brightnessTexture.release();
    cloudTexture.release();
}

// The next updateAll then starts from the camera's new place and passes on a movement of 0, so a
// sudden change of place does not enter the texture offsets.
void SkyCloudLayer::resetCamera()
{
    lastCamera.known = 0;
}

// Turns the camera's ground movement since the last call into one offset given to each layer of
// the list, then stores the position for the next call. Height changes are ignored.
void SkyCloudLayer::updateAll(D3D::Device::SwapChain* view, SCList<SkyCloudLayer>& list)
{
    D3D::Device::SwapChain* current = D3D::Device::currentView ? D3D::Device::currentView : view;
    if (!current)
        return;
    const vec3d& camera = current->camera.position;
    if (!lastCamera.known) {
        lastCamera.known = 1;
        lastCamera.x = camera.x;
        lastCamera.z = camera.z;
    }
    float dx = (camera.x - lastCamera.x) * kCameraScroll;
    float dz = (camera.z - lastCamera.z) * kCameraScroll;
    // The light is that of the sky's own view, even when the camera belongs to another current
    // view.
    const vec3d& light = view ? view->light.direction : current->light.direction;
    for (SCList<SkyCloudLayer>::Node* node = list.getHead(); node; node = node->next)
        node->element->update(light, dx, dz);
    lastCamera.x = camera.x;
    lastCamera.z = camera.z;
}

void SkyCloudLayer::update(const vec3d& lightDirection, float dx, float dz)
{
    // The offset builds up call by call, with no time step in it: windX 2, speed 0.5, dx 0 and
    // scale 4 add 0.25 each time. The scale must not be 0.
    textureMatrix.m41 += (windX * speed + dx) / scale;
    textureMatrix.m42 += (windZ * speed + dz) / scale;
    if (!vertexBuffer || vertexCount <= 0)
        return;
    void* locked = nullptr;
    // The colours are read back as well as written, so the buffer must not be write-only.
    if (FAILED(vertexBuffer->Lock(0, static_cast<UINT>(vertexCount * kVertexSize), &locked, 0)) || !locked)
        return;
    vec3d n(lightDirection.x, 0.0f, lightDirection.z);
    n.normalize();
    // Packs the light's ground direction as a colour, mapping -1 to 1 onto 0 to 255 for the dot
    // product in texture stage 0. The direction (1, 0, 0) gives 0xFF7F7F; green stays at 127
    // because y is 0.
    const uint32_t rgb = (static_cast<uint32_t>(n.x * 127.5f + 127.5f) << 16) |
                         (static_cast<uint32_t>(n.y * 127.5f + 127.5f) << 8) |
                         static_cast<uint32_t>(n.z * 127.5f + 127.5f);
    uint8_t* vertex = static_cast<uint8_t*>(locked);
    for (int i = 0; i < vertexCount; ++i, vertex += kVertexSize) {
        uint32_t colour;
        memcpy(&colour, vertex + 12, sizeof(colour));
        // The vertex's own alpha is kept, since stage 1 multiplies it into the cloud's opacity.
        colour = (colour & 0xFF000000u) | rgb;
        memcpy(vertex + 12, &colour, sizeof(colour));
    }
    vertexBuffer->Unlock();
}

// Mixes orange near the horizon with white for a higher sun, scaled by the cover. With full cover,
// elevation 0 gives (255, 125, 50), elevation 1 gives white and -0.1 gives (121, 59, 23), as white
// is left out below the horizon. A cover of 0.5 or less gives black. For elevations from -1 to 1
// no channel exceeds 255 and spills into its neighbour.
DWORD SkyCloudLayer::tintColour(float elevation, float cover)
{
    float m = std::pow(1.0f - std::fabs(elevation), 7.0f);
    float w = elevation > 0.0f ? 1.0f - m : 0.0f;
    float k = clamp01((cover - 0.5f) * 2.0f);
    m = clamp01(m);
    const float orange[3] = {1.0f, 125.0f / 255.0f, 50.0f / 255.0f};
    DWORD channels[3];
    for (int i = 0; i < 3; ++i)
        channels[i] = static_cast<DWORD>((orange[i] * m + w) * k * 255.0f);
    return (channels[0] << 16) | (channels[1] << 8) | channels[2];
}

// The grey added to the clouds, higher with more cover and more light. At brightness 1 a cover of
// 1 gives 235 and 0.5 gives 235 - 127 = 108, while a cover of 0 gives -20, cut to 0. At brightness
// 0 and full cover 11 remains, from the added 0.05. The brightness must not be negative, as the
// power would not be a number.
int SkyCloudLayer::brightnessGrey(float brightness, float cover)
{
    float b = clamp01(std::pow(brightness, 1.1f) + 0.05f);
    int g = static_cast<int>(static_cast<float>(235 - static_cast<int>((1.0f - cover) * 255.0f)) * b);
    return g < 0 ? 0 : (g > 255 ? 255 : g);
}

// Sets the states once for the whole list, lets each layer draw in list order and puts fixed
// defaults back. The blend factors are those already on the device.
void SkyCloudLayer::renderAll(Sky& sky, SCList<SkyCloudLayer>& list)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(sky.matrixPointer));
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);

    // Colour passes through three stages: the cloud texture dotted with the light direction in the
    // vertex colour, times the tint in the texture factor, plus the grey of the brightness
    // texture. Stage 1 also forms the opacity from texture alpha and vertex alpha.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    d3d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // The vertices have a single coordinate pair, so stages 1 and 2 must read set 0 instead of the
    // set of their own number.
    d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    d3d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD);
    d3d->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_CURRENT);
    d3d->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    d3d->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    d3d->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 0);

    float elevation = 0.0f;
    float brightness = 0.0f;
    domeValues(sky, elevation, brightness);
    for (SCList<SkyCloudLayer>::Node* node = list.getHead(); node; node = node->next)
        node->element->render(elevation, brightness);

    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    for (DWORD stage = 1; stage <= 2; ++stage) {
        d3d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d3d->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
        d3d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d3d->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        d3d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        // Each stage goes back to the coordinate set of its own number.
        d3d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
    }
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// Expects the stages set by renderAll; only the values that differ between layers are set here.
void SkyCloudLayer::render(float elevation, float brightness)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    // The layer is drawn only while both fade values are below 1; the negated form also rejects a
    // value that is not a number.
    if (!vertexBuffer || !indexBuffer || vertexCount <= 0 || triangleCount <= 0 || !(fade[0] < 1.0f) ||
        !(fade[1] < 1.0f))
        return;
    const D3DMATRIX* matrix = reinterpret_cast<const D3DMATRIX*>(&textureMatrix);
    d3d->SetTransform(D3DTS_TEXTURE0, matrix);
    cloudTexture.bind(0);
    // The tint has alpha 0, which does no harm because no stage takes its alpha from the texture
    // factor.
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR, tintColour(elevation, cover));
    d3d->SetTransform(D3DTS_TEXTURE1, matrix);
    d3d->SetTransform(D3DTS_TEXTURE2, matrix);
    cloudTexture.bind(1);

    const DWORD grey = static_cast<DWORD>(brightnessGrey(brightness, cover));
    const DWORD texel = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
    IDirect3DTexture9* texture = brightnessTexture.getD3DTexture();
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT rect;
    // Each texel is written as four bytes, so only the 32-bit formats are accepted. When a test or
    // the lock fails, the texture keeps its former content and the layer is still drawn.
    if (texture && SUCCEEDED(texture->GetLevelDesc(0, &desc)) &&
        (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8) &&
        SUCCEEDED(texture->LockRect(0, &rect, nullptr, 0))) {
        // Rows are stepped by the pitch, which may be larger than four times the width.
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                memcpy(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch + x * 4, &texel, sizeof(texel));
        texture->UnlockRect(0);
    }
    brightnessTexture.bind(2);

    d3d->SetFVF(kCloudFvf);
    d3d->SetStreamSource(0, vertexBuffer, 0, kVertexSize);
    d3d->SetIndices(indexBuffer);
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertexCount), 0,
                              static_cast<UINT>(triangleCount));
    D3D::FrameStatistics::add(triangleCount);
}
