// Snapshot capture of a render view for the waiting screens.
#include "render/LoadingSnapshotView.h"

#include "render/Device.h"

bool LoadingSnapshotView::captureImage(surface2d<Color24>& image, int width, int height)
{
    D3D::Device* device = D3D::getDevice();
    return swapChain && device && device->captureImage(swapChain, image, width, height, false);
}
