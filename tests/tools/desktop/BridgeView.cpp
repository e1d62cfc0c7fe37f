// The test's render view in a child window of the stand-in's view.
#include "BridgeView.h"

#include "platform/Window.h"
#include "render/DirectGraphics.h"

// Runs the engine's device on a child window and shows known colours there, so that a test can
// look for them on the screen. open makes the window, then the wrapper, then the device, and the
// destructor takes them down in reverse. Each present call also requests a capture, and WM_PAINT
// is answered from the snapshot instead of rendering again.
const uint32_t BridgeView::kQuadrants[4] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u};

namespace {

const wchar_t kClassName[] = L"QuorvelBridgeTestView";

} // namespace

BridgeView::~BridgeView()
{
    if (D3D::getDevice()->isCreated()) {
        // The snapshot is released through the swap chain, so this must come before releaseAll.
        if (D3D::Device::SwapChain* main = view())
            main->releaseGdiCopy(snapshot);
        D3D::getDevice()->releaseAll();
    }
    delete wrapper;
    // Destroying the parent destroys its child windows too, so the handle may already be dead.
    if (hWnd && IsWindow(hWnd))
        DestroyWindow(hWnd);
}

bool BridgeView::open(HWND parent, int x, int y, int width, int height)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    // The result is not checked: on a second open the class exists already, and the window can
    // still be created.
    RegisterClassW(&windowClass);
    hWnd = CreateWindowExW(0, kClassName, L"bridge view", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, width,
                           height, parent, nullptr, windowClass.hInstance, this);
    if (!hWnd || !DirectGraphics::instance().init())
        return false;
    wrapper = new WinShell::Window(WinShell::Window::fromHandle(hWnd));
    return D3D::getDevice()->create(*wrapper, nullptr, 0, false) && view();
}

D3D::Device::SwapChain* BridgeView::view() const
{
    return D3D::getDevice()->isCreated() ? D3D::getDevice()->getMainSwapChain() : nullptr;
}

void BridgeView::presentQuadrants()
{
    D3D::Device::SwapChain* main = view();
    if (!main)
        return;
    main->makeCurrent();
    const int width = static_cast<int>(main->presentParameters().BackBufferWidth);
    const int height = static_cast<int>(main->presentParameters().BackBufferHeight);
    // The right and lower quarters take the odd pixel: a width of 101 splits into 50 and 51.
    const D3DRECT quarters[4] = {{0, 0, width / 2, height / 2},
                                 {width / 2, 0, width, height / 2},
                                 {0, height / 2, width / 2, height},
                                 {width / 2, height / 2, width, height}};
    for (int i = 0; i < 4; ++i)
        D3D::Device::device->Clear(1, &quarters[i], D3DCLEAR_TARGET, 0xFF000000u | kQuadrants[i], 1.0f, 0);
    main->present();
    main->requestCapture();
}

void BridgeView::presentSolid(uint32_t colour)
{
    D3D::Device::SwapChain* main = view();
    if (!main)
        return;
    main->makeCurrent();
    D3D::Device::device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | colour, 1.0f, 0);
    main->present();
    main->requestCapture();
}

LRESULT CALLBACK BridgeView::windowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(hWnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    // Null for messages that arrive before WM_NCCREATE has stored the pointer, hence the tests of
    // self below.
    auto self = reinterpret_cast<BridgeView*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    // Claims the background is erased, so the last frame stays until WM_PAINT.
    if (self && message == WM_ERASEBKGND)
        return 1;
    if (self && message == WM_PAINT) {
        // As a resting program window repaints: from the snapshot of its last frame.
        ++self->paintCount;
        if (D3D::Device::SwapChain* main = self->view())
            main->paintFromCopy(self->snapshot);
        // Without BeginPaint the area stays invalid, and Windows would keep sending WM_PAINT.
        ValidateRect(hWnd, nullptr);
        return 0;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

