// Test tool: the engine's real device for the render view tests.
#include "RenderViewFixture.h"
#include "DeviceWindow.h"

#include "core/Resolution.h"
#include "platform/Window.h"
#include "render/DirectGraphics.h"

// One device, view and window serve all tests of a suite. Both pointers stay null when the window
// cannot be opened, which is what SetUp tests for.
IDirect3DDevice9* RenderViewFixture::device = nullptr;
D3D::Device::SwapChain* RenderViewFixture::view = nullptr;
RecordingInterface RenderViewFixture::recorder;
HWND RenderViewFixture::window = nullptr;
WinShell::Window* RenderViewFixture::windowWrapper = nullptr;

void RecordingInterface::renderBegin()
{
    // The name is recorded before the action runs, so calls caused by the action appear after it.
    calls.push_back("renderBegin");
    if (onRenderBegin)
        onRenderBegin();
}

void RecordingInterface::renderPickPass()
{
    calls.push_back("renderPickPass");
    if (onPickPass)
        onPickPass();
}

void RenderViewFixture::SetUpTestSuite()
{
    // User interface, sprites, entities, particles and insects, as the program's first window.
    if (!openDeviceWindow(L"QuorvelRenderViewTest", L"Render view", WS_OVERLAPPEDWINDOW, 320, 240, &recorder, 0x40F,
                          window, windowWrapper))
        return;
    device = D3D::Device::device;
    view = D3D::getDevice()->getMainSwapChain();
}

void RenderViewFixture::TearDownTestSuite()
{
    closeDeviceWindow(window, windowWrapper);
    device = nullptr;
    view = nullptr;
}

void RenderViewFixture::SetUp()
{
    if (!device || !view)
        GTEST_SKIP() << "no Direct3D device on this display";
    // The recorder is static, so calls and actions of the previous test would otherwise carry over
    // into this one.
    recorder.calls.clear();
    recorder.onRenderBegin = nullptr;
    recorder.onPickPass = nullptr;
    view->setInterface(&recorder);
    lookAlongZ(view);
}

void RenderViewFixture::TearDown()
{
    // A test may have set another interface, perhaps one that ends with it, so the view goes back
    // to the recorder. The view is null here when the test was skipped for want of a device.
    if (view)
        view->setInterface(&recorder);
}

void RenderViewFixture::lookAlongZ(D3D::Device::SwapChain* target)
{
    Camera& camera = target->camera;
    camera.position = vec3d(0.0f, 0.0f, 0.0f);
    vec3d direction(0.0f, 0.0f, 1.0f);
    camera.setOrientation(&direction, vec3d(0.0f, 1.0f, 0.0f));
    camera.update();
    const D3DPRESENT_PARAMETERS& parameters = target->presentParameters();
    // The projection follows the back buffer's own size, so a view on a second window gets its own
    // proportions.
    camera.updateProjection(Resolution(static_cast<int>(parameters.BackBufferWidth),
                                       static_cast<int>(parameters.BackBufferHeight)));
    target->makeCurrent();
}

void RenderViewFixture::drawQuad(float x0, float y0, float x1, float y1, float z, uint32_t colour)
{
    struct Vertex {
        float x, y, z;
        DWORD colour;
    };
    // Strip order: the two corners at y1, then the two at y0, which gives two triangles sharing
    // the diagonal. Culling is off, so the quad shows from both sides and the corners may be given
    // in either direction.
    const Vertex quad[4] = {{x0, y1, z, colour}, {x1, y1, z, colour}, {x0, y0, z, colour}, {x1, y0, z, colour}};
    matrix3d identity;
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, nullptr);
    // Colour and alpha come from the vertices alone, so neither a texture nor lighting changes the
    // value a test looks for.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // The format must match Vertex field by field: three floats, then the packed colour.
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    // These go back to Direct3D's defaults for stage 0. The alpha operation needs no reset, as
    // SELECTARG1 is its default there. The world matrix, the empty texture and the vertex format
    // stay as set here, so a later draw must set its own.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

uint32_t RenderViewFixture::capturedPixel(D3D::Device::SwapChain* target, int x, int y)
{
    surface2d<Color24> image;
    // Only the upper limits are checked, so x and y must not be negative.
    if (!target->captureImage(image, -1, -1, false) || x >= image.width || y >= image.height)
        return ~0u;
    const Color24& c = image.pixel(x, y);
    // The top byte stays 0, so a real pixel can never equal the failure value ~0u. Red 0x12, green
    // 0x34 and blue 0x56 give 0x00123456.
    return (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) | c.b;
}
