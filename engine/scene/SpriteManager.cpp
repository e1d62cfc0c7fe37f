// Camera-facing sprites and their shared quad.
#include "scene/SpriteManager.h"

#include "core/String.h"
#include "render/SwapChain.h"

#include <cstring>

namespace SpriteManager {

IDirect3DVertexBuffer9* sharedQuad = nullptr;

Sprite::Settings::Settings()
    : alphaBlend(1), keepFog(0), zTest(1), zWrite(0), alphaTest(0), alphaReference(0),
      sourceBlend(D3DBLEND_SRCALPHA), destinationBlend(D3DBLEND_INVSRCALPHA), colour(0xFFFFFFFFu)
{
}

Sprite::Sprite(D3D::Device::SwapChain* owner, const Settings* spriteSettings, const String* textureFile)
    : hidden(0), useCameraProjection(0), view(owner)
{
    if (spriteSettings)
        settings = *spriteSettings;
    if (textureFile && !textureFile->isEmpty())
        texture.load(*textureFile, nullptr, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, -1, false);
}

Sprite::~Sprite() {}

void Sprite::draw()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || !sharedQuad)
        return;
    D3D::Device::SwapChain* current = D3D::Device::currentView;
    if (current && !settings.keepFog)
        current->disableFog(false);
    device->SetFVF(kQuadFvf);
    device->SetStreamSource(0, sharedQuad, 0, kQuadStride);
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&frame));
    if (useCameraProjection && current)
        device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&current->camera.projection));

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, settings.alphaBlend ? TRUE : FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, settings.sourceBlend);
    device->SetRenderState(D3DRS_DESTBLEND, settings.destinationBlend);
    device->SetRenderState(D3DRS_ZENABLE, settings.zTest ? D3DZB_TRUE : D3DZB_FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, settings.zWrite ? TRUE : FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, settings.alphaTest ? TRUE : FALSE);
    device->SetRenderState(D3DRS_ALPHAREF, settings.alphaReference);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, settings.colour);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    texture.bind(0);

    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);

    // The sprite state ends: the engine's defaults again.
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    if (useCameraProjection && current)
        device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(D3D::getDevice()->getProjection()));
    if (current && !settings.keepFog)
        current->enableFog();
}

void renderList(SCList<Sprite>* list)
{
    if (!list)
        return;
    for (SCList<Sprite>::Node* node = list->getHead(); node; node = node->next) {
        Sprite* sprite = node->element;
        if (!sprite->hidden)
            sprite->draw();
    }
}

void createSharedQuad()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (sharedQuad || !device)
        return;
    if (FAILED(device->CreateVertexBuffer(4 * kQuadStride, D3DUSAGE_WRITEONLY, kQuadFvf, D3DPOOL_MANAGED, &sharedQuad,
                                          nullptr))) {
        sharedQuad = nullptr;
        return;
    }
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

void releaseSharedQuad()
{
    D3D::releaseInterface(&sharedQuad);
}

} // namespace SpriteManager
