// Loading fade panel.
#include "interface/LoadingFade.h"

#include "core/String.h"
#include "render/RenderLock.h"
#include "render/SwapChain.h"

#include <new>

// Lays a grey picture over the view as a half-transparent panel and lets it fade away.
// createFadePanel builds the panel, has fillBackground copy the picture into its texture and
// starts the fade at once; update then has to be polled, since it frees the finished panel. The
// view and the picture are borrowed, so both must still exist when the panel is made.
TRACE_FILE(L"quorvel/interface/LoadingFade.cpp");

LoadingFade::LoadingFade(D3D::Device::SwapChain* viewArgument, const surface1d<unsigned char>* pictureArgument)
    : fadePanel(nullptr), view(viewArgument), picture(pictureArgument)
{
}

LoadingFade::~LoadingFade()
{
    delete fadePanel;
}

bool LoadingFade::createFadePanel()
{
    TRACE_HERE();
    // A second call while a panel exists also returns false, so the first panel is neither leaked
    // nor restarted.
    if (!view || fadePanel)
        return false;
    const int width = view->currentTarget().width, height = view->currentTarget().height;
    if (width <= 0 || height <= 0)
        return false;
    fadePanel = new (std::nothrow) UserInterface::Panel(view, nullptr, 1, 1.0f, 0.1f);
    if (!fadePanel)
        return false;
    fadePanel->show();
    matrix3d& transform = fadePanel->ownShader.textureMatrices[0];
    // Direct3D 9 puts pixel centres half a pixel off the texel centres; the shift makes up for it,
    // 0.5 / 1000 = 0.0005 for a target 1000 wide.
    transform.m31 += 0.5f / width;
    transform.m32 += 0.5f / height;
    fadePanel->colour.a = 127;
    fadePanel->ownShader.blend = 1;
    fillBackground();
    // Has to follow fillBackground, which sets the panel to the picture's size. That call's result
    // is ignored: without a picture the panel still fades.
    fadePanel->setSize(static_cast<float>(width), static_cast<float>(height));
    fadePanel->fadeOut();
    return true;
}

bool LoadingFade::fillBackground()
{
    TRACE_HERE();
    if (!fadePanel || !picture || !picture->pixels || picture->width < 1 || picture->height < 1)
        return false;
    const int w = picture->width, h = picture->height;
    StructTexture& texture = fadePanel->ownShader.textures[0];
    D3D::lockRendering();
    texture.release();
    texture.create(String(L"Background"), w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9* d3dTexture = texture.isEmpty() ? nullptr : texture.getD3DTexture();
    bool filled = false;
    D3DLOCKED_RECT locked;
    if (d3dTexture && SUCCEEDED(d3dTexture->LockRect(0, &locked, nullptr, 0))) {
        fadePanel->setSize(static_cast<float>(w), static_cast<float>(h));
        for (int y = 0; y < h; y++) {
            // Pitch can be larger than w * 4, so texture rows step by Pitch while picture rows
            // step by w.
            uint8_t* row = static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
            const unsigned char* grey = picture->pixels + static_cast<ptrdiff_t>(y) * w;
            for (int x = 0; x < w; x++) {
                row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = grey[x];
                row[x * 4 + 3] = 255;
            }
        }
        d3dTexture->UnlockRect(0);
        filled = true;
    }
    D3D::unlockRendering();
    return filled;
}

bool LoadingFade::update()
{
    if (fadePanel && !fadePanel->isVisible() && fadePanel->fadeState == UserInterface::Widget::fadeNone) {
        delete fadePanel;
        fadePanel = nullptr;
    }
    return fadePanel != nullptr;
}
