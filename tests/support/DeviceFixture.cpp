// Test tool: the engine's device for the device, state and drawing tests.
#include "DeviceFixture.h"
#include "DeviceWindow.h"

#include "core/Resolution.h"
#include "platform/Window.h"
#include "render/DirectGraphics.h"
#include "render/SwapChain.h"

// Shares one device and its main view among the tests of a suite, as creating them for each test
// would be slow. The suite's set-up opens the window and copies the pointers, and its tear-down
// releases them. Before each test the camera and a few drawing states are put back. A test draws
// between beginFrame and endFrame and then reads the target.
IDirect3DDevice9* DeviceFixture::device = nullptr;
D3D::Device::SwapChain* DeviceFixture::view = nullptr;
int DeviceFixture::width = 0;
int DeviceFixture::height = 0;
HWND DeviceFixture::window = nullptr;
WinShell::Window* DeviceFixture::windowWrapper = nullptr;

void DeviceFixture::SetUpTestSuite()
{
    // On failure device and view stay null, which SetUp turns into a skip.
    if (!openDeviceWindow(L"QuorvelDeviceTest", L"Device", WS_POPUP, 160, 120, nullptr, 0, window, windowWrapper))
        return;
    device = D3D::Device::device;
    view = D3D::getDevice()->getMainSwapChain();
    // The real back buffer size is taken, since pixel uses width as its row length.
    width = static_cast<int>(view->presentParameters().BackBufferWidth);
    height = static_cast<int>(view->presentParameters().BackBufferHeight);
}

void DeviceFixture::TearDownTestSuite()
{
    closeDeviceWindow(window, windowWrapper);
    // The device has been released, so the copied pointers must not outlive it.
    device = nullptr;
    view = nullptr;
}

void DeviceFixture::SetUp()
{
    if (!device || !view)
        GTEST_SKIP() << "no Direct3D device on this display";
    lookAlongZ();
}

void DeviceFixture::lookAlongZ()
{
    Camera& camera = view->camera;
    camera.position = vec3d(0.0f, 0.0f, 0.0f);
    camera.fogEnabled = 0;
    vec3d direction(0.0f, 0.0f, 1.0f);
    camera.setOrientation(&direction, vec3d(0.0f, 1.0f, 0.0f));
    camera.update();
    camera.updateProjection(Resolution(width, height));
    view->makeCurrent();
    matrix3d identity;
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    device->SetTexture(0, nullptr);
    // Without culling, a test's triangles show whichever way they are wound.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void DeviceFixture::beginFrame(uint32_t clearColour)
{
    // Depth 1.0 is the far end of the range, so whatever is drawn inside it passes the usual
    // less-or-equal test.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0);
    device->BeginScene();
}

void DeviceFixture::endFrame()
{
    device->EndScene();
}

std::vector<uint32_t> DeviceFixture::readTarget()
{
    return readRenderTarget(device);
}

int DeviceFixture::litPixels(const std::vector<uint32_t>& pixels)
{
    int n = 0;
    // The mask drops alpha: 0xFF000000 counts as black, 0x00000100 as lit.
    for (uint32_t p : pixels)
        n += (p & 0xffffff) != 0;
    return n;
}
