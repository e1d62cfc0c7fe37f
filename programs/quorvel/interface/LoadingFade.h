// The soft hand-over from a loading screen to the scene: a full-view panel in the render view's
// interface layer that shows the screen's grey picture and fades out from half transparency.
#pragma once

#include "core/Surface.h"

#include "render/Device.h"
#include "render/UserInterfacePanel.h"

class LoadingFade
{
public:
    // The picture (grey bytes, rows without gaps) is read when the panel is made; view may be
    // null (then no panel is made).
    LoadingFade(D3D::Device::SwapChain* view, const surface1d<unsigned char>* picture);
    // Deletes a panel that is still there.
    ~LoadingFade();
    LoadingFade(const LoadingFade&) = delete;
    LoadingFade& operator=(const LoadingFade&) = delete;

    // After the loading display's thread stopped: a panel on layer 1 covering the view's render
    // target, alpha 127, blended, showing the picture, fading out at 0.1 per second. Nothing
    // without a view; false when the panel could not be made.
    bool createFadePanel();
    // The panel's "Background" texture from the picture (the panel takes its size); false when
    // the texture cannot be made.
    bool fillBackground();
    // Once a frame: deletes the panel once it has faded out. True while a panel is left.
    bool update();

    UserInterface::Panel* fadePanel;

private:
    D3D::Device::SwapChain* view;
    const surface1d<unsigned char>* picture;
};
