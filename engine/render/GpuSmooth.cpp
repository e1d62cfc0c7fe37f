// The two-pass Gaussian blur: kernel, 8-bit taps, the tap quads and the two passes.
#include "render/GpuSmooth.h"

#include "core/CrashTrace.h"
#include "core/String.h"
#include "render/DirectGraphics.h"
#include "render/RenderTexture.h"
#include "render/ScreenDraw.h"
#include "render/SwapChain.h"

#include <cmath>
#include <cstdio>

// Blurs a texture by adding shifted copies of it, each scaled by an 8-bit weight carried in the
// vertex alpha. setup turns sigma into a kernel, the kernel into taps and the taps into quads for
// both passes, and takes the targets; apply then draws the horizontal pass into the intermediate
// target and the vertical one from there into the result. setup has to run before apply, which
// draws nothing while a buffer or the intermediate target is missing. In mode 1 the result is a
// cube in the default pool, so reset hooks release and remake it around a device reset.
TRACE_FILE(L"render/GpuSmooth.cpp");

namespace {

const DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct TapVertex
{
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
static_assert(sizeof(TapVertex) == GpuSmooth::kVertexBytes, "tap vertex layout");

} // namespace

GpuSmooth::GpuSmooth(D3DFORMAT formatArgument)
    : mode(0), blendMode(0), format(formatArgument), filter(D3DTEXF_POINT), intermediate(nullptr), result(nullptr),
      vertexBuffer(nullptr), indexBuffer(nullptr), vertexCount(0), indexCount(0), radius(0), tapCount(0), hooked(0), ownsIntermediate(0), ownsResult(0)
{
    // One weight of 1 with radius 0 is the identity: if the first setup gets a sigma of zero,
    // makeTaps returns the single tap 255 and the blur becomes a plain copy.
    kernel[0] = 1.0f;
    for (int i = 1; i < kMaxWeights; ++i)
        kernel[i] = 0.0f;
    for (int i = 0; i < kMaxWeights; ++i)
        tapBytes[i] = 0;
}

GpuSmooth::~GpuSmooth()
{
    release();
    // The hooks hold this object's address, so they must be gone before it is.
    unhook();
    dropUnsharedTargets();
}

void GpuSmooth::dropUnsharedTargets()
{
    // Targets of key -1 are this blur's own; shared ones stay in the list for their next user.
    if (ownsIntermediate)
        RenderTexture::remove(intermediate, &RenderTexture::getList());
    if (ownsResult)
        RenderTexture::remove(result, &RenderTexture::getList());
    intermediate = nullptr;
    result = nullptr;
    ownsIntermediate = 0;
    ownsResult = 0;
}

void GpuSmooth::hook()
{
    // Only the cube lives in the default pool; the buffers are managed and survive a reset.
    if (hooked)
        return;
    D3D::getDevice()->addResetHook(D3D::Device::releaseShadowMaps, &GpuSmooth::releaseForReset, this);
    D3D::getDevice()->addResetHook(D3D::Device::restoreShadowMaps, &GpuSmooth::restoreAfterReset, this);
    hooked = 1;
}

void GpuSmooth::unhook()
{
    if (!hooked)
        return;
    D3D::getDevice()->removeResetHook(D3D::Device::releaseShadowMaps, &GpuSmooth::releaseForReset, this);
    D3D::getDevice()->removeResetHook(D3D::Device::restoreShadowMaps, &GpuSmooth::restoreAfterReset, this);
    hooked = 0;
}

void GpuSmooth::makeKernel(float sigma)
{
    // A larger sigma would need more weights than the kernel holds.
    if (sigma > kMaxSigma)
        sigma = kMaxSigma;
    // Written as a negation so that a NaN sigma is turned away too; radius and kernel then keep
    // their earlier values.
    if (!(sigma > 0.0f))
        return;
    // Four sigmas on each side: 1.5 gives r = 6 and 13 weights, the limit 31.75 gives r = 127 and
    // 255 weights, which still fit kMaxWeights.
    int r = static_cast<int>(std::ceil(sigma * 4.0f));
    if (r < 1)
        return;
    radius = r;
    float factor = -0.5f / (sigma * sigma);
    float sum = 0.0f;
    for (int x = -r; x <= r; ++x) {
        float w = std::exp(static_cast<float>(x * x) * factor);
        kernel[x + r] = w;
        sum += w;
    }
    for (int i = 0; i <= 2 * r; ++i)
        kernel[i] /= sum;
    for (int i = 2 * r + 1; i < kMaxWeights; ++i)
        kernel[i] = 0.0f;
}

// Rounds each weight to a byte and packs the nonzero ones together. For sigma 1.5 the 13 weights
// become 2, 9, 28, 54, 68, 54, 28, 9, 2: the two outermost on each side round to zero, and the sum
// is 254. Positions are not returned, so setup can place the taps rightly only because a symmetric
// kernel loses the same number at each end. bytes needs room for one entry even when count is 0.
int GpuSmooth::makeTaps(const float* weights, int count, uint8_t* bytes)
{
    int taps = 0;
    for (int i = 0; i < count; ++i) {
        float scaled = weights[i] * 255.0f;
        int value = static_cast<int>(scaled);
        if (scaled - static_cast<float>(value) > 0.5f)
            ++value;
        if (value < 0)
            value = 0;
        if (value > 255)
            value = 255;
        if (value != 0)
            bytes[taps++] = static_cast<uint8_t>(value);
    }
    if (taps == 0)
        bytes[taps++] = 255;
    return taps;
}

// Tries to attach to a cube already known under this name before making one, so blurs of equal
// edge can share it. Needs size, which setup fills in first.
void GpuSmooth::createCube()
{
    int edge = static_cast<int>(size.x);
    wchar_t name[32];
    _snwprintf(name, 32, L"CubeSmoothMap%i", edge);
    name[31] = 0;
    String cubeName(name);
    if (!cubeResult.attachByName(cubeName))
        cubeResult.createCube(cubeName, static_cast<UINT>(edge), 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT);
}

void GpuSmooth::setup(const intvec2d& targetSize, int modeArgument, int blendModeArgument, int filterArgument,
                      float sigma, int resultKey, int intermediateKey)
{
    TRACE_HERE();
    // Everything from an earlier setup goes first, so a size below 1 leaves a blur that draws
    // nothing rather than one with old targets.
    release();
    dropUnsharedTargets();
    if (targetSize.x < 1 || targetSize.y < 1)
        return;
    const float texelU = 1.0f / static_cast<float>(targetSize.x);
    const float texelV = 1.0f / static_cast<float>(targetSize.y);
    makeKernel(sigma);
    tapCount = makeTaps(kernel, 2 * radius + 1, tapBytes);

    mode = modeArgument;
    blendMode = blendModeArgument;
    filter = filterArgument;
    size.set(static_cast<float>(targetSize.x), static_cast<float>(targetSize.y));
    // The fallback has to precede the creation of targets and cube, and it overwrites format, so
    // later setups stay with A8R8G8B8 too.
    if (format == D3DFMT_A16B16G16R16F && !DirectGraphics::instance().floatTargets)
        format = D3DFMT_A8R8G8B8;

    intermediate = RenderTexture::acquire(intermediateKey, targetSize.x, &RenderTexture::getList(), targetSize.y,
                                          format, false, false);
    ownsIntermediate = intermediateKey == -1 && intermediate;
    if (mode == 0) {
        result = RenderTexture::acquire(resultKey, targetSize.x, &RenderTexture::getList(), targetSize.y, format,
                                        false, false);
        ownsResult = resultKey == -1 && result;
    } else {
        createCube();
        hook();
    }

    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    // Four vertices and six indices per tap and pass: nine taps give 36 and 54, and the buffers
    // hold both passes, 2016 and 216 bytes.
    vertexCount = tapCount * 4;
    indexCount = tapCount * 6;
    if (FAILED(d3d->CreateVertexBuffer(static_cast<UINT>(vertexCount * 2 * kVertexBytes), D3DUSAGE_WRITEONLY,
                                       kVertexFormat, D3DPOOL_MANAGED, &vertexBuffer, nullptr)) ||
        FAILED(d3d->CreateIndexBuffer(static_cast<UINT>(indexCount * 2 * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                      D3DPOOL_MANAGED, &indexBuffer, nullptr))) {
        release();
        return;
    }

    TapVertex* vertices = nullptr;
    if (SUCCEEDED(vertexBuffer->Lock(0, 0, reinterpret_cast<void**>(&vertices), 0))) {
        const float w = size.x;
        const float h = size.y;
        // Centres the taps on offset 0: nine taps run from -4 to 4, a single tap sits at 0.
        const int first = -((tapCount - 1) / 2);
        for (int pass = 0; pass < 2; ++pass) {
            for (int t = 0; t < tapCount; ++t) {
                float offset = static_cast<float>(first + t);
                float du = pass == 0 ? offset * texelU : 0.0f;
                float dv = pass == 0 ? 0.0f : offset * texelV;
                // The weight travels in the alpha byte of the diffuse colour; red, green and blue
                // stay 0 because drawPass does not use them.
                DWORD colour = static_cast<DWORD>(tapBytes[t]) << 24;
                TapVertex* q = vertices + (pass * tapCount + t) * 4;
                // Shifted by half a pixel so that pixel centres meet texel centres; on the
                // texel edges point sampling would pick either neighbour.
                q[0] = {-0.5f, -0.5f, 1.0f, 1.0f, colour, du, dv};
                q[1] = {w - 0.5f, -0.5f, 1.0f, 1.0f, colour, 1.0f + du, dv};
                q[2] = {-0.5f, h - 0.5f, 1.0f, 1.0f, colour, du, 1.0f + dv};
                q[3] = {w - 0.5f, h - 0.5f, 1.0f, 1.0f, colour, 1.0f + du, 1.0f + dv};
            }
        }
        vertexBuffer->Unlock();
    }
    uint16_t* indices = nullptr;
    if (SUCCEEDED(indexBuffer->Lock(0, 0, reinterpret_cast<void**>(&indices), 0))) {
        // Both passes use the same indices; the second pass starts at base vertex vertexCount.
        for (int copy = 0; copy < 2; ++copy) {
            for (int q = 0; q < tapCount; ++q) {
                uint16_t* i = indices + copy * indexCount + q * 6;
                // At most 255 taps give a highest index of 4 * 254 + 3 = 1019, well inside 16
                // bits.
                uint16_t base = static_cast<uint16_t>(4 * q);
                i[0] = base;
                i[1] = static_cast<uint16_t>(base + 1);
                i[2] = static_cast<uint16_t>(base + 2);
                i[3] = static_cast<uint16_t>(base + 2);
                i[4] = static_cast<uint16_t>(base + 1);
                i[5] = static_cast<uint16_t>(base + 3);
            }
        }
        indexBuffer->Unlock();
    }
}

void GpuSmooth::drawPass(int pass)
{
    TRACE_HERE();
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d || !vertexBuffer || !indexBuffer || vertexCount < 4)
        return;
    D3D::Device::SwapChain* view = D3D::Device::currentView;
    // The copies are added to what the target holds, so colour and alpha must start at zero.
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    if (view)
        view->disableFog(false);
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);

    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Blend mode 0 lets source alpha, the tap weight, scale the texture's colour: a weight of 68
    // adds 68/255 of it. The other modes multiply texture alpha by the weight and add it with
    // factor one, which blurs the alpha channel.
    if (blendMode == 0) {
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    } else {
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    }
    d3d->SetSamplerState(0, D3DSAMP_MAGFILTER, static_cast<DWORD>(filter));
    d3d->SetSamplerState(0, D3DSAMP_MINFILTER, static_cast<DWORD>(filter));
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, pass == 0 ? 0 : vertexCount, 0, static_cast<UINT>(vertexCount), 0,
                              static_cast<UINT>(indexCount / 3));

    // Puts back fixed values, not the ones found on entry, so a caller that relies on other blend,
    // filter, address or depth states has to set them again after the blur.
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    for (DWORD stage = 0; stage < 2; ++stage) {
        d3d->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d3d->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    if (view)
        view->enableFog();
}

