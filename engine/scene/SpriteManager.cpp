// Sprites: the shared quad, the default shader's states, the sprite states and the list draw.
#include "scene/SpriteManager.h"

#include "core/String.h"
#include "render/FrameStatistics.h"
#include "render/SwapChain.h"

#include <cmath>
#include <cstring>
#include <new>

namespace SpriteManager {

// Draws textured unit squares from one shared four-vertex strip, each placed by its own world
// matrix. renderList and drawAlone bind the quad and set the common sampler and texture states,
// then Sprite::draw adds the sprite's matrix, textures and shader states around a two-triangle
// draw. All of this is device state that outlives the call, so beginSprites is paired with
// endSprites and a shader's apply with its restore. createQuad has to run first, because both
// paths return without drawing while the quad is null.
IDirect3DVertexBuffer9* sharedQuad = nullptr;

namespace {

// SetSamplerState takes a DWORD but Direct3D reads the mip bias as a float, so the bit pattern is
// passed on: 1.0f becomes 0x3F800000, where a plain cast would give 1.
DWORD floatBits(float value)
{
    DWORD bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Fog of the view being drawn, on or off.
void setFog(bool on)
{
    D3D::Device::SwapChain* view = D3D::Device::currentView;
    if (!view)
        return;
    if (on)
        view->enableFog();
    else
        view->disableFog(false);
}

// The view's own mip-map bias: making a view current sets 0 on every sampler.
const float kViewMipBias = 0.0f;

} // namespace

// The blend factors have no effect until alphaBlend is set, so a default instance draws opaque.
Rendersettings::Rendersettings()
    : fog(1), alphaBlend(0), depthTest(1), depthWrite(1), alphaTest(0), twoSided(0), alphaReference(127),
      sourceBlend(D3DBLEND_SRCALPHA), destinationBlend(D3DBLEND_DESTALPHA), mipBias(0.0f),
      textureFactor(Color::ColorARGB(255, 255, 255, 255)), stage1Operation(D3DTOP_DISABLE)
{
}

Rendersettings* Rendersettings::createBlended()
{
    Rendersettings* made = new (std::nothrow) Rendersettings();
    if (!made)
        return nullptr;
    made->alphaBlend = 1;
    made->sourceBlend = D3DBLEND_SRCALPHA;
    made->destinationBlend = D3DBLEND_INVSRCALPHA;
    // Writing depth would let a see-through sprite hide things drawn behind it later. The depth
    // test stays on from the constructor, so nearer geometry still covers the sprite.
    made->depthWrite = 0;
    made->fog = 0;
    return made;
}

// The members are read at every draw, so an owner can change them between frames without any
// rebuild step.
void Rendersettings::apply()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    d3d->SetRenderState(D3DRS_CULLMODE,
                        twoSided ? static_cast<DWORD>(D3DCULL_NONE) : static_cast<DWORD>(D3D::getDevice()->defaultCullMode));
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, alphaBlend ? TRUE : FALSE);
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest ? TRUE : FALSE);
    d3d->SetRenderState(D3DRS_ALPHAREF, alphaReference & 0xFF);
    d3d->SetRenderState(D3DRS_SRCBLEND, sourceBlend);
    d3d->SetRenderState(D3DRS_DESTBLEND, destinationBlend);
    d3d->SetRenderState(D3DRS_ZENABLE, depthTest ? D3DZB_TRUE : D3DZB_FALSE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, depthWrite ? TRUE : FALSE);
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR, textureFactor.toARGB());
    // While this is D3DTOP_DISABLE the texture cascade ends after stage 0, and a sprite's second
    // texture does not show.
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, stage1Operation);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, stage1Operation);
    d3d->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, floatBits(kViewMipBias + mipBias));
    setFog(fog != 0);
    // The quad's vertices carry no colour, so the second argument comes from the texture factor. A
    // factor alpha of 128 scales the texture's alpha by about one half.
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

// Sets fixed values rather than those found before apply, so a caller that had other states must
// set them again.
void Rendersettings::restore()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    d3d->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->defaultCullMode));
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, floatBits(kViewMipBias));
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    setFog(false);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

// Members are initialised in declaration order, which puts ownShader before shader; the copy
// depends on that. If the allocation fails both are null, and draw skips apply and restore.
Sprite::Sprite(Shader* givenShader, D3D::Device::SwapChain* view, const String& textureFile)
    : ownShader(givenShader ? givenShader : new (std::nothrow) Rendersettings()), hidden(0), unmaskedOnly(0),
      alternativeProjection(0), textureRotation{0.0f, 0.0f}, listNode(nullptr), heldByOwner(0), shader(ownShader)
{
    if (view && view->sprites)
        listNode = view->sprites->append(this);
    if (!textureFile.isEmpty())
        texture.load(textureFile, nullptr, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, -1, false);
}

Sprite::~Sprite()
{
    // Tests ownShader, not shader: the owner may have pointed shader at an object this sprite must
    // not delete.
    if (ownShader && ownShader->ownedBySprite())
        delete ownShader;
    // A list that is being emptied has no head any more; it frees the node itself.
    if (listNode && listNode->list->getHead())
        listNode->unlink();
    texture.release();
    secondTexture.release();
}

