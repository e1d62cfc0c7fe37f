// Test tool: the device for the glyph, text and panel tests.
#include "UiDeviceFixture.h"

#include "DeviceWindow.h"
#include "render/UIFont.h"

// Keeps one window, device and view for all suites built on the fixture. The first suite opens
// them, later suites find device set and reuse them, and a global test environment closes them
// after the last test. If opening fails, device stays null and SetUp skips each test. The helpers
// below clear, frame and count pixels on that shared target.
IDirect3DDevice9* UiDeviceFixture::device = nullptr;
D3D::Device::SwapChain* UiDeviceFixture::view = nullptr;
int UiDeviceFixture::width = 0;
int UiDeviceFixture::height = 0;
HWND UiDeviceFixture::window = nullptr;
WinShell::Window* UiDeviceFixture::windowWrapper = nullptr;

void UiDeviceFixture::SetUpTestSuite()
{
    if (device)
        return;
    if (!openDeviceWindow(L"QuorvelUiTest", L"Ui", WS_POPUP, 256, 128, nullptr,
                          D3D::Device::SwapChain::featureUserInterface, window, windowWrapper))
        return;
    device = D3D::Device::device;
    view = D3D::getDevice()->getMainSwapChain();
    // Taken from the back buffer, not from the size asked for, because the pixel loops are bounded
    // by these values.
    width = static_cast<int>(view->presentParameters().BackBufferWidth);
    height = static_cast<int>(view->presentParameters().BackBufferHeight);
    UserInterface::UIFont::getShared().init();
}

void UiDeviceFixture::TearDownTestSuite()
{
    // One device for the whole program: the font system's faces hold its textures. It is closed
    // once all tests have run.
}

void UiDeviceFixture::closeAll()
{
    // The faces hold textures of the device, so the fonts shut down before the window and device
    // are closed.
    UserInterface::UIFont::getShared().shutdown();
    if (window)
        closeDeviceWindow(window, windowWrapper);
    device = nullptr;
    view = nullptr;
}

namespace {

// Registered during static initialisation; GoogleTest owns the object and calls TearDown once,
// after all suites.
class UiDeviceEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { UiDeviceFixture::closeAll(); }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new UiDeviceEnvironment);

} // namespace

void UiDeviceFixture::SetUp()
{
    if (!device || !view)
        GTEST_SKIP() << "no Direct3D device on this display";
    // Other tests may have left a different swap chain current.
    view->makeCurrent();
}

void UiDeviceFixture::beginFrame()
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->BeginScene();
}

void UiDeviceFixture::endFrame()
{
    device->EndScene();
}

std::vector<uint32_t> UiDeviceFixture::readTarget()
{
    return readRenderTarget(device);
}

int UiDeviceFixture::litPixels(const std::vector<uint32_t>& pixels, int left, int top, int right, int bottom)
{
    int n = 0;
    // Clips the rectangle to the target, so callers may pass a margin beyond its edge: left -1
    // starts at 0. right and bottom are exclusive.
    for (int y = top < 0 ? 0 : top; y < bottom && y < height; ++y)
        for (int x = left < 0 ? 0 : left; x < right && x < width; ++x)
            n += pixel(pixels, x, y) != 0;
    return n;
}