void GpuSmooth::apply(const StructTexture* source, int face, bool fillAlpha, bool border, int borderAlpha,
                      D3D::Device::SwapChain& view)
{
    TRACE_HERE();
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d || !intermediate || !vertexBuffer || !indexBuffer)
        return;
    d3d->SetFVF(kVertexFormat);
    d3d->SetIndices(indexBuffer);
    d3d->SetStreamSource(0, vertexBuffer, 0, kVertexBytes);
    if (source)
        source->bind(0);
    else
        d3d->SetTexture(0, nullptr);

    IDirect3DSurface9* faceSurface = nullptr;
    if (mode == 1) {
        IDirect3DCubeTexture9* cube = cubeResult.isEmpty() ? nullptr : cubeResult.getCubeTexture();
        if (!cube || face < 0 || face > 5 ||
            FAILED(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &faceSurface)))
            faceSurface = nullptr;
    }
    bool haveResult = mode == 0 ? result != nullptr : faceSurface != nullptr;
    if (haveResult && view.pushRenderTexture(intermediate, nullptr)) {
        drawPass(0);
        view.popRenderTarget();
        // The intermediate texture may be read only after it has left the target stack, as
        // Direct3D 9 does not define sampling from the current target.
        intermediate->getTexture()->bind(0);
        bool pushed = mode == 0 ? view.pushRenderTexture(result, nullptr) : view.pushRenderTarget(faceSurface, nullptr);
        if (pushed) {
            drawPass(1);
            // Both steps work on the target still pushed; the border comes second, or fillAlpha
            // would overwrite its alpha.
            if (fillAlpha)
                view.fillAlpha(255, 0.0f);
            if (border)
                D3D::fillBorderAlpha(static_cast<int>(size.x), static_cast<int>(size.y), borderAlpha);
            view.popRenderTarget();
        }
    }
    // GetCubeMapSurface returned a counted reference, which would otherwise keep the cube alive
    // and block a device reset.
    D3D::releaseInterface(&faceSurface);
    d3d->SetTexture(0, nullptr);
}

