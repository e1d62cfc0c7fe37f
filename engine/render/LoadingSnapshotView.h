// The render view as the picture source of a waiting screen's snapshot.
#pragma once

#include "core/LoadingProgress.h"
#include "render/SwapChain.h"

class LoadingSnapshotView : public LoadingProgress::View
{
public:
    // view may be null (every capture then fails); not owned.
    explicit LoadingSnapshotView(D3D::Device::SwapChain* view) : swapChain(view) {}
    virtual ~LoadingSnapshotView() = default;

    void setSwapChain(D3D::Device::SwapChain* view) { swapChain = view; }
    D3D::Device::SwapChain* getSwapChain() const { return swapChain; }

    // The view's last frame through the device's capture, rows top first.
    bool captureImage(surface2d<Color24>& image, int width, int height) override;

private:
    D3D::Device::SwapChain* swapChain;
};