void deleteList(SCList<Sprite>* list)
{
    if (!list)
        return;
    for (SCList<Sprite>::Node* node = list->getHead(); node;) {
        SCList<Sprite>::Node* next = node->next;
        Sprite* sprite = node->element;
        if (sprite->heldByOwner) {
            // Cleared because the held sprite outlives the list, and its destructor would
            // otherwise follow a node that is gone.
            sprite->listNode = nullptr;
            node->unlink();
        }
        node = next;
    }
    delete list;
}

matrix3d textureRotationMatrix(float degrees)
{
    matrix3d m;
    if (degrees == 0.0f)
        return m;
    const float radians = degrees * 0.017453292f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // Translate by -0.5, rotate, translate back; a 2D texture matrix keeps its translation in row 3.
    m.m11 = c;
    m.m12 = s;
    m.m21 = -s;
    m.m22 = c;
    // For 90 degrees c = 0 and s = 1, so this row is (1, 0): the centre (0.5, 0.5) maps to itself
    // and the corner (0, 0) to (1, 0).
    m.m31 = 0.5f - 0.5f * c + 0.5f * s;
    m.m32 = 0.5f - 0.5f * s - 0.5f * c;
    return m;
}

// Relies on the caller having bound the quad and called beginSprites.
void Sprite::draw()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&frame));
    if (!texture.isEmpty())
        texture.bind(0);
    if (!secondTexture.isEmpty())
        secondTexture.bind(1);
    if (shader)
        shader->apply();
    D3D::Device::SwapChain* view = D3D::Device::currentView;
    // Remembers whether a projection was really pushed, so that the pop below never removes one
    // that belongs to someone else.
    bool pushed = false;
    if (alternativeProjection && view)
        pushed = D3D::getDevice()->pushProjection(&view->camera.farFreeProjection);
    // Both matrices are set even for a zero angle, since the previous sprite's rotation would
    // otherwise still be on the device.
    const matrix3d stage0 = textureRotationMatrix(textureRotation[0]);
    const matrix3d stage1 = textureRotationMatrix(textureRotation[1]);
    d3d->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&stage0));
    d3d->SetTransform(D3DTS_TEXTURE1, reinterpret_cast<const D3DMATRIX*>(&stage1));
    d3d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    D3D::FrameStatistics::add(2);
    if (pushed)
        D3D::getDevice()->popProjection();
    if (shader)
        shader->restore();
}

// Does not look at hidden or unmaskedOnly; those flags are tested in renderList.
void Sprite::drawAlone()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d || !sharedQuad)
        return;
    d3d->SetFVF(kQuadFvf);
    d3d->SetStreamSource(0, sharedQuad, 0, kQuadStride);
    beginSprites();
    draw();
    endSprites();
}

void beginSprites()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    for (DWORD stage = 0; stage < 2; ++stage) {
        d3d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        // Rotated coordinates leave the 0 to 1 range: at 45 degrees the corners reach about -0.21
        // and 1.21. Clamping repeats the edge texels there, where wrapping would show the opposite
        // side of the texture.
        d3d->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d3d->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // The quad has a single coordinate set, so stage 1 has to share set 0.
    d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE,
                        D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
}

void endSprites()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    for (DWORD stage = 0; stage < 2; ++stage) {
        d3d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        d3d->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        d3d->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                    D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
}

void renderList(SCList<Sprite>* list)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!list || !d3d || !sharedQuad)
        return;
    d3d->SetFVF(kQuadFvf);
    d3d->SetStreamSource(0, sharedQuad, 0, kQuadStride);
    beginSprites();
    const bool masked = D3D::getDevice()->renderMask != 0;
    // The next node is read after draw returns, so an override of draw must not take its own
    // sprite out of the list. List order is also blend order: later sprites go over earlier ones.
    for (SCList<Sprite>::Node* node = list->getHead(); node; node = node->next) {
        Sprite* sprite = node->element;
        if (sprite->hidden || (masked && sprite->unmaskedOnly))
            continue;
        sprite->draw();
    }
    endSprites();
}

void createQuad()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (sharedQuad || !d3d)
        return;
    // The managed pool survives a device reset, so the quad need not be made again after one. The
    // size is 4 * 20 = 80 bytes, the same as the 4 * 5 floats copied below.
    if (FAILED(d3d->CreateVertexBuffer(4 * kQuadStride, D3DUSAGE_WRITEONLY, kQuadFvf, D3DPOOL_MANAGED, &sharedQuad,
                                       nullptr))) {
        sharedQuad = nullptr;
        return;
    }
    // Strip order is top left, top right, bottom left, bottom right, with v running down as y runs
    // up. The sides are 1 long and centred on the origin, so the first two rows of a sprite's
    // frame give its width and height directly.
    static const float vertices[4][5] = {
        {-0.5f, 0.5f, 0.0f, 0.0f, 0.0f},
        {0.5f, 0.5f, 0.0f, 1.0f, 0.0f},
        {-0.5f, -0.5f, 0.0f, 0.0f, 1.0f},
        {0.5f, -0.5f, 0.0f, 1.0f, 1.0f},
    };
    void* data = nullptr;
    if (SUCCEEDED(sharedQuad->Lock(0, 0, &data, 0))) {
        memcpy(data, vertices, sizeof(vertices));
        sharedQuad->Unlock();
    }
}

void releaseQuad()
{
    D3D::releaseInterface(&sharedQuad);
}

} // namespace SpriteManager