const StructTexture* GpuSmooth::resultTexture() const
{
    if (mode == 0)
        return result ? result->getTexture() : nullptr;
    return cubeResult.isEmpty() ? nullptr : &cubeResult;
}

void GpuSmooth::bindResult(DWORD stage) const
{
    const StructTexture* texture = resultTexture();
    if (texture)
        texture->bind(stage);
    else if (D3D::Device::device)
        D3D::Device::device->SetTexture(stage, nullptr);
}

bool GpuSmooth::copyResultTo(StructTexture& texture) const
{
    const StructTexture* source = resultTexture();
    return source && texture.copyFromRenderTarget(*source);
}

// Keeps the render textures, their ownership flags and the hooks; apply draws nothing afterwards
// until setup runs again.
void GpuSmooth::release()
{
    cubeResult.release();
    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
    vertexCount = 0;
    indexCount = 0;
}

void GpuSmooth::releaseForReset(void* data)
{
    // Direct3D 9 refuses a Reset while default pool resources exist, so the cube has to go first.
    static_cast<GpuSmooth*>(data)->cubeResult.release();
}

void GpuSmooth::restoreAfterReset(void* data)
{
    GpuSmooth* smooth = static_cast<GpuSmooth*>(data);
    // A vertex buffer is the sign of a complete setup: after release it is null and the reset
    // brings no cube back.
    if (smooth->mode == 1 && smooth->vertexBuffer && smooth->cubeResult.isEmpty())
        smooth->createCube();
}
